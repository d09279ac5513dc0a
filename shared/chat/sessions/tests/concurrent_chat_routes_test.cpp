/*
 * Sends calls through `chat` and checks which conversation's session each one reaches, and which
 * calls are refused. Sessions are seen from outside: `fake(i)` is the repository of the i-th
 * session made, counted from zero, and its log shows what was routed there. A request count of
 * zero means that nothing claims the session any more. Tests that need a call in progress close a
 * gate of the fake, start the call on another thread, wait until it has entered the gate, check
 * the state in between and then open it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "platform/async/flow.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/sessions/concurrent_chat_repo.hpp"
#include "shared/chat/sessions/tests/chat_fixture.hpp"

namespace vorla::chat::concurrent_chat_routes_test {
namespace {

using model::GenerationFinishReason;
using testing::bounded;
using testing::ChatFixture;
using testing::FakeChatRepo;
using testing::row;

// The alias below gives the tests that use several threads a suite name of their own over the same
// fixture, so a test filter can pick them out.
class ConcurrentChatRoutesTest : public ::testing::Test, public ChatFixture {};
using ConcurrentChatRoutesThreads = ConcurrentChatRoutesTest;

// Only the conversation id varies, since that is what the routing compares with the selection.
SharedReplyReview reviewOf(const std::string& conversationId) {
  return SharedReplyReview(conversationId, "turn-1", "author-1", 1, std::nullopt, std::nullopt, {}, false, true);
}

TEST_F(ConcurrentChatRoutesTest, ASendToAConversationNotOpenOpensItInTheBackground) {
  chat->connect("A");
  send("B", "hello");
  auto b = fake(1);
  // The exact log matters: the new session connects first and sends second, with nothing else
  // between.
  EXPECT_EQ(b->calls.value(), (std::vector<std::string>{"connect:B", "send:hello"}));
  EXPECT_EQ(registeredIds(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(chat->currentConversationId().value(), "A");
  // The claim that kept B's session in use during the send has been given back once the send
  // returns.
  EXPECT_EQ(registered("B")->requests().value(), 0);
  // sendMessage goes to the selected conversation.
  chat->sendMessage("again", {}, {}, {}, std::nullopt, {}, std::nullopt);
  fake(0)->awaitCall("send:again");
  // Checked after the call has arrived at A, so a zero here cannot be a call still on its way.
  EXPECT_EQ(b->count("send:again"), 0);
}

TEST_F(ConcurrentChatRoutesTest, SendMessageWithoutAConversationDoesNothing) {
  chat->sendMessage("hello", {}, {}, {}, std::nullopt, {}, std::nullopt);
  EXPECT_EQ(madeCount(), 0);
}

TEST_F(ConcurrentChatRoutesThreads, AnOwnerChangeBetweenConnectAndSendSendsNothing) {
  // The hook runs inside the connect, after "connect:A" is logged, so the owner changes at the one
  // point between connecting and sending.
  configure = [this](FakeChatRepo& repo, int) {
    repo.onConnect = [this](const std::string&) { access.set(testing::spaceReady("account-2")); };
    // The retirement that follows the change waits until the send has made its check.
    repo.interruptGate.close();
  };
  auto sending = callers.async([this] { send("A", "hello"); });
  awaitMade(1);
  fake(0)->interruptGate.awaitEntered();
  // A count of zero shows that the send has let go of its session. Opening the gate before that
  // would let the retirement run against the send's owner check.
  bounded([&] { sessionMade(0)->requests().waitUntil([](std::int32_t n) { return n == 0; }); });
  fake(0)->interruptGate.open();
  try {
    bounded([&] { sending.await(); });
    FAIL() << "the send passed";
  } catch (const platform::CancellationError& e) {
    EXPECT_STREQ(e.what(), "Conversation owner changed");
  }
  EXPECT_EQ(fake(0)->count("send:hello"), 0);
}

TEST_F(ConcurrentChatRoutesTest, AReviewMustNameTheSelectedConversation) {
  try {
    // With nothing selected the failure is a missing value; with another conversation selected,
    // below, it is a failed check. The two error types keep the cases apart.
    chat->reviewSharedReply(reviewOf("A"), SharedReplyAction::ACCEPT);
    FAIL() << "a review without a selection passed";
  } catch (const platform::NullValueError& e) {
    EXPECT_STREQ(e.what(), "Required value was null.");
  }
  chat->connect("A");
  for (const auto& call : {std::function<void()>([&] { chat->reviewSharedReply(reviewOf("B"), SharedReplyAction::DENY); }),
                           std::function<void()>([&] { chat->recoverCommand(ChatCommandRecovery{"B", "command-1"}); })}) {
    try {
      call();
      FAIL() << "an operation on another conversation passed";
    } catch (const platform::IllegalStateError& e) {
      EXPECT_STREQ(e.what(), "Check failed.");
    }
    // A refused call must leave no claim behind on A, or its session would go on counting as busy.
    EXPECT_EQ(registered("A")->requests().value(), 0);
  }
  chat->reviewSharedReply(reviewOf("A"), SharedReplyAction::ACCEPT);
  chat->recoverCommand(ChatCommandRecovery{"A", "command-1"});
  EXPECT_EQ(fake(0)->count("review:A"), 1);
  EXPECT_EQ(fake(0)->count("recover:A"), 1);
}

TEST_F(ConcurrentChatRoutesThreads, AClaimedReviewKeepsItsSessionBusyUntilItEnds) {
  chat->connect("A");
  fake(0)->callGate.close();
  auto reviewing = callers.async([this] { chat->reviewSharedReply(reviewOf("A"), SharedReplyAction::ACCEPT); });
  fake(0)->callGate.awaitEntered();
  EXPECT_TRUE(chat->hasSendInFlight());
  // A is the earliest connected of seven conversations and no longer the selected one, yet its
  // session must stay open while the review is held at the gate.
  for (int i = 1; i <= 6; ++i) chat->connect("c" + std::to_string(i));
  EXPECT_FALSE(sessionMade(0)->closed());
  fake(0)->callGate.open();
  bounded([&] { reviewing.await(); });
  chat->awaitSends();
  EXPECT_FALSE(chat->hasSendInFlight());
}

TEST_F(ConcurrentChatRoutesTest, FeedbackNeedsAnOpenConversationOfTheCurrentOwner) {
  try {
    chat->saveResponseFeedback("A", row("agent-1"));
    FAIL() << "feedback for a conversation not open passed";
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "This conversation is not open");
  }
  // Reading feedback messages of a conversation that is not open answers with nothing, where
  // saving feedback throws.
  EXPECT_EQ(chat->responseFeedbackMessages("A"), std::nullopt);
  chat->connect("A");
  EXPECT_EQ(chat->saveResponseFeedback("A", row("agent-1")), row("agent-1"));
  EXPECT_TRUE(chat->responseFeedbackMessages("A").has_value());
  // Closing puts A back in the state of the first case, so the same save that just worked throws
  // again.
  chat->closeConversation("A");
  EXPECT_THROW(chat->saveResponseFeedback("A", row("agent-1")), platform::IllegalStateError);
}

TEST_F(ConcurrentChatRoutesTest, CommandsForAConversationNotOpenUseATemporarySession) {
  chat->connect("A");
  EXPECT_EQ(chat->retitle("B"), "Title of B");
  EXPECT_EQ(madeCount(), 2);
  EXPECT_TRUE(sessionMade(1)->closed());
  // The log holds no "connect:B": the temporary session runs the one command, is disconnected, and
  // never enters the registry.
  EXPECT_EQ(fake(1)->calls.value(), (std::vector<std::string>{"retitle:B", "disconnect"}));
  EXPECT_EQ(registeredIds(), (std::vector<std::string>{"A"}));
  // An open conversation's own repository answers, without a claim or a connection.
  EXPECT_EQ(chat->turnTrace("A", "m-1"), "trace");
  chat->prepare("A");
  chat->moveToFamily("A");
  EXPECT_EQ(madeCount(), 2);
  EXPECT_EQ(fake(0)->count("prepare:A"), 1);
  EXPECT_EQ(fake(0)->count("moveToFamily:A"), 1);
}

TEST_F(ConcurrentChatRoutesTest, InterruptionsGoWhereTheReasonSays) {
  chat->connect("A");
  chat->connect("B");
  struct Case {
    GenerationFinishReason reason;
    int toA;
    int toB;
  };
  // A is open but not selected, B is selected. A switch stops neither, a manual stop reaches only
  // the selected one, and going to the background reaches both.
  const Case cases[] = {
      {GenerationFinishReason::CONVERSATION_SWITCH, 0, 0},
      {GenerationFinishReason::MANUAL_STOP, 0, 1},
      {GenerationFinishReason::APP_BACKGROUND, 1, 1},
  };
  for (const auto& c : cases) {
    chat->interruptGeneration(c.reason);
    const auto call = "interrupt:" + std::string(model::id(c.reason));
    EXPECT_EQ(fake(0)->count(call), c.toA) << call;
    EXPECT_EQ(fake(1)->count(call), c.toB) << call;
  }
  chat->disconnect();
  chat->interruptGeneration(GenerationFinishReason::MANUAL_STOP);
  // After the disconnect a manual stop has no target, so B's count stays at the 1 from the loop.
  EXPECT_EQ(fake(1)->count("interrupt:manual_stop"), 1);
}

TEST_F(ConcurrentChatRoutesTest, ClosingAConversationTouchesOnlyItsSession) {
  chat->connect("A");
  chat->connect("B");
  chat->closeConversation("A");
  EXPECT_EQ(fake(0)->calls.value().back(), "disconnect");
  EXPECT_EQ(fake(0)->count("closeConversation:A"), 1);
  // Closing a conversation that is not selected leaves the selection alone; closing the selected
  // one, below, clears both the session and its id.
  EXPECT_EQ(chat->currentConversationId().value(), "B");
  chat->closeConversation("B");
  EXPECT_EQ(chat->selected().value(), nullptr);
  EXPECT_EQ(chat->currentConversationId().value(), std::nullopt);
  // A conversation that was never open is closed without an error and without making a session.
  chat->closeConversation("C");
  EXPECT_TRUE(registeredIds().empty());
}

TEST_F(ConcurrentChatRoutesTest, DirectOperationsNeedASelectedConversation) {
  // Without a selection these calls answer false or nothing, or return without effect; none of
  // them throws.
  EXPECT_FALSE(chat->compact());
  EXPECT_FALSE(chat->clearReturnedDraft("draft"));
  EXPECT_EQ(chat->loadAttachmentImage("image-1", true), std::nullopt);
  chat->loadMore();
  chat->stopGeneration();
  chat->retryGeneration("m-1");
  chat->connect("A");
  EXPECT_TRUE(chat->compact());
  EXPECT_TRUE(chat->clearReturnedDraft("draft"));
  EXPECT_EQ(chat->loadAttachmentImage("image-1", true), platform::Bytes{1});
  chat->loadMore();
  chat->stopGeneration();
  chat->retryGeneration("m-1");
  chat->stopWatching();
  for (const auto* call : {"compact", "clearReturnedDraft:draft", "loadAttachmentImage:image-1", "loadMore",
                           "stopGeneration", "retry:m-1", "stopWatching"}) {
    // Exactly one also proves that the calls made before the connect were dropped, not kept and
    // replayed on A.
    EXPECT_EQ(fake(0)->count(call), 1) << call;
  }
}

TEST_F(ConcurrentChatRoutesTest, HistoryChangesReachOnlyAnOpenConversation) {
  chat->historyChanged("A", 3);
  EXPECT_EQ(madeCount(), 0);
  chat->connect("A");
  chat->connect("B");
  chat->historyChanged("A", 4);
  // The entry carries the revision: 4 arrives, while 3, sent before A was open, is gone. The
  // change to A does not move the selection away from B.
  EXPECT_EQ(fake(0)->count("historyChanged:A:4"), 1);
  EXPECT_EQ(chat->currentConversationId().value(), "B");
}

TEST_F(ConcurrentChatRoutesTest, AnswersGivenWithoutASession) {
  EXPECT_EQ(chat->sentMessageId("c", "t"), "human-c-t");
  // The id depends on the conversation and the turn alone, so asking twice for "c" and "t" gives
  // "human-c-t" both times.
  EXPECT_EQ(chat->sentMessageId("c", "t"), chat->sentMessageId("c", "t"));
  // The fake repository answers false for every capability, so a true answer cannot come from a
  // session.
  EXPECT_TRUE(chat->offersCapability("search"));
  EXPECT_FALSE(chat->offersCapability("no-such-tool"));
  EXPECT_TRUE(std::holds_alternative<unread_history::Offline>(chat->unreadHistory("A")));
  EXPECT_EQ(platform::toList(chat->canReadHistory()), std::vector<bool>{true});
}

TEST_F(ConcurrentChatRoutesThreads, AwaitingRepliesWaitsForAChangeInsteadOfSpinning) {
  chat->connect("A");
  auto a = fake(0);
  // A delivery that runs without a claim: active work that the waits of a pass cannot see end.
  a->activeWork = true;
  a->replying.set(true);
  auto clock = std::make_shared<platform::VirtualClock>();
  // The waiting runs in a scope with its own virtual clock, so the recheck time passes only when
  // the test advances it.
  auto waiters = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  auto waiting = waiters.async([this] { chat->awaitReplyCompletion(); });
  const auto passes = [&] { return a->count("awaitReplyCompletion"); };
  // After one pass it waits for a change (a spinning wait would make pass after pass instead).
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  EXPECT_EQ(passes(), 1);
  // With nothing observable changed it looks again after the recheck time, once.
  clock->advanceBy(ConcurrentChatRepo::kActivityRecheck);
  a->awaitCall("awaitReplyCompletion", 2);
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  EXPECT_EQ(passes(), 2);
  EXPECT_FALSE(waiting.isCompleted());
  // The reply's end is a change: one more pass, and the wait is over. (A change that comes
  // before the wait has started watching is seen at the next recheck.)
  a->activeWork = false;
  // activeWork is a plain atomic that wakes nobody, so it is cleared before this observed change.
  // The other way round, the pass woken here could still see active work and need a fourth pass.
  a->replying.set(false);
  bounded([&] {
    // The wait may end through the change or only at the next recheck; advancing the clock
    // whenever a timer is pending covers both.
    while (!waiting.isCompleted()) {
      if (clock->awaitPendingTimers(1, std::chrono::milliseconds(50))) clock->advanceBy(ConcurrentChatRepo::kActivityRecheck);
    }
    waiting.await();
  });
  // One pass at the start, one after the recheck time and one after the reply's end.
  EXPECT_EQ(passes(), 3);
  waiters.cancel();
  waiters.join();
}

TEST_F(ConcurrentChatRoutesThreads, AwaitingSendsWaitsForAnnouncedSendsAndClaims) {
  chat->connect("A");
  // Announces a send before any claim exists, so awaitSends already has something to wait for.
  chat->sendStarting();
  fake(0)->sendGate.close();
  auto waiting = callers.async([this] { chat->awaitSends(); });
  auto sending = callers.async([this] { send("A", "hello"); });
  fake(0)->sendGate.awaitEntered();
  // The announcement ends only once the send is inside its gate and holds its claim. Ended
  // earlier, there could be a moment with neither, and the wait could finish too soon.
  chat->sendStarted();
  EXPECT_FALSE(waiting.isCompleted());
  fake(0)->sendGate.open();
  bounded([&] {
    sending.await();
    waiting.await();
  });
  EXPECT_FALSE(chat->hasSendInFlight());
}

}  // namespace
}  // namespace vorla::chat::concurrent_chat_routes_test
