#include "platform/qt/quick/focus_landing.hpp"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QQuickWindow>

namespace platform {
namespace {

// Whether `item` has an accessible side of its own (Qt Quick's attached Accessible object, a
// child of the item): without one, Qt tells of the nearest item holding it that has one.
bool hasOwnAccessible(const QQuickItem* item) {
  for (const QObject* child : item->children()) {
    if (child->inherits("QQuickAccessibleAttached")) return true;
  }
  return false;
}

}  // namespace

FocusLanding& FocusLanding::install() {
  static FocusLanding* const rule = new FocusLanding();
  return *rule;
}

FocusLanding::FocusLanding() {
  hold_.setSingleShot(true);
  hold_.setInterval(kHold);
  connect(&hold_, &QTimer::timeout, this, &FocusLanding::deliverHeld);
  QCoreApplication::instance()->installEventFilter(this);
}

bool FocusLanding::isContainer(const QQuickItem* item) {
  if (item->activeFocusOnTab() || (item->flags() & QQuickItem::ItemAcceptsInputMethod) != 0) return false;
  // A list is a control when it is heard as itself.
  if (item->inherits("QQuickFlickable")) return !hasOwnAccessible(item);
  // A control keeps its focus-in event (it reads how the keyboard came); a popup's own item
  // holds what the popup shows.
  if (item->inherits("QQuickPopupItem")) return true;
  return !item->inherits("QQuickControl");
}

bool FocusLanding::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FocusIn || delivering_) return false;
  auto* item = qobject_cast<QQuickItem*>(watched);
  if (item == nullptr || item->window() == nullptr) return false;
  if (item != handingOff_ && !isContainer(item)) {
    Q_EMIT landing(item);
    return false;
  }
  std::erase_if(held_, [&](const Held& each) { return each.item.isNull() || each.item == item; });
  held_.push_back({item, static_cast<const QFocusEvent*>(event)->reason()});
  hold_.start();
  return true;
}

void FocusLanding::handOff(QQuickItem* item, Qt::FocusReason reason) {
  QQuickItem* const outer = handingOff_;
  handingOff_ = item;
  item->forceActiveFocus(reason);
  handingOff_ = outer;
}

void FocusLanding::deliverHeld() {
  std::vector<Held> held;
  held.swap(held_);
  for (const Held& each : held) {
    QQuickItem* item = each.item.data();
    if (item == nullptr || item->window() == nullptr || item->window()->activeFocusItem() != item) continue;
    // Still there: told now, as Qt tells of it.
    Q_EMIT landing(item);
    // Those who heard may have moved it on.
    if (each.item.isNull() || item->window() == nullptr || item->window()->activeFocusItem() != item) continue;
    delivering_ = true;
    QFocusEvent again(QEvent::FocusIn, each.reason);
    QCoreApplication::sendEvent(item, &again);
    delivering_ = false;
  }
}

}  // namespace platform
