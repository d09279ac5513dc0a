#include "shared/chat/runner/runner_chat_rows.hpp"

#include <map>

#include "platform/bytes/base64.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/chat/runner/runner_chat_rules.hpp"
#include "shared/model/presentation/avatar_color.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/runner/reply_content.hpp"
#include "shared/space/conversation_records.hpp"

namespace vorla::chat {
namespace {

constexpr const char* kAssistantName = "Vorla";
constexpr const char* kOwnName = "You";
constexpr const char* kUnknownMember = "A family member";

// The first code point of the name, upper-cased: a character outside the basic plane is kept
// whole.
std::string initialOf(const std::string& name) {
  // The length passed to substr counts bytes, so it has to be the code point's own: the first
  // letter of "Émile" takes two bytes in UTF-8, and a fixed length of 1 would cut it in half.
  if (name.empty()) return "";
  const auto first = platform::decodeCodePoint(name, 0);
  return platform::toUpperCase(std::string_view(name).substr(0, first.byteLength));
}

// Common base of endedReplyRow and withheldReplyRow. It sets no text and no content blocks, and
// builds the id as row() does for a stored reply, so both give the same row id for the same reply
// id.
model::ChatMessage assistantRow(const std::string& replyId, std::optional<std::int64_t> createdAt) {
  model::ChatMessage row;
  row.id = "agent-" + replyId;
  row.senderName = kAssistantName;
  row.senderInitials = initialOf(kAssistantName);
  row.timestamp = createdAt.value_or(0);
  row.avatarColorHex = model::avatarColorHex(kAssistantName);
  return row;
}

}  // namespace

const std::set<runner::RunnerTurnStatus>& WithdrawnTurnStatuses() {
  // Built once, on the first call, and alive until the program ends, so callers may keep the
  // reference.
  static const std::set<runner::RunnerTurnStatus> statuses{runner::RunnerTurnStatus::DENIED,
                                                           runner::RunnerTurnStatus::CANCELLED};
  return statuses;
}

RunnerChatRows::RunnerChatRows(space::ConversationHistoryAccess access, std::shared_ptr<encryption::ICryptoBox> crypto,
                               KnownName knownName, KnownCapability knownCapability)
    : access_(std::move(access)),
      crypto_(std::move(crypto)),
      knownName_(std::move(knownName)),
      knownCapability_(std::move(knownCapability)) {}

model::ChatMessage RunnerChatRows::row(const runner::RunnerMessage& message, const std::string& messageId,
                                       bool stopped, bool family) const {
  // The assistant flag is tested first, so a reply is not taken for the user's own message even if
  // its authorId equals the account's. Exactly one of assistant, own and member holds for a
  // message.
  const bool own = !message.assistant && message.authorId == access_.accountId;
  const bool member = !message.assistant && !own;
  model::ChatMessage row;
  if (message.assistant) {
    row.senderName = kAssistantName;
    row.id = "agent-" + messageId;
  } else if (own) {
    row.senderName = kOwnName;
    row.id = "human-" + messageId;
  } else {
    // A blank known name says no more than none.
    auto name = knownName_ ? knownName_(message.authorId) : std::nullopt;
    // Resetting the name makes both lines below treat it as unknown: a name of two spaces gives "A
    // family member" with the initials "?".
    if (name && platform::isBlank(*name)) name.reset();
    row.senderName = name.value_or(kUnknownMember);
    row.senderInitials = name ? initialOf(*name) : "?";
    row.id = "human-" + messageId;
  }
  // Members are left out because their initials are already set; taking them from senderName here
  // would turn the "?" of an unknown member into "A".
  if (!member) row.senderInitials = initialOf(row.senderName);
  if (message.createdAtMs) {
    row.timestamp = *message.createdAtMs;
    row.formattedTimestamp = model::formatRelativeTimestampNow(*message.createdAtMs);
  }
  // Needs senderName in its final form. The colour follows the name shown and not the account, so
  // two unknown members are not told apart by it.
  row.avatarColorHex = model::avatarColorHex(row.senderName);
  row.text = message.text;
  row.isCurrentUser = own;
  if (message.assistant) {
    row.contentBlocks = runner::RunnerReplyContent::render(message.text, message.eventsJson, stopped || family).blocks;
  } else {
    row.contentBlocks = {model::content_block::Text{message.text, false}};
  }
  std::int32_t position = 0;
  for (const auto& attachment : message.attachments) {
    // The counter moves on before the kind is looked at, so an attachment of neither kind still
    // uses up a number and the ids keep matching places in the stored list. For message "m1" with
    // an image and then a document they are "m1:0" and "m1:1".
    const std::string id = messageId + ":" + std::to_string(position++);
    if (const auto* image = std::get_if<runner::RunnerAttachmentImage>(&attachment)) {
      // The attachment is added whatever the decoding gives, so an image with unreadable data
      // still has its place in the row.
      row.attachments.push_back(model::MessageAttachment{model::MessageAttachmentKind::IMAGE, std::nullopt, id,
                                                         platform::tryFromBase64(image->data)});
    } else if (const auto* document = std::get_if<runner::RunnerAttachmentDocument>(&attachment)) {
      row.attachments.push_back(
          model::MessageAttachment{model::MessageAttachmentKind::DOCUMENT, document->name, id, std::nullopt});
    }
  }
  if (!message.assistant && !message.mentions.empty()) {
    // Ranges count UTF-16 units; one that splits a surrogate pair cannot equal "@" + a name.
    const std::u16string text = platform::toUtf16(message.text);
    for (const auto& mention : message.mentions) {
      // A mention that fails one of the checks below is left out of the row's mentions, while the
      // text stays as it is.
      const auto capability = knownCapability_ ? knownCapability_(mention.capabilityId) : std::nullopt;
      if (!capability) continue;
      // The end is exclusive: in a text of 10 units, 3 to 10 passes and 3 to 11 does not. The
      // first two tests make both numbers non-negative before they are converted to an unsigned
      // type, and together with the third they keep substr from throwing on a start beyond the
      // text.
      const bool valid = mention.start >= 0 && mention.start < mention.end &&
                         static_cast<std::size_t>(mention.end) <= text.size();
      if (!valid) continue;
      const auto covered = text.substr(static_cast<std::size_t>(mention.start),
                                       static_cast<std::size_t>(mention.end - mention.start));
      // For "ask @Maps now" and a capability named "Maps", the range 4 to 9 covers "@Maps" and is
      // kept. If the capability's present name differs from the text, the mention is dropped.
      if (covered != platform::toUtf16("@" + capability->name)) continue;
      row.mentions.push_back(model::DraftToolMention{*capability, mention.start, mention.end});
    }
  }
  if (stopped) row.replyFinishReason = model::GenerationFinishReason::MANUAL_STOP;
  if (member) row.familyMemberId = message.authorId;
  return row;
}

// Having no text, such a row counts as settled only when its recovery kind is a failure; see
// isSettledReply.
model::ChatMessage endedReplyRow(const std::string& replyId, std::optional<std::int64_t> createdAt,
                                 std::optional<model::GenerationFinishReason> finishReason) {
  model::ChatMessage row = assistantRow(replyId, createdAt);
  row.replyFinishReason = finishReason;
  return row;
}

model::ChatMessage withheldReplyRow(const std::string& replyId, std::optional<std::int64_t> createdAt) {
  model::ChatMessage row = assistantRow(replyId, createdAt);
  row.replyWithheld = true;
  return row;
}

bool isSettledReply(const model::ChatMessage& row) {
  // Searching backwards from position 0 can only match at the very start, so this is a prefix test
  // that does not scan the whole id.
  if (row.id.rfind("agent-", 0) != 0) return false;
  if (row.isCurrentUser || row.isStreaming || row.isTypingPreview || row.replyWithheld) return false;
  // Text alone is enough, whatever the finish reason. A blank reply passes only when its recovery
  // kind is a failure, so a blank row without a recovery kind is not settled.
  if (!platform::isBlank(row.text)) return true;
  const auto kind = row.replyRecoveryKind();
  return kind.has_value() && model::isFailure(*kind);
}

namespace {

// The rows of a page in order: `message` for each stored message, `synthetic` for each withheld
// or ended reply row.
template <class Message, class Synthetic>
void eachHistoryRow(const space::ConversationHistoryPage& page, encryption::ICryptoBox& crypto,
                    const FinishReasonLookup& finishReason, Message&& message, Synthetic&& synthetic) {
  const auto& snapshot = page.snapshot;
  const auto& messages = snapshot.messages;
  std::map<std::string, runner::RunnerTurnStatus> statuses;
  for (const auto& turn : snapshot.turns) statuses[turn.id] = turn.status;
  // Written after the snapshot's turns so that it wins for the same id: a turn that is CANCELLED
  // in the snapshot but FAILED as latestTurn counts as FAILED.
  if (page.latestTurn) statuses[page.latestTurn->id] = page.latestTurn->status;
  auto statusOf = [&](const std::string& turnId) -> std::optional<runner::RunnerTurnStatus> {
    auto it = statuses.find(turnId);
    return it == statuses.end() ? std::nullopt : std::optional(it->second);
  };

  // Points into the page, which outlives this call. Only the latest turn is considered, so an
  // older failed turn gets no ended row.
  const runner::RunnerTurnView* failed =
      page.latestTurn && page.latestTurn->status == runner::RunnerTurnStatus::FAILED ? &*page.latestTurn : nullptr;
  std::ptrdiff_t failedIndex = -1;
  if (failed) {
    // Walks backwards to find the turn's last human message, with a signed index so that the loop
    // can end below 0. If there is none, failedIndex stays -1, matches no message and no ended row
    // is made.
    for (auto i = static_cast<std::ptrdiff_t>(messages.size()) - 1; i >= 0; --i) {
      const auto& stored = messages[static_cast<std::size_t>(i)];
      if (!stored.assistant && stored.turnId == failed->id) {
        failedIndex = i;
        break;
      }
    }
  }

  const bool family = isFamily(snapshot.audience);
  // Unanswered turns, after their last human message: a withdrawn family turn waits for its
  // reply; a personal turn cancelled before any reply came ends stopped as one the person stopped.
  std::set<std::size_t> pending;
  std::set<std::size_t> stoppedBeforeReply;
  {
    std::map<std::string, std::size_t> lastHuman;
    std::set<std::string> answered;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (messages[i].assistant) {
        answered.insert(messages[i].turnId);
      } else {
        lastHuman[messages[i].turnId] = i;
      }
    }
    for (const auto& [turnId, index] : lastHuman) {
      const auto status = statusOf(turnId);
      if (!status || answered.contains(turnId)) continue;
      if (family && WithdrawnTurnStatuses().contains(*status)) pending.insert(index);
      if (!family && *status == runner::RunnerTurnStatus::CANCELLED) stoppedBeforeReply.insert(index);
    }
  }

