/*
 * Checks what opening a database file does for each state it can be found in: new, current with a
 * known or unknown identity hash, at a version with no migration path, or filled but still at
 * version 0. Most tests prepare the file through a raw connection, open it through openDatabase()
 * or a builder, and then read the result through a second raw connection. The later tests cover
 * the constraints of the finished schema and the text form of entities.
 */
#include <gtest/gtest.h>

#include "shared/persistence/schema.hpp"
#include "shared/persistence/tests/test_support.hpp"

namespace vorla::persistence::testing::open_helper_test {
namespace {

std::vector<std::string> names(Connection& c, const std::string& type) {
  // Leaves out SQLite's internal objects, such as the automatic indexes behind primary keys.
  // Sorting by name lets callers compare whole lists.
  auto s = c.prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name");
  s.bind(1, type);
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

std::string identity(Connection& c) {
  auto s = c.prepare("SELECT identity_hash FROM room_master_table WHERE id = 42");
  return s.step() ? s.text(0) : "";
}

TEST(OpenHelper, NewFileHasExactlyTheCurrentSchema) {
  TempDir dir;
  // The returned database is dropped at once; the checks below look at what was left in the file.
  openDatabase(dir.file("a.db"));
  Connection c(dir.file("a.db"));
  EXPECT_EQ(c.userVersion(), 12);
  EXPECT_EQ(names(c, "table"), (std::vector<std::string>{"conversations", "events", "memories", "messages",
                                                         "room_master_table", "space_cache"}));
  EXPECT_EQ(names(c, "index"),
            (std::vector<std::string>{"index_conversations_vault_id_last_activity_at",
                                      "index_conversations_vault_id_pinned_at", "index_events_message_id_position",
                                      "index_memories_source_message_id", "index_memories_vault_id",
                                      "index_messages_conversation_id_created_at",
                                      "index_messages_conversation_id_previous_message_id"}));
  EXPECT_EQ(identity(c), "5e53482e182f6d94b3baef3446090040");
  EXPECT_TRUE(validateSchema(c).valid);
}

TEST(OpenHelper, IdentityHashesAcceptedOrRejected) {
  struct Case {
    std::string stored;
    bool opens;
  };
  for (const auto& [stored, opens] : std::vector<Case>{{"5e53482e182f6d94b3baef3446090040", true},
                                                       {"63dc89bc61925a5404100861b47a89d1", true},
                                                       {"something else", false}}) {
    TempDir dir;
    openDatabase(dir.file("a.db"));
    {
      Connection c(dir.file("a.db"));
      // Changes the hash alone. The version stays at 12, so no migration runs that could replace
      // the stored value, and the identity check decides the outcome.
      c.prepare("UPDATE room_master_table SET identity_hash = ? WHERE id = 42").bind(1, stored).run();
    }
    if (opens) {
      EXPECT_NO_THROW(openDatabase(dir.file("a.db"))) << stored;
    } else {
      try {
        openDatabase(dir.file("a.db"));
        ADD_FAILURE() << "opened with " << stored;
      } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Expected identity hash: 5e53482e182f6d94b3baef3446090040, found: " +
                                             stored),
                  std::string::npos);
      }
    }
    Connection c(dir.file("a.db"));
    EXPECT_EQ(identity(c), stored) << "the stored hash is never rewritten on open";
  }
}

TEST(OpenHelper, VersionsWithoutMigrationChainAreRebuiltEmpty) {
  // Migrations start at version 3 and the current version is 12, so 2 lies below the chain and 13
  // above it.
  for (int version : {2, 13}) {
    TempDir dir;
    {
      Connection c(dir.file("a.db"));
      // This conversations table has the right name but the wrong columns. The count of 0 and the
      // valid schema below show that it was replaced, not kept.
      c.execute("CREATE TABLE conversations (id TEXT); INSERT INTO conversations VALUES ('x');"
                "CREATE TABLE keep_me (x INTEGER)");
      c.setUserVersion(version);
    }
    auto db = openDatabase(dir.file("a.db"));
    EXPECT_EQ(db->rawSyncDao().countConversations(), 0);
    Connection c(dir.file("a.db"));
    EXPECT_EQ(c.userVersion(), 12);
    EXPECT_TRUE(validateSchema(c).valid);
    EXPECT_EQ(names(c, "table").front(), "conversations");
    auto tables = names(c, "table");
    // keep_me is still there although validateSchema() passed, so an extra table does not make the
    // schema invalid.
    EXPECT_NE(std::find(tables.begin(), tables.end(), "keep_me"), tables.end()) << "only the five tables are dropped";
  }
}

TEST(OpenHelper, WithoutDestructiveFallbackAMissingChainFails) {
  TempDir dir;
  {
    Connection c(dir.file("a.db"));
    c.execute("CREATE TABLE t (x)");
    c.setUserVersion(2);
  }
  VorlaDatabaseBuilder builder(dir.file("a.db"));
  // Registers the migrations without allowing a rebuild, so version 2 has no way forward and
  // build() must throw.
  addVorlaMigrations(builder, kVault);
  EXPECT_THROW(builder.build(), DatabaseError);
  Connection c(dir.file("a.db"));
  // The failed open must not stamp the file with the current version.
  EXPECT_EQ(c.userVersion(), 2);
}

