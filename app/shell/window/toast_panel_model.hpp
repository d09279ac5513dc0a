#pragma once
// The toast in the main window's corner: the toast manager's current toast followed on the main
// thread, shown at once and taken away on its own after a while. A toast stays 3 s (8 s with an
// action), then hides, and 0.3 s later the manager is told to dismiss it, unless a newer toast or
// a dismissal came first. When the manager has no toast the view hides at once and forgets the
// toast 0.3 s later, after its exit animation.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>

#include "app/bridge/view_model.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::app {

struct ToastTimings {
  std::chrono::milliseconds plain{3000};
  std::chrono::milliseconds withAction{8000};
  std::chrono::milliseconds hideDelay{300};
};

class ToastPanelModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the toast panel")
  // A toast is held (shown or leaving).
  Q_PROPERTY(bool hasToast READ hasToast NOTIFY toastChanged)
  // The toast is on screen.
  Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
  Q_PROPERTY(QString toastId READ toastId NOTIFY toastChanged)
  Q_PROPERTY(QString message READ message NOTIFY toastChanged)
  // The theme's image name: "ic_" and the toast's icon.
  Q_PROPERTY(QString icon READ icon NOTIFY toastChanged)
  // The action button's title; null without one.
  Q_PROPERTY(QVariant actionLabel READ actionLabel NOTIFY toastChanged)
  // Counts the toasts shown.
  Q_PROPERTY(int shownToastCount READ shownToastCount NOTIFY toastChanged)

 public:
  // `toasts` outlives this view model. Its current toast is shown before this returns.
  explicit ToastPanelModel(model::ToastManager& toasts, ToastTimings timings = {}, QObject* parent = nullptr);
  ~ToastPanelModel() override;

  bool hasToast() const { return static_cast<bool>(current_); }
  bool isVisible() const { return isVisible_; }
  QString toastId() const;
  QString message() const;
  QString icon() const;
  QVariant actionLabel() const;
  int shownToastCount() const { return shownToastCount_; }

  // The toast's button: the manager clears the toast and runs its action.
  Q_INVOKABLE void performAction();

 Q_SIGNALS:
  void toastChanged();
  void isVisibleChanged();

 private:
  void apply(const model::ToastNotice& notice);
  void show(const model::ToastNotice& notice);
  void setVisible(bool visible);
  // Runs `step` after `wait` unless another task was started meanwhile.
  void later(std::chrono::milliseconds wait, std::function<void()> step);

  model::ToastManager& toasts_;
  ToastTimings timings_;
  model::ToastNotice current_;
  bool isVisible_ = false;
  int shownToastCount_ = 0;
  std::uint64_t task_ = 0;  // the pending task's number; a new task or state supersedes it
};

}  // namespace vorla::app
