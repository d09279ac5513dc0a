/*
 * Tells assistive tools which row of a list is current while the list itself keeps the keyboard. A
 * row that becomes current announces itself on a later turn of the event loop; a list that gains
 * the keyboard speaks for itself only if it then has no current row. A hold on a list silences
 * both until it is released, and `tellRows` releases it and tells the resting place at once. The
 * current rows, the last told row and the held lists are shared without a lock, so all of this
 * belongs to one thread.
 */
#include "accessible_focus.hpp"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <algorithm>
#include <vector>

#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/qml_attached.hpp"

namespace platform {
namespace {

// The rows that are current now (a list has one at most).
std::vector<AccessibleFocusAttached*>& currentRows() {
  static std::vector<AccessibleFocusAttached*> rows;
  return rows;
}

// The row last told in a list that has kept the keyboard since: its list and its key.
struct Told {
  // Becomes null when the list is destroyed, so a new list at the same address is not mistaken for
  // the one told.
  QPointer<QQuickItem> list;
  QString key;
};
Told& lastTold() {
  static Told told;
  return told;
}

// The lists whose rows are held (AccessibleFocus::holdRows).
std::vector<QPointer<QQuickItem>>& heldLists() {
  static std::vector<QPointer<QQuickItem>> lists;
  return lists;
}

// The list marked `tellsRows` that holds `row`; null when none.
QQuickItem* listOf(QQuickItem* row) {
  // The walk starts at the parent, so a row is not its own list, and with nested lists the nearest
  // marked one wins.
  for (QQuickItem* at = row != nullptr ? row->parentItem() : nullptr; at != nullptr; at = at->parentItem()) {
    if (AccessibleFocus::tellsRows(at)) return at;
  }
  return nullptr;
}

std::function<void(QAccessibleEvent&)>& accessibleEventObserver() {
  static std::function<void(QAccessibleEvent&)> observer;
  return observer;
}

}  // namespace

void postAccessibleEvent(QAccessibleEvent& event) {
  // The observer gets the event even when accessibility is inactive and Qt is told nothing.
  if (accessibleEventObserver()) accessibleEventObserver()(event);
  if (QAccessible::isActive()) QAccessible::updateAccessibility(&event);
}

void setAccessibleEventObserverForTesting(std::function<void(QAccessibleEvent&)> observer) {
  accessibleEventObserver() = std::move(observer);
}

AccessibleFocusAttached* AccessibleFocus::qmlAttachedProperties(QObject* object) {
  return new AccessibleFocusAttached(object);
}

void AccessibleFocus::post(QQuickItem* item) {
  if (item == nullptr) return;
  QAccessibleEvent event(item, QAccessible::Focus);
  postAccessibleEvent(event);
}

QQuickItem* AccessibleFocus::currentRowIn(const QQuickItem* list) {
  if (list == nullptr) return nullptr;
  for (AccessibleFocusAttached* row : currentRows()) {
    QQuickItem* item = row->item_.data();
    if (item == nullptr || !item->isVisible()) continue;
    // The registered rows may belong to several lists, so each visible one is traced up through
    // its parents to see whether it lies in this list.
    for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
      if (at == list) return item;
    }
  }
  return nullptr;
}

bool AccessibleFocus::tellsRows(const QQuickItem* item) {
  if (item == nullptr) return false;
  const auto* attached = qmlAttachedTo<AccessibleFocus, AccessibleFocusAttached>(item, false);
  return attached != nullptr && attached->tellsRows();
}

void AccessibleFocus::holdRows(QQuickItem* list, bool held) {
  std::vector<QPointer<QQuickItem>>& lists = heldLists();
  // Removing the list before adding it keeps one entry per list, so a single release undoes
  // repeated holds. Entries of destroyed lists go at the same time.
  std::erase_if(lists, [&](const QPointer<QQuickItem>& each) { return each.isNull() || each == list; });
  if (held && list != nullptr) lists.emplace_back(list);
}

bool AccessibleFocus::rowsHeld(const QQuickItem* list) {
  if (list == nullptr) return false;
  const std::vector<QPointer<QQuickItem>>& lists = heldLists();
  return std::any_of(lists.begin(), lists.end(), [&](const QPointer<QQuickItem>& each) { return each == list; });
}

void AccessibleFocus::tellRows(QQuickItem* list) {
  // Released before the checks, so a list that is hidden or lacks the keyboard is no longer held
  // either, though nothing is told for it.
  holdRows(list, false);
  if (list == nullptr || !list->hasActiveFocus() || list->window() == nullptr || !list->isVisible()) return;
  QQuickItem* row = currentRowIn(list);
  if (row == nullptr) {
    runGuarded([&] { post(list); });
    return;
  }
  const auto* attached = qmlAttachedTo<AccessibleFocus, AccessibleFocusAttached>(row, false);
  // A row without a key can't be recognised later, so it is told every time and leaves the last
  // told row as it was.
  if (attached != nullptr && !attached->rowKey().isEmpty()) {
    // Told already (the person moved it since the hold ended).
    if (lastTold().list == list && lastTold().key == attached->rowKey()) return;
    lastTold() = {list, attached->rowKey()};
  }
  runGuarded([&] { post(row); });
}

