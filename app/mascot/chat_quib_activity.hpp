#pragma once
// What the assistant is doing in the reply being produced, in one line for the chat: waiting
// for the first event, thinking, reading a document, calling a tool, or writing. Derived afresh
// from the conversation's messages on every render by `current`, a pure function. Any thread.

#include <optional>
#include <string>
#include <string_view>

#include "shared/model/chat_message.hpp"
#include "shared/model/presentation/quib_activity.hpp"

namespace vorla::app {

struct ChatQuibActivity {
  // The message it belongs to: the reply, or the user's own message while nothing has arrived.
  std::string messageID;
  // "waiting", "writing", "thinking-<n>", "processing-<n>" (n the block's position) or the
  // tool use's id.
  std::string id;
  model::QuibAction action = model::QuibAction::THINKING;
  std::string title;
  std::optional<std::string> detail;
  // Short-lived phases: waiting, a processing stage, writing.
  bool isTransient = false;

  bool operator==(const ChatQuibActivity&) const = default;

  // None when not responding or when every message is another family member's. Walks back
  // from the end of `messages` (any list of them read backwards: a vector, or the chat's
  // settled rows with the preview after them) and stops at the first deciding message and block.
  template <class Messages>
  static std::optional<ChatQuibActivity> current(const Messages& messages, bool responding) {
    if (!responding) return std::nullopt;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
      if (!it->familyMemberId.has_value()) return ofNewest(*it);
    }
    return std::nullopt;
  }
  // The activity while responding when `message` is the newest that is not another member's.
  static std::optional<ChatQuibActivity> ofNewest(const model::ChatMessage& message);
};

namespace chat_quib_activity {
// The title of a processing stage ("Reading document · page 3 of 12"); empty for the stages
// that mean thinking or waiting.
std::string stageText(const model::content_block::Processing& block);
// `text` itself unless, trimmed of spaces, tabs, "…" and "." at both ends, it is empty or says
// no more than the action's caption or label (any letter case).
std::optional<std::string> meaningfulDetail(const std::optional<std::string>& text, model::QuibAction action);
}  // namespace chat_quib_activity

}  // namespace vorla::app
