/*
 * Relays Qt's focus window changes as keyWindowChanged; the fake emits it from its setter.
 */
#include "window_system.hpp"

#include <QGuiApplication>

namespace vorla::app {

QtWindowSystem::QtWindowSystem(QObject* parent) : IWindowSystem(parent) {
  // qGuiApp must already exist, so the first shared() call comes after the application is made.
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &IWindowSystem::keyWindowChanged);
}

QtWindowSystem& QtWindowSystem::shared() {
  static QtWindowSystem* const instance = new QtWindowSystem();
  return *instance;
}

QWindow* QtWindowSystem::keyWindow() const { return QGuiApplication::focusWindow(); }

void FakeWindowSystem::setKeyWindow(QWindow* window) {
  if (keyWindow_ == window) return;
  keyWindow_ = window;
  Q_EMIT keyWindowChanged();
}

}  // namespace vorla::app
