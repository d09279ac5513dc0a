/*
 * Follows the manager's toast notices and turns them into a held toast, a visibility flag and a
 * chain of timed steps. A notice with a toast goes through show, which starts its countdown; an
 * empty one is handled in apply, which hides at once and clears current_ later. Both schedule
 * through later, whose single counter task_ leaves at most one waiting step able to run.
 */
#include "toast_panel_model.hpp"

#include <QPointer>
#include <QTimer>

namespace vorla::app {

using model::ToastNotice;

ToastPanelModel::ToastPanelModel(model::ToastManager& toasts, ToastTimings timings, QObject* parent)
    : ViewModel(parent), toasts_(toasts), timings_(timings) {
  const auto stream = toasts_.toastState();
  if (ToastNotice notice = stream.value()) show(notice);
  // The QPointer makes a notice that arrives after this object has gone do nothing.
  follow<ToastNotice>(stream, [self = QPointer<ToastPanelModel>(this)](const ToastNotice& notice) {
    if (self) self->apply(notice);
  });
}

ToastPanelModel::~ToastPanelModel() { end(); }

QString ToastPanelModel::toastId() const { return current_ ? QString::fromStdString(current_->id()) : QString(); }

QString ToastPanelModel::message() const {
  return current_ ? QString::fromStdString(current_->content().message) : QString();
}

QString ToastPanelModel::icon() const {
  return current_ ? QStringLiteral("ic_") + QString::fromStdString(current_->content().icon) : QString();
}

QVariant ToastPanelModel::actionLabel() const {
  if (!current_ || !current_->actionLabel()) return {};
  return QString::fromStdString(*current_->actionLabel());
}

void ToastPanelModel::performAction() {
  fromQml([&] {
    if (current_) toasts_.performAction(current_->id());
  });
}

void ToastPanelModel::apply(const ToastNotice& notice) {
  if (notice) {
    // The stream gives its current value first: the toast shown at construction again.
    if (notice != current_) show(notice);
    return;
  }
  ++task_;
  setVisible(false);
  later(timings_.hideDelay, [this] {
    current_ = nullptr;
    Q_EMIT toastChanged();
  });
}

void ToastPanelModel::show(const ToastNotice& notice) {
  ++task_;
  current_ = notice;
  ++shownToastCount_;
  Q_EMIT toastChanged();
  setVisible(true);
  const auto wait = notice->actionLabel() ? timings_.withAction : timings_.plain;
  later(wait, [this, notice] {
    // Asked again after each wait: the manager may have moved on before its notice reached apply.
    if (!toasts_.isCurrent(notice->id())) return;
    setVisible(false);
    later(timings_.hideDelay, [this, notice] {
      if (toasts_.isCurrent(notice->id())) toasts_.dismissToast(notice->id());
    });
  });
}

void ToastPanelModel::setVisible(bool visible) {
  if (isVisible_ == visible) return;
  isVisible_ = visible;
  Q_EMIT isVisibleChanged();
}

void ToastPanelModel::later(std::chrono::milliseconds wait, std::function<void()> step) {
  // The first toast's countdown is number 2 (show raises task_ to 1, later to 2). A second toast
  // raises it to 3, then 4; the old timer still fires, finds 2 against 4 and does nothing.
  const std::uint64_t task = ++task_;
  QTimer::singleShot(wait, this, [this, task, step = std::move(step)] {
    if (task == task_) step();
  });
}

}  // namespace vorla::app
