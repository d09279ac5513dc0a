/*
 * Runs one attempt to move this device to an approved replacement runner and carries the commands
 * pending for the old runner across. An attempt takes the session, adopts through the repository
 * and, after an ADOPTED outcome, asks the journal to move the commands, since both runner
 * identities come out of that result. A failed move is logged but does not undo the adoption, so
 * the answer still follows the repository's outcome. Repository and journal are reached through
 * two narrow interfaces, with forwarding adapters defined here.
 */
#include "shared/family/runner/runner_replacement_adopter.hpp"

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/timing/runner_chat_timing.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

class RepoAdoptions final : public IRunnerAdoptions {
 public:
  explicit RepoAdoptions(std::shared_ptr<FamilyRunnerRepo> repo) : repo_(std::move(repo)) {}
  RunnerAdoptionResult adoptApprovedReplacement(const std::string& accountId, const std::string& accessToken) override {
    return repo_->adoptApprovedReplacement(accountId, accessToken);
  }

 private:
  std::shared_ptr<FamilyRunnerRepo> repo_;
};

class JournalMover final : public IPendingCommandMover {
 public:
  explicit JournalMover(std::shared_ptr<runner::RunnerCommandJournal> journal) : journal_(std::move(journal)) {}
  std::int32_t movePending(const runner::RunnerConnectionIdentity& previous,
                           const runner::RunnerConnectionIdentity& current,
                           const std::vector<std::string>& slots) override {
    return journal_->movePending(previous, current, slots);
  }

 private:
  std::shared_ptr<runner::RunnerCommandJournal> journal_;
};

// Joins one runner identity with this device's account and key. adopt() builds the old and the new
// connection with the same account and device key, so the two differ only in what the runner
// identities contribute: family, enrollment and generation.
runner::RunnerConnectionIdentity connectionOf(const std::string& accountId, const FamilyRunnerIdentity& identity,
                                              const std::string& deviceKeyId) {
  return runner::RunnerConnectionIdentity{accountId, identity.familyId, identity.enrollmentId, identity.generation,
                                          deviceKeyId};
}

}  // namespace

RunnerReplacementAdopter::RunnerReplacementAdopter(std::shared_ptr<IRunnerAdoptions> runner,
                                                   std::shared_ptr<IPendingCommandMover> journal, Session session,
                                                   ConversationIds conversationIds, Log log)
    : runner_(std::move(runner)),
      journal_(std::move(journal)),
      session_(std::move(session)),
      conversationIds_(std::move(conversationIds)),
      log_(std::move(log)) {}

std::shared_ptr<IRunnerAdoptions> RunnerReplacementAdopter::over(std::shared_ptr<FamilyRunnerRepo> repo) {
  return std::make_shared<RepoAdoptions>(std::move(repo));
}

std::shared_ptr<IPendingCommandMover> RunnerReplacementAdopter::over(
    std::shared_ptr<runner::RunnerCommandJournal> journal) {
  return std::make_shared<JournalMover>(std::move(journal));
}

// Optional parts are left out entirely when they have no value. With trace "t", trigger START,
// outcome "failed" and reason "x" the line is "trace=t runner_adoption trigger=start
// outcome=failed reason=x", without a moved_commands part.
std::string RunnerReplacementAdopter::adoptionLine(const std::string& trace, RunnerAdoptionTrigger trigger,
                                                   const std::string& outcome,
                                                   const std::optional<std::string>& reason,
                                                   const std::optional<std::int32_t>& moved) {
  std::string line = "trace=" + trace + " runner_adoption trigger=" + lowerName(trigger) + " outcome=" + outcome;
  if (reason) line += " reason=" + *reason;
  if (moved) line += " moved_commands=" + std::to_string(*moved);
  return line;
}

bool RunnerReplacementAdopter::adopt(RunnerAdoptionTrigger trigger) {
  const std::string trace = model::randomUuid(model::defaultRandomSource());
  const auto pair = session_();
  if (!pair) return false;
  const auto& [accountId, accessToken] = *pair;

  RunnerAdoptionResult result;
  try {
    result = runner_->adoptApprovedReplacement(accountId, accessToken);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // Cancellation must leave here unchanged: turned into false, it would let a cancelled task
    // carry on as if the attempt had merely failed.
    if (!platform::isOrdinaryFailure(failure)) throw;
    log_(adoptionLine(trace, trigger, "failed", chat::RunnerChatTiming::failureReason(failure), std::nullopt));
    return false;
  }

  std::int32_t moved = 0;
  if (result.outcome == RunnerAdoption::ADOPTED) {
    // An ADOPTED result has to carry both identities and the device key, because the move needs
    // all three. This throw lies outside both try blocks, so it reaches the caller and no line is
    // written.
    if (!result.previous || !result.current || !result.deviceKeyId) {
      throw platform::IllegalArgumentError("Required value was null.");
    }
    const auto from = connectionOf(accountId, *result.previous, *result.deviceKeyId);
    const auto to = connectionOf(accountId, *result.current, *result.deviceKeyId);
    // The conversation ids are fetched inside the try as well, so an ordinary failure to list them
    // is treated like a failure of the journal.
    try {
      moved = journal_->movePending(from, to, conversationIds_());
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!platform::isOrdinaryFailure(failure)) throw;
      log_(adoptionLine(trace, trigger, "pending_not_moved", chat::RunnerChatTiming::failureReason(failure),
                        std::nullopt));
      moved = 0;
    }
  }
  // Zero and absent differ: an adoption that moved nothing, or whose move failed, reports
  // moved_commands=0, while an outcome other than ADOPTED carries no count.
  log_(adoptionLine(trace, trigger, code(result.outcome), std::nullopt,
                    result.outcome == RunnerAdoption::ADOPTED ? std::optional<std::int32_t>(moved) : std::nullopt));
  return connected(result.outcome);
}

std::shared_ptr<platform::Job> RunnerReplacementAdopter::followAccount(AccessStates accounts,
                                                                       const platform::Scope& scope) {
  // The task keeps a plain pointer to this adopter, which must therefore outlive the returned job.
  // The flow itself is moved into the task.
  return scope.launch([this, accounts = std::move(accounts)] {
    platform::collectLatest(accounts, [this](const std::shared_ptr<const model::AccountAccessState>& state) {
      // A null state and states other than SpaceReady start no attempt. The result of adopt() is
      // not needed here, as the attempt has written its own line.
      if (state && std::holds_alternative<model::account_access::SpaceReady>(*state)) {
        adopt(RunnerAdoptionTrigger::START);
      }
    });
  });
}

}  // namespace vorla::family
