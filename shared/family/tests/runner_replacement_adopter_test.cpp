// The replacement adopter over a scripted repository and command mover: one line per attempt
// that reaches the repository, the command move after an adoption, and the account follower.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/family/runner/runner_replacement_adopter.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family::runner_replacement_adopter_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* ACCOUNT = "10000000-0000-4000-8000-000000000001";
constexpr const char* DEVICE_KEY = "20000000-0000-4000-8000-000000000002";

// The generation is spliced into both leading id groups, so runnerAt(1) has installation
// 61000000-… and enrollment 51000000-…, while family id and keys stay the same for every
// generation. Only a single digit keeps the group at eight characters.
FamilyRunnerIdentity runnerAt(std::int64_t generation) {
  const std::string n = std::to_string(generation);
  return FamilyRunnerIdentity("6" + n + "000000-0000-4000-8000-000000000000", "5" + n + "000000-0000-4000-8000-000000000000",
                              "30000000-0000-4000-8000-000000000003", generation, std::string(64, 'a'),
                              std::string(64, 'b'));
}

// Each call is recorded before a failure is thrown, so count() includes attempts that failed or
// were cancelled. The mutex is held for the whole call, including the onAdopt callback: while that
// callback blocks, count() and a second adoption wait too.
struct ScriptedAdoptions final : IRunnerAdoptions {
  RunnerAdoptionResult adoptApprovedReplacement(const std::string& accountId, const std::string& token) override {
    std::lock_guard lock(mutex);
    calls.emplace_back(accountId, token);
    if (onAdopt) onAdopt();
    // The failure takes precedence over the result and is not used up by throwing, so a test has
    // to set it back to nullptr before a scripted result can come through again.
    if (failure) std::rethrow_exception(failure);
    return result;
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
  std::mutex mutex;
  RunnerAdoptionResult result;
  std::exception_ptr failure;
  std::function<void()> onAdopt;
  std::vector<std::pair<std::string, std::string>> calls;
};

// The move is stored before the scripted failure is thrown, so moves also lists the ones that
// failed. There is no lock here, so a test that moves commands has to do it on its own thread.
struct ScriptedMover final : IPendingCommandMover {
  std::int32_t movePending(const runner::RunnerConnectionIdentity& previous, const runner::RunnerConnectionIdentity& current,
                           const std::vector<std::string>& slots) override {
    moves.push_back({previous, current, slots});
    if (failure) std::rethrow_exception(failure);
    return moved;
  }
  struct Move {
    runner::RunnerConnectionIdentity previous;
    runner::RunnerConnectionIdentity current;
    std::vector<std::string> slots;
  };
  std::vector<Move> moves;
  std::int32_t moved = 0;
  std::exception_ptr failure;
};

class RunnerReplacementAdopterTest : public ::testing::Test {
 protected:
  // The lines with their trace ids checked and dropped.
  std::vector<std::string> untraced() {
    // The adopter's sink takes the same mutex, which lets this be polled while a follower is still
    // writing. The mutex is not recursive, so a caller must not hold it already.
    std::lock_guard lock(mutex);
    // Matches a lower-case version 4 UUID: the third group starts with 4 and the fourth with 8, 9,
    // a or b. The trailing space belongs to the match, so what remains starts at
    // "runner_adoption".
    static const std::regex trace("^trace=[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12} ");
    std::vector<std::string> out;
    for (const auto& line : lines) {
      // An expectation rather than an assertion: a line with a malformed trace is reported, then
      // kept whole because the replacement finds nothing, so the later comparison shows it as
      // well.
      EXPECT_TRUE(std::regex_search(line, trace)) << line;
      out.push_back(std::regex_replace(line, trace, ""));
    }
    return out;
  }
  void adopted() {
    adoptions->result = RunnerAdoptionResult{RunnerAdoption::ADOPTED, runnerAt(1), runnerAt(2), DEVICE_KEY};
  }

