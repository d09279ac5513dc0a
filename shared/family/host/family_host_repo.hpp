#pragma once
// The shared core's single source of the ready account's family host setup: its published
// state, the reads that refresh it, the repair runs and the host actions passed through.
// Sources: family_host_repo.cpp (state, reads, followers, pass-throughs), family_host_fix.cpp
// (the repair runs and their failure reports).

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/async/flow.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/host/family_host_operations.hpp"
#include "shared/family/host/family_host_state.hpp"
#include "shared/family/host/runner_settings_snapshot.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/space/authority_events.hpp"

namespace vorla::family {

class IFamilyHostRepo {
 public:
  virtual ~IFamilyHostRepo() = default;

  virtual platform::StateStream<FamilyHostState> state() const = 0;
  // Blocking pass-throughs to the host operations; they leave the published state alone.
  virtual RunnerSettingsSnapshot approvePersonal(const RunnerSettingsSnapshot& snapshot) = 0;
  virtual RunnerSettingsSnapshot connect(const RunnerSettingsSnapshot& snapshot) = 0;
  // Asks for a family-creation repair run and returns at once.
  virtual void createFamily() = 0;
  virtual RunnerSettingsSnapshot createFamily(const RunnerSettingsSnapshot& snapshot) = 0;
  // Asks for a repair run towards an approved personal grant and returns at once.
  virtual void fix() = 0;
  virtual void publish(const RunnerSettingsSnapshot& snapshot) = 0;
  virtual void refresh(bool force) = 0;  // blocks
  virtual void refreshInBackground(bool force) = 0;
  virtual void reloadAccount() = 0;  // blocks
  virtual RunnerSettingsSnapshot replace(const RunnerSettingsSnapshot& snapshot) = 0;
  virtual RunnerSettingsSnapshot revokePersonal(const RunnerSettingsSnapshot& snapshot) = 0;
};

// The properties of a "host_setup_failed" report: "operation", "stage" (lower case, or "none"),
// "reason" from the first runner, list, server or paused-family failure of the cause chain (else
// the failure's short type name, or "unknown"), and "failure_code" for runner and list codes and
// for a server reason that is a plain lower-case code.
lumar::AnalyticsProperties hostSetupFailure(HostFix kind, std::optional<HostSetupStage> stage,
                                            const std::exception_ptr& error);

// Reads and repair runs hold one mutex for their whole duration (a run also while it waits for
// the host's proposal); every write of the published state is one atomic update that copies the
// fields it keeps from the value current at that moment and is made only while the account it
// worked for is still the ready one. Every task runs in `scope`, which the repository cancels and
// joins when it is destroyed.
class FamilyHostRepo final : public IFamilyHostRepo {
 public:
  static constexpr const char* kFailureEvent = "host_setup_failed";
  static constexpr std::int64_t kFreshForMs = 300'000;
  static constexpr std::chrono::seconds kProposalPause{1};
  static constexpr int kMaxProposalRequests = 16;
  static constexpr int kMaxFixSteps = 19;

  // Everything the repository is built from, by name; the operations, the access, the clock
  // and the answering hook are required (IllegalArgumentError otherwise).
  struct Collaborators {
    std::shared_ptr<IFamilyHostOperations> operations;
    std::shared_ptr<account::IAccountAccessRepo> access;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    std::int64_t freshForMs = kFreshForMs;
    std::function<std::int64_t()> nowMs;
    std::function<void()> onHostAnswering;
    // Null: the authority events are not followed.
    std::shared_ptr<space::IAuthorityEvents> events;
    // Waited on the task's clock.
    std::chrono::nanoseconds proposalPause = kProposalPause;
    // None: the family state is not followed.
    std::optional<platform::Flow<FamilyState>> family;
    // None: the runner connections are not followed.
    std::optional<platform::Flow<std::string>> connections;
    // Null: no failure is reported.
    std::shared_ptr<lumar::IAnalyticsService> analytics;
  };

  explicit FamilyHostRepo(Collaborators collaborators);
  ~FamilyHostRepo() override;
  FamilyHostRepo(const FamilyHostRepo&) = delete;
  FamilyHostRepo& operator=(const FamilyHostRepo&) = delete;

  platform::StateStream<FamilyHostState> state() const override { return state_.asStateStream(); }
  RunnerSettingsSnapshot approvePersonal(const RunnerSettingsSnapshot& snapshot) override;
  RunnerSettingsSnapshot connect(const RunnerSettingsSnapshot& snapshot) override;
  void createFamily() override;
  RunnerSettingsSnapshot createFamily(const RunnerSettingsSnapshot& snapshot) override;
  void fix() override;
  void publish(const RunnerSettingsSnapshot& snapshot) override;
  void refresh(bool force) override;
  void refreshInBackground(bool force) override;
  void reloadAccount() override;
  RunnerSettingsSnapshot replace(const RunnerSettingsSnapshot& snapshot) override;
  RunnerSettingsSnapshot revokePersonal(const RunnerSettingsSnapshot& snapshot) override;

