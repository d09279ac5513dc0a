/*
 * Drives ConversationReadRepo through loading, marking, delayed saving, conflicts and account
 * switches. A mark goes into the pending marks and, once a document is loaded, into the shown
 * state; a save then reads the record, merges the pending marks and writes against the revision it
 * read. Most tests use an in-memory store and a virtual clock, so they decide when a delay ends or
 * a write is refused. The repo works in its own scope, so tests wait on streams and counters
 * before they check results. The last fixture runs two repos against one local backend.
 */
#include "shared/chat/conversation/conversation_read_repo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/space/tests/conversation_world.hpp"

namespace vorla::chat::conversation_read_repo_test {
namespace {

using namespace std::chrono_literals;
using space::testing_support::kPersonal;

constexpr const char* kAda = "a0000000-0000-4000-8000-00000000000a";
constexpr const char* kBob = "b0000000-0000-4000-8000-00000000000b";
constexpr std::int64_t kNow = 42000;

account::AccountAccessStatePtr ready(const std::string& accountId, const std::string& space) {
  return std::make_shared<const model::AccountAccessState>(model::account_access::SpaceReady{accountId, "key", space});
}
account::AccountAccessStatePtr ready(const std::string& accountId) { return ready(accountId, "space-of-" + accountId); }
account::AccountAccessStatePtr unavailable() {
  return std::make_shared<const model::AccountAccessState>(
      model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED});
}

// Returns the value that met the condition. The timeout keeps a condition that never comes true
// from hanging the test run.
template <class T, class Pred>
T waitFor(const platform::StateStream<T>& stream, Pred pred) {
  return platform::withTimeout(10s, [&] { return stream.waitUntil(pred); });
}

int bump(int n) { return n + 1; }

}  // namespace

void PrintTo(const ConversationReadDoc& doc, std::ostream* out) {
  *out << "{" << doc.version << ", " << doc.baselineAtMs << ", " << doc.seen.toText() << "}";
}

namespace {

// A gate a call parks at until the test opens it.
struct Gate {
  // The gate starts open, so calls run straight through unless a test closes it first.
  platform::MutableStateStream<bool> open{true};
  platform::MutableStateStream<int> entered{0};
  void pass() {
    // Counted before the wait, so a test that waits for entered knows that the call has got as far
    // as the gate.
    entered.update(bump);
    open.waitUntil([](bool isOpen) { return isOpen; });
  }
};

// One record per space in memory, conditional writes, scripted conflicts; reads and writes
// counted as they end.
class FakeReadRecords final : public IConversationReadRecords {
 public:
  // The gate comes before the lock and the lookup, so a parked read does not block writers and
  // returns what is stored once the gate opens. The count goes up last, when the record has
  // already been taken.
  std::optional<ConversationReadRecord> read(const std::string& accountId, const std::string& spaceId) override {
    EXPECT_EQ(spaceId, "space-of-" + accountId);
    gate.pass();
    std::optional<ConversationReadRecord> out;
    {
      std::lock_guard lock(mutex);
      if (auto it = stored.find(spaceId); it != stored.end()) out = it->second;
    }
    reads.update(bump);
    return out;
  }
  void write(const std::string& accountId, const std::string& spaceId, std::int64_t expectedRevision,
             const ConversationReadDoc& doc) override {
    EXPECT_EQ(spaceId, "space-of-" + accountId);
    {
      std::lock_guard lock(mutex);
      // A missing record counts as revision 0, so a first write must expect 0 and is stored as 1.
      // With revision 4 stored, a write expecting 4 stores 5, and one expecting 3 throws and
      // leaves the record alone. A scripted conflict refuses even a matching revision.
      const std::int64_t at = stored.count(spaceId) ? stored[spaceId].revision : 0;
      if (conflicts > 0 || at != expectedRevision) {
        if (conflicts > 0) --conflicts;
        refused.update(bump);
        throw platform::IoError("record_changed");
      }
      stored[spaceId] = ConversationReadRecord{at + 1, doc};
      written.push_back(doc);
    }
    // Raised after the record is stored, so a test that has waited for the count can look at the
    // record at once.
    writes.update(bump);
  }
  std::optional<ConversationReadRecord> recordOf(const std::string& accountId) {
    std::lock_guard lock(mutex);
    auto it = stored.find("space-of-" + accountId);
    return it == stored.end() ? std::nullopt : std::optional(it->second);
  }
  void conflictNext(int count) {
    std::lock_guard lock(mutex);
    conflicts = count;
  }
  // Needs at least one accepted write, since back() on an empty vector is undefined; the tests
  // wait for a write first.
  ConversationReadDoc lastWritten() {
    std::lock_guard lock(mutex);
    return written.back();
  }

