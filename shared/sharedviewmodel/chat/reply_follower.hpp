#pragma once
// Merges each display state of the chat repository into the chat screen state: the open
// conversation's rows, the preview row of a streaming reply, the user's own messages the
// repository has not returned yet, the review and the command recovery, and whether the chat
// is responding. Driven by one collector, one display state at a time; every write is one
// update of the state stream.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/model/dto/connector_records.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"
#include "shared/sharedviewmodel/chat/shown_chat.hpp"
#include "shared/sharedviewmodel/chat/watched_reply_telemetry.hpp"

namespace vorla::sharedviewmodel {

class ReplyFollower {
 public:
  using ConnectorMetadata = std::function<std::vector<model::dto::Connector>()>;

  static constexpr const char* AGENT_NAME = "Vorla";

  ReplyFollower(std::shared_ptr<ShownChat> shownChat, platform::MutableStateStream<std::set<std::string>> sentIds,
                std::shared_ptr<WatchedReplyTelemetry> telemetry, ConnectorMetadata connectorMetadata);

  void observe(const chat::ChatDisplayState& display);

  // The state after `display` for the conversation `state` shows (step 5 of the merge).
  static ChatUiState merged(const ChatUiState& state, const chat::ChatDisplayState& display, bool streamChanged,
                            const std::optional<std::string>& displayedConversationId,
                            const std::set<std::string>& sentIds, const std::vector<model::dto::Connector>& metadata);

 private:
  std::shared_ptr<ShownChat> shownChat_;
  platform::MutableStateStream<std::set<std::string>> sentIds_;
  std::shared_ptr<WatchedReplyTelemetry> telemetry_;
  ConnectorMetadata connectorMetadata_;
  std::optional<model::StreamState> lastStreamState_;
};

}  // namespace vorla::sharedviewmodel
