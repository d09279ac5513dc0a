// Redelivery of a journaled command after a lost connection, on virtual time.
#include <gtest/gtest.h>

#include <atomic>

#include "shared/chat/runner/command_redelivery.hpp"
#include "shared/chat/runner/session_ownership.hpp"
#include "shared/chat/tests/scripted_runner_execution.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::chat::testing::command_redelivery_test {
namespace {

using runner::RunnerClientException;
using runner::RunnerClientFailure;
using std::chrono::milliseconds;

// The journal is filled for this id and every delivery uses it, so it also appears in the logged
// resend calls.
const std::string kConversation = "conversation-1";

// Only the command id varies. Comparing receipts therefore tells whether the first delivery or a
// resend of the journaled command answered.
runner::RunnerCommandReceipt receiptOf(const std::string& commandId) {
  return {commandId, "turn-1", 8, runner::RunnerTurnStatus::GENERATING, std::nullopt};
}

// Exception pointers are equal only when they refer to the same exception object. Tests can thus
// tell which of several failures of the same kind came out.
std::exception_ptr runnerFailure(RunnerClientFailure failure) {
  return std::make_exception_ptr(RunnerClientException(failure));
}

// Rethrows the given object instead of building a new one, so the identity survives for the
// comparison in the test.
ScriptedExecution::Resend failing(std::exception_ptr error) {
  return [error](const std::string&) -> runner::RunnerCommandReceipt { std::rethrow_exception(error); };
}

// Echoes the id it is asked to resend, which shows that the command came from the journal.
ScriptedExecution::Resend answering() {
  return [](const std::string& commandId) { return receiptOf(commandId); };
}

// A finished run sets either the receipt or the failure. A time of -1 means the body has not
// ended.
struct Outcome {
  std::optional<runner::RunnerCommandReceipt> receipt;
  std::exception_ptr failure;
  // Virtual time the task took.
  std::int64_t atMs = -1;
};

// The journal starts with one submitted command, so a lost first delivery has something to resend.
// Tests script the answers in `execution->resends`, which are used in order, and read the calls
// back from its log.
class CommandRedeliveryTest : public ::testing::Test {
 protected:
  CommandRedeliveryTest() {
    execution->journal = journaled(runner::RunnerPendingAction::SUBMIT, kConversation, 0, "hello");
  }
  // Tasks use the clock, the execution and the ownership through this fixture. Members are
  // destroyed after this body, so the tasks must have ended by then.
  ~CommandRedeliveryTest() override {
    scope.cancel();
    scope.join();
  }

  // Runs `body` in a task on virtual time and drives the clock until it ends.
  Outcome run(std::function<runner::RunnerCommandReceipt()> body) {
    auto outcome = std::make_shared<Outcome>();
    // The clock is not reset between runs of one test, so the time is measured from here and not
    // from zero.
    const auto start = millisOf(*clock);
    auto task = scope.async([this, outcome, body, start] {
      try {
        outcome->receipt = body();
      } catch (...) {
        outcome->failure = std::current_exception();
      }
      outcome->atMs = millisOf(*clock) - start;
    });
    // The clock is driven before the await. A task sleeping on virtual time wakes only when that
    // time moves.
    driveClock(*clock, [&] { return task.isCompleted(); });
    task.await();
    return *outcome;
  }

  // Keeps the entries that begin with "retryPending". The log spans the whole test, so the count
  // adds up over several runs.
  std::vector<std::string> resends() {
    std::vector<std::string> out;
    for (const auto& call : execution->callLog())
      if (call.rfind("retryPending", 0) == 0) out.push_back(call);
    return out;
  }