  std::shared_ptr<ScriptedAdoptions> adoptions = std::make_shared<ScriptedAdoptions>();
  std::shared_ptr<ScriptedMover> mover = std::make_shared<ScriptedMover>();
  // Read through a lambda on each attempt, so a test can sign out or in between two adopt calls on
  // the same adopter.
  std::optional<std::pair<std::string, std::string>> signedIn = std::make_pair(ACCOUNT, "token");
  std::mutex mutex;
  std::vector<std::string> lines;
  // Declared last because its lambdas use the members above: they exist before the adopter is
  // built and outlive it on destruction. The sink locks the mutex, so adopt must not be called
  // with that mutex held.
  RunnerReplacementAdopter adopter{adoptions, mover,
                                   [this] { return signedIn; },
                                   [] { return std::vector<std::string>{"c1", "c2"}; },
                                   [this](const std::string& line) {
                                     std::lock_guard lock(mutex);
                                     lines.push_back(line);
                                   }};

};

TEST_F(RunnerReplacementAdopterTest, TheLineFormatCarriesReasonAndCountOnlyWhenGiven) {
  EXPECT_EQ(RunnerReplacementAdopter::adoptionLine("t", RunnerAdoptionTrigger::FOREGROUND, "adopted", std::nullopt, 2),
            "trace=t runner_adoption trigger=foreground outcome=adopted moved_commands=2");
  EXPECT_EQ(RunnerReplacementAdopter::adoptionLine("t", RunnerAdoptionTrigger::COMMAND, "failed", "x", std::nullopt),
            "trace=t runner_adoption trigger=command outcome=failed reason=x");
  // A count of 0 is still printed; only nullopt leaves moved_commands out.
  EXPECT_EQ(RunnerReplacementAdopter::adoptionLine("t", RunnerAdoptionTrigger::PREPARE, "a", "r", 0),
            "trace=t runner_adoption trigger=prepare outcome=a reason=r moved_commands=0");
}

TEST_F(RunnerReplacementAdopterTest, EachAttemptLogsItsOutcome) {
  adoptions->result = RunnerAdoptionResult{RunnerAdoption::ALREADY_CURRENT, std::nullopt, runnerAt(1), DEVICE_KEY};
  EXPECT_TRUE(adopter.adopt(RunnerAdoptionTrigger::FOREGROUND));
  EXPECT_EQ(adoptions->calls.back(), std::make_pair(std::string(ACCOUNT), std::string("token")));

  adopted();
  mover->moved = 2;
  EXPECT_TRUE(adopter.adopt(RunnerAdoptionTrigger::FOREGROUND));
  // Still one move after two attempts, so ALREADY_CURRENT returned true without calling the mover.
  // It is an assertion because the next lines index moves[0].
  ASSERT_EQ(mover->moves.size(), 1u);
  EXPECT_EQ(mover->moves[0].previous, (runner::RunnerConnectionIdentity{ACCOUNT, runnerAt(1).familyId,
                                                                         runnerAt(1).enrollmentId, 1, DEVICE_KEY}));
  EXPECT_EQ(mover->moves[0].current, (runner::RunnerConnectionIdentity{ACCOUNT, runnerAt(2).familyId,
                                                                        runnerAt(2).enrollmentId, 2, DEVICE_KEY}));
  EXPECT_EQ(mover->moves[0].slots, (std::vector<std::string>{"c1", "c2"}));

  // A failing move does not undo the adoption: adopt still returns true but writes two lines,
  // first pending_not_moved with the exception's type name, not its message, then adopted with a
  // count of 0.
  mover->failure = std::make_exception_ptr(platform::IllegalStateError("journal broken"));
  EXPECT_TRUE(adopter.adopt(RunnerAdoptionTrigger::START));

  // A runner client failure is turned into a false return and a line with its reason, whereas the
  // cancellation in the next test passes through adopt.
  adoptions->failure = std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE));
  EXPECT_FALSE(adopter.adopt(RunnerAdoptionTrigger::COMMAND));

  adoptions->failure = nullptr;
  adoptions->result = RunnerAdoptionResult{RunnerAdoption::DEVICE_NOT_LISTED, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_FALSE(adopter.adopt(RunnerAdoptionTrigger::PREPARE));

  EXPECT_EQ(untraced(), (std::vector<std::string>{
                            "runner_adoption trigger=foreground outcome=already_current",
                            "runner_adoption trigger=foreground outcome=adopted moved_commands=2",
                            "runner_adoption trigger=start outcome=pending_not_moved reason=IllegalStateError",
                            "runner_adoption trigger=start outcome=adopted moved_commands=0",
                            "runner_adoption trigger=command outcome=failed reason=runner_unavailable",
                            "runner_adoption trigger=prepare outcome=device_not_listed",
                        }));
  // The pending_not_moved line and its final line share one trace.
  std::lock_guard lock(mutex);
  EXPECT_EQ(lines[2].substr(0, 42), lines[3].substr(0, 42));
  EXPECT_NE(lines[1].substr(0, 42), lines[2].substr(0, 42));
}

