#include "platform/qt/qt_main_dispatcher.hpp"

#include <QMetaObject>
#include <QObject>

#include "platform/core/errors.hpp"
#include "platform/qt/main_thread_guard.hpp"

namespace platform {

QtMainDispatcher::QtMainDispatcher(QCoreApplication& application)
    : receiver_(std::make_shared<Receiver>()), mainThread_(std::this_thread::get_id()) {
  auto* object = new QObject(&application);
  receiver_->object = object;
  // Runs inside the object's destruction, before its pending posts are discarded: once it has
  // returned nobody posts to the object any more.
  QObject::connect(object, &QObject::destroyed, [receiver = receiver_] {
    std::lock_guard lock(receiver->mutex);
    receiver->object = nullptr;
  });
}

void QtMainDispatcher::dispatch(Task task) {
  std::lock_guard lock(receiver_->mutex);
  if (receiver_->object == nullptr) throw IllegalStateError("The application object is gone");
  QMetaObject::invokeMethod(
      receiver_->object, [task = std::move(task)] { runGuarded(task); }, Qt::QueuedConnection);
}

std::shared_ptr<QtMainDispatcher> installQtMainDispatcher(QCoreApplication& application) {
  auto dispatcher = std::make_shared<QtMainDispatcher>(application);
  Dispatchers::setMain(dispatcher);
  return dispatcher;
}

}  // namespace platform
