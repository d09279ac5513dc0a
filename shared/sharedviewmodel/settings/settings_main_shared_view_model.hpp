#pragma once
// The main settings page: the app's version, what is known of the account (signed in, signed
// out, loading, failed, or waiting for its deletion), the inference statistics switch and the
// push-notification setting; its actions open the other settings pages, switch the statistics,
// ask for notification permission, retry the sign-in's start, reset the onboarding and build the
// support mail.

#include <boost/describe.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_deletion_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/services/push/push_registration_repo.hpp"
#include "shared/services/settings_repo.hpp"

namespace vorla::sharedviewmodel {

// What the page shows about the account.
namespace settings_account {
struct Loading {  // authentication is still starting
  bool operator==(const Loading&) const = default;
};
BOOST_DESCRIBE_STRUCT(Loading, (), ())
struct SignedOut {
  bool operator==(const SignedOut&) const = default;
};
BOOST_DESCRIBE_STRUCT(SignedOut, (), ())
struct PendingDeletion {  // a deletion was requested and has not finished
  bool operator==(const PendingDeletion&) const = default;
};
BOOST_DESCRIBE_STRUCT(PendingDeletion, (), ())
// Prints "SignedIn(REDACTED)".
struct SignedIn {
  using IsSecret = void;
  std::string email;
  std::optional<std::string> preferredName;  // only when the profile belongs to this account
  bool operator==(const SignedIn&) const = default;
};
BOOST_DESCRIBE_STRUCT(SignedIn, (), (email, preferredName))
struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};
BOOST_DESCRIBE_STRUCT(Error, (), (message))
}  // namespace settings_account

using SettingsAccountState = std::variant<settings_account::Loading, settings_account::SignedOut,
                                          settings_account::PendingDeletion, settings_account::SignedIn,
                                          settings_account::Error>;

namespace settings_main {
struct Content {
  std::string versionString;  // version and build, "1.2 (34)"
  SettingsAccountState accountState = settings_account::Loading{};
  bool showInferenceStats = false;
  // Absent until first read, and always while the device cannot receive push notifications.
  std::optional<model::NotificationSetting> notifications;
  bool operator==(const Content&) const = default;
};
BOOST_DESCRIBE_STRUCT(Content, (), (versionString, accountState, showInferenceStats, notifications))

// The derivation's inputs. Prints the preferred name: never log it.
struct SettingsInputs {
  model::VorlaSettings settings;
  account::AuthState authState;
  std::optional<std::string> preferredName;  // only when the profile belongs to the signed-in user
  bool pendingDeletion = false;
  bool operator==(const SettingsInputs&) const = default;
};
BOOST_DESCRIBE_STRUCT(SettingsInputs, (), (settings, authState, preferredName, pendingDeletion))

enum class SupportTopic { GENERAL, USAGE };
BOOST_DESCRIBE_ENUM(SupportTopic, GENERAL, USAGE)
}  // namespace settings_main

class SettingsMainSharedViewModel final : public lumar::SharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "settingsMain";
  static constexpr std::string_view LOG_TAG = "Settings";

  using Content = settings_main::Content;
  using UiState = std::variant<Content>;
  using SettingsInputs = settings_main::SettingsInputs;
  using SupportTopic = settings_main::SupportTopic;

  // The support mail's subject: "Vorla support", "Vorla usage".
  static std::string_view subject(SupportTopic topic);
  // The account rule, pending deletion first.
  static SettingsAccountState accountStateFor(const SettingsInputs& inputs);

  // `accountDeletion`, `profileRepo` and `pushRegistration` may be null. `scope`: a supervisor
  // on the default pool; the state derivation runs there for the scope's life. `toasts`: the
  // process's by default.
  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<lumar::IErrorReportingService> errorReporting;
    std::shared_ptr<services::ISettingsRepo> settingsRepo;
    std::shared_ptr<account::IAuthRepo> authRepo;
    std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settingsCoordinator;
    std::shared_ptr<lumar::IAnalyticsService> analyticsService;
    platform::Scope scope;
    std::shared_ptr<account::IAccountDeletionRepo> accountDeletion;
    std::shared_ptr<account::IProfileRepo> profileRepo;
    std::shared_ptr<services::IPushRegistrationRepo> pushRegistration;
    model::ToastManager* toasts = nullptr;
  };

  explicit SettingsMainSharedViewModel(Collaborators collaborators);
  ~SettingsMainSharedViewModel() override;

  platform::StateStream<UiState> uiState() const { return state_.asStateStream(); }
  std::string supportEmailAddress() const;

  void cloudSync();
  void deleteAccount();
  void editEmail();
  void editPreferredName();
  void legal();
  void signOut();
  void refreshNotifications();
  void onNotificationsTapped();
  void setShowInferenceStats(bool enabled);
  void resetOnboarding();
  void retryAuth();
  // A "mailto:" address to support; a signed-in user's mail carries the "Support ID" line.
  std::string supportEmailUri(SupportTopic topic) const;
  // Diagnostics, offered by no page.
  void testNonFatalCrash();
  [[noreturn]] void testFatalCrash();

 private:
  // Runs `work` as a task of the scope; a failure is logged under LOG_TAG by its type name and
  // dropped, a cancellation passes.
  void launch(std::string_view name, std::function<void()> work);
  bool canReceive() const;

  std::shared_ptr<lumar::IErrorReportingService> errorReporting_;
  std::shared_ptr<services::ISettingsRepo> settingsRepo_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings_;
  std::shared_ptr<account::IAccountDeletionRepo> accountDeletion_;
  std::shared_ptr<account::IProfileRepo> profileRepo_;
  std::shared_ptr<services::IPushRegistrationRepo> push_;
  model::ToastManager& toasts_;
  platform::MutableStateStream<UiState> state_;
  platform::MutableStateStream<std::optional<model::NotificationSetting>> notifications_{std::nullopt};
  // The settings stream's latest snapshot; absent until its first one.
  platform::MutableStateStream<std::optional<model::VorlaSettings>> settingsSnapshot_{std::nullopt};
  // Stand-ins for the optional repositories: one absent profile, no pending deletion.
  platform::MutableStateStream<std::optional<account::Profile>> noProfile_{std::nullopt};
  platform::MutableStateStream<bool> noPendingDeletion_{false};
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
