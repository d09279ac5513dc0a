/*
 * Checks how the watcher compares the revisions on show with those the backend lists, and what it
 * calls back on a difference. The fixture's callbacks write their steps into one Log, and the
 * tests assert on that text and its order. The first group calls listAndRefresh directly; the
 * others start follow, which works on other threads with a virtual clock, so they wait for a log
 * entry and a pending timer before they move the time. With a ScriptedFeed, the test plays the
 * change signals itself. The scope has to be cancelled and joined before anything the callbacks
 * use is destroyed.
 */
#include "shared/space/shared_space_watcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/async/channel.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"

namespace vorla::space::shared_space_watcher_test {
namespace {

using namespace std::chrono_literals;
using Revisions = SharedSpaceWatcher::Revisions;
using Listing = SharedSpaceWatcher::Listing;

const std::string kAccount = "account";

// No revision before means the conversation was created, and none after means it was deleted.
OwnWrite rootWrite(const std::string& space, const std::string& id, std::optional<std::int64_t> before,
                   std::optional<std::int64_t> after) {
  return OwnWrite{OwnRootWrite{space, id, before, after}};
}

// What the watcher did, in order, with waits for a count of entries (bounded in real time).
class Log {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    changed_.notify_all();
  }
  // Returns a copy, so a test can walk through it while the watcher goes on adding.
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::size_t count(const std::string& entry) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry));
  }
  // Holds as soon as there are at least n entries, so a test that needs an exact number compares
  // count() as well. The ten seconds are real time and do not depend on the virtual clock; running
  // out gives false.
  bool awaitCount(const std::string& entry, std::size_t n) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] {
      return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry)) >= n;
    });
  }
  // Counts start again from zero, so later awaitCount calls refer to entries added after this.
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> entries_;
};

// A feed whose every subscription plays what the test sends it: a signal, its end, or a failure.
class ScriptedFeed final : public SpaceChangeFeed {
 public:
  // End lets the stream finish normally, while Fail makes it throw. The watcher sees these as two
  // different ways of losing a subscription.
  struct End {};
  struct Fail {};
  using Step = std::variant<SpaceChangeSignal, End, Fail>;
  struct Subscription {
    std::vector<std::string> spaceIds;
    // Unlimited, so a test can send several steps at once without waiting for the watcher to take
    // them.
    std::shared_ptr<platform::Channel<Step>> steps = std::make_shared<platform::Channel<Step>>(platform::kUnlimited);
  };

  // The subscription is registered when the flow is asked for, not when it is collected. Steps
  // sent in between wait in the channel, which the flow keeps alive through its shared pointer.
  platform::Flow<SpaceChangeSignal> changes(std::string, std::vector<std::string> spaceIds) const override {
    auto subscription = std::make_shared<Subscription>();
    subscription->spaceIds = std::move(spaceIds);
    {
      std::lock_guard lock(mutex_);
      subscriptions_.push_back(subscription);
      changed_.notify_all();
    }
    return platform::Flow<SpaceChangeSignal>([subscription](const platform::Flow<SpaceChangeSignal>::Emit& emit) {
      for (;;) {
        Step step = subscription->steps->receive();
        if (std::holds_alternative<End>(step)) return;
        if (std::holds_alternative<Fail>(step)) throw platform::IllegalStateError("channel error");
        emit(std::get<SpaceChangeSignal>(step));
      }
    });
  }

  // The n-th subscription (from 1), once it was made.
  std::shared_ptr<Subscription> await(std::size_t n) const {
    std::unique_lock lock(mutex_);
    // Gives null when the subscription does not come within ten seconds, which is why callers
    // assert on the result before they use it.
    if (!changed_.wait_for(lock, 10s, [&] { return subscriptions_.size() >= n; })) return nullptr;
    return subscriptions_[n - 1];
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return subscriptions_.size();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<std::shared_ptr<Subscription>> subscriptions_;
};

SpaceChangeSignal joined() { return {space_change_signal::Joined{}}; }
SpaceChangeSignal changed(const std::string& space) { return {space_change_signal::Changed{space, 1}}; }

class SharedSpaceWatcherTest : public ::testing::Test {
 protected:
  // Runs after the locals of the test body are gone. A test whose callbacks or flows use its own
  // locals therefore has to call stop() itself before it returns.
  void TearDown() override { stop(); }
  // Ends the watcher's work before what its callbacks use goes.
  void stop() {
    // Cancelling just asks the work to end; the join waits until the callbacks have really
    // returned.
    scope.cancel();
    scope.join();
  }

