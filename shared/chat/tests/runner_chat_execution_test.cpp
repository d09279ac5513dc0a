// One conversation's runner commands over a fake journal and connection: owner checks, the
// identity check, one adoption, and what counts as a receipt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/errors.hpp"
#include "shared/chat/runner/runner_chat_execution.hpp"

namespace vorla::chat::runner_chat_execution_test {
namespace {

using runner::RunnerCommandReceipt;
using runner::RunnerCommandResult;
using runner::RunnerConnectionIdentity;

const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
const std::string kFamily = "1c7a4d3f-2e5b-4c6d-9e8f-0a1b2c3d4e5f";
// Lower case with dashes is the form that retryPending accepts; its test passes this same id
// without dashes and in upper case to see both refused.
const std::string kConversation = "2d8b5e4a-3f6c-4d7e-8f9a-0b1c2d3e4f5a";
const std::string kDeviceKey = "device-key";

// Account and device key match what the fixture hands to the execution, so an identity built with
// another family differs from the expected one in that single point.
RunnerConnectionIdentity identity(std::string family = kFamily) {
  return {kAccount, std::move(family), "enrollment", 1, kDeviceKey};
}

RunnerCommandReceipt receipt() { return {"command", "turn", 2, runner::RunnerTurnStatus::GENERATING}; }

// Logs prepare, retitle and answer. The trace, move and progress calls leave no entry, so an empty
// log says nothing about those.
class FakeConnection : public IRunnerChatConnection {
 public:
  void prepare(const std::string&) override { log.push_back("prepare"); }
  std::string retitle(const std::string&) override {
    log.push_back("retitle");
    // Runs after the command was logged and before its answer returns, the moment in which a test
    // lets the owner change under a running command.
    if (onCommand) onCommand();
    return "Title";
  }
  runner::Json turnTrace(const std::string&, const std::string&) override { return runner::Json::object(); }
  std::int64_t moveToFamily(const std::string&) override { return 3; }
  void answerDeviceRequest(const std::string&, const std::string&, const std::string&,
                           const std::optional<model::GeographicLocation>&) override {
    log.push_back("answer");
  }
  runner::RunnerProgress progress(const std::string&, const std::string&,
                                  const std::optional<runner::RunnerProgressCursor>&) override {
    return {};
  }
  platform::Flow<runner::RunnerProgress> progressUpdates(const std::string&, const std::string&,
                                                         const std::optional<runner::RunnerProgressCursor>&,
                                                         runner::RunnerClient::TitleCallback onTitle) override {
    // The body runs at each collect, so collecting the same flow twice replays all three items.
    // The title comes after the last item, which means that a stream failing earlier reports none.
    // The lambda keeps a bare pointer to this connection, which must outlive the flow.
    return platform::Flow<runner::RunnerProgress>([this, onTitle](const auto& emit) {
      for (int i = 0; i < 3; ++i) {
        emit(runner::RunnerProgress{});
        if (afterItem) afterItem(i);
      }
      onTitle("Title");
    });
  }

  std::vector<std::string> log;
  std::function<void()> onCommand;
  std::function<void(int)> afterItem;
};

class FakeBackend : public IRunnerChatBackend {
 public:
  RunnerCommandResult submit(const RunnerConnectionIdentity& id, const std::string&, std::int64_t, const std::string&,
                             const std::string&, const std::vector<runner::RunnerAttachment>&,
                             const std::vector<std::string>&, const std::vector<std::string>&,
                             const std::optional<model::AnsweredNotePart>&,
                             const std::vector<runner::RunnerStoredMention>&) override {
    return run("submit", id);
  }
  RunnerCommandResult review(const RunnerConnectionIdentity& id, const std::string&, const runner::RunnerTurnView&,
                             runner::RunnerPendingAction) override {
    return run("review", id);
  }
  RunnerCommandResult retryTurn(const RunnerConnectionIdentity& id, const std::string&, const std::string&,
                                std::int64_t) override {
    return run("retryTurn", id);
  }
  RunnerCommandResult retry(const RunnerConnectionIdentity& id, const std::string&,
                            const std::optional<std::string>&) override {
    return run("retry", id);
  }
  // Does not go through run(), so it takes no scripted result, and its entry carries no family.
  std::optional<runner::RunnerPendingCommand> pending(const RunnerConnectionIdentity&, const std::string&) override {
    journal.push_back("pending");
    return std::nullopt;
  }
  // Calls the block at once with an identity of its own. It is separate from the one the
  // execution's identity callback gives, so a test can make either of the two disagree with the
  // access.
  void withConnection(const ConnectionBlock& block) override { block(connectionIdentity, connection); }

