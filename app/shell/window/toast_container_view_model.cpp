/*
 * Follows a toast manager's stream and turns each value into what the view binds to: the current
 * toast, whether it is visible and how many were shown. Values from the stream go through apply,
 * which either shows a toast or starts its exit. The timed exit only hides the toast and tells the
 * manager, whose empty state then comes back through the stream and clears it here. Showing and
 * leaving share one task slot, so starting either first cancels the other's wait.
 */
#include "toast_container_view_model.hpp"

#include <QPointer>

namespace vorla::app {

using model::ToastNotice;

ToastContainerViewModel::ToastContainerViewModel(QObject* parent)
    : ToastContainerViewModel(model::ToastManager::shared(), platform::MainTaskContext::process(), {}, parent) {}

ToastContainerViewModel::ToastContainerViewModel(model::ToastManager& toasts, platform::MainTaskContext context,
                                                 ToastTimings timings, QObject* parent)
    : ViewModel(parent),
      toasts_(toasts),
      context_(context),
      timings_(timings),
      life_(std::make_shared<ToastContainerViewModel*>(this)),
      dismissTask_(std::move(context)) {}

ToastContainerViewModel::~ToastContainerViewModel() {
  observation_.cancel();
  dismissTask_.cancel();
  life_.reset();
  end();
}

platform::HapticNotification ToastContainerViewModel::feedback(const model::ToastState& toast) {
  const std::string& icon = toast.icon;
  if (icon.starts_with("alert") || icon.starts_with("x_")) return platform::HapticNotification::Error;
  if (icon == "wifi_off") return platform::HapticNotification::Warning;
  return platform::HapticNotification::Success;
}

void ToastContainerViewModel::observe() {
  fromQml([&] {
    if (observation_.isActive()) return;
    // The stream gives its current toast first: shown at once, so that a container coming on
    // screen over a toast has it before its first frame.
    const auto stream = toasts_.toastState();
    // Applied before subscribing; the stream's own first value then finds the same toast already
    // visible, and apply does not count it or play its feedback twice.
    apply(stream.value());
    observation_ = sharedStateStream<ToastNotice>(stream, [self = QPointer<ToastContainerViewModel>(this)](
                                                              const ToastNotice& notice) {
      if (self) self->apply(notice);
    });
  });
}

// Only the stream is let go: a dismiss task already waiting still runs, but the manager's empty
// state no longer reaches apply.
void ToastContainerViewModel::stopObserving() { observation_.cancel(); }

QString ToastContainerViewModel::toastId() const { return current_ ? QString::fromStdString(current_->id()) : QString(); }

QString ToastContainerViewModel::message() const {
  return current_ ? QString::fromStdString(current_->content().message) : QString();
}

QString ToastContainerViewModel::icon() const {
  return current_ ? QString::fromStdString(current_->content().icon) : QString();
}

QVariant ToastContainerViewModel::actionLabel() const {
  if (!current_ || !current_->actionLabel()) return {};
  return QString::fromStdString(*current_->actionLabel());
}

void ToastContainerViewModel::performAction(const QString& id) {
  fromQml([&] { toasts_.performAction(id.toStdString()); });
}

void ToastContainerViewModel::apply(const ToastNotice& notice) {
  if (notice) {
    // The first value of a fresh observation repeats the toast read at its start.
    if (notice != current_ || !isVisible_) show(notice);
    return;
  }
  if (!current_) return;
  dismissTask_.cancel();
  // Hidden while current_ is still set, so the message and icon stay readable during the exit
  // animation.
  setVisible(false);
  dismissTask_.start(platform::MainTaskScript<ToastContainerViewModel*>(life_)
                         .sleep(timings_.hideDelay)
                         .then([](ToastContainerViewModel* self) {
                           self->setCurrent(nullptr);
                           return true;
                         }));
}

// The content is set before visibility, so a handler of isVisibleChanged already reads the new
// toast. When one toast replaces another on screen, isVisible does not change and only the count
// tells of it.
void ToastContainerViewModel::show(const ToastNotice& notice) {
  dismissTask_.cancel();
  setCurrent(notice);
  ++shownToastCount_;
  Q_EMIT shownToastCountChanged();
  if (notice) platform::hapticPlayer().playNotification(feedback(notice->content()));
  setVisible(true);
  if (!notice) return;
  // An action outranks the icon: "check_circle" with an action waits 8000 ms, "wifi_off" without
  // one is a warning and waits 3000 ms.
  const auto wait = notice->actionLabel()                                              ? timings_.withAction
                    : feedback(notice->content()) == platform::HapticNotification::Error ? timings_.failure
                                                                                          : timings_.plain;
  model::ToastManager* toasts = &toasts_;
  const std::string id = notice->id();
  dismissTask_.start(platform::MainTaskScript<ToastContainerViewModel*>(life_)
                         .sleep(wait)
                         .then([toasts, id](ToastContainerViewModel* self) {
                           // A newer toast or a dismissal came first: nothing of it is touched.
                           if (!toasts->isCurrent(id)) return false;
                           self->setVisible(false);
                           return true;
                         })
                         .sleep(timings_.hideDelay)
                         .then([toasts, id](ToastContainerViewModel*) {
                           // Asked again because another toast may have come during the hide
                           // delay. With the default timings a plain toast hides at 3000 ms and is
                           // dismissed at 3300 ms.
                           if (toasts->isCurrent(id)) toasts->dismissToast(id);
                           return true;
                         }));
}

void ToastContainerViewModel::setCurrent(ToastNotice notice) {
  // An unchanged toast emits nothing, so the properties that share this signal are not read again.
  if (notice == current_) return;
  current_ = std::move(notice);
  Q_EMIT currentToastChanged();
}

void ToastContainerViewModel::setVisible(bool visible) {
  if (isVisible_ == visible) return;
  isVisible_ = visible;
  Q_EMIT isVisibleChanged();
}

}  // namespace vorla::app
