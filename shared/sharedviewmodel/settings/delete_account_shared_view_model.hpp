#pragma once
// The account deletion page of the settings: an acknowledgement, the device owner's
// confirmation, then the deletion with the current sign-in, or the resumption of a deletion
// started earlier (the page's deletion status check). One attempt at a time, each bounded in
// time; the settings flow blocks going back while one runs.

#include <boost/describe.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_deletion_repo.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/services/device_owner_repo.hpp"

namespace vorla::sharedviewmodel {

struct DeleteAccountUiState {
  bool acknowledged = false;        // required before beginDeletion does anything
  bool isBusy = false;              // an attempt (begin or retry) runs
  bool hasPendingDeletion = false;  // copied from the repository at set moments, not followed
  std::optional<std::string> errorMessage;

  bool operator==(const DeleteAccountUiState&) const = default;
};
BOOST_DESCRIBE_STRUCT(DeleteAccountUiState, (), (acknowledged, isBusy, hasPendingDeletion, errorMessage))

class DeleteAccountSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "deleteAccount";
  static constexpr std::string_view LOG_TAG = "DeleteAccount";
  static constexpr std::string_view DEVICE_OWNER_REASON = "Confirm it’s you before deleting your account.";
  static constexpr std::string_view DELETED_TOAST = "Account deleted";
  static constexpr std::string_view TOAST_ICON = "check_circle";
  static constexpr std::string_view TIMED_OUT = "This step timed out. Check deletion status before trying again.";
  static constexpr std::string_view SESSION_ENDED =
      "Your account wasn’t deleted because your session ended. Sign in and try again.";
  static constexpr std::string_view FAILED =
      "Couldn’t finish this step. Please try again. If you already confirmed deletion, use Check deletion status.";
  static constexpr std::chrono::milliseconds ATTEMPT_LIMIT{60'000};

  // `scope`: a supervisor on the background pool; its clock times the attempt's limit.
  // `toasts`: the process's by default.
  DeleteAccountSharedViewModel(std::shared_ptr<account::IAccountDeletionRepo> deletion,
                               std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> coordinator,
                               std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner,
                               std::shared_ptr<lumar::IAnalyticsService> analytics, const platform::Scope& scope,
                               model::ToastManager* toasts = nullptr);
  ~DeleteAccountSharedViewModel() override;

  platform::StateStream<DeleteAccountUiState> uiState() const { return state_.asStateStream(); }

  void setAcknowledged(bool value);
  void beginDeletion();
  void retryDeletion();
  void dismissError();
  void back();
  void reset() override;

 private:
  void onFlowState(const flowcoordinator::SettingsFlowState& state);
  // Raises the generation, cancels the running attempt and puts the defaults back. A dropped
  // attempt that was still running no longer holds the flow: its deletion mark is cleared.
  // `onlyOffTheStep`: nothing while the flow is (back) at DELETE_ACCOUNT.
  void dropAttempt(bool onlyOffTheStep);
  bool onTheStep() const;
  void perform(bool requireOwner, std::function<void()> action);
  void runAttempt(std::uint32_t generation, bool requireOwner, const std::function<void()>& action);
  bool ownerConfirmed();
  void finishAttempt(std::uint32_t generation);
  void completeDeletion();
  void showError(std::string_view message);

  std::shared_ptr<account::IAccountDeletionRepo> deletion_;
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> coordinator_;
  std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner_;
  model::ToastManager& toasts_;
  platform::MutableStateStream<DeleteAccountUiState> state_{DeleteAccountUiState{}};

  // Guards the two attempt fields; the final write of an attempt is checked and made under it.
  std::mutex mutex_;
  std::uint32_t attemptGeneration_ = 0;
  std::shared_ptr<platform::Job> attemptJob_;
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel

template <>
struct std::hash<vorla::sharedviewmodel::DeleteAccountUiState> {
  std::size_t operator()(const vorla::sharedviewmodel::DeleteAccountUiState& state) const;
};
