/*
 * Drives the inherited code entry from the settings flow. Each flow state reaches onSettingsState,
 * which starts a verification for the pending address, or resets when the flow is on another step.
 * The overrides supply what differs for an e-mail change: the repository calls, the test for being
 * active and the move on success. The flow owns the address and any deep-linked code; the base
 * holds the entry's state.
 */
#include "shared/sharedviewmodel/settings/email_change_verification_shared_view_model.hpp"

#include "platform/text/whitespace.hpp"
#include "shared/sharedviewmodel/auth/follower_dispatcher.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::SettingsFlowState;
using flowcoordinator::SettingsFlowStep;

EmailChangeVerificationSharedViewModel::EmailChangeVerificationSharedViewModel(
    std::shared_ptr<account::IAuthRepo> authRepo,
    std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settingsCoordinator,
    std::shared_ptr<lumar::IAnalyticsService> analytics, platform::Scope scope,
    std::shared_ptr<platform::Dispatcher> followers, model::ToastManager* toasts)
    : EmailVerificationSharedViewModel(std::string(SCREEN_NAME),
                                       screenClassOf<EmailChangeVerificationSharedViewModel>(), std::move(analytics),
                                       std::move(scope)),
      authRepo_(std::move(authRepo)),
      settings_(std::move(settingsCoordinator)),
      toasts_(toasts ? *toasts : model::ToastManager::shared()) {
  // Subscribed last, when the members that the callback uses are set.
  auto dispatcher = followerDispatcher(std::move(followers));
  settingsFollower_ =
      settings_->state().subscribe(dispatcher, [this](const SettingsFlowState& state) { onSettingsState(state); });
}

// The follower goes first, so that no flow state starts a new verification after the close. The
// close happens here, while the overrides and authRepo_ still exist.
EmailChangeVerificationSharedViewModel::~EmailChangeVerificationSharedViewModel() {
  settingsFollower_.cancel();
  closeVerification();
}

void EmailChangeVerificationSharedViewModel::onSettingsState(const SettingsFlowState& state) {
  if (state.currentStep != SettingsFlowStep::VERIFY_EMAIL_CHANGE) {
    reset();
    return;
  }
  std::string email = state.pendingEmail.value_or(std::string());
  const auto& code = state.deepLinkedCode;
  if (platform::isBlank(email)) {
    // Nothing to verify: back to the main page.
    settings_->onEditEmailCompleted();
    return;
  }
  // The flow also emits for changes that do not concern the address; starting again would discard
  // the entry under way. A deep-linked code does start it again.
  if (uiState().value().email == email && !code) return;  // this address's code entry runs
  startVerification(email, code);
  if (code) {
    // Cleared before verifying, so the code is used once. The state this emits has the same
    // address and no code, and stops at the test above.
    settings_->clearDeepLinkedCode();
    verify();
  }
}

bool EmailChangeVerificationSharedViewModel::isVerificationActive() {
  return settings_->currentState().currentStep == SettingsFlowStep::VERIFY_EMAIL_CHANGE;
}

VerificationOutcome EmailChangeVerificationSharedViewModel::verifyCode(const std::string& email,
                                                                        const std::string& code) {
  return authRepo_->verifyEmailChange(email, code);
}

VerificationOutcome EmailChangeVerificationSharedViewModel::resendCode(const std::string& email) {
  return authRepo_->resendEmailChange(email);
}

void EmailChangeVerificationSharedViewModel::onVerificationCompleted(const std::string& email) {
  // Drops a result for an address the page has since left.
  if (uiState().value().email != email) return;
  // The flow's test (still on the code step for this address) and its move are one step: a
  // completion that lands after the user moved on (another address, back to the form) leaves
  // that alone, and says nothing.
  if (!settings_->onEmailChangeVerified(email)) return;
  toasts_.showToast(std::string(UPDATED_TOAST), std::string(UPDATED_ICON));
}

void EmailChangeVerificationSharedViewModel::cancel() { settings_->moveTo(SettingsFlowStep::EDIT_EMAIL); }

}  // namespace vorla::sharedviewmodel
