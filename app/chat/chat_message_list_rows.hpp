#pragma once
// What the message list gives each row: the marks found by walking back from the newest message
// (the disclaimer, the resting mascot, the latest reply's footer, the response anchor), the
// runway's first row, and each row's configuration with its actions. The row model is brought
// to a new list in place when the rows show the same messages in the same order.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chat/message_row_model.hpp"
#include "platform/core/head_tail_vector.hpp"
#include "shared/chat/context_usage.hpp"
#include "shared/desktop/restoration/reading_place.hpp"
#include "shared/model/chat_message.hpp"

namespace vorla::app::chat {

// The conversation's messages as the chat screen holds them: the settled rows, shared between
// the states that show them, then the streaming reply's preview. A vector converts (copied).
using ChatMessages = platform::HeadTailVector<model::ChatMessage>;

struct ChatMessageListMarks {
  // The reply in progress answers this own message: responseAnchorMessageId when given, else
  // the newest own message that is not a divider.
  std::optional<std::string> responseAnchorId;
  // The newest message that is neither a divider nor another member's, when it is a settled
  // reply with text.
  std::optional<std::string> disclaimerMessageId;
  // The newest message that is not another member's (dividers count).
  std::optional<std::string> restingQuibMessageId;
  // The newest message that is neither a divider nor another member's, unless it is the user's.
  std::optional<std::string> latestReplyFooterMessageId;
  bool operator==(const ChatMessageListMarks&) const = default;
};

// Each mark walks back from the newest message and stops at the first that decides it.
ChatMessageListMarks chatMessageListMarks(const ChatMessages& messages,
                                          const std::optional<std::string>& responseAnchorMessageId);

// The walks below read the message at index i of `count` through `at(i)`.
// responseAnchorMessageId when given, else the newest own message that is not a divider.
template <class At>
std::optional<std::string> chatResponseAnchorId(std::size_t count, const At& at,
                                                const std::optional<std::string>& responseAnchorMessageId) {
  if (responseAnchorMessageId) return responseAnchorMessageId;
  for (std::size_t i = count; i-- > 0;) {
    const model::ChatMessage& m = at(i);
    if (m.isCurrentUser && !m.isDivider) return m.id;
  }
  return std::nullopt;
}

// The index of the newest message with the runway's id, when the runway's id is the anchor.
template <class At>
std::optional<std::size_t> chatRunwayStartIndex(std::size_t count, const At& at,
                                                const std::optional<std::string>& runwayMessageId,
                                                const std::optional<std::string>& responseAnchorId) {
  if (!runwayMessageId || !responseAnchorId || runwayMessageId != responseAnchorId) return std::nullopt;
  for (std::size_t i = count; i-- > 0;) {
    if (at(i).id == *runwayMessageId) return i;
  }
  return std::nullopt;
}

// The first message, oldest first, whose id equals `targetId` once every "human-" is removed
// from both.
template <class At>
std::optional<std::size_t> chatTargetIndex(std::size_t count, const At& at, const std::string& targetId) {
  const std::string target = desktop::withoutHumanPrefix(targetId);
  for (std::size_t i = 0; i < count; ++i) {
    if (desktop::withoutHumanPrefix(at(i).id) == target) return i;
  }
  return std::nullopt;
}

// The list's inputs that decide the rows' flags.
struct ChatMessageListRowInputs {
  std::optional<std::string> recoverableMessageId;
  std::optional<std::string> responseAnchorMessageId;
  bool isModelMissing = false;
  vorla::chat::ContextUsage contextUsage;
  bool isCompacting = false;
  bool isResponding = false;
  bool canCompact = false;
  bool showsInferenceStats = false;
  std::optional<std::string> inferenceStatsLabel;
  // By family member id in lower case.
  std::map<std::string, std::int32_t, std::less<>> memberColors;
};

// The list's callbacks; each takes the row's message id. An absent one gives no row action.
struct ChatMessageListCallbacks {
  std::function<void(const std::string&)> onRetryReply, onRateUp, onRateDown, onReport, onReportFailure;
  ImageLoader onLoadAttachmentImage;
  DocumentLoader onLoadAttachmentDocument;
  RowAction onCompact;
};

// The row of each message.
std::vector<MessageRowInput> chatMessageListRows(const ChatMessages& messages, const ChatMessageListRowInputs& inputs,
                                                 const ChatMessageListCallbacks& callbacks);
// Brings `rows` to chatMessageListRows: only the rows whose configuration changed are converted
// and signalled when the rows show the same messages in the same order, else the whole list.
// Only the rows converted are copied.
void updateChatMessageListRows(MessageRowModel& rows, const ChatMessages& messages,
                               const ChatMessageListRowInputs& inputs, const ChatMessageListCallbacks& callbacks);

}  // namespace vorla::app::chat
