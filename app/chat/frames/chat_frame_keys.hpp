#pragma once
// The two frames the parts of a chat that lie over the conversation report upward: the chat
// input bar's and the interactive tool-result cards'. Each key has its default value and the
// rule that folds a further value into the combined one; values are combined in item order.

#include <QList>
#include <QRectF>

#include <vector>

namespace vorla::app {

// Exactly equal in all four numbers (QRectF's own == compares fuzzily).
bool sameRect(const QRectF& a, const QRectF& b);
bool sameRects(const QList<QRectF>& a, const QList<QRectF>& b);

// The composer bar's frame: the last non-zero one reported wins.
struct ChatInputBarFrameKey {
  using Value = QRectF;
  // The zero rectangle.
  static Value defaultValue() { return QRectF(0, 0, 0, 0); }
  // `next` replaces `value`, unless `next` is the zero rectangle, which is ignored.
  static void reduce(Value& value, const Value& next);
};

// The frames of the interactive tool-result cards, every one kept in item order.
struct ToolResultInteractionFramesKey {
  using Value = QList<QRectF>;
  // The empty list, one shared value made once.
  static const Value& defaultValue();
  // `next`'s rectangles appended after `value`'s.
  static void reduce(Value& value, const Value& next);
};

// The default value folded with each of `values` in order.
template <class Key>
typename Key::Value combine(const std::vector<typename Key::Value>& values) {
  typename Key::Value combined = Key::defaultValue();
  for (const auto& value : values) Key::reduce(combined, value);
  return combined;
}

}  // namespace vorla::app
