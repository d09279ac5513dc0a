#include "shared/persistence/schema.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

namespace vorla::persistence {

namespace {

// Run from top to bottom, so each index comes after the table it is built on. IF NOT EXISTS makes
// a second run harmless, but it also leaves an existing table of another shape as it is;
// validateSchema is what notices that. SQLite treats NULLs in a unique index as distinct, so one
// conversation may hold several messages whose previous_message_id is NULL, while two messages
// naming the same predecessor are refused.
const char* const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS `space_cache` (`id` TEXT NOT NULL, `payload` BLOB NOT NULL, PRIMARY KEY(`id`))",
    "CREATE TABLE IF NOT EXISTS `conversations` (`id` TEXT NOT NULL, `vault_id` TEXT NOT NULL, `title` BLOB NOT "
    "NULL, `last_activity_at` INTEGER NOT NULL, `pinned_at` INTEGER, `pending_delete_at` INTEGER, `created_at` "
    "INTEGER NOT NULL, `updated_at` INTEGER NOT NULL, PRIMARY KEY(`id`))",
    "CREATE INDEX IF NOT EXISTS `index_conversations_vault_id_last_activity_at` ON `conversations` (`vault_id`, "
    "`last_activity_at`)",
    "CREATE INDEX IF NOT EXISTS `index_conversations_vault_id_pinned_at` ON `conversations` (`vault_id`, "
    "`pinned_at`)",
    "CREATE TABLE IF NOT EXISTS `messages` (`id` TEXT NOT NULL, `conversation_id` TEXT NOT NULL, "
    "`previous_message_id` TEXT, `role` TEXT NOT NULL, `created_at` INTEGER NOT NULL, `updated_at` INTEGER NOT "
    "NULL, PRIMARY KEY(`id`), FOREIGN KEY(`conversation_id`) REFERENCES `conversations`(`id`) ON UPDATE NO ACTION "
    "ON DELETE CASCADE )",
    "CREATE INDEX IF NOT EXISTS `index_messages_conversation_id_created_at` ON `messages` (`conversation_id`, "
    "`created_at`)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `index_messages_conversation_id_previous_message_id` ON `messages` "
    "(`conversation_id`, `previous_message_id`)",
    "CREATE TABLE IF NOT EXISTS `events` (`id` TEXT NOT NULL, `message_id` TEXT NOT NULL, `position` INTEGER NOT "
    "NULL, `payload` BLOB NOT NULL, `created_at` INTEGER NOT NULL, `updated_at` INTEGER NOT NULL, PRIMARY "
    "KEY(`id`), FOREIGN KEY(`message_id`) REFERENCES `messages`(`id`) ON UPDATE NO ACTION ON DELETE CASCADE )",
    "CREATE UNIQUE INDEX IF NOT EXISTS `index_events_message_id_position` ON `events` (`message_id`, `position`)",
    "CREATE TABLE IF NOT EXISTS `memories` (`id` TEXT NOT NULL, `vault_id` TEXT NOT NULL, `summary` BLOB NOT NULL, "
    "`detail` BLOB, `source_message_id` TEXT, `created_at` INTEGER NOT NULL, `updated_at` INTEGER NOT NULL, "
    "PRIMARY KEY(`id`), FOREIGN KEY(`source_message_id`) REFERENCES `messages`(`id`) ON UPDATE NO ACTION ON "
    "DELETE SET NULL )",
    "CREATE INDEX IF NOT EXISTS `index_memories_vault_id` ON `memories` (`vault_id`)",
    "CREATE INDEX IF NOT EXISTS `index_memories_source_message_id` ON `memories` (`source_message_id`)",
    "CREATE TABLE IF NOT EXISTS room_master_table (id INTEGER PRIMARY KEY,identity_hash TEXT)",
};

ColumnDescription col(std::string name, std::string type, bool notNull, int pk = 0) {
  return {std::move(name), std::move(type), notNull, pk, std::nullopt};
}

// The size is taken before columns is moved from. Every expected index is ascending, one "ASC" per
// column.
IndexDescription idx(std::string name, bool unique, std::vector<std::string> columns) {
  std::vector<std::string> orders(columns.size(), "ASC");
  return {std::move(name), unique, std::move(columns), std::move(orders)};
}

// Equality of descriptions compares vectors element by element, so both sides need one agreed
// order. For `events` the columns become created_at, id, message_id, payload, position,
// updated_at. The columns inside an index or a foreign key keep their order, because there it is
// part of the meaning: an index on (vault_id, pinned_at) differs from one on (pinned_at,
// vault_id).
TableDescription normalized(TableDescription t) {
  std::sort(t.columns.begin(), t.columns.end(), [](auto& a, auto& b) { return a.name < b.name; });
  std::sort(t.indices.begin(), t.indices.end(), [](auto& a, auto& b) { return a.name < b.name; });
  std::sort(t.foreignKeys.begin(), t.foreignKeys.end(), [](auto& a, auto& b) {
    return std::tie(a.referenceTable, a.columns) < std::tie(b.referenceTable, b.columns);
  });
  return t;
}

// Pairs a table's expected shape with the entity name that a mismatch message prints.
struct Expected {
  TableDescription table;
  std::string entity;
};

// Built once, on the first call, and shared afterwards. The order of the entries is the order in
// which validateSchema checks the tables.
const std::vector<Expected>& expectedTables() {
  static const std::vector<Expected> tables = [] {
    std::vector<Expected> v;
    v.push_back({normalized({"space_cache", {col("id", "TEXT", true, 1), col("payload", "BLOB", true)}, {}, {}}),
                 "SpaceCacheEntity"});
    v.push_back({normalized({"conversations",
                             {col("id", "TEXT", true, 1), col("vault_id", "TEXT", true), col("title", "BLOB", true),
                              col("last_activity_at", "INTEGER", true), col("pinned_at", "INTEGER", false),
                              col("pending_delete_at", "INTEGER", false), col("created_at", "INTEGER", true),
                              col("updated_at", "INTEGER", true)},
                             {},
                             {idx("index_conversations_vault_id_last_activity_at", false, {"vault_id", "last_activity_at"}),
                              idx("index_conversations_vault_id_pinned_at", false, {"vault_id", "pinned_at"})}}),
                 "ConversationEntity"});
    // In a foreign key the delete action comes before the update action, the reverse of the SQL
    // text: here CASCADE applies to deletes and NO ACTION to updates. Swapping them would still
    // compile, since both are strings.
    v.push_back({normalized({"messages",
                             {col("id", "TEXT", true, 1), col("conversation_id", "TEXT", true),
                              col("previous_message_id", "TEXT", false), col("role", "TEXT", true),
                              col("created_at", "INTEGER", true), col("updated_at", "INTEGER", true)},
                             {{"conversations", "CASCADE", "NO ACTION", {"conversation_id"}, {"id"}}},
                             {idx("index_messages_conversation_id_created_at", false, {"conversation_id", "created_at"}),
                              idx("index_messages_conversation_id_previous_message_id", true,
                                  {"conversation_id", "previous_message_id"})}}),
                 "MessageEntity"});
    v.push_back({normalized({"events",
                             {col("id", "TEXT", true, 1), col("message_id", "TEXT", true),
                              col("position", "INTEGER", true), col("payload", "BLOB", true),
                              col("created_at", "INTEGER", true), col("updated_at", "INTEGER", true)},
                             {{"messages", "CASCADE", "NO ACTION", {"message_id"}, {"id"}}},
                             {idx("index_events_message_id_position", true, {"message_id", "position"})}}),
                 "EventEntity"});
    v.push_back({normalized({"memories",
                             {col("id", "TEXT", true, 1), col("vault_id", "TEXT", true), col("summary", "BLOB", true),
                              col("detail", "BLOB", false), col("source_message_id", "TEXT", false),
                              col("created_at", "INTEGER", true), col("updated_at", "INTEGER", true)},
                             {{"messages", "SET NULL", "NO ACTION", {"source_message_id"}, {"id"}}},
                             {idx("index_memories_vault_id", false, {"vault_id"}),
                              idx("index_memories_source_message_id", false, {"source_message_id"})}}),
                 "MemoryEntity"});
    return v;
  }();
  return tables;
}

// Gives "[a, b]" for two items and "[]" for none.
std::string joined(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}

// Lets a type declared in lower case match the upper-case names in expectedTables. The unsigned
// char parameter matters because std::toupper is undefined for negative values other than EOF.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

}  // namespace

