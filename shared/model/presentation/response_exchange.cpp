/*
 * Decides which replies in a conversation can be rated or reported, extracts the question and
 * answer of one reply, and renders the conversation as text. buildResponseExchange and
 * withResponseReviewEligibility share exchangePartsAt, so a reply is marked reportable under the
 * same conditions that let its exchange be built. Both hand it the nearest earlier row that is no
 * divider: the first finds it by walking back, the second carries it along. No state is kept
 * between calls.
 */
#include "shared/model/presentation/response_exchange.hpp"

#include <boost/describe/enum_to_string.hpp>

#include <string_view>
#include <unordered_map>

#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/stream_state.hpp"

namespace vorla::model {

namespace {

// Shared by the rating and the reporting rule: a streaming row does not qualify as a reply even if
// it already has text.
bool isFinalReply(const ChatMessage& row) {
  return !row.isCurrentUser && !row.isDivider && !row.isStreaming && !row.isTypingPreview;
}

// A value without an enumerator gives an empty name, the fallback passed to enum_to_string.
// Lower-casing by ASCII range keeps the result independent of the locale.
std::string lowerCaseName(ReplyRecoveryKind kind) {
  std::string name = boost::describe::enum_to_string(kind, "");
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Content blocks, when there are any, replace row.text instead of adding to it. Blocks that are
// neither text nor tool use add nothing, so a row of just those, without attachments, gives an
// empty body, which the caller drops.
std::string transcriptBody(const ChatMessage& row) {
  std::vector<std::string> parts;
  for (const auto& attachment : row.attachments) {
    parts.push_back("*Attached: " + attachment.fileName.value_or("image") + "*");
  }
  if (row.contentBlocks.empty()) {
    if (!platform::isBlank(row.text)) parts.push_back(platform::trim(row.text));
  } else {
    for (const auto& block : row.contentBlocks) {
      if (const auto* text = std::get_if<content_block::Text>(&block)) {
        if (!platform::isBlank(text->text)) parts.push_back(platform::trim(text->text));
      } else if (const auto* toolUse = std::get_if<content_block::ToolUse>(&block)) {
        parts.push_back("*Used " + toolUse->summary.value_or(toolUse->toolName) + "*");
      }
    }
  }
  return joined(parts, "\n\n");
}

}  // namespace

std::string truncateExchangeText(std::string_view text, std::int32_t limit) {
  std::size_t length = platform::utf16Length(text);
  // The sign is tested before the cast, since a negative limit turned into size_t would be huge
  // and let any text through uncut.
  if (limit >= 0 && length <= static_cast<std::size_t>(limit)) return std::string(text);
  // The marker is ASCII, so its byte count equals its length in UTF-16 units and can be subtracted
  // from the limit.
  constexpr auto markerLength = static_cast<std::int32_t>(EXCHANGE_OMISSION_MARKER.size());
  // A tail of negative length would be a caller's mistake, not something to guess at.
  if (limit < markerLength) throw platform::IllegalArgumentError();
  // Keeps the end of the text. With limit 30 and 100 units, 30 - 23 = 7 units remain for the tail,
  // so it starts at unit 93 and the result has 30 units again.
  std::size_t start = length - static_cast<std::size_t>(limit - markerLength);
  // Between the two halves of a pair: the low half goes too.
  if (!platform::utf8OffsetOfUtf16Index(text, start)) ++start;
  return std::string(EXCHANGE_OMISSION_MARKER) + platform::substringUtf16(text, start);
}

namespace {

// What the exchange of the reply at `replyIndex` is made of, or none when it has none (see
// buildResponseExchange); `question` is the row it answers.
struct ExchangeParts {
  const ChatMessage* question = nullptr;
  std::optional<ReplyRecoveryKind> failure;
};

// replyIndex must be within messages, as it is used unchecked; questionBefore may be null. The
// returned question points into the caller's rows, so the parts must be used before those rows
// move or go away.
std::optional<ExchangeParts> exchangePartsAt(const std::vector<ChatMessage>& messages, std::size_t replyIndex,
                                             const ChatMessage* questionBefore) {
  const ChatMessage& reply = messages[replyIndex];
  std::optional<ReplyRecoveryKind> failure = reply.replyRecoveryKind();
  // A recovery kind that isFailure rejects counts as no failure, so such a reply needs an answer
  // of its own to pass.
  if (failure && !isFailure(*failure)) failure.reset();

  if (!isFinalReply(reply)) return std::nullopt;
  bool hasAnswer = !platform::isBlank(reply.text) && reply.generationMetadata.has_value();
  if (!failure && !hasAnswer) return std::nullopt;
  if (!reply.attachments.empty()) return std::nullopt;

  const ChatMessage* question = questionBefore;
  if (question == nullptr) return std::nullopt;
  // For another family member's question the row's text and attachments are not looked at, but the
  // reply must have text: a failure alone is not enough. Otherwise the question must be the user's
  // own, with text and without attachments.
  if (question->familyMemberId) {
    if (platform::isBlank(reply.text)) return std::nullopt;
  } else if (!question->isCurrentUser || platform::isBlank(question->text) || !question->attachments.empty()) {
    return std::nullopt;
  }
  return ExchangeParts{question, failure};
}

}  // namespace

std::optional<ResponseExchange> buildResponseExchange(const std::vector<ChatMessage>& messages,
                                                      std::string_view targetMessageId) {
  // The first row with the id wins; withResponseReviewEligibility follows the same choice through
  // firstById.
  std::size_t replyIndex = 0;
  while (replyIndex < messages.size() && messages[replyIndex].id != targetMessageId) ++replyIndex;
  if (replyIndex == messages.size()) return std::nullopt;
  const ChatMessage* question = nullptr;
  // The test runs before the decrement, so the walk starts one row before the reply and ends at
  // index 0 without wrapping. With replyIndex 3 it looks at rows 2, 1 and 0.
  for (std::size_t i = replyIndex; i-- > 0;) {
    if (!messages[i].isDivider) {
      question = &messages[i];
      break;
    }
  }
  const auto parts = exchangePartsAt(messages, replyIndex, question);
  if (!parts) return std::nullopt;
  const ChatMessage& reply = messages[replyIndex];
  std::string prompt = parts->question->familyMemberId
                           ? std::string(FAMILY_QUESTION_TEXT)
                           : truncateExchangeText(parts->question->text, EXCHANGE_PROMPT_LIMIT);
  // Without text the reply has a failure: the check above lets no other reply through.
  std::string answer = !platform::isBlank(reply.text) ? reply.text
                                                      : std::string(FAILED_REPLY_PREFIX) + lowerCaseName(*parts->failure);
  return ResponseExchange{std::move(prompt), truncateExchangeText(answer, EXCHANGE_ANSWER_LIMIT)};
}

std::vector<ChatMessage> withResponseReviewEligibility(std::vector<ChatMessage> messages) {
  // Row ids name rows: a later row with the id of an earlier one is judged as that one, as a
  // lookup by id would find it.
  std::optional<std::size_t> lastNonDivider;
  std::vector<bool> reportable(messages.size());
  // The keys are views of the ids inside messages, so rows must not be added, moved or given new
  // ids while the map is in use; the second loop writes just the two flags.
  std::unordered_map<std::string_view, std::size_t> firstById;
  firstById.reserve(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const ChatMessage* question = lastNonDivider ? &messages[*lastNonDivider] : nullptr;
    reportable[i] = exchangePartsAt(messages, i, question).has_value();
    // Updated after the row is judged, so that a row is not taken as its own question.
    if (!messages[i].isDivider) lastNonDivider = i;
    // try_emplace leaves an existing entry alone. For the ids a, b, a the map holds a = 0 and b =
    // 1, and row 2 takes its report flag from row 0.
    firstById.try_emplace(messages[i].id, i);
  }
  for (std::size_t i = 0; i < messages.size(); ++i) {
    auto& row = messages[i];
    // Rating judges the row itself, not the first row with its id, and needs no question before
    // it.
    row.isResponseReviewEligible =
        isFinalReply(row) && !platform::isBlank(row.text) && row.generationMetadata.has_value();
    row.isResponseReportEligible = reportable[firstById.at(row.id)];
  }
  return messages;
}

std::string buildConversationTranscript(const std::vector<ChatMessage>& messages) {
  std::vector<std::string> blocks;
  for (const auto& row : messages) {
    if (row.isDivider || row.isTypingPreview || row.id == STREAMING_RESPONSE_ID) continue;
    std::string body = transcriptBody(row);
    // Tested before the sender's name is added, so an empty row leaves no lone name behind.
    if (platform::isBlank(body)) continue;
    blocks.push_back("**" + row.senderName + ":**\n" + body);
  }
  return joined(blocks, "\n\n");
}

}  // namespace vorla::model