// One check at the end covers every step: whether adopt returns false for a missing session or
// throws, the sink must have received nothing.
TEST_F(RunnerReplacementAdopterTest, NoSessionCancellationAndIncompleteResultsWriteNoLine) {
  signedIn.reset();
  EXPECT_FALSE(adopter.adopt(RunnerAdoptionTrigger::COMMAND));
  EXPECT_EQ(adoptions->count(), 0u);

  signedIn = std::make_pair(ACCOUNT, "token");
  adoptions->failure = std::make_exception_ptr(platform::CancellationError());
  EXPECT_THROW(adopter.adopt(RunnerAdoptionTrigger::COMMAND), platform::CancellationError);
  // A thrown int has no std::exception base, so this shows that such an object also leaves adopt
  // unchanged and without a line.
  adoptions->failure = std::make_exception_ptr(42);
  EXPECT_THROW(adopter.adopt(RunnerAdoptionTrigger::COMMAND), int);

  adoptions->failure = nullptr;
  adopted();
  // The repository has already reported ADOPTED here, yet cancellation during the move suppresses
  // the line too, unlike the IllegalStateError above, which is logged and survived.
  mover->failure = std::make_exception_ptr(platform::CancellationError());
  EXPECT_THROW(adopter.adopt(RunnerAdoptionTrigger::COMMAND), platform::CancellationError);

  mover->failure = nullptr;
  adoptions->result.deviceKeyId.reset();
  try {
    adopter.adopt(RunnerAdoptionTrigger::COMMAND);
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Required value was null.");
  }
  EXPECT_TRUE(untraced().empty());
}

// The follower runs on a task of its own.
using RunnerReplacementAdopterThreads = RunnerReplacementAdopterTest;

TEST_F(RunnerReplacementAdopterThreads, TheFollowerAdoptsForEachReadyAccountAndDropsSupersededAttempts) {
  using State = std::shared_ptr<const model::AccountAccessState>;
  // States are compared by pointer, so each make_shared counts as a change even when its content
  // equals the previous state.
  platform::MutableStateStream<State> states(
      std::make_shared<const model::AccountAccessState>(model::account_access::Revoked{}),
      [](const State& a, const State& b) { return a == b; });
  adoptions->result = RunnerAdoptionResult{RunnerAdoption::ALREADY_CURRENT, std::nullopt, runnerAt(1), DEVICE_KEY};
  // The first attempt blocks until it is cancelled by a newer state.
  std::atomic<int> started{0};
  // Runs under the adoption mutex, so the second attempt can enter the repository only after
  // cancellation has thrown the first one out of its delay and released the lock.
  adoptions->onAdopt = [&] {
    if (++started == 1) platform::delay(1h);
  };
  auto scope = platform::Scope::create();
  auto job = adopter.followAccount(states.asFlow(), scope);
  const auto ready = [](const std::string& key) {
    return std::make_shared<const model::AccountAccessState>(model::account_access::SpaceReady{ACCOUNT, key, "s"});
  };
  // Polls for at most 500 times 10 ms, about five seconds, then evaluates the condition once more
  // for the result.
  const auto waitFor = [](auto condition) {
    for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
  };
  states.set(ready("k1"));
  // The k1 attempt must be inside the repository before k2 is set. Otherwise k2 could be the first
  // to start and would sit in the one-hour delay itself.
  ASSERT_TRUE(waitFor([&] { return started == 1; }));
  states.set(ready("k2"));
  ASSERT_TRUE(waitFor([&] { return untraced().size() == 1; }));
  EXPECT_EQ(untraced(), std::vector<std::string>{"runner_adoption trigger=start outcome=already_current"});
  EXPECT_EQ(started, 2);
  // Other states do nothing.
  states.set(std::make_shared<const model::AccountAccessState>(model::account_access::Revoked{}));
  // Joining first means no attempt is still running when the calls are counted. Two calls, for k1
  // and k2, show that Revoked started none.
  job->cancelAndJoin();
  EXPECT_EQ(adoptions->count(), 2u);
  scope.cancel();
  scope.join();
}

}  // namespace
}  // namespace vorla::family::runner_replacement_adopter_test
