#pragma once
// What the conversation list asks of the space records: listings of the signed-in account's
// conversations as list entries, new conversations, and the list's writes (name, pin,
// deletion, undo, finalisation of expired deletions). Every operation blocks.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/space/conversation_delete_receipt.hpp"
#include "shared/space/history_access.hpp"
#include "shared/space/revised_labels.hpp"
#include "shared/space/space_conversation_directory.hpp"
#include "shared/space/space_conversation_entry.hpp"

namespace vorla::space {

class ISpaceConversations {
 public:
  virtual ~ISpaceConversations() = default;

  // The current access of the signed-in account.
  virtual ConversationHistoryAccess access() = 0;
  // Writes the root of a new conversation (personal, or shared with the family); returns the
  // access used and the new entry.
  virtual std::pair<ConversationHistoryAccess, SpaceConversationEntry> create(
      bool shared, std::int64_t nowMillis, const std::string& conversationId,
      const std::optional<ConversationHistoryAccess>& known) = 0;
  // "delete" (a keyword here): the receipt an undo needs.
  virtual ConversationDeleteReceipt deleteConversation(const std::string& conversationId) = 0;
  virtual std::vector<SpaceConversationEntry> entries(const ConversationHistoryAccess& access,
                                                      const std::string& spaceId,
                                                      const std::vector<std::string>& conversationIds) = 0;
  virtual void finalizeExpired(const ConversationHistoryAccess& access) = 0;
  virtual std::map<std::string, RevisedLabels> labels(const ConversationHistoryAccess& access,
                                                      const std::string& spaceId,
                                                      const std::vector<std::string>& conversationIds) = 0;
  virtual SpaceConversationDirectory list() = 0;
  // none unpins.
  virtual void pin(const ConversationHistoryAccess& access, const SpaceConversationEntry& entry,
                   std::optional<std::int64_t> pinnedAtMs) = 0;
  virtual void rename(const ConversationHistoryAccess& access, const SpaceConversationEntry& entry,
                      const std::string& name) = 0;
  virtual void undo(const ConversationDeleteReceipt& receipt) = 0;
};

}  // namespace vorla::space
