/*
 * Checks how stored message rows and their events become the chat rows a reader sees. Events are
 * matched to messages by id, put in time order, and read according to the message's role: text,
 * mentions and attachments for a person, replayed blocks and reply facts for the agent, a divider
 * for the system. Later tests cover attachment contexts, which may be stored whole or split into
 * fragments that must be joined first. Much of the code sets out which bad input is dropped
 * quietly and which fails the whole mapping.
 */
#include "shared/model/presentation/chat_messages.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/json/json_error.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/model/presentation/attachment_contexts.hpp"

namespace vorla::model::chat_messages_test {
namespace {

using codec::Json;
namespace cb = content_block;

// Has the length and digits a blob reference requires, so tests that expect a failure can break
// another rule.
const std::string kBlobId(64, 'b');

// Builds stored rows with short defaults and runs the mapping with a fixed clock, fixed names and
// UTC, so results do not depend on the machine.
class ChatMessagesTest : public ::testing::Test {
 protected:
  // The clock stands an hour after the default creation time, on the same day, so default rows
  // show a time without a date.
  ChatMessagesTest() : clock_(platform::parseInstant("2024-01-18T10:00:00Z")) {}

  dto::MessageRow message(std::string id, std::string role, std::string createdAt = "2024-01-18T09:00:00Z") {
    return dto::MessageRow{std::move(id), "c1", std::nullopt, std::move(role), std::move(createdAt)};
  }

  // The payload is given as JSON text and parsed here, so a typing error in a test throws in this
  // helper, before the mapping runs.
  dto::EventRow event(std::string messageId, std::string type, const std::string& payload,
                      std::string createdAt = "2024-01-18T09:00:00Z") {
    return dto::EventRow{"e" + std::to_string(++nextEventId_), std::move(messageId), std::move(type),
                         Json::parse(payload), std::move(createdAt)};
  }

  std::vector<ChatMessage> build(const std::vector<dto::MessageRow>& messages, const std::vector<dto::EventRow>& events) {
    return buildChatMessages(messages, events, "You", "Vorla", clock_, platform::TimeZone::utc());
  }

  // The single row of one message with these events.
  std::optional<ChatMessage> only(const std::string& role, const std::vector<dto::EventRow>& events) {
    // The message id "m" is fixed, so events passed in must use it to be matched.
    auto rows = build({message("m", role)}, events);
    if (rows.empty()) return std::nullopt;
    // A non-fatal check, because the fatal form returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(rows.size(), 1u);
    return rows.front();
  }

  // Wraps one text event in a human message. If no row comes back the expectation fails, and an
  // empty row is returned so the caller can go on without reading an empty optional.
  ChatMessage userRow(const std::string& textPayload) {
    auto row = only("human", {event("m", "text", textPayload)});
    EXPECT_TRUE(row.has_value());
    return row.value_or(ChatMessage{});
  }

