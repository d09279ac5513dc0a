/*
 * Turns `active` into a cursor on the item; setActive sets or unsets it before emitting, so
 * handlers of the signal already see the new cursor.
 */
#include "app/components/pointing_hand_cursor.hpp"

#include <QCursor>

namespace vorla::app {

PointingHandCursor::PointingHandCursor(QQuickItem* parent) : QQuickItem(parent) {}

void PointingHandCursor::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (active_) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  Q_EMIT activeChanged();
}

bool PointingHandCursor::showsPointingHand() const { return active_ && cursor().shape() == Qt::PointingHandCursor; }

}  // namespace vorla::app
