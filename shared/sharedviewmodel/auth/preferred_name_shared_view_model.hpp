#pragma once
// The name the assistant calls the user by: asked for right after sign-up (the login flow's
// preferred-name step, which may be skipped) and edited from Settings. The view model binds
// itself to one presentation of the screen (the hosting flow's visit and the signed-in
// account) and drops its state as soon as that presentation is gone.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/subscription.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"

namespace vorla::sharedviewmodel {

struct PreferredNameUiState {
  std::string name;       // the text field
  bool isSignup = false;  // the sign-up step of the login flow (false: the settings page)
  bool isSaving = false;
  std::optional<std::string> errorMessage;
  // Bound to a visit of its step (false: the visit was let go and the state is blank).
  bool isPresented = false;

  // Never shows the name.
  std::string toText() const { return "PreferredNameUiState(REDACTED)"; }
  bool operator==(const PreferredNameUiState&) const = default;
};

class PreferredNameSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "preferredName";
  static constexpr std::string_view SAVE_FAILED = "Couldn’t save your preferred name. Please try again.";

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<account::IAuthRepo> authRepo;
    std::shared_ptr<account::IProfileRepo> profileRepo;
    std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login;
    std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    std::shared_ptr<platform::Dispatcher> followers;
  };

  // `scope`: a supervisor on the default pool. `followers`: where the flows' and the sign-in
  // state's changes are delivered (null: the installed main dispatcher in its immediate form).
  explicit PreferredNameSharedViewModel(Collaborators collaborators);
  ~PreferredNameSharedViewModel() override;

  platform::StateStream<PreferredNameUiState> uiState() const { return state_.asStateStream(); }

  // Binds the view model to the screen being shown and loads the current name; the same
  // presentation again keeps what was typed.
  void prepare(bool isSignup);
  void setName(const std::string& name);
  void dismissError();
  void save();
  // Leaves the sign-up step without saving; nothing in Settings.
  void skip();
  // Leaves the screen without saving.
  void back();
  void reset() override;

 private:
  struct Presentation {
    std::optional<std::string> visitId;
    std::optional<std::string> accountId;
  };

  std::optional<std::string> signedInAccountId() const;
  std::optional<std::string> currentVisitId(bool isSignup) const;
  Presentation presentation() const;
  bool isPresented() const;
  bool isPresentedAs(const Presentation& presented) const;
  void watch();
  // Moves the hosting flow on; the caller then drops the presentation.
  void completeStep(bool isSignup);
  void resetIfBoundTo(const std::optional<std::string>& visitId);

  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<account::IProfileRepo> profileRepo_;
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login_;
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings_;
  platform::MutableStateStream<PreferredNameUiState> state_{PreferredNameUiState{}};

  mutable std::mutex presentationMutex_;
  Presentation presented_;

  lumar::OwnedCoroutineScope tasks_;
  platform::Subscription loginWatch_;
  platform::Subscription settingsWatch_;
  platform::Subscription authWatch_;
};

}  // namespace vorla::sharedviewmodel