  platform::ManualWallClock clock_;
  // The framework builds a new fixture for each test, so numbering starts again at e1 every time.
  int nextEventId_ = 0;
};

TEST_F(ChatMessagesTest, RowsFollowMessageOrderAndRoles) {
  // Roles match exactly: "Human" with a capital is as unknown as "tool".
  std::vector<dto::MessageRow> messages = {message("1", "human"), message("2", "agent"), message("3", "system"),
                                           message("4", "tool"),  message("5", "Human"), message("6", "human")};
  // The events for message 2 come before the one for message 1, yet the rows must follow the order
  // of the messages.
  std::vector<dto::EventRow> events = {
      event("2", "text_delta", R"({"text":"Hello"})"),
      event("2", "result", "{}"),
      event("1", "text", R"({"text":"Hi"})"),
      event("3", "compaction", R"({"label":"  ","summary":"so far","compacted_through":"1700"})"),
      event("4", "text", R"({"text":"tool"})"),
      event("5", "text", R"({"text":"shout"})"),
  };
  auto rows = build(messages, events);
  ASSERT_EQ(rows.size(), 3u);  // 4 and 5 have unknown roles, 6 has no events

  // Row ids are the role and the message id joined by a dash.
  EXPECT_EQ(rows[0].id, "human-1");
  EXPECT_EQ(rows[0].senderName, "You");
  EXPECT_EQ(rows[0].senderInitials, "Y");
  EXPECT_EQ(rows[0].text, "Hi");
  EXPECT_TRUE(rows[0].isCurrentUser);
  // 09:00 UTC on January 18, 2024, in milliseconds.
  EXPECT_EQ(rows[0].timestamp, 1705568400000);
  EXPECT_EQ(rows[0].formattedTimestamp, "9:00 AM");

  EXPECT_EQ(rows[1].id, "agent-2");
  EXPECT_EQ(rows[1].senderName, "Vorla");
  EXPECT_EQ(rows[1].text, "Hello");
  EXPECT_FALSE(rows[1].isCurrentUser);
  // The flag is false because the result event closed the text; without it the block would still
  // count as streaming.
  EXPECT_EQ(rows[1].contentBlocks, (std::vector<ContentBlock>{cb::Text{"Hello", false}}));

  EXPECT_EQ(rows[2].id, "system-3");
  EXPECT_TRUE(rows[2].isDivider);
  // The stored label is only spaces, so the standard wording replaces it.
  EXPECT_EQ(rows[2].text, "Conversation compacted");
  EXPECT_EQ(rows[2].summaryText, "so far");
  // The boundary is stored as text and read as a number.
  EXPECT_EQ(rows[2].compactedThroughTimestamp, 1700);
  // A divider has no sender, so name, time and colour all stay empty.
  EXPECT_EQ(rows[2].senderName, "");
  EXPECT_EQ(rows[2].formattedTimestamp, "");
  EXPECT_EQ(rows[2].avatarColorHex, "");
}

TEST_F(ChatMessagesTest, DividerNeedsACompactionAndReadsItsBoundaryAsDigits) {
  // A system message without a compaction event gives no row at all.
  EXPECT_EQ(only("system", {event("m", "text", R"({"text":"x"})")}), std::nullopt);
  auto row = only("system", {event("m", "compaction", R"({"label":"Earlier chat","compacted_through":"12ab"})")});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text, "Earlier chat");
  EXPECT_EQ(row->summaryText, "");
  // "12ab" is not read as 12: the text must be a number as a whole, otherwise there is no
  // boundary.
  EXPECT_EQ(row->compactedThroughTimestamp, std::nullopt);
}

TEST_F(ChatMessagesTest, CapabilityIdsAreDistinctStringsAndAtMostThree) {
  // Repeats are removed before the limit of three applies. Cutting first would leave a, b, a and
  // so lose c.
  EXPECT_EQ(userRow(R"({"text":"x","capabilityIds":["a","b","a","c","d"]})").capabilityIds,
            (std::vector<std::string>{"a", "b", "c"}));
  // Entries that are not strings are skipped, not converted, and the rest of the list still
  // counts.
  EXPECT_EQ(userRow(R"({"text":"x","capabilityIds":[1,"a",null,["b"]]})").capabilityIds,
            std::vector<std::string>{"a"});
  EXPECT_TRUE(userRow(R"({"text":"x","capabilityIds":"a"})").capabilityIds.empty());
  // An attachment alone is enough for a row, even with no text event to read text, capabilities or
  // mentions from.
  auto noText = only("human", {event("m", "attachment_image", R"({"attachmentId":"i1"})")});
  ASSERT_TRUE(noText);
  EXPECT_EQ(noText->text, "");
  EXPECT_TRUE(noText->capabilityIds.empty());
  EXPECT_TRUE(noText->mentions.empty());
}

TEST_F(ChatMessagesTest, MentionsMustCoverTheirNameAndAKeptCapability) {
  // The span 0 to 5 covers "@Mail": the sign counts and the end is exclusive.
  const std::string mailMention = R"({"capability":{"id":"a","name":"Mail","detail":""},"start":0,"end":5})";
  struct Case {
    const char* text;
    const char* capabilityIds;
    std::string mentions;
    bool kept;
  };
  // Only the first row meets every condition: the span lies within the text, matches "@" and the
  // name exactly, and the capability is among the ids kept. In the fourth row the span fits, but
  // its id is fourth in the list and was cut by the limit of three.
  const Case cases[] = {
      {"@Mail hi", R"(["a"])", "[" + mailMention + "]", true},
      {"@mail hi", R"(["a"])", "[" + mailMention + "]", false},
      {"@Mai", R"(["a"])", "[" + mailMention + "]", false},                   // end beyond the text
      {"@Mail hi", R"(["x","y","z","a"])", "[" + mailMention + "]", false},   // a is the fourth id
      {"@Mail hi", R"(["a"])", mailMention, false},                           // not a list
      {"@Mail hi", R"(["a"])", R"([{"capability":{"id":"a","name":"Mail","detail":""},"start":0}])", false},
      {"@Mail hi", R"(["a"])", R"([{"capability":{"id":"a","name":"Mail","detail":"","x":1},"start":0,"end":5}])",
       false},  // strict decoding: an unknown key fails the list
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + std::string(" ") + c.mentions);
    // The payload is built as JSON values, so the text needs no escaping by hand.
    Json payload = Json::object();
    payload["text"] = c.text;
    payload["capabilityIds"] = Json::parse(c.capabilityIds);
    payload["mentions"] = Json::parse(c.mentions);
    ChatMessage row = userRow(payload.dump());
    // A mention that fails is only left out; the helper still expects the row itself.
    EXPECT_EQ(row.mentions.size(), c.kept ? 1u : 0u);
  }
}

