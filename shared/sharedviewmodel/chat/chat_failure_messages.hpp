#pragma once
// The user's short text for a failed chat action, and for a failed operation on the signed
// family lists or the family setup; none when no specific text applies. Stateless; nothing is
// logged, shown or stored here.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "shared/runner/attachments.hpp"

namespace vorla::sharedviewmodel {

class ChatFailureMessages {
 public:
  static std::optional<std::string> userMessage(const std::exception_ptr& failure);
  // A send refused while the conversation's reply is being made.
  static std::string replyRunning();
  // userMessage, or "Message was not sent. Please try again.".
  static std::string userMessageOrDefault(const std::exception_ptr& failure);
  // The one home of the attachment texts; TOO_MANY names the attachment limit.
  static std::string attachmentMessage(runner::RunnerAttachmentProblem problem);
  static std::string attachmentLimitMessage();
};

class ListMessages {
 public:
  // The text of a list that is not verified yet.
  static constexpr std::string_view STILL_CONFIRMING =
      "Vorla is still confirming who can read your chats. Try again in a moment.";

  static std::optional<std::string> forSetup(const std::exception_ptr& failure);
  static std::optional<std::string> forFailure(const std::exception_ptr& failure);
};

}  // namespace vorla::sharedviewmodel