  // messages and messageIds are matched by index. With 5 messages and 4 ids the fifth gets no row,
  // though it was still counted above when looking for answered turns.
  const std::size_t count = std::min(messages.size(), page.messageIds.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto& stored = messages[i];
    // An unknown turn gives an empty optional, which never equals CANCELLED, so its reply is not
    // marked stopped.
    const bool cancelled = stored.assistant && statusOf(stored.turnId) == runner::RunnerTurnStatus::CANCELLED;
    message(stored, page.messageIds[i], cancelled, family);
    if (pending.contains(i)) {
      // The id is made from the conversation and the turn, not from the human message's own id;
      // the time is borrowed from that message, as there is no reply to take it from.
      synthetic(withheldReplyRow(space::messageObjectId(crypto, snapshot.conversationId, stored.turnId, true),
                                 stored.createdAtMs));
    } else if (stoppedBeforeReply.contains(i)) {
      synthetic(endedReplyRow(space::messageObjectId(crypto, snapshot.conversationId, stored.turnId, true),
                              stored.createdAtMs, model::GenerationFinishReason::MANUAL_STOP));
    } else if (failed && static_cast<std::ptrdiff_t>(i) == failedIndex) {
      // Both an absent lookup and a lookup without an answer end in PROVIDER_FAILURE.
      const auto reason = finishReason ? finishReason(failed->id) : std::nullopt;
      synthetic(endedReplyRow(space::messageObjectId(crypto, snapshot.conversationId, stored.turnId, true),
                              stored.createdAtMs, reason.value_or(model::GenerationFinishReason::PROVIDER_FAILURE)));
    }
  }
}

}  // namespace

