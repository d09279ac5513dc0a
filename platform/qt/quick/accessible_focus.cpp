#include "accessible_focus.hpp"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include <vector>

#include "platform/qt/main_thread_guard.hpp"

namespace platform {
namespace {

// The rows that are current now (a list has one at most).
std::vector<AccessibleFocusAttached*>& currentRows() {
  static std::vector<AccessibleFocusAttached*> rows;
  return rows;
}

std::function<void(QAccessibleEvent&)>& accessibleEventObserver() {
  static std::function<void(QAccessibleEvent&)> observer;
  return observer;
}

}  // namespace

void postAccessibleEvent(QAccessibleEvent& event) {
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
    for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
      if (at == list) return item;
    }
  }
  return nullptr;
}

AccessibleFocusAttached::AccessibleFocusAttached(QObject* object)
    : QObject(object), item_(qobject_cast<QQuickItem*>(object)) {}

AccessibleFocusAttached::~AccessibleFocusAttached() { std::erase(currentRows(), this); }

QQuickItem* AccessibleFocusAttached::currentRow() const { return AccessibleFocus::currentRowIn(item_.data()); }

void AccessibleFocusAttached::setCurrent(bool current) {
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

void AccessibleFocusAttached::announceLater() {
  const int turn = ++pending_;
  QMetaObject::invokeMethod(
      this,
      [this, turn] {
        if (turn != pending_ || !isCurrent_ || !item_) return;
        if (item_->window() == nullptr || !item_->isVisible()) return;
        runGuarded([&] { AccessibleFocus::post(item_.data()); });
      },
      Qt::QueuedConnection);
}

}  // namespace platform
