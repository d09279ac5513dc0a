/*
 * Drives the email code check from the login flow: a follower of its state starts, restarts or
 * resets the code entry, and the overrides check and resend codes through the auth repository. On
 * completion the profile is refreshed and the flow moves on, to account setup if a name is known
 * and otherwise to the name step.
 */
#include "shared/sharedviewmodel/auth/sign_in_verification_shared_view_model.hpp"

#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/auth/follower_dispatcher.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::LoginFlowState;
using flowcoordinator::LoginFlowStep;

SignInVerificationSharedViewModel::SignInVerificationSharedViewModel(
    std::shared_ptr<account::IAuthRepo> authRepo, std::shared_ptr<account::IProfileRepo> profileRepo,
    std::shared_ptr<flowcoordinator::LoginFlowCoordinator> loginCoordinator,
    std::shared_ptr<lumar::IAnalyticsService> analytics, platform::Scope scope,
    std::shared_ptr<platform::Dispatcher> followers)
    : EmailVerificationSharedViewModel(std::string(SCREEN_NAME), screenClassOf<SignInVerificationSharedViewModel>(),
                                       std::move(analytics), std::move(scope)),
      authRepo_(std::move(authRepo)),
      profileRepo_(std::move(profileRepo)),
      login_(std::move(loginCoordinator)) {
  auto dispatcher = followerDispatcher(std::move(followers));
  loginFollower_ = login_->state().subscribe(dispatcher, [this](const LoginFlowState& state) { onLoginState(state); });
}

// The follower is cancelled first, so that a login change can't start a verification during the
// close.
SignInVerificationSharedViewModel::~SignInVerificationSharedViewModel() {
  loginFollower_.cancel();
  closeVerification();
}

void SignInVerificationSharedViewModel::onLoginState(const LoginFlowState& state) {
  std::optional<std::string> visitId;
  if (auto visit = state.navigation.current()) visitId = visit->id;
  // A new visit resets first, so the email test below runs on the reset state, not on the last
  // visit's entry.
  if (visitId != lastVisitId_) reset();
  lastVisitId_ = visitId;

  if (state.currentStep != LoginFlowStep::OTP_VERIFICATION) {
    reset();
    return;
  }
  std::string email = state.email.value_or(std::string());
  const auto& code = state.deepLinkedCode;
  if (uiState().value().email == email && !code) return;  // this address's code entry runs
  try {
    startVerification(email, code);
  } catch (const std::invalid_argument&) {
    // A code step without an address: there is nothing to verify.
    return;
  }
  if (code) {
    // The code is taken out of the flow before it is used: left there, it would get past the test
    // above and restart the verification at the next login change within this step.
    login_->clearDeepLinkedCode();
    verify();
  }
}

bool SignInVerificationSharedViewModel::isVerificationActive() {
  return login_->currentState().currentStep == LoginFlowStep::OTP_VERIFICATION;
}

VerificationOutcome SignInVerificationSharedViewModel::verifyCode(const std::string& email, const std::string& code) {
  auto outcome = authRepo_->verifyOTP(email, code);
  if (auto failure = outcome.exceptionOrNull()) return VerificationOutcome::failure(failure);
  return VerificationOutcome::success({});
}

VerificationOutcome SignInVerificationSharedViewModel::resendCode(const std::string& email) {
  return authRepo_->resendOTP(email);
}

void SignInVerificationSharedViewModel::onVerificationCompleted(const std::string& email) {
  // If revision 7 is noted here and the flow reads 8 after the refresh, the completion leaves the
  // step alone.
  auto revision = login_->currentState().navigation.revision;
  try {
    profileRepo_->refresh();
  } catch (...) {
    // Cancellation must still end the task. Other refresh failures are only logged, and the next
    // step is then chosen from the profile already held.
    platform::rethrowIfCancelled();
    lumar::logWarning(LOG_TAG, REFRESH_FAILED);
  }
  // A move of the flow during the refresh wins over this completion.
  if (login_->currentState().navigation.revision != revision) return;
  if (!isVerificationActive()) return;
  if (uiState().value().email != email) return;

  auto name = account::nameFor(profileRepo_->profile().value(), std::optional<account::AuthState>(authRepo_->state().value()));
  login_->moveTo(name ? LoginFlowStep::ACCOUNT_SETUP : LoginFlowStep::PREFERRED_NAME);
}

void SignInVerificationSharedViewModel::back() {
  reset();
  login_->back();
}

// No reset here: onLoginState does it when the step or the visit changes.
void SignInVerificationSharedViewModel::cancel() { login_->finish(flowcoordinator::AccountFlowResult::CANCELLED); }

}  // namespace vorla::sharedviewmodel
