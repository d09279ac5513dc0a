#pragma once
// The account setup that follows a sign-in: the PIN, the recovery of the account's chats and
// starting over. The screens follow `uiState`, ask per login step what to draw
// (`stateForStep`) and forward each user action as one call; every call returns at once and
// its result arrives through `uiState`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/access/account_lifecycle_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/pin/pin_account_repo.hpp"
#include "shared/family/setup/account_completion.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/account_setup_ui_state.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"

namespace vorla::sharedviewmodel {

class AccountSetupSharedViewModel {
 public:
  virtual ~AccountSetupSharedViewModel() = default;

  // Always holds a current value.
  virtual platform::StateStream<AccountSetupUiState> uiState() const = 0;
  // The current state while the login flow stands at `step`; otherwise the state kept for
  // `step` when the flow left it, else Idle. Changes nothing.
  virtual AccountSetupUiState stateForStep(flowcoordinator::LoginFlowStep step) const = 0;
  // (Re)starts account setup for the signed-in account.
  virtual void begin() = 0;
  // Leaves account setup by signing out.
  virtual void backOut() = 0;
  // From NoRecovery, or from PinEntry when it offers starting over; otherwise nothing.
  virtual void startOver() = 0;
  // In PinEntry while no submission runs: reads the PIN entry state again.
  virtual void refreshPinEntry() = 0;
  // In PinEntry when it can submit: has the PIN checked. Never log `pin`.
  virtual void submitPin(const std::string& pin) = 0;
  // In PersonalResetConfirmation: publishes it with `acknowledged` = `value`.
  virtual void setResetAcknowledged(bool value) = 0;
  // In PersonalResetConfirmation: signs out while the sign-in is stale, else resets when it
  // can continue; otherwise nothing.
  virtual void continueReset() = 0;
};

// Records what it was asked and publishes what the test sets; for tests of the screens.
// `stateForStep` follows the rule above over `login` (none: no step is current) and `keep`.
class FakeAccountSetupSharedViewModel final : public AccountSetupSharedViewModel {
 public:
  explicit FakeAccountSetupSharedViewModel(std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login = nullptr)
      : login_(std::move(login)) {}

  platform::StateStream<AccountSetupUiState> uiState() const override { return state.asStateStream(); }
  AccountSetupUiState stateForStep(flowcoordinator::LoginFlowStep step) const override {
    ++stepReads;
    if (login_ && login_->currentState().currentStep == step) return state.value();
    std::lock_guard lock(mutex_);
    const auto found = kept_.find(step);
    return found == kept_.end() ? AccountSetupUiState{account_setup::Idle{}} : found->second;
  }
  // The state kept for `step`, as if the flow had left it there.
  void keep(flowcoordinator::LoginFlowStep step, AccountSetupUiState kept) {
    std::lock_guard lock(mutex_);
    kept_[step] = std::move(kept);
  }
  void begin() override { ++begins; }
  void backOut() override { ++backOuts; }
  void startOver() override { ++startOvers; }
  void refreshPinEntry() override {
    ++refreshes;
    for (const auto& each : onRefresh) state.set(each);
  }
  void submitPin(const std::string& pin) override {
    submittedPins.push_back(pin);
    for (const auto& each : onSubmit) state.set(each);
  }
  void setResetAcknowledged(bool value) override { acknowledgements.push_back(value); }
  void continueReset() override { ++continueResets; }

  platform::MutableStateStream<AccountSetupUiState> state{AccountSetupUiState{account_setup::Idle{}}};
  // Published in order in the call, as the real one publishes its working state as it takes a PIN
  // or a "Try again" (and its answer, where that comes before the call's turn is over).
  std::vector<AccountSetupUiState> onSubmit;
  std::vector<AccountSetupUiState> onRefresh;
  mutable std::atomic<int> stepReads = 0;
  int begins = 0;
  int backOuts = 0;
  int startOvers = 0;
  int refreshes = 0;
  std::vector<std::string> submittedPins;
  std::vector<bool> acknowledgements;
  int continueResets = 0;

