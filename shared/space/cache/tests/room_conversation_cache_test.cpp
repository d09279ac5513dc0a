// The space cache on the real store manager: who may open it, the cut of cached pages, the
// directory with its pruning, the device-only facts, drafts and notes, and the page merges
// with the searchable rows they write.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/errors.hpp"
#include "shared/space/cache/tests/cache_test_support.hpp"

namespace vorla::space::room_conversation_cache_test {
namespace {

using desktop::testing::failureMessageOf;
using model::AccountAccessUnavailableReason;
using model::account_access::Unavailable;
using testing_support::CacheHarness;
using testing_support::SpaceReady;
using Page = ConversationHistoryPage;

const std::string kAccount = "a1000000-0000-4000-8000-000000000001";
const std::string kDevice = "device-key-1";
const std::string kPersonal = "b2000000-0000-4000-8000-000000000002";
const std::string kFamily = "f3000000-0000-4000-8000-000000000003";
// The access names the family but no device; the owner below names the device but no family. Tests
// that vary one part spell these out in braces, in the same order.
const ConversationHistoryAccess kAccess{kAccount, kPersonal, kFamily};
const SpaceReady kOwner{kAccount, kDevice, kPersonal};

// The number fills the last twelve digits at a fixed width, so ids sort in the order of their
// numbers. Queries with ORDER BY id rely on this.
std::string conversation(int n) { return fmt::format("c5000000-0000-4000-8000-{:012x}", n); }
// The id of a message of conversation `id` at a position; another variant is another message.
std::string messageIdAt(const std::string& id, int position, int variant = 0) {
  // The last six digits of the conversation's id go into the first group. Position 50 of
  // conversation(1) gives e4000001-0000-4000-8000-000000000032, and variant 1 starts with e5
  // instead. The position has a fixed width, so sorting by id sorts by position within one
  // conversation.
  return fmt::format("e{}{}-0000-4000-8000-{:012x}", 4 + variant, id.substr(30, 6), position);
}
std::string turnAt(int n) { return fmt::format("a7000000-0000-4000-8000-{:012x}", n); }

runner::RunnerAudience personal() { return runner::RunnerAudience{runner::RunnerAudiencePersonal{kAccount}}; }
runner::RunnerAudience family() { return runner::RunnerAudience{runner::RunnerAudienceFamily{kFamily}}; }

// Messages [from, to) of a conversation of `total` at a revision; even positions are the user's.
Page pageOf(const std::string& id, int from, int to, int total, std::int64_t revision = 1,
            const ConversationHistoryAccess& access = kAccess) {
  Page page;
  page.access = access;
  page.totalMessages = total;
  // Title, record revision, latest turn and activity time depend on the revision, so a merged page
  // shows which input they came from. The messages and their ids depend on the position alone, so
  // two pages of one conversation agree where they overlap, even at different revisions.
  page.title = "Title " + std::to_string(revision);
  page.rootRecordRevision = revision + 1;
  page.latestTurn = runner::RunnerTurnView{turnAt(revision), kAccount, runner::RunnerTurnStatus::PUBLISHED, revision};
  auto& s = page.snapshot;
  s.conversationId = id;
  s.audience = personal();
  s.revision = revision;
  s.messageOffset = from;
  // The next offset is exclusive: a page of 50 to 100 holds positions 50 to 99, and the following
  // page starts at 100.
  s.nextMessageOffset = to;
  s.hasMore = to < total;
  for (int position = from; position < to; ++position) {
    runner::RunnerMessage m;
    // A question and its answer share a turn: positions 4 and 5 both belong to turn 2.
    m.turnId = turnAt(position / 2);
    m.authorId = kAccount;
    m.assistant = position % 2 == 1;
    m.text = "text " + std::to_string(position);
    m.createdAtMs = 1000 + position;
    s.messages.push_back(m);
    page.messageIds.push_back(messageIdAt(id, position));
  }
  s.turns = {runner::RunnerTurnSummary{turnAt(revision), kAccount, runner::RunnerTurnStatus::PUBLISHED, revision}};
  s.createdAtMs = 10;
  s.lastActivityAtMs = 20 + revision;
  return page;
}

// The flag sets three fields that must agree: the row's flag, the entry's flag and the space.
// replaceDirectory refuses an entry whose space does not fit its flag, so tests of that refusal
// change the space afterwards.
SpaceConversationEntry entryOf(const std::string& id, bool shared = false) {
  SpaceConversationEntry entry;
  entry.row.id = id;
  entry.row.name = "Name of " + id;
  entry.row.createdAt = "2026-01-01T00:00:00Z";
  entry.row.lastActivityAt = "2026-01-02T00:00:00.250Z";
  entry.row.isShared = shared;
  entry.spaceId = shared ? kFamily : kPersonal;
  entry.shared = shared;
  return entry;
}

// Repeated ids are not filtered out, which lets a test build a directory that lists a conversation
// twice. The entries are personal ones; tests append shared ones themselves.
SpaceConversationDirectory directoryOf(const std::vector<std::string>& ids,
                                       const ConversationHistoryAccess& access = kAccess) {
  SpaceConversationDirectory directory{access, {}, false};
  for (const auto& id : ids) directory.entries.push_back(entryOf(id));
  return directory;
}

// Counts the ids and not the messages, so a test that cares about both has to compare the number
// of messages as well.
std::vector<int> positionsOf(const Page& page) {
  std::vector<int> out;
  for (std::size_t i = 0; i < page.messageIds.size(); ++i) out.push_back(page.snapshot.messageOffset + int(i));
  return out;
}

// The window [from, to) as a list of positions.
std::vector<int> window(int from, int to) {
  std::vector<int> out;
  for (int p = from; p < to; ++p) out.push_back(p);
  return out;
}

class RoomConversationCacheTest : public desktop::testing::StoreFixture {
 protected:
  // The base fixture is constructed before the harness member, so its parts can be used here. The
  // harness starts with kOwner as its ready state.
  RoomConversationCacheTest() : harness(newManager(), crypto, kOwner) {}

  RoomConversationCache& cache() { return *harness.cache; }
  // Looks for the file by name without going through the cache, because asking the cache could
  // itself create the file.
  bool cacheFileExists() {
    return std::filesystem::exists(databases() / ("vorla-space-cache-" + harness.cacheId() + ".db"));
  }
  persistence::VorlaStorePtr activeStore() { return harness.stores->activeStore().value(); }

