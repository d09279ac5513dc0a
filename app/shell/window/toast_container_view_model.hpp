#pragma once
// The toast container's state: the toast manager's current toast followed on the main thread
// while the container is on screen (observe), shown at once and taken away after a while. A
// toast stays 3 s (8 s with an action or when it tells of a failure), then hides, and 0.3 s later the manager is told to
// dismiss it, unless a newer toast or a dismissal came first. The display time never clears the
// toast itself: when the manager has no toast the view hides at once and forgets the toast
// 0.3 s later, after its exit animation. Each toast shown raises shownToastCount and plays its
// feedback (feedback()) through the process's haptic player. One dismiss task at most; every
// wait is on the context's clock. Main thread only.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

#include "app/bridge/shared_state_stream.hpp"
#include "app/bridge/view_model.hpp"
#include "platform/qt/haptics.hpp"
#include "platform/qt/main_task.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app {

struct ToastTimings {
  std::chrono::milliseconds plain{3000};
  std::chrono::milliseconds withAction{8000};
  // A failure (felt as an error) stays long enough to be read, as a desktop keeps its errors.
  std::chrono::milliseconds failure{8000};
  std::chrono::milliseconds hideDelay{300};
};

class ToastContainerViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // A toast is held (shown or leaving): currentToast is set.
  Q_PROPERTY(bool hasToast READ hasToast NOTIFY currentToastChanged)
  // The toast is on screen.
  Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
  Q_PROPERTY(QString toastId READ toastId NOTIFY currentToastChanged)
  Q_PROPERTY(QString message READ message NOTIFY currentToastChanged)
  // The toast's own icon name ("check_circle"); the view asks the theme for "ic_" and it.
  Q_PROPERTY(QString icon READ icon NOTIFY currentToastChanged)
  // The action button's title; null without one.
  Q_PROPERTY(QVariant actionLabel READ actionLabel NOTIFY currentToastChanged)
  // Counts the toasts shown; each change plays the feedback once.
  Q_PROPERTY(int shownToastCount READ shownToastCount NOTIFY shownToastCountChanged)

 public:
  // The process's toast manager, main loop and clock: what the container in the panel uses.
  explicit ToastContainerViewModel(QObject* parent = nullptr);
  // `toasts` outlives this view model.
  ToastContainerViewModel(model::ToastManager& toasts, platform::MainTaskContext context, ToastTimings timings = {},
                          QObject* parent = nullptr);
  ~ToastContainerViewModel() override;

  // What a toast of this content is felt as: an icon beginning "alert" or "x_" an error,
  // "wifi_off" a warning, anything else a success.
  static platform::HapticNotification feedback(const model::ToastState& toast);

  // Follows the toast state (its current toast first) until stopObserving or the view model
  // goes; a second call while following does nothing.
  Q_INVOKABLE void observe();
  Q_INVOKABLE void stopObserving();
  bool isObserving() const { return observation_.isActive(); }

  // Shows `notice` and arms its auto-dismiss.
  void show(const model::ToastNotice& notice);

  // The toast's button: the manager clears the toast with this id and runs its action.
  Q_INVOKABLE void performAction(const QString& id);

  const model::ToastNotice& currentToast() const { return current_; }
  bool hasToast() const { return static_cast<bool>(current_); }
  bool isVisible() const { return isVisible_; }
  QString toastId() const;
  QString message() const;
  QString icon() const;
  QVariant actionLabel() const;
  int shownToastCount() const { return shownToastCount_; }

 Q_SIGNALS:
  void currentToastChanged();
  void isVisibleChanged();
  void shownToastCountChanged();

 private:
  void apply(const model::ToastNotice& notice);
  void setCurrent(model::ToastNotice notice);
  void setVisible(bool visible);

  model::ToastManager& toasts_;
  platform::MainTaskContext context_;
  ToastTimings timings_;
  model::ToastNotice current_;
  bool isVisible_ = false;
  int shownToastCount_ = 0;
  SharedStateObservation observation_;
  // What the dismiss task holds weakly: gone with the view model.
  std::shared_ptr<ToastContainerViewModel*> life_;
  platform::MainTaskSlot dismissTask_;
};

}  // namespace vorla::app
