#pragma once
// The desktop's windows as the shell sees them: which window is key (has the keyboard focus)
// and when that changes. The process's one follows Qt's focus window; tests fake it. Main
// thread only.

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace vorla::app {

class IWindowSystem : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // The key window, or null while no window of ours has the focus (another program is active).
  virtual QWindow* keyWindow() const = 0;

 Q_SIGNALS:
  // Any window became or stopped being key.
  void keyWindowChanged();
};

// Over QGuiApplication's focus window: a window that never takes the focus is never key.
class QtWindowSystem final : public IWindowSystem {
  Q_OBJECT

 public:
  explicit QtWindowSystem(QObject* parent = nullptr);
  // The process's instance, made on first use and never destroyed.
  static QtWindowSystem& shared();
  QWindow* keyWindow() const override;
};

// A window system whose key window a test sets.
class FakeWindowSystem final : public IWindowSystem {
  Q_OBJECT

 public:
  using IWindowSystem::IWindowSystem;
  QWindow* keyWindow() const override { return keyWindow_; }
  void setKeyWindow(QWindow* window);

 private:
  QPointer<QWindow> keyWindow_;
};

}  // namespace vorla::app