 private:
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login_;
  mutable std::mutex mutex_;
  std::map<flowcoordinator::LoginFlowStep, AccountSetupUiState> kept_;
};

// The login flow's account-setup steps, and the PIN setup modes that begin an account's setup.
bool isAccountSetupStep(flowcoordinator::LoginFlowStep step);
bool isSetupEntryMode(flowcoordinator::PinSetupMode mode);

// Whole milliseconds on the monotonic clock since a mark taken once per process.
std::int64_t processMonotonicMs();

// Unlocks the signed-in account on this device: loads its setup snapshot and routes it to the
// PIN setup it hosts, the PIN entry, no recovery, starting over, or completion, which publishes
// the ready space and ends the login flow. It follows the login flow, the signed-in account and
// the PIN setup's outcomes by itself and answers the login flow's back on its steps. One
// operation runs at a time, as a task of `scope`; a result of a setup run, account or
// operation that is no longer current is dropped.
class DefaultAccountSetupSharedViewModel final : public AccountSetupSharedViewModel, public lumar::FlowSharedViewModel {
 public:
  using MonotonicNow = std::function<std::int64_t()>;
  using Operation = std::function<void(const std::string& accountId)>;
  using FailureHandler = std::function<void(const std::exception_ptr& failure)>;

  static constexpr std::string_view SCREEN_NAME = "accountSetup";
  static constexpr std::string_view UNLOCKING = "Unlocking your encrypted account…";
  static constexpr std::string_view SIGNING_OUT = "Signing out…";
  static constexpr std::string_view CHECKING = "Checking your account…";
  static constexpr std::string_view SETUP_FAILED = "Couldn’t finish account setup. Try again.";
  static constexpr std::string_view SIGN_IN_AGAIN = "Sign in again to finish setting up your account.";
  static constexpr std::chrono::seconds HOST_WAIT{30};
  // A background run whose load could not reach the services tries it again by itself after
  // these pauses, doubling from the first up to the longest, until the services answer or the
  // load fails otherwise.
  static constexpr std::chrono::seconds CONNECTION_RETRY_FIRST{2};
  static constexpr std::chrono::seconds CONNECTION_RETRY_LONGEST{30};

  // Everything the view model is built from, by name.
  struct Collaborators {
    std::shared_ptr<family::IAccountSetupRepo> setup;
    std::shared_ptr<account::IAccountAccessRepo> access;
    std::shared_ptr<account::IAuthRepo> authRepo;
    std::shared_ptr<account::IAccountLifecycleRepo> lifecycle;
    std::shared_ptr<flowcoordinator::LoginFlowCoordinator> loginCoordinator;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    // A supervisor on the default pool; its clock times the host's reconnection and the
    // countdown.
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    std::shared_ptr<family::IPinAccountRepo> pins;
    std::shared_ptr<DefaultPinSetupSharedViewModel> pinSetup;
    // Empty: the process's monotonic clock.
    MonotonicNow monotonicNow = processMonotonicMs;
    // Null: a ready account's snapshot is offered to no one.
    std::shared_ptr<family::AccountUnlockSnapshot> unlocked;
    // Null: the family host is never waited for nor fixed.
    std::shared_ptr<family::IFamilyHostRepo> hosts;
    std::chrono::nanoseconds hostWait = HOST_WAIT;
  };

  explicit DefaultAccountSetupSharedViewModel(Collaborators collaborators);
  ~DefaultAccountSetupSharedViewModel() override;

  platform::StateStream<AccountSetupUiState> uiState() const override { return state_.asStateStream(); }
  AccountSetupUiState stateForStep(flowcoordinator::LoginFlowStep step) const override;
  void begin() override;
  void backOut() override;
  void startOver() override;
  void refreshPinEntry() override;
  void submitPin(const std::string& pin) override;
  void setResetAcknowledged(bool value) override;
  void continueReset() override;
  void reset() override;

  // The login flow's back on the account-setup steps (installed as its back handler).
  flowcoordinator::FlowBackResult navigateBack();
  // Whole seconds, rounded up, until the wait of `entry` ends; none without a wait or once over.
  std::optional<std::int64_t> remainingSeconds(const family::PinEntryState& entry) const;

