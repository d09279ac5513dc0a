#include "platform/qt/quick/removed_row_focus.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QMetaObject>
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

}  // namespace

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
  const std::vector<QQuickItem*> stops = FocusChain::stops(window);
  const auto firstStopIn = [&](int i) -> QQuickItem* {
    QQuickItem* row = rowAt(repeater, i);
    if (row == nullptr) return nullptr;
    const auto found = std::find_if(stops.begin(), stops.end(), [&](QQuickItem* stop) { return holds(row, stop); });
    return found != stops.end() ? *found : nullptr;
  };
  const int count = rowCount(repeater);
  QQuickItem* next = nullptr;
  for (int i = index; i < count && next == nullptr; ++i) next = firstStopIn(i);
  for (int i = std::min(index, count) - 1; i >= 0 && next == nullptr; --i) next = firstStopIn(i);
  if (next != nullptr) next->forceActiveFocus(Qt::OtherFocusReason);
}

}  // namespace platform
