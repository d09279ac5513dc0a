#pragma once
// The message and event access a store hands out. Event payloads cross this interface as
// plaintext (the stored event envelope); messages are never sealed. Every member but the
// observing ones blocks the calling task; those return a cold stream at once.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "shared/persistence/entities.hpp"
#include "shared/persistence/raw_sync_dao.hpp"

namespace vorla::persistence {

class MessageDao {
 public:
  virtual ~MessageDao() = default;

  // The conversation's events by message creation time, message id, then position.
  virtual std::vector<EventEntity> getEvents(const std::string& conversationId) = 0;
  // The events of these messages by message id, then position.
  virtual std::vector<EventEntity> getEventsForMessages(const std::vector<std::string>& messageIds) = 0;
  virtual std::vector<MessageEntity> getMessages(const std::string& conversationId) = 0;
  // The texts of text events changed after `updatedAfter` whose stored (sealed) payload is at
  // most `maxPayloadBytes` long, oldest change first.
  virtual std::vector<SearchableTextEvent> getSearchableTextEvents(std::int64_t updatedAfter,
                                                                   std::int32_t maxPayloadBytes) = 0;
  // Messages and events of the conversation, read in one transaction.
  virtual MessageSnapshot getSnapshot(const std::string& conversationId) = 0;
  // Appends the message after the conversation's last stored one (the newest message that no
  // message follows yet), with its events, in one transaction: sends racing into one
  // conversation are stored one after the other, each after the one stored before it.
  virtual void insertMessageWithEvents(const MessageEntity& message, const std::vector<EventEntity>& events) = 0;
  virtual platform::Flow<std::vector<EventEntity>> observeEvents(const std::string& conversationId) = 0;
  virtual platform::Flow<std::vector<MessageEntity>> observeMessages(const std::string& conversationId) = 0;
  virtual platform::Flow<MessageSnapshot> observeSnapshot(const std::string& conversationId) = 0;
  // Replaces every event of the message. An event at a position the message already had
  // keeps the stored event's id and creation time.
  virtual void replaceEvents(const std::string& messageId, const std::vector<EventEntity>& events) = 0;
};

}  // namespace vorla::persistence