  std::mutex mutex;
  std::map<std::string, ConversationReadRecord> stored;
  std::vector<ConversationReadDoc> written;
  int conflicts = 0;
  Gate gate;
  platform::MutableStateStream<int> reads{0};
  platform::MutableStateStream<int> writes{0};
  platform::MutableStateStream<int> refused{0};
};

class ConversationReadRepoTest : public ::testing::Test {
 protected:
  // The repo goes first, then its scope is cancelled and joined, so no job is still running in
  // that scope when the streams and records declared here are destroyed.
  ~ConversationReadRepoTest() override {
    repo.reset();
    scope.cancel();
    scope.job()->joinNonCancellable();
  }

  // Called by each test after it has set the access state, the stored record and the gate, because
  // the first load can begin right away. Marks are saved 1500 ms after they ask for it, on the
  // virtual clock.
  void start() {
    repo = std::make_unique<ConversationReadRepo>(
        records, access.asStateStream(), scope, [this](std::exception_ptr) { failures.update(bump); },
        [] { return kNow; }, 1500);
  }
  ConversationReadDoc loaded() {
    return *waitFor(repo->state(), [](const auto& doc) { return doc.has_value(); });
  }
  void waitForReads(int n) { waitFor(records->reads.asStateStream(), [n](int r) { return r >= n; }); }
  void waitForWrites(int n) { waitFor(records->writes.asStateStream(), [n](int w) { return w >= n; }); }

