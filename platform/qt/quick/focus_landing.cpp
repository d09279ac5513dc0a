#include "platform/qt/quick/focus_landing.hpp"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QQuickWindow>

#include <utility>

#include "platform/qt/quick/accessible_focus.hpp"
#include "platform/qt/quick/engine_items.hpp"
#include "platform/qt/quick/qml_attached.hpp"

namespace platform {
namespace {

// Whether `item` has an accessible side of its own: without one, Qt tells of the nearest item
// holding it that has one.
bool hasOwnAccessible(const QQuickItem* item) { return attachedAccessibleOf(item) != nullptr; }

// Whether `item` lies in `place` outside any popup opened over it (a popup's item stands in the
// window's overlay, which is an item of the window's content).
bool liesIn(const QQuickItem* item, const QQuickItem* place) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at == place) return true;
    if (at->inherits("QQuickPopupItem")) return false;
  }
  return false;
}

// The object Qt tells a reader of as focused when `item` takes the keyboard: the nearest object up
// its holders that has an accessible side of its own (none: nothing is told).
QObject* toldAsFocused(QQuickItem* item) {
  for (QObject* at = item; at != nullptr; at = at->parent()) {
    if (attachedAccessibleOf(at) != nullptr) return at;
  }
  return nullptr;
}

// The popup's own item that `item` lies in, or null.
const QQuickItem* popupItemOf(const QQuickItem* item) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at->inherits("QQuickPopupItem")) return at;
  }
  return nullptr;
}

// Whether Qt, as `item` in a popup takes the keyboard, tells a reader of an object outside that
// popup: a menu's list, whose holders lead up to the control the menu is declared in (the button
// that opens it), not to the menu.
bool toldOutsideItsPopup(QQuickItem* item) {
  const QQuickItem* popup = popupItemOf(item);
  if (popup == nullptr) return false;
  QObject* told = toldAsFocused(item);
  if (told == popup) return false;
  const auto* toldItem = qobject_cast<const QQuickItem*>(told);
  return toldItem == nullptr || popupItemOf(toldItem) != popup;
}

// Whether a reader told that `object` is focused hears a name.
bool namedForReaders(QObject* object) {
  QAccessibleInterface* face = object != nullptr ? QAccessible::queryAccessibleInterface(object) : nullptr;
  return face != nullptr && face->isValid() && !face->text(QAccessible::Name).isEmpty();
}

// The nearest object a reader can name that holds `item` in its window (a menu's own popup item,
// named, or a named pane of the page), short of the window itself; null when none.
QAccessibleInterface* nearestNamedHolder(QQuickItem* item) {
  for (QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at->parentItem() == nullptr) return nullptr;  // the window's own root
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(at);
    if (face == nullptr || !face->isValid() || face->state().invisible) continue;
    if (!at->inherits("QQuickPopupItem") && !hasOwnAccessible(at)) continue;
    if (!face->text(QAccessible::Name).isEmpty()) return face;
  }
  return nullptr;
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
  awaitLimit_.setSingleShot(true);
  awaitLimit_.setInterval(kAwaitLimit);
  connect(&awaitLimit_, &QTimer::timeout, this, [this] {
    waiters_.clear();
    // A container held rests its time first.
    if (!hold_.isActive() && !holdWaitsForTheClock_) deliverHeld();
    settleTurn();
  });
  QCoreApplication::instance()->installEventFilter(this);
  if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance())
    connect(loop, &QAbstractEventDispatcher::awake, this, [this] { ++turn_; });
}

