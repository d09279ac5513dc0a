/*
 * Covers the pairing of a finished reply with the question it answers, the flags on rows derived
 * from that pairing, and the Markdown transcript of a conversation. buildResponseExchange finds
 * the reply by id, looks back past dividers to the row it answers, and gives nothing unless both
 * qualify. withResponseReviewEligibility has to agree with it: a row's report flag is set exactly
 * when an exchange can be built for its id. The review flag is stricter and leaves out failed
 * replies.
 */
#include "shared/model/presentation/response_exchange.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text/utf16.hpp"

namespace vorla::model::response_exchange_test {
namespace {

namespace cb = content_block;

ChatMessage question(std::string id, std::string text) {
  ChatMessage row;
  row.id = std::move(id);
  row.senderName = "You";
  row.text = std::move(text);
  row.isCurrentUser = true;
  return row;
}

// The generation metadata is what makes this row a finished reply; tests reset it to get one that
// does not qualify.
ChatMessage reply(std::string id, std::string text) {
  ChatMessage row;
  row.id = std::move(id);
  row.senderName = "Vorla";
  row.text = std::move(text);
  GenerationMetadata metadata;
  metadata.generationId = "g";
  row.generationMetadata = metadata;
  return row;
}

// Has neither text nor metadata, so the finish reason alone can make it qualify.
ChatMessage failedReply(std::string id) {
  ChatMessage row = reply(std::move(id), "");
  row.generationMetadata.reset();
  row.replyFinishReason = GenerationFinishReason::PROVIDER_FAILURE;
  return row;
}

ChatMessage divider() {
  ChatMessage row;
  row.id = "system-1";
  row.isDivider = true;
  row.text = "Conversation compacted";
  return row;
}

TEST(ResponseExchangeTest, TruncationKeepsTheEndBehindTheMarker) {
  // Exactly at the limit, so it comes back unchanged; one more unit in front forces the cut.
  std::string exact(12000, 'q');
  EXPECT_EQ(truncateExchangeText(exact, 12000), exact);
  std::string longer = "x" + exact;
  std::string cut = truncateExchangeText(longer, 12000);
  EXPECT_EQ(platform::utf16Length(cut), 12000u);
  // The marker with its line break takes 23 units, which leaves 12000 - 23 = 11977 for the tail.
  EXPECT_EQ(cut, "[Earlier text omitted]\n" + std::string(11977, 'q'));

  // The tail would start on the low half of a pair: that half goes, one unit short.
  std::string paired = std::string(12000 - 11977, 'x') + "\U0001F600" + std::string(11976, 'q');
  std::string pairCut = truncateExchangeText(paired, 12000);
  EXPECT_EQ(pairCut, "[Earlier text omitted]\n" + std::string(11976, 'q'));
  EXPECT_EQ(platform::utf16Length(pairCut), 11999u);

  try {
    // A cut would need the marker's 23 units, more than the limit of 10, so the call throws
    // instead of returning a text over the limit.
    truncateExchangeText("longer than ten", 10);
    ADD_FAILURE() << "a limit below the marker's length must not cut";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Failed requirement.");
  }
  // A text that already fits is returned before the limit is compared with the marker, so even 0
  // is accepted here.
  EXPECT_EQ(truncateExchangeText("", 0), "");
}

TEST(ResponseExchangeTest, FindsTheQuestionBehindDividers) {
  std::vector<ChatMessage> rows = {question("human-1", "What is up?"), divider(), reply("agent-1", "All good.")};
  EXPECT_EQ(buildResponseExchange(rows, "agent-1"), (ResponseExchange{"What is up?", "All good."}));
  // An id that is not in the list gives nothing, and neither does a reply with no row, or only a
  // divider, above it.
  EXPECT_EQ(buildResponseExchange(rows, "agent-9"), std::nullopt);
  EXPECT_EQ(buildResponseExchange({reply("agent-1", "Top")}, "agent-1"), std::nullopt);
  EXPECT_EQ(buildResponseExchange({divider(), reply("agent-1", "Top")}, "agent-1"), std::nullopt);
}

TEST(ResponseExchangeTest, OnlyFinishedRepliesToPlainQuestionsQualify) {
  ChatMessage noMetadata = reply("agent-1", "Hi");
  noMetadata.generationMetadata.reset();
  ChatMessage streaming = reply("agent-1", "Hi");
  streaming.isStreaming = true;
  ChatMessage withAttachment = reply("agent-1", "Hi");
  withAttachment.attachments.push_back(MessageAttachment{});
  ChatMessage questionWithImage = question("human-1", "look");
  questionWithImage.attachments.push_back(MessageAttachment{});
  // Neither the user's own row nor marked with a family member, so it does not count as a
  // question.
  ChatMessage otherPersonNoMember = question("human-1", "hey");
  otherPersonNoMember.isCurrentUser = false;

  const std::vector<std::vector<ChatMessage>> refused = {
      {question("human-1", "q"), noMetadata},
      {question("human-1", "q"), streaming},
      {question("human-1", "q"), withAttachment},
      {questionWithImage, reply("agent-1", "Hi")},
      {otherPersonNoMember, reply("agent-1", "Hi")},
      {question("human-1", "  "), reply("agent-1", "Hi")},
  };
  // Each pair breaks a single condition, so a refusal points to that condition. The last one has a
  // question of blanks only.
  for (const auto& rows : refused) EXPECT_EQ(buildResponseExchange(rows, "agent-1"), std::nullopt);
}

TEST(ResponseExchangeTest, FailuresAndFamilyQuestions) {
  // A failed reply has no text to quote, so a fixed sentence with the reason's code stands in for
  // the answer. The code is provider_failed, not the enumerator's name.
  EXPECT_EQ(buildResponseExchange({question("human-1", "q"), failedReply("agent-1")}, "agent-1"),
            (ResponseExchange{"q", "The reply failed: provider_failed"}));
  // An interruption is no failure: without text the reply does not qualify.
  ChatMessage stopped = failedReply("agent-1");
  stopped.replyFinishReason = GenerationFinishReason::MANUAL_STOP;
  EXPECT_EQ(buildResponseExchange({question("human-1", "q"), stopped}, "agent-1"), std::nullopt);

  // The text of another member's question must not reach the exchange: a fixed notice takes its
  // place. If the reply to it failed as well, there is no exchange at all.
  ChatMessage family = question("human-1", "private question");
  family.isCurrentUser = false;
  family.familyMemberId = "member-2";
  EXPECT_EQ(buildResponseExchange({family, reply("agent-1", "Answer")}, "agent-1"),
            (ResponseExchange{"[Another family member\u2019s question, not included]", "Answer"}));
  EXPECT_EQ(buildResponseExchange({family, failedReply("agent-1")}, "agent-1"), std::nullopt);
}

TEST(ResponseExchangeTest, EligibilityIsSetOnEveryRow) {
  ChatMessage preview = reply("agent-streaming", "typing");
  preview.isTypingPreview = true;
  preview.isStreaming = true;
  std::vector<ChatMessage> rows = {question("human-1", "q"), reply("agent-1", "a"), question("human-2", "q2"),
                                   failedReply("agent-2"), preview};
  // The flag must be recomputed for every row, not merely switched on where it applies.
  rows[0].isResponseReportEligible = true;  // wrong before: corrected
  auto marked = withResponseReviewEligibility(rows);
  ASSERT_EQ(marked.size(), rows.size());
  // Pairs of review and report flag. The failed reply can be reported but not reviewed, and the
  // typing preview gets neither although it has text and metadata.
  const std::pair<bool, bool> expected[] = {{false, false}, {true, true}, {false, false}, {false, true}, {false, false}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(marked[i].isResponseReviewEligible, expected[i].first);
    EXPECT_EQ(marked[i].isResponseReportEligible, expected[i].second);
    // Putting the two old flags back and comparing whole rows catches a change to any other field.
    ChatMessage unchangedOtherwise = marked[i];
    unchangedOtherwise.isResponseReviewEligible = rows[i].isResponseReviewEligible;
    unchangedOtherwise.isResponseReportEligible = rows[i].isResponseReportEligible;
    EXPECT_EQ(unchangedOtherwise, rows[i]);
  }
}

TEST(ResponseExchangeTest, EachRowsReportFlagIsWhetherItsExchangeCanBeBuilt) {
  ChatMessage divider;
  // Another id than the divider above uses, so it is the flag that makes the row be passed over.
  divider.id = "divider-1";
  divider.isDivider = true;
  ChatMessage family = question("human-3", "private question");
  family.isCurrentUser = false;
  family.familyMemberId = "member-2";
  ChatMessage withImage = question("human-5", "look");
  withImage.attachments.push_back(MessageAttachment{MessageAttachment::Kind::IMAGE, std::nullopt, "i", std::nullopt});
  // A divider between a question and its reply; a family question; a failure after a reply; a
  // question with an image; and a later row repeating an earlier reply's id.
  const std::vector<ChatMessage> rows = {question("human-1", "q"),  divider,
                                         reply("agent-1", "a"),     family,
                                         reply("agent-3", "b"),     failedReply("agent-4"),
                                         withImage,                 reply("agent-5", "c"),
                                         question("human-6", "q6"), reply("agent-1", "again"),
                                         reply("agent-7", "d")};
  const auto marked = withResponseReviewEligibility(rows);
  ASSERT_EQ(marked.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].id + " at " + std::to_string(i));
    // The exchange is looked up by id, which finds the first row with that id. Row 9 repeats
    // agent-1 and is therefore judged by row 2.
    EXPECT_EQ(marked[i].isResponseReportEligible, buildResponseExchange(rows, rows[i].id).has_value());
  }
  // The loop would also pass if both functions refused everything, so these rows fix the actual
  // answers.
  EXPECT_TRUE(marked[2].isResponseReportEligible);    // across the divider
  EXPECT_TRUE(marked[4].isResponseReportEligible);    // the family question
  EXPECT_FALSE(marked[5].isResponseReportEligible);   // a failure answering a reply
  EXPECT_FALSE(marked[7].isResponseReportEligible);   // the question has an image
  EXPECT_TRUE(marked[9].isResponseReportEligible);    // judged as the first row of its id
  EXPECT_FALSE(marked[10].isResponseReportEligible);  // answers a reply
}