  CacheHarness harness;
};

// ---- identity and access ----

TEST_F(RoomConversationCacheTest, IdentitiesHashTheWholeOwner) {
  // The literal pins the id. The database file is named after it, so hashing the owner in another
  // way would look for a cache under another name and leave the present one unused.
  EXPECT_EQ(RoomConversationCache::cacheIdFor(*crypto, kOwner), "3602f692-a413-dbad-ee2d-c1cce7d1c8a1");
  EXPECT_EQ(RoomConversationCache::cacheIdFor(*crypto, kOwner), RoomConversationCache::cacheIdFor(*crypto, kOwner));
  EXPECT_NE(RoomConversationCache::cacheIdFor(*crypto, {kAccount, "device-key-2", kPersonal}), harness.cacheId());
  // The separators keep the parts apart: moving a character across one is another owner.
  EXPECT_NE(RoomConversationCache::cacheIdFor(*crypto, {kAccount + "d", "evice-key-1", kPersonal}), harness.cacheId());
}

// Plain access needs a ready state, a session of the same account and, where the caller passes an
// owner, that very owner. A missing ready state is a cancellation; the other mismatches fail with
// their own message.
TEST_F(RoomConversationCacheTest, PlainAccessNeedsTheVeryReadyStateAndItsSession) {
  harness.setOwner(Unavailable{AccountAccessUnavailableReason::NOT_EVALUATED});
  // Caught by type because the type is part of what is tested: a locked cache cancels the caller's
  // work instead of reporting an ordinary failure.
  try {
    cache().directory();
    FAIL() << "read while locked";
  } catch (const platform::CancellationError& e) {
    EXPECT_STREQ(e.what(), "Cache is locked");
  }
  EXPECT_FALSE(cacheFileExists()) << "nothing is opened while locked";

  harness.setOwner(kOwner);
  // Must run before the first directory() call. Both return nothing here, but directory() creates
  // the file while the kept read leaves the disk as it was.
  EXPECT_EQ(cache().keptDirectory(kOwner), std::nullopt);
  EXPECT_FALSE(cacheFileExists()) << "kept reads never create a cache";
  EXPECT_EQ(cache().directory(), std::nullopt);
  EXPECT_TRUE(cacheFileExists());

  // The state is still ready for kOwner, so the session alone causes the refusal, whether it names
  // another account or is absent.
  harness.setSession("a9999999-0000-4000-8000-000000000009");
  EXPECT_EQ(failureMessageOf([&] { cache().directory(); }), "Cache owner changed");
  harness.setSession(std::nullopt);
  EXPECT_EQ(failureMessageOf([&] { cache().directory(); }), "Cache owner changed");
  harness.setSession(kAccount);
  EXPECT_EQ(failureMessageOf([&] {
              cache().readDrafts({kAccount, "device-key-2", kPersonal});
            }),
            "Cache owner changed");
  // The account and device fit here and the personal space does not, so the owner is compared
  // beyond its account.
  EXPECT_EQ(failureMessageOf([&] { cache().writeDrafts({kAccount, kDevice, kFamily}, {}); }), "Cache owner changed");
}

// Kept reads work from the held account before access has been evaluated. That covers the one
// reason NOT_EVALUATED: missing key material or a revoked account is refused even though the held
// account still matches.
TEST_F(RoomConversationCacheTest, KeptAccessFollowsTheHeldAccountWhileAccessIsEvaluated) {
  // Written while the state is ready, so that the rows which may read have something to find.
  cache().replaceDirectory(directoryOf({conversation(1)}));
  struct Row {
    model::AccountAccessState state;
    std::optional<std::string> held;
    const char* expected;  // null: the directory is read
  };
  // With a ready state, the state itself must match the owner asked for, as the row with the other
  // device key shows. Without one, the held account decides, and an absent one is refused like a
  // wrong one.
  const std::vector<Row> rows = {
      {Unavailable{AccountAccessUnavailableReason::NOT_EVALUATED}, kAccount, nullptr},
      {kOwner, kAccount, nullptr},
      {Unavailable{AccountAccessUnavailableReason::MISSING_KEY_MATERIAL}, kAccount, "Cache owner changed"},
      {model::account_access::Revoked{}, kAccount, "Cache owner changed"},
      {SpaceReady{kAccount, "device-key-2", kPersonal}, kAccount, "Cache owner changed"},
      {Unavailable{AccountAccessUnavailableReason::NOT_EVALUATED}, std::nullopt, "Cache owner changed"},
      {Unavailable{AccountAccessUnavailableReason::NOT_EVALUATED}, "a9999999-0000-4000-8000-000000000009",
       "Cache owner changed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected ? row.expected : "reads");
    harness.setOwner(row.state);
    harness.setHeld(row.held);
    if (row.expected == nullptr) {
      EXPECT_EQ(cache().keptDirectory(kOwner), directoryOf({conversation(1)}));
    } else {
      EXPECT_EQ(failureMessageOf([&] { cache().keptDirectory(kOwner); }), row.expected);
    }
  }
  // Another owner's cache is not kept: nothing is read and nothing made.
  harness.setHeld(kAccount);
  harness.setOwner(Unavailable{AccountAccessUnavailableReason::NOT_EVALUATED});
  // Account and held account match, so the request is not refused. The other personal space gives
  // another cache id, and under that id no cache exists, hence an empty result and no failure.
  EXPECT_EQ(cache().keptDirectory({kAccount, kDevice, "b2000000-0000-4000-8000-0000000000ff"}), std::nullopt);
}

TEST_F(RoomConversationCacheTest, OnlyTheLatestOpenedStoreOfTheVeryStateIsReadable) {
  // A store that was not opened by the cache. Its DAO and database accessors throw, so isReadable
  // would fail the test if it reached into a store instead of just comparing it.
  struct OtherStore final : persistence::VorlaStore {
    std::shared_ptr<persistence::AttachmentBlobStore> attachmentBlobs() const override { return nullptr; }
    persistence::ConversationDao& conversationDao() const override { throw platform::IllegalStateError(); }
    persistence::VorlaDatabase& database() const override { throw platform::IllegalStateError(); }
    persistence::DomainWriteDao& domainWriteDao() const override { throw platform::IllegalStateError(); }
    persistence::MemoryDao& memoryDao() const override { throw platform::IllegalStateError(); }
    persistence::MessageDao& messageDao() const override { throw platform::IllegalStateError(); }
    persistence::RawSyncDao& rawSyncDao() const override { throw platform::IllegalStateError(); }
    const std::string& vaultId() const override { return id; }
    std::string toText() const override { return "OtherStore"; }
    std::string id = "other";
  } other;

  EXPECT_FALSE(cache().isReadable(other)) << "nothing opened yet";
  // Opening happens on first use: this read makes the store active and ties it to the state in
  // force now.
  cache().directory();
  const persistence::VorlaStorePtr store = activeStore();
  ASSERT_TRUE(store);
  EXPECT_TRUE(cache().isReadable(*store));
  EXPECT_FALSE(cache().isReadable(other));

  harness.setOwner(kOwner);  // an equal state, but a new object
  // The store is the same as before, yet it was opened for the earlier state object. It becomes
  // readable again once another access has gone through the checks under the new state.
  EXPECT_FALSE(cache().isReadable(*store));
  cache().directory();
  EXPECT_TRUE(cache().isReadable(*store));
  harness.setSession(std::nullopt);
  EXPECT_FALSE(cache().isReadable(*store));
}

// ---- pages ----

TEST_F(RoomConversationCacheTest, PagesAreCutFromTheCachedWindow) {
  const std::string wide = conversation(1), late = conversation(2);
  cache().replaceDirectory(directoryOf({wide, late}));
  // Both windows stop at 200 of 250, so the newest messages are absent. The second one also starts
  // at 100, which leaves a gap at its front.
  cache().put(pageOf(wide, 0, 200, 250));
  cache().put(pageOf(late, 100, 200, 250));

  struct Row {
    std::string id;
    std::optional<std::int32_t> before;
    std::optional<std::vector<int>> positions;
    bool hasMore;
  };
  // The position asked for is an exclusive end, and a page holds up to 50 messages before it. So
  // 120 gives 70 to 119, and 30 gives the 30 there are. Asking for 0 gives an empty page, which
  // differs from no page. For the later window, 120 would have to start at 70, so there is no page
  // rather than a short one from 100.
  for (const Row& row : std::vector<Row>{
           {wide, 120, window(70, 120), true},
           {wide, 30, window(0, 30), true},
           {wide, 0, window(0, 0), true},
           {wide, 200, window(150, 200), true},
           {wide, 201, std::nullopt, false},           // beyond the window
           {wide, std::nullopt, std::nullopt, false},  // the newest messages are not cached
           {wide, -1, std::nullopt, false},            // never covered
           {late, 120, std::nullopt, false},           // 70 is not cached
       }) {
    SCOPED_TRACE(testing::Message() << row.id << " before " << row.before.value_or(-99));
    const std::optional<Page> page = cache().page(kAccess, row.id, row.before);
    // Settles first whether a page is expected at all, so that the dereferences below it are
    // valid.
    ASSERT_EQ(page.has_value(), row.positions.has_value());
    if (!page) continue;
    EXPECT_EQ(positionsOf(*page), *row.positions);
    EXPECT_EQ(page->snapshot.messages.size(), row.positions->size());
    if (!row.positions->empty())
      EXPECT_EQ(page->snapshot.messages.front().text, "text " + std::to_string(row.positions->front()));
    // Tells whether newer messages follow the cut. The cuts end at 200 or earlier out of 250, so
    // it holds even for the last window cached.
    EXPECT_EQ(page->snapshot.hasMore, row.hasMore);
    // The total, title and turns describe the conversation, so cutting a window leaves them as
    // they were.
    EXPECT_EQ(page->totalMessages, 250);
    EXPECT_EQ(page->title, "Title 1");
    EXPECT_EQ(page->snapshot.turns.size(), 1u);
  }

  // The kept page is the newest one, so only a window reaching the end gives one.
  EXPECT_EQ(cache().keptPage(kOwner, wide), std::nullopt);
  // This overlaps the cached 0 to 200 at the same revision, so the two join to 0 to 250. The
  // newest page is then the last 50 of them, 200 to 250.
  cache().put(pageOf(wide, 150, 250, 250));
  const std::optional<Page> kept = cache().keptPage(kOwner, wide);
  ASSERT_TRUE(kept);
  EXPECT_EQ(positionsOf(*kept), window(200, 250));
  EXPECT_FALSE(kept->snapshot.hasMore);
  EXPECT_EQ(cache().page(kAccess, wide, std::nullopt), kept);

  // Another access, or a conversation the directory does not list, has no page.
  EXPECT_EQ(cache().page({kAccount, kPersonal, std::nullopt}, wide, std::nullopt), std::nullopt);
  const std::string unlisted = conversation(3);
  // Written straight into the store so that the page really exists there. Its missing directory
  // entry is then the one reason for it not being returned.
  harness.putRaw(unlisted, cacheRecordJson().encodeToString(pageOf(unlisted, 0, 10, 10)));
  EXPECT_EQ(cache().page(kAccess, unlisted, std::nullopt), std::nullopt);
  EXPECT_EQ(cache().keptPage(kOwner, unlisted), std::nullopt);
  // An access of another account is refused outright.
  EXPECT_EQ(failureMessageOf([&] {
              cache().page({"a9999999-0000-4000-8000-000000000009", kPersonal, kFamily}, wide, 1);
            }),
            "Check failed.");
  // A page entry under another conversation's id is refused.
  harness.putRaw(late, cacheRecordJson().encodeToString(pageOf(wide, 0, 10, 10)));
  EXPECT_EQ(failureMessageOf([&] { cache().page(kAccess, late, std::nullopt); }), "Check failed.");
}

// ---- directory, device facts, drafts and notes ----

TEST_F(RoomConversationCacheTest, ReplacingTheDirectoryPrunesWhatLeftIt) {
  const std::string a = conversation(1), b = conversation(2), c = conversation(3);
  cache().replaceDirectory(directoryOf({a, b, c}));
  // Gives each conversation a page, feedback and a context window, so the pruning has three kinds
  // of row to remove for the one that leaves.
  for (const auto& id : {a, b, c}) {
    cache().put(pageOf(id, 0, 4, 4));
    cache().putResponseFeedback(kAccess, id, {{messageIdAt(id, 1), SavedResponseFeedback{"gen"}}});
    cache().putContextWindow(kAccess, id, SavedContextWindow("turn", 10, 100));
  }
  // Notes and drafts belong to the owner and not to one conversation, so they have to survive a
  // new directory.
  cache().putNotes(CachedNotes{kAccount, kPersonal, kFamily, {}, std::nullopt});
  cache().writeDrafts(kOwner, {{"conversation:" + a, chat::ChatDraft{"draft", 5}}});
  // A row under a key that belongs to no listed conversation and no known document. The next
  // directory removes it as well.
  harness.putRaw("stray", "{}");
  // Shows that the messages exist now, without which finding none after the pruning would mean
  // nothing.
  EXPECT_EQ(harness.messageIds(c).size(), 4u);

  // Sets the harness's clock for the second write, so the rows written by it can be told by their
  // time.
  harness.now = 7000;
  SpaceConversationDirectory next = directoryOf({a, b});
  next.entries[0].row.pinnedAt = "2026-01-03T00:00:00Z";
  cache().replaceDirectory(next);

  // Gone are the page, context and feedback of the third conversation and the stray row. The list
  // is sorted because it is compared in the order of the row ids.
  std::vector<std::string> expected = {
      a, b, "context:" + a, "context:" + b, "directory", "drafts", "feedback:" + a, "feedback:" + b, "notes"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(harness.rowIds(), expected);
  EXPECT_EQ(harness.conversationIds(), (std::vector<std::string>{a, b}));
  EXPECT_TRUE(harness.messageIds(c).empty());
  // The messages of a conversation that stays are kept: replacing the directory must not cost the
  // user cached pages or search rows.
  EXPECT_EQ(harness.messageIds(a).size(), 4u);
  EXPECT_EQ(cache().directory(), next);
  EXPECT_TRUE(cache().page(kAccess, a, std::nullopt));
  EXPECT_TRUE(cache().readDrafts(kOwner));

  // The conversation rows: the sealed name, the parsed times, the write time.
  const auto rows = harness.inStore(
      [&](persistence::SpaceCacheDao&, encryption::ContentCipher& cipher, const persistence::VorlaStore& store) {
        return store.database().database().read([&](persistence::Connection& conn) {
          // Reads the table directly, since the directory document would hide a wrong column. The
          // title is stored as sealed bytes and has to be opened with the store's cipher.
          auto s = conn.prepare(
              "SELECT vault_id, title, last_activity_at, pinned_at, pending_delete_at, created_at, updated_at "
              "FROM conversations WHERE id = ?");
          // Parameters are numbered from 1, while the columns read below are numbered from 0.
          s.bind(1, a);
          EXPECT_TRUE(s.step());
          return std::vector<std::string>{s.text(0),
                                          cipher.decryptString(s.blob(1)),
                                          std::to_string(s.int64(2)),
                                          std::to_string(s.int64(3)),
                                          s.isNull(4) ? "null" : "set",
                                          std::to_string(s.int64(5)),
                                          std::to_string(s.int64(6))};
        });
      });
  // The directory's text times become milliseconds: 2026-01-02T00:00:00.250Z is stored as
  // 1767312000250, fraction included. The last value is the clock's 7000, because the new pin made
  // this row change.
  EXPECT_EQ(rows, (std::vector<std::string>{harness.cacheId(), "Name of " + a, "1767312000250", "1767398400000", "null",
                                            "1767225600000", "7000"}));
}

// A replaced directory rewrites only the rows whose entry changed (or whose stored name no
// longer opens): the others keep their sealed bytes and their write time.
TEST_F(RoomConversationCacheTest, ReplacingTheDirectoryRewritesOnlyChangedRows) {
  // One conversation for each case: unchanged, a new name, a new activity time, a new pin, and one
  // that is new to the directory.
  const std::string same = conversation(1), renamed = conversation(2), moved = conversation(3),
                    pinned = conversation(4), added = conversation(5);
  cache().replaceDirectory(directoryOf({same, renamed, moved, pinned}));
  auto rows = [&] {
    // Compares the sealed bytes and the write time instead of the opened name. A needless rewrite
    // would leave the name equal but still show up here.
    const auto texts = harness.column("SELECT id || ' ' || hex(title) || ' ' || updated_at FROM conversations ORDER BY id");
    std::map<std::string, std::string> byId;
    // Ids contain no space, so the text before the first one is the id.
    for (const auto& text : texts) byId[text.substr(0, text.find(' '))] = text;
    return byId;
  };
  const auto before = rows();

  harness.now = 6000;
  SpaceConversationDirectory next = directoryOf({same, renamed, moved, pinned, added});
  next.entries[1].row.name = "Another name";
  next.entries[2].row.lastActivityAt = "2026-01-05T00:00:00Z";
  next.entries[3].row.pinnedAt = "2026-01-03T00:00:00Z";
  cache().replaceDirectory(next);
  const auto after = rows();
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after.at(same), before.at(same));
  for (const auto& id : {renamed, moved, pinned, added}) {
    // The leading space belongs to the check: without it, a time such as 16000 would also match.
    EXPECT_TRUE(after.at(id).ends_with(" 6000")) << after.at(id);
  }
  // Opens the names as well, because a new write time does not show that the right name was
  // sealed. The ids rise with their numbers, so the rows come in the order of the directory.
  const auto names = harness.inStore(
      [&](persistence::SpaceCacheDao&, encryption::ContentCipher& cipher, const persistence::VorlaStore& store) {
        return store.database().database().read([&](persistence::Connection& conn) {
          std::vector<std::string> out;
          for (auto s = conn.prepare("SELECT title FROM conversations ORDER BY id"); s.step();) {
            out.push_back(cipher.decryptString(s.blob(0)));
          }
          return out;
        });
      });
  EXPECT_EQ(names, (std::vector<std::string>{"Name of " + same, "Another name", "Name of " + moved,
                                             "Name of " + pinned, "Name of " + added}));
  EXPECT_EQ(cache().directory(), next);

  // A stored name that does not open is sealed again.
  harness.column("UPDATE conversations SET title = X'01' WHERE id = '" + same + "'");
  harness.now = 7000;
  cache().replaceDirectory(next);
  const auto mended = rows();
  EXPECT_TRUE(mended.at(same).ends_with(" 7000")) << mended.at(same);
  // Mending one row must leave its neighbours alone: this one keeps the bytes and the time of the
  // earlier write.
  EXPECT_EQ(mended.at(renamed), after.at(renamed));
}

// The checks have to come before any write. A directory refused halfway could otherwise have
// pruned pages or replaced the stored document already.
TEST_F(RoomConversationCacheTest, RefusedDirectoriesChangeNothing) {
  const std::string a = conversation(1), b = conversation(2);
  cache().replaceDirectory(directoryOf({a, b}));
  cache().put(pageOf(a, 0, 2, 2));
  const auto rowsBefore = harness.rowIds();
  const auto directoryBefore = harness.rawText("directory");

  // Five directories, each wrong in one way: an id listed twice, a shared entry without a family,
  // a shared entry in the personal space, a personal entry in the family's space, and the personal
  // space of another owner.
  SpaceConversationDirectory repeated = directoryOf({a, a});
  SpaceConversationDirectory sharedWithoutFamily = directoryOf({a}, {kAccount, kPersonal, std::nullopt});
  sharedWithoutFamily.entries.push_back(entryOf(b, true));
  SpaceConversationDirectory sharedInPersonal = directoryOf({a});
  sharedInPersonal.entries.push_back(entryOf(b, true));
  sharedInPersonal.entries.back().spaceId = kPersonal;
  SpaceConversationDirectory personalInFamily = directoryOf({a});
  personalInFamily.entries[0].spaceId = kFamily;
  SpaceConversationDirectory foreign = directoryOf({a}, {kAccount, "b2000000-0000-4000-8000-0000000000ff", kFamily});
  for (const auto& directory : {repeated, sharedWithoutFamily, sharedInPersonal, personalInFamily, foreign}) {
    harness.now = 9999;
    EXPECT_EQ(failureMessageOf([&] { cache().replaceDirectory(directory); }), "Check failed.");
    EXPECT_EQ(harness.rowIds(), rowsBefore);
    EXPECT_EQ(harness.rawText("directory"), directoryBefore);
    EXPECT_EQ(harness.conversationIds(), (std::vector<std::string>{a, b}));
  }
  // A shared entry in the family space is fine.
  SpaceConversationDirectory withShared = directoryOf({a});
  // The second conversation was personal before and comes back as shared, so a conversation may
  // change its space between directories.
  withShared.entries.push_back(entryOf(b, true));
  cache().replaceDirectory(withShared);
  EXPECT_EQ(cache().directory(), withShared);

  // A directory that no longer decodes fails its readers.
  harness.putRaw("directory", "not json");
  EXPECT_THROW(cache().directory(), platform::JsonError);
  // A page is handed out after its conversation is found in the directory, so a directory that
  // cannot be read stops page reads too, instead of making the pages look absent.
  EXPECT_THROW(cache().page(kAccess, a, std::nullopt), platform::JsonError);
  // One of another owner is refused.
  harness.putRaw("directory", cacheRecordJson().encodeToString(
                                  directoryOf({a}, {"a9999999-0000-4000-8000-000000000009", kPersonal, kFamily})));
  EXPECT_EQ(failureMessageOf([&] { cache().directory(); }), "Check failed.");
}

// Feedback and context windows differ in when they may be written. Feedback needs a listed
// conversation at the time of the write, while a context window may come first and stays hidden
// until the conversation is listed.
TEST_F(RoomConversationCacheTest, DeviceFactsFollowTheDirectory) {
  const std::string listed = conversation(1), unlisted = conversation(2);
  // Keyed by message id and filled with a rating, counts and a fraction, so the comparison after
  // reading covers more than the first field.
  const ResponseFeedbackMap feedback = {
      {messageIdAt(listed, 1), SavedResponseFeedback{"gen-1", model::HumanRating{model::HumanRatingValue::DOWN, 77},
                                                     std::nullopt, 120, 33, 12.5}}};

  EXPECT_EQ(failureMessageOf([&] { cache().putResponseFeedback(kAccess, listed, feedback); }),
            "No conversation directory");
  // Without a directory, reading gives an empty map where writing fails, so a reader needs no
  // special case for a new cache.
  EXPECT_TRUE(cache().responseFeedback(kAccess, listed).empty());

  cache().replaceDirectory(directoryOf({listed}));
  EXPECT_EQ(failureMessageOf([&] { cache().putResponseFeedback(kAccess, unlisted, feedback); }),
            "Unknown conversation");
  // The family is not part of the owner, so a wrong one merely makes the conversation unknown. A
  // wrong personal space, tried next, is refused by the check of the owner.
  EXPECT_EQ(
      failureMessageOf([&] {
        cache().putResponseFeedback({kAccount, kPersonal, "f3000000-0000-4000-8000-0000000000ff"}, listed, feedback);
      }),
      "Unknown conversation");
  EXPECT_EQ(
      failureMessageOf([&] {
        cache().putResponseFeedback({kAccount, "b2000000-0000-4000-8000-0000000000ff", kFamily}, listed, feedback);
      }),
      "Check failed.");
  EXPECT_TRUE(cache().responseFeedback(kAccess, unlisted).empty());
  cache().putResponseFeedback(kAccess, listed, feedback);
  EXPECT_EQ(cache().responseFeedback(kAccess, listed), feedback);
  EXPECT_TRUE(cache().responseFeedback({kAccount, kPersonal, std::nullopt}, listed).empty());
  cache().putResponseFeedback(kAccess, listed, {});
  EXPECT_TRUE(cache().responseFeedback(kAccess, listed).empty()) << "the map replaces the stored one";

  // A window is kept for a conversation not listed yet, and shown once it is.
  const SavedContextWindow window("turn-1", 1200, 8000);
  cache().putContextWindow(kAccess, unlisted, window);
  EXPECT_EQ(cache().contextWindow(kAccess, unlisted), std::nullopt);
  // Listing the conversation now is also what keeps its window: replacing the directory prunes the
  // context rows of conversations it leaves out.
  cache().replaceDirectory(directoryOf({listed, unlisted}));
  EXPECT_EQ(cache().contextWindow(kAccess, unlisted), window);
  EXPECT_EQ(cache().contextWindow({kAccount, kPersonal, std::nullopt}, unlisted), std::nullopt);
  // A document of another conversation, or with a count below 1, is no window.
  harness.putRaw("context:" + listed,
                 R"({"conversation_id":")" + unlisted + R"(","turn_id":"t","prompt_tokens":5,"window_tokens":9})");
  EXPECT_EQ(cache().contextWindow(kAccess, listed), std::nullopt);
  harness.putRaw("context:" + listed,
                 R"({"conversation_id":")" + listed + R"(","turn_id":"t","prompt_tokens":0,"window_tokens":9})");
  EXPECT_EQ(cache().contextWindow(kAccess, listed), std::nullopt);
  // Here the turn id and window size are missing, so the document does not decode. That is an
  // error for the reader, whereas a decodable document with a count of 0 just counts as no window.
  harness.putRaw("context:" + listed, R"({"conversation_id":")" + listed + R"(","prompt_tokens":1})");
  EXPECT_THROW(cache().contextWindow(kAccess, listed), platform::JsonError);
}

TEST_F(RoomConversationCacheTest, DraftsAreReadLenientlyAndRemovedWhenEmpty) {
  const chat::ChatDraftMap drafts = {{"new:private", chat::ChatDraft{"hello", 5, {}, 42}}};
  EXPECT_EQ(cache().readDrafts(kOwner), std::nullopt);
  cache().writeDrafts(kOwner, drafts);
  EXPECT_EQ(cache().readDrafts(kOwner), (chat::CachedDrafts{kAccount, kPersonal, drafts}));
  // Pins the stored text exactly: field names, their order, and that the draft's empty third field
  // is left out.
  EXPECT_EQ(harness.rawText("drafts"), R"({"accountId":")" + kAccount + R"(","personalSpaceId":")" + kPersonal +
                                           R"(","drafts":{"new:private":{"text":"hello","cursor":5,"updatedAt":42}}})");

