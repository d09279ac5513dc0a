#pragma once
// Reports failed hosted replies and their failed tool calls to analytics, once per reply: it
// watches the display states the reply follower handles, waits for a reply of the watched
// conversation to stop streaming and then judges its newest reply row. Driven only by the one
// reply follower, one display state at a time, so it needs no lock.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "shared/chat/chat_repo.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace vorla::sharedviewmodel {

class WatchedReplyTelemetry {
 public:
  static constexpr const char* TOOL_FAILED = "hosted_tool_failed";
  static constexpr const char* REPLY_FAILED = "hosted_reply_failed";

  WatchedReplyTelemetry(std::shared_ptr<chat::IChatRepo> chatRepo, std::shared_ptr<lumar::IAnalyticsService> analytics);

  void observe(const chat::ChatDisplayState& display);

  const std::optional<std::string>& watchedConversationId() const { return watchedConversationId_; }
  bool awaitingReply() const { return awaitingReply_; }
  const std::set<std::string>& reportedMessageIds() const { return reportedMessageIds_; }

 private:
  void report(const model::ChatMessage& reply);

  std::shared_ptr<chat::IChatRepo> chatRepo_;
  std::shared_ptr<lumar::IAnalyticsService> analytics_;
  std::optional<std::string> watchedConversationId_;
  bool awaitingReply_ = false;
  std::set<std::string> reportedMessageIds_;
};

}  // namespace vorla::sharedviewmodel