TEST_F(ChatMessagesTest, MentionSpanCountsUtf16UnitsAndNeverSplitsACharacter) {
  // "😀" takes two units: "@Mail" then starts at 3.
  std::string payload =
      R"({"text":"😀 @Mail","capabilityIds":["a"],"mentions":[)"
      R"({"capability":{"id":"a","name":"Mail","detail":""},"start":3,"end":8},)"
      R"({"capability":{"id":"a","name":"Mail","detail":""},"start":1,"end":6}]})";
  // The emoji takes units 0 and 1 and the space unit 2, so "@Mail" covers 3 to 8. The second span
  // starts at 1, in the middle of the emoji.
  ChatMessage row = userRow(payload);
  // Only the bad span is dropped. That differs from a decoding error, which loses the whole list.
  ASSERT_EQ(row.mentions.size(), 1u);
  EXPECT_EQ(row.mentions[0].start, 3);
}

TEST_F(ChatMessagesTest, UserAttachmentsAreInTimeOrder) {
  // The document is listed first but is one second later than the image, so the two must change
  // places.
  auto row = only("human", {
                               event("m", "text", R"({"text":"see"})"),
                               event("m", "attachment_document", R"({"attachmentId":"d1","fileName":"a.pdf"})",
                                     "2024-01-18T09:00:02Z"),
                               event("m", "attachment_image", R"({"attachmentId":" "})", "2024-01-18T09:00:01Z"),
                           });
  ASSERT_TRUE(row);
  ASSERT_EQ(row->attachments.size(), 2u);
  // A blank attachment id is read as no id, and the attachment itself is kept.
  EXPECT_EQ(row->attachments[0], (MessageAttachment{MessageAttachment::Kind::IMAGE, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(row->attachments[1], (MessageAttachment{MessageAttachment::Kind::DOCUMENT, "a.pdf", "d1", std::nullopt}));
}

TEST_F(ChatMessagesTest, AgentEventsReplayInTimeOrderWithStableTies) {
  // The events are shuffled on purpose. b1 and b2 share a time and must keep their given order,
  // which needs a stable sort; the time that cannot be read sorts before all the others.
  auto row = only("agent", {
                               event("m", "text_delta", R"({"text":"c"})", "2024-01-18T09:00:03Z"),
                               event("m", "text_delta", R"({"text":"a"})", "2024-01-18T09:00:01Z"),
                               event("m", "text_delta", R"({"text":"b1"})", "2024-01-18T09:00:02Z"),
                               event("m", "text_delta", R"({"text":"b2"})", "2024-01-18T09:00:02Z"),
                               event("m", "text_delta", R"({"text":"0"})", "not a time"),
                           });
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text, "0ab1b2c");
}

TEST_F(ChatMessagesTest, RepliesWithNothingVisibleGiveNoRow) {
  // Makes new events on each call, so the second use does not share event ids with the first.
  auto thinking = [&] {
    return std::vector<dto::EventRow>{event("m", "thinking_start", "{}"),
                                      event("m", "thinking_delta", R"({"text":"Weighing the options"})"),
                                      event("m", "thinking_stop", R"({"duration_ms":1200})")};
  };
  // Thinking alone, even when finished, is not a visible reply.
  EXPECT_EQ(only("agent", thinking()), std::nullopt);
  EXPECT_EQ(only("agent", {event("m", "generation_metadata", R"({"generation_id":"g"})")}), std::nullopt);

  auto withText = thinking();
  withText.push_back(event("m", "text_delta", R"({"text":"Go left."})"));
  withText.push_back(event("m", "result", "{}"));
  auto row = only("agent", withText);
  ASSERT_TRUE(row);
  // Once there is text, the same thinking is shown too, with the duration taken from its stop
  // event.
  EXPECT_EQ(row->contentBlocks,
            (std::vector<ContentBlock>{cb::Thinking{"Weighing the options", false, 1200}, cb::Text{"Go left.", false}}));

  // The thinking consists of a bare heading and nothing else, so it gives no block.
  auto placeholder = std::vector<dto::EventRow>{event("m", "thinking_delta", R"({"text":"**Thinking:**"})"),
                                                event("m", "text_delta", R"({"text":"Hi"})")};
  // Without the closing result the text is still streaming.
  row = only("agent", placeholder);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->contentBlocks, (std::vector<ContentBlock>{cb::Text{"Hi", true}}));
}

TEST_F(ChatMessagesTest, ResearchShowsAsTheWebSearch) {
  auto row = only("agent", {event("m", "tool_use_start", R"({"name":"research","id":"t1"})"),
                            event("m", "tool_result", R"({"tool_use_id":"t1","content":"found"})")});
  ASSERT_TRUE(row);
  // The tool call and its result, linked by the id t1, make one block, not two.
  ASSERT_EQ(row->contentBlocks.size(), 1u);
  // The stored name stays "research"; only the row shows the other name. std::get would throw if
  // the block were of another kind.
  EXPECT_EQ(std::get<cb::ToolUse>(row->contentBlocks[0]).toolName, "web_search");
}

TEST_F(ChatMessagesTest, ReplyFactsComeFromTheFirstEventOfEachType) {
  // A complete set of metadata, used below for both the second metadata event and the quality
  // event.
  const std::string metadata =
      R"({"generation_id":"g1","model_id":"m","model_display_name":"M","response_style":"balanced","generated_at":5})";
  // For each type only the first event is looked at: the rating stays up although a later one says
  // down.
  auto row = only("agent", {
                               event("m", "text_delta", R"({"text":"Hi"})"),
                               event("m", "generation_metadata", R"({"generation_id":"broken"})"),
                               event("m", "generation_metadata", metadata),
                               event("m", "generation_quality", metadata),
                               event("m", "human_rating", R"({"value":"up","rated_at":"1700"})"),
                               event("m", "human_rating", R"({"value":"down","rated_at":"1800"})"),
                               event("m", "response_report",
                                     R"({"reason":"outdated","submitted_at":9,"identifier":"r1","url":"https://r"})"),
                           });
  ASSERT_TRUE(row);
  // The first metadata event does not read: the quality event is tried, not the second metadata.
  ASSERT_TRUE(row->generationMetadata);
  EXPECT_EQ(row->generationMetadata->generationId, "g1");
  // The time of the rating is stored as text and read as a number.
  EXPECT_EQ(row->humanRating, (HumanRating{HumanRatingValue::UP, 1700}));
  EXPECT_EQ(row->responseReport,
            (ResponseReport{ResponseReportReason::OUTDATED, std::nullopt, 9, "r1", "https://r"}));

  // Each fact is broken in one way: metadata without its required keys and no quality event to
  // try, a rating in capitals, and a report without its address.
  auto none = only("agent", {event("m", "text_delta", R"({"text":"Hi"})"),
                             event("m", "generation_metadata", R"({"generation_id":"broken"})"),
                             event("m", "human_rating", R"({"value":"UP","rated_at":"1700"})"),
                             event("m", "response_report", R"({"reason":"outdated","submitted_at":9,"identifier":"r1"})")});
  // The row survives, because unreadable facts are left out and do not hide the reply.
  ASSERT_TRUE(none);
  EXPECT_EQ(none->generationMetadata, std::nullopt);
  EXPECT_EQ(none->humanRating, std::nullopt);
  EXPECT_EQ(none->responseReport, std::nullopt);
}

TEST_F(ChatMessagesTest, MalformedStoredDataFailsTheMapping) {
  // An object where text belongs is not skipped: the exception leaves the mapping, and no rows are
  // returned.
  EXPECT_THROW(build({message("m", "agent")}, {event("m", "text_delta", R"({"text":{"a":1}})")}),
               std::invalid_argument);
  // A rating value that is an object only leaves the rating out.
  auto row = only("agent", {event("m", "text_delta", R"({"text":"Hi"})"),
                            event("m", "human_rating", R"({"value":{"v":"up"},"rated_at":"1"})")});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->humanRating, std::nullopt);
}

// Fragments of {"attachmentId":"img","ocrText":"hello"} with count 3 in the given index order.
std::vector<std::string> fragmentTexts() { return {R"({"attachmentId":)", R"("img","ocrText")", R"(:"hello"})"}; }

// Adds helpers for attachment contexts that are stored in pieces, and a way to read contexts
// without building chat rows.
class AttachmentContextsTest : public ChatMessagesTest {
 protected:
  // The attachment id and the count are taken as JSON values, not as string and number, so that
  // tests can pass the wrong type.
  dto::EventRow fragment(Json attachmentId, int index, Json count, const std::string& text, std::string createdAt,
                         std::string contextType = "attachment_image_context") {
    Json payload = Json::object();
    payload["contextType"] = contextType;
    payload["attachmentId"] = std::move(attachmentId);
    payload["index"] = index;
    payload["count"] = std::move(count);
    payload["text"] = text;
    return dto::EventRow{"f" + std::to_string(index), "m", "attachment_context_fragment", payload, createdAt};
  }

  // The vector order is index 2, 0, 1, so position 0 holds the last piece and position 1 the
  // first. The tests that replace or edit pieces by position rely on this. The times rise with the
  // index.
  std::vector<dto::EventRow> fragments() {
    auto texts = fragmentTexts();
    return {fragment("img", 2, 3, texts[2], "2024-01-18T09:00:03Z"),
            fragment("img", 0, 3, texts[0], "2024-01-18T09:00:01Z"),
            fragment("img", 1, 3, texts[1], "2024-01-18T09:00:02Z")};
  }

  // The references point into the given vector, so it must stay alive and unchanged until the call
  // returns.
  static AttachmentContexts read(const std::vector<dto::EventRow>& events) {
    EventRefs refs;
    for (const auto& event : events) refs.push_back(&event);
    return attachmentContexts(refs);
  }
};

TEST_F(AttachmentContextsTest, FragmentsRestoreOneContextDatedByTheFirst) {
  auto events = fragments();
  EventRefs refs;
  for (const auto& e : events) refs.push_back(&e);
  auto restored = restoreFragmentedContexts(refs);
  ASSERT_EQ(restored.size(), 1u);
  // The restored context takes its id and its time from the piece with index 0, though that piece
  // comes second in the vector.
  EXPECT_EQ(restored[0].id, "f0");
  EXPECT_EQ(restored[0].type, "attachment_image_context");
  EXPECT_EQ(restored[0].createdAt, "2024-01-18T09:00:01Z");

  // Restored contexts come after the unfragmented ones only when they share a time.
  events.push_back(event("m", "attachment_image_context", R"({"attachmentId":"whole"})", "2024-01-18T09:00:01Z"));
  auto contexts = read(events);
  ASSERT_EQ(contexts.imageContexts.size(), 2u);
  // At the same time as the restored context, the whole one comes first, although it was added
  // last.
  EXPECT_EQ(contexts.imageContexts[0].attachmentId, "whole");
  EXPECT_EQ(contexts.imageContexts[1], (ImageAttachmentContext{"img", "hello", "", "", std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(AttachmentContextsTest, IncompleteOrInconsistentFragmentsRestoreNothing) {
  auto texts = fragmentTexts();
  auto missing = fragments();
  // Position 2 holds the piece with index 1, so the gap is in the middle.
  missing.pop_back();
  auto countFour = fragments();
  // The other two pieces say 3, so the group disagrees about its own size.
  countFour[0] = fragment("img", 2, 4, texts[2], "t");
  auto duplicate = fragments();
  // Index 1 now occurs twice and index 2 is missing: three pieces are there, but not the three
  // that are needed.
  duplicate[0] = fragment("img", 1, 3, texts[1], "t");
  auto badJson = fragments();
  // The pieces are complete, but joined they end in "ocrText"}, a key without a value, which is
  // not valid JSON.
  badJson[0] = fragment("img", 2, 3, "}", "t");
  auto stringCount = fragments();
  // The count must be a number as a whole; the leading 3 is not enough.
  stringCount[1] = fragment("img", 0, "3x", texts[0], "t");
  auto numberId = fragments();  // the fragments carry 7, the restored object "7"
  for (auto& f : numberId) f.payload["attachmentId"] = 7;
  // With the edited pieces the joined text is {"attachmentId":"7","ocrText":"hello"}, which is
  // valid. What remains wrong is that the string "7" is not the number 7 carried by the fragments.
  numberId[1].payload["text"] = R"({"attachmentId":"7",)";
  numberId[2].payload["text"] = R"("ocrText")";
  auto wrongType = fragments();
  // A fragment may not name the fragment type itself as the type to restore.
  for (auto& f : wrongType) f.payload["contextType"] = "attachment_context_fragment";

  // Broken fragments must not throw, unlike a bad blob reference, which fails the conversation.
  for (const auto& events : {missing, countFour, duplicate, badJson, stringCount, numberId, wrongType}) {
    AttachmentContexts contexts;
    EXPECT_NO_THROW(contexts = read(events));
    EXPECT_TRUE(contexts.imageContexts.empty());
  }
}

TEST_F(AttachmentContextsTest, GroupsAreKeyedByJsonValues) {
  // The same digits as a string and as a number form two groups, neither complete.
  auto texts = fragmentTexts();
  // If both ids were compared as text, these would form one group with indexes 0 and 1 of 2. As
  // separate groups each lacks a piece.
  std::vector<dto::EventRow> events = {fragment("7", 0, 2, texts[0], "t"), fragment(7, 1, 2, texts[1], "t")};
  EXPECT_TRUE(read(events).imageContexts.empty());
  // Same id, two types: two groups, each restored.
  std::vector<dto::EventRow> twoTypes = {
      fragment("d", 0, 1, R"({"attachmentId":"d","fileName":"a.txt","format":"docx","isTruncated":"TRUE"})", "t",
               "attachment_document_context"),
      fragment("d", 0, 1, R"({"attachmentId":"d"})", "t")};
  auto contexts = read(twoTypes);
  ASSERT_EQ(contexts.documentContexts.size(), 1u);
  // The format docx is unknown, the status is absent and "TRUE" is not the lower-case word, so
  // each field takes its fallback and the context is kept.
  EXPECT_EQ(contexts.documentContexts[0].format, DocumentFormat::UNSUPPORTED);
  EXPECT_EQ(contexts.documentContexts[0].status, DocumentExtractionStatus::FAILED);
  EXPECT_FALSE(contexts.documentContexts[0].isTruncated);
  EXPECT_EQ(contexts.imageContexts.size(), 1u);
}

TEST_F(AttachmentContextsTest, DocumentContextsReadTheirUnits) {
  std::string blob = R"({"id":")" + kBlobId + R"(","byteCount":10,"mediaType":"image/jpeg"})";
  auto contexts = read({
      event("m", "attachment_document_context",
            R"({"attachmentId":"d1","fileName":"r.pdf","format":"pdf","pageCount":"3","status":"partial",
                "isTruncated":"true","failureCode":" ","units":[
                  {"locator":"p1","pageNumber":1,"embeddedText":"one","imageBlob":)" + blob + R"(},
                  {"pageNumber":2},
                  "text",
                  {"locator":"p3","isTruncated":true,"imageBlob":"x"}]})"),
      event("m", "attachment_document_context", R"({"attachmentId":"d2","units":{}})"),
      event("m", "attachment_document_context", R"({"attachmentId":"d3","fileName":"x","units":{}})"),
      event("m", "attachment_image_context", R"({"attachmentId":"i","imageBlob":"x","thumbnailBlob":null})"),
  });
  ASSERT_EQ(contexts.documentContexts.size(), 2u);  // d2 has no file name
  const auto& document = contexts.documentContexts[0];
  EXPECT_EQ(document.format, DocumentFormat::PDF);
  // The page count is stored as text and read as a number.
  EXPECT_EQ(document.pageCount, 3);
  EXPECT_EQ(document.status, DocumentExtractionStatus::PARTIAL);
  EXPECT_TRUE(document.isTruncated);
  // A blank failure code is read as none.
  EXPECT_EQ(document.failureCode, std::nullopt);
  // Of the four entries, the one without a locator and the one that is plain text are left out,
  // and the others keep their order.
  ASSERT_EQ(document.units.size(), 2u);
  EXPECT_EQ(document.units[0].imageBlob, AttachmentBlobReference(kBlobId, 10, "image/jpeg"));
  EXPECT_EQ(document.units[0].embeddedText, "one");
  EXPECT_EQ(document.units[1].locator, "p3");
  EXPECT_TRUE(document.units[1].isTruncated);  // the boolean true reads as the text "true"
  // A blob that is not an object is ignored, and the unit stays.
  EXPECT_EQ(document.units[1].imageBlob, std::nullopt);
  // Units stored as an object instead of a list count as no units; the document itself is kept.
  EXPECT_TRUE(contexts.documentContexts[1].units.empty());
  ASSERT_EQ(contexts.imageContexts.size(), 1u);
  EXPECT_EQ(contexts.imageContexts[0].imageBlob, std::nullopt);
}

TEST_F(AttachmentContextsTest, ABadBlobReferenceFailsTheWholeConversation) {
  // The first reference is valid but for one unknown key. The second is one byte over the size
  // limit of 20,971,520, and the third is short and incomplete.
  std::string extraKey = R"({"id":")" + kBlobId + R"(","byteCount":10,"mediaType":"image/jpeg","x":1})";
  std::string tooLarge = R"({"id":")" + kBlobId + R"(","byteCount":20971521,"mediaType":"image/jpeg"})";
  for (const auto& blob : {extraKey, tooLarge, std::string(R"({"id":"short"})")}) {
    SCOPED_TRACE(blob);
    // The first message is sound, yet its row is lost as well, because the exception ends the
    // whole mapping.
    std::vector<dto::MessageRow> messages = {message("ok", "human"), message("m", "human")};
    std::vector<dto::EventRow> events = {
        event("ok", "text", R"({"text":"fine"})"),
        event("m", "attachment_image_context", R"({"attachmentId":"i","imageBlob":)" + blob + "}"),
    };
    // The references break different rules and the exception types differ, so any exception is
    // accepted.
    EXPECT_ANY_THROW(build(messages, events));
  }
}

TEST(DecodeAttachmentBlobReferenceTest, OnlyObjectsAreDecoded) {
  // No value, a JSON null, a string and an array all mean that there is no reference. Only an
  // object is held to the strict rules below.
  EXPECT_EQ(decodeAttachmentBlobReference(std::optional<Json>{}), std::nullopt);
  EXPECT_EQ(decodeAttachmentBlobReference(Json(nullptr)), std::nullopt);
  EXPECT_EQ(decodeAttachmentBlobReference(Json("x")), std::nullopt);
  EXPECT_EQ(decodeAttachmentBlobReference(Json::array()), std::nullopt);
  Json object = Json::parse(R"({"mediaType":"text/plain","byteCount":1,"id":")" + kBlobId + R"("})");
  EXPECT_EQ(decodeAttachmentBlobReference(object), AttachmentBlobReference(kBlobId, 1, "text/plain"));
  // The same object was just decoded without error, so the added key alone causes the failure.
  object["extra"] = true;
  EXPECT_THROW(decodeAttachmentBlobReference(object), platform::JsonError);
  // All keys are present, so decoding gets as far as the constructor, which refuses the short id
  // with its own exception type.
  EXPECT_THROW(decodeAttachmentBlobReference(Json::parse(R"({"id":"a","byteCount":1,"mediaType":"t"})")),
               std::invalid_argument);
}

}  // namespace
}  // namespace vorla::model::chat_messages_test
