#include "platform/qt/quick/removed_row_focus.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QMetaObject>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/focus_landing.hpp"
#include "platform/qt/quick/qml_attached.hpp"
#include "platform/qt/quick/engine_items.hpp"

namespace platform {

namespace {

bool isRepeater(const QObject* object) { return object != nullptr && object->inherits("QQuickRepeater"); }

int rowCount(QObject* repeater) { return repeater->property("count").toInt(); }

QQuickItem* rowAt(QObject* repeater, int index) {
  QQuickItem* row = nullptr;
  QMetaObject::invokeMethod(repeater, "itemAt", Qt::DirectConnection, Q_RETURN_ARG(QQuickItem*, row),
                            Q_ARG(int, index));
  return row;
}

bool holds(const QQuickItem* row, const QQuickItem* item) {
  return row != nullptr && item != nullptr && (row == item || row->isAncestorOf(item));
}

}  // namespace

std::vector<QQuickItem*> rowsInPlaceOf(const QQuickItem* row) {
  if (row == nullptr || row->parentItem() == nullptr) return {};
  const QList<QQuickItem*> siblings = row->parentItem()->childItems();
  for (QQuickItem* sibling : siblings) {
    if (!isRepeater(sibling)) continue;
    const int count = rowCount(sibling);
    int index = -1;
    for (int i = 0; i < count && index < 0; ++i) {
      if (rowAt(sibling, i) == row) index = i;
    }
    if (index < 0) continue;
    std::vector<QQuickItem*> place;
    for (int i = index + 1; i < count; ++i) {
      if (QQuickItem* other = rowAt(sibling, i)) place.push_back(other);
    }
    for (int i = index - 1; i >= 0; --i) {
      if (QQuickItem* other = rowAt(sibling, i)) place.push_back(other);
    }
    return place;
  }
  return {};
}

RemovedRowFocus::RemovedRowFocus() { QCoreApplication::instance()->installEventFilter(this); }

RemovedRowFocus& RemovedRowFocus::install() {
  // Never destroyed: the application's event filter must outlive the application's events.
  static RemovedRowFocus* const rule = new RemovedRowFocus();
  return *rule;
}

bool RemovedRowFocus::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::FocusIn) {
    if (QQuickItem* item = applicationHolder(watched)) {
      followRowsHolding(item);
      // Where a layer handed the keyboard, not where anyone chose to put it.
      handedOff_ = FocusLanding::install().handingOff() == item ? item : nullptr;
    }
  } else if (fall_.window && watched == fall_.window &&
             (type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::TouchBegin)) {
    // The person moves the keyboard themselves.
    endFall();
  }
  return false;
}

void RemovedRowFocus::followRowsHolding(QQuickItem* item) {
  // A Repeater's rows are items of the Repeater's own parent.
  for (QQuickItem* at = item; at != nullptr && at->parentItem() != nullptr; at = at->parentItem()) {
    const QList<QQuickItem*> siblings = at->parentItem()->childItems();
    for (QQuickItem* sibling : siblings) {
      if (!isRepeater(sibling)) continue;
      const int count = rowCount(sibling);
      bool holdsIt = false;
      for (int i = 0; i < count && !holdsIt; ++i) holdsIt = rowAt(sibling, i) == at;
      if (!holdsIt) continue;
      const auto known = std::find_if(followed_.begin(), followed_.end(),
                                      [&](const Followed& each) { return each.repeater == sibling; });
      if (known != followed_.end()) {
        known->lastHeld = at;
        continue;
      }
      std::erase_if(followed_, [](const Followed& each) { return each.repeater.isNull(); });
      followed_.push_back({sibling, at});
      const QMetaObject* meta = sibling->metaObject();
      const QMetaMethod removed = meta->method(meta->indexOfSignal("itemRemoved(int,QQuickItem*)"));
      const QMetaMethod slot =
          staticMetaObject.method(staticMetaObject.indexOfSlot("rowRemoved(int,QQuickItem*)"));
      if (removed.isValid() && slot.isValid()) connect(sibling, removed, this, slot);
    }
  }
}

void RemovedRowFocus::rowRemoved(int index, QQuickItem* row) {
  // Told before the row is taken out of the scene: the keyboard is still in it.
  QQuickWindow* window = row != nullptr ? row->window() : nullptr;
  // Nothing of a window being torn down (its content item let go first) is read.
  if (window == nullptr || window->contentItem() == nullptr) return;
  QObject* repeater = sender();
  if (!holds(row, keyboardItem(window))) {
    // The row the keyboard left for what it opened, which may go with it.
    const bool leftForWhatItOpened = std::any_of(followed_.begin(), followed_.end(), [&](const Followed& each) {
      return each.repeater == repeater && each.lastHeld == row;
    });
    if (leftForWhatItOpened) {
      // Fallen already when it rests where a layer handed it (the alert it was in closed).
      const QQuickItem* at = keyboardItem(window);
      followFall(window, repeater, index, at != nullptr && at == handedOff_.data());
    }
    return;
  }
  // Once the list's change is done (the rows after it have moved up, new ones are made).
  QMetaObject::invokeMethod(
      this,
      [this, target = QPointer<QQuickWindow>(window), list = QPointer<QObject>(repeater), index] {
        if (!target || !list || target->contentItem() == nullptr) return;
        // No row in its place can take it yet (the row made anew in its place is disabled while
        // its work runs, "Disconnecting…"): the list's next change may give one.
        if (giveToPlaceOf(target, list, index, false) == Given::noPlace) followFall(target, list, index, true);
      },
      Qt::QueuedConnection);
}

