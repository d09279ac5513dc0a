#pragma once
// Opens a conversation on the chat screen: the composer moves to the conversation's draft and
// a placeholder (its listed name, no rows, loading) shows at once; then the conversation is
// connected, and once the chat repository displays it its rows, its review or command
// recovery and whether a reply still streams fill the screen. When opening fails the locally
// kept copy of the history shows, or a failed state the user can retry from.
//
// Every load raises the shown generation before it waits and writes only while that
// generation is still the newest, checked again inside every update of the state, so a load
// the user has moved past never touches the screen.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/model/dto/connector_records.hpp"
#include "shared/sharedviewmodel/chat/chat_audience.hpp"
#include "shared/sharedviewmodel/chat/composer_drafts.hpp"
#include "shared/sharedviewmodel/chat/shown_chat.hpp"

namespace vorla::sharedviewmodel {

class HistoryLoader {
 public:
  using ConnectorMetadata = std::function<std::vector<model::dto::Connector>()>;

  static constexpr const char* AGENT_NAME = "Vorla";

  HistoryLoader(std::shared_ptr<chat::IChatRepo> chatRepo, std::shared_ptr<chat::IConversationRepo> conversationRepo,
                std::shared_ptr<ChatAudience> audience, std::shared_ptr<ComposerDrafts> drafts,
                ConnectorMetadata connectorMetadata, std::shared_ptr<ShownChat> shownChat);

  // Blocks until the conversation shows, its load failed, or a newer load took over. Passes on
  // cancellation and failures that are not ordinary; an ordinary failure of the unread-history
  // read after a failed open passes on too.
  void loadConversation(const std::string& conversationId, const std::string& listedName,
                        const std::optional<std::string>& targetMessageId);
  // Asks for the conversation to load again, only while a failed or kept history shows.
  void retryHistory();
  platform::StateStream<std::int32_t> historyRetries() const { return historyRetries_.asStateStream(); }

  // The rows a loaded conversation shows: the snapshot, then the preview of a reply that still
  // streams for it unless the snapshot holds that row already.
  static std::vector<model::ChatMessage> loadedRows(const std::string& conversationId,
                                                    const std::vector<model::ChatMessage>& snapshot,
                                                    const chat::ChatDisplayState& display, bool& responding);

 private:
  ChatUiState placeholder(ComposerDrafts::Switch& change, const ChatUiState& state, const std::string& conversationId,
                          const std::string& listedName, const std::optional<std::string>& targetMessageId,
                          const std::optional<std::string>& carried) const;
  std::vector<model::ChatMessage> prepared(const std::vector<model::ChatMessage>& rows) const;
  void showFailure(const std::string& conversationId, std::int32_t generation);

  std::shared_ptr<chat::IChatRepo> chatRepo_;
  std::shared_ptr<chat::IConversationRepo> conversationRepo_;
  std::shared_ptr<ChatAudience> audience_;
  std::shared_ptr<ComposerDrafts> drafts_;
  ConnectorMetadata connectorMetadata_;
  std::shared_ptr<ShownChat> shownChat_;
  platform::MutableStateStream<std::int32_t> historyRetries_{0};
};

}  // namespace vorla::sharedviewmodel