// room_master_table is left out, so writing the identity row concerns none of the tables listed
// here.
const std::vector<std::string>& trackedTables() {
  static const std::vector<std::string> tables{"space_cache", "conversations", "messages", "events", "memories"};
  return tables;
}

// Used for the text of a mismatch; the comparison itself works on the structs. An absent default
// prints as "undefined", so a default with that very text would look the same here yet still
// compare as different.
std::string toText(const TableDescription& t) {
  std::string out = "TableInfo {\n    name = '" + t.name + "',\n    columns = {";
  for (const auto& c : t.columns) {
    out += "\n        Column {name = '" + c.name + "', type = '" + c.type + "', notNull = '" +
           (c.notNull ? "true" : "false") + "', primaryKeyPosition = '" + std::to_string(c.primaryKeyPosition) +
           "', defaultValue = '" + c.defaultValue.value_or("undefined") + "'},";
  }
  out += "\n    },\n    foreignKeys = {";
  for (const auto& f : t.foreignKeys) {
    out += "\n        ForeignKey {referenceTable = '" + f.referenceTable + "', onDelete = '" + f.onDelete +
           "', onUpdate = '" + f.onUpdate + "', columnNames = " + joined(f.columns) +
           ", referenceColumnNames = " + joined(f.referenceColumns) + "},";
  }
  out += "\n    },\n    indices = {";
  for (const auto& i : t.indices) {
    out += "\n        Index {name = '" + i.name + "', unique = '" + (i.unique ? "true" : "false") +
           "', columns = " + joined(i.columns) + ", orders = " + joined(i.orders) + "},";
  }
  return out + "\n    }\n}";
}

