#include "shared/model/stream_state.hpp"

#include <limits>

#include "platform/text/whitespace.hpp"
#include "shared/model/presentation/avatar_color.hpp"
#include "shared/model/presentation/thinking_text.hpp"
#include "shared/model/presentation/timestamps.hpp"

namespace vorla::model {

ChatMessage toCompletedAgentMessage(const StreamState& state, std::string id, std::int64_t timestampMillis,
                                    std::string_view agentName) {
  ChatMessage message;
  message.id = std::move(id);
  message.senderName = std::string(agentName);
  message.senderInitials = senderInitials(agentName);
  message.text = state.aggregateText;
  message.timestamp = timestampMillis;
  message.isCurrentUser = false;
  message.formattedTimestamp = formatRelativeTimestampNow(timestampMillis);
  message.avatarColorHex = avatarColorHex(agentName);
  for (const auto& block : state.contentBlocks) {
    if (std::holds_alternative<content_block::Processing>(block)) continue;
    if (const auto* thinking = std::get_if<content_block::Thinking>(&block)) {
      if (!hasMeaningfulThinkingText(thinking->text)) continue;
    }
    message.contentBlocks.push_back(block);
  }
  return message;
}

ChatMessage toPreviewChatMessage(const StreamState& state, std::string_view agentName) {
  ChatMessage message;
  message.id = state.replyId ? "agent-" + *state.replyId : std::string(STREAMING_RESPONSE_ID);
  message.senderName = std::string(agentName);
  message.senderInitials = senderInitials(agentName);
  if (!platform::isBlank(state.aggregateText)) {
    message.text = state.aggregateText;
  } else if (state.contentBlocks.empty()) {
    message.text = std::string(PREPARING_RESPONSE_TEXT);
  }
  message.timestamp = std::numeric_limits<std::int64_t>::max();
  message.avatarColorHex = avatarColorHex(agentName);
  message.isTypingPreview = true;
  message.contentBlocks = state.contentBlocks;
  message.isStreaming = true;
  return message;
}

}  // namespace vorla::model