  // Replaces the watcher, so calling it again starts with no remembered listing and no own writes.
  // Without a feed the watcher lists at intervals.
  void build(std::shared_ptr<const SpaceChangeFeed> feed = nullptr) {
    watcher = std::make_unique<SharedSpaceWatcher>(SharedSpaceWatcher::Collaborators{
        .target = [this]() -> std::optional<WatchedSpace> {
          log.add("target");
          std::lock_guard lock(mutex);
          return watched;
        },
        .directory =
            [this](const std::string& account, const std::string& space) {
              // Logged before the listing can fail, so failed attempts are counted too.
              log.add("list " + space + (account == kAccount ? "" : " for " + account));
              // Runs without the mutex, so the hook may block or call the watcher while the test
              // changes what is shown.
              if (duringListing) duringListing(space);
              std::lock_guard lock(mutex);
              // Makes the next listings fail, as many as the test set, and lets those after them
              // succeed.
              if (listerFailures > 0) {
                --listerFailures;
                throw platform::IllegalStateError("conversation_revisions answered 500");
              }
              // A space the test never filled is listed as empty, not as an error.
              return backend[space];
            },
        .onConversationChanged =
            [this](const std::string& id, std::int64_t root) {
              // Logged before the failure, so a callback that throws still leaves its entry.
              log.add("changed " + id + " " + std::to_string(root));
              if (failing.count(id) != 0) throw platform::IllegalStateError("history of " + id);
            },
        .onSpaceChanged =
            [this](const Listing& listing) {
              log.add("space");
              spaceChanged.push_back(listing);
            },
        .scope = scope,
        .feed = std::move(feed),
        .onFailure =
            [this](std::exception_ptr failure) { log.add("failure " + platform::messageOf(failure).value_or("")); },
        .onAuthority = [this](const AuthorityEvent& event) { log.add("authority " + event.toText()); },
        .onCommit = [this](const std::string&, const std::string& space) { log.add("commit " + space); },
        .intervalMs = 3000,
        .maxBackoffMs = 30000});
  }

  // Replaces the whole set of shown spaces. The watcher notices when it next asks for its target.
  void show(Listing shown) {
    WatchedSpace next{kAccount, {}};
    for (const auto& [space, revisions] : shown) {
      KnownRevisions known;
      for (const auto& [id, entry] : revisions) known.put(id, entry);
      next.shown.put(space, known);
    }
    std::lock_guard lock(mutex);
    watched = std::move(next);
  }
  // Keeps the listings and the change callbacks, and drops target, failure, authority and commit
  // entries, whose timing is of no interest to these comparisons.
  std::vector<std::string> listings() const {
    std::vector<std::string> out;
    for (const std::string& entry : log.entries()) {
      if (entry.rfind("list ", 0) == 0 || entry.rfind("changed ", 0) == 0 || entry == "space") out.push_back(entry);
    }
    return out;
  }

