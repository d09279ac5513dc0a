/*
 * Drives a ChatSession over a fake repository and checks its life: a connection shared by its
 * callers, claims that count work in progress, and a close that cancels what is held. Tests of
 * overlapping calls close a gate in the fake, start the call in the callers scope and wait until
 * the gate is entered before they act, so the overlap does not depend on timing. The fake's call
 * counts then show what reached the repository and how often.
 */
#include "shared/chat/sessions/chat_session.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/sessions/tests/fake_chat_repo.hpp"

namespace vorla::chat::chat_session_test {
namespace {

using testing::bounded;
using testing::FakeChatRepo;
using testing::messageOf;

class ChatSessionTest : public ::testing::Test {
 protected:
  platform::Scope graph = platform::Scope::create();
  platform::Scope callers = platform::Scope::create();
  std::shared_ptr<FakeChatRepo> repo = std::make_shared<FakeChatRepo>();
  int onCloseRuns = 0;
  std::shared_ptr<ChatSession> session = std::make_shared<ChatSession>(
      repo, testing::spaceReady(), platform::Scope::child(graph.job()), [this] { ++onCloseRuns; });

  // The caller tasks use session, so they are ended before the graph scope its own scope belongs
  // to.
  ~ChatSessionTest() override {
    callers.cancel();
    callers.join();
    graph.cancel();
    graph.join();
  }
};

using ChatSessionThreads = ChatSessionTest;

TEST_F(ChatSessionThreads, ConcurrentConnectsShareOneConnectionAndReturnAfterIt) {
  repo->connectGate.close();
  auto first = callers.async([this] { session->connect("A"); });
  auto second = callers.async([this] { session->connect("A"); });
  repo->connectGate.awaitEntered();
  EXPECT_FALSE(first.isCompleted());
  EXPECT_FALSE(second.isCompleted());
  repo->connectGate.open();
  bounded([&] {
    first.await();
    second.await();
  });
  EXPECT_EQ(repo->count("connect:A"), 1);
  EXPECT_EQ(repo->conversationId.value(), "A");
  // Later connects return at once.
  session->connect("A");
  EXPECT_EQ(repo->count("connect:A"), 1);
}

TEST_F(ChatSessionThreads, AnotherConversationIdFailsAndLeavesTheConnectionAlone) {
  repo->connectGate.close();
  auto first = callers.async([this] { session->connect("A"); });
  repo->connectGate.awaitEntered();
  try {
    // Runs on the test thread while the gate is still closed, so the refusal has to come at once:
    // waiting for A's connection here would hang, as the gate opens further down.
    session->connect("B");
    FAIL() << "connect with another id passed";
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Check failed.");
  }
  auto connection = session->connection().value();
  ASSERT_TRUE(connection);
  EXPECT_FALSE(connection->job()->isCancelled());
  repo->connectGate.open();
  bounded([&] { first.await(); });
  EXPECT_EQ(repo->count("connect:B"), 0);
}

// The second pass gets the kept failure: both attempts throw the same error, yet the repository
// sees one connect.
TEST_F(ChatSessionTest, AFailedConnectionIsRethrownWithoutANewAttempt) {
  repo->onConnect = [](const std::string&) { throw platform::IoError("The runner is unreachable"); };
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      session->connect("A");
      FAIL() << "connect passed";
    } catch (const platform::IoError& e) {
      EXPECT_STREQ(e.what(), "The runner is unreachable");
    }
  }
  EXPECT_EQ(repo->count("connect:A"), 1);
  EXPECT_FALSE(session->hasActiveWork());
}

// claim() raises the count and runClaimed() lowers it when its block ends: two claims go to 1
// after the block that returns and to 0 after the one that throws.
TEST_F(ChatSessionTest, ClaimsCountUntilReleasedWhateverTheBlockDoes) {
  session->claim();
  session->claim();
  EXPECT_EQ(session->runClaimed([](IChatRepo& r) { return r.preparesTurns(); }), true);
  EXPECT_EQ(session->requests().value(), 1);
  EXPECT_TRUE(session->hasActiveWork());
  EXPECT_THROW(session->runClaimed([](IChatRepo&) -> int { throw std::runtime_error("block failed"); }),
               std::runtime_error);
  EXPECT_EQ(session->requests().value(), 0);
  session->awaitRequests();
}

