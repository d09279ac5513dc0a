#pragma once
// What the chat list asks of the signed-in account's conversations: the sorted rows, whether
// the first load still runs, pages of rows, reads from the backend and the list's writes.
// Every operation but the two streams and observeConversationPage blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/shared_vector.hpp"
#include "shared/model/dto/conversation_list_row.hpp"

namespace vorla::chat {

class IConversationService {
 public:
  using Row = model::dto::ConversationListRow;

  virtual ~IConversationService() = default;

  // The shown list, sorted (most recently pinned first, then most recently active). A row that
  // did not change since the list before is the very same object.
  virtual platform::StateStream<platform::SharedVector<Row>> conversations() const = 0;
  virtual platform::StateStream<bool> isSyncing() const = 0;

  // The id of the created conversation; a new id is made when `conversationId` is absent.
  virtual std::string createConversation(bool shared, const std::optional<std::string>& conversationId) = 0;
  virtual void deleteConversation(const std::string& conversationId) = 0;
  virtual std::vector<Row> fetchConversations() = 0;
  virtual void finalizeExpiredDeletes() = 0;
  // All pinned rows followed by at most `limit` unpinned ones, for every shown list. Throws
  // IllegalArgumentError "Failed requirement." at once for a limit of 0 or less.
  virtual platform::Flow<platform::SharedVector<Row>> observeConversationPage(std::int32_t limit) const = 0;
  virtual void renameConversation(const std::string& conversationId, const std::string& name) = 0;
  virtual void setConversationPinned(const std::string& conversationId, bool pinned) = 0;
  virtual void titleRegenerated(const std::string& conversationId, const std::string& title) = 0;
  virtual void undoDeleteConversation(const std::string& conversationId) = 0;
};

// The conversation list of the signed-in account; adds nothing to the service.
class IConversationListRepo : public IConversationService {};

}  // namespace vorla::chat
