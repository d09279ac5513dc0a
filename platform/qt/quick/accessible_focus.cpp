#include "accessible_focus.hpp"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include "platform/qt/main_thread_guard.hpp"

namespace platform {
namespace {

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

AccessibleFocusAttached::AccessibleFocusAttached(QObject* object)
    : QObject(object), item_(qobject_cast<QQuickItem*>(object)) {}

void AccessibleFocusAttached::setCurrent(bool current) {
  if (isCurrent_ == current) return;
  isCurrent_ = current;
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
