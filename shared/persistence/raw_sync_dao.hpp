#pragma once
// The read side of conversations, messages, events and memories: stored rows as they are
// (encrypted columns still sealed), one-shot or observed.

#include <optional>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "shared/persistence/entities.hpp"
#include "shared/persistence/sqlite/database.hpp"

namespace vorla::persistence {

struct MessageSnapshot {
  std::vector<MessageEntity> messages;
  std::vector<EventEntity> events;
  bool operator==(const MessageSnapshot&) const = default;
};
BOOST_DESCRIBE_STRUCT(MessageSnapshot, (), (messages, events))

struct SearchableEventRow {
  std::string eventId;
  Bytes payload;
  std::int64_t updatedAt = 0;
  std::string messageId;
  std::string conversationId;
  std::string role;
  std::int64_t createdAt = 0;
  bool operator==(const SearchableEventRow&) const = default;
  std::string toText() const { return rowText(*this); }
};
BOOST_DESCRIBE_STRUCT(SearchableEventRow, (), (eventId, payload, updatedAt, messageId, conversationId, role, createdAt))

struct SearchableTextEvent {
  std::string eventId;
  std::string messageId;
  std::string conversationId;
  std::string role;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  std::string text;
  bool operator==(const SearchableTextEvent&) const = default;
};
BOOST_DESCRIBE_STRUCT(SearchableTextEvent, (), (eventId, messageId, conversationId, role, createdAt, updatedAt, text))

class RawSyncDao {
 public:
  explicit RawSyncDao(Database& database) : db_(database) {}

  // Conversations.
  platform::Flow<std::vector<ConversationEntity>> observeConversations();
  std::vector<ConversationEntity> getConversations();
  platform::Flow<std::vector<ConversationEntity>> observeConversationPage(std::int32_t limit);
  std::vector<ConversationEntity> getAllConversationsRaw();
  std::optional<ConversationEntity> getConversation(const std::string& id);
  std::int32_t countConversations();

  // Messages and events.
  platform::Flow<std::vector<MessageEntity>> observeMessages(const std::string& conversationId);
  std::vector<MessageEntity> getMessages(const std::string& conversationId);
  platform::Flow<std::vector<EventEntity>> observeEvents(const std::string& conversationId);
  std::vector<EventEntity> getEvents(const std::string& conversationId);
  std::vector<MessageEntity> getAllMessagesRaw();
  std::optional<MessageEntity> getMessage(const std::string& id);
  std::vector<EventEntity> getAllEventsRaw();
  std::vector<EventEntity> getEventsForMessageRaw(const std::string& messageId);
  std::vector<EventEntity> getEventsForMessagesRaw(const std::vector<std::string>& messageIds);
  std::optional<EventEntity> getEvent(const std::string& id);
  std::vector<SearchableEventRow> getSearchableEventsRaw(std::int64_t updatedAfter, std::int32_t maxPayloadBytes);

  // Memories.
  platform::Flow<std::vector<MemoryEntity>> observeMemories();
  std::vector<MemoryEntity> getMemories();
  std::optional<MemoryEntity> getMemory(const std::string& id);
  std::int32_t countMemories();

  // The conversation's messages and their events, read in one transaction.
  MessageSnapshot getMessageSnapshot(const std::string& conversationId);

 private:
  Database& db_;
};

}  // namespace vorla::persistence
