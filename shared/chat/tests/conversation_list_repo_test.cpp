/*
 * Drives the conversation list repository through fakes of its backend, cache and history, and
 * checks the projection, rows and failure reports that come out. A test fills the fakes, calls
 * make() and then unlocks the account, which starts the first load. That load and the runner news
 * finish on other threads, so tests wait on state streams before they compare. A gate in the fake
 * directory holds a listing in mid-call while a test changes the owner, the family or an entry.
 * The catch-up fixture starts from a settled list with known revisions, and the backfill fixture
 * adds a history.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/async/operators.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/family/family_state.hpp"

namespace vorla::chat::conversation_list_repo_test {
namespace {

using namespace std::chrono_literals;
using model::AccountAccessState;
using model::dto::ConversationListRow;
using space::ConversationHistoryAccess;
using space::ConversationHistoryPage;
using space::SpaceConversationDirectory;
using space::SpaceConversationEntry;
using Projection = ConversationListRepo::Projection;

const model::account_access::SpaceReady kAda{"ada", "device-1", "p-ada"};
// Without a family; kAdaFamily is the same account with one, and the family test moves from that
// one to this.
const ConversationHistoryAccess kAdaAccess{"ada", "p-ada", std::nullopt};
const ConversationHistoryAccess kAdaFamily{"ada", "p-ada", std::string("f-1")};

// Makes a new object per call. Runner news is matched to the owner by pointer, so passing a fresh
// ownerOf(kAda) stands for another owner with equal content.
OwnerPtr ownerOf(AccountAccessState state) { return std::make_shared<const AccountAccessState>(std::move(state)); }
// The state before account access has been decided, in which the list shows rows only if a kept
// owner is given.
OwnerPtr notEvaluated() {
  return ownerOf(model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED});
}

// `shared` follows from the space: anything outside "p-ada" counts as shared. An absent
// `recordRevision` stands for a conversation whose root revision is not known, which the backfill
// and changedIds tests rely on.
SpaceConversationEntry entry(std::string id, std::string spaceId = "p-ada", std::string lastActivity = "2026-01-01T00:00:00Z",
                             std::optional<std::string> pinnedAt = std::nullopt,
                             std::optional<std::int64_t> recordRevision = 1,
                             std::optional<std::int64_t> labelsRevision = std::nullopt) {
  SpaceConversationEntry e;
  e.row.id = id;
  e.row.name = "name " + id;
  e.row.createdAt = "2026-01-01T00:00:00Z";
  e.row.lastActivityAt = std::move(lastActivity);
  e.row.pinnedAt = std::move(pinnedAt);
  e.spaceId = std::move(spaceId);
  e.shared = e.spaceId != "p-ada";
  e.recordRevision = recordRevision;
  e.labelsRevision = labelsRevision;
  return e;
}

template <class Rows>
std::vector<std::string> idsOf(const Rows& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

// Returns the very value that satisfied the predicate, so a test can go on with it even if the
// stream has moved since.
template <class T, class Pred>
T waitFor(const platform::StateStream<T>& stream, Pred pred) {
  return platform::withTimeout(10s, [&] { return stream.waitUntil(pred); });
}

// A gate a fake call parks at until the test opens it; `entered` counts the arrivals.
struct Gate {
  platform::MutableStateStream<bool> open{true};
  // Counts from the start of the test, the first load included. A test that shuts the gate later
  // waits for the next number, such as 2 after one settled load.
  platform::MutableStateStream<int> entered{0};
  void pass() {
    // Counted before the wait, so a test can see that a call has arrived while it is still parked.
    entered.update([](int n) { return n + 1; });
    open.waitUntil([](bool isOpen) { return isOpen; });
  }
};

// Serves the reads only. Creation and deletion throw, and the other writes do nothing, because no
// test in this file goes through them.
class FakeDirectory final : public space::ISpaceConversations {
 public:
  std::mutex mutex;
  SpaceConversationDirectory directory{kAdaAccess, {}, false};
  // Stays in force until a test clears it, so every listing fails, not just the next one.
  std::exception_ptr listFailure;
  Gate listGate;
  std::atomic<int> listCalls{0};
  std::atomic<int> accessCalls{0};
  // Each element is a space id with the ids asked for in it, in the order asked, so tests can
  // check both the grouping and the sorting.
  std::vector<std::pair<std::string, std::vector<std::string>>> entriesCalls, labelsCalls;
  std::vector<SpaceConversationEntry> fresh;
  // Handed back whole for any request, unlike `fresh`, which is cut down to the ids asked for.
  std::map<std::string, space::RevisedLabels> freshLabels;

  space::ConversationHistoryAccess access() override {
    ++accessCalls;
    return kAdaAccess;
  }
  SpaceConversationDirectory list() override {
    // Passed before the call is counted and before `directory` is copied. A parked listing shows
    // in `entered` but not yet in `listCalls`, and it answers with whatever the directory holds
    // when the gate opens.
    listGate.pass();
    ++listCalls;
    std::lock_guard lock(mutex);
    if (listFailure) std::rethrow_exception(listFailure);
    return directory;
  }
  std::vector<SpaceConversationEntry> entries(const ConversationHistoryAccess&, const std::string& spaceId,
                                              const std::vector<std::string>& ids) override {
    std::lock_guard lock(mutex);
    entriesCalls.emplace_back(spaceId, ids);
    std::vector<SpaceConversationEntry> result;
    // An id that was asked for but is not in `fresh` is left out of the answer. The list takes
    // that to mean the conversation is gone.
    for (const auto& e : fresh) {
      if (std::find(ids.begin(), ids.end(), e.row.id) != ids.end()) result.push_back(e);
    }
    return result;
  }
  std::map<std::string, space::RevisedLabels> labels(const ConversationHistoryAccess&, const std::string& spaceId,
                                                     const std::vector<std::string>& ids) override {
    std::lock_guard lock(mutex);
    labelsCalls.emplace_back(spaceId, ids);
    return freshLabels;
  }
  std::pair<ConversationHistoryAccess, SpaceConversationEntry> create(bool, std::int64_t, const std::string&,
                                                                      const std::optional<ConversationHistoryAccess>&) override {
    throw platform::UnsupportedOperationError();
  }
  space::ConversationDeleteReceipt deleteConversation(const std::string&) override {
    throw platform::UnsupportedOperationError();
  }
  void finalizeExpired(const ConversationHistoryAccess&) override {}
  void pin(const ConversationHistoryAccess&, const SpaceConversationEntry&, std::optional<std::int64_t>) override {}
  void rename(const ConversationHistoryAccess&, const SpaceConversationEntry&, const std::string&) override {}
  void undo(const space::ConversationDeleteReceipt&) override {}
};

// Holds two separate directories: one for the time before the account unlocks and one for after.
// Tests fill them differently to see which of them reached the rows.
class FakeCache final : public space::IConversationCache {
 public:
  std::mutex mutex;
  // Offered once the account is unlocked, while the first read is still under way.
  std::optional<SpaceConversationDirectory> cachedDirectory;
  // Offered while the account is still locked and only a kept owner is known.
  std::optional<SpaceConversationDirectory> kept;
  std::vector<SpaceConversationDirectory> replaced;

  std::optional<space::SavedContextWindow> contextWindow(const ConversationHistoryAccess&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<SpaceConversationDirectory> directory() override {
    std::lock_guard lock(mutex);
    return cachedDirectory;
  }
  bool isReadable(const persistence::VorlaStore&) override { return true; }
  // Ignores the account it is asked for, so a test can have it answer with a directory of somebody
  // else.
  std::optional<SpaceConversationDirectory> keptDirectory(const model::account_access::SpaceReady&) override {
    std::lock_guard lock(mutex);
    return kept;
  }
  std::optional<ConversationHistoryPage> keptPage(const model::account_access::SpaceReady&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<ConversationHistoryPage> page(const ConversationHistoryAccess&, const std::string&,
                                              std::optional<std::int32_t>) override {
    return std::nullopt;
  }
  void put(const ConversationHistoryPage&) override {}
  void putContextWindow(const ConversationHistoryAccess&, const std::string&, const space::SavedContextWindow&) override {}
  void putResponseFeedback(const ConversationHistoryAccess&, const std::string&, const space::ResponseFeedbackMap&) override {}
  void replaceDirectory(const SpaceConversationDirectory& directory) override {
    std::lock_guard lock(mutex);
    replaced.push_back(directory);
  }
  space::ResponseFeedbackMap responseFeedback(const ConversationHistoryAccess&, const std::string&) override { return {}; }
};

// `next` is the position after the page's last message: offset 10 and next 20 cover messages 10 to
// 19. A page at offset 0 has nothing before it. `revision` is that of the content, while `root` is
// that of the conversation's record.
ConversationHistoryPage pageOf(ConversationHistoryAccess access, std::int32_t offset, std::int32_t next, std::int32_t total,
                               std::int64_t revision = 1, std::optional<std::int64_t> root = std::nullopt) {
  ConversationHistoryPage p;
  p.access = std::move(access);
  p.snapshot.revision = revision;
  p.snapshot.messageOffset = offset;
  p.snapshot.nextMessageOffset = next;
  p.totalMessages = total;
  p.rootRecordRevision = root;
  return p;
}

// Answers from two maps, one for the backend and one for the cache. Only backend reads are logged,
// so `pageCalls` shows exactly what the cache could not supply.
class FakeHistory final : public space::IConversationHistory {
 public:
  std::mutex mutex;
  // Keyed by conversation id and position (-1: the newest page).
  std::map<std::pair<std::string, std::int32_t>, ConversationHistoryPage> pages, cached;
  std::vector<std::pair<std::string, std::int32_t>> pageCalls;

  std::optional<ConversationHistoryPage> cachedPage(const ConversationHistoryAccess&, const std::string& id,
                                                    std::optional<std::int32_t> before) override {
    std::lock_guard lock(mutex);
    // The newest page is asked for without a position and stored under -1, which no real position
    // can equal.
    auto it = cached.find({id, before.value_or(-1)});
    if (it == cached.end()) return std::nullopt;
    return it->second;
  }
  space::ConversationListing listConversations() override { return {}; }
  std::vector<space::ListedConversation> listConversations(const ConversationHistoryAccess&, const std::string&,
                                                           const std::vector<std::string>&) override {
    return {};
  }
  ConversationHistoryPage page(const std::string& id, std::optional<std::int32_t> before) override {
    std::lock_guard lock(mutex);
    // Logged before the lookup, so a page that was not scripted still shows up here, although at()
    // then throws.
    pageCalls.emplace_back(id, before.value_or(-1));
    return pages.at({id, before.value_or(-1)});
  }
};

class ConversationListRepoTest : public ::testing::Test {
 protected:
  // Keeps its published object while an equal value is set, as the account access repository does.
  platform::MutableStateStream<OwnerPtr> live{notEvaluated(),
                                              [](const OwnerPtr& a, const OwnerPtr& b) { return *a == *b; }};
  platform::MutableStateStream<OwnerPtr> kept{nullptr};
  std::shared_ptr<FakeDirectory> directory = std::make_shared<FakeDirectory>();
  std::shared_ptr<FakeCache> cache = std::make_shared<FakeCache>();
  // Null unless a fixture sets it before make(); with no history there is no backfill.
  std::shared_ptr<FakeHistory> history;
  platform::Scope scope = platform::Scope::create();
  std::atomic<int> refreshFailures{0};
  std::mutex failuresMutex;
  std::vector<std::string> cacheFailures;
  std::unique_ptr<ConversationListRepo> repo;

  // Stops and joins the work before the repository is destroyed, since running work still uses it
  // and the fixture members its callbacks write to.
  void TearDown() override {
    scope.cancel();
    scope.join();
    repo.reset();
  }

  // Reads `cache` and `history` at the moment of the call, so a test must set them before it.
  // Calling it again replaces the repository.
  ConversationListRepo& make(bool withCache = true) {
    // The clock is fixed at 1000 because no case in this file depends on time passing.
    repo = std::make_unique<ConversationListRepo>(ConversationListRepo::Collaborators{
        .backend = directory,
        .owner = live.asStateStream(),
        .scope = scope,
        .onRefreshFailure = [this] { ++refreshFailures; },
        .nowMillis = [] { return std::int64_t{1000}; },
        .cache = withCache ? cache : nullptr,
        .history = history,
        .onCacheFailure =
            [this](std::exception_ptr error) {
              std::lock_guard lock(failuresMutex);
              cacheFailures.push_back(platform::messageOf(error).value_or(""));
            },
        .keptOwner = kept.asStateStream(),
        // No `awaitUnlock`: the list never waits for an unlock.
    });
    return *repo;
  }

  OwnerPtr unlock() {
    auto ready = ownerOf(kAda);
    live.set(ready);
    // Returns the published object and not the one just made: when an equal value is already live
    // the stream keeps the old pointer, and owners are compared by pointer.
    return live.value();
  }

  // Unlocks and waits for the first load to settle.
  OwnerPtr unlockAndSettle() {
    auto owner = unlock();
    // Settled means that the first load has ended, whether it succeeded or failed; see the test
    // with the failing listing.
    waitFor(repo->projection(), [&](const Projection& p) { return p.owner == owner && p.settled; });
    return owner;
  }

  // Empty while no list can be named yet, which differs from a list that is present but holds
  // nothing.
  std::optional<ListedConversations> listedNow() { return platform::first(repo->listed()); }
  Projection snapshot() { return repo->projection().value(); }
};

// --- owners ---------------------------------------------------------------------------------

TEST_F(ConversationListRepoTest, NothingIsShownBeforeTheAccessIsEvaluatedWithoutAKeptOwner) {
  make();
  EXPECT_TRUE(repo->conversations().value().empty());
  EXPECT_FALSE(repo->isSyncing().value());
  EXPECT_EQ(listedNow(), std::nullopt);
}

TEST_F(ConversationListRepoTest, KeptListIsShownAndCarriedOverWhenTheAccountUnlocks) {
  // Three sources with different content: kept a and b, cached "cached-only", backend a, c and d.
  // The rows therefore tell which source was shown at each point.
  cache->kept = SpaceConversationDirectory{kAdaAccess, {entry("a"), entry("b")}, false};
  cache->cachedDirectory = SpaceConversationDirectory{kAdaAccess, {entry("cached-only")}, false};
  directory->directory.entries = {entry("a"), entry("c"), entry("d")};
  kept.set(ownerOf(kAda));
  make();
  waitFor(repo->conversations(), [](const auto& rows) { return rows.size() == 2; });
  // A kept list counts as syncing, because it waits for a read that cannot happen before the
  // unlock.
  EXPECT_TRUE(waitFor(repo->isSyncing(), [](bool syncing) { return syncing; }));
  auto listing = listedNow();
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(listing->ids, (std::set<std::string>{"a", "b"}));
  // The ids are known, but they come from the kept directory; `loaded` waits for a backend read.
  EXPECT_FALSE(listing->loaded);

  std::mutex seenMutex;
  std::vector<std::vector<std::string>> seen;
  // Records every set of rows sent out from here on, so that a short empty frame during the owner
  // change would be caught even if the end state is right.
  auto subscription = repo->conversations().subscribe(platform::Dispatchers::defaultDispatcher(), [&](const auto& rows) {
    std::lock_guard lock(seenMutex);
    seen.push_back(idsOf(rows));
  });
  waitFor(repo->conversations(), [](const auto& rows) { return rows.size() == 2; });
  // Shut before the unlock, so the first read stays parked and the rows have to live through the
  // owner change without its help.
  directory->listGate.open.set(false);
  unlock();
  waitFor(directory->listGate.entered.asStateStream(), [](int n) { return n == 1; });
  directory->listGate.open.set(true);
  waitFor(repo->isSyncing(), [](bool syncing) { return !syncing; });
  waitFor(repo->conversations(), [](const auto& rows) { return rows.size() == 3; });
  // A single listing in all: the locked phase did not read from the backend.
  EXPECT_EQ(directory->listCalls.load(), 1);
  std::lock_guard lock(seenMutex);
  for (const auto& ids : seen) {
    EXPECT_FALSE(ids.empty()) << "no empty frame while the list changes owner";
    // The kept rows are carried over to the unlocked owner, and the cached directory does not
    // replace them.
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), "cached-only") == ids.end());
  }
}

TEST_F(ConversationListRepoTest, KeptDirectoryOfAnotherAccountIsReportedAndNotShown) {
  // The kept owner is ada but the stored directory belongs to bob. The list must notice this
  // itself, since the fake cache does not check.
  cache->kept = SpaceConversationDirectory{{"bob", "p-bob", std::nullopt}, {entry("a")}, false};
  kept.set(ownerOf(kAda));
  make();
  // Polls because the reports are collected in a plain vector and not in a stream that could be
  // waited on.
  platform::withTimeout(10s, [&] {
    while (true) {
      {
        std::lock_guard lock(failuresMutex);
        if (!cacheFailures.empty()) break;
      }
      platform::delay(5ms);
    }
  });
  std::lock_guard lock(failuresMutex);
  EXPECT_EQ(cacheFailures, (std::vector<std::string>{"Check failed."}));
  EXPECT_TRUE(repo->conversations().value().empty());
  // The kept owner stays in place; only its rows and access are missing.
  EXPECT_TRUE(snapshot().kept);
  EXPECT_FALSE(snapshot().access.has_value());
}

TEST_F(ConversationListRepoTest, RevokedDuringTheFirstLoadReportsNothingAndEmptiesTheRows) {
  cache->cachedDirectory = SpaceConversationDirectory{kAdaAccess, {entry("a")}, false};
  make();
  directory->listGate.open.set(false);
  unlock();
  // The read is now parked in the backend, so the revocation below falls in the middle of the
  // first load.
  waitFor(directory->listGate.entered.asStateStream(), [](int n) { return n == 1; });
  waitFor(repo->conversations(), [](const auto& rows) { return rows.size() == 1; });
  live.set(ownerOf(model::account_access::Revoked{}));
  // The gate stays shut to the end, so no read ever answers. The rows must empty and syncing must
  // stop through the owner change alone.
  waitFor(repo->conversations(), [](const auto& rows) { return rows.empty(); });
  waitFor(repo->projection(), [](const Projection& p) {
    return std::holds_alternative<model::account_access::Revoked>(*p.owner);
  });
  EXPECT_FALSE(waitFor(repo->isSyncing(), [](bool s) { return !s; }));
  // A load cut off by its owner going away is not a failure, so neither callback is called.
  EXPECT_EQ(refreshFailures.load(), 0);
  std::lock_guard lock(failuresMutex);
  EXPECT_TRUE(cacheFailures.empty());
}

TEST_F(ConversationListRepoTest, FailedFirstLoadSettlesKeepsCachedRowsAndReportsOnce) {
  cache->cachedDirectory = SpaceConversationDirectory{kAdaAccess, {entry("a"), entry("b")}, false};
  directory->listFailure = std::make_exception_ptr(platform::IoError("offline"));
  make();
  // Returns although the listing throws: a failed first load also settles the list, or it would
  // appear to sync for ever.
  unlockAndSettle();
  EXPECT_FALSE(waitFor(repo->isSyncing(), [](bool s) { return !s; }));
  // The report may come a little after the list has settled, so it is waited for separately.
  platform::withTimeout(10s, [&] {
    while (refreshFailures.load() == 0) platform::delay(5ms);
  });
  waitFor(repo->conversations(), [](const auto& rows) { return rows.size() == 2; });
  EXPECT_EQ(refreshFailures.load(), 1);
  // Cached rows are shown, but with no successful read the listing does not count as loaded.
  EXPECT_FALSE(listedNow()->loaded);
}

// --- rows and pages -------------------------------------------------------------------------

TEST(ConversationRowsTest, OrdersPinnedThenActiveThenIdAndPagesByUnpinnedLimit) {
  Projection p{notEvaluated()};
  // Covers each ordering rule. Pinned rows come first, the latest pin on top, and activity plays
  // no part there: "p-old" was last active in 2020. "bad-pin" has an unreadable pin time, so it
  // still counts as pinned but comes last among them. The rest go by newest activity, with equal
  // times by id (u2a before u2b) and the unreadable time of "u0" at the end.
  p.entries = {entry("u1", "p-ada", "2026-01-01T00:00:01Z"), entry("p-old", "p-ada", "2020-01-01T00:00:00Z", "2026-01-01T00:00:00Z"),
               entry("u3", "p-ada", "2026-01-01T00:00:03Z"), entry("bad-pin", "p-ada", "2026-05-01T00:00:00Z", "x"),
               entry("u2b", "p-ada", "2026-01-01T00:00:02Z"), entry("p-new", "p-ada", "2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z"),
               entry("u2a", "f-1", "2026-01-01T00:00:02Z"), entry("u0", "p-ada", "not a time")};
  auto rows = ConversationListRepo::rows(p);
  EXPECT_EQ(idsOf(rows), (std::vector<std::string>{"p-new", "p-old", "bad-pin", "u3", "u2a", "u2b", "u1", "u0"}));
  // Places 4 and 5 hold u2a from the family space and u2b from the personal one.
  EXPECT_TRUE(rows[4].isShared);
  EXPECT_FALSE(rows[5].isShared);

  // The limit counts unpinned rows only: limit 1 gives the three pinned rows plus u3, and limit 2
  // adds u2a. A limit beyond the end gives all rows.
  struct Case {
    std::int32_t limit;
    std::vector<std::string> ids;
  } cases[] = {{1, {"p-new", "p-old", "bad-pin", "u3"}}, {2, {"p-new", "p-old", "bad-pin", "u3", "u2a"}},
               {100, idsOf(rows)}};
  for (const auto& c : cases) EXPECT_EQ(idsOf(ConversationListRepo::page(rows, c.limit)), c.ids) << c.limit;
}

TEST_F(ConversationListRepoTest, PageObservationRequiresAPositiveLimit) {
  make();
  // The limit is checked in the call itself, before anyone subscribes, and zero is refused like a
  // negative one.
  for (std::int32_t limit : {0, -1}) {
    try {
      repo->observeConversationPage(limit);
      ADD_FAILURE() << "limit " << limit;
    } catch (const platform::IllegalArgumentError& error) {
      EXPECT_STREQ(error.what(), "Failed requirement.");
    }
  }
  cache->cachedDirectory = SpaceConversationDirectory{kAdaAccess, {}, false};
  directory->directory.entries = {entry("a", "p-ada", "2026-01-01T00:00:01Z"), entry("b", "p-ada", "2026-01-01T00:00:02Z"),
                                  entry("c", "p-ada", "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z")};
  unlockAndSettle();
  // The cached directory is empty, so an empty page may be sent first; the predicate skips it.
  auto firstPage = platform::first(repo->observeConversationPage(1), [](const auto& rows) { return !rows.empty(); });
  // The pinned "c" takes no place in the limit of 1, which goes to "b", the newer of the two
  // unpinned ones.
  EXPECT_EQ(idsOf(firstPage), (std::vector<std::string>{"c", "b"}));
}

// --- reads ----------------------------------------------------------------------------------

TEST_F(ConversationListRepoTest, ReadsUnlessAReadWasAppliedSinceTheMark) {
  make(false);
  directory->directory.entries = {entry("a")};
  unlockAndSettle();
  EXPECT_EQ(directory->listCalls.load(), 1);
  // A read that started before the mark does not count.
  auto mark = repo->readMark();
  // The only read so far came before the mark, so this one goes to the backend and makes two.
  repo->fetchConversationsUnlessReadSince(mark);
  EXPECT_EQ(directory->listCalls.load(), 2);
  mark = repo->readMark();
  repo->fetchConversations();
  EXPECT_EQ(directory->listCalls.load(), 3);
  // A read was applied after this mark, so the rows held are returned and the count stays at
  // three.
  EXPECT_EQ(idsOf(repo->fetchConversationsUnlessReadSince(mark)), (std::vector<std::string>{"a"}));
  EXPECT_EQ(directory->listCalls.load(), 3);

  // A read overtaken by a local change settles but is not recorded.
  mark = repo->readMark();
  directory->listGate.open.set(false);
  auto read = scope.async([&] { return repo->fetchConversations(); });
  // Three listings have passed the gate before, so the fourth arrival is the read started just
  // above.
  waitFor(directory->listGate.entered.asStateStream(), [](int n) { return n == 4; });
  // Changes the entry locally while the read is parked. The answer on its way is then older than
  // the list, and applying it would undo the newer time.
  repo->conversationUpdated(live.value(), "a", 1'800'000'000'000, std::nullopt, std::nullopt);
  waitFor(repo->projection(), [](const Projection& p) { return p.revision == 1; });
  directory->listGate.open.set(true);
  platform::withTimeout(10s, [&] { return read.await(); });
  EXPECT_EQ(directory->listCalls.load(), 4);
  // 1,800,000,000,000 ms is 2027-01-15T08:00:00Z; the backend's answer still says 2026, so the
  // local change has won.
  EXPECT_EQ(snapshot().entries[0].row.lastActivityAt, "2027-01-15T08:00:00Z");
  EXPECT_TRUE(snapshot().settled);
  // The mark was taken before the overtaken read. Had that read been recorded, this call would
  // have been content with it; instead it makes a fifth listing.
  repo->fetchConversationsUnlessReadSince(mark);
  EXPECT_EQ(directory->listCalls.load(), 5);
}

TEST_F(ConversationListRepoTest, ReadsFailWhileTheAccountIsLocked) {
  make(false);
  // No unlock has happened, so there is no account to read for; the call fails at once and does
  // not wait.
  try {
    repo->fetchConversations();
    ADD_FAILURE();
  } catch (const platform::IllegalArgumentError& error) {
    EXPECT_STREQ(error.what(), "Unlock your account first");
  }
}

// --- catch-up -------------------------------------------------------------------------------

class ConversationCatchUpTest : public ConversationListRepoTest {
 protected:
  using Listed = ConversationListRepo::ListedRevisions;
  // Known starting point for all catch-ups: "a" at root 3 with labels 5, "b" at root 2, and "f" in
  // the family space at root 1. One listing has already been made, so the counts in these tests
  // start at 1.
  void SetUp() override {
    directory->directory = {kAdaFamily, {entry("a", "p-ada", "2026-01-01T00:00:00Z", std::nullopt, 3, 5),
                                         entry("b", "p-ada", "2026-01-01T00:00:00Z", std::nullopt, 2, std::nullopt),
                                         entry("f", "f-1", "2026-01-01T00:00:00Z", std::nullopt, 1, std::nullopt)},
                            false};
    make();
    unlockAndSettle();
  }
  static Listed listing(std::vector<std::tuple<std::string, std::string, std::int64_t, std::optional<std::int64_t>>> rows) {
    Listed listed;
    for (auto& [spaceId, id, root, labels] : rows) {
      // Copies the space's map, adds the id and puts the copy back, so several rows of one space
      // gather under one key in the order given.
      auto space = listed.find(spaceId) ? *listed.find(spaceId) : platform::OrderedMap<std::string, space::ConversationRevisions>{};
      space.put(id, {root, labels});
      listed.put(spaceId, space);
    }
    return listed;
  }
  // Matches the revisions from SetUp exactly, so a catch-up against it has nothing to fetch.
  Listed current() { return listing({{"p-ada", "a", 3, 5}, {"p-ada", "b", 2, std::nullopt}, {"f-1", "f", 1, std::nullopt}}); }
  std::size_t entriesCalls() {
    std::lock_guard lock(directory->mutex);
    return directory->entriesCalls.size();
  }
};

TEST_F(ConversationCatchUpTest, NothingToDoCostsNoCallAndAuthorityKindsDecideOnFullReads) {
  // An empty listing names no space, and a space that is not named says nothing about its
  // conversations. They are therefore not taken as vanished.
  repo->refreshIfBehind({});
  repo->refreshIfBehind(current());
  EXPECT_EQ(directory->listCalls.load(), 1);
  EXPECT_EQ(entriesCalls(), 0u);

  // Runner events do not ask for the list to be read again, so the count stays at 1.
  repo->authorityChanged({space::authority_event::Changed{"ada", "p-ada", space::AuthorityEventKind::RUNNER, 1}});
  repo->refreshIfBehind({});
  EXPECT_EQ(directory->listCalls.load(), 1);
  // A change to the lists does ask for a full read, which the next catch-up carries out.
  repo->authorityChanged({space::authority_event::Changed{"ada", "p-ada", space::AuthorityEventKind::LISTS, 2}});
  repo->refreshIfBehind({});
  EXPECT_EQ(directory->listCalls.load(), 2);
  // The request was met by the read before, so a further catch-up costs nothing.
  repo->refreshIfBehind({});
  EXPECT_EQ(directory->listCalls.load(), 2);
  repo->authorityChanged({space::authority_event::Joined{"ada"}});
  repo->refreshIfBehind({});
  EXPECT_EQ(directory->listCalls.load(), 3);
}

TEST_F(ConversationCatchUpTest, AHeldFamilySpaceListedLeadsToAFullRead) {
  // The backend says that the family space exists but is held back, and the entry "f", last in the
  // list, is missing from its answer.
  directory->directory.familyHeld = true;
  directory->directory.entries.pop_back();
  repo->fetchConversations();
  EXPECT_EQ(directory->listCalls.load(), 2);
  // The listing now names the family space. Picking out single conversations is not enough for a
  // space that was held back, so the whole list is read.
  repo->refreshIfBehind(listing({{"f-1", "f", 1, std::nullopt}}));
  EXPECT_EQ(directory->listCalls.load(), 3);
}

TEST_F(ConversationCatchUpTest, RereadsNewAndVanishedConversationsAndNewerLabels) {
  {
    std::lock_guard lock(directory->mutex);
    // Also scripts an "a" with an odd time. It must not arrive, because "a" is at the same root
    // revision and so should not be asked for.
    directory->fresh = {entry("z", "p-ada", "2026-03-01T00:00:00Z", std::nullopt, 1), entry("a", "p-ada", "x", std::nullopt, 3, 5)};
    space::RevisedLabels labels;
    labels.labels.title = "Renamed";
    labels.revision = 6;
    directory->freshLabels = {{"a", labels}};
  }
  // "z" is new, "b" is no longer listed, "a" holds root 3 (equal: not re-read) and labels 5.
  repo->refreshIfBehind(listing({{"p-ada", "a", 3, 5}, {"p-ada", "z", 1, std::nullopt}, {"f-1", "f", 1, std::nullopt}}));
  {
    std::lock_guard lock(directory->mutex);
    ASSERT_EQ(directory->entriesCalls.size(), 1u);
    // One request per space carries both the vanished "b" and the new "z", in sorted order.
    EXPECT_EQ(directory->entriesCalls[0].second, (std::vector<std::string>{"b", "z"}));
    EXPECT_TRUE(directory->labelsCalls.empty());
  }
  auto after = snapshot();
  std::vector<std::string> ids;
  for (const auto& e : after.entries) ids.push_back(e.row.id);
  // "b" was asked for but not answered, so it is dropped; "z" is added at the end.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "f", "z"}));
  // Catching up with the backend is no local change and does not raise the revision, so it cannot
  // make a running read look overtaken.
  EXPECT_EQ(after.revision, 0);

  // Only the labels of "a" moved, from 5 to 6, while its root is still 3. That costs one labels
  // request and no re-read of the entry.
  repo->refreshIfBehind(listing({{"p-ada", "a", 3, 6}, {"p-ada", "z", 1, std::nullopt}, {"f-1", "f", 1, std::nullopt}}));
  {
    std::lock_guard lock(directory->mutex);
    ASSERT_EQ(directory->labelsCalls.size(), 1u);
    EXPECT_EQ(directory->labelsCalls[0], (std::pair<std::string, std::vector<std::string>>{"p-ada", {"a"}}));
  }
  EXPECT_EQ(snapshot().entries[0].row.name, "Renamed");
  EXPECT_EQ(snapshot().entries[0].labelsRevision, 6);
  EXPECT_EQ(directory->listCalls.load(), 1);
}

TEST(ConversationChangedIdsTest, SkipsDeletedKeepsEqualRevisionsAndSortsByCodeUnits) {
  // "b" is held at the listed revision, the second entry is held but not listed, and "c" is held
  // without any revision to compare.
  std::vector<SpaceConversationEntry> held = {entry("b", "p", "t", std::nullopt, 2), entry("\xEF\xBD\x81", "p", "t", std::nullopt, 1),
                                              entry("c", "p", "t", std::nullopt, std::nullopt)};
  ConversationListRepo::ListedRevisions listed;
  platform::OrderedMap<std::string, space::ConversationRevisions> p;
  p.put("b", {2, std::nullopt});
  p.put("c", {1, std::nullopt});
  p.put("d", {1, std::nullopt});
  p.put("\xF0\x9F\x98\x80", {1, std::nullopt});
  listed.put("p", p);
  // A listed space with nothing to fetch gets no key in the result, which is why its size is 1.
  listed.put("q", {});
  std::map<std::string, ConversationListRepo::Deleted> deleted;
  // "d" is listed and not held, so it would look new, but it is waiting in the deleted records and
  // must not come back through a catch-up.
  deleted.emplace("d", ConversationListRepo::Deleted{std::nullopt, entry("d"), 0});
  auto changed = ConversationListRepo::changedIds(held, listed, deleted);
  ASSERT_EQ(changed.size(), 1u);
  // U+FF41 sorts after U+1F600 in UTF-16 (a surrogate pair starts with 0xD83D).
  EXPECT_EQ(changed.at("p"), (std::vector<std::string>{"c", "\xF0\x9F\x98\x80", "\xEF\xBD\x81"}));
}

// --- inputs ---------------------------------------------------------------------------------

TEST_F(ConversationCatchUpTest, OwnWritesMoveHeldRevisionsWithoutRaisingTheRevision) {
  auto labelsWrite = [](std::optional<std::int64_t> before, std::int64_t after) {
    return space::OwnWrite{space::OwnLabelsWrite{"p-ada", "a", before, after}};
  };
  repo->ownWrite("ada", labelsWrite(4, 9));  // held 5: not ours
  EXPECT_EQ(snapshot().entries[0].labelsRevision, 5);
  // The write's starting revision equals the held 5, so nothing came in between and the list can
  // move to 6 without reading.
  repo->ownWrite("ada", labelsWrite(5, 6));
  EXPECT_EQ(snapshot().entries[0].labelsRevision, 6);
  // Three writes that must not count: one of another account, one with no starting revision
  // although 3 is held, and one with no resulting revision.
  repo->ownWrite("bob", labelsWrite(6, 7));
  repo->ownWrite("ada", space::OwnWrite{space::OwnRootWrite{"p-ada", "a", std::nullopt, 9}});
  repo->ownWrite("ada", space::OwnWrite{space::OwnRootWrite{"p-ada", "a", 3, std::nullopt}});
  EXPECT_EQ(snapshot().entries[0].labelsRevision, 6);
  EXPECT_EQ(snapshot().entries[0].recordRevision, 3);
  repo->ownWrite("ada", space::OwnWrite{space::OwnRootWrite{"p-ada", "a", 3, 4}});
  EXPECT_EQ(snapshot().entries[0].recordRevision, 4);
  // Moving a held revision changes nothing that is shown, so no read under way has to be thrown
  // out for it.
  EXPECT_EQ(snapshot().revision, 0);

  auto watched = repo->watchedSpaces();
  ASSERT_TRUE(watched.has_value());
  EXPECT_EQ(watched->accountId, "ada");
  EXPECT_EQ(watched->shown.size(), 2u);
  // The root revision comes first and the labels second, both already moved by the writes above.
  EXPECT_EQ(watched->shown.at("p-ada").at("a"), (space::ConversationRevisions{4, 6}));
}

TEST_F(ConversationCatchUpTest, LeavingTheFamilyDropsItsEntriesThenReads) {
  directory->directory = {kAdaAccess, {entry("a", "p-ada")}, false};
  // Holds the read that follows the change, so that the state in between can be looked at.
  directory->listGate.open.set(false);
  auto leaving = scope.async([&] { repo->familyChanged("ada", std::nullopt, false); });
  // The first load was arrival 1, so arrival 2 is the read started by leaving the family.
  waitFor(directory->listGate.entered.asStateStream(), [](int n) { return n == 2; });
  auto during = snapshot();
  // The family entry goes at once, three entries becoming two, without waiting for the backend.
  // The access loses its family id in the same step.
  EXPECT_EQ(during.entries.size(), 2u);
  EXPECT_EQ(during.access->familyId, std::nullopt);
  EXPECT_EQ(during.revision, 1);
  directory->listGate.open.set(true);
  platform::withTimeout(10s, [&] { leaving.await(); });
  EXPECT_EQ(directory->listCalls.load(), 2);
  EXPECT_EQ(snapshot().entries.size(), 1u);
  // The family is already gone, so a repeated notice neither reads nor raises the revision.
  repo->familyChanged("ada", std::nullopt, false);
  EXPECT_EQ(directory->listCalls.load(), 2);
  EXPECT_EQ(snapshot().revision, 1);
}

TEST_F(ConversationListRepoTest, SessionAccessAsksTheBackendOnce) {
  // With the listing failing, no read can confirm the access, so the list has to ask for it
  // separately.
  directory->listFailure = std::make_exception_ptr(platform::IoError("offline"));
  make(false);
  EXPECT_THROW(repo->sessionAccess(), platform::IllegalArgumentError);
  unlockAndSettle();
  // The first call asks the backend and keeps the answer as confirmed; the second is served from
  // that, which leaves one access call.
  EXPECT_EQ(repo->sessionAccess(), kAdaAccess);
  EXPECT_EQ(repo->sessionAccess(), kAdaAccess);
  EXPECT_EQ(directory->accessCalls.load(), 1);
  EXPECT_TRUE(snapshot().confirmed);
}

TEST_F(ConversationCatchUpTest, RunnerNewsMovesActivityForwardAndTakesTurnsOnlyWithAnAcceptedRevision) {
  auto owner = live.value();
  auto rowOf = [&] { return snapshot().entries[0].row; };
  // 1500 ms after the epoch lies in 1970, long before the held time in 2026, and activity only
  // moves forward.
  repo->conversationUpdated(owner, "a", 1500, std::nullopt, std::nullopt);
  // Older than 1500 ms after the epoch: the stored time is 2026, so first move it back by hand.
  waitFor(repo->projection(), [](const Projection& p) { return p.revision == 0; });
  EXPECT_EQ(rowOf().lastActivityAt, "2026-01-01T00:00:00Z");

  ConversationListRepo::Turn turn{"ada", runner::RunnerTurnStatus::PUBLISHED};
  // Revision 4 is newer than what the row holds, so the turn that comes with it is accepted too.
  repo->conversationUpdated(owner, "a", std::nullopt, 4, turn);
  waitFor(repo->projection(), [](const Projection& p) { return p.revision == 1; });
  EXPECT_EQ(rowOf().revision, 4);
  EXPECT_EQ(rowOf().turnState, model::ThreadTurnState::ENDED);
  // The turn belongs to "ada", the account of the owner.
  EXPECT_TRUE(rowOf().turnIsMine);
  EXPECT_TRUE(rowOf().titleFollows);

  ConversationListRepo::Turn other{"bob", runner::RunnerTurnStatus::GENERATING};
  repo->conversationUpdated(owner, "a", std::nullopt, 3, other);  // older revision: turn ignored
  repo->conversationUpdated(owner, "a", std::nullopt, std::nullopt, other);  // a turn alone starts nothing
  repo->conversationUpdated(ownerOf(kAda), "a", std::nullopt, 9, other);     // another owner object
  repo->conversationUpdated(owner, "a", 1'767'225'600'123, std::nullopt, std::nullopt);
  // Of the four pieces of news above only the last may raise the revision, from 1 to 2. Had an
  // earlier one counted, the new time would not go with revision 2.
  waitFor(repo->projection(), [](const Projection& p) { return p.revision == 2; });
  EXPECT_EQ(rowOf().lastActivityAt, "2026-01-01T00:00:00.123Z");
  EXPECT_EQ(rowOf().revision, 4);
  EXPECT_EQ(rowOf().turnState, model::ThreadTurnState::ENDED);
}

TEST_F(ConversationListRepoTest, RunnerNewsWritesMillisecondsInIsoForm) {
  // A start in 1970 lets small numbers of milliseconds count as newer activity.
  directory->directory.entries = {entry("a", "p-ada", "1970-01-01T00:00:01Z")};
  make(false);
  auto owner = unlockAndSettle();
  repo->conversationUpdated(owner, "a", 1500, std::nullopt, std::nullopt);
  waitFor(repo->projection(), [](const Projection& p) { return p.revision == 1; });
  EXPECT_EQ(snapshot().entries[0].row.lastActivityAt, "1970-01-01T00:00:01.500Z");
  // 1200 is older than the 1500 already applied, so it is dropped without a raise; 1600 then
  // brings revision 2.
  repo->conversationUpdated(owner, "a", 1200, std::nullopt, std::nullopt);
  repo->conversationUpdated(owner, "a", 1600, std::nullopt, std::nullopt);
  waitFor(repo->projection(), [](const Projection& p) { return p.revision == 2; });
  EXPECT_EQ(snapshot().entries[0].row.lastActivityAt, "1970-01-01T00:00:01.600Z");
}

// One changed conversation of many moves its one row: every other row is the very same object as
// before, in its place. So does a full read that lists the same conversations with one changed.
TEST_F(ConversationListRepoTest, OneChangedConversationMovesOneRow) {
  // The conversations lie one minute apart, and the rows run newest first, so "cN" stands at place
  // 39 - N: c9 at 30 and c5 at 34.
  for (int i = 0; i < 40; ++i) {
    directory->directory.entries.push_back(
        entry("c" + std::to_string(i), "p-ada", space::isoTextOf(1'767'225'600'000 + i * 60'000)));
  }
  make(false);
  auto owner = unlockAndSettle();
  const auto before = waitFor(repo->conversations(), [](const auto& rows) { return rows.size() == 40; });
  ASSERT_EQ(before[30].id, "c9");  // newest first

  // Later than every other time, so c9 moves from place 30 to the top.
  repo->conversationUpdated(owner, "c9", 1'800'000'000'000, std::nullopt, std::nullopt);
  const auto after = waitFor(repo->conversations(), [](const auto& rows) { return rows[0].id == "c9"; });
  ASSERT_EQ(after.size(), 40u);
  // The 30 rows that stood above c9 each move down by one, and the 9 below it keep their places.
  // All of them must be the same objects, not equal copies.
  for (std::size_t place = 0; place < 30; ++place) EXPECT_TRUE(after.sharesValueAt(place + 1, before, place)) << place;
  for (std::size_t place = 31; place < 40; ++place) EXPECT_TRUE(after.sharesValueAt(place, before, place)) << place;
  // The rows updated step by step must equal those worked out afresh from the whole projection.
  EXPECT_EQ(after, ConversationListRepo::rows(snapshot()));

  {
    std::lock_guard lock(directory->mutex);
    // Taken from the current snapshot so that the listing already contains c9's new time; with the
    // old one the read would move c9 as well.
    directory->directory.entries = snapshot().entries.toVector();
    for (auto& listed : directory->directory.entries) {
      if (listed.row.id == "c5") listed.row.name = "Renamed";
    }
  }
  repo->fetchConversations();
  // c5 stood below c9's old place, so the move left it at 34.
  const auto reread = waitFor(repo->conversations(), [](const auto& rows) { return rows[34].name == "Renamed"; });
  for (std::size_t place = 0; place < 40; ++place) {
    EXPECT_EQ(reread.sharesValueAt(place, after, place), place != 34) << place;
  }
  EXPECT_EQ(reread, ConversationListRepo::rows(snapshot()));
}

// Runner news reaches its conversation wherever the list holds it, also after a read that drops
// conversations and lists the others in another order: each news changes its one entry and no
// other, and the rows follow.
TEST_F(ConversationListRepoTest, RunnerNewsReachesItsConversationWhereverTheListHoldsIt) {
  for (int i = 0; i < 300; ++i) {
    directory->directory.entries.push_back(
        entry("c" + std::to_string(i), "p-ada", space::isoTextOf(1'767'225'600'000 + i * 60'000)));
  }
  make(false);
  auto owner = unlockAndSettle();
  // Grows with every piece of news, so the conversation just named is always the most recent and
  // its row must come first.
  std::int64_t at = 1'800'000'000'000;
  auto newsFor = [&](const std::string& id) {
    const auto before = snapshot();
    const auto text = space::isoTextOf(++at);
    repo->conversationUpdated(owner, id, at, std::nullopt, std::nullopt);
    // Waits for exactly one raise over the state before, so each piece of news is checked by
    // itself.
    const auto after =
        waitFor(repo->projection(), [&](const Projection& p) { return p.revision == before.revision + 1; });
    ASSERT_EQ(after.entries.size(), before.entries.size());
    for (std::size_t i = 0; i < after.entries.size(); ++i) {
      if (after.entries[i].row.id == id) {
        EXPECT_EQ(after.entries[i].row.lastActivityAt, text) << id;
      } else {
        // Compares object identity and not only content, so rebuilding the whole list for one
        // change would fail here.
        EXPECT_TRUE(after.entries.sharesValueAt(i, before.entries, i)) << id << " " << i;
      }
    }
    // The rows may still be on their way from the first read.
    const auto rows = waitFor(repo->conversations(),
                              [&](const auto& shown) { return !shown.empty() && shown[0].lastActivityAt == text; });
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows, ConversationListRepo::rows(after));
  };
  // Takes both ends and the middle of the list, and one id twice in a row, to catch a position
  // remembered wrongly.
  for (const char* id : {"c0", "c299", "c150", "c150", "c7"}) newsFor(id);

  {
    std::lock_guard lock(directory->mutex);
    auto listed = snapshot().entries.toVector();
    std::reverse(listed.begin(), listed.end());
    // After the reversal c299 comes first, so places 10 to 39 are c289 down to c260. Dropping
    // these 30 leaves 270 and shifts everything behind them.
    listed.erase(listed.begin() + 10, listed.begin() + 40);
    directory->directory.entries = listed;
  }
  repo->fetchConversations();
  ASSERT_EQ(snapshot().entries.size(), 270u);
  ASSERT_EQ(snapshot().entries[0].row.id, "c299");
  // The same check after the read: positions remembered from the old order would now point at
  // other conversations.
  for (const char* id : {"c299", "c0", "c150", "c100", "c100", "c1"}) newsFor(id);
}

// --- backfill -------------------------------------------------------------------------------

class ConversationBackfillTest : public ConversationListRepoTest {
 protected:
  // Set here because make() hands the history to the repository when it is built.
  void SetUp() override { history = std::make_shared<FakeHistory>(); }
};

TEST_F(ConversationBackfillTest, FetchesMissingPagesAndReusesCachedOnes) {
  // The root revision decides where a conversation starts: "new" has none and must be read,
  // "whole" is cached at its revision 7, and the newest page of "long" is not cached at all.
  directory->directory.entries = {entry("new", "p-ada", "t", std::nullopt, std::nullopt), entry("whole", "p-ada", "t", std::nullopt, 7),
                                  entry("long", "p-ada", "t", std::nullopt, 2)};
  // Covers messages 0 to 2 of 3, so a single page completes the conversation.
  history->pages[{"new", -1}] = pageOf(kAdaAccess, 0, 3, 3);
  // Held whole at root revision 7: only cache reads.
  history->cached[{"whole", -1}] = pageOf(kAdaAccess, 10, 20, 20, 4, 7);
  // Reaches offset 0 at the same content revision 4 as the newest page, which completes "whole"
  // without a backend read.
  history->cached[{"whole", 10}] = pageOf(kAdaAccess, 0, 10, 20, 4);
  // Three pages; the middle one is cached at the same content revision, the first is not.
  history->pages[{"long", -1}] = pageOf(kAdaAccess, 20, 30, 30, 5, 2);
  // Same content revision 5 as the newest page, so the cached copy is used and the walk goes on
  // from offset 10.
  history->cached[{"long", 20}] = pageOf(kAdaAccess, 10, 20, 30, 5);
  // Content revision 4 does not fit the 5 of the pages after it. Mixing the two could join
  // different states of the conversation, so this page is read again from the backend.
  history->cached[{"long", 10}] = pageOf(kAdaAccess, 0, 10, 30, 4);
  history->pages[{"long", 10}] = pageOf(kAdaAccess, 0, 10, 30, 5);
  make(false);
  unlockAndSettle();
  platform::withTimeout(10s, [&] {
    while (true) {
      {
        std::lock_guard lock(history->mutex);
        if (history->pageCalls.size() == 3) break;
      }
      platform::delay(5ms);
    }
  });
  std::lock_guard lock(history->mutex);
  // Conversations are visited in list order and each one from its newest page backwards; "whole"
  // does not appear because the cache covered it.
  EXPECT_EQ(history->pageCalls, (std::vector<std::pair<std::string, std::int32_t>>{{"new", -1}, {"long", -1}, {"long", 10}}));
  EXPECT_EQ(refreshFailures.load(), 0);
}

TEST_F(ConversationBackfillTest, AForeignPageOrAStuckOffsetEndsTheFirstLoadAsFailed) {
  struct Case {
    const char* name;
    ConversationHistoryPage newest;
    std::optional<ConversationHistoryPage> previous;
  } cases[] = {
      {"foreign access", pageOf({"bob", "p-bob", std::nullopt}, 0, 1, 1), std::nullopt},
      {"stuck offset", pageOf(kAdaAccess, 5, 10, 10), pageOf(kAdaAccess, 5, 10, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ends the work of the previous case before its history and repository are replaced; a
    // cancelled scope cannot be used again, hence the new one.
    scope.cancel();
    scope.join();
    scope = platform::Scope::create();
    refreshFailures = 0;
    // Locks the account again. The stream ignores equal values, so without this the unlock would
    // be no change and would start no load in the usual way.
    live.set(notEvaluated());
    history = std::make_shared<FakeHistory>();
    // "y" follows "x" in the list and has no scripted page, so a visit to it would show in the
    // log.
    directory->directory.entries = {entry("x", "p-ada", "t", std::nullopt, std::nullopt), entry("y")};
    history->pages[{"x", -1}] = c.newest;
    if (c.previous) history->pages[{"x", 5}] = *c.previous;
    make(false);
    // The list settles even though the backfill fails; the failure is reported separately and
    // waited for below.
    unlockAndSettle();
    platform::withTimeout(10s, [&] {
      while (refreshFailures.load() == 0) platform::delay(5ms);
    });
    EXPECT_EQ(refreshFailures.load(), 1);
    std::lock_guard lock(history->mutex);
    // The remaining conversations are not visited.
    for (const auto& call : history->pageCalls) EXPECT_EQ(call.first, "x");
  }
}

// --- threads --------------------------------------------------------------------------------

using ConversationListThreads = ConversationCatchUpTest;

TEST_F(ConversationListThreads, ConcurrentNewsReadsAndOwnWritesKeepTheNewestActivity) {
  auto owner = live.value();
  std::vector<std::shared_ptr<platform::Job>> jobs;
  // Each round launches a job working on "b" and sends news for "f" from this thread, so the races
  // run across entries while the times for "f" arrive in rising order.
  for (int i = 1; i <= 40; ++i) {
    jobs.push_back(scope.launch([&, i] {
      // Catch-ups with nothing to re-read and read marks race the news; a full read would
      // rightly replace the entries with the backend's.
      if (i % 5 == 0) repo->readMark();
      if (i % 7 == 0) repo->refreshIfBehind({});
      // "b" starts without a labels revision, so an absent starting revision can fit only until
      // one of these writes lands. Which one wins is open, and nothing below depends on it.
      repo->ownWrite("ada", space::OwnWrite{space::OwnLabelsWrite{"p-ada", "b", std::nullopt, i}});
    }));
    repo->conversationUpdated(owner, "f", 1'800'000'000'000 + i * 1000, std::nullopt, std::nullopt);
  }
  for (auto& job : jobs) platform::withTimeout(10s, [&] { job->join(); });
  // Joining the jobs does not cover the news, which is applied on its own, so the last time is
  // waited for: 1,800,000,000,000 + 40 × 1000 ms is 08:00:40.
  auto final = waitFor(repo->projection(), [](const Projection& p) {
    for (const auto& e : p.entries) {
      if (e.row.id == "f") return e.row.lastActivityAt == "2027-01-15T08:00:40Z";
    }
    return false;
  });
  // No entry was lost or doubled by the races.
  EXPECT_EQ(final.entries.size(), 3u);
}

}  // namespace
}  // namespace vorla::chat::conversation_list_repo_test
