/*
 * Splits reading into three interfaces, for conversations, for messages with their events, and for
 * memories, and implements them all in RawSyncDao over one Database. Code that holds one interface
 * sees only its own kind of row. One-shot members return their rows directly, while observing
 * members return a Flow of the same row types. For searching, SearchableEventRow carries the
 * payload as stored, and SearchableTextEvent has text in its place.
 */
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

// The events form one flat list for the whole conversation, ordered by message and then position,
// not grouped under their messages.
struct MessageSnapshot {
  std::vector<MessageEntity> messages;
  std::vector<EventEntity> events;
  // Compares both lists element by element, so the same rows in another order count as different.
  bool operator==(const MessageSnapshot&) const = default;
};
// Boost.Describe sees only the members listed here, so a new member has to be added to this list
// as well.
BOOST_DESCRIBE_STRUCT(MessageSnapshot, (), (messages, events))

struct SearchableEventRow {
  std::string eventId;
  // The stored bytes, still sealed. The size limit of the search applies to these, not to the
  // plaintext.
  Bytes payload;
  // The event's own change time, whereas createdAt below is the creation time of its message.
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
  // createdAt comes before updatedAt here but after it in SearchableEventRow. Both are plain
  // integers, so swapping them when filling the struct by position would still compile.
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;
  std::string text;
  bool operator==(const SearchableTextEvent&) const = default;
};
BOOST_DESCRIBE_STRUCT(SearchableTextEvent, (), (eventId, messageId, conversationId, role, createdAt, updatedAt, text))

// The read side each encrypting data-access object is given: one interface per kind of row.
class RawConversationReads {
 public:
  virtual ~RawConversationReads() = default;
  virtual platform::Flow<std::vector<ConversationEntity>> observeConversations() = 0;
  // Leaves out conversations scheduled for deletion; latest activity first.
  virtual std::vector<ConversationEntity> getConversations() = 0;
  // Every pinned conversation not scheduled for deletion, then the `limit` most recent unpinned
  // ones (a negative limit means all).
  virtual platform::Flow<std::vector<ConversationEntity>> observeConversationPage(std::int32_t limit) = 0;
  // Includes conversations scheduled for deletion, ordered by id.
  virtual std::vector<ConversationEntity> getAllConversationsRaw() = 0;
  virtual std::optional<ConversationEntity> getConversation(const std::string& id) = 0;
  // Counts conversations scheduled for deletion too, so it can exceed the size of
  // getConversations.
  virtual std::int32_t countConversations() = 0;
};

class RawMessageReads {
 public:
  virtual ~RawMessageReads() = default;
  virtual platform::Flow<std::vector<MessageEntity>> observeMessages(const std::string& conversationId) = 0;
  virtual std::vector<MessageEntity> getMessages(const std::string& conversationId) = 0;
  virtual platform::Flow<std::vector<EventEntity>> observeEvents(const std::string& conversationId) = 0;
  // Ordered by message creation time, message id and position, which matches the order of
  // getMessages.
  virtual std::vector<EventEntity> getEvents(const std::string& conversationId) = 0;
  // Grouped by conversation id, then in the order of getMessages.
  virtual std::vector<MessageEntity> getAllMessagesRaw() = 0;
  virtual std::optional<MessageEntity> getMessage(const std::string& id) = 0;
  virtual std::vector<EventEntity> getAllEventsRaw() = 0;
  virtual std::vector<EventEntity> getEventsForMessageRaw(const std::string& messageId) = 0;
  virtual std::vector<EventEntity> getEventsForMessagesRaw(const std::vector<std::string>& messageIds) = 0;
  virtual std::optional<EventEntity> getEvent(const std::string& id) = 0;
  // Events changed after `updatedAfter` (exclusive) whose stored payload is at most
  // `maxPayloadBytes` long, oldest change first.
  virtual std::vector<SearchableEventRow> getSearchableEventsRaw(std::int64_t updatedAfter,
                                                                 std::int32_t maxPayloadBytes) = 0;
};

class RawMemoryReads {
 public:
  virtual ~RawMemoryReads() = default;
  virtual platform::Flow<std::vector<MemoryEntity>> observeMemories() = 0;
  // Latest change first, with the id settling ties.
  virtual std::vector<MemoryEntity> getMemories() = 0;
  virtual std::optional<MemoryEntity> getMemory(const std::string& id) = 0;
  virtual std::int32_t countMemories() = 0;
};

// One object can be passed wherever any of the three interfaces is asked for. It keeps no rows of
// its own, so every one-shot read goes to the database.
class RawSyncDao : public RawConversationReads, public RawMessageReads, public RawMemoryReads {
 public:
  explicit RawSyncDao(Database& database) : db_(database) {}

  platform::Flow<std::vector<ConversationEntity>> observeConversations() override;
  std::vector<ConversationEntity> getConversations() override;
  platform::Flow<std::vector<ConversationEntity>> observeConversationPage(std::int32_t limit) override;
  std::vector<ConversationEntity> getAllConversationsRaw() override;
  std::optional<ConversationEntity> getConversation(const std::string& id) override;
  std::int32_t countConversations() override;

  platform::Flow<std::vector<MessageEntity>> observeMessages(const std::string& conversationId) override;
  std::vector<MessageEntity> getMessages(const std::string& conversationId) override;
  platform::Flow<std::vector<EventEntity>> observeEvents(const std::string& conversationId) override;
  std::vector<EventEntity> getEvents(const std::string& conversationId) override;
  std::vector<MessageEntity> getAllMessagesRaw() override;
  std::optional<MessageEntity> getMessage(const std::string& id) override;
  std::vector<EventEntity> getAllEventsRaw() override;
  std::vector<EventEntity> getEventsForMessageRaw(const std::string& messageId) override;
  std::vector<EventEntity> getEventsForMessagesRaw(const std::vector<std::string>& messageIds) override;
  std::optional<EventEntity> getEvent(const std::string& id) override;
  std::vector<SearchableEventRow> getSearchableEventsRaw(std::int64_t updatedAfter,
                                                         std::int32_t maxPayloadBytes) override;

  platform::Flow<std::vector<MemoryEntity>> observeMemories() override;
  std::vector<MemoryEntity> getMemories() override;
  std::optional<MemoryEntity> getMemory(const std::string& id) override;
  std::int32_t countMemories() override;

  // The conversation's messages and their events, read in one transaction.
  virtual MessageSnapshot getMessageSnapshot(const std::string& conversationId);

 private:
  // Not owned: the database has to outlive this object. The query lambdas given to observe do not
  // capture the object itself.
  Database& db_;
};

}  // namespace vorla::persistence
