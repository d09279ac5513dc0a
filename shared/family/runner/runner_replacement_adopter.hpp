#pragma once
// Decides when this device tries to move to an approved replacement runner: whenever the
// account becomes ready, is refreshed, or the chat prepares or sends a runner command. One
// attempt is one locked adoption in the runner repository; after an adoption the commands that
// waited for the old runner move to the new one. Every attempt that reaches the repository
// writes one line:
//   trace=<uuid> runner_adoption trigger=<trigger> outcome=<outcome>[ reason=<r>][ moved_commands=<n>]
// preceded by a "pending_not_moved" line when moving the commands failed.
//
// Holds no state between attempts and takes no lock of its own; attempts for several triggers
// may run at once (the repository serialises adoptions under its write lock).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "shared/family/runner/family_runner_repo.hpp"
#include "shared/family/runner_connection/runner_adoption.hpp"
#include "shared/model/account_access.hpp"
#include "shared/runner/client/runner_command_journal.hpp"

namespace vorla::family {

// What the adopter needs of the repository; FamilyRunnerRepo is adapted to it by `over`.
class IRunnerAdoptions {
 public:
  virtual ~IRunnerAdoptions() = default;
  virtual RunnerAdoptionResult adoptApprovedReplacement(const std::string& accountId,
                                                        const std::string& accessToken) = 0;
};

// What the adopter needs of the command journal.
class IPendingCommandMover {
 public:
  virtual ~IPendingCommandMover() = default;
  virtual std::int32_t movePending(const runner::RunnerConnectionIdentity& previous,
                                   const runner::RunnerConnectionIdentity& current,
                                   const std::vector<std::string>& slots) = 0;
};

class RunnerReplacementAdopter {
 public:
  // The signed-in account id and its access token; none when nobody is signed in or the token
  // is blank. Blocks.
  using Session = std::function<std::optional<std::pair<std::string, std::string>>()>;
  // The conversation ids whose pending commands may move. Blocks.
  using ConversationIds = std::function<std::vector<std::string>()>;
  using Log = std::function<void(const std::string&)>;
  using AccessStates = platform::Flow<std::shared_ptr<const model::AccountAccessState>>;

  RunnerReplacementAdopter(std::shared_ptr<IRunnerAdoptions> runner, std::shared_ptr<IPendingCommandMover> journal,
                           Session session, ConversationIds conversationIds, Log log);

  static std::shared_ptr<IRunnerAdoptions> over(std::shared_ptr<FamilyRunnerRepo> repo);
  static std::shared_ptr<IPendingCommandMover> over(std::shared_ptr<runner::RunnerCommandJournal> journal);

  // One attempt; true when the account is connected to a trusted runner afterwards. False
  // without a line when nobody is signed in. Cancellation and non-ordinary failures pass out
  // without a line; a failure of `session` reaches the caller.
  bool adopt(RunnerAdoptionTrigger trigger);
  // Collects the latest account state in scope; each SpaceReady runs adopt(START).
  std::shared_ptr<platform::Job> followAccount(AccessStates accounts, const platform::Scope& scope);

  static std::string adoptionLine(const std::string& trace, RunnerAdoptionTrigger trigger, const std::string& outcome,
                                  const std::optional<std::string>& reason, const std::optional<std::int32_t>& moved);

 private:
  std::shared_ptr<IRunnerAdoptions> runner_;
  std::shared_ptr<IPendingCommandMover> journal_;
  Session session_;
  ConversationIds conversationIds_;
  Log log_;
};

}  // namespace vorla::family
