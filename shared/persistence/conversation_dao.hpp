#pragma once
// The conversation access a store hands out: rows carry plaintext titles (UTF-8 bytes); how
// they are kept at rest is the implementation's business. Every member but the two observing
// ones blocks the calling task; the observing ones return a cold stream at once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "shared/persistence/entities.hpp"

namespace vorla::persistence {

class ConversationDao {
 public:
  virtual ~ConversationDao() = default;

  // Every stored conversation, those waiting for deletion included.
  virtual std::int32_t count() = 0;
  virtual void deleteAll() = 0;
  // Hides the conversation now and schedules its removal eight seconds later (undoable).
  virtual void deleteConversation(const std::string& conversationId) = 0;
  // Removes every conversation whose deletion deadline is not later than `now`, with its
  // messages and events.
  virtual void finalizeExpiredDeletes(std::int64_t now) = 0;
  // Conversations not waiting for deletion, most recent activity first.
  virtual std::vector<ConversationEntity> getConversations() = 0;
  virtual platform::Flow<std::vector<ConversationEntity>> observeConversationPage(std::int32_t limit) = 0;
  virtual platform::Flow<std::vector<ConversationEntity>> observeConversations() = 0;
  virtual void touchActivity(const std::string& conversationId, std::int64_t timestamp) = 0;
  virtual void undoDeleteConversation(const std::string& conversationId) = 0;
  // An absent `pinnedAt` unpins.
  virtual void updatePinnedAt(const std::string& conversationId, std::optional<std::int64_t> pinnedAt) = 0;
  virtual void updateTitle(const std::string& conversationId, const Bytes& title) = 0;
  virtual void upsert(const ConversationEntity& conversation) = 0;
};

}  // namespace vorla::persistence