TEST(ResponseExchangeTest, TranscriptShowsAttachmentsTextsAndToolUses) {
  // An attachment without a file name is listed by its kind, and the empty text adds no blank line
  // after it.
  ChatMessage image = question("human-1", "");
  image.attachments.push_back(MessageAttachment{MessageAttachment::Kind::IMAGE, std::nullopt, "i", std::nullopt});
  EXPECT_EQ(buildConversationTranscript({image}), "**You:**\n*Attached: image*");

  ChatMessage document = question("human-2", "  Read this  ");
  document.attachments.push_back(MessageAttachment{MessageAttachment::Kind::DOCUMENT, "a.pdf", "d", std::nullopt});
  ChatMessage answer = reply("agent-2", "ignored when blocks exist");
  // The blocks replace the row's own text. The thought and the blank text leave no trace, texts
  // are trimmed, and a tool is named by its summary or, as with t1, by its tool name when it has
  // none.
  answer.contentBlocks = {cb::Thinking{"hmm", false, 5}, cb::Text{" Found it. ", false},
                          cb::ToolUse{"t1", "web_search", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                      ToolUseStatus::COMPLETED},
                          cb::ToolUse{"t2", "get_weather", "Checked the weather", std::nullopt, std::nullopt,
                                      std::nullopt, ToolUseStatus::COMPLETED},
                          cb::Text{"  ", false}};
  // Blocks exist but none can be shown, so the whole row is left out; its text is not used as a
  // fallback.
  ChatMessage onlyThinking = reply("agent-3", "text");
  onlyThinking.contentBlocks = {cb::Thinking{"hmm", false, std::nullopt}};
  // isTypingPreview is not set here, so the id alone keeps this row out of the transcript.
  ChatMessage preview = reply("agent-streaming", "typing");
  // Of the five rows two remain: the divider, the reply with only a thought and the preview
  // produce neither a heading nor a gap.
  EXPECT_EQ(buildConversationTranscript({document, divider(), answer, onlyThinking, preview}),
            "**You:**\n*Attached: a.pdf*\n\nRead this\n\n"
            "**Vorla:**\nFound it.\n\n*Used web_search*\n\n*Used Checked the weather*");
  EXPECT_EQ(buildConversationTranscript({}), "");
}

}  // namespace
}  // namespace vorla::model::response_exchange_test
