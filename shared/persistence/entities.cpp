/*
 * Moves rows between the entity structs and SQLite statements, and prints rows as text. Each
 * bindEntity overload writes one struct to numbered parameters, and the matching reader rebuilds
 * structs from result columns found by name, so order matters for writes while a query may return
 * its columns in any order. Titles, summaries and payloads pass through as raw bytes and are not
 * interpreted here. The statement is the shared state: binding fills its parameters, and reading
 * steps it until no row is left.
 */
#include "shared/persistence/entities.hpp"

namespace vorla::persistence {

std::string signedBytesText(const Bytes& bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    // The cast to int8_t makes the byte signed, so 0xFF prints as -1 and 200 as -56, while 65
    // stays 65.
    out += std::to_string(static_cast<int>(static_cast<std::int8_t>(bytes[i])));
  }
  return out + "]";
}

std::string ConversationEntity::toText() const { return rowText(*this); }
std::string EventEntity::toText() const { return rowText(*this); }
std::string MemoryEntity::toText() const { return rowText(*this); }
std::string SpaceCacheEntity::toText() const { return rowText(*this); }

// The numbers must match the placeholder order of the prepared SQL. A field added in the middle
// shifts every later number and the returned one; with eight fields bound at 1 to 8, a further
// parameter, such as an id in a WHERE clause, goes at 9.
int bindEntity(Statement& s, const ConversationEntity& r) {
  s.bind(1, r.id).bind(2, r.vaultId).bind(3, r.title).bind(4, r.lastActivityAt).bind(5, r.pinnedAt);
  s.bind(6, r.pendingDeleteAt).bind(7, r.createdAt).bind(8, r.updatedAt);
  return 9;
}

int bindEntity(Statement& s, const MessageEntity& r) {
  s.bind(1, r.id).bind(2, r.conversationId).bind(3, r.previousMessageId).bind(4, r.role);
  s.bind(5, r.createdAt).bind(6, r.updatedAt);
  return 7;
}

int bindEntity(Statement& s, const EventEntity& r) {
  // The 32-bit position is widened for storage and narrowed again in readEvents, so a value that
  // came from this struct returns unchanged.
  s.bind(1, r.id).bind(2, r.messageId).bind(3, static_cast<std::int64_t>(r.position)).bind(4, r.payload);
  s.bind(5, r.createdAt).bind(6, r.updatedAt);
  return 7;
}

int bindEntity(Statement& s, const MemoryEntity& r) {
  s.bind(1, r.id).bind(2, r.vaultId).bind(3, r.summary).bind(4, r.detail).bind(5, r.sourceMessageId);
  s.bind(6, r.createdAt).bind(7, r.updatedAt);
  return 8;
}

int bindEntity(Statement& s, const SpaceCacheEntity& r) {
  s.bind(1, r.id).bind(2, r.payload);
  return 3;
}

std::vector<ConversationEntity> readConversations(Statement& s) {
  const int id = s.columnIndex("id"), vault = s.columnIndex("vault_id"), title = s.columnIndex("title"),
            activity = s.columnIndex("last_activity_at"), pinned = s.columnIndex("pinned_at"),
            pending = s.columnIndex("pending_delete_at"), created = s.columnIndex("created_at"),
            updated = s.columnIndex("updated_at");
  std::vector<ConversationEntity> rows;
  while (s.step()) {
    // The braces fill the struct by position, so the values must follow its declaration order.
    // Swapping two fields of the same type, such as the created and updated times, would still
    // compile.
    rows.push_back({s.text(id), s.text(vault), s.blob(title), s.int64(activity), s.optionalInt64(pinned),
                    s.optionalInt64(pending), s.int64(created), s.int64(updated)});
  }
  return rows;
}

std::vector<MessageEntity> readMessages(Statement& s) {
  const int id = s.columnIndex("id"), conversation = s.columnIndex("conversation_id"),
            previous = s.columnIndex("previous_message_id"), role = s.columnIndex("role"),
            created = s.columnIndex("created_at"), updated = s.columnIndex("updated_at");
  std::vector<MessageEntity> rows;
  while (s.step()) {
    rows.push_back({s.text(id), s.text(conversation), s.optionalText(previous), s.text(role), s.int64(created),
                    s.int64(updated)});
  }
  return rows;
}

std::vector<EventEntity> readEvents(Statement& s) {
  const int id = s.columnIndex("id"), message = s.columnIndex("message_id"), position = s.columnIndex("position"),
            payload = s.columnIndex("payload"), created = s.columnIndex("created_at"),
            updated = s.columnIndex("updated_at");
  std::vector<EventEntity> rows;
  while (s.step()) {
    rows.push_back({s.text(id), s.text(message), static_cast<std::int32_t>(s.int64(position)), s.blob(payload),
                    s.int64(created), s.int64(updated)});
  }
  return rows;
}

std::vector<MemoryEntity> readMemories(Statement& s) {
  const int id = s.columnIndex("id"), vault = s.columnIndex("vault_id"), summary = s.columnIndex("summary"),
            detail = s.columnIndex("detail"), source = s.columnIndex("source_message_id"),
            created = s.columnIndex("created_at"), updated = s.columnIndex("updated_at");
  std::vector<MemoryEntity> rows;
  while (s.step()) {
    // summary is required and detail is not, so they use different readers; the same holds for the
    // ids, where only the source message may be absent.
    rows.push_back({s.text(id), s.text(vault), s.blob(summary), s.optionalBlob(detail), s.optionalText(source),
                    s.int64(created), s.int64(updated)});
  }
  return rows;
}

std::vector<SpaceCacheEntity> readSpaceCache(Statement& s) {
  const int id = s.columnIndex("id"), payload = s.columnIndex("payload");
  std::vector<SpaceCacheEntity> rows;
  while (s.step()) rows.push_back({s.text(id), s.blob(payload)});
  return rows;
}

}  // namespace vorla::persistence
