/*
 * Runs a ConcurrentChatRepo over fake sessions and checks which sessions stay registered, which
 * one is selected, and what the repository's own states show of it. Tests open conversations by id
 * and steer the fakes by creation index, so the first conversation opened is fake(0) whatever its
 * name. What an operation settles before it returns is read directly; what arrives through
 * background tasks, such as resumptions, retirements and mirrored changes, is waited for within a
 * bound. Access changes, failing closes and calls held at a gate cover the paths where an open or
 * a send is cut short.
 */
#include "shared/chat/sessions/concurrent_chat_repo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>
#include <thread>

#include "platform/async/flow.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/sessions/tests/chat_fixture.hpp"

namespace vorla::chat::concurrent_chat_repo_test {
namespace {

using testing::bounded;
using testing::ChatFixture;
using testing::FakeChatRepo;
using testing::messageOf;
using testing::row;

// The fixture is a base class, so its destructor runs after the test body has ended: tasks still
// in the callers scope must not refer to locals of the test by then.
class ConcurrentChatRepoTest : public ::testing::Test, public ChatFixture {};
using ConcurrentChatRepoThreads = ConcurrentChatRepoTest;

TEST_F(ConcurrentChatRepoTest, SixIdleOpensKeepTheSelectedAndTheFourNewestOthers) {
  for (int i = 1; i <= 6; ++i) chat->connect("c" + std::to_string(i));
  // The fifth open still fits, with c5 selected and c1 to c4 idle. The sixth makes c5 idle as
  // well, which is one more than four, so the oldest, c1, is closed and removed.
  EXPECT_EQ(registeredIds(), (std::vector<std::string>{"c2", "c3", "c4", "c5", "c6"}));
  EXPECT_EQ(chat->selected().value(), registered("c6"));
  EXPECT_TRUE(sessionMade(0)->closed());
  EXPECT_EQ(fake(0)->count("disconnect"), 1);
  for (int i = 1; i < 6; ++i) EXPECT_FALSE(sessionMade(i)->closed()) << i;
  EXPECT_EQ(chat->currentConversationId().value(), "c6");
}

TEST_F(ConcurrentChatRepoTest, BusyAndDraftHoldingSessionsAreNeverPruned) {
  configure = [](FakeChatRepo& repo, int index) {
    if (index == 0) repo.activeWork = true;  // a reply still running
    if (index == 1) repo.holdsDraft = true;  // a returned draft
  };
  for (int i = 1; i <= 12; ++i) chat->connect("c" + std::to_string(i));
  // Of the twelve, c12 is selected and c3 to c11 are idle, so the four newest idle ones, c8 to
  // c11, stay. c1 and c2 are kept on top of these and take none of the four places.
  EXPECT_EQ(registeredIds(), (std::vector<std::string>{"c1", "c2", "c8", "c9", "c10", "c11", "c12"}));
  EXPECT_FALSE(sessionMade(0)->closed());
  EXPECT_FALSE(sessionMade(1)->closed());
}

TEST_F(ConcurrentChatRepoThreads, ReopeningABackgroundConversationResumesItWithoutANewSession) {
  configure = [](FakeChatRepo& repo, int index) {
    if (index == 0) repo.rows.set({row("human-1"), row("agent-1")});
  };
  EXPECT_EQ(chat->connectWithSnapshot("A").size(), 2u);
  chat->connect("B");
  const auto rows = chat->connectWithSnapshot("A");
  EXPECT_EQ(madeCount(), 2);
  EXPECT_EQ(rows, (std::vector<model::ChatMessage>{row("human-1"), row("agent-1")}));
  EXPECT_EQ(chat->selected().value(), registered("A"));
  // The resumption runs in the background and may start after the open has returned, so it is
  // waited for, while the connect count shows that A was not connected a second time.
  fake(0)->awaitCall("resumeRetained");
  EXPECT_EQ(fake(0)->count("connect:A"), 1);
  awaitQuiet();
  // Opening A again does not move it to the end: the registry keeps the order of the first opens.
  EXPECT_EQ(registeredIds(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ConcurrentChatRepoTest, AFailedConnectionRemovesAndClosesTheSession) {
  configure = [](FakeChatRepo& repo, int) {
    // The session is already made when this throws, so the open has something to undo: it must
    // close the session, take it out of the registry and leave nothing selected.
    repo.onConnect = [](const std::string&) { throw platform::IoError("The runner is unreachable"); };
  };
  try {
    chat->connect("A");
    FAIL() << "the open passed";
  } catch (const platform::IoError& e) {
    EXPECT_STREQ(e.what(), "The runner is unreachable");
  }
  EXPECT_TRUE(registeredIds().empty());
  EXPECT_TRUE(sessionMade(0)->closed());
  EXPECT_EQ(chat->selected().value(), nullptr);
  EXPECT_EQ(chat->currentConversationId().value(), std::nullopt);
  // The next open starts over with a new session.
  configure = nullptr;
  // make() skips an empty configure, so the second fake connects normally; a made count of 2 shows
  // that the failed session was not used again.
  chat->connect("A");
  EXPECT_EQ(madeCount(), 2);
  EXPECT_EQ(registeredIds(), (std::vector<std::string>{"A"}));
}

// Ownership goes by the identity of the access object, not by its value: an equal state in a new
// object still ends the sessions of the old one.
TEST_F(ConcurrentChatRepoThreads, ANewAccessObjectEqualInValueRetiresEverySession) {
  chat->connect("A");
  chat->connect("B");
  access.set(testing::spaceReady());  // the same value, a new object
  awaitRegistry({});
  for (int i = 0; i < 2; ++i) {
    // The registry can be empty before the sessions have finished closing, so both calls are
    // awaited on each fake instead of being counted.
    fake(i)->awaitCall("interrupt:app_termination");
    fake(i)->awaitCall("disconnect");
  }
  EXPECT_EQ(chat->selected().value(), nullptr);
  EXPECT_EQ(chat->currentConversationId().value(), std::nullopt);
  // The next open is made for the new owner.
  chat->connect("A");
  // Compares pointers: the new session must hold the very object that access holds now.
  EXPECT_EQ(registered("A")->access(), access.value());
}

// The factory throws before it records anything, so the failed open of B must leave A registered,
// selected and without a leftover claim, which would keep A from ever counting as idle.
TEST_F(ConcurrentChatRepoTest, AnOpenRefusedByTheFactoryLeavesTheRegistryAsItWas) {
  chat->connect("A");
  beforeMake = [] { throw platform::IllegalArgumentError("Unlock your account first"); };
  try {
    chat->connect("B");
    FAIL() << "the open passed";
  } catch (const platform::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Unlock your account first");
  }
  EXPECT_EQ(registeredIds(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(chat->selected().value(), registered("A"));
  EXPECT_EQ(registered("A")->requests().value(), 0);
}

TEST_F(ConcurrentChatRepoTest, AnOwnerChangeWhileASessionIsMadeClosesItAndCancels) {
  // The session is made for the new owner, but the open began under the old one.
  std::atomic<bool> changed{false};
  beforeMake = [this, &changed] {
    // The exchange lets the change happen on the first call only. make() reads the access after
    // this hook, so the session belongs to account-2 although the open started under the first
    // owner.
    if (!changed.exchange(true)) access.set(testing::spaceReady("account-2"));
  };
  try {
    chat->connect("A");
    FAIL() << "the open passed";
  } catch (const platform::CancellationError& e) {
    EXPECT_STREQ(e.what(), "Conversation owner changed");
  }
  // The session was made, so the cancelled open has to close it; it must not stay behind under
  // either owner.
  EXPECT_TRUE(sessionMade(0)->closed());
  EXPECT_TRUE(registeredIds().empty());
}

TEST_F(ConcurrentChatRepoTest, WithoutASelectedConversationTheMirrorsShowTheirInitialValues) {
  configure = [](FakeChatRepo& repo, int) {
    repo.rows.set({row("human-1")});
    repo.usage.set(ContextUsage{100, 4096, 256, 10, 90, 0});
    ChatDisplayState shown;
    shown.conversationId = "A";
    repo.display.set(shown);
  };
  chat->connect("A");
  EXPECT_EQ(chat->currentConversationId().value(), "A");
  // Read without waiting: the mirrors must hold the values of the selected session by the time
  // connect() returns.
  EXPECT_EQ(chat->messages().value().size(), 1u);
  EXPECT_EQ(bounded([&] { return platform::first(chat->displayState()); }).conversationId, "A");

  chat->disconnect();
  EXPECT_EQ(chat->currentConversationId().value(), std::nullopt);
  EXPECT_TRUE(chat->messages().value().empty());
  // These figures are the initial value of the mirror, which replaces those of A once nothing is
  // selected.
  EXPECT_EQ(chat->contextUsage().value(), (ContextUsage{0, 0, 512, 0, 0, 0}));
  EXPECT_EQ(bounded([&] { return platform::first(chat->displayState()); }), ChatDisplayState{});
  EXPECT_EQ(bounded([&] { return platform::first(chat->shownRevision()); }), std::nullopt);
  EXPECT_FALSE(chat->isReplyActive());
  // The session stays open until it is pruned.
  EXPECT_EQ(registeredIds(), (std::vector<std::string>{"A"}));

  // Selected again: the mirrors follow the session's changes.
  chat->connect("A");
  fake(0)->rows.set({row("human-1"), row("agent-1")});
  // A change made directly on the fake reaches the mirror by a later delivery, so this one has to
  // be waited for.
  bounded([&] {
    chat->messages().waitUntil([](const ChatRows& rows) { return rows.size() == 2; });
  });
}

TEST_F(ConcurrentChatRepoThreads, HostedMetricsAreClearedOnASwitchUntilTheNewConversationHasFigures) {
  HostedReplyMetrics first;
  first.turnId = "turn-a";
  HostedReplyMetrics held;
  held.turnId = "turn-held";
  HostedReplyMetrics fresh;
  fresh.turnId = "turn-b";
  configure = [&](FakeChatRepo& repo, int index) {
    // B's fake holds figures before it is opened, so the switch has an old value that it must not
    // show.
    if (index == 1) repo.metrics.set(held);
  };
  chat->connect("A");
  fake(0)->metrics.set(first);
  bounded([&] {
    chat->lastHostedMetrics().waitUntil([&](const std::optional<HostedReplyMetrics>& m) { return m == first; });
  });
  chat->connect("B");
  // Neither A's figures nor the ones B already held may appear here; the mirror starts empty and
  // waits for a new value.
  EXPECT_EQ(chat->lastHostedMetrics().value(), std::nullopt);
  // These differ from the held figures by their turn id, which is what lets them through: a value
  // equal to the one held at the switch would be skipped.
  fake(1)->metrics.set(fresh);
  bounded([&] {
    chat->lastHostedMetrics().waitUntil([&](const std::optional<HostedReplyMetrics>& m) { return m == fresh; });
  });
  // A's figures arriving in the background are not shown.
  fake(0)->metrics.set(held);
  chat->disconnect();
  EXPECT_EQ(chat->lastHostedMetrics().value(), std::nullopt);
}

TEST_F(ConcurrentChatRepoThreads, ReplyingConversationsIncludeABackgroundReply) {
  chat->connect("A");
  // Both flags are set on A's fake before B is opened, so A is in the background by the time the
  // list is read.
  fake(0)->replying.set(true);
  fake(0)->coming.set(true);
  chat->connect("B");
  const std::set<std::string> onlyA{"A"};
  bounded([&] {
    // Takes the first set that matches, since the list may pass through other values before the
    // change arrives. The whole set is compared, so B must not be listed along with A.
    platform::first(chat->replyingConversationIds(), [&](const std::set<std::string>& ids) { return ids == onlyA; });
  });
  fake(0)->replying.set(false);
  fake(0)->coming.set(false);
  bounded([&] {
    platform::first(chat->replyingConversationIds(), [](const std::set<std::string>& ids) { return ids.empty(); });
  });
  // The draft list follows a flag of its own, and here it names the selected conversation, so it
  // is not limited to the background.
  fake(1)->draftHeld.set(true);
  const std::set<std::string> onlyB{"B"};
  bounded([&] {
    platform::first(chat->returnedDraftConversationIds(),
                    [&](const std::set<std::string>& ids) { return ids == onlyB; });
  });
}

// A conversation is listed as replying once its reply is really coming: a send still on its way
// (which the repository's reply activity counts) is not (the sidebar showed "Replying" from the
// send, before anything had answered, and nothing may ever).
TEST_F(ConcurrentChatRepoThreads, ASendOnItsWayIsNotListedAsReplying) {
  chat->connect("A");
  fake(0)->replying.set(true);
  EXPECT_EQ(bounded([&] { return platform::first(chat->replyingConversationIds()); }), std::set<std::string>{});
  // With replying alone the list above was empty; this second flag is what adds A to it.
  fake(0)->coming.set(true);
  const std::set<std::string> onlyA{"A"};
  bounded([&] {
    platform::first(chat->replyingConversationIds(), [&](const std::set<std::string>& ids) { return ids == onlyA; });
  });
}

// Collects what the screen would get while B, opened first and so fake(0), streams behind A, which
// is fake(1). The test passes if B's growing reply reaches its own session alone and is complete
// when the user returns to B.
TEST_F(ConcurrentChatRepoThreads, ABackgroundReplyStreamsOnWhileAnotherConversationIsShown) {
  // B's reply is streaming when the user opens A.
  auto streamed = [](const std::string& text) {
    model::StreamState state;
    state.conversationId = "B";
    state.aggregateText = text;
    state.replyId = "agent-b";
    return state;
  };
  auto agentRow = [](const std::string& text) {
    auto agent = row("agent-b");
    agent.text = text;
    return agent;
  };
  configure = [&](FakeChatRepo& repo, int index) {
    // Index 0 is B here, because B is opened before A.
    if (index != 0) return;
    repo.rows.set({row("human-b")});
    repo.streamState.set(streamed("H"));
    repo.replying.set(true);
    repo.coming.set(true);
  };
  chat->connect("B");
  chat->connect("A");
  fake(1)->rows.set({row("a-1")});
  fake(1)->display.set(ChatDisplayState{.conversationId = "A", .messages = {row("a-1")}});
  // What the chat screen is handed while A is shown.
  std::vector<ChatDisplayState> shown;
  std::mutex shownMutex;
  platform::MutableStateStream<int> displays{0};
  const auto collector = callers.launch([&] {
    platform::collect(chat->displayState(), [&](const ChatDisplayState& display) {
      {
        // The display is stored before the count goes up, so whoever waits on displays finds it in
        // the list. The lock ends before the update, since the waiting predicates take the same
        // mutex through shownSoFar().
        std::lock_guard lock(shownMutex);
        shown.push_back(display);
      }
      displays.update([](int n) { return n + 1; });
    });
  });
  auto shownSoFar = [&] {
    std::lock_guard lock(shownMutex);
    return shown;
  };
  // Makes sure that collecting has begun before B's reply grows, and that the list is not empty
  // when back() is called on it below.
  bounded([&] { displays.waitUntil([](int n) { return n >= 1; }); });

  // B's reply goes on in its session: its stored rows and its stream grow.
  for (const std::string text : {"He", "Hel", "Hello"}) {
    fake(0)->streamState.set(streamed(text));
    fake(0)->rows.set({row("human-b"), agentRow(text)});
    fake(0)->display.set(ChatDisplayState{.conversationId = "B",
                                          .messages = {row("human-b"), agentRow(text)},
                                          .streamState = streamed(text)});
  }
  // A changes once more: everything shown up to then is A's alone.
  fake(1)->rows.set({row("a-1"), row("a-2")});
  // This last change of A marks the end of the stretch to check: once it has been shown, a display
  // of B that leaked through earlier would be in the list as well.
  fake(1)->display.set(ChatDisplayState{.conversationId = "A", .messages = {row("a-1"), row("a-2")}});
  bounded([&] {
    chat->messages().waitUntil([](const ChatRows& rows) { return rows.size() == 2; });
  });
  bounded([&] {
    // B's displays have two rows too, so a leaked one could also end this wait; the id check that
    // follows would then fail on it.
    displays.waitUntil([&](int) { return shownSoFar().back().messages.size() == 2; });
  });
  for (const auto& display : shownSoFar()) EXPECT_EQ(display.conversationId, "A");
  EXPECT_EQ(chat->messages().value(), (ChatRows{row("a-1"), row("a-2")}));
  // A streams nothing, so B's stream must not show here.
  EXPECT_EQ(chat->currentStreamState().value(), std::nullopt);
  const std::set<std::string> onlyB{"B"};
  bounded([&] {
    platform::first(chat->replyingConversationIds(), [&](const std::set<std::string>& ids) { return ids == onlyB; });
  });
  EXPECT_FALSE(sessionMade(0)->closed());

  // Back in B: the same session, with the reply as far as it has come.
  const auto rows = chat->connectWithSnapshot("B");
  EXPECT_EQ(madeCount(), 2);
  // The snapshot comes from the session that was kept, so it holds the last text, Hello, and not
  // the H that was there when B was left.
  EXPECT_EQ(rows, (std::vector<model::ChatMessage>{row("human-b"), agentRow("Hello")}));
  EXPECT_EQ(chat->currentStreamState().value(), streamed("Hello"));
  bounded([&] {
    displays.waitUntil([&](int) {
      const auto last = shownSoFar().back();
      return last.conversationId == "B" && last.streamState == streamed("Hello");
    });
  });
  // The collector refers to locals of this test, so it must have ended before they are destroyed;
  // the fixture would stop it too late.
  collector->cancelAndJoin();
  awaitQuiet();
}

// A send counts from sendStarting(), before any session exists, so the app does not look idle in
// between; hasActiveWork() has to include it. With no session, preparesTurns() still answers true.
TEST_F(ConcurrentChatRepoTest, ASendIsInFlightBetweenStartingAndStartedWithoutAnySession) {
  EXPECT_FALSE(chat->hasSendInFlight());
  EXPECT_FALSE(chat->hasActiveWork());
  chat->sendStarting();
  EXPECT_TRUE(chat->hasSendInFlight());
  EXPECT_TRUE(chat->hasActiveWork());
  chat->sendStarted();
  EXPECT_FALSE(chat->hasSendInFlight());
  EXPECT_TRUE(chat->preparesTurns());
}

TEST_F(ConcurrentChatRepoThreads, ForegroundRefreshResumesTheBackgroundAndRefreshesTheSelected) {
  chat->connect("A");
  chat->connect("B");
  // B is selected and is refreshed within the call, so its count is read directly. A is in the
  // background and is resumed by a task of its own, which has to be awaited.
  chat->refreshAfterForeground();
  EXPECT_EQ(fake(1)->count("refreshAfterForeground"), 1);
  fake(0)->awaitCall("resumeRetained");
  EXPECT_EQ(fake(0)->count("refreshAfterForeground"), 0);
  // Lets the first resumptions end, so that the second refresh does not meet sessions that are
  // still claimed.
  awaitQuiet();
  // Without a selection only the background sessions resume.
  chat->disconnect();
  chat->refreshAfterForeground();
  fake(1)->awaitCall("resumeRetained");
  // Still 1 from the first round: without being selected, B is resumed and not refreshed.
  EXPECT_EQ(fake(1)->count("refreshAfterForeground"), 1);
  awaitQuiet();
}

TEST_F(ConcurrentChatRepoThreads, ResetWhileSendingCancelsTheSendAndEmptiesTheRegistry) {
  chat->connect("A");
  fake(0)->sendGate.close();
  auto sending = callers.async([this] { send("A", "hello"); });
  // The send is now held inside the fake, so the reset meets a call that is really running and
  // must cancel it instead of waiting for the gate, which stays closed.
  fake(0)->sendGate.awaitEntered();
  chat->resetSessions();
  EXPECT_THROW(bounded([&] { sending.await(); }), platform::CancellationError);
  EXPECT_TRUE(registeredIds().empty());
  EXPECT_EQ(chat->selected().value(), nullptr);
  EXPECT_TRUE(sessionMade(0)->closed());
}

TEST_F(ConcurrentChatRepoThreads, AFailedRetirementIsReportedOnceAndTheNextAccessChangeStillRetires) {
  // Shared with the sessions: a close may still run while the test ends.
  auto closes = std::make_shared<platform::MutableStateStream<int>>(0);
  onClose = [closes] {
    // The update gives back the new count, so the first close, that of A, throws and the later
    // close of B passes.
    if (closes->update([](int n) { return n + 1; }) == 1) throw std::runtime_error("close failed");
  };
  chat->connect("A");
  access.set(testing::spaceReady("account-2"));
  // The error text is stored before this count goes up, so front() has an entry once the wait is
  // over.
  bounded([&] { reporting->count.waitUntil([](int n) { return n >= 1; }); });
  {
    std::lock_guard lock(reporting->mutex);
    EXPECT_EQ(reporting->captured.front(), "close failed");
  }
  // The registry empties although A's callback threw: a failed close does not keep the session
  // registered.
  awaitRegistry({});
  chat->connect("B");
  // Shows that the failure did not end the watching of access changes: this one must retire B just
  // as the one before retired A.
  access.set(testing::spaceReady("account-3"));
  awaitRegistry({});
  fake(1)->awaitCall("interrupt:app_termination");
  // Wait for B's close before reading the error count, or a second report could still be on its
  // way.
  bounded([&] { closes->waitUntil([](int n) { return n >= 2; }); });
  EXPECT_EQ(reporting->count.value(), 1);
}

// An uninterruptible call into the runner library as the wiring makes it: the call runs on a
// thread of its own and the caller waits cancellably; a cancelled caller abandons it.
class HeldRunnerCall {
 public:
  // The thread waits for released_, so it has to be released before the join, which would
  // otherwise hang when a test ends early.
  ~HeldRunnerCall() {
    release();
    if (thread_.joinable()) thread_.join();
  }
  // Good for one call per object, since a second would assign over a thread that is still
  // joinable. The thread uses this object, which therefore has to outlive it; the destructor sees
  // to that by joining.
  void call() {
    // Shared with the thread because a cancelled caller leaves this method while the thread still
    // has to set the flag.
    auto finished = std::make_shared<platform::MutableStateStream<bool>>(false);
    thread_ = std::thread([this, finished] {
      std::unique_lock lock(mutex_);
      entered_ = true;
      changed_.notify_all();
      // The wait gives up the mutex, so awaitEntered() and release() can get in while the call is
      // held.
      changed_.wait(lock, [this] { return released_; });
      finished->set(true);
    });
    finished->waitUntil([](bool f) { return f; });
  }
  void awaitEntered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  // The flag stays set, so a release before the call lets it through at once, and releasing twice
  // does no harm.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
  std::thread thread_;
};

TEST_F(ConcurrentChatRepoThreads, ClosingAConversationStuckInARunnerCallFreezesNoOtherChat) {
  HeldRunnerCall runner;
  configure = [&runner](FakeChatRepo& repo, int index) {
    // Only the first session, A, gets the held call, so B can connect while A's call is still
    // stuck.
    if (index == 0) repo.onConnect = [&runner](const std::string&) { runner.call(); };
  };
  auto opening = callers.async([this] { chat->connect("A"); });
  runner.awaitEntered();
  // The runner call has not been released yet, so the close must return without it: it cancels the
  // waiting open and leaves the thread behind.
  bounded([&] { chat->closeConversation("A"); });
  EXPECT_TRUE(sessionMade(0)->closed());
  EXPECT_THROW(bounded([&] { opening.await(); }), platform::CancellationError);
  // The real question of the test: with A's call still held, another conversation must open within
  // the bound.
  bounded([&] { chat->connect("B"); });
  EXPECT_EQ(registeredIds(), (std::vector<std::string>{"B"}));
  runner.release();
}

}  // namespace
}  // namespace vorla::chat::concurrent_chat_repo_test
