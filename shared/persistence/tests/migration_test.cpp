/*
 * Builds database files at old schema versions, opens them with openDatabase() and checks the
 * rows, tables and version that come out. Each file is prepared through a raw connection in its
 * own block, which closes before the database is opened. expectMigratedRows() holds the shared
 * expectations for the rows of insertOldRows(), whatever version the file started from. Two
 * further tests make a step fail and check that the file keeps its old version and content.
 */
#include <gtest/gtest.h>

#include "shared/persistence/schema.hpp"
#include "shared/persistence/tests/fixtures.hpp"
#include "shared/persistence/tests/test_support.hpp"

namespace vorla::persistence::testing::migration_test {
namespace {

constexpr const char* kCh1 = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
constexpr const char* kCh2 = "01234567-89ab-cdef-0123-456789abcdef";
// M is no hex digit, yet the 32-character id still gets hyphens and lower case: the conversion
// goes by the form of the id, not by its digits.
constexpr const char* kM1 = "m1111111-1111-1111-1111-111111111111";

bool hasTable(const std::string& path, const std::string& table) {
  Connection c(path);
  auto s = c.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  s.bind(1, table);
  return s.step();
}

void expectMigratedRows(VorlaDatabase& db, bool pinned) {
  auto& r = db.rawSyncDao();
  auto conversations = r.getAllConversationsRaw();
  ASSERT_EQ(conversations.size(), 2u);
  // The row with activity 600 comes before the one with 500, even when the latter is pinned. The
  // last field repeats the old last_activity_at, as the old table had no such column.
  EXPECT_EQ(conversations[0], (ConversationEntity{kCh2, kVault, bytes("Second"), 600, std::nullopt, std::nullopt,
                                                  200, 600}));
  EXPECT_EQ(conversations[1], (ConversationEntity{kCh1, kVault, bytes("First"), 500,
                                                  pinned ? std::optional<std::int64_t>(7) : std::nullopt,
                                                  std::nullopt, 100, 500}));
  auto messages = r.getMessages(kCh1);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], (MessageEntity{kM1, kCh1, std::nullopt, "human", 110, 110}));
  EXPECT_EQ(messages[1], (MessageEntity{"short-id", kCh1, std::string(kM1), "agent", 120, 120}))
      << "ids of other lengths are copied unchanged";
  auto events = r.getEventsForMessageRaw(kM1);
  ASSERT_EQ(events.size(), 3u);
  // Positions follow created_at, then the old id: ev-c (1) gets 0, and ev-a and ev-b (both 5) get
  // 1 and 2, although ev-b was inserted first. The payload becomes the old type, a newline and the
  // old payload.
  EXPECT_EQ(events[0], (EventEntity{"ev-c", kM1, 0, bytes("tool\nthird"), 1, 1}));
  EXPECT_EQ(events[1], (EventEntity{"ev-a", kM1, 1, bytes("text\nfirst"), 5, 5}));
  EXPECT_EQ(events[2], (EventEntity{"ev-b", kM1, 2, bytes("text\nsecond"), 5, 5}));
}

TEST(Migrations, Version3FileMigratesToCurrent) {
  TempDir dir;
  {
    Connection c(dir.file("a.db"));
    createVersion3(c);
    insertOldRows(c, false);
  }
  auto db = openDatabase(dir.file("a.db"));
  expectMigratedRows(*db, false);
  EXPECT_EQ(db->rawSyncDao().countMemories(), 0);
  for (const char* gone : {"channels", "evidence_chunks", "evidence_sources", "sync_outbox", "research_corpora",
                           "tool_results"}) {
    EXPECT_FALSE(hasTable(dir.file("a.db"), gone)) << gone;
  }
  Connection c(dir.file("a.db"));
  EXPECT_EQ(c.userVersion(), 12);
  // The fixture stored another text in this row, so a match proves that migrating rewrote it.
  auto s = c.prepare("SELECT identity_hash FROM room_master_table WHERE id = 42");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.text(0), kIdentityHash);
}

TEST(Migrations, Version6FileCarriesMemoriesAndCanonicalSources) {
  TempDir dir;
  {
    Connection c(dir.file("a.db"));
    createVersion3(c);
    migrateTo(c, 3, 6);
    // The rows go in after step 3 to 6, because pinned_at does not exist in version 3.
    insertOldRows(c, true);
    // The first row's id and source are converted like other ids, so the source becomes kM1. The
    // second names a message that does not exist and must arrive with no source instead of being
    // dropped.
    c.execute(
        "INSERT INTO memories VALUES ('ABCDEFAB-1234-1234-1234-ABCDEFABCDEF', 'sum', 'det', 'x', "
        "'M1111111111111111111111111111111', 1, 2, NULL),"
        "('mem-2', 'sum2', NULL, NULL, 'no-such-message', 3, 4, 99)");
  }
  auto db = openDatabase(dir.file("a.db"));
  expectMigratedRows(*db, true);
  auto memories = db->rawSyncDao().getMemories();
  ASSERT_EQ(memories.size(), 2u);
  EXPECT_EQ(memories[0], (MemoryEntity{"mem-2", kVault, bytes("sum2"), std::nullopt, std::nullopt, 3, 4}));
  EXPECT_EQ(memories[1], (MemoryEntity{"abcdefab-1234-1234-1234-abcdefabcdef", kVault, bytes("sum"), bytes("det"),
                                       std::string(kM1), 1, 2}));
}