  // Blocks (cancellably) until `count` repair runs wait for a runner change: a signal sent
  // earlier is lost, as it would be for the run.
  void awaitProposalWaiters(std::size_t count) const { runnerChanged_.awaitSubscribers(count); }

 private:
  struct Signal {};
  using Reporter = std::function<void(HostSetupStage)>;
  using Step = std::function<RunnerSettingsSnapshot(const RunnerSettingsSnapshot&, const Reporter&)>;
  // The personal-proposal requests one FIX run has made.
  struct PersonalWait {
    std::int32_t requests = 0;
  };

  std::optional<std::string> readyAccountId() const;
  bool isReady(const std::string& accountId) const;
  void setLastReadAt(std::optional<std::int64_t> at);
  std::optional<std::int64_t> lastReadAt() const;

  // Shows a whole snapshot (handed in, or a run's result) with every flag down and no stage,
  // the run count kept; the account must be ready.
  void showAccepted(const RunnerSettingsSnapshot& snapshot);
  void read(bool force, HostSetupSource source);
  void readUnderLock(const std::string& accountId, HostSetupSource source);
  // The family state's membership moved: the host is read again (the kept setup forgotten) unless
  // the snapshot shows that membership already; `goneShown`: the family's going was shown ahead
  // of the read (showFamilyGone), which is still made.
  void familyMoved(const std::string& accountId, const std::optional<std::string>& familyId, bool held,
                   bool goneShown);
  // The account's family gone, as the family state says: the snapshot shows no family (and so no
  // host) until the read that follows replaces it. Nothing when it shows none already, or shows
  // another account's.
  void showFamilyGone(const std::string& accountId);
  // The family's goings shown so far (under their mutex).
  std::uint64_t goingsShown() const;
  // A going shown that no read made after it has answered yet.
  bool goingUnanswered() const;
  void followHostAnswering();
  void followReadyAccount();
  void followFamily(const platform::Flow<FamilyState>& family);
  void followConnections(const platform::Flow<std::string>& connections);
  void followEvents();
  void onEvent(const space::authority_event::Changed& event);

  // Repair runs (family_host_fix.cpp).
  void runFix(HostFix kind, Step step);
  void fixUnderLock(HostFix kind, const RunnerSettingsSnapshot& snapshot, const Step& step);
  RunnerSettingsSnapshot stepLoop(const RunnerSettingsSnapshot& start, const Reporter& report);
  std::optional<RunnerSettingsSnapshot> fixStep(const RunnerSettingsSnapshot& snapshot, PersonalWait& wait,
                                                const Reporter& report);
  RunnerSettingsSnapshot startHostAndShare(const Reporter& report,
                                           const std::function<RunnerSettingsSnapshot()>& start);
  RunnerSettingsSnapshot awaitPersonalProposal(RunnerSettingsSnapshot snapshot, PersonalWait& wait,
                                               const Reporter& report);
  void publishFailed(HostFix kind, const std::string& accountId);

  std::shared_ptr<IFamilyHostOperations> operations_;
  std::shared_ptr<account::IAccountAccessRepo> access_;
  platform::Scope scope_;
  std::int64_t freshForMs_;
  std::function<std::int64_t()> nowMs_;
  std::function<void()> onHostAnswering_;
  std::shared_ptr<space::IAuthorityEvents> events_;
  std::chrono::nanoseconds proposalPause_;
  std::shared_ptr<lumar::IAnalyticsService> analytics_;

  platform::MutableStateStream<FamilyHostState> state_{FamilyHostState{}};
  platform::Mutex mutex_;  // every read and every repair run
  mutable std::mutex lastReadMutex_;  // only around `lastReadAt_`
  std::optional<std::int64_t> lastReadAt_;
  // Around the family's going shown and a read's result shown, so that a read made before a
  // going is never shown after it.
  mutable std::mutex goneMutex_;
  std::uint64_t goingsShown_ = 0;     // the family's goings shown ahead of their read
  std::uint64_t goingsAnswered_ = 0;  // the goings shown when the last read shown was made
  // No replay; a waiter keeps one pending signal, a newer one replacing it.
  platform::MutableSharedStream<Signal> runnerChanged_{0, 1, platform::BufferOverflow::DropOldest};
};

}  // namespace vorla::family
