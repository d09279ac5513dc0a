/*
 * Takes a new address from the form to a change request. The form lives in state_, while the
 * settings flow holds the step and the pending address, so most actions update one and then tell
 * the other. continueToConfirmation checks the address and asks the flow for the confirmation
 * step; confirmEmailChange locks the form through isSaving and launches runChange. Whichever way
 * runChange returns, it unlocks the form and then reports the result to the flow.
 */
#include "shared/sharedviewmodel/settings/edit_email_shared_view_model.hpp"

#include <variant>

#include "platform/core/errors.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/lumar/log.hpp"
#include "shared/lumar/utilities/validation_utilities.hpp"
#include "shared/model/presentation/app_facts.hpp"
#include "shared/sharedviewmodel/device_owner_lines.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::SettingsFlowStep;

// freshState reads authRepo_, so authRepo_ must stay declared before state_: members are
// initialised in the order of their declaration.
EditEmailSharedViewModel::EditEmailSharedViewModel(
    std::shared_ptr<account::IAuthRepo> authRepo,
    std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settingsCoordinator,
    std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner, std::shared_ptr<lumar::IAnalyticsService> analytics,
    const platform::Scope& scope)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(analytics), screenClassOf<EditEmailSharedViewModel>()),
      authRepo_(std::move(authRepo)),
      settings_(std::move(settingsCoordinator)),
      deviceOwner_(std::move(deviceOwner)),
      state_(freshState()),
      tasks_(scope) {}

// A launched change holds this, so the scope is closed before the members go.
EditEmailSharedViewModel::~EditEmailSharedViewModel() { tasks_.close(); }

std::string EditEmailSharedViewModel::normalizedEmail(std::string_view email) {
  return platform::toLowerCase(platform::trim(email));
}

std::string EditEmailSharedViewModel::accountEmail() const {
  // A local copy, since the pointer taken from it below must not outlive the value.
  auto state = authRepo_->state().value();
  if (const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&state)) return signedIn->user.email;
  return {};
}

// Both fields start as the account's address, so continuing with an untouched form is not
// accepted. Signed out, both are empty.
EditEmailUiState EditEmailSharedViewModel::freshState() const {
  auto email = accountEmail();
  return EditEmailUiState{email, email, false, std::nullopt};
}

// Prefers the address pending in the flow, so coming back to the form keeps what was entered; with
// none pending it shows the account's address.
void EditEmailSharedViewModel::prepareForEditing() {
  auto current = accountEmail();
  auto pending = settings_->currentState().pendingEmail;
  state_.set(EditEmailUiState{current, pending.value_or(current), false, std::nullopt});
}

void EditEmailSharedViewModel::setEmail(const std::string& email) {
  auto sanitized = model::ValidationUtilities::sanitizeText(email);
  state_.update([&](EditEmailUiState s) {
    // While a change runs, the form must keep showing the address that was sent.
    if (s.isSaving) return s;
    s.email = sanitized;
    s.errorMessage.reset();
    return s;
  });
}

bool EditEmailSharedViewModel::isEmailValid(const std::string& email, const std::string& currentEmail) const {
  auto n = normalizedEmail(email);
  return lumar::ValidationUtilities::isValidEmail(n) && n != normalizedEmail(currentEmail);
}

void EditEmailSharedViewModel::continueToConfirmation() {
  auto state = state_.value();
  auto n = normalizedEmail(state.email);
  std::optional<std::string> message;
  if (!lumar::ValidationUtilities::isValidEmail(n)) {
    message = std::string(INVALID_EMAIL);
  } else if (n == normalizedEmail(state.currentEmail)) {
    message = std::string(SAME_EMAIL);
  }
  // Writes the normalised address back, so the user confirms exactly what will be sent. A valid
  // address also clears an earlier error, as message is then empty.
  state_.update([&](EditEmailUiState s) {
    s.email = n;
    s.errorMessage = message;
    return s;
  });
  if (!message) settings_->onEmailChangeConfirmationRequested(n);
}

void EditEmailSharedViewModel::cancelConfirmation() { settings_->onEmailChangeConfirmationCancelled(); }

void EditEmailSharedViewModel::confirmEmailChange() {
  if (settings_->currentState().currentStep != SettingsFlowStep::CONFIRM_EMAIL_CHANGE) return;
  if (state_.value().isSaving) return;
  auto n = normalizedEmail(state_.value().email);
  bool started = false;
  // This update decides which call starts the change. Two calls may both pass the test above; the
  // later one finds isSaving set here, leaves started false and launches nothing.
  state_.update([&](EditEmailUiState s) {
    started = !s.isSaving;
    if (!started) return s;
    s.email = n;
    s.isSaving = true;
    s.errorMessage.reset();
    return s;
  });
  if (!started) return;
  // The flow blocks back until the task reports how the change went.
  settings_->onEmailChangeStarted();
  // Launched after the flow knows of the start, so the task's own report cannot come first.
  tasks_.scope().launch([this, n] { runChange(n); });
}

void EditEmailSharedViewModel::runChange(const std::string& email) {
  auto decision = deviceOwner_->check(std::string(DEVICE_OWNER_REASON));
  lumar::logInfo(LOG_TAG, deviceOwnerLine(decision));
  // A refusal ends the attempt without an error message; the flow is still told, or it would go on
  // blocking back.
  if (model::isRefused(decision)) {
    state_.update([](EditEmailUiState s) {
      s.isSaving = false;
      return s;
    });
    settings_->onEmailChangeFailed();
    return;
  }
  auto outcome = authRepo_->changeEmail(email);
  if (auto failure = outcome.exceptionOrNull()) {
    // The failure's own text is shown if it has one, otherwise CHANGE_FAILED.
    auto message = platform::messageOf(failure).value_or(std::string(CHANGE_FAILED));
    state_.update([&](EditEmailUiState s) {
      s.isSaving = false;
      s.errorMessage = message;
      return s;
    });
    settings_->onEmailChangeFailed();
    return;
  }
  state_.update([](EditEmailUiState s) {
    s.isSaving = false;
    return s;
  });
  // Passes on the address that was requested, not the form's current one.
  settings_->onEmailChangeRequested(email);
}

void EditEmailSharedViewModel::cancelEditing() { settings_->onEditEmailCompleted(); }

void EditEmailSharedViewModel::dismissError() {
  state_.update([](EditEmailUiState s) {
    s.errorMessage.reset();
    return s;
  });
}

// Goes back to the account's address and, unlike prepareForEditing, ignores a pending one.
void EditEmailSharedViewModel::reset() { state_.set(freshState()); }

}  // namespace vorla::sharedviewmodel
