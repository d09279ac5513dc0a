#pragma once
// The rows the chat screens show: a conversation's messages (ChatMessage), the chat list's rows
// (ChatListItem), attachments of a row and of the composer, and a conversation's turn state.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shared/model/agent_tool/draft_tool_mention.hpp"
#include "shared/model/attachment_context.hpp"
#include "shared/model/content_block.hpp"
#include "shared/model/feedback.hpp"
#include "shared/model/generation_metadata.hpp"

namespace vorla::model {

enum class MessageAttachmentKind { IMAGE, DOCUMENT };
BOOST_DESCRIBE_ENUM(MessageAttachmentKind, IMAGE, DOCUMENT)

// An attachment shown with a sent message. An image carries its id and thumbnail, a document
// its id and file name. Thumbnails compare by content.
struct MessageAttachment {
  using Kind = MessageAttachmentKind;

  Kind kind = Kind::IMAGE;
  std::optional<std::string> fileName;
  std::optional<std::string> id;
  std::optional<std::vector<std::uint8_t>> thumbnailBytes;

  // The thumbnail prints as signed byte values: [1, -1].
  std::string toText() const;
  bool operator==(const MessageAttachment&) const = default;
};

// Attachments waiting in the composer. They are identified by id: two are equal when they are
// the same kind with the same id, whatever their bytes.
namespace pending_attachment {

struct Image {
  std::string id;
  std::vector<std::uint8_t> bytes;  // the image file as sent
  std::vector<std::uint8_t> thumbnailBytes;
  std::int32_t widthPx = 0;
  std::int32_t heightPx = 0;
  std::vector<std::uint8_t> recognitionBytes;  // the image as given to text recognition

  std::string toText() const;
  bool operator==(const Image& other) const { return id == other.id; }
};

struct Document {
  std::string id;
  std::string fileName;
  std::vector<std::uint8_t> bytes;

  std::string toText() const;
  bool operator==(const Document& other) const { return id == other.id; }
};

}  // namespace pending_attachment

using PendingAttachment = std::variant<pending_attachment::Image, pending_attachment::Document>;

const std::string& id(const PendingAttachment& attachment);
// What the sent message shows for the attachment.
MessageAttachment toMessageAttachment(const PendingAttachment& attachment);

// One row of a conversation: a message of the user, the assistant or a family member, the live
// preview of a reply, or a divider. Every producer gives all fields.
struct ChatMessage {
  std::string id;
  std::string senderName;
  std::string senderInitials;
  std::string text;  // Markdown for replies
  std::int64_t timestamp = 0;  // milliseconds since the epoch
  bool isCurrentUser = false;
  std::string formattedTimestamp;
  std::string avatarColorHex;  // "#" and six hex digits, or empty
  bool isTypingPreview = false;
  std::vector<ContentBlock> contentBlocks;
  bool isStreaming = false;
  std::vector<std::string> capabilityIds;
  std::vector<DraftToolMention> mentions;
  std::vector<MessageAttachment> attachments;
  std::vector<ImageAttachmentContext> imageContexts;
  std::vector<DocumentAttachmentContext> documentContexts;
  bool isDivider = false;  // the compaction marker
  std::optional<std::string> summaryText;
  std::optional<std::int64_t> compactedThroughTimestamp;
  std::optional<GenerationMetadata> generationMetadata;
  std::optional<HumanRating> humanRating;
  std::optional<ResponseReport> responseReport;
  bool isResponseReviewEligible = false;
  bool isResponseReportEligible = false;
  bool deliveryFailed = false;
  std::optional<GenerationFinishReason> replyFinishReason;  // for replies without generation metadata
  bool replyWithheld = false;
  std::optional<std::string> familyMemberId;

  // From the generation metadata's finish reason when there is metadata, else from
  // replyFinishReason; absent for a completed reply or no reason at all.
  std::optional<ReplyRecoveryKind> replyRecoveryKind() const;

  bool operator==(const ChatMessage&) const = default;
};
BOOST_DESCRIBE_STRUCT(ChatMessage, (),
                      (id, senderName, senderInitials, text, timestamp, isCurrentUser, formattedTimestamp,
                       avatarColorHex, isTypingPreview, contentBlocks, isStreaming, capabilityIds, mentions,
                       attachments, imageContexts, documentContexts, isDivider, summaryText,
                       compactedThroughTimestamp, generationMetadata, humanRating, responseReport,
                       isResponseReviewEligible, isResponseReportEligible, deliveryFailed, replyFinishReason,
                       replyWithheld, familyMemberId))

enum class ThreadActivity { IDLE, REPLYING, NEEDS_YOU, UNREAD };
BOOST_DESCRIBE_ENUM(ThreadActivity, IDLE, REPLYING, NEEDS_YOU, UNREAD)

// Travels in JSON as its exact entry name (serial name "model.ThreadTurnState"); any other
// text fails the record that carries it.
enum class ThreadTurnState { GENERATING, AWAITING_REVIEW, FAILED, ENDED };
BOOST_DESCRIBE_ENUM(ThreadTurnState, GENERATING, AWAITING_REVIEW, FAILED, ENDED)

struct ChatListItem {
  std::string id;
  std::string name;
  std::int64_t lastActivityAt = 0;
  std::string formattedLastActivity;
  std::optional<std::int64_t> pinnedAt;
  bool isShared = false;
  std::vector<std::string> noteIds;
  std::optional<std::string> agentLinkId;
  ThreadActivity activity = ThreadActivity::IDLE;
  bool isMyTurn = false;
  bool isAwaitingMyReview = false;
  bool titleFollows = false;  // provisional title; a generated one is still to come

  bool isPinned() const { return pinnedAt.has_value(); }
  // The name is empty or white space only.
  bool isUntitled() const;
  // Untitled while a title is on its way: being regenerated (`isRetitling`), the chat is
  // replying, or the record says a generated title follows.
  bool isTitlePending(bool isRetitling) const;
  bool isAgentConversation() const { return agentLinkId.has_value(); }

  bool operator==(const ChatListItem&) const = default;
};
BOOST_DESCRIBE_STRUCT(ChatListItem, (),
                      (id, name, lastActivityAt, formattedLastActivity, pinnedAt, isShared, noteIds, agentLinkId,
                       activity, isMyTurn, isAwaitingMyReview, titleFollows))

// A conversation title reduced to plain display text: Markdown heading, quote, bullet and
// list markers and emphasis wrappers removed.
std::string plainConversationTitle(std::string_view title);

}  // namespace vorla::model
