/*
 * Keeps track of whether the notification question is up and passes the person's answer to the
 * calls it was given. Flow steps arrive through setPresented(), which shows the question at once
 * or parks it in waiting_; setHeldBack(false) later shows a parked one. A dismissal comes back
 * through presentationBinding(), which lowers presented_ before it reports the skip. Each change
 * is stored before its signal goes out, so slots read the new value.
 */
#include "app/settings/push_permission_view_model.hpp"

#include <QPointer>

#include <utility>

#include "platform/core/errors.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/di/inject.hpp"

namespace vorla::app {

using flowcoordinator::PushPermissionFlowState;
using flowcoordinator::PushPermissionFlowStep;
using sharedviewmodel::PushPermissionUiState;

namespace {

// The process's calls, or none where the process has no container or the container binds no
// permission view model (a window test without the shared core). A failing factory still fails.
PushPermissionCalls processCallsOrNone() {
  platform::Container* container = nullptr;
  try {
    container = &platform::Container::global();
  } catch (const platform::IllegalStateError&) {
    return {};
  }
  // Unbound gives empty calls: no streams and empty functions, which the view model tests for
  // before each use.
  if (!container->getOrNull<sharedviewmodel::PushPermissionSharedViewModel>()) return {};
  return PushPermissionCalls::fromProcess();
}

}  // namespace

QString PushPermissionTexts::headline() {
  return platform::localized("pushPermission.headline", QStringLiteral("Hear from Vorla"));
}
QString PushPermissionTexts::description() {
  return platform::localized(
      "pushPermission.description",
      QStringLiteral("Get a nudge when Vorla writes you a note. Only your device can read what it says."));
}
QString PushPermissionTexts::enable() {
  return platform::localized("pushPermission.enable", QStringLiteral("Turn on notifications"));
}
QString PushPermissionTexts::notNow() { return platform::localized("pushPermission.notNow", QStringLiteral("Not now")); }

PushPermissionCalls PushPermissionCalls::fromProcess() {
  di::Inject inject;
  auto shared = inject.pushPermissionSharedViewModel();
  auto flow = inject.pushPermissionFlowCoordinator();
  // The functions capture shared by value, since they run after the locals here are gone.
  return PushPermissionCalls{
      .uiState = shared->uiState(),
      .flowState = flow->state(),
      .enableNotifications = [shared] { shared->enableNotifications(); },
      .skipNotifications = [shared] { shared->skipNotifications(); },
  };
}

PushPermissionViewModel::PushPermissionViewModel(QObject* parent)
    : PushPermissionViewModel(processCallsOrNone(), parent) {}

PushPermissionViewModel::PushPermissionViewModel(PushPermissionCalls calls, QObject* parent)
    : QObject(parent), calls_(std::move(calls)) {
  // Both values are stored without a signal. presented_ can bypass setPresented() because
  // heldBack_ is still false here.
  if (calls_.uiState) uiState_ = calls_.uiState->value();
  if (calls_.flowState) presented_ = calls_.flowState->value().currentStep == PushPermissionFlowStep::PROMPT;
}

PushPermissionViewModel::~PushPermissionViewModel() = default;

void PushPermissionViewModel::setPresented(bool value) {
  // Asked while held back, the question waits; it is not asked twice.
  waiting_ = value && heldBack_ && !presented_;
  // Example: held back with nothing up, true sets waiting_ and returns without a signal; a
  // following false clears waiting_ and returns because presented_ is already false, so a
  // withdrawn question does not open later.
  if (waiting_ || presented_ == value) return;
  presented_ = value;
  Q_EMIT presentedChanged();
}

void PushPermissionViewModel::setHeldBack(bool held) {
  if (heldBack_ == held) return;
  heldBack_ = held;
  Q_EMIT heldBackChanged();
  // waiting_ is read after heldBackChanged has gone out, so a slot that withdraws the question
  // during that signal still keeps it from opening.
  if (held || !waiting_) return;
  waiting_ = false;
  presented_ = true;
  Q_EMIT presentedChanged();
}

void PushPermissionViewModel::observe() {
  // uiMirror_ doubles as the observing flag, so a second call starts no second pair of mirrors.
  if (uiMirror_) return;
  const QPointer<PushPermissionViewModel> self(this);
  if (calls_.uiState) {
    uiMirror_ = sharedStateStream<PushPermissionUiState>(*calls_.uiState, [self](const PushPermissionUiState& state) {
      if (!self || self->uiState_ == state) return;
      self->uiState_ = state;
      Q_EMIT self->uiStateChanged();
    });
  } else {
    // Without a stream an empty observation is stored, so observing() still turns true.
    uiMirror_.emplace();
  }
  if (calls_.flowState) {
    flowMirror_ = sharedStateStream<PushPermissionFlowState>(*calls_.flowState, [self](const PushPermissionFlowState& s) {
      if (self) self->setPresented(s.currentStep == PushPermissionFlowStep::PROMPT);
    });
  } else {
    flowMirror_.emplace();
  }
  Q_EMIT observingChanged();
}

void PushPermissionViewModel::stopObserving() {
  if (!uiMirror_) return;
  uiMirror_.reset();
  flowMirror_.reset();
  Q_EMIT observingChanged();
}

FlowPresentationBinding PushPermissionViewModel::presentationBinding(bool covered) {
  isCovered_ = covered;
  const QPointer<PushPermissionViewModel> self(this);
  // Reading uses the covered value this binding was made with, while writing checks the latest
  // isCovered_, so an older binding cannot dismiss a sheet covered since.
  return {[self, covered] { return self && !covered && self->presented(); },
          [self](bool value) {
            if (value || !self || self->isCovered_ || !self->presented()) return;
            // Lowered before the skip, so a second false finds nothing presented and skips
            // nothing.
            self->setPresented(false);
            if (self->calls_.skipNotifications) self->calls_.skipNotifications();
          }};
}

void PushPermissionViewModel::enableNotifications() {
  platform::runGuarded([&] {
    if (calls_.enableNotifications) calls_.enableNotifications();
  });
}

void PushPermissionViewModel::skipNotifications() {
  platform::runGuarded([&] {
    if (calls_.skipNotifications) calls_.skipNotifications();
  });
}

}  // namespace vorla::app
