#pragma once
// The toasts' floating panel and its controller.
//
// MacToastPanel: a frameless, transparent Qt Quick window that never takes the focus, in no
// task list, without a shadow, transient for the window it stands over.
//
// MacToasts follows the shared toast manager's state on its own (the toast container inside
// the panel times and draws the toast): when a toast comes it puts the panel over the window the
// user works in (hostWindow), at the top of its content (toastPanelPlacement), and keeps it
// there as that window, its sheets, the main window's detail column or the toast's height
// change; 0.4 s after the last toast has gone it takes the panel down. A window that becomes the
// focus window while a toast shows takes the panel. Where the window system does not let a
// client place its windows (Wayland) the same container is drawn over the host's own content
// at that rectangle instead. Main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "app/bridge/shared_state_stream.hpp"
#include "platform/qt/main_task.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "toast_placement.hpp"

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

class MacToastPanel final : public QQuickWindow {
  Q_OBJECT

 public:
  MacToastPanel();
};

class MacToasts final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static MacToasts& shared();
  // QML's face: the shared one (owned by C++).
  static MacToasts* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  // On the main thread, after the container has started. A second call does nothing.
  void start();
  bool isStarted() const { return started_; }

  // Applies one toast state: a toast puts the panel over hostWindow() (none: it waits for a
  // window to take the focus); none takes it down 0.4 s later unless a toast comes first.
  void retarget(bool present);
  // The focus window unless it is a toast panel or hidden, else the first visible window named
  // "main" in the application's window order, else none.
  static QWindow* hostWindow();
  // Makes `window` the host (a toast panel is never one), then places the panel.
  void attach(QWindow* window);
  // Places the panel over the host and shows it when a toast shows; the frame is set only when
  // it changed.
  void positionPanel();
  // The toast reported its frame (a rect, or null as it goes): a new height places the panel.
  Q_INVOKABLE void hostFrameChanged(const QVariant& frame);
  // A window became the focus window: it hosts the panel when it could as the focus window
  // (toastHostWindow), on screen and not a panel.
  void windowNotification(QWindow* window);
  // The main window's detail column moved or resized, in the window's content coordinates; an
  // equal rectangle changes nothing.
  Q_INVOKABLE void mainColumnChanged(const QRectF& column);

  MacToastPanel* panel() const { return panel_; }
  // The container's root item: in the panel, or over the host's content.
  QQuickItem* root() const { return root_; }
  QWindow* target() const { return target_; }
  bool isShowing() const { return isShowing_; }
  std::optional<double> toastHeight() const { return toastHeight_; }
  std::optional<QRectF> mainColumn() const { return mainColumn_; }
  // The panel's last placement.
  const ToastPlacement& placement() const { return placement_; }
  // Drawn over the host's content rather than in a window of its own (Wayland).
  bool drawsInWindow() const { return drawsInWindow_; }

  // Tests only: what the delayed hide waits on, the in-window drawing, and a fresh start.
  void setContextForTesting(platform::MainTaskContext context);
  void setDrawsInWindowForTesting(bool inWindow) { drawsInWindow_ = inWindow; }
  void resetForTesting();

 Q_SIGNALS:
  void placed();

 private:
  MacToasts();
  void hideLater();
  void followTarget(QWindow* window);
  void positionLater();
  void remeasureLater();
  bool ensureRoot(QWindow* host);
  std::vector<QRectF> sheetsOf(QQuickWindow* window) const;

  bool started_ = false;
  SharedStateObservation observation_;
  QMetaObject::Connection focusObserver_;
  std::vector<QMetaObject::Connection> targetObservers_;
  QPointer<MacToastPanel> panel_;
  QPointer<QQuickItem> root_;
  // The root is being made: its container shows the current toast and reports its frame as it
  // is made, which places the panel again before the root is in place.
  bool makingRoot_ = false;
  QPointer<QWindow> target_;
  std::optional<QRectF> mainColumn_;
  std::optional<double> toastHeight_;
  bool isShowing_ = false;
  bool drawsInWindow_ = false;
  ToastPlacement placement_;
  std::shared_ptr<MacToasts*> life_;
  std::unique_ptr<platform::MainTaskSlot> hideTask_;
};

}  // namespace vorla::app