TableDescription readTableDescription(Connection& connection, const std::string& table) {
  TableDescription t;
  t.name = table;
  {
    auto s = connection.prepare("SELECT name, type, \"notnull\", pk, dflt_value FROM pragma_table_info(?)");
    s.bind(1, table);
    while (s.step()) t.columns.push_back({s.text(0), upper(s.text(1)), s.int64(2) != 0, static_cast<int>(s.int64(3)),
                                          s.optionalText(4)});
  }
  {
    // A foreign key over several columns yields one row per column, all with the same id. The map
    // gathers them into one description, and ordering by seq keeps columns and referenceColumns
    // paired by position.
    auto s = connection.prepare(
        "SELECT id, \"table\", \"from\", \"to\", on_update, on_delete FROM pragma_foreign_key_list(?) ORDER BY id, seq");
    s.bind(1, table);
    std::map<std::int64_t, ForeignKeyDescription> keys;
    while (s.step()) {
      auto& key = keys[s.int64(0)];
      key.referenceTable = s.text(1);
      key.columns.push_back(s.text(2));
      key.referenceColumns.push_back(s.text(3));
      key.onUpdate = s.text(4);
      key.onDelete = s.text(5);
    }
    for (auto& [id, key] : keys) t.foreignKeys.push_back(std::move(key));
  }
  {
    auto s = connection.prepare("SELECT name, \"unique\" FROM pragma_index_list(?)");
    s.bind(1, table);
    while (s.step()) {
      auto name = s.text(0);
      // SQLite makes such an index by itself to enforce a TEXT primary key. The expected
      // descriptions do not list it, so keeping it would make every table here fail validation.
      if (name.rfind("sqlite_autoindex_", 0) == 0) continue;
      t.indices.push_back({name, s.int64(1) != 0, {}, {}});
    }
    for (auto& index : t.indices) {
      auto x = connection.prepare("SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno");
      x.bind(1, index.name);
      while (x.step()) {
        index.columns.push_back(x.text(0));
        index.orders.push_back(x.int64(1) ? "DESC" : "ASC");
      }
    }
  }
  return normalized(std::move(t));
}

// Stops at the first table that differs, so the message describes one mismatch even if later
// tables differ too. Tables outside the expected list, room_master_table among them, are not
// looked at.
ValidationResult validateSchema(Connection& connection) {
  for (const auto& expected : expectedTables()) {
    auto found = readTableDescription(connection, expected.table.name);
    if (found == expected.table) continue;
    return {false, expected.table.name + "(persistence.entity." + expected.entity + ").\n Expected:\n" +
                       toText(expected.table) + "\n Found:\n" + toText(found)};
  }
  return {};
}

// Makes room_master_table but puts no row in it; writeIdentityRow does that.
void createAllTables(Connection& connection) {
  for (const char* sql : kCreateStatements) connection.execute(sql);
}

// IF EXISTS lets this run on a file that holds just some of the tables. room_master_table and its
// row stay.
void dropAllTables(Connection& connection) {
  for (const char* table : {"space_cache", "conversations", "messages", "events", "memories"}) {
    connection.execute(std::string("DROP TABLE IF EXISTS `") + table + "`");
  }
}

// Creates the table first, so it also works on a file that has none. The fixed key 42 with OR
// REPLACE means a repeated call overwrites the same row instead of adding another.
void writeIdentityRow(Connection& connection) {
  connection.execute("CREATE TABLE IF NOT EXISTS room_master_table (id INTEGER PRIMARY KEY,identity_hash TEXT)");
  connection.execute(std::string("INSERT OR REPLACE INTO room_master_table (id,identity_hash) VALUES(42, '") +
                     kIdentityHash + "')");
}

}  // namespace vorla::persistence
