#include "platform/qt/quick/removed_row_focus.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QMetaObject>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

#include "platform/qt/quick/focus_chain.hpp"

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

// Whether `stop`, or what holds it within `row`, is tagged to take the keyboard first.
bool takesFirstFocusWithin(const QQuickItem* stop, const QQuickItem* row) {
  for (const QQuickItem* at = stop; at != nullptr; at = at->parentItem()) {
    auto* attached = qobject_cast<FocusChainAttached*>(qmlAttachedPropertiesObject<FocusChain>(at, false));
    if (attached != nullptr && attached->takesFirstFocus()) return true;
    if (at == row) break;
  }
  return false;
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
  if (event->type() == QEvent::FocusIn) {
    if (auto* item = qobject_cast<QQuickItem*>(watched)) followRowsHolding(item);
  }
  return false;
}

void RemovedRowFocus::followRowsHolding(QQuickItem* item) {
  // A Repeater's rows are items of the Repeater's own parent.
  for (QQuickItem* at = item; at != nullptr && at->parentItem() != nullptr; at = at->parentItem()) {
    const QList<QQuickItem*> siblings = at->parentItem()->childItems();
    for (QQuickItem* sibling : siblings) {
      if (!isRepeater(sibling)) continue;
      const bool known = std::any_of(followed_.begin(), followed_.end(),
                                     [&](const QPointer<QObject>& each) { return each == sibling; });
      if (known) continue;
      const int count = rowCount(sibling);
      bool holdsIt = false;
      for (int i = 0; i < count && !holdsIt; ++i) holdsIt = rowAt(sibling, i) == at;
      if (!holdsIt) continue;
      std::erase_if(followed_, [](const QPointer<QObject>& each) { return each.isNull(); });
      followed_.emplace_back(sibling);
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
  if (window == nullptr || window->contentItem() == nullptr || !holds(row, window->activeFocusItem())) return;
  // Once the list's change is done (the rows after it have moved up, new ones are made).
  QMetaObject::invokeMethod(
      this,
      [this, target = QPointer<QQuickWindow>(window), repeater = QPointer<QObject>(sender()), index] {
        if (target && repeater) giveToPlaceOf(target, repeater, index);
      },
      Qt::QueuedConnection);
}

void RemovedRowFocus::giveToPlaceOf(QQuickWindow* window, QObject* repeater, int index) {
  QQuickItem* at = window->activeFocusItem();
  if (at != nullptr && FocusChain::isOnAControl(at)) return;
  // The row now at the removed one's place may be made in this change (a page made in place of
  // the one that had the keyboard): laid out first, its controls as they will show.
  FocusChain::layOut(rowAt(repeater, index));
  const std::vector<QQuickItem*> stops = FocusChain::stops(window);
  // A row's first focus: its stop tagged to take the keyboard first (a page's field), else its
  // first stop. A page's "Back" before the field that takes the keyboard was heard first.
  const auto firstStopIn = [&](int i) -> QQuickItem* {
    QQuickItem* row = rowAt(repeater, i);
    if (row == nullptr) return nullptr;
    QQuickItem* first = nullptr;
    for (QQuickItem* stop : stops) {
      if (!holds(row, stop)) continue;
      if (first == nullptr) first = stop;
      if (takesFirstFocusWithin(stop, row)) return stop;
    }
    return first;
  };
  const int count = rowCount(repeater);
  QQuickItem* next = nullptr;
  for (int i = index; i < count && next == nullptr; ++i) next = firstStopIn(i);
  for (int i = std::min(index, count) - 1; i >= 0 && next == nullptr; --i) next = firstStopIn(i);
  if (next != nullptr) next->forceActiveFocus(Qt::OtherFocusReason);
}

}  // namespace platform
