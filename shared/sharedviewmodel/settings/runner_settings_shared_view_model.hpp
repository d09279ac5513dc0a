#pragma once
// The family host (runner) settings page for one owner: the signed-in account on this device,
// while the root shows the settings flow at its runner page, for one visit of that page. It
// shows the phase of the account's host setup and runs one host operation at a time (create the
// family, connect or replace the host, approve or revoke the personal access), telling the
// settings flow while one runs; host states, refreshes and results of another owner are dropped.

#include <boost/describe.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/host/runner_settings_phase.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"
#include "shared/runner/trust/secure_chain_repo.hpp"

namespace vorla::sharedviewmodel {

struct RunnerSettingsUiState {
  family::RunnerSettingsPhase phase = family::RunnerSettingsPhase::LOADING;
  bool busy = false;      // a host operation runs
  bool hasError = false;  // the last refresh or operation failed
  std::optional<std::string> errorMessage;
  bool confirmingRevoke = false;

  bool canCreateFamily() const { return phase == family::RunnerSettingsPhase::FAMILY_REQUIRED && !busy; }
  bool canRevokePersonal() const { return phase == family::RunnerSettingsPhase::READY && !busy; }
  bool operator==(const RunnerSettingsUiState&) const = default;
  // "RunnerSettingsUiState(phase=READY, busy=false, hasError=false)": the message and the
  // revoke confirmation are left out.
  std::string toText() const;
};

class RunnerSettingsSharedViewModel final : public lumar::FlowSharedViewModel {
 public:
  static constexpr std::string_view SCREEN_NAME = "runnerSettings";
  // The message of a failed operation that has no words of its own and did not fail to reach
  // the backend or the host (for those the page asks to check the connection).
  static constexpr std::string_view FAILED = "That didn’t work. Try again.";

  // The message a failed operation shows, none when the page's own words fit: the first list or
  // host message along the failure's causes, else none for a failure to connect, else FAILED.
  static std::optional<std::string> failureMessage(const std::exception_ptr& error);

  // Whom the page serves; a new visit of the page is a new owner.
  struct Owner {
    std::string accountId;
    std::string deviceKeyId;
    std::string personalSpaceId;
    std::string visitId;
    bool operator==(const Owner&) const = default;
  };

  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<family::IFamilyHostRepo> hostRepo;
    std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> coordinator;
    std::shared_ptr<account::IAuthRepo> auth;
    std::shared_ptr<account::IAccountAccessRepo> access;
    platform::StateStream<flowcoordinator::RootState> rootState;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    // Null: the secure-chain state stays the default one.
    std::shared_ptr<runner::ISecureChainRepo> secureChain;
  };

  // The tasks run in a child of `scope` (on its dispatcher), which the destructor cancels and
  // joins.
  explicit RunnerSettingsSharedViewModel(Collaborators collaborators);
  ~RunnerSettingsSharedViewModel() override;

  platform::StateStream<RunnerSettingsUiState> uiState() const { return state_.asStateStream(); }
  platform::StateStream<runner::SecureChainState> secureChain() const;

  // The refresh task it launched; null without an owner or while an operation runs.
  std::shared_ptr<platform::Job> refresh();
  void reset() override;

  void createFamily();
  void connectHost();
  void replaceHost();
  void approvePersonal();
  void requestRevokePersonal();
  void keepPersonalAccess();
  void confirmRevokePersonal();

 private:
  using Operation = std::function<family::RunnerSettingsSnapshot()>;

  std::optional<Owner> currentOwner() const;
  // Under mutex_.
  bool isCurrentOwnerLocked(const Owner& owner) const;
  bool operationActiveLocked() const;
  void adoptOwner(const std::optional<Owner>& next);
  void applyHost(const family::FamilyHostState& host);
  // The repository's state now, under the mutex: read after any result published before it.
  void applyCurrentHost();
  void applyHostLocked(const family::FamilyHostState& host);
  void launchOperation(Operation operation);
  void runOperation(const Operation& operation, const Owner& owner, const std::shared_ptr<platform::Job>& self);
  void showFailure(const Owner& owner, const std::exception_ptr& error, const std::shared_ptr<platform::Job>& self);
  // Forgets the operation and clears the flow's flag when `self` is still the recorded one; the
  // final state of an operation is written in the same step, so a page that shows the end
  // already takes the next operation.
  void finishOperation(const std::shared_ptr<platform::Job>& self);
  void finishLocked(const std::shared_ptr<platform::Job>& self);
  // The last adopted snapshot when the state passes `guard`, read together.
  std::optional<family::RunnerSettingsSnapshot> snapshotIf(
      const std::function<bool(const RunnerSettingsUiState&, const family::RunnerSettingsSnapshot&)>& guard) const;
  void update(const std::function<RunnerSettingsUiState(RunnerSettingsUiState)>& change);

  std::shared_ptr<family::IFamilyHostRepo> hostRepo_;
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> coordinator_;
  std::shared_ptr<account::IAuthRepo> auth_;
  std::shared_ptr<account::IAccountAccessRepo> access_;
  platform::StateStream<flowcoordinator::RootState> rootState_;
  std::shared_ptr<runner::ISecureChainRepo> secureChainRepo_;
  platform::MutableStateStream<runner::SecureChainState> noSecureChain_{runner::SecureChainState{}};
  platform::MutableStateStream<RunnerSettingsUiState> state_{RunnerSettingsUiState{}};

  // Guards the three below, and orders the writes of the settings flow's runner-update flag;
  // never held across a host call.
  mutable std::mutex mutex_;
  std::optional<Owner> owner_;
  std::optional<family::RunnerSettingsSnapshot> lastSnapshot_;
  std::shared_ptr<platform::Job> operationJob_;

  lumar::OwnedCoroutineScope scope_;
};

BOOST_DESCRIBE_STRUCT(RunnerSettingsSharedViewModel::Owner, (), (accountId, deviceKeyId, personalSpaceId, visitId))

}  // namespace vorla::sharedviewmodel
