/*
 * Compares rectangles and combines the values reported for two frame keys.
 */
#include "app/chat/frames/chat_frame_keys.hpp"

namespace vorla::app {

bool sameRect(const QRectF& a, const QRectF& b) {
  // Exact on purpose of detecting small moves: QRectF's own == is a fuzzy comparison.
  return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool sameRects(const QList<QRectF>& a, const QList<QRectF>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (!sameRect(a[i], b[i])) return false;
  }
  return true;
}

void ChatInputBarFrameKey::reduce(Value& value, const Value& next) {
  // An empty report never erases a real one; otherwise the latest wins.
  if (!sameRect(next, defaultValue())) value = next;
}

const ToolResultInteractionFramesKey::Value& ToolResultInteractionFramesKey::defaultValue() {
  // One shared instance, so the returned reference stays valid.
  static const Value empty;
  return empty;
}

// Accumulates in call order, keeping duplicates.
void ToolResultInteractionFramesKey::reduce(Value& value, const Value& next) { value.append(next); }

}  // namespace vorla::app
