/*
 * Brings a database of schema version 3 up to version 12 in nine steps of one version each. Eight
 * steps are fixed lists of SQL; 6 to 7 is built per call because it needs the vault id, and it
 * copies four tables into a new shape. The steps lean on each other: 6 to 7 reads the pinned_at
 * column added by 3 to 4 and the memories table made by 5 to 6, and the last two steps drop tables
 * that earlier ones created.
 */
#include "shared/persistence/migrations.hpp"

#include "shared/persistence/vorla_database.hpp"

namespace vorla::persistence {

namespace {

// Builds a step that runs its statements in list order and goes up exactly one version, so
// fixed(3, ...) leads from 3 to 4. The lambda owns the statements.
Migration fixed(int from, std::vector<std::string> statements) {
  return {from, from + 1, [statements = std::move(statements)](Connection& connection) {
            for (const auto& sql : statements) connection.execute(sql);
          }};
}

// Accepts only the lower-case 8-4-4-4-12 form that canonicalIdSql produces. Upper-case digits are
// refused, not converted, and the version digit is not looked at.
bool isCanonicalUuid(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The vault id travels as bound parameter ?1 rather than being spliced into the SQL text.
void migrate6To7(Connection& c, const std::string& vaultId) {
  // Ids and the columns that refer to them all go through this one conversion. Converting only one
  // side would leave children pointing at a spelling their parent no longer has.
  const auto id = [](const std::string& column) { return canonicalIdSql(column); };
  c.execute(
      "CREATE TABLE conversations_new ( id TEXT NOT NULL PRIMARY KEY, vault_id TEXT NOT NULL, title BLOB NOT NULL, "
      "last_activity_at INTEGER NOT NULL, pinned_at INTEGER, pending_delete_at INTEGER, created_at INTEGER NOT NULL, "
      "updated_at INTEGER NOT NULL )");
  // The title keeps the bytes of the old name as a blob. updated_at is filled from the last
  // activity, and no conversation arrives scheduled for deletion.
  c.prepare("INSERT INTO conversations_new (id, vault_id, title, last_activity_at, pinned_at, pending_delete_at, "
            "created_at, updated_at)\nSELECT " +
            id("id") +
            ", ?1, CAST(name AS BLOB), last_activity_at, pinned_at, NULL, created_at, last_activity_at\nFROM channels")
      .bind(1, vaultId)
      .run();
  c.execute(
      "CREATE TABLE messages_new ( id TEXT NOT NULL PRIMARY KEY, conversation_id TEXT NOT NULL, previous_message_id "
      "TEXT, role TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, FOREIGN "
      "KEY(conversation_id) REFERENCES conversations_new(id) ON DELETE CASCADE )");
  // Messages and events get no vault id of their own; they reach it through their conversation.
  c.execute("INSERT INTO messages_new (id, conversation_id, previous_message_id, role, created_at, updated_at)\nSELECT " +
            id("id") + ", " + id("channel_id") + ", CASE WHEN parent_message_id IS NULL THEN NULL ELSE " +
            id("parent_message_id") + " END, role, created_at, created_at\nFROM messages");
  c.execute(
      "CREATE TABLE events_new ( id TEXT NOT NULL PRIMARY KEY, message_id TEXT NOT NULL, position INTEGER NOT NULL, "
      "payload BLOB NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, FOREIGN KEY(message_id) "
      "REFERENCES messages_new(id) ON DELETE CASCADE )");
  // Numbers each message's events from 0 by creation time, the id settling ties: events c at 10, b
  // at 20 and a at 20 get positions 0, 2 and 1. Type and payload become one blob with a line feed
  // between them. If either were null the joined value would be null, which the NOT NULL column
  // refuses.
  c.execute("INSERT INTO events_new (id, message_id, position, payload, created_at, updated_at)\nSELECT " + id("id") +
            ", " + id("message_id") +
            ", ROW_NUMBER() OVER ( PARTITION BY message_id ORDER BY created_at, id ) - 1, CAST(type || char(10) || "
            "payload AS BLOB), created_at, created_at\nFROM events");
  c.execute(
      "CREATE TABLE memories_new ( id TEXT NOT NULL PRIMARY KEY, vault_id TEXT NOT NULL, summary BLOB NOT NULL, "
      "detail BLOB, source_message_id TEXT, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, FOREIGN "
      "KEY(source_message_id) REFERENCES messages_new(id) ON DELETE SET NULL )");
  // A source message that no longer exists becomes null, since the foreign key would have nothing
  // to point to. The check compares unconverted ids in the old messages table, so it has to run
  // before that table is dropped. source_channel_id and expires_at are not carried over.
  c.prepare("INSERT INTO memories_new (id, vault_id, summary, detail, source_message_id, created_at, updated_at)\n"
            "SELECT " +
            id("memories.id") +
            ", ?1, CAST(summary AS BLOB), CASE WHEN detail IS NULL THEN NULL ELSE CAST(detail AS BLOB) END,\n"
            "CASE WHEN source_message_id IS NULL THEN NULL WHEN EXISTS ( SELECT 1 FROM messages WHERE messages.id = "
            "memories.source_message_id ) THEN " +
            id("source_message_id") + " ELSE NULL END, created_at, updated_at\nFROM memories")
      .bind(1, vaultId)
      .run();
  // The new tables reference each other by their _new names, so dropping the old ones cannot
  // cascade into the copied rows. SQLite's rename then updates those references to the final
  // names. The indexes come last because they are declared on the renamed tables.
  for (const char* sql : {
           "DROP TABLE events",
           "DROP TABLE memories",
           "DROP TABLE messages",
           "DROP TABLE channels",
           "ALTER TABLE conversations_new RENAME TO conversations",
           "ALTER TABLE messages_new RENAME TO messages",
           "ALTER TABLE events_new RENAME TO events",
           "ALTER TABLE memories_new RENAME TO memories",
           "CREATE TABLE sync_outbox ( id TEXT NOT NULL PRIMARY KEY, vault_id TEXT NOT NULL, record_type TEXT NOT "
           "NULL, record_id TEXT NOT NULL, operation TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER "
           "NOT NULL )",
           "CREATE TABLE sync_state ( id TEXT NOT NULL PRIMARY KEY, vault_id TEXT NOT NULL, last_applied_revision "
           "INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL )",
           "CREATE INDEX index_conversations_vault_id_last_activity_at ON conversations(vault_id, last_activity_at)",
           "CREATE INDEX index_conversations_vault_id_pinned_at ON conversations(vault_id, pinned_at)",
           "CREATE INDEX index_messages_conversation_id_created_at ON messages(conversation_id, created_at)",
           "CREATE UNIQUE INDEX index_messages_conversation_id_previous_message_id ON messages(conversation_id, "
           "previous_message_id)",
           "CREATE UNIQUE INDEX index_events_message_id_position ON events(message_id, position)",
           "CREATE INDEX index_memories_vault_id ON memories(vault_id)",
           "CREATE INDEX index_memories_source_message_id ON memories(source_message_id)",
           "CREATE UNIQUE INDEX index_sync_outbox_vault_id_record_type_record_id ON sync_outbox(vault_id, "
           "record_type, record_id)",
           "CREATE INDEX index_sync_outbox_created_at_id ON sync_outbox(created_at, id)",
           "CREATE UNIQUE INDEX index_sync_state_vault_id ON sync_state(vault_id)",
       }) {
    // The unique index on conversation_id and previous_message_id lets at most one message follow
    // another. SQLite treats nulls as distinct there, so several messages without a predecessor
    // pass, but two with the same one make the statement fail.
    c.execute(sql);
  }
}

}  // namespace

// The argument is pasted in many times without quoting, so it has to be a column expression, not a
// value. Only the length picks the branch: 0123456789ABCDEF0123456789ABCDEF becomes
// 01234567-89ab-cdef-0123-456789abcdef. For null neither length test holds, so null stays null.
std::string canonicalIdSql(const std::string& x) {
  return "CASE\nWHEN length(" + x + ") = 36 THEN lower(" + x + ")\nWHEN length(" + x + ") = 32 THEN lower(substr(" +
         x + ", 1, 8) || '-' || substr(" + x + ", 9, 4) || '-' || substr(" + x + ", 13, 4) || '-' || substr(" + x +
         ", 17, 4) || '-' || substr(" + x + ", 21, 12))\nELSE " + x + "\nEND";
}

// The step is a local static, built on the first call and shared by later ones, so start-up order
// between files does not matter. Existing channels get a null pinned_at, which the queries treat
// as not pinned.
const Migration& MIGRATION_3_4() {
  static const Migration m = fixed(3, {"ALTER TABLE channels ADD COLUMN pinned_at INTEGER"});
  return m;
}
const Migration& MIGRATION_4_5() {
  static const Migration m =
      fixed(4, {"DROP TABLE IF EXISTS evidence_chunks", "DROP TABLE IF EXISTS evidence_sources"});
  return m;
}
// The 6 to 7 step selects from memories, so the table has to exist from here on, even when empty.
const Migration& MIGRATION_5_6() {
  static const Migration m =
      fixed(5, {"CREATE TABLE IF NOT EXISTS memories ( id TEXT NOT NULL PRIMARY KEY, summary TEXT NOT NULL, detail "
                "TEXT, source_channel_id TEXT, source_message_id TEXT, created_at INTEGER NOT NULL, updated_at "
                "INTEGER NOT NULL, expires_at INTEGER )"});
  return m;
}
// With foreign keys enforced, deletion runs down a chain: conversation, corpus, sources, chunks.
// The conversation id is the corpus's primary key, so a conversation has at most one corpus, and
// that row has to exist before its sources.
const Migration& MIGRATION_7_8() {
  static const Migration m = fixed(
      7,
      {"CREATE TABLE research_corpora ( conversation_id TEXT NOT NULL PRIMARY KEY, schema_version INTEGER NOT NULL, "
       "last_expanded_at INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, FOREIGN "
       "KEY(conversation_id) REFERENCES conversations(id) ON DELETE CASCADE )",
       "CREATE TABLE research_sources ( id TEXT NOT NULL PRIMARY KEY, conversation_id TEXT NOT NULL, "
       "encrypted_metadata BLOB NOT NULL, source_fingerprint BLOB NOT NULL, content_fingerprint BLOB NOT NULL, "
       "retrieved_at INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, FOREIGN "
       "KEY(conversation_id) REFERENCES research_corpora(conversation_id) ON DELETE CASCADE )",
       "CREATE TABLE research_chunks ( id TEXT NOT NULL PRIMARY KEY, source_id TEXT NOT NULL, position INTEGER NOT "
       "NULL, encrypted_payload BLOB NOT NULL, content_fingerprint BLOB NOT NULL, token_estimate INTEGER NOT NULL, "
       "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, FOREIGN KEY(source_id) REFERENCES "
       "research_sources(id) ON DELETE CASCADE )",
       "CREATE INDEX index_research_sources_conversation_id ON research_sources(conversation_id)",
       "CREATE UNIQUE INDEX index_research_sources_conversation_id_source_fingerprint ON "
       "research_sources(conversation_id, source_fingerprint)",
       "CREATE INDEX index_research_chunks_source_id ON research_chunks(source_id)",
       "CREATE UNIQUE INDEX index_research_chunks_source_id_position ON research_chunks(source_id, position)"});
  return m;
}
const Migration& MIGRATION_8_9() {
  static const Migration m = fixed(
      8, {"CREATE TABLE tool_results ( id TEXT NOT NULL PRIMARY KEY, conversation_id TEXT NOT NULL, encrypted_payload "
          "BLOB NOT NULL, connection_fingerprint BLOB, byte_count INTEGER NOT NULL, created_at INTEGER NOT NULL, "
          "expires_at INTEGER NOT NULL, FOREIGN KEY(conversation_id) REFERENCES conversations(id) ON DELETE CASCADE )",
          "CREATE INDEX index_tool_results_conversation_id ON tool_results(conversation_id)",
          "CREATE INDEX index_tool_results_expires_at ON tool_results(expires_at)",
          "CREATE INDEX index_tool_results_connection_fingerprint ON tool_results(connection_fingerprint)"});
  return m;
}
const Migration& MIGRATION_9_10() {
  static const Migration m =
      fixed(9, {"CREATE TABLE IF NOT EXISTS space_cache (id TEXT NOT NULL PRIMARY KEY, payload BLOB NOT NULL)"});
  return m;
}
// Removes the two tables that the 6 to 7 step creates; their indexes go with them.
const Migration& MIGRATION_10_11() {
  static const Migration m = fixed(10, {"DROP TABLE IF EXISTS sync_outbox", "DROP TABLE IF EXISTS sync_state"});
  return m;
}
// Drops the research tables children first, the reverse of the order they were created in.
const Migration& MIGRATION_11_12() {
  static const Migration m =
      fixed(11, {"DROP TABLE IF EXISTS research_chunks", "DROP TABLE IF EXISTS research_sources",
                 "DROP TABLE IF EXISTS research_corpora", "DROP TABLE IF EXISTS tool_results"});
  return m;
}

// The id is checked before any database is touched, and copied into the lambda so the step can run
// after the caller's string is gone.
Migration migration6To7(const std::string& vaultId) {
  if (!isCanonicalUuid(vaultId)) throw platform::IllegalArgumentError("vaultId must be a canonical UUID");
  return {6, 7, [vaultId](Connection& connection) { migrate6To7(connection, vaultId); }};
}

VorlaDatabaseBuilder& addVorlaMigrations(VorlaDatabaseBuilder& builder, const std::string& vaultId) {
  // Made first so that a bad vault id throws before the builder has received any step.
  auto sixToSeven = migration6To7(vaultId);
  builder.addMigration(MIGRATION_3_4());
  builder.addMigration(MIGRATION_4_5());
  builder.addMigration(MIGRATION_5_6());
  builder.addMigration(std::move(sixToSeven));
  builder.addMigration(MIGRATION_7_8());
  builder.addMigration(MIGRATION_8_9());
  builder.addMigration(MIGRATION_9_10());
  builder.addMigration(MIGRATION_10_11());
  builder.addMigration(MIGRATION_11_12());
  return builder;
}

}  // namespace vorla::persistence
