#pragma once
// Merges each display state of the chat repository into the chat screen state: the open
// conversation's rows, the preview row of a streaming reply, the user's own messages the
// repository has not returned yet, the review and the command recovery, and whether the chat
// is responding. Driven by one collector, one display state at a time; every write is one
// update of the state stream.
//
// The settled rows (the repository's rows with the kept own messages, sorted and decorated) are
// made once and kept as the shown list's shared head: a display state that only moves the
// streaming reply on, over the same rows, reuses that head and makes the preview alone, so a
// streamed update costs the reply, not the conversation.
//
// Display states are conflated: a short reply can stream and end between two of them, so its
// stream is never seen. Responding held without a stream therefore lasts only while a send or
// retry is still on its way to the repository or the repository reads a reply as active.
//
// The display states of the shown conversation are merged; while a new chat's first message is
// on its way, those of the conversation it created and displays are too, before the chat has
// taken that conversation's id: the whole first turn may come and go in that time.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "platform/core/shared_vector.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/model/dto/connector_records.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"
#include "shared/sharedviewmodel/chat/shown_chat.hpp"
#include "shared/sharedviewmodel/chat/watched_reply_telemetry.hpp"

namespace vorla::sharedviewmodel {

class ReplyFollower {
 public:
  using ConnectorMetadata = std::function<std::vector<model::dto::Connector>()>;
  // Whether the repository reads a reply as still coming or being made.
  using ReplyActive = std::function<bool()>;

  static constexpr const char* AGENT_NAME = "Vorla";

  // Without `replyActive`, responding lasts until a stream is seen ending.
  ReplyFollower(std::shared_ptr<ShownChat> shownChat, platform::MutableStateStream<std::set<std::string>> sentIds,
                std::shared_ptr<WatchedReplyTelemetry> telemetry, ConnectorMetadata connectorMetadata,
                ReplyActive replyActive = nullptr);

  void observe(const chat::ChatDisplayState& display);

 private:
  // The settled rows last made and what they were made from: the display state's rows, the
  // sent ids and the connectors.
  struct Settled {
    platform::SharedVector<model::ChatMessage> rows;
    std::set<std::string> sentIds;
    std::vector<model::dto::Connector> metadata;
    platform::SharedVector<model::ChatMessage> merged;
  };

  // Whether `stream` is the reply of a send a stop took back while it was out (it landed after
  // all, and its reply is being stopped): one that streams while such a send is out and the chat
  // waits for no reply, and every later state of that reply until it ends.
  bool isStoppedReply(const model::StreamState& stream, const ChatUiState& state);
  ChatUiState merged(ChatUiState state, const chat::ChatDisplayState& display, bool streamChanged,
                     const std::optional<std::string>& displayedConversationId, const std::set<std::string>& sentIds,
                     const std::vector<model::dto::Connector>& metadata);

  std::shared_ptr<ShownChat> shownChat_;
  platform::MutableStateStream<std::set<std::string>> sentIds_;
  std::shared_ptr<WatchedReplyTelemetry> telemetry_;
  ConnectorMetadata connectorMetadata_;
  ReplyActive replyActive_;
  std::optional<model::StreamState> lastStreamState_;
  // Rows whose ids were last taken out of the sent ids, and the ids left then.
  platform::SharedVector<model::ChatMessage> sentIdsCheckedRows_;
  std::set<std::string> sentIdsChecked_;
  std::optional<Settled> settled_;
  // The preview id last looked for among the rows, and whether a row has it.
  platform::SharedVector<model::ChatMessage> previewCheckedRows_;
  std::string previewCheckedId_;
  bool previewClashes_ = false;
  std::optional<std::string> stoppedReplyId_;
};

}  // namespace vorla::sharedviewmodel
