// The draft repository over a fake store, on virtual time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/async/channel.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/text/utf16.hpp"
#include "shared/chat/chat_draft_repo.hpp"

namespace vorla::chat::chat_draft_repo_test {
namespace {

using namespace std::chrono_literals;
using model::AccountAccessState;
using model::account_access::SpaceReady;

// The account and space ids reappear in CachedDrafts. Drafts stored under another space than the
// owner's are not opened.
const SpaceReady kAda{"ada", "key-a", "space-a"};
const SpaceReady kBob{"bob", "key-b", "space-b"};

// Records what the repository asks of its store; its methods lock because writes arrive from other
// threads. Written drafts are not read back: readDrafts() returns only what a test has put into
// `stored`, so a restart has to be staged by hand.
class FakeStore : public IChatDraftStore {
 public:
  std::optional<CachedDrafts> readDrafts(const SpaceReady& owner) override {
    std::lock_guard lock(mutex);
    reads.push_back(owner.accountId);
    return stored;
  }
  void writeDrafts(const SpaceReady& owner, const ChatDraftMap& drafts) override {
    bool fail = false;
    {
      std::lock_guard lock(mutex);
      // Logged before the failure is thrown, so awaitWrites() counts attempts, including failed
      // ones.
      writes.push_back({owner, drafts});
      fail = failWrites;
    }
    written.notify_all();
    if (fail) throw platform::IoError("disk full");
  }
  // Waits (at most ten seconds) until `count` writes were made; returns them.
  std::vector<std::pair<SpaceReady, ChatDraftMap>> awaitWrites(std::size_t count) {
    std::unique_lock lock(mutex);
    // On a timeout this returns the writes made so far instead of failing, so callers check the
    // size themselves.
    written.wait_for(lock, std::chrono::seconds(10), [&] { return writes.size() >= count; });
    return writes;
  }
  std::vector<std::pair<SpaceReady, ChatDraftMap>> writtenSoFar() {
    std::lock_guard lock(mutex);
    return writes;
  }

