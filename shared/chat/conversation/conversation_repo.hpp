#pragma once
// The conversation list as the shared view models see it: chat-list items and the list
// operations. The boolean operations answer false after a failure; every other failure except
// those of creation is logged and swallowed. The repository behind it is completed with the
// conversation list's façade.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/model/chat_message.hpp"

namespace vorla::chat {

class IConversationRepo {
 public:
  virtual ~IConversationRepo() = default;

  virtual platform::StateStream<std::vector<model::ChatListItem>> conversations() const = 0;
  virtual platform::StateStream<bool> isSyncing() const = 0;
  // A `limit` of 0 or less fails with "Failed requirement.".
  virtual platform::Flow<std::vector<model::ChatListItem>> conversationPage(std::int32_t limit) = 0;

  // The following block their caller.
  // `conversationId` absent: a new id. Absent when the creation was cancelled by the list;
  // every other failure is passed on.
  virtual std::optional<std::string> createConversation(bool shared,
                                                        const std::optional<std::string>& conversationId) = 0;
  virtual bool deleteConversation(const std::string& conversationId) = 0;
  virtual void fetchConversations() = 0;
  virtual void finalizeExpiredDeletes() = 0;
  virtual void renameConversation(const std::string& conversationId, const std::string& name) = 0;
  virtual void setConversationPinned(const std::string& conversationId, bool pinned) = 0;
  virtual bool titleRegenerated(const std::string& conversationId, const std::string& title) = 0;
  virtual bool undoDeleteConversation(const std::string& conversationId) = 0;
};

}  // namespace vorla::chat