namespace {

// Whether the keyboard was moved by the person (a key of the loop, a press, a shortcut, a menu
// bar, the window coming to the front), not by code.
bool movedByThePerson(Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::ActiveWindowFocusReason:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool FocusLanding::isContainer(const QQuickItem* item) {
  if (item->activeFocusOnTab() || (item->flags() & QQuickItem::ItemAcceptsInputMethod) != 0) return false;
  // A list is a control when it is heard as itself.
  if (item->inherits("QQuickFlickable")) return !hasOwnAccessible(item);
  // A control keeps its focus-in event (it reads how the keyboard came); a popup's own item
  // holds what the popup shows.
  if (item->inherits("QQuickPopupItem")) return true;
  return !item->inherits("QQuickControl");
}

namespace {

// How the keyboard came, for a focus-in event of an item: Qt Quick sends its items a QFocusEvent;
// an event of another class with the same type says nothing of how.
Qt::FocusReason reasonOf(const QEvent* event) {
  const auto* focus = dynamic_cast<const QFocusEvent*>(event);
  return focus != nullptr ? focus->reason() : Qt::OtherFocusReason;
}

}  // namespace

bool FocusLanding::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::MouseButtonPress ||
       type == QEvent::MouseButtonRelease) &&
      !inputThisTurn_) {
    inputThisTurn_ = true;
    QTimer::singleShot(0, this, [this] { inputThisTurn_ = false; });
  }
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) && !held_.empty()) {
    // The person acts: a held list's rows tell themselves again as the person moves them.
    for (const Held& each : held_) {
      if (each.item && AccessibleFocus::rowsHeld(each.item.data())) AccessibleFocus::holdRows(each.item.data(), false);
    }
  }
  if (event->type() != QEvent::FocusIn || delivering_) return false;
  QQuickItem* const item = applicationItem(watched);
  if (item == nullptr || item->window() == nullptr) return false;
  const Qt::FocusReason reason = reasonOf(event);
  // Let through unless held below.
  passing_ = {false, reason, turn_};
  if (movedByThePerson(reason)) ++movesByThePerson_;
  // The way back from a layer closed on a choice, given by code: a hand-off.
  const bool wayBack = wayBack_ && liesIn(item, wayBack_) && !movedByThePerson(reason);
  if (movedByThePerson(reason)) wayBack_ = nullptr;
  const bool container = item != handingOff_ && (isContainer(item) || wayBack);
  // No one listens: nothing to hold.
  if (!QAccessible::isActive()) {
    if (!container) Q_EMIT landing(item);
    return false;
  }
  movedSinceTurn_ = true;
  // What the item's latest focus-in says is what is told of it, once: a focus-in of it that waits
  // from before (held as a hand-off's, settling as code's) is dropped.
  std::erase_if(held_, [&](const Held& each) { return each.item.isNull() || each.item == item; });
  if (settling_.item == item) settling_ = {};
  if (AccessibleFocus::tellsRows(item)) {
    // A list whose current row tells the focus (AccessibleFocus): the row is what is heard.
    settling_ = {};
    std::erase_if(held_, [&](const Held& each) { return each.item.isNull() || each.item == item; });
    if ((wayBack || item == handingOff_) && !inputThisTurn_) {
      // On the way back from a layer closed by its work, not at once by the person's key or
      // click (the sidebar's row that opened a sheet whose work opens a chat): its row is told
      // only should the list rest there.
      AccessibleFocus::holdRows(item, true);
      held_.push_back({item, reason});
      startHold();
      return true;
    }
    AccessibleFocus::holdRows(item, false);
    Q_EMIT landing(item);
    return true;
  }
  if (!container && item != handingOff_ && movedByThePerson(reason)) {
    // The person's own move: told at once, and what code moved before it is left.
    settling_ = {};
    Q_EMIT landing(item);
    return false;
  }
  if (!container && item != handingOff_) {
    // Given by code: told once the moves settle.
    settling_ = {item, reason};
    quietTurns_ = 0;
    if (!turnPosted_) {
      turnPosted_ = true;
      QTimer::singleShot(0, this, &FocusLanding::settleTurn);
    }
    return true;
  }
  std::erase_if(held_, [&](const Held& each) { return each.item.isNull() || each.item == item; });
  held_.push_back({item, reason});
  startHold();
  return true;
}

void FocusLanding::awaitControl(QObject* waiter, bool awaits) {
  std::erase_if(waiters_, [&](const QPointer<QObject>& each) { return each.isNull() || each == waiter; });
  if (awaits) {
    waiters_.emplace_back(waiter);
    awaitLimit_.start();
    return;
  }
  if (!waiters_.empty()) return;
  awaitLimit_.stop();
  // What waited is looked at again: a container that rested meanwhile, the control that settled.
  if (!hold_.isActive() && !holdWaitsForTheClock_) deliverHeld();
  if (!turnPosted_ && settling_.item) {
    turnPosted_ = true;
    QTimer::singleShot(0, this, &FocusLanding::settleTurn);
  }
}

