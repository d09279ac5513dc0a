#include "shared/sharedviewmodel/chat/reply_follower.hpp"

#include <algorithm>
#include <utility>

#include "shared/model/agent_tool/connector_displays.hpp"
#include "shared/model/presentation/response_exchange.hpp"
#include "shared/model/stream_state.hpp"

namespace vorla::sharedviewmodel {

namespace {
ChatUiState mergedInto(ChatUiState state, const chat::ChatDisplayState& display, bool streamChanged,
                       const std::optional<std::string>& displayedConversationId, const std::set<std::string>& sentIds,
                       const std::vector<model::dto::Connector>& metadata);
}  // namespace

ReplyFollower::ReplyFollower(std::shared_ptr<ShownChat> shownChat,
                             platform::MutableStateStream<std::set<std::string>> sentIds,
                             std::shared_ptr<WatchedReplyTelemetry> telemetry, ConnectorMetadata connectorMetadata)
    : shownChat_(std::move(shownChat)),
      sentIds_(std::move(sentIds)),
      telemetry_(std::move(telemetry)),
      connectorMetadata_(std::move(connectorMetadata)) {}

void ReplyFollower::observe(const chat::ChatDisplayState& display) {
  bool changed = display.streamState != lastStreamState_;
  if (changed) lastStreamState_ = display.streamState;
  bool ended = changed && !display.streamState;
  if (telemetry_) telemetry_->observe(display);
  auto sentIds = sentIds_.update([&](std::set<std::string> ids) {
    if (ids.empty()) return ids;
    for (const auto& row : display.messages) ids.erase(row.id);
    return ids;
  });
  auto displayed = shownChat_->displayedConversationId.value();
  auto metadata = connectorMetadata_ ? connectorMetadata_() : std::vector<model::dto::Connector>{};
  shownChat_->state.update([&](ChatUiState s) {
    if (display.conversationId == s.conversationId) {
      return mergedInto(std::move(s), display, changed, displayed, sentIds, metadata);
    }
    if (ended && display.conversationId == displayed) s.isResponding = false;
    return s;
  });
}

ChatUiState ReplyFollower::merged(const ChatUiState& state, const chat::ChatDisplayState& display, bool streamChanged,
                                  const std::optional<std::string>& displayedConversationId,
                                  const std::set<std::string>& sentIds,
                                  const std::vector<model::dto::Connector>& metadata) {
  return mergedInto(ChatUiState(state), display, streamChanged, displayedConversationId, sentIds, metadata);
}

namespace {

// merged() on a state of its own, changed in place: its rows are not copied.
ChatUiState mergedInto(ChatUiState state, const chat::ChatDisplayState& display, bool streamChanged,
                       const std::optional<std::string>& displayedConversationId, const std::set<std::string>& sentIds,
                       const std::vector<model::dto::Connector>& metadata) {
  if (state.isLoadingInitialHistory || state.historyLoadFailed || state.isShowingKeptHistory) return state;
  const auto& rows = display.messages;
  bool responding = false;
  std::optional<model::ChatMessage> preview;
  if (display.streamState) {
    const auto& stream = *display.streamState;
    bool elsewhere = stream.conversationId && stream.conversationId != displayedConversationId;
    responding = streamChanged ? (!elsewhere && !stream.isComplete) : state.isResponding;
    if (!elsewhere) {
      auto row = model::toPreviewChatMessage(stream, ReplyFollower::AGENT_NAME);
      bool clash = std::any_of(rows.begin(), rows.end(), [&](const model::ChatMessage& m) { return m.id == row.id; });
      if (!clash) preview = std::move(row);
    }
  } else if (!streamChanged && state.isResponding) {
    responding = std::none_of(state.messages.begin(), state.messages.end(),
                              [](const model::ChatMessage& m) { return m.isTypingPreview; });
  }

  std::vector<model::ChatMessage> merged = rows.toVector();
  for (const auto& row : state.messages) {
    bool keep = false;
    if (sentIds.contains(row.id)) {
      keep = row.deliveryFailed ||
             std::none_of(rows.begin(), rows.end(), [&](const model::ChatMessage& m) { return m.id == row.id; });
    } else if (row.id.starts_with("local-")) {
      keep = row.deliveryFailed || std::none_of(rows.begin(), rows.end(), [&](const model::ChatMessage& m) {
               return m.text == row.text && m.senderName == row.senderName;
             });
    }
    if (keep) merged.push_back(row);
  }
  std::stable_sort(merged.begin(), merged.end(),
                   [](const model::ChatMessage& a, const model::ChatMessage& b) { return a.timestamp < b.timestamp; });
  if (preview) merged.push_back(std::move(*preview));

  const bool sameRecovery = state.commandRecovery == display.commandRecovery;
  const bool sameReview = state.sharedReview == display.sharedReview;
  ChatUiState next = std::move(state);
  next.recoverableMessageId = recoverableReplyId(merged);
  next.messages = model::withResponseReviewEligibility(model::withConnectorDisplays(std::move(merged), metadata));
  next.sharedReview = display.sharedReview;
  next.commandRecovery = display.commandRecovery;
  next.isRecoveringCommand = next.isRecoveringCommand && sameRecovery;
  next.commandRecoveryFailed = next.commandRecoveryFailed && sameRecovery;
  next.isReviewSubmitting = next.isReviewSubmitting && sameReview;
  if (!sameReview) next.reviewError = std::nullopt;
  next.isResponding = responding && !display.sharedReview;
  next.isReplyToOtherMember = display.isReplyToOtherMember;
  if (display.conversationId) next.isSharedConversation = display.familyId.has_value();
  return next;
}

}  // namespace

}  // namespace vorla::sharedviewmodel