  std::shared_ptr<FakeReadRecords> records = std::make_shared<FakeReadRecords>();
  platform::MutableStateStream<account::AccountAccessStatePtr> access{ready(kAda)};
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  platform::MutableStateStream<int> failures{0};
  std::unique_ptr<ConversationReadRepo> repo;
};

TEST_F(ConversationReadRepoTest, MarksAreSavedTogetherOnceTheDelayHasPassed) {
  start();
  // No record yet: the first load writes one whose baseline is now.
  EXPECT_EQ(loaded(), (ConversationReadDoc{1, kNow, {}}));
  EXPECT_EQ(records->recordOf(kAda), (ConversationReadRecord{1, ConversationReadDoc{1, kNow, {}}}));

  repo->markSeen("c1", 5);
  EXPECT_EQ(repo->state().value(), (ConversationReadDoc{1, kNow, {{"c1", 5}}})) << "shown at once";
  // The timer is set by a job in the scope. Advancing the clock before it is pending would not
  // count towards its delay.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(1000ms);
  repo->markSeen("c2", 7);
  repo->markSeen("c1", 4);  // not above the mark: nothing
  EXPECT_EQ(repo->pending().value(), (ReadMarks{{"c1", 5}, {"c2", 7}}));
  // The delay runs from the first mark and the later ones do not restart it: 1000 + 499 ms is one
  // short, and the next millisecond starts the save. The single write so far is the first load's.
  clock->advanceBy(499ms);
  EXPECT_EQ(records->writes.value(), 1);
  clock->advanceBy(1ms);
  waitForWrites(2);
  EXPECT_EQ(records->lastWritten(), (ConversationReadDoc{1, kNow, {{"c1", 5}, {"c2", 7}}}));
  waitFor(repo->pending(), [](const ReadMarks& marks) { return marks.empty(); });

  // The second mark's signal still waited: its save finds nothing new to write.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(1500ms);
  // The reads are the first load, the save of both marks and this save, which ends without a
  // write.
  waitForReads(3);
  EXPECT_EQ(records->writes.value(), 2);
  EXPECT_EQ(repo->state().value(), (ConversationReadDoc{1, kNow, {{"c1", 5}, {"c2", 7}}}));
}

TEST_F(ConversationReadRepoTest, AMarkMadeDuringTheFirstLoadIsInItsWrite) {
  records->stored["space-of-" + std::string(kAda)] = ConversationReadRecord{4, ConversationReadDoc{1, 10, {{"c9", 1}}}};
  records->gate.open.set(false);
  start();
  waitFor(records->gate.entered.asStateStream(), [](int n) { return n == 1; });
  repo->markSeen("c1", 3);
  EXPECT_EQ(repo->state().value(), std::nullopt);
  records->gate.open.set(true);
  // The load does this write itself: it merges the waiting mark into revision 4 and stores
  // revision 5, with no timer involved.
  waitForWrites(1);
  EXPECT_EQ(records->recordOf(kAda), (ConversationReadRecord{5, ConversationReadDoc{1, 10, {{"c9", 1}, {"c1", 3}}}}))
      << "the stored baseline stays";
  EXPECT_EQ(loaded(), (ConversationReadDoc{1, 10, {{"c9", 1}, {"c1", 3}}}));
}

TEST_F(ConversationReadRepoTest, AMarkBeforeTheAccountIsReadyIsDropped) {
  access.set(unavailable());
  start();
  // No account is ready here, so the mark belongs to nobody and must not turn up in the record of
  // the account that becomes ready next.
  repo->markSeen("c1", 3);
  access.set(ready(kAda));
  waitForWrites(1);
  EXPECT_EQ(records->lastWritten(), (ConversationReadDoc{1, kNow, {}}));
  EXPECT_EQ(loaded(), (ConversationReadDoc{1, kNow, {}}));
  EXPECT_TRUE(repo->pending().value().empty());
}

TEST_F(ConversationReadRepoTest, ASaveIsTriedThreeTimesThenReported) {
  start();
  loaded();
  repo->markSeen("c1", 3);
  // Two refusals use up the first two attempts and the third one writes, so nothing is reported.
  // onBackgrounded saves without the delay; the clock has not moved.
  records->conflictNext(2);
  repo->onBackgrounded();
  waitFor(repo->pending(), [](const ReadMarks& marks) { return marks.empty(); });
  // A mark made while the save ends stays shown.
  repo->markSeen("c2", 3);
  waitForWrites(2);
  EXPECT_EQ(records->refused.value(), 2);
  EXPECT_EQ(failures.value(), 0);
  EXPECT_EQ(records->recordOf(kAda)->doc, (ConversationReadDoc{1, kNow, {{"c1", 3}}}));

  // Three refusals use up all attempts. The count goes from 2 to 5, the error is reported once,
  // and the mark stays pending.
  records->conflictNext(3);
  repo->onBackgrounded();
  waitFor(failures.asStateStream(), [](int n) { return n == 1; });
  EXPECT_EQ(records->refused.value(), 5);
  EXPECT_EQ(repo->pending().value(), (ReadMarks{{"c2", 3}})) << "kept for the next save";
  EXPECT_EQ(repo->state().value(), (ConversationReadDoc{1, kNow, {{"c1", 3}, {"c2", 3}}}));

  // The save the mark asked for comes after its delay and stores it.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(1500ms);
  waitFor(repo->pending(), [](const ReadMarks& marks) { return marks.empty(); });
  EXPECT_EQ(records->recordOf(kAda)->doc, (ConversationReadDoc{1, kNow, {{"c1", 3}, {"c2", 3}}}));
  EXPECT_EQ(failures.value(), 1);
}

TEST_F(ConversationReadRepoTest, AnAccountSwitchClearsTheMarksOfTheAccountBefore) {
  start();
  loaded();
  repo->markSeen("c1", 3);
  access.set(ready(kBob));
  waitForWrites(2);  // Bob's first record
  EXPECT_EQ(loaded(), (ConversationReadDoc{1, kNow, {}}));
  EXPECT_TRUE(repo->pending().value().empty());

  // The timer from the first account's mark outlives the switch. Its save is the third read, after
  // the two loads, and finds no marks, so c1 reaches neither record.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(1500ms);
  waitForReads(3);
  EXPECT_EQ(records->recordOf(kBob)->doc, (ConversationReadDoc{1, kNow, {}}));
  EXPECT_EQ(records->recordOf(kAda)->doc, (ConversationReadDoc{1, kNow, {}}));
}

TEST_F(ConversationReadRepoTest, OnlyTheReadyAccountsPersonalSpaceTriggersASave) {
  start();
  loaded();
  repo->onCommit(kAda, "family-space");
  repo->onCommit(kBob, "space-of-" + std::string(kAda));
  // Both the account and the space match here, so this call adds the second read, after that of
  // the first load.
  repo->onCommit(kAda, "space-of-" + std::string(kAda));
  waitForReads(2);
  EXPECT_EQ(records->reads.value(), 2) << "the other two started nothing";
}

TEST_F(ConversationReadRepoTest, ADocumentOfAnotherVersionIsNeitherShownNorOverwritten) {
  records->stored["space-of-" + std::string(kAda)] = ConversationReadRecord{3, std::nullopt};
  start();
  waitForReads(1);
  repo->markSeen("c1", 3);
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  // The save reads the record, finds a revision without a document and stops there, so the mark
  // stays pending and revision 3 is left as it is.
  clock->advanceBy(1500ms);
  waitForReads(2);
  EXPECT_EQ(repo->state().value(), std::nullopt);
  EXPECT_EQ(repo->pending().value(), (ReadMarks{{"c1", 3}}));
  EXPECT_EQ(records->writes.value(), 0);
}

class RecordingRefresh final : public account::IAccountRefresh {
 public:
  void follow(account::FollowOptions options, Refresh refresh) override {
    followed = std::move(options);
    run = std::move(refresh);
  }
  account::FollowOptions followed;
  Refresh run;
};

TEST_F(ConversationReadRepoTest, TheAccountRefreshSavesInTheRepositoryStep) {
  start();
  loaded();
  RecordingRefresh refresh;
  // Set to false first, so the true checked below must come from followRefreshes.
  refresh.followed.onForeground = false;
  repo->followRefreshes(refresh);
  EXPECT_EQ(refresh.followed.step, account::RefreshStep::REPOS);
  EXPECT_TRUE(refresh.followed.onForeground);
  EXPECT_TRUE(refresh.followed.kinds.empty());
  EXPECT_EQ(refresh.followed.onJoined, std::optional(true));
  const platform::Scope caller = platform::Scope::create();
  // Awaiting the call means its save has ended, so the read count can be checked without another
  // wait.
  caller.async([&] { refresh.run(kAda, account::refresh_cause::Joined{}); }).await();
  EXPECT_EQ(records->reads.value(), 2);
}

// Two devices of one account on the local backend: the second device's write lands between
// the first one's read and write, and the first one's next attempt merges both.
class ConversationReadDevicesThreads : public ::testing::Test, public space::testing_support::ConversationWorld {
 protected:
  // Holds the first read after arm() until the test opens the gate.
  class GatedRecords final : public IConversationReadRecords {
   public:
    explicit GatedRecords(std::shared_ptr<IConversationReadRecords> inner) : inner_(std::move(inner)) {}
    std::optional<ConversationReadRecord> read(const std::string& accountId, const std::string& spaceId) override {
      // The record is fetched before the gate, unlike in FakeReadRecords, so the parked call holds
      // a revision that another device can make stale.
      auto record = inner_->read(accountId, spaceId);
      // exchange disarms in the same step, so one read parks and the retry after the conflict
      // passes through.
      if (armed.exchange(false)) gate.pass();
      return record;
    }
    void write(const std::string& accountId, const std::string& spaceId, std::int64_t expectedRevision,
               const ConversationReadDoc& doc) override {
      inner_->write(accountId, spaceId, expectedRevision, doc);
    }
    std::atomic<bool> armed{false};
    Gate gate;

