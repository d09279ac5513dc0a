/*
 * Mirrors one account's proposals into a published state and passes decisions to a command. Commit
 * signals wake one background task, while decide() and followed account refreshes call refresh()
 * directly; these paths meet at the lock. There the listed revisions are compared with the kept
 * snapshot, and publish() replaces the snapshot and the state together. When the refresh after a
 * decision fails, answered() patches the snapshot from the command's outcome instead.
 */
#include "shared/note/action_proposal_repo.hpp"

#include <set>
#include <utility>

#include "platform/core/errors.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/note/refresh_following.hpp"
#include "shared/note/record_listing.hpp"

namespace vorla::note {

ActionProposalRepo::ActionProposalRepo(std::shared_ptr<IActionProposalRecords> records, Command command,
                                       Spaces spaces, const platform::Scope& scope, OnFailure onFailure, Clock clock)
    : records_(std::move(records)),
      command_(std::move(command)),
      spaces_(std::move(spaces)),
      onFailure_(std::move(onFailure)),
      clock_(clock ? std::move(clock) : Clock([] { return platform::systemWallClock().now(); })),
      tasks_(platform::Scope::child(scope.job())) {
  // The loop has no exit of its own: cancellation ends it. The channel is conflated, so signals
  // that arrive during an attempt collapse into one further refresh.
  tasks_.launch([this] {
    for (;;) {
      refreshSignals_.receive();
      attempt();
    }
  });
}

// Waits for the loop to end, because it uses members that are destroyed next.
ActionProposalRepo::~ActionProposalRepo() { tasks_.job()->cancelAndJoin("The action proposals were closed"); }

void ActionProposalRepo::attempt() {
  try {
    refresh();
  } catch (...) {
    // Cancellation has to leave the loop; reported as a failure, it would let the loop go on.
    platform::rethrowIfCancelled();
    onFailure_(std::current_exception());
  }
}

void ActionProposalRepo::refresh() {
  const std::optional<NoteSpaces> spaces = spaces_();
  // Stored before anything is read, so onCommit() filters by the current account even if this
  // refresh then fails.
  lastSpaces_.store(spaces ? std::make_shared<const NoteSpaces>(*spaces) : nullptr);
  lock_.withLock([&] {
    if (!spaces) {
      keptAccount_.reset();
      kept_.clear();
      state_.set(ActionProposals{});
      return;
    }
    // Another account's snapshot counts as empty, so none of its records carry over. The members
    // stay untouched until publish(), which is why a throw from listing or reading leaves the
    // state as it was.
    const Snapshot known = keptAccount_ == spaces->accountId ? kept_ : Snapshot{};
    const std::map<std::string, std::int64_t> listed = records_->revisions(spaces->accountId, spaces->personalSpaceId);
    Snapshot next = refreshedByRevision(known, listed, [&](const std::vector<std::string>& changed) {
      return records_->read(spaces->accountId, spaces->personalSpaceId, changed);
    });
    publish(spaces->accountId, std::move(next));
  });
}

void ActionProposalRepo::publish(const std::string& accountId, Snapshot records) {
  ActionProposals shown{accountId, {}};
  shown.all.reserve(records.size());
  // The map orders its ids by ascending byte value: the published order.
  for (const auto& [objectId, record] : records) shown.all.push_back(record);
  keptAccount_ = accountId;
  kept_ = std::move(records);
  state_.set(std::move(shown));
}

void ActionProposalRepo::decide(const ActionProposalRecord& proposal, ProposalDecision decision) {
  const std::optional<NoteSpaces> spaces = spaces_();
  if (!spaces || proposal.spaceId != spaces->personalSpaceId) throw ActionProposalException();
  const runner::RunnerProposalDecision runnerDecision = decision == ProposalDecision::APPROVE
                                                            ? runner::RunnerProposalDecision::APPROVE
                                                            : runner::RunnerProposalDecision::DISMISS;
  runner::RunnerActionProposalOutcome outcome;
  try {
    outcome = command_(proposal.objectId, proposal.revision, runnerDecision);
  } catch (...) {
    platform::rethrowIfCancelled();
    throw ActionProposalException(std::current_exception());
  }
  // The decision has been made by now, so a failed refresh is reported and not thrown: the caller
  // would take it for a failed decision.
  try {
    refresh();
  } catch (...) {
    platform::rethrowIfCancelled();
    onFailure_(std::current_exception());
    answered(spaces->accountId, proposal, outcome);
  }
}

void ActionProposalRepo::answered(const std::string& accountId, const ActionProposalRecord& proposal,
                                  const runner::RunnerActionProposalOutcome& outcome) {
  lock_.withLock([&] {
    if (keptAccount_ != accountId) return;
    const auto found = kept_.find(proposal.objectId);
    // An outcome older than the kept record is dropped: with revision 5 kept, 4 is ignored, while
    // 5 or 6 is applied.
    if (found == kept_.end() || outcome.revision < found->second.revision) return;
    Snapshot next = kept_;
    const std::optional<ActionProposalState> state = actionProposalStateOfWire(outcome.state);
    // A state word this build does not know cannot be shown, so the proposal leaves the list.
    if (!state) {
      next.erase(proposal.objectId);
    } else {
      ActionProposalRecord record = found->second;
      record.revision = outcome.revision;
      record.payload.state = *state;
      record.payload.failure = outcome.failure;
      // The local clock fills in a missing decision time; a time already read is kept, and a
      // proposal still open gets none.
      if (!record.payload.decidedAt && *state != ActionProposalState::OPEN) {
        record.payload.decidedAt = platform::formatInstant(clock_());
      }
      next.insert_or_assign(proposal.objectId, std::move(record));
    }
    publish(accountId, std::move(next));
  });
}

void ActionProposalRepo::onCommit(const std::string& accountId, const std::string& spaceId) {
  const std::shared_ptr<const NoteSpaces> spaces = lastSpaces_.load();
  // If the last refresh saw account a1 with personal space p1, a commit to a1/s2 is ignored, while
  // a1/p1 or any space of a2 signals. With no spaces known, every commit signals.
  if (spaces && spaces->accountId == accountId && spaces->personalSpaceId != spaceId) return;
  refreshSignals_.trySend(true);
}

void ActionProposalRepo::followRefreshes(account::IAccountRefresh& refresh) {
  // The parameter hides the method's name, hence this->.
  followRepositoryRefreshes(refresh, [this] { this->refresh(); });
}

}  // namespace vorla::note
