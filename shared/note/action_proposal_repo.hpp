#pragma once
// The signed-in account's action proposals and the user's decisions on them. The state holds
// every readable proposal of the account's personal space, ordered by object id; a refresh
// re-reads only the proposals whose revision changed and keeps the rest. A decision goes to the
// runner, which writes the proposal's new revision; the refresh after it reads that revision,
// and when it fails the runner's answer is applied without reading.
//
// The lock guards the kept snapshot and every change of the state; it is taken after the
// spaces were asked and never held while the runner decides. The last spaces a refresh saw are
// published atomically, so `onCommit` reads them without the lock and never waits.

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/channel.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/time/clock.hpp"
#include "shared/note/action_proposal_records.hpp"
#include "shared/note/notes_state.hpp"
#include "shared/runner/field_rules.hpp"

namespace vorla::account {
class IAccountRefresh;
}

namespace vorla::note {

class IActionProposalRepo {
 public:
  virtual ~IActionProposalRepo() = default;
  virtual platform::StateStream<ActionProposals> state() const = 0;
  // Blocks. Asks the runner to decide the proposal at the revision the user saw, then brings
  // the state up to date. ActionProposalException when it could not be decided.
  virtual void decide(const ActionProposalRecord& proposal, ProposalDecision decision) = 0;
  // Blocks. Re-reads the proposals; raises what reading raised, the state unchanged.
  virtual void refresh() = 0;
};

class ActionProposalRepo final : public IActionProposalRepo {
 public:
  // Blocks: the runner's decision of a proposal at an expected revision.
  using Command = std::function<runner::RunnerActionProposalOutcome(
      const std::string& proposalId, std::int64_t expectedRevision, runner::RunnerProposalDecision decision)>;
  // Blocks: the signed-in account's spaces, none while no account is ready.
  using Spaces = std::function<std::optional<NoteSpaces>()>;
  using OnFailure = std::function<void(std::exception_ptr)>;
  using Clock = std::function<platform::Instant()>;

  // The refresh loop runs in a child of `scope` until the scope ends or this is destroyed.
  // An empty clock is the system's wall clock.
  ActionProposalRepo(std::shared_ptr<IActionProposalRecords> records, Command command, Spaces spaces,
                     const platform::Scope& scope, OnFailure onFailure, Clock clock = {});
  ~ActionProposalRepo() override;
  ActionProposalRepo(const ActionProposalRepo&) = delete;
  ActionProposalRepo& operator=(const ActionProposalRepo&) = delete;

  platform::StateStream<ActionProposals> state() const override { return state_.asStateStream(); }
  void decide(const ActionProposalRecord& proposal, ProposalDecision decision) override;
  void refresh() override;

  // Refreshes on the account refresh's repository step: foreground returns and joined feeds.
  void followRefreshes(account::IAccountRefresh& refresh);
  // A change signal of a watched space: signals a refresh unless it is another space of the
  // account the last refresh read. Never waits, never raises.
  void onCommit(const std::string& accountId, const std::string& spaceId);

 private:
  using Snapshot = std::map<std::string, ActionProposalRecord>;

  // A signalled refresh: failures go to onFailure.
  void attempt();
  void answered(const std::string& accountId, const ActionProposalRecord& proposal,
                const runner::RunnerActionProposalOutcome& outcome);
  // With the lock held.
  void publish(const std::string& accountId, Snapshot records);

  std::shared_ptr<IActionProposalRecords> records_;
  Command command_;
  Spaces spaces_;
  OnFailure onFailure_;
  Clock clock_;

  platform::MutableStateStream<ActionProposals> state_{ActionProposals{}};
  platform::SharedCell<const NoteSpaces> lastSpaces_;
  platform::Mutex lock_;
  // Guarded by lock_.
  std::optional<std::string> keptAccount_;
  Snapshot kept_;
  platform::Channel<bool> refreshSignals_{platform::kConflated};
  platform::Scope tasks_;
};

}  // namespace vorla::note