  // An empty map deletes the row instead of storing an empty document, so reading gives no drafts
  // at all, as before the first write.
  cache().writeDrafts(kOwner, {});
  EXPECT_EQ(harness.rawText("drafts"), std::nullopt);
  EXPECT_EQ(cache().readDrafts(kOwner), std::nullopt);

  struct Row {
    std::string json;
    bool read;
  };
  // A field that is not known is ignored, and a missing drafts field is accepted. Broken text, a
  // missing or mistyped space, and another account read as no drafts without failing.
  for (const Row& row : std::vector<Row>{
           {R"({"accountId":")" + kAccount + R"(","personalSpaceId":")" + kPersonal + R"(","later":1})", true},
           {"not json", false},
           {R"({"accountId":")" + kAccount + R"("})", false},
           {R"({"accountId":")" + kAccount + R"(","personalSpaceId":5})", false},
           {R"({"accountId":"a9999999-0000-4000-8000-000000000009","personalSpaceId":")" + kPersonal + R"("})", false},
       }) {
    SCOPED_TRACE(row.json);
    harness.putRaw("drafts", row.json);
    EXPECT_EQ(cache().readDrafts(kOwner).has_value(), row.read);
  }
  // A payload the cipher cannot open is not a decoding failure.
  harness.inStore([](persistence::SpaceCacheDao& dao, encryption::ContentCipher&, const persistence::VorlaStore&) {
    // Goes in through the DAO and past the cipher, so the failure comes from opening the bytes,
    // before there is any text to be lenient about.
    dao.put(persistence::SpaceCacheEntity{"drafts", platform::Bytes(60, 0x01)});
  });
  EXPECT_ANY_THROW(cache().readDrafts(kOwner));
}

TEST_F(RoomConversationCacheTest, NotesStayInsideTheirSpaces) {
  note::NotePayload payload;
  const CachedNote personalNote{kPersonal, "o1000000-0000-4000-8000-000000000001", 1, kAccount, kAccount, payload};
  CachedNote familyNote = personalNote;
  familyNote.spaceId = kFamily;
  // Free-form JSON kept along with the note; the equality check below covers it after the trip
  // through the store.
  familyNote.preserved = model::codec::Json{{"zeta", 1}, {"alpha", {true, "kept"}}};
  const CachedNotes notes{kAccount, kPersonal, kFamily, {personalNote, familyNote}, std::nullopt};

  EXPECT_EQ(cache().keptNotes(kOwner), std::nullopt);
  cache().putNotes(notes);
  EXPECT_EQ(cache().keptNotes(kOwner), notes);

  // Three refusals: a note in a space that is neither of the two named, a family note where no
  // family is named, and the notes of another account.
  CachedNotes stray = notes;
  stray.notes[1].spaceId = "f3000000-0000-4000-8000-0000000000ff";
  CachedNotes withoutFamily = notes;
  withoutFamily.familySpaceId.reset();
  CachedNotes otherAccount = notes;
  otherAccount.accountId = "a9999999-0000-4000-8000-000000000009";
  for (const auto& refused : {stray, withoutFamily, otherAccount}) {
    EXPECT_EQ(failureMessageOf([&] { cache().putNotes(refused); }), "Check failed.");
  }
  // The refused writes must leave the earlier notes in place, not an empty or partly replaced
  // document.
  EXPECT_EQ(cache().keptNotes(kOwner), notes);

  // Notes of another personal space under this owner's entry are not handed out.
  CachedNotes foreign = notes;
  foreign.personalSpaceId = "b2000000-0000-4000-8000-0000000000ff";
  // With no notes left, no note's space can be at fault. The personal space of the document itself
  // is the mismatch, and it gives an empty result instead of a failure.
  foreign.notes.clear();
  harness.putRaw("notes", cacheRecordJson().encodeToString(foreign));
  EXPECT_EQ(cache().keptNotes(kOwner), std::nullopt);
}

// ---- merges ----

// What combinedPage keeps of `next` over `cached`, as positions and revision ("nothing" when absent).
std::string keptOf(const std::optional<Page>& cached, const Page& next) {
  const std::optional<Page> kept = RoomConversationCache::combinedPage(cached, next);
  if (!kept) return "nothing";
  const auto positions = positionsOf(*kept);
  return fmt::format("{}..{} r{} more={}", positions.empty() ? 0 : positions.front(),
                     positions.empty() ? 0 : positions.back() + 1, kept->snapshot.revision, kept->snapshot.hasMore);
}

TEST(CombinedPageTest, MergesOnlyWindowsThatAgree) {
  const std::string id = conversation(1);
  // The cached side of nearly every row: the last 50 messages of 150, at revision 1.
  const Page cached = pageOf(id, 100, 150, 150);
  Page differing = pageOf(id, 60, 120, 150);
  // The page starts at 60, so index 50 is position 110, inside the overlap of 100 to 120. A
  // difference outside the overlap would not be compared with anything.
  differing.messageIds[50] = messageIdAt(id, 110, 1);
  Page otherText = pageOf(id, 60, 120, 150);
  // Index 45 is position 105, again in the overlap. The ids still agree here, so the messages
  // themselves have to be compared too.
  otherText.snapshot.messages[45].text = "edited";

  struct Row {
    const char* name;
    std::optional<Page> cached;
    Page next;
    std::string kept;
  };
  // At one revision, windows that touch or overlap with equal messages are joined: 50..100 and
  // 100..150 give 50..150. With 50..99, position 99 is missing, so the new page stands alone, as
  // it does when the overlap differs. A page inside the cached window leaves that window whole.
  for (const Row& row : std::vector<Row>{
           {"no cached page", std::nullopt, pageOf(id, 50, 100, 150), "50..100 r1 more=true"},
           {"touching", cached, pageOf(id, 50, 100, 150), "50..150 r1 more=false"},
           {"apart", cached, pageOf(id, 50, 99, 150), "50..99 r1 more=true"},
           {"overlapping", cached, pageOf(id, 60, 120, 150), "60..150 r1 more=false"},
           {"an id differs", cached, differing, "60..120 r1 more=true"},
           {"a message differs", cached, otherText, "60..120 r1 more=true"},
           {"inside", cached, pageOf(id, 110, 120, 150), "100..150 r1 more=false"},
           {"newer to the end", cached, pageOf(id, 120, 160, 160, 2), "100..160 r2 more=false"},
           {"newer short of the end", cached, pageOf(id, 120, 150, 160, 2), "120..150 r2 more=true"},
           {"newer apart at the end", cached, pageOf(id, 151, 160, 160, 2), "151..160 r2 more=false"},
           {"older", cached, pageOf(id, 50, 100, 150, 0), "nothing"},
           {"smaller total", cached, pageOf(id, 120, 140, 140, 2), "100..140 r2 more=false"},
           {"another access", cached, pageOf(id, 0, 10, 150, 0, {kAccount, kPersonal, std::nullopt}),
            "0..10 r0 more=true"},
           {"empty", cached, pageOf(id, 150, 150, 150), "100..150 r1 more=false"},
       }) {
    SCOPED_TRACE(row.name);
    // A newer page takes over cached messages when it reaches the end: 120..160 of 160 gives
    // 100..160. Ending at 150 of 160, it stands alone. With the total down to 140, the cached
    // 140..150 is dropped. An older page gives nothing, unless the cached page has another access;
    // then the revisions are not weighed against each other.
    EXPECT_EQ(keptOf(row.cached, row.next), row.kept);
  }
}

TEST(CombinedPageTest, ANewerRevisionTakesTheNewTurnsTimesAndTitle) {
  const std::string id = conversation(1);
  const Page next = pageOf(id, 120, 160, 160, 2);
  // The new page reaches the end of its 160 messages and overlaps the cached window, so the result
  // spans 100 to 160 and draws on both inputs.
  const Page merged = *RoomConversationCache::combinedPage(pageOf(id, 100, 150, 150), next);
  EXPECT_EQ(merged.snapshot.turns, next.snapshot.turns);
  EXPECT_EQ(merged.snapshot.lastActivityAtMs, next.snapshot.lastActivityAtMs);
  EXPECT_EQ(merged.snapshot.revision, 2);
  EXPECT_EQ(merged.title, "Title 2");
  // The helper sets this to the revision plus one, so 3 comes from the new page; the cached one
  // has 2.
  EXPECT_EQ(merged.rootRecordRevision, 3);
  EXPECT_EQ(merged.latestTurn, next.latestTurn);
  EXPECT_EQ(merged.totalMessages, 160);
  // The first id can come from nowhere but the cached page, as the new one starts at 120. The last
  // text, at position 159, can come from nowhere but the new one.
  EXPECT_EQ(merged.messageIds.front(), messageIdAt(id, 100));
  EXPECT_EQ(merged.snapshot.messages.back().text, "text 159");
}

TEST(CombinedPageTest, RefusesInconsistentPagesAndForeignCachedOnes) {
  const std::string id = conversation(1);
  // Three ways for a page to contradict itself: 9 ids for 10 messages, offsets that span 11, and 9
  // messages for 10 ids. Merging works by index and offset, so such a page would pair ids with the
  // wrong messages.
  Page fewerIds = pageOf(id, 0, 10, 10);
  fewerIds.messageIds.pop_back();
  Page wrongOffsets = pageOf(id, 0, 10, 10);
  wrongOffsets.snapshot.nextMessageOffset = 11;
  Page fewerMessages = pageOf(id, 0, 10, 10);
  fewerMessages.snapshot.messages.pop_back();
  for (const Page& bad : {fewerIds, wrongOffsets, fewerMessages}) {
    // No cached page is given, so the new page is checked even when there is nothing to merge it
    // with.
    EXPECT_EQ(failureMessageOf([&] { RoomConversationCache::combinedPage(std::nullopt, bad); }), "Failed requirement.");
  }
  // Same conversation id but another audience. The refusal keeps family messages and personal ones
  // from being joined into one page.
  Page familyPage = pageOf(id, 0, 10, 10);
  familyPage.snapshot.audience = family();
  EXPECT_EQ(failureMessageOf([&] {
              RoomConversationCache::combinedPage(pageOf(conversation(2), 0, 10, 10), pageOf(id, 0, 10, 10));
            }),
            "Check failed.");
  EXPECT_EQ(failureMessageOf([&] { RoomConversationCache::combinedPage(familyPage, pageOf(id, 0, 10, 10)); }),
            "Check failed.");
}

TEST_F(RoomConversationCacheTest, PutsWriteTheMergedPageAndItsSearchableRows) {
  const std::string id = conversation(1);
  // A put without a matching directory is dropped without an error: first there is no directory at
  // all, then one whose access lacks the family that the page names.
  cache().put(pageOf(id, 0, 2, 2));
  EXPECT_EQ(harness.rowIds(), std::vector<std::string>{}) << "no directory: nothing written";
  cache().replaceDirectory(directoryOf({id}, {kAccount, kPersonal, std::nullopt}));
  cache().put(pageOf(id, 0, 2, 2));
  EXPECT_EQ(harness.rowIds(), std::vector<std::string>{"directory"}) << "a directory of another access";
  cache().replaceDirectory(directoryOf({id}));

  // The newest window is put first and the older one after it, as when a reader scrolls back. The
  // two meet at 100.
  Page newest = pageOf(id, 100, 150, 150);
  // These three fields must not reach the disk. They are set here so that their absence from the
  // stored page proves something.
  newest.latestTurn->privateDraft = "private draft";
  newest.latestTurn->draftSha256 = "digest";
  newest.latestTurn->privateEventsJson = "[]";
  // Position 100 has no time, which tests what is written to the message row in that case.
  newest.snapshot.messages[0].createdAtMs.reset();
  harness.now = 6000;
  cache().put(newest);
  // A second time, so the rows can show whether the later put wrote the whole joined window or
  // just its own part.
  harness.now = 6500;
  cache().put(pageOf(id, 50, 100, 150));

  const std::optional<std::string> stored = harness.rawText(id);
  ASSERT_TRUE(stored);
  // Searches the stored text itself, so the draft would be found under whatever field it was kept
  // in, even one that decoding ignores.
  EXPECT_EQ(stored->find("private draft"), std::string::npos);
  EXPECT_EQ(stored->find("digest"), std::string::npos);
  const Page kept = cacheRecordJson().decodeFromString<Page>(*stored);
  EXPECT_EQ(positionsOf(kept), window(50, 150));
  ASSERT_TRUE(kept.latestTurn);
  EXPECT_EQ(kept.latestTurn->privateDraft, std::nullopt);
  EXPECT_EQ(kept.latestTurn->draftSha256, std::nullopt);
  EXPECT_EQ(kept.latestTurn->privateEventsJson, std::nullopt);
  // The turn as such is kept; it is its private parts that are taken out.
  EXPECT_EQ(kept.latestTurn->id, newest.latestTurn->id);
  EXPECT_EQ(cache().page(kAccess, id, std::nullopt)->latestTurn, kept.latestTurn);

  // One message row and one text event per message, the first without a previous message.
  struct MessageRow {
    std::string id;
    std::optional<std::string> previous;
    std::string role;
    std::int64_t createdAt, updatedAt;
    std::string eventId;
    std::int32_t position;
    std::string payload;
    bool operator==(const MessageRow&) const = default;
  };
  // Reads the messages together with their events. Ids sort by position, so index 0 is position 50
  // and index 50 is position 100.
  const auto rows = harness.inStore(
      [&](persistence::SpaceCacheDao&, encryption::ContentCipher& cipher, const persistence::VorlaStore& store) {
        return store.database().database().read([&](persistence::Connection& conn) {
          auto s = conn.prepare(
              "SELECT m.id, m.previous_message_id, m.role, m.created_at, m.updated_at, e.id, e.position, e.payload "
              "FROM messages m JOIN events e ON e.message_id = m.id WHERE m.conversation_id = ? ORDER BY m.id");
          s.bind(1, id);
          std::vector<MessageRow> out;
          while (s.step()) {
            out.push_back(MessageRow{s.text(0), s.isNull(1) ? std::nullopt : std::optional<std::string>(s.text(1)),
                                     s.text(2), s.int64(3), s.int64(4), s.text(5),
                                     static_cast<std::int32_t>(s.int64(6)), cipher.decryptString(s.blob(7))});
          }
          return out;
        });
      });
  // Joining multiplies rows, so 100 rows for the 100 messages from 50 to 149 fit one event for
  // each message.
  ASSERT_EQ(rows.size(), 100u);
  // Message 49 is not cached, so the first row has no previous id. Its creation time is 1000 plus
  // its position, 1050.
  EXPECT_EQ(rows[0],
            (MessageRow{messageIdAt(id, 50), std::nullopt, "human", 1050, 6500, "space-text-" + messageIdAt(id, 50), 0,
                        R"({"type":"text","payload":{"text":"text 50"}})"}));
  // This row was first written as the start of its window. The second put links it to message 99
  // across the seam and gives it the time 6500, so the merged window is written as a whole. The
  // missing creation time is stored as 0.
  EXPECT_EQ(rows[50],
            (MessageRow{messageIdAt(id, 100), messageIdAt(id, 99), "human", 0, 6500,
                        "space-text-" + messageIdAt(id, 100), 0, R"({"type":"text","payload":{"text":"text 100"}})"}));
  EXPECT_EQ(rows[51].role, "agent");

  // An older revision writes nothing.
  const auto before = harness.rawText(id);
  harness.now = 9000;
  // The window 0 to 50 would touch the cached 50 to 150, so it is the older revision that keeps it
  // out. Neither the page nor the time of any message row changes.
  cache().put(pageOf(id, 0, 50, 150, 0));
  EXPECT_EQ(harness.rawText(id), before);
  EXPECT_EQ(harness.column("SELECT DISTINCT updated_at FROM messages"), std::vector<std::string>{"6500"});
}

// The audience of a page must follow from its directory entry: personal for an unshared
// conversation, family for a shared one. A page stored under the wrong one would put messages in a
// place where others read them, or hide them from the family.
TEST_F(RoomConversationCacheTest, PutsRefusePagesOfTheWrongAudience) {
  const std::string own = conversation(1), shared = conversation(2);
  SpaceConversationDirectory directory = directoryOf({own});
  directory.entries.push_back(entryOf(shared, true));
  cache().replaceDirectory(directory);

  // The helper builds pages with the personal audience, which does not fit this shared entry; the
  // next case is the reverse.
  EXPECT_EQ(failureMessageOf([&] { cache().put(pageOf(shared, 0, 2, 2)); }), "Check failed.");
  Page ownAsFamily = pageOf(own, 0, 2, 2);
  ownAsFamily.snapshot.audience = family();
  EXPECT_EQ(failureMessageOf([&] { cache().put(ownAsFamily); }), "Check failed.");
  EXPECT_EQ(failureMessageOf([&] {
              cache().put(pageOf(own, 0, 2, 2, 1, {"a9999999-0000-4000-8000-000000000009", kPersonal, kFamily}));
            }),
            "Check failed.");
  // The refusals come before any write: no page row and no message row is left behind.
  EXPECT_EQ(harness.rowIds(), std::vector<std::string>{"directory"});
  EXPECT_TRUE(harness.messageIds(shared).empty());

  Page sharedPage = pageOf(shared, 0, 2, 2);
  sharedPage.snapshot.audience = family();
  cache().put(sharedPage);
  // Two messages fit in one cut, and the helper sets no private fields, so the page comes back
  // equal in full.
  EXPECT_EQ(cache().page(kAccess, shared, std::nullopt), sharedPage);

  // A directory that lists a shared entry for an access without family (never written by
  // replaceDirectory) leaves the audience unknown.
  const ConversationHistoryAccess noFamily{kAccount, kPersonal, std::nullopt};
  SpaceConversationDirectory odd = directoryOf({}, noFamily);
  odd.entries.push_back(entryOf(shared, true));
  harness.putRaw("directory", cacheRecordJson().encodeToString(odd));
  // The page has the same access as the directory. With a different one, the put would be dropped
  // quietly before the audience is worked out.
  Page noFamilyPage = pageOf(shared, 0, 2, 2, 2, noFamily);
  EXPECT_EQ(failureMessageOf([&] { cache().put(noFamilyPage); }), "Required value was null.");

  // Listed twice: nothing is written, nothing fails.
  SpaceConversationDirectory twice = directoryOf({own, own});
  // Goes past replaceDirectory, which refuses repeated ids, so that put itself meets the ambiguous
  // directory.
  harness.putRaw("directory", cacheRecordJson().encodeToString(twice));
  cache().put(pageOf(own, 0, 2, 2));
  EXPECT_TRUE(harness.messageIds(own).empty());
}

// Puts race with each other and with isReadable: every put lands whole, the newest revision
// wins, and isReadable never waits for the store's lock.
class RoomConversationCacheThreads : public RoomConversationCacheTest {};

TEST_F(RoomConversationCacheThreads, ConcurrentPutsKeepTheNewestRevision) {
  const std::string id = conversation(1);
  cache().replaceDirectory(directoryOf({id}));
  // Opens the store before any thread starts, so the reader has an active store to ask about from
  // the beginning.
  cache().directory();
  const persistence::VorlaStorePtr store = activeStore();
  std::atomic<bool> done{false};
  std::atomic<int> readable{0};
  std::thread reader([&] {
    while (!done) readable += cache().isReadable(*store) ? 1 : 0;
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, because the loop goes on to change its variable
    // while the thread runs.
    writers.emplace_back([&, t] {
      for (int r = 1; r <= 8; ++r) {
        // Gives each put its own revision: 4 to 7 in the first round, up to 32 to 35 in the last.
        // The highest, 35, comes from the last thread, whatever the order in which they run.
        const int revision = r * 4 + t;
        // The total equals the revision, so the number of stored messages shows which put won.
        // Message contents do not depend on the revision, so overlapping pages agree.
        cache().put(pageOf(id, 0, revision, revision, revision));
      }
    });
  }
  // The writers finish first and the flag is set afterwards, so the reader keeps asking for as
  // long as puts are running.
  for (auto& w : writers) w.join();
  done = true;
  reader.join();
  const std::optional<Page> kept = cache().keptPage(kOwner, id);
  ASSERT_TRUE(kept);
  // An older page arriving after a newer one writes nothing, so the page and the message rows must
  // both end at 35, even if that put was not the last to run.
  EXPECT_EQ(kept->snapshot.revision, 35);
  EXPECT_EQ(harness.messageIds(id).size(), 35u);
  EXPECT_GT(readable.load(), 0);
  // Neither the state nor the session changed during the puts, so the store opened at the start
  // still counts as readable.
  EXPECT_TRUE(cache().isReadable(*store));
}

}  // namespace
}  // namespace vorla::space::room_conversation_cache_test
