#pragma once
// Makes the application's main window and keeps it in step with the root coordinator's state.
// The window is MacMainWindow.qml with the application's menu bar (VorlaCommands). On start the shared
// MacWindowPresenter starts over the same root state and gets its openMainWindow: the one way a
// main window is made, one named "main" at a time, which the presenter attaches. Closing the
// window saves its frame and releases it; the application goes on (it quits through its Quit
// action) and the presenter's showMainWindow makes a new one at the saved frame.

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <optional>

#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/root/flow_navigation_state.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"

namespace platform {
class DesktopAppearance;
class IDesktopSettings;
}  // namespace platform

namespace vorla::app {

// The file a sheet of the window's first screen shows (the flows' view of onboarding, sign-in and
// settings), read ahead on the engine's loading thread while the window is made: such a sheet
// comes up with the window's first frame, and its loader then finds the file read.
inline constexpr const char* kWindowReadAheadFile = "qrc:/Vorla/RootFlow/ComposedFlowView.qml";

// What the window presenter follows. The process's comes from the accessor object
// (mainWindowSourceFromInject); tests give their own.
struct MainWindowSource {
  platform::StateStream<flowcoordinator::RootState> rootState;
  // The flow sheet's navigation.
  platform::StateStream<flowcoordinator::FlowNavigationState> navigation;
};

// Over the process container's root coordinator; throws the accessor's error when the root
// coordinator cannot be resolved.
MainWindowSource mainWindowSourceFromInject();

class MacMainWindow final : public QObject {
  Q_OBJECT

 public:
  static MacMainWindow& shared();
  ~MacMainWindow() override;

  // On the main thread, after the container has started: opens the window over the process
  // container's root coordinator. A second call does nothing. When the window cannot be made
  // the failure is logged and a later call tries again.
  void start();
  bool isStarted() const { return started_; }

  // The main window while open, else null.
  QQuickWindow* window() const { return window_; }
  // The presenter's showMainWindow: brings the window to the front, or makes a new one.
  void showWindow();

  // Tests only: what start builds the window over (empty: the process container's), and the
  // window and its engine taken down, so that start opens a new one.
  static void setSourceForTesting(std::function<MainWindowSource()> source);
  // Tests only: what the window's Quit does instead of ending the application (empty: end it).
  static void setQuitForTesting(std::function<void()> quit);
  // Ends the application (the Quit command's last step), or what a test set instead.
  static void quitApplication();
  void resetForTesting();

 Q_SIGNALS:
  void windowOpened(QQuickWindow* window);

 private:
  MacMainWindow() = default;

  void followDesktop();
  // Makes the window when none is open (the presenter's openMainWindow); throws when it
  // cannot be made.
  void openWindow();
  void windowClosed(QWindow* window);
  static void destroyWindow(QQuickWindow* window);

  bool started_ = false;
  std::optional<MainWindowSource> source_;
  QMetaObject::Connection closedConnection_;
  std::unique_ptr<platform::IDesktopSettings> desktopSettings_;
  std::unique_ptr<platform::DesktopAppearance> appearance_;
  std::unique_ptr<QQmlEngine> engine_;
  // kWindowReadAheadFile, read while the first window is made; it goes with the engine.
  std::unique_ptr<QQmlComponent> readAhead_;
  QPointer<QQuickWindow> window_;
};

}  // namespace vorla::app