   private:
    std::shared_ptr<IConversationReadRecords> inner_;
  };

  ~ConversationReadDevicesThreads() override {
    first.reset();
    second.reset();
    scope.cancel();
    scope.job()->joinNonCancellable();
  }

  std::shared_ptr<SpaceConversationReadRecords> records = std::make_shared<SpaceConversationReadRecords>(reader, writer);
  std::shared_ptr<GatedRecords> gated = std::make_shared<GatedRecords>(records);
  platform::MutableStateStream<account::AccountAccessStatePtr> access{ready(accountId, kPersonal)};
  platform::Scope scope = platform::Scope::create();
  platform::MutableStateStream<int> failures{0};
  std::unique_ptr<ConversationReadRepo> first;
  std::unique_ptr<ConversationReadRepo> second;
};

TEST_F(ConversationReadDevicesThreads, BothDevicesMarksSurviveAConflict) {
  auto report = [this](std::exception_ptr) { failures.update(bump); };
  first = std::make_unique<ConversationReadRepo>(gated, access.asStateStream(), scope, report, [] { return kNow; }, 0);
  waitFor(first->state(), [](const auto& doc) { return doc.has_value(); });
  // This repo's clock is one later, but it finds the record already there, so the baseline stays
  // at kNow.
  second = std::make_unique<ConversationReadRepo>(records, access.asStateStream(), scope, report,
                                                  [] { return kNow + 1; }, 0);
  waitFor(second->state(), [](const auto& doc) { return doc.has_value(); });

  // Armed after both loads, so the read that parks is the one made by the save of c1.
  gated->armed = true;
  gated->gate.open.set(false);
  first->markSeen("c1", 3);
  waitFor(gated->gate.entered.asStateStream(), [](int n) { return n == 1; });
  second->markSeen("c2", 8);
  waitFor(second->pending(), [](const ReadMarks& marks) { return marks.empty(); });
  // The first repo now writes against revision 1, but the second has already stored 2, so it is
  // refused. It reads again, merges c1 behind the stored c2 and writes revision 3.
  gated->gate.open.set(true);
  waitFor(first->pending(), [](const ReadMarks& marks) { return marks.empty(); });

  EXPECT_EQ(records->read(accountId, kPersonal),
            (ConversationReadRecord{3, ConversationReadDoc{1, kNow, {{"c2", 8}, {"c1", 3}}}}));
  EXPECT_EQ(first->state().value(), (ConversationReadDoc{1, kNow, {{"c2", 8}, {"c1", 3}}}));
  EXPECT_EQ(failures.value(), 0);
  EXPECT_EQ(standIn.calls("record_put").size(), 4u) << "the first record, two saves and the refused one";
}

}  // namespace
}  // namespace vorla::chat::conversation_read_repo_test