TEST(OpenHelper, NonEmptyFileAtVersionZeroMustMatchTheSchema) {
  TempDir dir;
  {
    Connection c(dir.file("a.db"));
    // No version is set, so it stays at SQLite's default of 0. Having a table is what separates
    // this file from a new one, and the missing payload column makes the check fail.
    c.execute("CREATE TABLE space_cache (id TEXT NOT NULL PRIMARY KEY)");
  }
  try {
    openDatabase(dir.file("a.db"));
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(
                  "Pre-packaged database has an invalid schema: space_cache(persistence.entity.SpaceCacheEntity).\n "
                  "Expected:\n",
                  0),
              0u);
  }
}

TEST(OpenHelper, NonCanonicalVaultIdsAreRejectedBeforeAnyWork) {
  // In order: empty, upper case, without hyphens, and a canonical id with a quote added at the
  // end.
  for (std::string vault : {"", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d",
                            "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d'"}) {
    TempDir dir;
    VorlaDatabaseBuilder builder(dir.file("a.db"));
    try {
      // The error has to come from this call; build() is never reached, so no migration can run
      // with a bad id.
      addVorlaMigrations(builder, vault);
      ADD_FAILURE() << vault;
    } catch (const platform::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "vaultId must be a canonical UUID");
    }
  }
}

class SchemaConstraints : public DatabaseTest {};

// Deleting c1 removes m1 and, through it, e1. The memory outlives its source message and just
// loses the reference.
TEST_F(SchemaConstraints, DeletingAConversationCascadesAndNullsMemorySources) {
  writer().upsertConversation(conversation("c1"));
  writer().appendMessage(message("m1", "c1", 1), {event("e1", "m1", 0)});
  writer().upsertMemory({"mem", kVault, bytes("s"), std::nullopt, "m1", 1, 1});
  writer().deleteConversation("c1");
  EXPECT_TRUE(reader().getAllMessagesRaw().empty());
  EXPECT_TRUE(reader().getAllEventsRaw().empty());
  ASSERT_TRUE(reader().getMemory("mem"));
  EXPECT_EQ(reader().getMemory("mem")->sourceMessageId, std::nullopt);
}

TEST_F(SchemaConstraints, UniqueIndexesAndNullPredecessors) {
  writer().upsertConversation(conversation("c1"));
  // SQLite treats NULLs in a unique index as distinct, so several messages of one conversation may
  // lack a predecessor.
  cache().putMessages({message("a", "c1", 1), message("b", "c1", 2)});  // two NULL predecessors are fine
  writer().insertMessageRaw(message("c", "c1", 3, "a"));
  try {
    // Message c already follows a in this conversation, so d may not name the same predecessor.
    writer().insertMessageRaw(message("d", "c1", 4, "a"));
    FAIL();
  } catch (const SqliteError& e) {
    // 2067 is SQLITE_CONSTRAINT_UNIQUE; the extended code tells it apart from other constraint
    // failures.
    EXPECT_EQ(e.extendedCode(), 2067);
  }
  writer().insertEventsRaw({event("e1", "a", 0)});
  // The ids differ, but both events claim position 0 of message a.
  EXPECT_THROW(writer().insertEventsRaw({event("e2", "a", 0)}), SqliteError);
  try {
    writer().insertMessageRaw(message("x", "missing", 1));
    FAIL();
  } catch (const SqliteError& e) {
    // 787 is SQLITE_CONSTRAINT_FOREIGNKEY, which also proves that foreign keys are enforced on
    // this connection.
    EXPECT_EQ(e.extendedCode(), 787);
  }
}

}  // namespace
}  // namespace vorla::persistence::testing::open_helper_test

namespace vorla::persistence::testing::open_helper_test {
namespace {

// Bytes print as signed 8-bit values: 0xff gives 255 - 256 = -1 and 0x80 gives 128 - 256 = -128.
// An absent optional prints as null, an empty list as [].
TEST(Entities, TextFormPrintsBytesSignedAndAbsentAsNull) {
  EXPECT_EQ(platform::toText(SpaceCacheEntity{"directory", Bytes{0xff, 0, 65}}),
            "SpaceCacheEntity(id=directory, payload=[-1, 0, 65])");
  EXPECT_EQ(platform::toText(MemoryEntity{"m", "v", Bytes{1}, std::nullopt, std::nullopt, 1, 2}),
            "MemoryEntity(id=m, vaultId=v, summary=[1], detail=null, sourceMessageId=null, createdAt=1, updatedAt=2)");
  EXPECT_EQ(platform::toText(MessageSnapshot{{}, {EventEntity{"e", "m", 0, Bytes{0x80}, 1, 1}}}),
            "MessageSnapshot(messages=[], events=[EventEntity(id=e, messageId=m, position=0, payload=[-128], "
            "createdAt=1, updatedAt=1)])");
}

}  // namespace
}  // namespace vorla::persistence::testing::open_helper_test