  // Stands still until a test advances it, so pauses of hours cost no real time. It is declared
  // before the scope because the scope is created with it.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::mutex mutex;
  std::optional<WatchedSpace> watched;
  std::map<std::string, Revisions> backend;
  int listerFailures = 0;
  std::set<std::string> failing;
  std::function<void(const std::string&)> duringListing;
  std::vector<Listing> spaceChanged;
  Log log;
  std::unique_ptr<SharedSpaceWatcher> watcher;
};

// ---- the listing pass ----

using SharedSpaceWatcherThreads = SharedSpaceWatcherTest;

TEST_F(SharedSpaceWatcherTest, APassCallsBackOnlyWhatAnotherDeviceChanged) {
  struct Row {
    std::string name;
    KnownRevisions shown;
    Revisions listed;
    std::vector<std::string> calls;
  };
  // A changed root revision calls back for the conversation and then once for the space. Changed
  // labels, 2 to 3, or a conversation that is gone call back for the space alone. A conversation
  // shown without revisions counts as changed.
  const std::vector<Row> rows{
      {"equal", {{"c", ConversationRevisions{5, 2}}}, {{"c", {5, 2}}}, {"list S"}},
      {"root 5 to 6", {{"c", ConversationRevisions{5, 2}}}, {{"c", {6, 2}}}, {"list S", "changed c 6", "space"}},
      {"labels alone", {{"c", ConversationRevisions{5, 2}}}, {{"c", {5, 3}}}, {"list S", "space"}},
      {"a conversation gone", {{"c", ConversationRevisions{5, 2}}, {"d", ConversationRevisions{1, std::nullopt}}},
       {{"c", {5, 2}}},
       {"list S", "space"}},
      {"shown without revisions", {{"c", std::nullopt}}, {{"c", {3, std::nullopt}}}, {"list S", "changed c 3", "space"}},
  };
  for (const Row& row : rows) {
    // A fresh watcher for each row, so that the listing remembered from the row before cannot
    // affect this one.
    build();
    log.clear();
    backend["S"] = row.listed;
    const WatchedSpace space{kAccount, {{"S", row.shown}}};
    // Passing no set of names asks for all the shown spaces.
    watcher->listAndRefresh(space, std::nullopt);
    EXPECT_EQ(listings(), row.calls) << row.name;
    ASSERT_TRUE(watcher->lastListing()) << row.name;
    EXPECT_EQ(*watcher->lastListing(), (std::pair<std::string, Listing>{kAccount, {{"S", row.listed}}})) << row.name;
  }
}

TEST_F(SharedSpaceWatcherTest, OwnWritesAreNoEchoAndAreForgottenOnceCovered) {
  build();
  const WatchedSpace space{kAccount, {{"S", {{"c", ConversationRevisions{5, std::nullopt}}}}}};
  backend["S"] = {{"c", {6, std::nullopt}}};
  // The screen still shows 5 and the backend lists 6. Applied to the shown 5, the noted write
  // gives 6 as well, so there is no difference to report.
  watcher->noteOwnWrite(kAccount, rootWrite("S", "c", 5, 6));
  watcher->listAndRefresh(space, std::nullopt);
  EXPECT_EQ(listings(), std::vector<std::string>{"list S"});
  // The write is gone, but the sequence stays at 1: the numbers go on counting and are not used
  // again.
  EXPECT_EQ(watcher->ownWrites(), (OwnWrites{1, {}}));

  // A write noted while the listing runs is in neither view's difference, and is kept.
  log.clear();
  // Noted from inside the listing, so the backend still answers 6 while the own write already
  // leads to 7.
  duringListing = [this](const std::string&) { watcher->noteOwnWrite(kAccount, rootWrite("S", "c", 6, 7)); };
  watcher->listAndRefresh(space, std::nullopt);
  duringListing = nullptr;
  EXPECT_EQ(listings(), std::vector<std::string>{"list S"});
  const OwnWrites kept{2, {NotedWrite{2, kAccount, rootWrite("S", "c", 6, 7)}}};
  EXPECT_EQ(watcher->ownWrites(), kept);
  // The write that was kept is applied to the remembered listing: 6 was listed, 7 is remembered.
  EXPECT_EQ(watcher->lastListing()->second.at("S").at("c"), (ConversationRevisions{7, std::nullopt}));

  // Its echo, listed by the next pass, is no change either; then it is forgotten.
  log.clear();
  // Now the backend has caught up with the remembered 7, so the pass finds no change and write 2
  // is covered.
  backend["S"] = {{"c", {7, std::nullopt}}};
  watcher->listAndRefresh(space, std::nullopt);
  EXPECT_EQ(listings(), std::vector<std::string>{"list S"});
  EXPECT_EQ(watcher->ownWrites(), (OwnWrites{2, {}}));
}

TEST_F(SharedSpaceWatcherThreads, TheMemoryKeepsTheLast64WritesFromAnyThread) {
  build();
  std::vector<std::thread> threads;
  for (int t = 0; t < 5; ++t) {
    threads.emplace_back([this, t] {
      // Five threads with 13 writes each give 65, one more than the memory holds.
      for (int n = 0; n < 13; ++n) watcher->noteOwnWrite(kAccount, rootWrite("S", std::to_string(t), n, n + 1));
    });
  }
  for (std::thread& thread : threads) thread.join();
  const OwnWrites writes = watcher->ownWrites();
  EXPECT_EQ(writes.sequence, 65);
  ASSERT_EQ(writes.writes.size(), 64u);
  for (std::size_t i = 0; i < writes.writes.size(); ++i) {
    // Write 1 was dropped, so the entries run from 2 at index 0 to 65 at index 63. Checking each
    // of them also shows that no number was lost or given twice between threads.
    EXPECT_EQ(writes.writes[i].sequence, static_cast<std::int64_t>(i) + 2);
  }
}

TEST_F(SharedSpaceWatcherTest, AFailingConversationCallbackFailsThePassAfterTheOthers) {
  build();
  const WatchedSpace space{
      kAccount,
      {{"S", {{"a", ConversationRevisions{1, std::nullopt}}, {"b", ConversationRevisions{1, std::nullopt}},
              {"c", ConversationRevisions{1, std::nullopt}}}}}};
  backend["S"] = {{"a", {2, std::nullopt}}, {"b", {2, std::nullopt}}, {"c", {2, std::nullopt}}};
  failing = {"b"};
  EXPECT_THROW(watcher->listAndRefresh(space, std::nullopt), platform::IllegalStateError);
  // The failure of b holds up neither c nor the space callback; it is thrown after they have run.
  EXPECT_EQ(listings(), (std::vector<std::string>{"list S", "changed a 2", "changed b 2", "changed c 2", "space"}));
  // A failed pass does not store its listing. The next one therefore repeats all three
  // conversations, including a and c, so these callbacks have to bear being called again.
  EXPECT_FALSE(watcher->lastListing());

  log.clear();
  failing.clear();
  watcher->listAndRefresh(space, std::nullopt);
  EXPECT_EQ(listings(), (std::vector<std::string>{"list S", "changed a 2", "changed b 2", "changed c 2", "space"}));
}

TEST_F(SharedSpaceWatcherTest, AFailedListingCallsNothingAndKeepsWhatItKnew) {
  build();
  const WatchedSpace space{kAccount, {{"S", {{"c", ConversationRevisions{5, std::nullopt}}}}}};
  backend["S"] = {{"c", {5, std::nullopt}}};
  watcher->listAndRefresh(space, std::nullopt);
  // Noted after the good pass, so at the time of the failure it is still waiting to be covered.
  watcher->noteOwnWrite(kAccount, rootWrite("S", "c", 5, 6));
  log.clear();
  listerFailures = 1;
  EXPECT_THROW(watcher->listAndRefresh(space, std::nullopt), platform::IllegalStateError);
  EXPECT_EQ(listings(), std::vector<std::string>{"list S"});
  // Still 5: the failed pass neither replaced the remembered listing nor applied the noted write
  // to it.
  EXPECT_EQ(watcher->lastListing()->second.at("S").at("c"), (ConversationRevisions{5, std::nullopt}));
  EXPECT_EQ(watcher->ownWrites().writes.size(), 1u);
}

TEST_F(SharedSpaceWatcherTest, OnlyListsTheNamedSpacesAndThoseNotKnownYet) {
  build();
  backend = {{"A", {{"a", {1, std::nullopt}}}}, {"B", {{"b", {1, std::nullopt}}}}, {"C", {{"c", {1, std::nullopt}}}}};
  WatchedSpace space{kAccount,
                     {{"A", {{"a", ConversationRevisions{1, std::nullopt}}}},
                      {"B", {{"b", ConversationRevisions{1, std::nullopt}}}}}};
  watcher->listAndRefresh(space, std::nullopt);
  log.clear();
  space.shown.put("C", {{"c", ConversationRevisions{1, std::nullopt}}});
  // A is listed because it is named and C because it has no remembered listing yet. B is neither,
  // so it is skipped.
  watcher->listAndRefresh(space, std::set<std::string>{"A"});
  EXPECT_EQ(listings(), (std::vector<std::string>{"list A", "list C"}));

  // Another account's pass lists every shown space.
  log.clear();
  // What is remembered belongs to the first account, so for another one all three spaces are
  // unknown and naming A narrows nothing.
  space.accountId = "other";
  watcher->listAndRefresh(space, std::set<std::string>{"A"});
  EXPECT_EQ(listings(), (std::vector<std::string>{"list A for other", "list B for other", "list C for other"}));
}

TEST_F(SharedSpaceWatcherTest, ApplyingOwnWritesFollowsTheirRevisions) {
  const Revisions start{{"c", {5, 2}}};
  // Wraps one write as a noted one; these rows are about the revisions, not the sequence.
  auto noted = [](OwnWrite write) { return std::vector<NotedWrite>{NotedWrite{1, kAccount, std::move(write)}}; };
  struct Row {
    std::string name;
    std::vector<NotedWrite> writes;
    Revisions expected;
  };
  // A root write changes the root and keeps the labels, so 5/2 becomes 6/2. A creation does not
  // overwrite a conversation that is already listed. A labels write applies just when its starting
  // revision is the listed one: 2 to 3 takes effect on 5/2, 1 to 3 does not.
  const std::vector<Row> rows{
      {"another space", noted(rootWrite("T", "c", 5, 6)), start},
      {"root advanced", noted(rootWrite("S", "c", 5, 6)), {{"c", {6, 2}}}},
      {"created, already listed", noted(rootWrite("S", "c", std::nullopt, 1)), start},
      {"created", noted(rootWrite("S", "d", std::nullopt, 1)), {{"c", {5, 2}}, {"d", {1, std::nullopt}}}},
      {"deleted", noted(rootWrite("S", "c", 5, std::nullopt)), {}},
      {"labels of another revision", noted(OwnWrite{OwnLabelsWrite{"S", "c", 1, 3}}), start},
      {"labels", noted(OwnWrite{OwnLabelsWrite{"S", "c", 2, 3}}), {{"c", {5, 3}}}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SharedSpaceWatcher::applyOwnWrites(start, row.writes, "S"), row.expected) << row.name;
  }
}

// ---- the loops (on the pool: these tests race threads) ----

TEST_F(SharedSpaceWatcherThreads, PollingBacksOffAfterFailuresAndReportsTheFirstOnly) {
  build();
  show({{"S", {}}});
  listerFailures = 4;
  platform::MutableStateStream<bool> active(true);
  watcher->follow(active.asFlow());
  // The interval of 3000 doubles with each failure to 6000, 12000 and 24000; the next step, 48000,
  // is capped at 30000. The fifth listing succeeds and brings the pause back to 3000.
  const std::vector<std::int64_t> pauses{6000, 12000, 24000, 30000, 3000, 3000};
  for (std::size_t i = 0; i < pauses.size(); ++i) {
    ASSERT_TRUE(log.awaitCount("list S", i + 1));
    // The pause has to be set before the clock moves. Otherwise the advance would be lost and the
    // timer would start from the later time.
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    // Stops one millisecond short to show that nothing happens early; the last millisecond then
    // starts the next listing.
    clock->advanceBy(std::chrono::milliseconds(pauses[i] - 1));
    EXPECT_EQ(log.count("list S"), i + 1) << "pause " << i;
    clock->advanceBy(1ms);
  }
  ASSERT_TRUE(log.awaitCount("list S", pauses.size() + 1));
  // Four listings failed in a row, but they are reported once.
  EXPECT_EQ(log.count("failure conversation_revisions answered 500"), 1u);
}

TEST_F(SharedSpaceWatcherThreads, ARepeatedActiveIsIgnoredAndInactiveCancelsThePass) {
  build();
  show({{"S", {}}});
  Log emitted;
  watcher->follow(platform::Flow<bool>([&emitted](const platform::Flow<bool>::Emit& emit) {
    emit(true);
    emit(true);
    emitted.add("both");
    // Keeps the flow open after both values, so the test sees the effect of the repeat and not of
    // the flow ending.
    platform::delay(std::chrono::hours(1000));
  }));
  ASSERT_TRUE(emitted.awaitCount("both", 1));
  ASSERT_TRUE(log.awaitCount("list S", 1));
  // The flow's own delay and the pause after the first pass. With both waiting, the second true
  // has been handled and has started nothing.
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  EXPECT_EQ(log.count("list S"), 1u);

  // Inactive while a pass lists: the pass is cancelled and nothing runs afterwards.
  platform::MutableStateStream<bool> active(true);
  duringListing = [this](const std::string&) {
    try {
      platform::delay(std::chrono::hours(1000));
    } catch (const platform::CancellationError&) {
      log.add("cancelled");
      // Passed on so that the cancellation reaches the watcher; swallowing it would let the pass
      // carry on as if the listing had worked.
      throw;
    }
  };
  watcher->follow(active.asFlow());
  ASSERT_TRUE(log.awaitCount("list S", 2));
  active.set(false);
  ASSERT_TRUE(log.awaitCount("cancelled", 1));
  // Goes well past the 1000 hours of the delays, so any timer left behind would fire and show up
  // in the log.
  clock->advanceBy(std::chrono::hours(2000));
  EXPECT_EQ(log.count("list S"), 2u);
  // A cancelled pass is not reported as a failure.
  EXPECT_EQ(log.count("failure Job was cancelled"), 0u);
  stop();
}

TEST_F(SharedSpaceWatcherThreads, ANewFollowingStartsOnlyAfterTheEarlierEnded) {
  build();
  show({{"S", {}}});
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::mutex held;
  // Held by the test, so the first pass cannot leave its handler even after it has been cancelled.
  std::unique_lock first(held);
  duringListing = [&](const std::string&) {
    // fetch_add gives the value before the increase, so anything but 0 means another pass is still
    // inside.
    if (inside.fetch_add(1) != 0) overlapped = true;
    log.add("enter");
    // The first pass ends only when the test lets it, cancelled or not.
    try {
      platform::delay(std::chrono::hours(1000));
    } catch (...) {
      std::lock_guard wait(held);
      log.add("leave");
      inside.fetch_sub(1);
      throw;
    }
    inside.fetch_sub(1);
  };
  platform::MutableStateStream<bool> active(true);
  watcher->follow(active.asFlow());
  ASSERT_TRUE(log.awaitCount("enter", 1));
  // Replaces the first following while its pass is still held. The new one may enter only after
  // the mutex is released and the old pass has left.
  watcher->follow(active.asFlow());
  first.unlock();
  ASSERT_TRUE(log.awaitCount("enter", 2));
  EXPECT_FALSE(overlapped);
  const auto entries = log.entries();
  // Searching backwards, base() points just past the last "enter". A "leave" that lies before that
  // point comes before the second pass entered.
  EXPECT_LT(std::find(entries.begin(), entries.end(), "leave"), std::find(entries.rbegin(), entries.rend(), "enter").base());
  stop();
}

// ---- the feed ----

class SharedSpaceWatcherFeedThreads : public SharedSpaceWatcherTest {
 protected:
  // The spaces are set before follow, so the watcher's first look at its target already finds
  // them.
  void start(Listing shown) {
    build(feed);
    show(std::move(shown));
    watcher->follow(active.asFlow());
  }
  // The first subscription over `shown`, once its Joined gave the first full pass (null if not).
  std::shared_ptr<ScriptedFeed::Subscription> joinedOver(Listing shown) {
    start(std::move(shown));
    auto first = feed->await(1);
    if (!first) return nullptr;
    first->steps->send(joined());
    // Waits for space A by name, so the spaces passed in have to include it.
    return log.awaitCount("list A", 1) ? first : nullptr;
  }
  std::shared_ptr<ScriptedFeed> feed = std::make_shared<ScriptedFeed>();
  platform::MutableStateStream<bool> active{true};
};

TEST_F(SharedSpaceWatcherFeedThreads, AStreamEndingWithoutASignalFailsAfterAFullPass) {
  start({{"A", {}}, {"B", {}}});
  auto first = feed->await(1);
  ASSERT_TRUE(first);
  first->steps->send(ScriptedFeed::End{});
  ASSERT_TRUE(log.awaitCount("list B", 1));
  ASSERT_TRUE(log.awaitCount("failure Space change join ended", 1));
  EXPECT_EQ(log.count("list A"), 1u);
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  // The retry comes after 6000, the doubled interval, as it does after a failed listing: at 5999
  // there is still one subscription, and the next millisecond brings the second.
  clock->advanceBy(5999ms);
  EXPECT_EQ(feed->count(), 1u);
  clock->advanceBy(1ms);
  EXPECT_TRUE(feed->await(2));
}

TEST_F(SharedSpaceWatcherFeedThreads, AFailureAfterJoinedIsNoFailure) {
  auto first = joinedOver({{"A", {}}});
  ASSERT_TRUE(first);
  first->steps->send(ScriptedFeed::Fail{});
  // Losing the stream leads to another pass, so changes that went unannounced meanwhile are still
  // found.
  ASSERT_TRUE(log.awaitCount("list A", 2));
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  // After a Joined, the new subscription comes at the plain interval of 3000, not at the doubled
  // one.
  clock->advanceBy(3000ms);
  EXPECT_TRUE(feed->await(2));
  for (const std::string& entry : log.entries()) EXPECT_EQ(entry.rfind("failure", 0), std::string::npos) << entry;
  EXPECT_EQ(log.count("authority Joined(accountId=account)"), 1u);
}

TEST_F(SharedSpaceWatcherFeedThreads, SignalsDuringAPassCollapseIntoOneFurtherPass) {
  std::mutex gate;
  std::unique_lock closed(gate);
  std::atomic<bool> holding{true};
  duringListing = [&](const std::string& space) {
    // The exchange lets just the first listing of C wait; later ones go through. The guard lasts
    // for this one statement, so it waits for the test to unlock and lets go again at once.
    if (space == "C" && holding.exchange(false)) std::lock_guard wait(gate);
  };
  start({{"A", {}}, {"B", {}}, {"C", {}}});
  auto first = feed->await(1);
  ASSERT_TRUE(first);
  first->steps->send(joined());
  ASSERT_TRUE(log.awaitCount("list C", 1));
  first->steps->send(changed("A"));
  first->steps->send(changed("X"));
  first->steps->send(changed("B"));
  // Signals are taken in order, so the commit for B shows that those for A and X were taken too,
  // while the first pass is still held at C.
  ASSERT_TRUE(log.awaitCount("commit B", 1));
  closed.unlock();
  ASSERT_TRUE(log.awaitCount("list B", 2));
  // The three signals give one further pass, which lists A and B. X is not shown, so it is neither
  // listed nor reported as a commit.
  EXPECT_EQ(listings(), (std::vector<std::string>{"list A", "list B", "list C", "list A", "list B"}));
  EXPECT_EQ(log.count("commit X"), 0u);

  // A Joined between two Changed asks for a full pass.
  holding = true;
  closed.lock();
  first->steps->send(changed("C"));
  ASSERT_TRUE(log.awaitCount("list C", 2));
  first->steps->send(changed("A"));
  first->steps->send(joined());
  first->steps->send(changed("B"));
  ASSERT_TRUE(log.awaitCount("commit B", 2));
  closed.unlock();
  ASSERT_TRUE(log.awaitCount("list C", 3));
  // One listing from each of the two full passes and one from the collapsed pass. The Changed for
  // A got no pass of its own here, because the Joined took it into the full one.
  EXPECT_EQ(log.count("list A"), 3u);
  stop();
}

TEST_F(SharedSpaceWatcherFeedThreads, AuthorityIsRelayedWithoutAPass) {
  auto first = joinedOver({{"A", {}}});
  ASSERT_TRUE(first);
  first->steps->send(SpaceChangeSignal{space_change_signal::Authority{"A", AuthorityEventKind::LISTS, 4}});
  first->steps->send(SpaceChangeSignal{space_change_signal::Authority{"X", AuthorityEventKind::LISTS, 4}});
  first->steps->send(changed("A"));
  ASSERT_TRUE(log.awaitCount("list A", 2));
  const auto entries = log.entries();
  const auto authority =
      std::find(entries.begin(), entries.end(), "authority Changed(accountId=account, spaceId=A, kind=LISTS, revision=4)");
  ASSERT_NE(authority, entries.end());
  // The commit follows the relayed authority directly, with no listing in between.
  EXPECT_EQ(*(authority + 1), "commit A");
  // One entry for the Joined and one for A; the authority signal for X, which is not shown, is not
  // relayed.
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const std::string& e) { return e.rfind("authority", 0) == 0; }), 2);
}

TEST_F(SharedSpaceWatcherFeedThreads, ANewlyShownSpaceStartsANewSubscription) {
  auto first = joinedOver({{"A", {}}});
  ASSERT_TRUE(first);
  show({{"A", {}}, {"B", {}}});
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  // The watcher notices the new space when it looks at its target again, one interval later, and
  // then subscribes anew.
  clock->advanceBy(3000ms);
  auto second = feed->await(2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->spaceIds, (std::vector<std::string>{"A", "B"}));
  second->steps->send(joined());
  ASSERT_TRUE(log.awaitCount("list B", 1));
  // Two full passes, one for the Joined of each subscription.
  EXPECT_EQ(log.count("list A"), 2u);
}

}  // namespace
}  // namespace vorla::space::shared_space_watcher_test