 private:
  // Unlocking and routing.
  void beginOperation(const std::string& accountId);
  // The background run retries `failure` by itself: the services could not be reached.
  bool retriesBySelf(const std::exception_ptr& failure) const;
  void showSnapshot(const family::FamilySetupSnapshot& snapshot,
                    const platform::Deferred<std::optional<family::PinRegistrationStatus>>* registration,
                    bool offerUnlock);
  void routeRecovery(const std::string& accountId, const family::FamilySetupSnapshot& snapshot);
  void complete(const family::FamilySetupSnapshot& snapshot, bool offerUnlock = false,
                const std::function<void()>& onConnecting = nullptr);
  void reconnectHost(const std::function<void()>& onConnecting);

  // The operation runner and what the operations share.
  void launchOperation(AccountSetupUiState working, FailureHandler onFailure, Operation operation);
  void finishOperation(const std::shared_ptr<platform::Job>& job, const std::string& setupId);
  void showStep(flowcoordinator::LoginFlowStep step, AccountSetupUiState state, AccountSetupUiState previous);
  void showSetupError(const std::exception_ptr& failure);
  void hostPinSetup(flowcoordinator::PinSetupMode mode);
  void signInAgain();
  // Signs this device out of `accountId` and ends the login flow cancelled. The sign-out's own
  // change of the signed-in account resets nothing meanwhile (the flow's end does), and a
  // failure after the account was signed out still ends the flow: the sign-in is over. A
  // failure while still signed in passes, for the error page.
  void signOutAndCancel(const std::string& accountId);
  bool isCurrent(const std::string& accountId, const std::string& setupId) const;
  void ensureCurrent() const;
  std::string requiredAccountId() const;
  flowcoordinator::FlowBackResult restorePreviousStep();
  void onPinSetupOutcome(const PinSetupOutcome& outcome);
  // False when the flow had left the visit before it could begin.
  bool onLoginStep(const std::string& setupId, flowcoordinator::LoginFlowStep step);
  void onSignedInAccount(const std::optional<std::string>& accountId);

  // The PIN entry.
  void launchPinEntry(account_setup::PinEntry working, Operation operation);
  void showPinEntry(const family::PinEntryState& entry, bool hasTrustedDevices);
  void startCountdown();
  void countdown();
  void showRecoveryStage(const account_setup::PinEntry& previous, family::PinRecoveryStage stage);
  std::shared_ptr<const family::PinRecoveryMaterial> heldMaterial() const;

  std::shared_ptr<family::IAccountSetupRepo> setup_;
  std::shared_ptr<account::IAccountAccessRepo> access_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<account::IAccountLifecycleRepo> lifecycle_;
  std::shared_ptr<flowcoordinator::LoginFlowCoordinator> login_;
  std::shared_ptr<family::IPinAccountRepo> pins_;
  std::shared_ptr<DefaultPinSetupSharedViewModel> pinSetup_;
  MonotonicNow monotonicNow_;
  std::shared_ptr<family::AccountUnlockSnapshot> unlocked_;
  std::shared_ptr<family::IFamilyHostRepo> hosts_;
  std::chrono::nanoseconds hostWait_;

  platform::MutableStateStream<AccountSetupUiState> state_{AccountSetupUiState{account_setup::Idle{}}};

  // Held while an operation is recorded and back blocked, and while it is forgotten and back
  // unblocked, so that the unblocking of an operation that ended never lands after the blocking
  // of the next one. Recursive: a subscriber of the login flow may start an operation on the
  // same thread while it is held.
  std::recursive_mutex backMutex_;
  mutable std::mutex mutex_;  // the fields below; never held while calling out
  std::map<flowcoordinator::LoginFlowStep, AccountSetupUiState> stepStates_;
  std::shared_ptr<platform::Job> operationJob_;
  std::shared_ptr<platform::Job> countdownJob_;
  std::optional<std::string> accountId_;
  std::optional<std::string> setupId_;
  // The account signOutAndCancel is leaving, until the next reset.
  std::optional<std::string> leaving_;
  std::shared_ptr<const family::PinRecoveryMaterial> recoveryMaterial_;
  std::optional<family::FamilySetupSnapshot> pendingSnapshot_;
  std::optional<std::string> pinSetupInvocation_;

  lumar::OwnedCoroutineScope tasks_;
};

}  // namespace vorla::sharedviewmodel
