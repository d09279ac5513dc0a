/*
 * Shows the devices page through three separate streams: the device list state, the access-change
 * history and the PIN setting status. The public commands return nothing, so a caller learns the
 * outcome from a stream. Background work sits in job slots guarded by one mutex, while an atomic
 * generation number tells a task's result from a newer one. The device state is a variant replaced
 * as a whole, so a reader sees exactly one of loading, content or error.
 */
#pragma once
// The devices page of the settings: the account's trusted devices, removing one, signing out
// the others, the PIN setting status and the access-change history. One device operation or
// refresh at a time; a task whose generation a newer refresh, operation or reset overtook
// never writes the page.

#include <boost/describe.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/async/job.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/family/devices/devices_repo.hpp"
#include "shared/family/pin/pin_account_repo.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/settings/access_changes.hpp"

namespace vorla::sharedviewmodel {

namespace trusted_devices {
// Carries no data, so two of them are always equal. The device stream starts with it.
struct Loading {
  bool operator==(const Loading&) const = default;
};
BOOST_DESCRIBE_STRUCT(Loading, (), ())
struct Content {
  family::DevicesSnapshot snapshot;
  std::optional<std::string> revokingDeviceId;
  bool isSigningOutOthers = false;
  // Kept beside the snapshot so that a failed operation can be reported while the list stays on
  // the page; Error below has no list to show.
  std::optional<std::string> errorMessage;
  bool operator==(const Content&) const = default;
};
// The member list is written by hand: a field added to Content has to be added here too, or
// reflection will not see it.
BOOST_DESCRIBE_STRUCT(Content, (), (snapshot, revokingDeviceId, isSigningOutOthers, errorMessage))
struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};
BOOST_DESCRIBE_STRUCT(Error, (), (message))
}  // namespace trusted_devices

using TrustedDevicesUiState = std::variant<trusted_devices::Loading, trusted_devices::Content, trusted_devices::Error>;

class TrustedDevicesSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  // These views point at string literals, which live as long as the program, so a task may hold
  // one without copying it.
  static constexpr std::string_view SCREEN_NAME = "trustedDevices";
  static constexpr std::string_view TOAST_ICON = "check_circle";
  static constexpr std::string_view SETUP_NOT_FINISHED = "Trusted devices appear here once account setup is finished.";
  static constexpr std::string_view LOAD_FAILED =
      "Trusted Devices couldn’t be loaded. Check your connection and try again.";
  static constexpr std::string_view SIGN_IN_AGAIN = "Sign in again to manage your devices.";
  static constexpr std::string_view REMOVE_FAILED = "That device couldn’t be removed. Try again.";
  static constexpr std::string_view SIGN_OUT_FAILED = "Other devices couldn’t be signed out. Try again.";

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<family::IDevicesRepo> devices;
    std::shared_ptr<account::IAuthRepo> authRepo;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    // A supervisor on the background pool.
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    // May be null.
    std::shared_ptr<family::IPinAccountRepo> pins;
    // May be null.
    std::shared_ptr<AccessChangesSource> accessChanges;
    AccessChangesSource::ShowToast toast = nullptr;
  };

  explicit TrustedDevicesSharedViewModel(Collaborators collaborators);
  ~TrustedDevicesSharedViewModel() override;

  static std::string loadFailureMessage(const std::exception_ptr& failure);

  platform::StateStream<TrustedDevicesUiState> uiState() const { return state_.asStateStream(); }
  platform::StateStream<AccessChanges> changes() const { return changes_.asStateStream(); }
  platform::StateStream<std::optional<family::PinSettingStatus>> pinStatus() const { return pinStatus_.asStateStream(); }

  void refresh();
  void refreshPinStatus();
  void refreshAccessChanges();
  void revoke(const std::string& deviceId);
  void signOutOtherDevices();
  void dismissError();
  void reset() override;

 private:
  using Action = std::function<family::DevicesRefresh()>;
  using Prepared = std::optional<std::pair<trusted_devices::Content, Action>>;

  void observe(const family::DevicesSnapshot& snapshot);
  // Takes the generation a task was given at its start. If a task holds 4 and a refresh has moved
  // generation_ on to 5, the state it brings is stale and must not reach state_.
  void setIfCurrent(std::uint32_t generation, const TrustedDevicesUiState& state);
  // Returns nothing, so only an exception can stop the caller from going on with the snapshot.
  void requireSameAccount(const family::DevicesSnapshot& snapshot) const;
  // `prepare` receives a Content and answers with a Content paired with the repository call to
  // run, or with nullopt when there is nothing to run.
  void launchContentOperation(const std::function<Prepared(const trusted_devices::Content&)>& prepare,
                              std::string_view failureText);
  // `failureText` is a view, so its characters must outlive the job; the constants above do.
  void runOperation(std::uint32_t generation, const trusted_devices::Content& prior, const Action& action,
                    std::string_view failureText);
  // Unlocks `lock`.
  void launchLocked(std::unique_lock<std::mutex>& lock, std::shared_ptr<platform::Job>& slot, std::function<void()> body);
  // Call it with mutex_ held. An empty slot and a finished job both count as idle, so a slot need
  // not be cleared when its job ends.
  bool operationRunningLocked() const { return operationJob_ && operationJob_->isActive(); }

  std::shared_ptr<family::IDevicesRepo> devices_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<family::IPinAccountRepo> pins_;
  std::shared_ptr<AccessChangesSource> accessChanges_;
  AccessChangesSource::ShowToast toast_;  // with TOAST_ICON
  platform::MutableStateStream<TrustedDevicesUiState> state_{trusted_devices::Loading{}};
  platform::MutableStateStream<AccessChanges> changes_{AccessChanges{}};
  platform::MutableStateStream<std::optional<family::PinSettingStatus>> pinStatus_{std::nullopt};
  std::atomic<std::uint32_t> generation_{0};

  // The job fields; never held across a call to a repository.
  std::mutex mutex_;
  std::shared_ptr<platform::Job> operationJob_;
  // Tells which kind of work operationJob_ holds, since refreshes and device operations share that
  // slot.
  bool isRefreshJob_ = false;
  std::shared_ptr<platform::Job> pinJob_;
  // The account pinJob_ was started for, so that a job for another account can be told apart.
  std::optional<std::string> pinJobAccount_;
  std::shared_ptr<platform::Job> changesJob_;
  std::optional<std::string> changesJobAccount_;

  // Declared last on purpose of order: members are destroyed in reverse, so the task scope goes
  // first, while the streams, the mutex and the job slots still exist. Keep new fields above it.
  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
