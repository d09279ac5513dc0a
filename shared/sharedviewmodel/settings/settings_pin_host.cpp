/*
 * Runs a PIN change across two state holders, the PIN setup's run and the settings flow's PIN
 * step, and keeps them together. A request is checked against the current run and the signed-in
 * account, clears a leftover run and then begins a new one. Outcomes arrive from the screen or
 * from the host's own closing, and both ways meet in one handler that acts once per invocation.
 */
#include "shared/sharedviewmodel/settings/settings_pin_host.hpp"

#include <variant>

namespace vorla::sharedviewmodel {

using flowcoordinator::PinSetupMode;
using flowcoordinator::PinSetupStep;
using flowcoordinator::SettingsFlowStep;

SettingsPinHost::SettingsPinHost(std::shared_ptr<DefaultPinSetupSharedViewModel> pinSetup,
                                 std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings,
                                 std::shared_ptr<account::IAuthRepo> authRepo, Callback onPinChanged,
                                 Callback continueAccountSetup, Callback presentPinSetup)
    : pinSetup_(std::move(pinSetup)),
      settings_(std::move(settings)),
      authRepo_(std::move(authRepo)),
      onPinChanged_(std::move(onPinChanged)),
      continueAccountSetup_(std::move(continueAccountSetup)),
      presentPinSetup_(std::move(presentPinSetup)) {}

void SettingsPinHost::changePin() {
  start([this] { settings_->onPinSetupSelected(); });
}

void SettingsPinHost::setPinFromChat() {
  start([this] { presentPinSetup_(); });
}

void SettingsPinHost::start(Callback showStep) {
  const auto mode = pinSetup_->uiState().value().mode;
  // No mode or a leftover CHANGE run lets the request through; another mode means account setup is
  // under way, and beginning here would cut across it.
  if (mode && *mode != PinSetupMode::CHANGE) {
    continueAccountSetup_();
    return;
  }
  const auto auth = authRepo_->state().value();
  const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&auth);
  if (!signedIn) return;
  const std::string accountId = signedIn->user.id;
  onScreenRemoved();
  // Runs on the PIN setup view model's task once the CHANGE run has started; it moves the
  // flows only through their coordinators.
  pinSetup_->beginFromSettings(accountId, [this, showStep = std::move(showStep)] {
    showStep();
    // A flow that did not reach its PIN step has no screen for this run, so the run is ended at
    // once.
    if (!atPinStep()) closeChangeSetup();
  });
}

void SettingsPinHost::onOutcome(const PinSetupOutcome& outcome) {
  if (outcome.mode != PinSetupMode::CHANGE) return;
  {
    std::lock_guard lock(outcomeMutex_);
    // Compared and recorded under one lock, so of two threads bringing the same invocation only
    // one goes on to the calls below.
    if (handledInvocation_ == outcome.invocation) return;
    handledInvocation_ = outcome.invocation;
  }
  pinSetup_->consumeInvocation(outcome.invocation);
  settings_->onPinSetupFinished();
  if (onPinChanged_) onPinChanged_();
}

void SettingsPinHost::onScreenRemoved() {
  if (atPinStep()) return;
  closeChangeSetup();
}

bool SettingsPinHost::atPinStep() const { return settings_->state().value().currentStep == SettingsFlowStep::PIN_SETUP; }

void SettingsPinHost::handlePendingOutcome() {
  if (const auto outcome = pinSetup_->outcome().value()) onOutcome(*outcome);
}

void SettingsPinHost::closeChangeSetup() {
  // An outcome already waiting is handled first, so a change that succeeded is still reported
  // before its run is closed.
  handlePendingOutcome();
  const auto ui = pinSetup_->uiState().value();
  if (ui.mode != PinSetupMode::CHANGE) return;
  if (ui.step == PinSetupStep::DONE) {
    pinSetup_->coordinator()->onDoneAcknowledged();
  } else {
    pinSetup_->coordinator()->cancel();  // refused while saving: the save goes on
  }
  pinSetup_->syncFromFlow();
  // Asked again because an outcome may have appeared since the first look; one already handled is
  // dropped by its invocation.
  handlePendingOutcome();
}

}  // namespace vorla::sharedviewmodel
