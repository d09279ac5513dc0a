/*
 * Checks the chat row model: cleaned titles, recovery hints, attachments, and the rows made from a
 * reply that is streaming or has just finished. A stream state is turned into a preview row while
 * the reply runs and into a completed row afterwards, and the two conversions treat blocks, text
 * and time differently. Several cases use non-ASCII text or extreme values, because initials,
 * trimming and time formatting depend on them.
 */
#include "shared/model/chat_message.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/model/presentation/avatar_color.hpp"
#include "shared/model/stream_state.hpp"

namespace vorla::model::chat_message_test {
namespace {

TEST(PlainConversationTitleTest, RemovesMarkdownMarkers) {
  // Leading markers are removed repeatedly, then wrapping ones, so "> - _notes_" loses three. A
  // wrapper goes only if its marker does not recur inside and no space touches it, which keeps
  // "**a**b**" and "** spaced **" whole. List numbers have at most three digits and headings at
  // most six hashes. Trimming comes first: "- " is already "-" when markers are looked for, so the
  // dash stays.
  const std::pair<const char*, const char*> cases[] = {
      {"  ## **Weekly plan**  ", "Weekly plan"},
      {"1) item", "item"},
      {"1234. item", "1234. item"},
      {"123. item", "item"},
      {"> - _notes_", "notes"},
      {"***x***", "x"},
      {"**a**b**", "**a**b**"},
      {"** spaced **", "** spaced **"},
      {"*a*b*", "*a*b*"},
      {"**", "**"},
      {"*", "*"},
      {"#Title", "#Title"},
      {"####### Seven", "####### Seven"},
      {"###### Six", "Six"},
      {"   ", ""},
      {"\u2022 bullet", "bullet"},
      {"\u2022bullet", "\u2022bullet"},
      {"`code`", "code"},
      {"__init__", "init"},
      {"- ", "-"},
      {"#\u00a0Title", "#\u00a0Title"},  // the pattern's whitespace is ASCII only
      {"\u3000 Plain \u3000", "Plain"},
      {"**   **", "**   **"},
      {"- **", "**"},
  };
  for (const auto& [title, expected] : cases) {
    SCOPED_TRACE(title);
    EXPECT_EQ(plainConversationTitle(title), expected);
  }
}

GenerationMetadata metadataFinishing(GenerationFinishReason reason) {
  GenerationMetadata metadata;
  metadata.finishReason = reason;
  return metadata;
}

TEST(ChatMessageTest, RecoveryKindPrefersTheGenerationMetadata) {
  ChatMessage message;
  EXPECT_EQ(message.replyRecoveryKind(), std::nullopt);
  // With no metadata, the reason stored on the message itself decides.
  message.replyFinishReason = GenerationFinishReason::MAX_TOKENS;
  EXPECT_EQ(message.replyRecoveryKind(), ReplyRecoveryKind::REPLY_LIMIT_REACHED);
  // Once metadata is present it alone decides: COMPLETED gives no recovery, and there is no fall
  // back to the message's own reason.
  message.generationMetadata = metadataFinishing(GenerationFinishReason::COMPLETED);
  message.replyFinishReason = GenerationFinishReason::MANUAL_STOP;
  EXPECT_EQ(message.replyRecoveryKind(), std::nullopt);
  // The message still says MANUAL_STOP here, so this result can only come from the metadata.
  message.generationMetadata = metadataFinishing(GenerationFinishReason::PROVIDER_BUSY);
  EXPECT_EQ(message.replyRecoveryKind(), ReplyRecoveryKind::PROVIDER_BUSY);
}

TEST(ChatMessageTest, MessageAttachmentComparesAndPrintsThumbnailBytes) {
  MessageAttachment a{MessageAttachment::Kind::IMAGE, std::nullopt, "i1", std::vector<std::uint8_t>{1, 255}};
  MessageAttachment b{MessageAttachment::Kind::IMAGE, std::nullopt, "i1", std::vector<std::uint8_t>{1, 255}};
  EXPECT_EQ(a, b);
  // Bytes print as signed values: 255 appears as 255 - 256 = -1.
  EXPECT_EQ(platform::toText(a), "MessageAttachment(kind=IMAGE, fileName=null, id=i1, thumbnailBytes=[1, -1])");
  MessageAttachment none{MessageAttachment::Kind::DOCUMENT, "a.pdf", "d1", std::nullopt};
  EXPECT_EQ(platform::toText(none), "MessageAttachment(kind=DOCUMENT, fileName=a.pdf, id=d1, thumbnailBytes=null)");
  EXPECT_NE(a, none);
}

TEST(ChatMessageTest, PendingAttachmentsAreEqualByKindAndId) {
  // The two images share only the id. Their bytes and sizes differ, yet they must be equal, while
  // a document with the same id must not be.
  PendingAttachment image1 = pending_attachment::Image{"x", {1}, {2}, 10, 20, {3}};
  PendingAttachment image2 = pending_attachment::Image{"x", {9, 9}, {}, 1, 1, {}};
  PendingAttachment document = pending_attachment::Document{"x", "a.pdf", {1}};
  EXPECT_EQ(image1, image2);
  EXPECT_NE(image1, document);
  EXPECT_EQ(id(document), "x");

  EXPECT_EQ(toMessageAttachment(pending_attachment::Document{"d1", "a.pdf", {1, 2}}),
            (MessageAttachment{MessageAttachment::Kind::DOCUMENT, "a.pdf", "d1", std::nullopt}));
  // The thumbnail is the second byte list, {2}; the first and last lists are not carried over to
  // the message.
  EXPECT_EQ(toMessageAttachment(image1),
            (MessageAttachment{MessageAttachment::Kind::IMAGE, std::nullopt, "x", std::vector<std::uint8_t>{2}}));
}

TEST(ChatMessageTest, ThreadTurnStateTravelsByName) {
  codec::JsonConfig config;
  EXPECT_EQ(codec::ValueCodec<ThreadTurnState>::encode(ThreadTurnState::AWAITING_REVIEW, config),
            codec::Json("AWAITING_REVIEW"));
  EXPECT_EQ(codec::ValueCodec<ThreadTurnState>::decode(codec::Json("ENDED"), config), ThreadTurnState::ENDED);
  // Names are matched case-sensitively, and an unknown name throws instead of falling back to a
  // default.
  EXPECT_THROW(codec::ValueCodec<ThreadTurnState>::decode(codec::Json("ended"), config), std::exception);
}

TEST(StreamStateTest, CompletedMessageKeepsOnlyVisibleBlocks) {
  // Fixes the current zone at 14 hours ahead of UTC, which the formatted time at the end depends
  // on.
  platform::ScopedTimeZoneOverride zone(platform::TimeZone::of("Pacific/Kiritimati"));
  // Of the four blocks, the processing step and the blank thinking block must disappear, and the
  // other two must come through unchanged.
  StreamState state{"c1",
                    {content_block::Processing{ProcessingStage::PROCESSING, std::nullopt, std::nullopt},
                     content_block::Thinking{"  ", false, std::nullopt},
                     content_block::Thinking{"Compare the two", true, 3},
                     content_block::Text{"Hello", true}},
                    true,
                    "Hello",
                    "r1"};
  ChatMessage message = toCompletedAgentMessage(state, "m1", 0, "\u00e9lan");
  EXPECT_EQ(message.id, "m1");
  EXPECT_EQ(message.senderName, "\u00e9lan");
  // The initial is upper-cased as a character, not as a byte: é takes two bytes in UTF-8.
  EXPECT_EQ(message.senderInitials, "\u00c9");
  EXPECT_EQ(message.text, "Hello");
  // A timestamp of 0 gives no time text rather than a date in 1970.
  EXPECT_EQ(message.formattedTimestamp, "");
  EXPECT_EQ(message.avatarColorHex, avatarColorHex("\u00e9lan"));
  EXPECT_FALSE(message.isTypingPreview);
  EXPECT_FALSE(message.isStreaming);
  EXPECT_EQ(message.contentBlocks, (std::vector<ContentBlock>{content_block::Thinking{"Compare the two", true, 3},
                                                              content_block::Text{"Hello", true}}));
  EXPECT_EQ(toCompletedAgentMessage(state, "m1", 0, "").senderInitials, "");

  std::int64_t longAgo = 981'188'700'000;  // 2001-02-03T08:25:00Z
  // 08:25 UTC plus 14 hours is 22:25 on the same day.
  EXPECT_EQ(toCompletedAgentMessage(state, "m1", longAgo, "A").formattedTimestamp, "Feb 3, 2001 at 10:25 PM");
}

TEST(StreamStateTest, PreviewRowStandsForTheReplyInFlight) {
  StreamState empty{std::nullopt, {}, false, "", std::nullopt};
  ChatMessage preview = toPreviewChatMessage(empty, "");
  // Starts from a default row, so every field not set below must also be left at its default by
  // the preview.
  ChatMessage expected;
  expected.id = "agent-streaming";
  // Without a reply id the row gets a fixed id; with one, the id is built from it, as "agent-r9"
  // below.
  expected.text = "Preparing...";
  // The largest 64-bit value, so no other row's timestamp can be later.
  expected.timestamp = 9223372036854775807;
  expected.avatarColorHex = "#5C6BC0";
  expected.isTypingPreview = true;
  expected.isStreaming = true;
  EXPECT_EQ(preview, expected);

  // The text is only whitespace, which counts as no text. Because a block is present, the row
  // shows an empty text and not the "Preparing..." placeholder.
  StreamState processing{std::nullopt,
                         {content_block::Processing{ProcessingStage::READING_IMAGE, std::nullopt, std::nullopt}},
                         false,
                         " \n ",
                         "r9"};
  preview = toPreviewChatMessage(processing, "Vorla");
  EXPECT_EQ(preview.id, "agent-r9");
  EXPECT_EQ(preview.text, "");
  EXPECT_EQ(preview.senderInitials, "V");
  EXPECT_EQ(preview.contentBlocks, processing.contentBlocks);

  processing.aggregateText = "Partial";
  EXPECT_EQ(toPreviewChatMessage(processing, "Vorla").text, "Partial");
}

TEST(StreamStateTest, StatesDifferingOnlyInReplyIdAreNotEqual) {
  // Everything but the reply id is the same, so a comparison that left it out would treat two
  // replies as one state.
  StreamState a{std::nullopt, {}, false, "", "r1"};
  StreamState b = a;
  b.replyId = "r2";
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vorla::model::chat_message_test
