#include "app/shell/main/first_frame.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQuickWindow>
#include <QTimer>

#include <memory>
#include <utility>

namespace vorla::app {

void afterFirstFrame(QQuickWindow* window, std::function<void()> task, std::chrono::milliseconds bound) {
  if (!window) {
    task();
    return;
  }
  // Whichever comes first runs the task; the other finds it taken.
  auto pending = std::make_shared<std::function<void()>>(std::move(task));
  auto* application = QCoreApplication::instance();
  auto runOnce = [pending] {
    if (!*pending) return;
    auto taken = std::exchange(*pending, {});
    taken();
  };
  // The render thread may swap the frame: the task goes to the main thread's loop.
  QObject::connect(window, &QQuickWindow::frameSwapped, application, runOnce,
                   static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
  QTimer::singleShot(bound, application, runOnce);
}

}  // namespace vorla::app
