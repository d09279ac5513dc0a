#pragma once
// The sign-out confirmation of the settings: signs this device out with at least a short
// showing of progress, then confirms with a toast and leaves the step, or shows why it failed
// and stays. The settings flow blocks going back while the sign-out runs.

#include <boost/describe.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_lifecycle_repo.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/model/presentation/toasts.hpp"

namespace vorla::sharedviewmodel {

struct SignOutUiState {
  bool isSigningOut = false;  // the page shows progress and disables its buttons
  std::optional<std::string> errorMessage;

  bool operator==(const SignOutUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(SignOutUiState, (), (isSigningOut, errorMessage))

class SignOutSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "signOut";
  static constexpr std::string_view SIGNED_OUT_TOAST = "Signed out";
  static constexpr std::string_view TOAST_ICON = "check_circle";
  static constexpr std::string_view FAILED = "Couldn’t sign out. Please try again.";
  static constexpr std::chrono::milliseconds MINIMUM_PROGRESS{350};

  // `scope`: a supervisor on the background pool; its clock times the minimum progress.
  // `toasts`: the process's by default.
  SignOutSharedViewModel(std::shared_ptr<account::IAccountLifecycleRepo> lifecycle,
                         std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> flowCoordinator,
                         std::shared_ptr<lumar::IAnalyticsService> analytics, const platform::Scope& scope,
                         model::ToastManager* toasts = nullptr);
  ~SignOutSharedViewModel() override;

  platform::StateStream<SignOutUiState> uiState() const { return state_.asStateStream(); }

  void confirmSignOut();
  void cancel();
  void dismissError();
  // Nothing while a sign-out runs; otherwise the defaults.
  void reset() override;

 private:
  void runSignOut();
  // The end of the task: no longer running; the defaults when the flow has left the step meanwhile.
  void endSignOut();

  std::shared_ptr<account::IAccountLifecycleRepo> lifecycle_;
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> flow_;
  model::ToastManager& toasts_;
  platform::MutableStateStream<SignOutUiState> state_{SignOutUiState{}};

  // Whether the latest sign-out task is still running: set before it is launched, cleared as
  // its last step. Every single-flight question is asked under it.
  std::mutex mutex_;
  bool signingOut_ = false;
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel

template <>
struct std::hash<vorla::sharedviewmodel::SignOutUiState> {
  std::size_t operator()(const vorla::sharedviewmodel::SignOutUiState& state) const;
};