TEST(Migrations, Version9FileGetsSpaceCacheAndLosesRetiredTables) {
  TempDir dir;
  {
    Connection c(dir.file("a.db"));
    createVersion3(c);
    migrateTo(c, 3, 6);
    insertOldRows(c, true);
    // migrateTo() passes its own literal vault id to step 6 to 7, so the expected rows match only
    // while that literal equals kVault.
    migrateTo(c, 6, 9);
    EXPECT_EQ(c.userVersion(), 9);
  }
  auto db = openDatabase(dir.file("a.db"));
  expectMigratedRows(*db, true);
  // Writing a row shows that the space cache table exists and can be used after the upgrade.
  db->spaceCacheDao().put({"directory", bytes("d")});
  for (const char* gone : {"sync_outbox", "sync_state", "research_chunks", "research_sources", "research_corpora",
                           "tool_results"}) {
    EXPECT_FALSE(hasTable(dir.file("a.db"), gone)) << gone;
  }
}

TEST(Migrations, AFailingStepLeavesTheFileAtItsVersion) {
  TempDir dir;
  {
    Connection c(dir.file("a.db"));
    createVersion3(c);
    migrateTo(c, 3, 6);
    insertOldRows(c, true);
    // Two ids that become equal once canonical.
    c.execute("INSERT INTO channels (id, name, last_activity_at, created_at) VALUES "
              "('aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee', 'Dup', 1, 1)");
  }
  // The old table accepts both spellings as different keys, but First and Dup both turn into kCh1,
  // so the conversion hits a duplicate.
  EXPECT_THROW(openDatabase(dir.file("a.db")), SqliteError);
  Connection c(dir.file("a.db"));
  EXPECT_EQ(c.userVersion(), 6);
  auto s = c.prepare("SELECT COUNT(*) FROM channels");
  ASSERT_TRUE(s.step());
  // First, Second and Dup are all still there under the old table name.
  EXPECT_EQ(s.int64(0), 3);
}

TEST(Migrations, AStepThatLeavesAWrongSchemaFailsValidationAndRollsBack) {
  TempDir dir;
  {
    Connection c(dir.file("a.db"));
    createVersion3(c);
    migrateTo(c, 3, 11);
  }
  VorlaDatabaseBuilder builder(dir.file("a.db"));
  // Runs the real step and then drops one index, so the SQL succeeds and the error can come only
  // from the schema check after it.
  builder.addMigration({11, 12, [](Connection& c) {
                          MIGRATION_11_12().migrate(c);
                          c.execute("DROP INDEX index_messages_conversation_id_previous_message_id");
                        }});
  try {
    builder.build();
    FAIL();
  } catch (const DatabaseError& e) {
    // rfind() with position 0 tests for a prefix; the schema listing that follows is left
    // unchecked.
    EXPECT_EQ(std::string(e.what()).rfind(
                  "Migration didn't properly handle: messages(persistence.entity.MessageEntity).\n Expected:\n", 0),
              0u);
  }
  Connection c(dir.file("a.db"));
  EXPECT_EQ(c.userVersion(), 11);
  // Version9FileGetsSpaceCacheAndLosesRetiredTables shows this table gone after a full upgrade, so
  // finding it here proves the rollback.
  EXPECT_TRUE(hasTable(dir.file("a.db"), "tool_results"));
}

TEST(Migrations, CanonicalIdExpression) {
  Connection c(":memory:");
  struct Case {
    std::string in, out;
  };
  // Covers 36 characters with hyphens, 32 without, and a short id that keeps its upper case. In
  // the last case only the Q changes, so characters that are not hex digits pass through.
  for (const auto& [in, out] : std::vector<Case>{{"ABCDEF01-2345-6789-ABCD-EF0123456789", "abcdef01-2345-6789-abcd-ef0123456789"},
                                                 {"ABCDEF0123456789ABCDEF0123456789", "abcdef01-2345-6789-abcd-ef0123456789"},
                                                 {"XYZ", "XYZ"},
                                                 {"$$$$$$$$-$$$$-$$$$-$$$$-$$$$$$$$$$$Q", "$$$$$$$$-$$$$-$$$$-$$$$-$$$$$$$$$$$q"}}) {
    auto s = c.prepare("SELECT " + canonicalIdSql("?1"));
    s.bind(1, in);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(0), out);
  }
}

}  // namespace
}  // namespace vorla::persistence::testing::migration_test
