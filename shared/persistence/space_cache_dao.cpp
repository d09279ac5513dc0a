#include "shared/persistence/space_cache_dao.hpp"

#include "shared/persistence/upsert.hpp"

namespace vorla::persistence {

namespace {
constexpr const char* kInsertCache = "INSERT INTO `space_cache` (`id`,`payload`) VALUES (?,?)";
constexpr const char* kUpdateCache = "UPDATE `space_cache` SET `id` = ?,`payload` = ? WHERE `id` = ?";
constexpr const char* kInsertConversation =
    "INSERT INTO `conversations` "
    "(`id`,`vault_id`,`title`,`last_activity_at`,`pinned_at`,`pending_delete_at`,`created_at`,`updated_at`) VALUES "
    "(?,?,?,?,?,?,?,?)";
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

void deleteWithIds(Connection& c, const std::string& prefix, const std::vector<std::string>& ids) {
  auto s = c.prepare(prefix + placeholders(ids.size()) + ")");
  for (std::size_t i = 0; i < ids.size(); ++i) s.bind(static_cast<int>(i) + 1, ids[i]);
  s.run();
}
}  // namespace

std::vector<std::string> SpaceCacheDao::eventIds() {
  return db_.read([](Connection& c) {
    auto s = c.prepare("SELECT id FROM events");
    std::vector<std::string> ids;
    while (s.step()) ids.push_back(s.text(0));
    return ids;
  });
}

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
  db_.write([&](Connection& c) { upsertRow(c, kInsertCache, kUpdateCache, value); });
}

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

void SpaceCacheDao::removeMessages(const std::string& conversationId) {
  db_.write([&](Connection& c) { c.prepare("DELETE FROM messages WHERE conversation_id = ?").bind(1, conversationId).run(); });
}

void SpaceCacheDao::removeUnlisted(const std::vector<std::string>& ids) {
  db_.write([&](Connection& c) {
    deleteWithIds(c, "DELETE FROM conversations WHERE id NOT IN (", ids);
    for (const char* t : {"conversations", "messages", "events", "memories"}) db_.markChanged(t);
  });
}

void SpaceCacheDao::removeUnlistedPages(const std::vector<std::string>& ids) {
  db_.write([&](Connection& c) {
    deleteWithIds(c, "DELETE FROM space_cache WHERE id != 'directory' AND id NOT IN (", ids);
    db_.markChanged("space_cache");
  });
}

void SpaceCacheDao::replaceDirectory(const SpaceCacheEntity& value, const std::vector<ConversationEntity>& conversations,
                                     const std::vector<std::string>& keptRows) {
  db_.write([&](Connection&) {
    std::vector<std::string> ids;
    ids.reserve(conversations.size());
    for (const auto& c : conversations) ids.push_back(c.id);
    removeUnlistedPages(keptRows);
    removeUnlisted(ids);
    putConversations(conversations);
    put(value);
  });
}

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
