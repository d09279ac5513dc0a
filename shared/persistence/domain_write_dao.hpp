/*
 * Declares the write access that the encrypting DAOs share. They seal titles, memory texts and
 * event payloads first and pass the sealed bytes here, where they are stored as given. A
 * transactional method can be built from several Raw ones, which is how a new combined operation
 * should be added if its steps must succeed together.
 */
#pragma once
// The single writer of conversations, messages, events and memories. The *Raw statements run
// one SQL statement each (joining an open transaction); the other operations run one write
// transaction each, so what they change changes together or not at all.

#include <optional>
#include <string>
#include <vector>

#include "shared/persistence/entities.hpp"
#include "shared/persistence/sqlite/database.hpp"

namespace vorla::persistence {

// Keeps no state of its own besides the database reference, so what it returns comes from the
// tables or from its arguments.
class DomainWriteDao {
 public:
  // The database is referenced, not owned, and must outlive this object.
  explicit DomainWriteDao(Database& database) : db_(database) {}

  void upsertConversation(const ConversationEntity& conversation);
  void touchConversation(const std::string& conversationId, std::int64_t timestamp);
  void updateConversationTitle(const std::string& conversationId, const Bytes& title, std::int64_t updatedAt);
  void updateConversationPin(const std::string& conversationId, std::optional<std::int64_t> pinnedAt,
                             std::int64_t updatedAt);
  void deleteConversation(const std::string& conversationId);
  // The deadline is a point in time, not a duration, on the same scale as the now passed to
  // finalizeExpiredConversationDeletes.
  void scheduleConversationDelete(const std::string& conversationId, std::int64_t deadline);
  void undoConversationDelete(const std::string& conversationId);
  void deleteAllConversations();
  void upsertMemory(const MemoryEntity& memory);
  void deleteMemory(const std::string& id);
  void deleteAllMemories();
  std::vector<std::string> finalizeExpiredConversationDeletes(std::int64_t now);
  // Throws IllegalArgumentError when movedMessageIds is empty or lacks firstMessageId. The
  // updatedAt of the given conversation is also stamped on the original one.
  void splitConversationBranch(const std::string& originalConversationId, const ConversationEntity& conversation,
                               const std::string& firstMessageId, const std::vector<std::string>& movedMessageIds);
  // The previousMessageId passed in is ignored; use the returned message for the link that was
  // stored.
  MessageEntity appendMessage(const MessageEntity& message, const std::vector<EventEntity>& events);
  // Replaces the message's whole set of events, so events missing from the list are gone
  // afterwards.
  void replaceEvents(const std::string& messageId, const std::vector<EventEntity>& events, std::int64_t updatedAt);

  void insertMessageRaw(const MessageEntity& message);
  void insertEventsRaw(const std::vector<EventEntity>& events);
  void upsertConversationRaw(const ConversationEntity& conversation);
  void upsertMemoryRaw(const MemoryEntity& memory);
  // Only reads; a caller that acts on the result should do both within one write transaction, as
  // finalizeExpiredConversationDeletes does.
  std::vector<std::string> expiredConversationDeleteIds(std::int64_t now);
  std::optional<std::string> latestMessageId(const std::string& conversationId);
  void touchConversationRaw(const std::string& conversationId, std::int64_t timestamp);
  void updateConversationTitleRaw(const std::string& conversationId, const Bytes& title, std::int64_t updatedAt);
  void updateConversationPinRaw(const std::string& conversationId, std::optional<std::int64_t> pinnedAt,
                                std::int64_t updatedAt);
  void deleteConversationRaw(const std::string& conversationId);
  void scheduleConversationDeleteRaw(const std::string& conversationId, std::int64_t deadline);
  void undoConversationDeleteRaw(const std::string& conversationId);
  void deleteAllConversationsRaw();
  void deleteEventsRaw(const std::string& messageId);
  void touchMessageRaw(const std::string& messageId, std::int64_t updatedAt);
  // Changes only the conversation of the messages; links and activity times are left to the two
  // methods below.
  void moveMessagesRaw(const std::vector<std::string>& messageIds, const std::string& conversationId);
  void clearPreviousMessageRaw(const std::string& messageId);
  void recalculateConversationActivityRaw(const std::string& conversationId, std::int64_t updatedAt);
  void deleteMemoryRaw(const std::string& id);
  void deleteAllMemoriesRaw();

 private:
  Database& db_;
};

}  // namespace vorla::persistence
