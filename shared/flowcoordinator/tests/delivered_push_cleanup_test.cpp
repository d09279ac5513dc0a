// The clean-up of delivered notifications: when the account watch removes them all, which ids
// count as open, and the two watchers over live flow states.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/coordinator/delivered_push_cleanup.hpp"

namespace vorla::flowcoordinator::delivered_push_cleanup_test {
namespace {

using namespace std::chrono_literals;
using AccessPtr = std::shared_ptr<const model::AccountAccessState>;

// Key and space are fixed, so two ready states differ by their account alone.
AccessPtr ready(const std::string& account) {
  return std::make_shared<const model::AccountAccessState>(model::account_access::SpaceReady{account, "key", "space"});
}
AccessPtr revoked() { return std::make_shared<const model::AccountAccessState>(model::account_access::Revoked{}); }
// Also the starting value of the fixture's access stream: no account is followed yet and nothing
// has been revoked.
AccessPtr unavailable() {
  return std::make_shared<const model::AccountAccessState>(
      model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED});
}

// The watch remembers the last ready account and answers true when delivered notifications must
// go. In "unavailable keeps the account it follows" the states a, unavailable, b give false,
// false, true, because unavailable does not erase a. In a, revoked, b the revocation already
// answers true and forgets a, so b counts as a first account and gives false.
TEST(PushAccountWatchTest, RemovesAllOnlyOnASwitchOrARevocation) {
  struct Case {
    const char* name;
    std::vector<AccessPtr> states;
    std::vector<bool> expected;
  };
  const std::vector<Case> cases = {
      {"first ready, then another account", {ready("a"), ready("b")}, {false, true}},
      {"the same account again", {ready("a"), ready("a")}, {false, false}},
      {"revoked before any ready, then ready", {revoked(), ready("b")}, {true, false}},
      {"unavailable between two readies of one account", {ready("a"), unavailable(), ready("a")}, {false, false, false}},
      {"unavailable keeps the account it follows", {ready("a"), unavailable(), ready("b")}, {false, false, true}},
      {"ready, revoked, ready of another", {ready("a"), revoked(), ready("b")}, {false, true, false}},
  };
  for (const auto& c : cases) {
    // A new watch for each row, since its memory of the account would otherwise leak into the next
    // one.
    PushAccountWatch watch;
    std::vector<bool> results;
    for (const auto& state : c.states) results.push_back(watch.onAccessState(*state));
    EXPECT_EQ(results, c.expected) << c.name;
  }
}

// An object counts as open when the user can see it, not when the state merely mentions it. The
// feed may keep the key of a note that is no longer in focus, and the chat state may hold a
// conversation while the chat is hidden; neither counts. A new chat has no conversation id yet and
// so adds nothing.
TEST(OpenPushObjectsTest, CountsAFocusedNoteAndAShownChat) {
  const NoteKey note{"space", "note-1"};
  ChatFlowState chatting;
  chatting.currentStep = ChatFlowStep::CHATTING;
  chatting.conversationId = "conv-1";
  struct Case {
    const char* name;
    NotesFlowState notes;
    ChatFlowState chat;
    bool shown;
    std::set<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"nothing open", {}, {}, false, {}},
      {"a note in focus", {NotesFlowStep::FOCUS, note}, {}, false, {"note-1"}},
      {"the feed remembering a note", {NotesFlowStep::FEED, note}, {}, false, {}},
      {"a shown chat", {}, chatting, true, {"conv-1"}},
      {"a hidden chat", {}, chatting, false, {}},
      {"a shown new chat without a conversation", {}, ChatFlowState{}, true, {}},
      {"a note and a chat", {NotesFlowStep::FOCUS, note}, chatting, true, {"note-1", "conv-1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(openPushObjects(c.notes, c.chat, c.shown), c.expected) << c.name;
  // A one-way difference from the earlier set to the later one: {a} to {a, b} gives b, while going
  // back gives nothing, because closing an object removes no notification.
  EXPECT_EQ(newlyOpened({"a"}, {"a", "b"}), std::vector<std::string>{"b"});
  EXPECT_TRUE(newlyOpened({"a", "b"}, {"a"}).empty());
}

// What the callbacks were called with, in order; "*" for cancelAll.
class Calls {
 public:
  // Runs on the watchers' tasks while the test thread waits, hence the lock and the wake-up.
  void add(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    changed_.notify_all();
  }
  // The calls once there are `count`; fails the test after ten seconds.
  std::vector<std::string> awaitCount(std::size_t count) {
    std::unique_lock lock(mutex_);
    // EXPECT and not ASSERT, because a gtest ASSERT can only be used in a function returning void.
    // After a timeout the calls so far are still returned.
    EXPECT_TRUE(changed_.wait_for(lock, 10s, [&] { return calls_.size() >= count; })) << "calls: " << calls_.size();
    // Returns a copy of the whole list, which may be longer than `count`, so a surplus call shows
    // up in the caller's comparison.
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

// The chat coordinator is built with the scope, so scope must stay declared above it.
struct CleanupFixture {
  platform::Scope scope = platform::Scope::create();
  platform::MutableStateStream<AccessPtr> access{unavailable()};
  NotesFlowCoordinator notes;
  ChatFlowCoordinator chat{std::nullopt, scope};
  Calls calls;

  CleanupFixture() {
    // A local that is gone when the constructor returns. The watchers live on in the scope, so the
    // tests depend on them holding what they need without this object.
    DeliveredPushCleanup cleanup(scope, access.asStateStream(), notes.state(), chat.state(), chat.isShown(),
                                 [this] { calls.add("*"); }, [this](const std::string& id) { calls.add(id); });
    cleanup.start();
  }
  // The callbacks write to calls through this, so the watchers must have ended before the members
  // are destroyed.
  ~CleanupFixture() {
    scope.cancel();
    scope.join();
  }
};

// Each step ends in a call the test waits for: states that call nothing may be conflated away
// before the watchers see them (the table tests above cover those sequences).
TEST(DeliveredPushCleanupThreads, EveryRevocationRemovesAll) {
  CleanupFixture f;
  f.access.set(ready("a"));
  f.access.set(revoked());
  // Holds even if ready("a") was conflated away, since a revocation removes all without any
  // account before it.
  EXPECT_EQ(f.calls.awaitCount(1), std::vector<std::string>{"*"});
  f.access.set(ready("b"));
  f.access.set(revoked());
  EXPECT_EQ(f.calls.awaitCount(2), (std::vector<std::string>{"*", "*"}));
}

TEST(DeliveredPushCleanupThreads, RemovesWhatIsOpenedOncePerOpening) {
  CleanupFixture f;
  const NoteKey note{"space", "note-1"};
  f.notes.openNote(note);
  EXPECT_EQ(f.calls.awaitCount(1), std::vector<std::string>{"note-1"});
  // Other flow fields change while the note stays open, and a chat opens: only the chat's id.
  f.chat.startNewChat(false, std::nullopt, true);
  f.chat.selectConversation("conv-1", std::nullopt, std::nullopt, true);
  // note-1 is still open here but was open before as well, so it gets no second call.
  EXPECT_EQ(f.calls.awaitCount(2), (std::vector<std::string>{"note-1", "conv-1"}));
  // Another note, then the first again: each opening removes its own.
  f.notes.openNote(NoteKey{"space", "note-2"});
  // The wait matters for the next step: were note-2 conflated away, the watcher would go from
  // note-1 to note-1 and see no new opening.
  EXPECT_EQ(f.calls.awaitCount(3).back(), "note-2");
  f.notes.openNote(note);
  EXPECT_EQ(f.calls.awaitCount(4), (std::vector<std::string>{"note-1", "conv-1", "note-2", "note-1"}));
}

// Builds its own streams because the fixture starts with nothing open, and here the note and the
// chat must be open before start() is called.
TEST(DeliveredPushCleanupThreads, WhatIsOpenAtTheStartAndTwoAtOnceEachGetACall) {
  platform::Scope scope = platform::Scope::create();
  platform::MutableStateStream<AccessPtr> access{ready("a")};
  platform::MutableStateStream<NotesFlowState> notes{NotesFlowState{NotesFlowStep::FOCUS, NoteKey{"s", "note-9"}}};
  ChatFlowState chat;
  chat.currentStep = ChatFlowStep::CHATTING;
  chat.conversationId = "conv-9";
  platform::MutableStateStream<ChatFlowState> chatState{chat};
  platform::MutableStateStream<bool> shown{true};
  Calls calls;
  DeliveredPushCleanup cleanup(scope, access.asStateStream(), notes.asStateStream(), chatState.asStateStream(),
                               shown.asStateStream(), [&] { calls.add("*"); },
                               [&](const std::string& id) { calls.add(id); });
  // The first state is compared with an empty set, so whatever is already open counts as newly
  // opened.
  cleanup.start();
  auto seen = calls.awaitCount(2);
  // Sorted so that the test does not depend on the order of two ids opened together.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"conv-9", "note-9"}));
  // The first ready account removed nothing; a revocation does.
  access.set(revoked());
  EXPECT_EQ(calls.awaitCount(3).back(), "*");
  // The callbacks hold calls by reference, so the watchers are ended before the locals go out of
  // scope.
  scope.cancel();
  scope.join();
}

}  // namespace
}  // namespace vorla::flowcoordinator::delivered_push_cleanup_test