  std::mutex mutex;
  std::condition_variable written;
  std::optional<CachedDrafts> stored;
  std::vector<std::string> reads;
  std::vector<std::pair<SpaceReady, ChatDraftMap>> writes;
  bool failWrites = false;
};

// In the draft maps this slot has the key "conversation:" followed by the id, which several tests
// use to look into a session or a write.
ChatDraftSlot conversation(const std::string& id) { return {ChatDraftSlot::Conversation{id}}; }
// The cursor stands at 1. The time of a kept draft comes from the repository's `now` at put() and
// not from this value.
ChatDraft typed(std::string text) { return {std::move(text), 1, {}, 0}; }

// Two times run separately here: `clock` is virtual and drives the write delay, while `now` is the
// time stamped on drafts. Moving one does not move the other.
class ChatDraftRepoTest : public ::testing::Test {
 protected:
  ~ChatDraftRepoTest() override {
    // Ended and joined while the members still exist, because the repository's jobs on this scope
    // can use the store, `now` and the repository itself.
    scope.cancel();
    scope.join();
  }
  ChatDraftRepo& start(const SpaceReady& owner = kAda) {
    access.set(std::make_shared<const AccountAccessState>(owner));
    repo = std::make_unique<ChatDraftRepo>(store, access.asStateStream(), listed, scope, [this] { return now; });
    // The owner opens on another thread. A put for an owner who is not open is dropped, so start()
    // must not return earlier.
    repo->owner().waitUntil([&](const auto& o) { return o == owner; });
    return *repo;
  }
  void switchTo(const SpaceReady& owner) { access.set(std::make_shared<const AccountAccessState>(owner)); }

  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  platform::MutableStateStream<account::AccountAccessStatePtr> access{
      std::make_shared<const AccountAccessState>(model::account_access::Revoked{})};
  // Every listing reaches the repository, none conflated away.
  platform::Channel<ListedConversations> listings{platform::kUnlimited};
  platform::Flow<ListedConversations> listed = listings.receiveAsFlow();
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::int64_t now = 1000;
  std::unique_ptr<ChatDraftRepo> repo;
};

TEST_F(ChatDraftRepoTest, KeepsTextsOfAnyLengthAndClearsEmptyOnes) {
  auto& drafts = start();
  // Far past what one message may hold: a draft being shortened is still the user's.
  const std::string longText(200'000, 'x');
  drafts.put(kAda, conversation("a"), typed(longText));
  EXPECT_EQ(drafts.draft(kAda, conversation("a"))->text, longText);
  EXPECT_EQ(drafts.draft(kAda, conversation("a"))->updatedAt, 1000);
  std::string pairs;
  // Each emoji is four bytes in UTF-8 and a surrogate pair in UTF-16, so the text holds 40,004
  // bytes or 20,002 units.
  for (int i = 0; i < 10'001; ++i) pairs += "\xF0\x9F\x98\x80";
  drafts.put(kAda, conversation("b"), typed(pairs));
  EXPECT_EQ(drafts.draft(kAda, conversation("b"))->text, pairs);
  // An empty text removes a draft just as none does; nothing empty is kept.
  drafts.put(kAda, conversation("b"), typed(""));
  EXPECT_EQ(drafts.draft(kAda, conversation("b")), std::nullopt);
  drafts.put(kAda, conversation("a"), std::nullopt);
  EXPECT_EQ(drafts.draft(kAda, conversation("a")), std::nullopt);
}

// A restart: what one repository wrote, read back in the stored form by a new one.
TEST_F(ChatDraftRepoTest, ADraftOfMoreThanTwentyThousandUnitsIsKeptAcrossARestart) {
  auto& drafts = start();
  // The first letter takes two bytes but one UTF-16 unit, so byte and unit counts differ by one.
  // At 90,000 bytes or more, the text is well above 20,000 units and the cursor at 30,000 lies
  // inside it.
  std::string text = "\xC3\xA9 ";
  while (text.size() < 90'000) text += "A long draft being shortened, line after line.\n";
  ChatDraft draft{text, 30'000, {}, 0};
  drafts.put(kAda, conversation("a"), draft);
  drafts.put(kAda, ChatDraftSlot{ChatDraftSlot::NewChat{}}, typed("short"));
  // The write timer is set on another thread. Advancing the clock before it exists would not count
  // towards its delay, and the write would never come due.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(ChatDraftRepo::WRITE_DELAY);
  const auto writes = store->awaitWrites(1);
  ASSERT_EQ(writes.size(), 1u);
  // The fake store hands over plain objects, so the drafts are taken through their stored form and
  // back here; otherwise a loss in the encoding would go unnoticed.
  const auto stored = decodeCachedDrafts(encodeCachedDrafts(CachedDrafts{"ada", "space-a", writes[0].second}));
  ASSERT_TRUE(stored.has_value());

  auto reloaded = std::make_shared<FakeStore>();
  reloaded->stored = stored;
  platform::Channel<ListedConversations> noListings{platform::kUnlimited};
  auto restartScope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  struct Stop {
    platform::Scope& scope;
    ~Stop() {
      scope.cancel();
      scope.join();
    }
  };
  ChatDraftRepo restarted(reloaded, access.asStateStream(), noListings.receiveAsFlow(), restartScope,
                          [] { return std::int64_t{5000}; });
  // Declared after the repository and so destroyed before it, which ends its jobs first, also when
  // a failed ASSERT leaves the test early.
  const Stop stop{restartScope};
  restarted.owner().waitUntil([](const auto& o) { return o == kAda; });
  const auto kept = restarted.draft(kAda, conversation("a"));
  ASSERT_TRUE(kept.has_value());
  EXPECT_GT(platform::utf16Length(kept->text), 20'000u);
  EXPECT_EQ(kept->text, text);
  EXPECT_EQ(kept->cursor, 30'000);
  // The second repository's time is 5000, so 1000 shows that loading keeps the stored time.
  EXPECT_EQ(kept->updatedAt, 1000);
  EXPECT_EQ(restarted.draft(kAda, ChatDraftSlot{ChatDraftSlot::NewChat{}})->text, "short");
}

TEST_F(ChatDraftRepoTest, UnchangedDraftsAndForeignOwnersChangeNothing) {
  auto& drafts = start();
  drafts.put(kAda, conversation("a"), typed("hello"));
  const auto session = drafts.session();
  now = 2000;
  drafts.put(kAda, conversation("a"), typed("hello"));
  drafts.put(kAda, conversation("missing"), std::nullopt);
  drafts.put(kBob, conversation("a"), typed("other"));
  // An equal session shows that none of the three puts changed anything: the same text, the
  // removal of a missing draft and a put for an owner who is not open. The draft also keeps 1000
  // although `now` had moved to 2000.
  EXPECT_EQ(drafts.session(), session);
  EXPECT_EQ(drafts.draft(kAda, conversation("a"))->updatedAt, 1000);
  EXPECT_EQ(drafts.draft(kBob, conversation("a")), std::nullopt);
}

TEST_F(ChatDraftRepoTest, TheFiftyFirstDraftEvictsTheOldest) {
  auto& drafts = start();
  // The times run from 1000 for c0 to 1049 for c49, which fills the limit of 50 exactly.
  for (int i = 0; i < 50; ++i) {
    now = 1000 + i;
    drafts.put(kAda, conversation("c" + std::to_string(i)), typed("t"));
  }
  // Rewriting an old draft moves its time, not its place.
  now = 5000;
  drafts.put(kAda, conversation("c0"), typed("newer"));
  now = 6000;
  drafts.put(kAda, conversation("c50"), typed("t"));
  const auto session = drafts.session();
  EXPECT_EQ(session->drafts.size(), 50u);
  // Eviction goes by time and not by place: c0 still stood first but had been renewed at 5000,
  // which left c1 with 1001 as the oldest.
  EXPECT_EQ(drafts.draft(kAda, conversation("c1")), std::nullopt);
  EXPECT_TRUE(drafts.draft(kAda, conversation("c50")).has_value());
  // Bounding rebuilds the map newest first.
  EXPECT_EQ(session->drafts.entries().front().first, "conversation:c50");
  EXPECT_EQ(session->drafts.entries()[1].first, "conversation:c0");
}

TEST_F(ChatDraftRepoTest, ABatchOfChangesIsWrittenOnceAfterTheDelay) {
  auto& drafts = start();
  drafts.put(kAda, conversation("a"), typed("h"));
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(50ms);
  drafts.put(kAda, conversation("a"), typed("he"));
  clock->advanceBy(50ms);
  drafts.put(kAda, conversation("a"), typed("hey"));
  clock->advanceBy(399ms);
  // The delay runs from the first change and is not restarted by later ones: 50 + 50 + 399 makes
  // 499 ms without a write, and the next millisecond brings it. Restarted by the last put, it
  // would have 400 ms behind it at that point.
  EXPECT_TRUE(store->writtenSoFar().empty());
  clock->advanceBy(1ms);
  const auto writes = store->awaitWrites(1);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].first, kAda);
  EXPECT_EQ(writes[0].second.at("conversation:a").text, "hey");
}

TEST_F(ChatDraftRepoTest, ADifferentAccessHidesTheDraftsAtOnce) {
  store->stored = CachedDrafts{"bob", "space-b", {}};
  auto& drafts = start();
  drafts.put(kAda, conversation("a"), typed("ada's"));
  switchTo(kBob);
  // Ada's drafts are gone the moment the access changes; Bob's session may or may not have
  // opened by now (the follower runs on its own thread), but Ada's is never shown again.
  EXPECT_EQ(drafts.draft(kAda, conversation("a")), std::nullopt);
  EXPECT_NE(drafts.openOwner(), std::optional<DraftOwner>(kAda));
  drafts.awaitAgreement();
  repo->owner().waitUntil([](const auto& o) { return o == kBob; });
  EXPECT_EQ(drafts.openOwner(), kBob);
}

TEST_F(ChatDraftRepoTest, StoredDraftsOfAnotherPersonalSpaceOpenEmpty) {
  ChatDraftMap stored;
  stored.put("conversation:a", typed("kept"));
  stored.put("conversation:empty", typed(""));
  store->stored = CachedDrafts{"ada", "another-space", stored};
  auto& drafts = start();
  EXPECT_EQ(drafts.draft(kAda, conversation("a")), std::nullopt);
  // The same drafts, now under Ada's own space. The detour through Bob closes her session, so that
  // returning to her reads the store again.
  store->stored->personalSpaceId = "space-a";
  switchTo(kBob);
  repo->owner().waitUntil([](const auto& o) { return o == kBob; });
  switchTo(kAda);
  repo->owner().waitUntil([](const auto& o) { return o == kAda; });
  EXPECT_EQ(drafts.draft(kAda, conversation("a"))->text, "kept");
  // Two drafts were stored, but the one with an empty text is left out on loading.
  EXPECT_EQ(drafts.session()->drafts.size(), 1u);
}

TEST_F(ChatDraftRepoTest, ConversationsGoneFromTheLoadedListLoseTheirDrafts) {
  auto& drafts = start();
  for (const char* id : {"a", "b", "c", "never-shown"}) drafts.put(kAda, conversation(id), typed(id));
  // This full list establishes that a, b and c exist; the last one lacks c, and only then does c
  // lose its draft. "never-shown" is in none of the lists, so its absence does not count as a
  // removal.
  listings.trySend(ListedConversations{kAda, {"a", "b", "c"}, true});
  // A list that is not fully loaded removes nothing: "b" survives it.
  listings.trySend(ListedConversations{kAda, {"a"}, false});
  listings.trySend(ListedConversations{kAda, {"a", "b"}, true});
  // Lists are handled in the order sent. Once c is gone the last one has been applied, and the
  // survivors can be checked without a further wait.
  platform::Scope::create()
      .async([&] {
        platform::withTimeout(10s, [&] {
          drafts.sessions().waitUntil([](const auto& session) { return session && !session->drafts.find("conversation:c"); });
        });
      })
      .await();
  for (const char* kept : {"a", "b", "never-shown"}) EXPECT_TRUE(drafts.draft(kAda, conversation(kept)).has_value()) << kept;
}

TEST_F(ChatDraftRepoTest, AFailedWriteIsRepeatedWithTheNextChange) {
  store->failWrites = true;
  auto& drafts = start();
  drafts.put(kAda, conversation("a"), typed("one"));
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(500ms);
  // Met by the failed attempt, so the failure is switched off only after it has been used.
  store->awaitWrites(1);
  {
    // The writing thread reads the flag under the same mutex.
    std::lock_guard lock(store->mutex);
    store->failWrites = false;
  }
  drafts.put(kAda, conversation("b"), typed("two"));
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(500ms);
  const auto writes = store->awaitWrites(2);
  ASSERT_EQ(writes.size(), 2u);
  // A write carries the whole map and not just the change, so the draft from the failed write is
  // stored along with the new one.
  EXPECT_EQ(writes[1].second.size(), 2u);
}

}  // namespace
}  // namespace vorla::chat::chat_draft_repo_test

namespace vorla::chat::chat_draft_repo_test {
namespace {

class ChatDraftRepoThreads : public ChatDraftRepoTest {};

TEST_F(ChatDraftRepoThreads, ConcurrentPutsAreAppliedOneAfterAnother) {
  auto& drafts = start();
  std::vector<std::thread> typists;
  // Eight threads with five slots each make 40 different drafts, below the limit of 50, so a
  // missing one would mean a lost put and not an eviction.
  for (int t = 0; t < 8; ++t) {
    typists.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) drafts.put(kAda, conversation(std::to_string(t) + "-" + std::to_string(i)), typed("x"));
    });
  }
  for (auto& typist : typists) typist.join();
  const auto session = drafts.session();
  EXPECT_EQ(session->drafts.size(), 40u);
  // The revision rises by one for each put that changes something, and all 40 do.
  EXPECT_EQ(session->revision, 40);
}

// The quit ends the scopes of the process's objects at once: a change still waiting for its
// write, or one another task makes as its own scope ends, is written before they have ended.
TEST_F(ChatDraftRepoThreads, ChangesNotYetWrittenWhenTheScopeEndsAreWrittenThen) {
  struct Row {
    const char* name;
    bool madeAsTheScopeEnds;
  };
  for (const Row& row : {Row{"waiting for the delay", false}, Row{"made as the scope ends", true}}) {
    SCOPED_TRACE(row.name);
    // Each row builds its own store and repository. The fixture's own repository stays unset
    // because start() is not called.
    auto written = std::make_shared<FakeStore>();
    // The repository's scope and another beside it, both under one that the quit cancels.
    auto graph = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
    access.set(std::make_shared<const AccountAccessState>(kAda));
    ChatDraftRepo drafts(written, access.asStateStream(), listed, platform::Scope::child(graph.job()), [] {
      return std::int64_t{1000};
    });
    drafts.owner().waitUntil([](const auto& o) { return o == kAda; });
    drafts.put(kAda, conversation("a"), typed("Ben round 3 typed"));
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    clock->advanceBy(ChatDraftRepo::WRITE_DELAY);
    // With this first write done, the text checked at the end can only come from a later one.
    ASSERT_EQ(written->awaitWrites(1).size(), 1u);

    const ChatDraft last = typed("Ben round 3 typed before quit");
    if (row.madeAsTheScopeEnds) {
      // The atomic start matters: the body runs even when the cancellation arrives before the task
      // has begun, so its put is certain to be made.
      platform::Scope::child(graph.job()).launch(
          [&] {
            try {
              // The hour is never waited out. The delay ends by the cancellation, which places the
              // put at the moment the scopes are ending.
              platform::delay(std::chrono::hours(1));
            } catch (...) {
              drafts.put(kAda, conversation("a"), last);
              // Passed on so that the task still ends as cancelled after making its change.
              throw;
            }
          },
          platform::Start::Atomic);
    } else {
      drafts.put(kAda, conversation("a"), last);
    }
    // The virtual clock is not advanced after the last put, so the write delay cannot run out and
    // only the ending scope can bring the write.
    graph.cancel();
    // Joining covers the repository's final write as well, so the log can be read at once without
    // awaitWrites().
    graph.job()->joinNonCancellable();
    const auto writes = written->writtenSoFar();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().second.at("conversation:a").text, last.text);
  }
}

}  // namespace
}  // namespace vorla::chat::chat_draft_repo_test