void FocusLanding::holdWayBack(QQuickItem* place) {
  if (!QAccessible::isActive() || place == nullptr) return;
  if (settling_.item && liesIn(settling_.item, place)) {
    // Given already, waiting for the moves to settle: held as a hand-off instead.
    std::erase_if(held_, [&](const Held& each) { return each.item.isNull() || each.item == settling_.item; });
    held_.push_back(settling_);
    settling_ = {};
    startHold();
  }
  wayBack_ = place;
  // Until the turn after this one is done (the layer rule gives the keyboard back at once and again
  // a turn later).
  const int turn = ++wayBackTurn_;
  QTimer::singleShot(0, this, [this, turn] {
    QTimer::singleShot(0, this, [this, turn] {
      if (wayBackTurn_ == turn) wayBack_ = nullptr;
    });
  });
}

void FocusLanding::startHold() {
  if (holdClockStopped_) {
    holdWaitsForTheClock_ = true;
    return;
  }
  hold_.start();
}

void FocusLanding::stopTheHoldClockForTesting(bool stopped) {
  if (holdClockStopped_ == stopped) return;
  holdClockStopped_ = stopped;
  if (stopped) {
    if (hold_.isActive()) {
      hold_.stop();
      holdWaitsForTheClock_ = true;
    }
    return;
  }
  if (std::exchange(holdWaitsForTheClock_, false)) hold_.start();
}

void FocusLanding::settleTurn() {
  turnPosted_ = false;
  if (settling_.item.isNull()) return;
  if (movedSinceTurn_) {
    movedSinceTurn_ = false;
    quietTurns_ = 0;
  } else {
    ++quietTurns_;
  }
  std::erase_if(waiters_, [](const QPointer<QObject>& each) { return each.isNull(); });
  // Awaited: looked at again once the waiter gives its control or stops awaiting.
  if (!waiters_.empty()) return;
  if (quietTurns_ >= kSettle) {
    const Held settled = settling_;
    settling_ = {};
    deliver(settled.item.data(), settled.reason);
    return;
  }
  turnPosted_ = true;
  QTimer::singleShot(0, this, &FocusLanding::settleTurn);
}

void FocusLanding::deliver(QQuickItem* item, Qt::FocusReason reason) {
  if (item != nullptr && AccessibleFocus::tellsRows(item)) {
    AccessibleFocus::holdRows(item, false);
    if (item->window() == nullptr || item->window()->activeFocusItem() != item) return;
    // A list that tells its rows rested where the keyboard went back: its row is heard now.
    QPointer<QQuickItem> kept = item;
    Q_EMIT landing(item);
    if (kept) AccessibleFocus::tellRows(kept.data());
    return;
  }
  if (item == nullptr || item->window() == nullptr || item->window()->activeFocusItem() != item) return;
  // Still there: told now, as Qt tells of it.
  QPointer<QQuickItem> kept = item;
  Q_EMIT landing(item);
  // Those who heard may have moved it on.
  if (kept.isNull() || item->window() == nullptr || item->window()->activeFocusItem() != item) return;
  if (isContainer(item) &&
      (item->inherits("QQuickPopupItem") || !namedForReaders(toldAsFocused(item)) || toldOutsideItsPopup(item))) {
    // Qt would tell a nameless object (the window's root, a bare item), nothing at all (a
    // popup's own item, a menu opened by the pointer on no entry: Qt's popup item takes its
    // focus-in event and tells no reader of it) or an object outside the popup (a menu opened
    // again by the pointer hands the keyboard to its list, and Qt tells of the button the menu is
    // declared in): a reader hears the nearest named holder instead (the menu's popup, as it is
    // named), or nothing.
    if (QAccessibleInterface* holder = nearestNamedHolder(item)) {
      QAccessibleEvent focused(holder, QAccessible::Focus);
      QAccessible::updateAccessibility(&focused);
    }
    return;
  }
  delivering_ = true;
  passing_ = {true, reason, turn_};
  QFocusEvent again(QEvent::FocusIn, reason);
  QCoreApplication::sendEvent(item, &again);
  delivering_ = false;
}

void FocusLanding::handOff(QQuickItem* item, Qt::FocusReason reason) {
  QQuickItem* const outer = handingOff_;
  handingOff_ = item;
  item->forceActiveFocus(reason);
  handingOff_ = outer;
}

void FocusLanding::deliverHeld() {
  std::erase_if(waiters_, [](const QPointer<QObject>& each) { return each.isNull(); });
  // Awaited: looked at again once the waiter gives its control or stops awaiting.
  if (!waiters_.empty()) return;
  std::vector<Held> held;
  held.swap(held_);
  for (const Held& each : held) {
    deliver(each.item.data(), each.reason);
  }
}

}  // namespace platform
