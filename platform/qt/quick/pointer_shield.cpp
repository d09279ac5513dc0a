/*
 * Accepts the mouse, hover, wheel and touch events that reach the item, so that Qt Quick does not
 * pass them on to what lies beneath.
 */
#include "platform/qt/quick/pointer_shield.hpp"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

namespace platform {

PointerShield::PointerShield(QQuickItem* parent) : QQuickItem(parent) {
  // A QQuickItem accepts no mouse buttons by default, so without this no press would arrive.
  setAcceptedMouseButtons(Qt::AllButtons);
  setAcceptHoverEvents(true);
  setAcceptTouchEvents(true);
}

void PointerShield::mousePressEvent(QMouseEvent* event) { event->accept(); }
void PointerShield::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void PointerShield::hoverEnterEvent(QHoverEvent* event) { event->accept(); }
void PointerShield::hoverMoveEvent(QHoverEvent* event) { event->accept(); }
void PointerShield::wheelEvent(QWheelEvent* event) { event->accept(); }
void PointerShield::touchEvent(QTouchEvent* event) { event->accept(); }

}  // namespace platform