  // Members are built in this order: the scope needs the clock, and the redelivery needs both the
  // execution and the ownership.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<ScriptedExecution> execution = std::make_shared<ScriptedExecution>();
  // Stays true in these tests. A change of owner is signalled through `markOwnerChanged` instead.
  std::atomic<bool> current{true};
  SessionOwnership ownership{[this] { return current.load(); }};
  CommandRedelivery redelivery{execution, ownership.check()};
};

TEST_F(CommandRedeliveryTest, ALostConnectionIsRedeliveredUntilAReceiptOrTheLastFailure) {
  const auto hostBusy = runnerFailure(RunnerClientFailure::HOST_BUSY);
  const auto listUnavailable = runnerFailure(RunnerClientFailure::LIST_UNAVAILABLE);
  const std::string resend = "retryPending " + kConversation + " command-journaled";

  {
    SCOPED_TRACE("a receipt at once");
    const auto outcome = run([&] {
      return redelivery.deliveringThroughLostConnection(kConversation, [] { return receiptOf("first"); });
    });
    EXPECT_EQ(outcome.receipt, receiptOf("first"));
    EXPECT_EQ(outcome.atMs, 0);
    // The log stays empty: a delivery that succeeds makes no call on the execution at all.
    EXPECT_TRUE(execution->callLog().empty());
  }
  {
    SCOPED_TRACE("HOST_BUSY, then LIST_UNAVAILABLE, then a receipt");
    // The first failure leads to a 500 ms wait and a resend, which fails as well. After another
    // 2000 ms the second resend answers, 2500 ms in all. Both kinds of failure count as a lost
    // connection.
    execution->resends = {failing(listUnavailable), answering()};
    const auto outcome = run([&] {
      return redelivery.deliveringThroughLostConnection(
          kConversation, [&]() -> runner::RunnerCommandReceipt { std::rethrow_exception(hostBusy); });
    });
    EXPECT_EQ(outcome.receipt, receiptOf("command-journaled"));
    EXPECT_EQ(outcome.atMs, 2500);
    EXPECT_EQ(resends(), (std::vector<std::string>{resend, resend}));
  }
}

TEST_F(CommandRedeliveryTest, ThreeLostResendsThrowTheThirdOnesFailureAfterSevenAndAHalfSeconds) {
  const auto first = runnerFailure(RunnerClientFailure::UNAVAILABLE);
  std::vector<std::exception_ptr> resendFailures;
  // All four failures are of the same kind, so only the identity of the object shows that the
  // third resend's failure is the one thrown. The waits are 500 + 2000 + 5000 = 7500 ms, and no
  // further wait follows the last resend.
  for (int i = 0; i < 3; ++i) {
    resendFailures.push_back(runnerFailure(RunnerClientFailure::UNAVAILABLE));
    execution->resends.push_back(failing(resendFailures.back()));
  }
  const auto outcome = run([&] {
    return redelivery.deliveringThroughLostConnection(
        kConversation, [&]() -> runner::RunnerCommandReceipt { std::rethrow_exception(first); });
  });
  EXPECT_EQ(outcome.failure, resendFailures[2]);
  EXPECT_EQ(outcome.atMs, 7500);
  EXPECT_EQ(resends().size(), 3u);
}

TEST_F(CommandRedeliveryTest, FailuresThatAreNoLostConnectionEndAtOnce) {
  const auto busy = runnerFailure(RunnerClientFailure::BUSY);
  {
    SCOPED_TRACE("BUSY from a resend");
    // The receipt queued behind BUSY must stay unused. A second resend would turn the outcome into
    // a success.
    execution->resends = {failing(busy), answering()};
    const auto outcome = run([&] {
      return redelivery.deliveringThroughLostConnection(kConversation, []() -> runner::RunnerCommandReceipt {
        throw RunnerClientException(RunnerClientFailure::UNAVAILABLE);
      });
    });
    EXPECT_EQ(outcome.failure, busy);
    EXPECT_EQ(outcome.atMs, 500);
    EXPECT_EQ(resends().size(), 1u);
  }
  {
    SCOPED_TRACE("CONFLICT or a cancellation from the first delivery");
    // Neither of these is a lost connection, so they come out unchanged and without a wait. A
    // cancellation in particular must not be held up by a redelivery.
    const std::exception_ptr fromBlock[] = {runnerFailure(RunnerClientFailure::CONFLICT),
                                            std::make_exception_ptr(platform::CancellationError("gone"))};
    for (const auto& failure : fromBlock) {
      const auto outcome = run([&] {
        return redelivery.deliveringThroughLostConnection(
            kConversation, [&]() -> runner::RunnerCommandReceipt { std::rethrow_exception(failure); });
      });
      EXPECT_EQ(outcome.failure, failure);
      EXPECT_EQ(outcome.atMs, 0);
    }
    // This is still the one resend from the block above. The receipt left in the queue was not
    // asked for.
    EXPECT_EQ(resends().size(), 1u);
  }
}

TEST_F(CommandRedeliveryTest, AnEmptyJournalEndsWithTheLastLostConnectionOrNoPendingCommand) {
  // Without a journaled command there is nothing to send again, whatever the waits allow.
  execution->journal.reset();
  {
    SCOPED_TRACE("the first delivery's own failure after one wait");
    const auto lost = runnerFailure(RunnerClientFailure::UNAVAILABLE);
    const auto outcome = run([&] {
      return redelivery.deliveringThroughLostConnection(
          kConversation, [&]() -> runner::RunnerCommandReceipt { std::rethrow_exception(lost); });
    });
    // The journal is looked at after the first 500 ms wait. Finding it empty ends the redelivery
    // with the failure that started it, and the longer waits never begin.
    EXPECT_EQ(outcome.failure, lost);
    EXPECT_EQ(outcome.atMs, 500);
  }
  {
    SCOPED_TRACE("the pending-command waits, without a failure: no wait at all");
    // The first wait is zero, so the empty journal is noticed at once and the other waits are
    // skipped. With no earlier failure to rethrow, a new one is thrown.
    const std::vector<milliseconds> waits{milliseconds(0), milliseconds(500), milliseconds(2000), milliseconds(5000)};
    const auto outcome = run([&] { return redelivery.redeliver(kConversation, waits, nullptr); });
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(platform::messageOf(outcome.failure), "No pending command");
    EXPECT_EQ(outcome.atMs, 0);
  }
  // Taken before the runs with an empty list of waits. An unchanged count afterwards proves that
  // the execution was not called, not even for a look at the journal.
  const auto calls = execution->callLog().size();
  {
    SCOPED_TRACE("an empty list asks nothing");
    const auto lost = runnerFailure(RunnerClientFailure::HOST_BUSY);
    EXPECT_EQ(run([&] { return redelivery.redeliver(kConversation, {}, lost); }).failure, lost);
    const auto none = run([&] { return redelivery.redeliver(kConversation, {}, nullptr); }).failure;
    EXPECT_EQ(platform::messageOf(none), "No pending command");
    EXPECT_EQ(execution->callLog().size(), calls);
  }
  EXPECT_TRUE(resends().empty());
}

TEST_F(CommandRedeliveryTest, ClosingTheSessionDuringAWaitEndsWithTheOwnerCheckAndResendsNothing) {
  // An answer is ready, so a resend that slipped past the owner check would give a receipt and no
  // failure.
  execution->resends = {answering()};
  auto outcome = std::make_shared<Outcome>();
  // Started by hand because `run` drives the clock straight to the end, and this test has to act
  // in the middle of the wait.
  auto task = scope.async([&, outcome] {
    try {
      outcome->receipt = redelivery.deliveringThroughLostConnection(kConversation, []() -> runner::RunnerCommandReceipt {
        throw RunnerClientException(RunnerClientFailure::UNAVAILABLE);
      });
    } catch (...) {
      outcome->failure = std::current_exception();
    }
  });
  // Waits until the task has gone to sleep after its lost delivery. Changing the owner earlier
  // could stop it before that delivery and test another path.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  ownership.markOwnerChanged();
  driveClock(*clock, [&] { return task.isCompleted(); });
  task.await();
  ASSERT_TRUE(outcome->failure);
  EXPECT_EQ(platform::messageOf(outcome->failure), "Conversation owner changed");
  // The owner is checked right after the wait and before any call on the execution, so the log
  // stays empty.
  EXPECT_TRUE(execution->callLog().empty());
}

}  // namespace
}  // namespace vorla::chat::testing::command_redelivery_test
