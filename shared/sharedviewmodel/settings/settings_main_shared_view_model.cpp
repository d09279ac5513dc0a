/*
 * Builds the main settings page from five streams (settings, sign-in, profile, pending deletion
 * and notification setting) and carries out its actions. deriveIn() recomputes the whole content
 * from their latest values. Navigation goes straight to the settings coordinator, while most
 * repository and push work runs through launch(), which logs failures instead of passing them on.
 * Setters don't touch the page's state: a change shows once its source stream delivers it.
 */
#include "shared/sharedviewmodel/settings/settings_main_shared_view_model.hpp"

#include <exception>
#include <utility>

#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"
#include "shared/model/presentation/app_facts.hpp"
#include "shared/model/presentation/support_email.hpp"
#include "shared/sharedviewmodel/derived_state.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::SettingsFlowStep;
namespace auth_state = account::auth_state;

std::string_view SettingsMainSharedViewModel::subject(SupportTopic topic) {
  switch (topic) {
    case SupportTopic::GENERAL:
      return "Vorla support";
    case SupportTopic::USAGE:
      return "Vorla usage";
  }
  // Reached only by a value outside the enumerators; it gets the general subject.
  return "Vorla support";
}

// A pending deletion wins over any sign-in state: a signed-in user with one sees PendingDeletion,
// not SignedIn.
SettingsAccountState SettingsMainSharedViewModel::accountStateFor(const SettingsInputs& inputs) {
  if (inputs.pendingDeletion) return settings_account::PendingDeletion{};
  return std::visit(
      [&](const auto& auth) -> SettingsAccountState {
        using A = std::decay_t<decltype(auth)>;
        if constexpr (std::is_same_v<A, auth_state::Initializing>) {
          return settings_account::Loading{};
        } else if constexpr (std::is_same_v<A, auth_state::Unauthenticated>) {
          return settings_account::SignedOut{};
        } else if constexpr (std::is_same_v<A, auth_state::Authenticated>) {
          return settings_account::SignedIn{auth.user.email, inputs.preferredName};
        } else {
          // Takes whatever alternative is left. A new one without a `message` fails to compile
          // here, so it has to get its own branch.
          return settings_account::Error{auth.message};
        }
      },
      inputs.authState);
}

SettingsMainSharedViewModel::SettingsMainSharedViewModel(Collaborators k)
    : SharedViewModel(std::string(SCREEN_NAME), std::move(k.analyticsService),
                      screenClassOf<SettingsMainSharedViewModel>()),
      errorReporting_(std::move(k.errorReporting)),
      settingsRepo_(std::move(k.settingsRepo)),
      authRepo_(std::move(k.authRepo)),
      settings_(std::move(k.settingsCoordinator)),
      accountDeletion_(std::move(k.accountDeletion)),
      profileRepo_(std::move(k.profileRepo)),
      push_(std::move(k.pushRegistration)),
      toasts_(k.toasts ? *k.toasts : model::ToastManager::shared()),
      state_(UiState(Content{model::getAppVersionAndBuild(), settings_account::Loading{}, false, std::nullopt})),
      tasks_(k.scope) {
  // The derivation: every input's latest value, a result once the settings have produced one.
  launch("settings", [this] {
    // This collection feeds the derivation below through settingsSnapshot_. If it fails, launch()
    // logs it and the page keeps the last settings received.
    settingsRepo_->observe().collect([this](const model::VorlaSettings& s) { settingsSnapshot_.set(s); });
  });
  const auto snapshots = settingsSnapshot_.asStateStream();
  const auto auth = authRepo_->state();
  // Without a profile repository or a deletion service, member streams stand in, so the derivation
  // has the same five inputs either way.
  const auto profile = profileRepo_ ? profileRepo_->profile() : noProfile_.asStateStream();
  const auto pending = accountDeletion_ ? accountDeletion_->hasPendingDeletion() : noPendingDeletion_.asStateStream();
  const auto notifications = notifications_.asStateStream();
  deriveIn<UiState>(
      tasks_.scope(), state_,
      [this, snapshots, auth, profile, pending, notifications]() -> UiState {
        const auto settings = snapshots.value();
        // Until the first settings arrive the current state is returned unchanged, so the page
        // keeps its initial Loading account even if the sign-in is already known.
        if (!settings) return state_.value();
        SettingsInputs inputs;
        inputs.settings = *settings;
        inputs.authState = auth.value();
        inputs.preferredName = account::nameFor(profile.value(), std::optional<account::AuthState>(inputs.authState));
        inputs.pendingDeletion = pending.value();
        return Content{model::getAppVersionAndBuild(), accountStateFor(inputs), inputs.settings.showInferenceStats,
                       notifications.value()};
      },
      snapshots, auth, profile, pending, notifications);
  refreshNotifications();
}