  RunnerCommandResult run(const std::string& name, const RunnerConnectionIdentity& id) {
    // Logged before the scripted result runs, so an attempt that throws is counted as well.
    journal.push_back(name + ":" + id.familyId);
    if (!results.empty()) {
      auto next = results.front();
      // The step is removed before it is called, so a throwing one is used up and the next attempt
      // gets the next step. With two steps, the first run meets step one and the run after
      // adoption meets step two; with none left, the command succeeds with receipt().
      results.erase(results.begin());
      return next();
    }
    return runner::RunnerCommandMutated{receipt()};
  }

  std::vector<std::string> journal;
  std::vector<std::function<RunnerCommandResult()>> results;
  RunnerConnectionIdentity connectionIdentity = identity();
  FakeConnection connection;
};

class RunnerChatExecutionTest : public ::testing::Test {
 protected:
  // Built at first use, so a test can change `access` or the identities beforehand. A test that
  // changes `access` later resets `execution_` to have it built again.
  RunnerChatExecution& execution() {
    if (!execution_) {
      // Queued identities are used up one per look, then `nextIdentity` answers each further look.
      // With {nullopt, identity()} the first look finds no connection and the second finds one.
      execution_ = std::make_unique<RunnerChatExecution>(
          backend, access, kDeviceKey, [this] { return identities.empty() ? nextIdentity : takeIdentity(); },
          [this](family::RunnerAdoptionTrigger trigger) {
            adoptions.push_back(trigger);
            return adoptAnswer;
          },
          [this] { return current.load(); });
    }
    return *execution_;
  }
  // Needs a non-empty queue, which the identity callback checks before it calls this.
  std::optional<RunnerConnectionIdentity> takeIdentity() {
    auto next = identities.front();
    identities.erase(identities.begin());
    return next;
  }
  RunnerCommandReceipt submit() {
    return execution().submit(kConversation, 1, "hello", "turn", {}, {}, {}, std::nullopt, {});
  }
  static std::string failureOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      return e.what();
    }
    // An empty text stands for no failure, so comparing it with an expected message also fails
    // when the call went through.
    return "";
  }

  std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
  space::ConversationHistoryAccess access{kAccount, "personal", kFamily};
  std::optional<RunnerConnectionIdentity> nextIdentity = identity();
  std::vector<std::optional<RunnerConnectionIdentity>> identities;
  std::vector<family::RunnerAdoptionTrigger> adoptions;
  bool adoptAnswer = true;
  std::atomic<bool> current{true};
  std::unique_ptr<RunnerChatExecution> execution_;
};

TEST_F(RunnerChatExecutionTest, ANonCurrentOwnerSendsNothing) {
  current = false;
  // Covers commands that go to the journal as well as those that go straight to the connection;
  // each has to fail before it reaches the backend.
  const std::vector<std::function<void()>> calls{
      [&] { submit(); },
      [&] { execution().retry(kConversation, "turn", 1); },
      [&] { execution().pendingCommand(kConversation); },
      [&] { execution().prepare(kConversation); },
      [&] { execution().retitle(kConversation); },
      [&] { execution().answerDeviceRequest(kConversation, "turn", "request", std::nullopt); },
  };
  for (const auto& call : calls) EXPECT_EQ(failureOf(call), "Conversation owner changed");
  // Creating the stream does not throw even though the owner has changed. The check comes with the
  // collect below, which is why this line stands outside the list of calls.
  auto stream = execution().progressUpdates(kConversation, "turn", std::nullopt, [](const std::string&) {});
  EXPECT_TRUE(backend->journal.empty());
  EXPECT_TRUE(backend->connection.log.empty());
  EXPECT_EQ(failureOf([&] { stream.collect([](const auto&) {}); }), "Conversation owner changed");
  // A changed owner is not a lost connection, so no adoption is tried.
  EXPECT_TRUE(adoptions.empty());
}

