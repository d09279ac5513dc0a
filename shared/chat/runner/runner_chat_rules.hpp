#pragma once
// The small readings of runner records the runner chat files share.

#include <optional>
#include <string>
#include <variant>

#include "shared/model/content_block.hpp"
#include "shared/runner/conversation_records.hpp"

namespace vorla::chat {

inline bool isFamily(const runner::RunnerAudience& audience) {
  return std::holds_alternative<runner::RunnerAudienceFamily>(audience.value);
}

// The stream of a reply the runner is still preparing: one "preparing response" block.
inline model::StreamState preparingResponse(const std::string& conversationId, const std::string& replyId) {
  model::StreamState stream;
  stream.conversationId = conversationId;
  stream.contentBlocks = {model::content_block::Processing{model::ProcessingStage::PREPARING_RESPONSE, std::nullopt,
                                                           std::nullopt}};
  stream.replyId = replyId;
  return stream;
}

}  // namespace vorla::chat