TEST_F(ChatSessionTest, ActiveWorkFallsBackToTheRepositoryOnceConnected) {
  session->connect("A");
  EXPECT_FALSE(session->hasActiveWork());
  // No claim is held here, so the answer can come from the repository alone.
  repo->activeWork = true;
  EXPECT_TRUE(session->hasActiveWork());
  session->awaitReplyCompletion();
  EXPECT_EQ(repo->count("awaitReplyCompletion"), 1);
}

TEST_F(ChatSessionThreads, CloseCancelsASuspendedClaimedBlockAndRunsOnce) {
  repo->callGate.close();
  session->claim();
  auto call = callers.async([this] {
    session->runClaimed([](IChatRepo& r) {
      r.refreshAfterForeground();  // held at the gate
      return 0;
    });
  });
  repo->callGate.awaitEntered();
  EXPECT_EQ(session->requests().value(), 1);
  session->close();
  EXPECT_TRUE(session->closed());
  try {
    bounded([&] { call.await(); });
    FAIL() << "the claimed block was not cancelled";
  } catch (const platform::CancellationError& e) {
    // A timeout would land in this catch too; comparing the text makes sure that close() ended the
    // block and not the 20 second limit.
    EXPECT_NE(std::string(e.what()), "Timed out waiting for 20000 ms");
  }
  EXPECT_EQ(session->requests().value(), 0);
  // A second close does nothing more: disconnect and the callback stay at one run each.
  session->close();
  EXPECT_EQ(repo->count("disconnect"), 1);
  EXPECT_EQ(onCloseRuns, 1);
  // A closed session refuses new work with a cancellation.
  session->claim();
  // claim() does not throw after the close; runClaimed() refuses the block, and the count must
  // still be back at zero.
  EXPECT_THROW(session->runClaimed([](IChatRepo&) { return 0; }), platform::CancellationError);
  EXPECT_EQ(session->requests().value(), 0);
  EXPECT_THROW(session->connect("A"), platform::CancellationError);
}

TEST_F(ChatSessionThreads, CloseFromACancelledTaskStillClosesCompletely) {
  repo->connectGate.close();
  auto connecting = callers.async([this] { session->connect("A"); });
  repo->connectGate.awaitEntered();
  auto closer = callers.launch([this] {
    // The task cancels itself first, so close() runs in a job that is already cancelled and must
    // still finish the disconnect, the callback and the scope.
    platform::currentJob()->cancel("Caller went away");
    session->close();
  });
  bounded([&] { closer->join(); });
  EXPECT_TRUE(session->closed());
  EXPECT_EQ(repo->count("disconnect"), 1);
  EXPECT_EQ(onCloseRuns, 1);
  EXPECT_FALSE(session->scope().isActive());
  EXPECT_TRUE(session->connection().value()->job()->isCompleted());
  EXPECT_THROW(bounded([&] { connecting.await(); }), platform::CancellationError);
}

// The two failures fall on different sides of the closed mark: a throwing callback leaves the
// session closed, while a throwing disconnect leaves it not closed, so that close() can be called
// again.
TEST_F(ChatSessionTest, AFailedOnCloseStillMarksClosedAndAFailedDisconnectDoesNot) {
  auto failingClose = std::make_shared<ChatSession>(repo, testing::spaceReady(), platform::Scope::child(graph.job()),
                                                    [] { throw std::runtime_error("onClose failed"); });
  EXPECT_THROW(failingClose->close(), std::runtime_error);
  EXPECT_TRUE(failingClose->closed());

  auto other = std::make_shared<FakeChatRepo>();
  bool failDisconnect = true;
  other->onClose = [&] {
    if (failDisconnect) throw std::runtime_error("disconnect failed");
  };
  auto failingDisconnect =
      std::make_shared<ChatSession>(other, testing::spaceReady(), platform::Scope::child(graph.job()), nullptr);
  EXPECT_THROW(failingDisconnect->close(), std::runtime_error);
  EXPECT_FALSE(failingDisconnect->closed());
  failDisconnect = false;
  failingDisconnect->close();
  EXPECT_TRUE(failingDisconnect->closed());
  // Two, because the failed attempt is counted and the retry calls disconnect again.
  EXPECT_EQ(other->count("disconnect"), 2);
}

}  // namespace
}  // namespace vorla::chat::chat_session_test