TEST_F(RunnerChatExecutionTest, AConnectionOfAnotherFamilyOrNoFamilyFailsTheCheck) {
  // A journal command takes its identity from the callback, while retitle is judged by the
  // identity that comes with the connection. The two are therefore set wrong one after the other.
  nextIdentity = identity("3e9c6f5b-4a7d-4e8f-9a0b-1c2d3e4f5a6b");
  EXPECT_EQ(failureOf([&] { submit(); }), "Check failed.");
  backend->connectionIdentity = identity("3e9c6f5b-4a7d-4e8f-9a0b-1c2d3e4f5a6b");
  EXPECT_EQ(failureOf([&] { execution().retitle(kConversation); }), "Check failed.");
  EXPECT_TRUE(backend->journal.empty());
  EXPECT_TRUE(backend->connection.log.empty());

  // With no family in the access, even an identity that was right before is refused. The execution
  // is dropped so that the next call builds one with the changed access.
  access.familyId.reset();
  execution_.reset();
  nextIdentity = identity();
  backend->connectionIdentity = identity();
  EXPECT_EQ(failureOf([&] { submit(); }), "Check failed.");
  EXPECT_EQ(failureOf([&] { execution().answerDeviceRequest(kConversation, "t", "r", std::nullopt); }), "Check failed.");
  EXPECT_TRUE(backend->journal.empty());
}

TEST_F(RunnerChatExecutionTest, AMissingConnectionAdoptsOnceWithTheCommandTrigger) {
  // The first look finds no connection and leads to the adoption; the second finds one and the
  // submit runs. The journal has a single entry because the first look failed before the backend
  // was called.
  identities = {std::nullopt, identity()};
  EXPECT_EQ(submit(), receipt());
  EXPECT_THAT(adoptions, ::testing::ElementsAre(family::RunnerAdoptionTrigger::COMMAND));
  EXPECT_THAT(backend->journal, ::testing::ElementsAre("submit:" + kFamily));

  // Still no connection after adopting: the second failure propagates, no third run.
  adoptions.clear();
  // The queue is used up by now, so each look finds nothing, before and after the adoption.
  nextIdentity.reset();
  EXPECT_EQ(failureOf([&] { submit(); }), "This device is not connected to the family's runner");
  EXPECT_EQ(adoptions.size(), 1u);
}

TEST_F(RunnerChatExecutionTest, RefusedAdoptionRethrowsTheSameFailure) {
  adoptAnswer = false;
  // Holding the exception by pointer lets the test compare identity: the caller must get this very
  // exception, not a new one with the same type or text.
  auto replaced = std::make_exception_ptr(family::RunnerReplacedException());
  backend->results = {[&]() -> RunnerCommandResult { std::rethrow_exception(replaced); }};
  std::exception_ptr caught;
  try {
    execution().review(kConversation, runner::RunnerTurnView{}, runner::RunnerPendingAction::ACCEPT);
  } catch (...) {
    caught = std::current_exception();
  }
  EXPECT_EQ(caught, replaced);
  EXPECT_THAT(adoptions, ::testing::ElementsAre(family::RunnerAdoptionTrigger::COMMAND));
}

TEST_F(RunnerChatExecutionTest, AHostChangeAfterAdoptingPropagates) {
  // The first failure leads to an adoption and a second run. The second failure is one that would
  // itself justify adopting, as the test before shows, yet it goes out to the caller: one command
  // adopts at most once. Hence one adoption and two journal entries.
  backend->results = {[]() -> RunnerCommandResult { throw family::RunnerIdentityChangedException(); },
                      []() -> RunnerCommandResult { throw family::RunnerReplacedException(); }};
  EXPECT_THROW(execution().retry(kConversation, "turn", 1), family::RunnerReplacedException);
  EXPECT_EQ(adoptions.size(), 1u);
  EXPECT_EQ(backend->journal.size(), 2u);
  // Other failures are not a reason to adopt.
  adoptions.clear();
  // Busy is an answer from a runner that was reached, so adopting would not help and the failure
  // goes out as it is.
  backend->results = {[]() -> RunnerCommandResult { throw runner::RunnerClientException(runner::RunnerClientFailure::BUSY); }};
  EXPECT_THROW(submit(), runner::RunnerClientException);
  EXPECT_TRUE(adoptions.empty());
}