// Closes the tasks before any member goes, because they hold `this`.
SettingsMainSharedViewModel::~SettingsMainSharedViewModel() { tasks_.close(); }

// The name is copied into the task, since the view's text may be gone by the time a failure is
// logged. Cancellation is rethrown, so closing the page logs no warning.
void SettingsMainSharedViewModel::launch(std::string_view name, std::function<void()> work) {
  tasks_.scope().launch([name = std::string(name), work = std::move(work)] {
    try {
      work();
    } catch (...) {
      platform::rethrowIfCancelled();
      lumar::logWarning(LOG_TAG, name + " failed: " + platform::shortTypeName(std::current_exception()));
    }
  });
}

std::string SettingsMainSharedViewModel::supportEmailAddress() const {
  return std::string(model::SUPPORT_EMAIL_ADDRESS);
}

void SettingsMainSharedViewModel::cloudSync() { settings_->moveTo(SettingsFlowStep::CLOUD_SYNC); }
void SettingsMainSharedViewModel::deleteAccount() { settings_->onDeleteAccountSelected(); }
void SettingsMainSharedViewModel::editEmail() { settings_->onEditEmailSelected(); }
void SettingsMainSharedViewModel::editPreferredName() { settings_->moveTo(SettingsFlowStep::EDIT_PREFERRED_NAME); }
void SettingsMainSharedViewModel::legal() { settings_->moveTo(SettingsFlowStep::LEGAL); }
void SettingsMainSharedViewModel::signOut() { settings_->onSignOutSelected(); }

bool SettingsMainSharedViewModel::canReceive() const { return push_ && push_->canReceive(); }

// When push is absent or cannot receive, nothing is read and the notification setting stays as it
// was, empty at the start.
void SettingsMainSharedViewModel::refreshNotifications() {
  if (!canReceive()) return;
  launch("notification read", [this] { notifications_.set(push_->notificationSetting()); });
}

// A setting that was never chosen leads to the permission request and is read again afterwards, so
// the page shows the answer. Any other value opens the notification settings, and this method does
// not read the result; refreshNotifications() does that.
void SettingsMainSharedViewModel::onNotificationsTapped() {
  if (!canReceive()) return;
  launch("notification tap", [this] {
    // Read afresh rather than from notifications_, which may be older than the user's last change.
    if (push_->notificationSetting() == model::NotificationSetting::NOT_SET) {
      push_->requestPermissionAndRegister();
      notifications_.set(push_->notificationSetting());
    } else {
      push_->openNotificationSettings();
    }
  });
}

void SettingsMainSharedViewModel::setShowInferenceStats(bool enabled) {
  launch("inference statistics write", [this, enabled] { settingsRepo_->setShowInferenceStats(enabled); });
}

void SettingsMainSharedViewModel::resetOnboarding() {
  launch("onboarding reset", [this] { settingsRepo_->setHasCompletedOnboarding(false); });
}

void SettingsMainSharedViewModel::retryAuth() {
  launch("sign-in retry", [this] { authRepo_->retryInitialization(); });
}

std::string SettingsMainSharedViewModel::supportEmailUri(SupportTopic topic) const {
  auto details = model::supportEnvironment();
  const auto auth = authRepo_->state().value();
  // The support ID is added only for a signed-in user; otherwise the mail carries just the
  // environment details.
  if (const auto* signedIn = std::get_if<auth_state::Authenticated>(&auth)) {
    details.emplace_back("Support ID", signedIn->user.id);
  }
  return model::supportEmailUri(subject(topic), details);
}

void SettingsMainSharedViewModel::testNonFatalCrash() {
  const platform::Error error("TEST: Non-fatal exception from Settings");
  // The error is wrapped and reported without being thrown, so the caller carries on and the toast
  // appears.
  errorReporting_->captureException(std::make_exception_ptr(error));
  lumar::logError(LOG_TAG, "Testing non-fatal crash recording", error);
  lumar::logInfo(LOG_TAG, "Non-fatal test exception recorded");
  toasts_.showToast("Non-fatal crash recorded", "check_circle");
}

void SettingsMainSharedViewModel::testFatalCrash() {
  lumar::logInfo(LOG_TAG, "About to trigger a fatal crash for testing");
  // Thrown directly to the caller. Inside launch() it would be caught and logged as a warning, and
  // nothing would crash.
  throw platform::IllegalStateError("TEST: Fatal crash from Settings - this is intentional!");
}

}  // namespace vorla::sharedviewmodel