void RemovedRowFocus::followFall(QQuickWindow* window, QObject* repeater, int index, bool fallen) {
  if (fall_.window && fall_.repeater && fall_.since.elapsed() <= kFallLimitMs) {
    // The list of a fall followed already changes again (its row made anew at work, then gone):
    // the same fall. A list that goes with what the keyboard was in (the rows of the page that
    // closed) leaves the first one followed, which the keyboard left first.
    if (fall_.repeater != repeater) return;
    fallen = fallen || fall_.fallen;
  }
  endFall();
  fall_.window = window;
  fall_.repeater = repeater;
  fall_.index = index;
  fall_.fallen = fallen;
  fall_.since.start();
  window->installEventFilter(this);
  // Read once what moved the keyboard or changed the list is done.
  const auto lookLater = [this] { QMetaObject::invokeMethod(this, [this] { lookAtFall(); }, Qt::QueuedConnection); };
  // Any move of the keyboard meanwhile is its fall (no key or press of the person's came since):
  // the control it was on went, the alert it was in closed, a layer handed it to its first stop.
  fall_.moves = connect(window, &QQuickWindow::activeFocusItemChanged, this, [this, lookLater] {
    fall_.fallen = true;
    lookLater();
  });
  const QMetaObject* meta = repeater->metaObject();
  const QMetaMethod counted = meta->method(meta->indexOfSignal("countChanged()"));
  const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("lookAtFallLater()"));
  if (counted.isValid() && slot.isValid()) fall_.listChanges = connect(repeater, counted, this, slot);
  // And as each frame comes: the list's empty state shows once its view has heard of the change.
  fall_.frames = connect(window, &QQuickWindow::afterAnimating, this, lookLater);
  lookLater();
}

void RemovedRowFocus::lookAtFallLater() {
  QMetaObject::invokeMethod(this, [this] { lookAtFall(); }, Qt::QueuedConnection);
}

void RemovedRowFocus::lookAtFall() {
  // Read as a Qt Quick window only while it is one (not as it is torn down).
  auto* target = qobject_cast<QQuickWindow*>(fall_.window.data());
  QObject* list = fall_.repeater.data();
  if (target == nullptr || list == nullptr || target->contentItem() == nullptr || fall_.since.elapsed() > kFallLimitMs) {
    endFall();
    return;
  }
  if (!fall_.fallen) return;
  if (giveToPlaceOf(target, list, fall_.index, true) == Given::noPlace) return;
  endFall();
}

void RemovedRowFocus::endFall() {
  disconnect(std::exchange(fall_.moves, {}));
  disconnect(std::exchange(fall_.listChanges, {}));
  disconnect(std::exchange(fall_.frames, {}));
  if (fall_.window) fall_.window->removeEventFilter(this);
  fall_.window = nullptr;
  fall_.repeater = nullptr;
  fall_.index = -1;
  fall_.fallen = false;
}

RemovedRowFocus::Given RemovedRowFocus::giveToPlaceOf(QQuickWindow* window, QObject* repeater, int index, bool fallen) {
  QQuickItem* at = keyboardItem(window);
  // On a control: unless it fell there (a layer handed it to its first stop as the row's control
  // went), someone put it there meanwhile.
  if (!fallen && at != nullptr && FocusChain::isOnAControl(at) && at != handedOff_.data()) return Given::elsewhere;
  // The row now at the removed one's place may be made in this change (a page made in place of
  // the one that had the keyboard): laid out first, its controls as they will show.
  FocusChain::layOut(rowAt(repeater, index));
  const std::vector<QQuickItem*> stops = FocusChain::stops(window);
  // A row's first focus, chosen as a layer's is (FocusChain::firstFocus): its stop tagged to take
  // the keyboard first (a page's field), the tag nearest its stop winning, else its first stop. A
  // page's "Back" before the field that takes the keyboard was heard first, and a confirmation made
  // in place of a page opened on its destructive button, the first stop of the page's content
  // tagged as a whole, before the safe one tagged within it.
  const auto firstStopIn = [&](int i) -> QQuickItem* {
    QQuickItem* row = rowAt(repeater, i);
    return row == nullptr ? nullptr : FocusChain::firstFocusAmong(stops, row);
  };
  const int count = rowCount(repeater);
  QQuickItem* next = nullptr;
  for (int i = index; i < count && next == nullptr; ++i) next = firstStopIn(i);
  for (int i = std::min(index, count) - 1; i >= 0 && next == nullptr; --i) next = firstStopIn(i);
  // No row left: the list's empty state, the first stop after the list in its container (a
  // Repeater's rows stand before it among its parent's children).
  auto* list = qobject_cast<QQuickItem*>(repeater);
  if (next == nullptr && count == 0 && list != nullptr && list->parentItem() != nullptr) {
    const QList<QQuickItem*> siblings = list->parentItem()->childItems();
    for (qsizetype after = siblings.indexOf(list) + 1; after > 0 && after < siblings.size() && next == nullptr; ++after) {
      for (QQuickItem* stop : stops) {
        if (holds(siblings.at(after), stop)) {
          next = stop;
          break;
        }
      }
    }
  }
  if (next == nullptr) return Given::noPlace;
  if (next != at) next->forceActiveFocus(Qt::OtherFocusReason);
  return Given::toThePlace;
}

}  // namespace platform