std::vector<model::ChatMessage> historyRows(const space::ConversationHistoryPage& page, const RunnerChatRows& rows,
                                            encryption::ICryptoBox& crypto, const FinishReasonLookup& finishReason) {
  std::vector<model::ChatMessage> out;
  out.reserve(page.snapshot.messages.size());
  eachHistoryRow(
      page, crypto, finishReason,
      [&](const runner::RunnerMessage& message, const std::string& messageId, bool stopped, bool family) {
        out.push_back(rows.row(message, messageId, stopped, family));
      },
      [&](model::ChatMessage row) { out.push_back(std::move(row)); });
  return out;
}

// Unlike finishReason, messageRow and madeRow are called without a check, so an empty function
// throws once a row needs it.
std::vector<SharedRow> historyRows(const space::ConversationHistoryPage& page, encryption::ICryptoBox& crypto,
                                   const FinishReasonLookup& finishReason, const MessageRow& messageRow,
                                   const MadeRow& madeRow) {
  std::vector<SharedRow> out;
  out.reserve(page.snapshot.messages.size());
  eachHistoryRow(
      page, crypto, finishReason,
      [&](const runner::RunnerMessage& message, const std::string& messageId, bool stopped, bool family) {
        out.push_back(messageRow(message, messageId, stopped, family));
      },
      [&](model::ChatMessage row) { out.push_back(madeRow(std::move(row))); });
  return out;
}

}  // namespace vorla::chat
