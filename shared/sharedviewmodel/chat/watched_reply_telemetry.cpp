/*
 * Follows the displayed states of one conversation and reports a reply once its stream has ended.
 * A stream arms a flag, and the first later state without a stream whose newest reply row is
 * settled disarms it and sends the events for failed tools and a failed reply. Replies that were
 * never seen streaming are not reported.
 */
#include "shared/sharedviewmodel/chat/watched_reply_telemetry.hpp"

#include <boost/describe/enum_to_string.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <utility>

#include "shared/sharedviewmodel/chat/turn_warmup.hpp"

namespace vorla::sharedviewmodel {

WatchedReplyTelemetry::WatchedReplyTelemetry(std::shared_ptr<chat::IChatRepo> chatRepo,
                                             std::shared_ptr<lumar::IAnalyticsService> analytics)
    : chatRepo_(std::move(chatRepo)), analytics_(std::move(analytics)) {}

void WatchedReplyTelemetry::observe(const chat::ChatDisplayState& display) {
  if (display.conversationId != watchedConversationId_) {
    watchedConversationId_ = display.conversationId;
    awaitingReply_ = false;
  }
  if (display.streamState) {
    // A stream that belongs to another conversation does not arm the flag.
    if (display.conversationId && display.conversationId == display.streamState->conversationId) awaitingReply_ = true;
    return;
  }
  if (!awaitingReply_) return;
  if (!display.conversationId || !chatRepo_->responseFeedbackMessages(*display.conversationId)) {
    awaitingReply_ = false;
    return;
  }
  // Searches from the back for the last row that is neither the user's nor a divider.
  const auto rend = std::make_reverse_iterator(display.messages.begin());
  auto newest = std::find_if(std::make_reverse_iterator(display.messages.end()), rend,
                             [](const model::ChatMessage& row) { return !row.isCurrentUser && !row.isDivider; });
  if (newest == rend) {
    awaitingReply_ = false;
    return;
  }
  // The flag stays armed here, so a later state with the finished row is still reported.
  if (newest->isStreaming || newest->isTypingPreview) return;
  awaitingReply_ = false;
  // insert() yields false for an id already in the set, so a reply that streams again under the
  // same id is not reported twice.
  if (reportedMessageIds_.insert(newest->id).second) report(*newest);
}

void WatchedReplyTelemetry::report(const model::ChatMessage& reply) {
  if (!analytics_) return;
  std::int32_t toolCalls = 0;
  std::int32_t failedToolCalls = 0;
  for (const auto& block : reply.contentBlocks) {
    const auto* use = std::get_if<model::content_block::ToolUse>(&block);
    if (!use) continue;
    ++toolCalls;
    if (use->status != model::ToolUseStatus::FAILED) continue;
    ++failedToolCalls;
    // A tool with an unfit name gets no event of its own but is already in the failed count sent
    // below.
    if (!isTelemetryName(use->toolName)) continue;
    lumar::AnalyticsProperties properties;
    properties["tool"] = use->toolName;
    analytics_->logEvent(TOOL_FAILED, properties);
  }
  auto kind = reply.replyRecoveryKind();
  if (!kind || !model::isFailure(*kind)) return;
  std::string failure = boost::describe::enum_to_string(*kind, "");
  // Taken as unsigned char because tolower is undefined for negative values other than EOF.
  std::transform(failure.begin(), failure.end(), failure.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  lumar::AnalyticsProperties properties;
  properties["failure"] = failure;
  properties["tool_calls"] = toolCalls;
  properties["failed_tool_calls"] = failedToolCalls;
  analytics_->logEvent(REPLY_FAILED, properties);
}

}  // namespace vorla::sharedviewmodel
