#pragma once
// What feedback and copying take from a conversation's rows: the question a reply answered
// (for reports), which replies may be rated or reported, and the whole conversation as plain
// Markdown-flavoured text. Lengths count UTF-16 units.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/chat_message.hpp"
#include "shared/model/feedback.hpp"

namespace vorla::model {

// Put in front of a text that was cut: "[Earlier text omitted]" and a line feed, 23 units.
inline constexpr std::string_view EXCHANGE_OMISSION_MARKER = "[Earlier text omitted]\n";
inline constexpr std::int32_t EXCHANGE_PROMPT_LIMIT = 12000;
inline constexpr std::int32_t EXCHANGE_ANSWER_LIMIT = 32000;
// The prompt of a reply to another family member's question, which is never included.
inline constexpr std::string_view FAMILY_QUESTION_TEXT = "[Another family member\u2019s question, not included]";
inline constexpr std::string_view FAILED_REPLY_PREFIX = "The reply failed: ";

// The text when it has at most `limit` units; otherwise the marker followed by its last
// limit - 23 units (one fewer when the cut would split a surrogate pair). Cutting with a limit
// below the marker's length is a caller's mistake: IllegalArgumentError "Failed requirement.".
std::string truncateExchangeText(std::string_view text, std::int32_t limit);

// The question and answer of the finished reply with that row id, each cut to its limit; none
// when the row is no finished reply (with text and generation facts, or a failure), has
// attachments, or no qualifying question precedes it.
std::optional<ResponseExchange> buildResponseExchange(const std::vector<ChatMessage>& messages,
                                                      std::string_view targetMessageId);

// The rows with isResponseReviewEligible and isResponseReportEligible set, in place; rows whose
// flags already hold are passed on unchanged. One pass: each row looks only at itself and the
// row before it that is no divider.
std::vector<ChatMessage> withResponseReviewEligibility(std::vector<ChatMessage> messages);

// "**Sender:**", a line feed and the row's attachments, texts and tool uses, rows separated by a
// blank line; dividers, previews and rows with nothing to show left out.
std::string buildConversationTranscript(const std::vector<ChatMessage>& messages);

}  // namespace vorla::model
