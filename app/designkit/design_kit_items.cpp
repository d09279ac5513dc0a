/*
 * Answers hit tests and key presses for the design kit. The two shapes keep their target in a
 * QPointer, which turns null when the item is destroyed, and compute the area from its current
 * size at each call, so a resize needs no notification. The geometry itself comes from
 * circleContains and overhangingRect.
 */
#include "app/designkit/design_kit_items.hpp"

#include <QKeyEvent>
#include <QQuickWindow>

#include "app/designkit/design_kit_rules.hpp"
#include "platform/qt/quick/engine_items.hpp"

namespace vorla::app {
namespace {

QRectF boundsOf(const QQuickItem* item) {
  return item != nullptr ? QRectF(0, 0, item->width(), item->height()) : QRectF();
}

}  // namespace

void CircleHitShape::setTarget(QQuickItem* target) {
  if (target_ == target) return;
  target_ = target;
  Q_EMIT targetChanged();
}

bool CircleHitShape::contains(const QPointF& point) const {
  return target_ != nullptr && circleContains(boundsOf(target_), point);
}

void OverhangingTouchShape::setTarget(QQuickItem* target) {
  if (target_ == target) return;
  target_ = target;
  Q_EMIT changed();
}

void OverhangingTouchShape::setMinHeight(double minHeight) {
  if (minHeight_ == minHeight) return;
  minHeight_ = minHeight;
  Q_EMIT changed();
}

void OverhangingTouchShape::setBelowOnly(bool belowOnly) {
  if (belowOnly_ == belowOnly) return;
  belowOnly_ = belowOnly;
  Q_EMIT changed();
}

bool OverhangingTouchShape::contains(const QPointF& point) const {
  if (target_ == nullptr) return false;
  // For a target 20 high with minHeight 44, the accepted y runs from −12 up to but not including
  // 32; with belowOnly, from 0 to 44.
  const QRectF area = overhangingRect(boundsOf(target_), minHeight_, belowOnly_);
  // Edges as a click sees them: the far edges are outside.
  return point.x() >= area.left() && point.x() < area.right() && point.y() >= area.top() && point.y() < area.bottom();
}

void DefaultButtonKeys::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  Q_EMIT activeChanged();
}

bool DefaultButtonKeys::handleKey(const QKeyEvent& event) {
  if (!active_ || !isVisible()) return false;
  if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
  // KeypadModifier is left out of the mask because the keypad's Enter carries it and must still
  // count.
  if ((event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) return false;
  if (const QQuickWindow* shown = window(); shown != nullptr) {
    const QQuickItem* focus = platform::keyboardItem(shown);
    // The class is matched by name because QQuickTextEdit is private to Qt; inherits also accepts
    // types derived from it.
    if (focus != nullptr && focus->inherits("QQuickTextEdit") && !focus->property("readOnly").toBool()) return false;
  }
  Q_EMIT triggered();
  return true;
}

}  // namespace vorla::app
