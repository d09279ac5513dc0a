/*
 * Stores cached documents by id, together with the conversation, message and event rows that
 * belong to them. Each method goes through the Database's read or write, and a write made inside
 * another joins the open transaction, which is how the replace methods combine the smaller ones
 * into a single step. An exception anywhere in such a chain undoes the whole outermost
 * transaction. Where foreign keys are enforced, parents must be stored first: conversations, then
 * messages, then events.
 */
#include "shared/persistence/space_cache_dao.hpp"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "shared/persistence/upsert.hpp"

namespace vorla::persistence {

namespace {
// `excluded` is the row the insert tried to add, so a conflict on id replaces the payload in
// place.
constexpr const char* kPutCache =
    "INSERT INTO `space_cache` (`id`,`payload`) VALUES (?,?) ON CONFLICT(`id`) DO UPDATE SET `payload` = excluded.`payload`";
constexpr const char* kInsertConversation =
    "INSERT INTO `conversations` "
    "(`id`,`vault_id`,`title`,`last_activity_at`,`pinned_at`,`pending_delete_at`,`created_at`,`updated_at`) VALUES "
    "(?,?,?,?,?,?,?,?)";
// The new values fill the placeholders in the same order as in the insert, and the id to look for
// comes last, as the ninth.
constexpr const char* kUpdateConversation =
    "UPDATE `conversations` SET `id` = ?,`vault_id` = ?,`title` = ?,`last_activity_at` = ?,`pinned_at` = "
    "?,`pending_delete_at` = ?,`created_at` = ?,`updated_at` = ? WHERE `id` = ?";
constexpr const char* kInsertMessage =
    "INSERT INTO `messages` (`id`,`conversation_id`,`previous_message_id`,`role`,`created_at`,`updated_at`) VALUES "
    "(?,?,?,?,?,?)";
constexpr const char* kUpdateMessage =
    "UPDATE `messages` SET `id` = ?,`conversation_id` = ?,`previous_message_id` = ?,`role` = ?,`created_at` = "
    "?,`updated_at` = ? WHERE `id` = ?";
constexpr const char* kInsertEvent =
    "INSERT INTO `events` (`id`,`message_id`,`position`,`payload`,`created_at`,`updated_at`) VALUES (?,?,?,?,?,?)";
constexpr const char* kUpdateEvent =
    "UPDATE `events` SET `id` = ?,`message_id` = ?,`position` = ?,`payload` = ?,`created_at` = ?,`updated_at` = ? "
    "WHERE `id` = ?";
}  // namespace

std::vector<std::string> SpaceCacheDao::eventIds() {
  return db_.read([](Connection& c) {
    auto s = c.prepare("SELECT id FROM events");
    std::vector<std::string> ids;
    while (s.step()) ids.push_back(s.text(0));
    return ids;
  });
}

// id is the primary key, so there is at most one row; none gives nullopt.
std::optional<SpaceCacheEntity> SpaceCacheDao::get(const std::string& id) {
  return db_.read([&](Connection& c) -> std::optional<SpaceCacheEntity> {
    auto s = c.prepare("SELECT * FROM space_cache WHERE id = ?");
    s.bind(1, id);
    auto rows = readSpaceCache(s);
    if (rows.empty()) return std::nullopt;
    return rows.front();
  });
}

void SpaceCacheDao::put(const SpaceCacheEntity& value) {
  db_.write([&](Connection& c) {
    // One statement for a new row and a rewritten one: the key is looked up before the row's
    // record is made, so a large document already stored is not first copied whole into the
    // record of a refused insert, and a new one costs no update that finds nothing.
    c.prepare(kPutCache).bind(1, value.id).bind(2, value.payload).run();
  });
}

// The batch shares one transaction, so a row that fails part way leaves none of the batch stored.
void SpaceCacheDao::putConversations(const std::vector<ConversationEntity>& rows) {
  db_.write([&](Connection& c) {
    for (const auto& row : rows) upsertRow(c, kInsertConversation, kUpdateConversation, row);
  });
}

void SpaceCacheDao::putMessages(const std::vector<MessageEntity>& rows) {
  db_.write([&](Connection& c) {
    for (const auto& row : rows) upsertRow(c, kInsertMessage, kUpdateMessage, row);
  });
}

void SpaceCacheDao::putEvents(const std::vector<EventEntity>& rows) {
  db_.write([&](Connection& c) {
    for (const auto& row : rows) upsertRow(c, kInsertEvent, kUpdateEvent, row);
  });
}

void SpaceCacheDao::remove(const std::string& id) {
  db_.write([&](Connection& c) { c.prepare("DELETE FROM space_cache WHERE id = ?").bind(1, id).run(); });
}

// With foreign keys enforced, the schema also deletes the events of these messages and sets
// source_message_id to NULL in memories that point at them.
void SpaceCacheDao::removeMessages(const std::string& conversationId) {
  db_.write([&](Connection& c) { c.prepare("DELETE FROM messages WHERE conversation_id = ?").bind(1, conversationId).run(); });
}

// An empty list removes every row but the directory.
void SpaceCacheDao::removeUnlistedPages(const std::vector<std::string>& ids) {
  db_.write([&](Connection& c) {
    // Stale rows are found by reading the stored ids (without their payloads) rather than
    // through a statement with one bound value per kept row.
    const std::unordered_set<std::string_view> kept(ids.begin(), ids.end());
    // Collected first and deleted after the select has ended, because changing a table while
    // stepping through it leaves open which rows the select still returns.
    std::vector<std::string> stale;
    for (auto s = c.prepare("SELECT id FROM space_cache"); s.step();) {
      std::string id = s.text(0);
      if (id != kDirectoryId && !kept.contains(id)) stale.push_back(std::move(id));
    }
    for (const std::string& id : stale) c.prepare("DELETE FROM space_cache WHERE id = ?").bind(1, id).run();
  });
}

// The inner removeUnlistedPages and put join this transaction, so readers on other threads see the
// old directory or the new one, not a mixture.
void SpaceCacheDao::replaceDirectory(const SpaceCacheEntity& value, const std::vector<std::string>& conversationIds,
                                     const std::vector<std::string>& keptRows, const ConversationRowFor& rowFor) {
  db_.write([&](Connection& c) {
    removeUnlistedPages(keptRows);

    std::vector<ConversationEntity> stored;
    {
      auto s = c.prepare("SELECT * FROM conversations");
      stored = readConversations(s);
    }
    // Keys and pointers refer into `stored`, which must therefore not change or move while the map
    // is in use.
    std::unordered_map<std::string_view, const ConversationEntity*> storedById;
    storedById.reserve(stored.size());
    for (const ConversationEntity& row : stored) storedById.emplace(row.id, &row);
    const std::unordered_set<std::string_view> listed(conversationIds.begin(), conversationIds.end());
    bool removed = false;
    for (const ConversationEntity& row : stored) {
      if (listed.contains(row.id)) continue;
      c.prepare("DELETE FROM conversations WHERE id = ?").bind(1, row.id).run();
      removed = true;
    }
    // Deleting a conversation can reach messages and events by cascade, and memories through SET
    // NULL, so all four are marked by name. An observer may then run again although its own table
    // did not change.
    if (removed) {
      for (const char* t : {"conversations", "messages", "events", "memories"}) db_.markChanged(t);
    }

    // The map is not refreshed after an insert, so conversationIds must not repeat an id that is
    // new to the store: the second insert would break the primary key and roll everything back.
    for (std::size_t i = 0; i < conversationIds.size(); ++i) {
      const auto found = storedById.find(conversationIds[i]);
      const ConversationEntity* current = found == storedById.end() ? nullptr : found->second;
      const std::optional<ConversationEntity> row = rowFor(i, current);
      // Writes nothing, whether or not a row is stored: a stored one stays as it is and a missing
      // one stays missing.
      if (!row) continue;
      if (current == nullptr) {
        auto insert = c.prepare(kInsertConversation);
        bindEntity(insert, *row);
        insert.run();
      } else {
        auto update = c.prepare(kUpdateConversation);
        // bindEntity returns the next free placeholder: the eight fields take 1 to 8, and the
        // stored id goes to 9 for the WHERE clause.
        update.bind(bindEntity(update, *row), current->id);
        update.run();
      }
    }
    put(value);
  });
}

// ids is built in the order of conversations, so index i means the same entry in both. The
// callback compares all fields and skips an equal row.
void SpaceCacheDao::replaceDirectory(const SpaceCacheEntity& value, const std::vector<ConversationEntity>& conversations,
                                     const std::vector<std::string>& keptRows) {
  std::vector<std::string> ids;
  ids.reserve(conversations.size());
  for (const auto& c : conversations) ids.push_back(c.id);
  replaceDirectory(value, ids, keptRows,
                   [&](std::size_t i, const ConversationEntity* stored) -> std::optional<ConversationEntity> {
                     if (stored != nullptr && *stored == conversations[i]) return std::nullopt;
                     return conversations[i];
                   });
}

// value.id serves both as the cache row's id and as the conversation id. The old messages go
// first, so that new links cannot collide with old ones in the unique index on (conversation_id,
// previous_message_id); messages precede the events that refer to them.
void SpaceCacheDao::replacePage(const SpaceCacheEntity& value, const std::vector<MessageEntity>& messages,
                                const std::vector<EventEntity>& events) {
  db_.write([&](Connection&) {
    removeMessages(value.id);
    putMessages(messages);
    putEvents(events);
    put(value);
  });
}

}  // namespace vorla::persistence
