/*
 * Writes conversations, messages, events and memories through one Database, using prepared SQL
 * with bound parameters. The upper methods open a write transaction and call the Raw statements
 * inside it; a Raw statement calls the database again and joins the transaction already open. The
 * lookups for expired deletes and for the last message run inside such a transaction too, so the
 * decision and the change that follows rest on the same state. Order matters in the methods with
 * several steps: a message's link is looked up before its insert, and old events go before new
 * ones arrive.
 */
#include "shared/persistence/domain_write_dao.hpp"

#include <algorithm>

#include "shared/persistence/upsert.hpp"

namespace vorla::persistence {

namespace {
// The column order has to match the order in which bindEntity binds the fields. OR ABORT makes a
// duplicate id fail instead of replacing the stored message.
constexpr const char* kInsertMessage =
    "INSERT OR ABORT INTO `messages` (`id`,`conversation_id`,`previous_message_id`,`role`,`created_at`,`updated_at`) "
    "VALUES (?,?,?,?,?,?)";
constexpr const char* kInsertEvent =
    "INSERT OR ABORT INTO `events` (`id`,`message_id`,`position`,`payload`,`created_at`,`updated_at`) VALUES "
    "(?,?,?,?,?,?)";
// Paired with the UPDATE below rather than written as INSERT OR REPLACE: a replace deletes the old
// row first, and that delete would set off the cascades to the conversation's messages.
constexpr const char* kInsertConversation =
    "INSERT INTO `conversations` "
    "(`id`,`vault_id`,`title`,`last_activity_at`,`pinned_at`,`pending_delete_at`,`created_at`,`updated_at`) VALUES "
    "(?,?,?,?,?,?,?,?)";
// Nine placeholders for eight columns: the ninth is the id again, for the WHERE clause. A new
// column has to be added to the INSERT, to this list and to the binding together.
constexpr const char* kUpdateConversation =
    "UPDATE `conversations` SET `id` = ?,`vault_id` = ?,`title` = ?,`last_activity_at` = ?,`pinned_at` = "
    "?,`pending_delete_at` = ?,`created_at` = ?,`updated_at` = ? WHERE `id` = ?";
constexpr const char* kInsertMemory =
    "INSERT INTO `memories` (`id`,`vault_id`,`summary`,`detail`,`source_message_id`,`created_at`,`updated_at`) "
    "VALUES (?,?,?,?,?,?,?)";
// As with conversations, the id is needed twice, as the first value and as the eighth in the WHERE
// clause.
constexpr const char* kUpdateMemory =
    "UPDATE `memories` SET `id` = ?,`vault_id` = ?,`summary` = ?,`detail` = ?,`source_message_id` = ?,`created_at` "
    "= ?,`updated_at` = ? WHERE `id` = ?";
}  // namespace

// Transactional operations.

void DomainWriteDao::upsertConversation(const ConversationEntity& c) {
  db_.write([&](Connection&) { upsertConversationRaw(c); });
}
void DomainWriteDao::touchConversation(const std::string& id, std::int64_t t) {
  db_.write([&](Connection&) { touchConversationRaw(id, t); });
}
void DomainWriteDao::updateConversationTitle(const std::string& id, const Bytes& title, std::int64_t updatedAt) {
  db_.write([&](Connection&) { updateConversationTitleRaw(id, title, updatedAt); });
}
void DomainWriteDao::updateConversationPin(const std::string& id, std::optional<std::int64_t> pinnedAt,
                                           std::int64_t updatedAt) {
  db_.write([&](Connection&) { updateConversationPinRaw(id, pinnedAt, updatedAt); });
}
void DomainWriteDao::deleteConversation(const std::string& id) {
  db_.write([&](Connection&) { deleteConversationRaw(id); });
}
void DomainWriteDao::scheduleConversationDelete(const std::string& id, std::int64_t deadline) {
  db_.write([&](Connection&) { scheduleConversationDeleteRaw(id, deadline); });
}
void DomainWriteDao::undoConversationDelete(const std::string& id) {
  db_.write([&](Connection&) { undoConversationDeleteRaw(id); });
}
void DomainWriteDao::deleteAllConversations() {
  db_.write([&](Connection&) { deleteAllConversationsRaw(); });
}
void DomainWriteDao::upsertMemory(const MemoryEntity& m) {
  db_.write([&](Connection&) { upsertMemoryRaw(m); });
}
void DomainWriteDao::deleteMemory(const std::string& id) {
  db_.write([&](Connection&) { deleteMemoryRaw(id); });
}
void DomainWriteDao::deleteAllMemories() {
  db_.write([&](Connection&) { deleteAllMemoriesRaw(); });
}

// Lookup and deletes share one write transaction, so an undo cannot land between them: it either
// clears the deadline before the lookup or comes too late. Returns the ids that were found due,
// empty when there were none.
std::vector<std::string> DomainWriteDao::finalizeExpiredConversationDeletes(std::int64_t now) {
  return db_.write([&](Connection&) {
    auto ids = expiredConversationDeleteIds(now);
    for (const auto& id : ids) deleteConversationRaw(id);
    return ids;
  });
}

// Moves the given messages from the original conversation into another one. Their events need no
// update, since they refer to the message id and not to the conversation.
void DomainWriteDao::splitConversationBranch(const std::string& originalConversationId,
                                             const ConversationEntity& conversation,
                                             const std::string& firstMessageId,
                                             const std::vector<std::string>& movedMessageIds) {
  // Both checks run before the transaction opens, so a bad call touches nothing. The first message
  // must be among the moved ones, because its link back is cut below.
  if (movedMessageIds.empty()) throw platform::IllegalArgumentError();
  if (std::find(movedMessageIds.begin(), movedMessageIds.end(), firstMessageId) == movedMessageIds.end()) {
    throw platform::IllegalArgumentError();
  }
  db_.write([&](Connection&) {
    // The receiving conversation is stored first so that the moved messages have a row to point
    // at.
    upsertConversationRaw(conversation);
    // The first moved message starts the new chain; its old predecessor may stay behind in the
    // original conversation.
    clearPreviousMessageRaw(firstMessageId);
    moveMessagesRaw(movedMessageIds, conversation.id);
    // Must follow the move, as it takes the newest time among the messages still left in the
    // original.
    recalculateConversationActivityRaw(originalConversationId, conversation.updatedAt);
  });
}

MessageEntity DomainWriteDao::appendMessage(const MessageEntity& message, const std::vector<EventEntity>& events) {
  return db_.write([&](Connection&) {
    MessageEntity stored = message;
    // Any link the caller set is overwritten. The lookup has to come before the insert, or the new
    // message would itself be a candidate for the end of the chain. In an empty conversation the
    // link becomes empty.
    stored.previousMessageId = latestMessageId(message.conversationId);
    insertMessageRaw(stored);
    // Events go in after their message because their rows refer to it by id.
    insertEventsRaw(events);
    touchConversationRaw(message.conversationId, message.updatedAt);
    // Hands back the message as stored, including the link chosen here, which the caller's copy
    // lacks.
    return stored;
  });
}

void DomainWriteDao::replaceEvents(const std::string& messageId, const std::vector<EventEntity>& events,
                                   std::int64_t updatedAt) {
  db_.write([&](Connection&) {
    // Deleting first lets the new events reuse the ids of the old ones; otherwise the insert would
    // abort on the duplicate. An empty list leaves the message without events, yet its time is
    // still updated.
    deleteEventsRaw(messageId);
    insertEventsRaw(events);
    touchMessageRaw(messageId, updatedAt);
  });
}

// Raw statements.

void DomainWriteDao::insertMessageRaw(const MessageEntity& message) {
  db_.write([&](Connection& c) {
    auto s = c.prepare(kInsertMessage);
    bindEntity(s, message);
    s.run();
  });
}

void DomainWriteDao::insertEventsRaw(const std::vector<EventEntity>& events) {
  // Nothing to insert, so no statement is prepared and no transaction is opened.
  if (events.empty()) return;
  db_.write([&](Connection& c) {
    auto s = c.prepare(kInsertEvent);
    for (const auto& event : events) {
      bindEntity(s, event);
      s.run();
      // A statement that has run must be reset before it can be bound and run again; this lets one
      // prepared statement serve the whole list.
      s.reset();
    }
  });
}

void DomainWriteDao::upsertConversationRaw(const ConversationEntity& c) {
  db_.write([&](Connection& conn) { upsertRow(conn, kInsertConversation, kUpdateConversation, c); });
}

void DomainWriteDao::upsertMemoryRaw(const MemoryEntity& m) {
  db_.write([&](Connection& conn) { upsertRow(conn, kInsertMemory, kUpdateMemory, m); });
}

// The limit is inclusive: a deadline of 18000 is due at now = 18000 but not at 17999.
// Conversations with no deadline are left out.
std::vector<std::string> DomainWriteDao::expiredConversationDeleteIds(std::int64_t now) {
  return db_.read([&](Connection& c) {
    auto s = c.prepare("SELECT id FROM conversations WHERE pending_delete_at IS NOT NULL AND pending_delete_at <= ?");
    s.bind(1, now);
    std::vector<std::string> ids;
    while (s.step()) ids.push_back(s.text(0));
    return ids;
  });
}

// For example, m9 and m2 both carry time 100 and m2 follows m9. The greatest id would be m9, but
// it already has a follower, so m2 is returned. Followers count only within the same conversation,
// so a message whose successor was moved away can be the end again.
std::optional<std::string> DomainWriteDao::latestMessageId(const std::string& conversationId) {
  // The end of the conversation's chain: the newest message that no message follows yet. It is
  // the newest message by creation time whenever messages were appended in that order; two sends
  // of the same millisecond, or one whose time was taken before another's, may be stored the
  // other way round, and a next message must still go after the one stored last.
  return db_.read([&](Connection& c) -> std::optional<std::string> {
    // The newest time among such messages first, then the greatest id at that time: ordered by
    // time alone, the index is read from its end and the search stops at the first match.
    auto s = c.prepare(
        "SELECT id FROM messages AS m WHERE conversation_id = ?1 AND created_at = (SELECT created_at FROM messages AS t "
        "WHERE conversation_id = ?1 AND NOT EXISTS (SELECT 1 FROM messages AS n WHERE n.conversation_id = ?1 AND "
        "n.previous_message_id = t.id) ORDER BY created_at DESC LIMIT 1) AND NOT EXISTS (SELECT 1 FROM messages AS n "
        "WHERE n.conversation_id = ?1 AND n.previous_message_id = m.id) ORDER BY id DESC LIMIT 1");
    // The numbered parameter ?1 occurs four times in the query, and this one bind fills them all.
    s.bind(1, conversationId);
    // Without messages the inner SELECT gives NULL, which equals nothing, so no row comes back.
    if (!s.step()) return std::nullopt;
    return s.text(0);
  });
}

namespace {
// Prepares, binds and runs one statement in a write transaction, or within the one already open.
// An id that matches no row changes nothing and raises no error here.
template <class Bind>
void runOne(Database& db, const char* sql, Bind bind) {
  db.write([&](Connection& c) {
    auto s = c.prepare(sql);
    bind(s);
    s.run();
  });
}
}  // namespace

// Sets both times to t as given, without comparing it to the stored activity time.
void DomainWriteDao::touchConversationRaw(const std::string& id, std::int64_t t) {
  runOne(db_, "UPDATE conversations SET last_activity_at = ?, updated_at = ? WHERE id = ?",
         [&](Statement& s) { s.bind(1, t).bind(2, t).bind(3, id); });
}
void DomainWriteDao::updateConversationTitleRaw(const std::string& id, const Bytes& title, std::int64_t updatedAt) {
  runOne(db_, "UPDATE conversations SET title = ?, updated_at = ? WHERE id = ?",
         [&](Statement& s) { s.bind(1, title).bind(2, updatedAt).bind(3, id); });
}
// An empty pinnedAt unpins the conversation.
void DomainWriteDao::updateConversationPinRaw(const std::string& id, std::optional<std::int64_t> pinnedAt,
                                              std::int64_t updatedAt) {
  runOne(db_, "UPDATE conversations SET pinned_at = ?, updated_at = ? WHERE id = ?",
         [&](Statement& s) { s.bind(1, pinnedAt).bind(2, updatedAt).bind(3, id); });
}
void DomainWriteDao::deleteConversationRaw(const std::string& id) {
  runOne(db_, "DELETE FROM conversations WHERE id = ?", [&](Statement& s) { s.bind(1, id); });
}
// Only marks the row; finalizeExpiredConversationDeletes removes it later. Scheduling again
// replaces the earlier deadline, and updated_at stays as it was.
void DomainWriteDao::scheduleConversationDeleteRaw(const std::string& id, std::int64_t deadline) {
  runOne(db_, "UPDATE conversations SET pending_delete_at = ? WHERE id = ?",
         [&](Statement& s) { s.bind(1, deadline).bind(2, id); });
}
void DomainWriteDao::undoConversationDeleteRaw(const std::string& id) {
  runOne(db_, "UPDATE conversations SET pending_delete_at = NULL WHERE id = ?", [&](Statement& s) { s.bind(1, id); });
}
void DomainWriteDao::deleteAllConversationsRaw() {
  db_.write([&](Connection& c) {
    c.prepare("DELETE FROM conversations").run();
    // A whole-table delete can bypass the update hook; the cascades reach these tables too.
    for (const char* t : {"conversations", "messages", "events", "memories"}) db_.markChanged(t);
  });
}
void DomainWriteDao::deleteEventsRaw(const std::string& messageId) {
  runOne(db_, "DELETE FROM events WHERE message_id = ?", [&](Statement& s) { s.bind(1, messageId); });
}
void DomainWriteDao::touchMessageRaw(const std::string& messageId, std::int64_t updatedAt) {
  runOne(db_, "UPDATE messages SET updated_at = ? WHERE id = ?",
         [&](Statement& s) { s.bind(1, updatedAt).bind(2, messageId); });
}
void DomainWriteDao::moveMessagesRaw(const std::vector<std::string>& messageIds, const std::string& conversationId) {
  std::string sql = "UPDATE messages SET conversation_id = ? WHERE id IN (" + placeholders(messageIds.size()) + ")";
  db_.write([&](Connection& c) {
    auto s = c.prepare(sql);
    s.bind(1, conversationId);
    // SQLite parameters count from 1 and the target conversation takes the first, so ids start at
    // 2: three ids are bound at 2, 3 and 4.
    for (std::size_t i = 0; i < messageIds.size(); ++i) s.bind(static_cast<int>(i) + 2, messageIds[i]);
    s.run();
  });
}
void DomainWriteDao::clearPreviousMessageRaw(const std::string& messageId) {
  runOne(db_, "UPDATE messages SET previous_message_id = NULL WHERE id = ?",
         [&](Statement& s) { s.bind(1, messageId); });
}
// With messages created at 100 and 250 the activity becomes 250; with no messages left it falls
// back to the conversation's own created_at. The id is bound twice, for the subquery and for the
// row.
void DomainWriteDao::recalculateConversationActivityRaw(const std::string& id, std::int64_t updatedAt) {
  runOne(db_,
         "UPDATE conversations SET last_activity_at = COALESCE( (SELECT MAX(created_at) FROM messages WHERE "
         "conversation_id = ?), created_at ), updated_at = ? WHERE id = ?",
         [&](Statement& s) { s.bind(1, id).bind(2, updatedAt).bind(3, id); });
}
void DomainWriteDao::deleteMemoryRaw(const std::string& id) {
  runOne(db_, "DELETE FROM memories WHERE id = ?", [&](Statement& s) { s.bind(1, id); });
}
void DomainWriteDao::deleteAllMemoriesRaw() {
  db_.write([&](Connection& c) {
    c.prepare("DELETE FROM memories").run();
    // Marked by hand for the same reason as in deleteAllConversationsRaw: SQLite may skip the
    // update hook when a DELETE has no WHERE.
    db_.markChanged("memories");
  });
}

}  // namespace vorla::persistence