TEST_F(RunnerChatExecutionTest, OnlyAMutationGivesAReceipt) {
  // A created conversation is a valid result of the backend but carries no receipt for a turn, so
  // submit has to fail instead of making one up.
  backend->results = {[]() -> RunnerCommandResult { return runner::RunnerCommandCreated{kConversation, 1}; }};
  EXPECT_THROW(submit(), platform::IllegalStateError);
  // The owner changing while the command runs drops its result.
  backend->results = {[this]() -> RunnerCommandResult {
    current = false;
    return runner::RunnerCommandMutated{receipt()};
  }};
  EXPECT_EQ(failureOf([&] { submit(); }), "Conversation owner changed");
}

TEST_F(RunnerChatExecutionTest, RetryPendingRequiresCanonicalIdsBeforeTheJournal) {
  // The first call has a good conversation id and a turn id without dashes, the second an
  // upper-case conversation id and no turn. Either one alone is enough to refuse, and a missing
  // turn id is allowed, as the last call shows.
  EXPECT_EQ(failureOf([&] { execution().retryPending(kConversation, "2d8b5e4a3f6c4d7e8f9a0b1c2d3e4f5a"); }), "Failed requirement.");
  EXPECT_EQ(failureOf([&] { execution().retryPending("2D8B5E4A-3F6C-4D7E-8F9A-0B1C2D3E4F5A", std::nullopt); }),
            "Failed requirement.");
  EXPECT_TRUE(backend->journal.empty());
  EXPECT_EQ(execution().retryPending(kConversation, std::nullopt), receipt());
  EXPECT_THAT(backend->journal, ::testing::ElementsAre("retry:" + kFamily));
}

TEST_F(RunnerChatExecutionTest, PendingAndPrepareDoNothingWithoutAConnection) {
  // Unlike submit, these two take a missing connection as nothing to do: no failure and no
  // adoption. Both start working again as soon as an identity is there.
  nextIdentity.reset();
  EXPECT_EQ(execution().pendingCommand(kConversation), std::nullopt);
  execution().prepare(kConversation);
  EXPECT_TRUE(backend->journal.empty());
  EXPECT_TRUE(backend->connection.log.empty());
  EXPECT_TRUE(adoptions.empty());
  nextIdentity = identity();
  execution().prepare(kConversation);
  EXPECT_EQ(execution().pendingCommand(kConversation), std::nullopt);
  EXPECT_THAT(backend->connection.log, ::testing::ElementsAre("prepare"));
  EXPECT_THAT(backend->journal, ::testing::ElementsAre("pending"));
}

TEST_F(RunnerChatExecutionTest, DirectCommandsCheckTheOwnerAfterTheResult) {
  EXPECT_EQ(execution().retitle(kConversation), "Title");
  // The command has run when the owner changes, so only its answer is withheld; the title must not
  // reach the new owner's view.
  backend->connection.onCommand = [this] { current = false; };
  EXPECT_EQ(failureOf([&] { execution().retitle(kConversation); }), "Conversation owner changed");
}

TEST_F(RunnerChatExecutionTest, TheStreamFailsOnceTheOwnerChanges) {
  std::vector<std::string> titles;
  int delivered = 0;
  // The owner changes after the first item was delivered. The second item then fails the check, so
  // the count stays at 1 and the title after the third item is not passed on.
  backend->connection.afterItem = [this](int i) {
    if (i == 0) current = false;
  };
  auto stream = execution().progressUpdates(kConversation, "turn", std::nullopt,
                                            [&](const std::string& title) { titles.push_back(title); });
  EXPECT_EQ(failureOf([&] { stream.collect([&](const auto&) { ++delivered; }); }), "Conversation owner changed");
  EXPECT_EQ(delivered, 1);
  EXPECT_TRUE(titles.empty());

  // The same stream is collected again from the start: the earlier failure did not use it up, and
  // with the owner current all three items and the title come through.
  current = true;
  backend->connection.afterItem = nullptr;
  delivered = 0;
  stream.collect([&](const auto&) { ++delivered; });
  EXPECT_EQ(delivered, 3);
  EXPECT_THAT(titles, ::testing::ElementsAre("Title"));
}

}  // namespace
}  // namespace vorla::chat::runner_chat_execution_test