AccessibleFocusAttached::AccessibleFocusAttached(QObject* object)
    : QObject(object), item_(qobject_cast<QQuickItem*>(object)) {}

// The registry holds plain pointers, so a row must leave it before it is gone.
AccessibleFocusAttached::~AccessibleFocusAttached() { std::erase(currentRows(), this); }

QQuickItem* AccessibleFocusAttached::currentRow() const { return AccessibleFocus::currentRowIn(item_.data()); }

void AccessibleFocusAttached::holdRowsUntilTheKeyboardMoves() {
  if (!item_ || item_->window() == nullptr || !item_->hasActiveFocus()) return;
  if (holdingIn_ != item_->window()) {
    // Ending the old hold also releases the list's rows, so the new hold is placed only after
    // this, at the end. A repeated call in the same window keeps the filter already installed.
    endHold();
    holdingIn_ = item_->window();
    holdingIn_->installEventFilter(this);
  }
  AccessibleFocus::holdRows(item_.data(), true);
}

void AccessibleFocusAttached::endHold() {
  // A hold placed directly through `AccessibleFocus::holdRows` installs no filter, so it is not
  // lifted here.
  if (!holdingIn_) return;
  holdingIn_->removeEventFilter(this);
  holdingIn_ = nullptr;
  if (item_) AccessibleFocus::holdRows(item_.data(), false);
}

bool AccessibleFocusAttached::eventFilter(QObject* watched, QEvent* event) {
  // The person acts: the rows tell themselves again as the person moves them.
  if (watched == holdingIn_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress))
    endHold();
  // The event goes on to the window; the hold is already over when the key or click takes effect,
  // so the row it moves to is told.
  return false;
}

void AccessibleFocusAttached::setCurrent(bool current) {
  // Passing over an unchanged value keeps a row from being registered twice.
  if (isCurrent_ == current) return;
  isCurrent_ = current;
  if (current) {
    currentRows().push_back(this);
  } else {
    std::erase(currentRows(), this);
  }
  Q_EMIT isCurrentChanged();
  if (current) announceLater();
}

void AccessibleFocusAttached::setRowKey(const QString& key) {
  if (rowKey_ == key) return;
  rowKey_ = key;
  Q_EMIT rowKeyChanged();
}

void AccessibleFocusAttached::setTellsRows(bool tells) {
  if (tellsRows_ == tells) return;
  tellsRows_ = tells;
  // Drops the earlier connection first, so switching the mark off and on leaves one handler rather
  // than two.
  QObject::disconnect(listFocus_);
  if (tells && item_) {
    listFocus_ = connect(item_.data(), &QQuickItem::activeFocusChanged, this, [this](bool focused) {
      if (!focused) {
        // Once the keyboard has left the list, the same row counts as new when it next becomes
        // current.
        if (lastTold().list == item_) lastTold() = {};
        endHold();
        return;
      }
      // Two queued turns give a row time to become current first. The call with 2 only queues the
      // call with 1, which decides; both check focus, visibility and the hold afresh.
      listFocused(2);
    });
  }
  Q_EMIT tellsRowsChanged();
}

void AccessibleFocusAttached::listFocused(int turnsLeft) {
  QMetaObject::invokeMethod(
      this,
      [this, turnsLeft] {
        if (!item_ || !item_->hasActiveFocus() || item_->window() == nullptr || !item_->isVisible()) return;
        // Held as a hand-off: told, should it rest there, by AccessibleFocus::tellRows.
        if (AccessibleFocus::rowsHeld(item_.data())) return;
        if (turnsLeft > 1) {
          listFocused(turnsLeft - 1);
          return;
        }
        // No row to tell: the list tells itself.
        if (AccessibleFocus::currentRowIn(item_.data()) == nullptr) runGuarded([&] { AccessibleFocus::post(item_.data()); });
      },
      Qt::QueuedConnection);
}

void AccessibleFocusAttached::announceLater() {
  // Only the newest request speaks. If a row becomes current, stops and becomes current again
  // within one turn, requests 1 and 2 are queued; the first finds `pending_` at 2 and returns, the
  // second posts. Waiting a turn also lets a key set just after the row became current be used.
  const int turn = ++pending_;
  QMetaObject::invokeMethod(
      this,
      [this, turn] {
        if (turn != pending_ || !isCurrent_ || !item_) return;
        if (item_->window() == nullptr || !item_->isVisible()) return;
        // The same row told already while its list kept the keyboard: once.
        QQuickItem* list = listOf(item_.data());
        // Held as a hand-off: told, should the list rest there, by AccessibleFocus::tellRows.
        if (AccessibleFocus::rowsHeld(list)) return;
        // Compares keys, not items, so a new item with the key last told in this list stays
        // silent. Only the last row is remembered: going from "a" to "b" and back tells "a" again.
        if (list != nullptr && !rowKey_.isEmpty() && lastTold().list == list && lastTold().key == rowKey_) return;
        if (list != nullptr) lastTold() = {list, rowKey_};
        runGuarded([&] { AccessibleFocus::post(item_.data()); });
      },
      Qt::QueuedConnection);
}

}  // namespace platform
