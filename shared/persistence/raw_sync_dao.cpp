/*
 * Runs one SQL statement per read, except for the snapshot, which combines two getters, and lets a
 * reader function turn the rows into entities. One-shot reads run inside db_.read and capture
 * their arguments by reference, because the result is ready before the call ends. Observed reads
 * hand db_.observe a query with the names of the tables it reads, and copy their arguments,
 * because the stream outlives the call. Where a read exists in both forms, the two share one SQL
 * constant and so agree on rows and order.
 */
#include "shared/persistence/raw_sync_dao.hpp"

#include "shared/persistence/upsert.hpp"

namespace vorla::persistence {

namespace {
constexpr const char* kConversations =
    "SELECT * FROM conversations WHERE pending_delete_at IS NULL ORDER BY last_activity_at DESC";
// The limit counts only unpinned rows, inside the subquery, so 3 pinned conversations and a limit
// of 20 give at most 23 rows, and a limit of 0 leaves just the pinned ones. (pinned_at IS NULL) is
// 0 for pinned rows, which sorts them first; within both groups the latest activity leads, not the
// time of pinning.
constexpr const char* kConversationPage =
    "SELECT * FROM conversations WHERE pending_delete_at IS NULL AND ( pinned_at IS NOT NULL OR id IN ( SELECT id "
    "FROM conversations WHERE pending_delete_at IS NULL AND pinned_at IS NULL ORDER BY last_activity_at DESC LIMIT ? "
    ") ) ORDER BY (pinned_at IS NULL), last_activity_at DESC";
// The id settles equal creation times. kEvents repeats this order, so events follow their
// messages.
constexpr const char* kMessages = "SELECT * FROM messages WHERE conversation_id = ? ORDER BY created_at, id";
constexpr const char* kEvents =
    "SELECT events.* FROM events INNER JOIN messages ON messages.id = events.message_id WHERE "
    "messages.conversation_id = ? ORDER BY messages.created_at, messages.id, events.position";
constexpr const char* kMemories = "SELECT * FROM memories ORDER BY updated_at DESC, id";
// getSearchableEventsRaw reads these columns by index, so their order matters. length() of a blob
// counts bytes, here those of the sealed payload. An event changed exactly at the given time is
// left out.
constexpr const char* kSearch =
    "SELECT events.id AS eventId, events.payload AS payload, events.updated_at AS updatedAt, messages.id AS "
    "messageId, messages.conversation_id AS conversationId, messages.role AS role, messages.created_at AS createdAt "
    "FROM events INNER JOIN messages ON messages.id = events.message_id WHERE events.updated_at > ? AND "
    "length(events.payload) <= ? ORDER BY events.updated_at";

// Runs `sql` with the text parameters in order and maps the rows with `reader`.
template <class Reader>
auto query(Connection& c, const std::string& sql, const std::vector<std::string>& args, Reader reader) {
  // The statement is local, so the reader has to take all the rows before this returns. SQLite
  // numbers parameters from 1: args[0] goes to the first question mark.
  auto s = c.prepare(sql);
  for (std::size_t i = 0; i < args.size(); ++i) s.bind(static_cast<int>(i) + 1, args[i]);
  return reader(s);
}

// Takes the rows by value so that the first can be moved out. Used for lookups by id, where an
// empty list means absent.
template <class T>
std::optional<T> firstOf(std::vector<T> rows) {
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::int32_t count(Connection& c, const char* sql) {
  auto s = c.prepare(sql);
  return s.step() ? static_cast<std::int32_t>(s.int64(0)) : 0;
}
}  // namespace

platform::Flow<std::vector<ConversationEntity>> RawSyncDao::observeConversations() {
  return db_.observe<std::vector<ConversationEntity>>(
      {"conversations"}, [](Connection& c) { return query(c, kConversations, {}, readConversations); });
}
std::vector<ConversationEntity> RawSyncDao::getConversations() {
  return db_.read([](Connection& c) { return query(c, kConversations, {}, readConversations); });
}
platform::Flow<std::vector<ConversationEntity>> RawSyncDao::observeConversationPage(std::int32_t limit) {
  return db_.observe<std::vector<ConversationEntity>>({"conversations"}, [limit](Connection& c) {
    // Bound by hand because query takes only text parameters.
    auto s = c.prepare(kConversationPage);
    s.bind(1, static_cast<std::int64_t>(limit));
    return readConversations(s);
  });
}
std::vector<ConversationEntity> RawSyncDao::getAllConversationsRaw() {
  return db_.read(
      [](Connection& c) { return query(c, "SELECT * FROM conversations ORDER BY id", {}, readConversations); });
}
// There is no pending_delete_at filter, so a conversation scheduled for deletion is still found.
std::optional<ConversationEntity> RawSyncDao::getConversation(const std::string& id) {
  return db_.read(
      [&](Connection& c) { return firstOf(query(c, "SELECT * FROM conversations WHERE id = ?", {id}, readConversations)); });
}
std::int32_t RawSyncDao::countConversations() {
  return db_.read([](Connection& c) { return count(c, "SELECT COUNT(*) FROM conversations"); });
}

platform::Flow<std::vector<MessageEntity>> RawSyncDao::observeMessages(const std::string& conversationId) {
  return db_.observe<std::vector<MessageEntity>>(
      {"messages"}, [conversationId](Connection& c) { return query(c, kMessages, {conversationId}, readMessages); });
}
std::vector<MessageEntity> RawSyncDao::getMessages(const std::string& conversationId) {
  return db_.read([&](Connection& c) { return query(c, kMessages, {conversationId}, readMessages); });
}
platform::Flow<std::vector<EventEntity>> RawSyncDao::observeEvents(const std::string& conversationId) {
  // Watches messages as well, because the join takes both the conversation filter and the leading
  // sort keys from that table.
  return db_.observe<std::vector<EventEntity>>(
      {"events", "messages"}, [conversationId](Connection& c) { return query(c, kEvents, {conversationId}, readEvents); });
}
std::vector<EventEntity> RawSyncDao::getEvents(const std::string& conversationId) {
  return db_.read([&](Connection& c) { return query(c, kEvents, {conversationId}, readEvents); });
}
std::vector<MessageEntity> RawSyncDao::getAllMessagesRaw() {
  return db_.read([](Connection& c) {
    return query(c, "SELECT * FROM messages ORDER BY conversation_id, created_at, id", {}, readMessages);
  });
}
std::optional<MessageEntity> RawSyncDao::getMessage(const std::string& id) {
  return db_.read(
      [&](Connection& c) { return firstOf(query(c, "SELECT * FROM messages WHERE id = ?", {id}, readMessages)); });
}
std::vector<EventEntity> RawSyncDao::getAllEventsRaw() {
  return db_.read(
      [](Connection& c) { return query(c, "SELECT * FROM events ORDER BY message_id, position", {}, readEvents); });
}
std::vector<EventEntity> RawSyncDao::getEventsForMessageRaw(const std::string& messageId) {
  return db_.read([&](Connection& c) {
    return query(c, "SELECT * FROM events WHERE message_id = ? ORDER BY position", {messageId}, readEvents);
  });
}
// Each id takes one bound parameter. A repeated id does not repeat its events, and the rows come
// back in message id order, not in the order of the list.
std::vector<EventEntity> RawSyncDao::getEventsForMessagesRaw(const std::vector<std::string>& messageIds) {
  std::string sql = "SELECT * FROM events WHERE message_id IN (" + placeholders(messageIds.size()) +
                    ") ORDER BY message_id, position";
  return db_.read([&](Connection& c) { return query(c, sql, messageIds, readEvents); });
}
std::optional<EventEntity> RawSyncDao::getEvent(const std::string& id) {
  return db_.read(
      [&](Connection& c) { return firstOf(query(c, "SELECT * FROM events WHERE id = ?", {id}, readEvents)); });
}
std::vector<SearchableEventRow> RawSyncDao::getSearchableEventsRaw(std::int64_t updatedAfter,
                                                                   std::int32_t maxPayloadBytes) {
  return db_.read([&](Connection& c) {
    auto s = c.prepare(kSearch);
    s.bind(1, updatedAfter).bind(2, static_cast<std::int64_t>(maxPayloadBytes));
    std::vector<SearchableEventRow> rows;
    while (s.step()) {
      // Indexes 0 to 6 follow kSearch, and the braces fill SearchableEventRow in declaration
      // order, so the query, this line and the struct have to change together.
      rows.push_back({s.text(0), s.blob(1), s.int64(2), s.text(3), s.text(4), s.text(5), s.int64(6)});
    }
    return rows;
  });
}

platform::Flow<std::vector<MemoryEntity>> RawSyncDao::observeMemories() {
  return db_.observe<std::vector<MemoryEntity>>({"memories"},
                                                [](Connection& c) { return query(c, kMemories, {}, readMemories); });
}
std::vector<MemoryEntity> RawSyncDao::getMemories() {
  return db_.read([](Connection& c) { return query(c, kMemories, {}, readMemories); });
}
std::optional<MemoryEntity> RawSyncDao::getMemory(const std::string& id) {
  return db_.read(
      [&](Connection& c) { return firstOf(query(c, "SELECT * FROM memories WHERE id = ?", {id}, readMemories)); });
}
std::int32_t RawSyncDao::countMemories() {
  return db_.read([](Connection& c) { return count(c, "SELECT COUNT(*) FROM memories"); });
}

MessageSnapshot RawSyncDao::getMessageSnapshot(const std::string& conversationId) {
  // Both getters call db_.read again inside this write, so getting both lists from one transaction
  // depends on the inner reads joining the outer one. The braces evaluate left to right: messages
  // first, then events.
  return db_.write([&](Connection&) { return MessageSnapshot{getMessages(conversationId), getEvents(conversationId)}; });
}

}  // namespace vorla::persistence
