/*
 * Pins the mapping between message content and stored entities in both directions. The write-side
 * cases compare exact payload bytes, so key order, escaping and left-out fields are all part of
 * the stored format and any change to them fails here. The read-side cases hand odd or damaged
 * bytes to toEventRow and expect a usable type and payload instead of an error. The fragment cases
 * join the two: they build contexts around the size limit, read the pieces back as rows and put
 * the text together again.
 */
#include "shared/persistence/mapper/persistence_mappers.hpp"

#include <gtest/gtest.h>

#include "platform/json/strict_parse.hpp"
#include "platform/text/utf16.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::persistence::mapper::persistence_mappers_test {
namespace {

// Milliseconds since the epoch, 2023-11-14T22:13:20Z. Events built from it are expected at this
// value plus their position.
constexpr std::int64_t kNow = 1'700'000'000'000;
// The parentheses matter: with braces the 64 would be taken as a character and the string would
// hold two characters instead of 64.
const std::string kBlobId(64, 'b');

std::string textOf(const Bytes& payload) { return std::string(payload.begin(), payload.end()); }
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An event entity has no type column of its own, so the type has to be parsed out of the payload
// bytes. Content that cannot be parsed reads as "text", so an expected "text" here does not by
// itself prove that the bytes were well formed.
std::vector<std::string> typesOf(const std::vector<EventEntity>& events) {
  std::vector<std::string> types;
  for (const auto& e : events) types.push_back(toEventRow(e).type);
  return types;
}

Json payloadOf(const EventEntity& event) { return toEventRow(event).payload; }

// Leaves all three optional fields unset, so the payload has just four keys. contextOfLength
// relies on that when it computes the fixed part of the length.
model::ImageAttachmentContext imageContext(const std::string& id, std::string ocrText = "") {
  return {id, std::move(ocrText), "", "", std::nullopt, std::nullopt, std::nullopt};
}

// The quote, the backslash and the control character are escaped, while the accented letter and
// the emoji stay as raw UTF-8 bytes. In the literals, a space after each hex escape sequence also
// ends it before the next character can be read as another hex digit.
TEST(EventEnvelope, UserTextIsWrittenByteExact) {
  const std::string text = "a\"b\\c\x01 \xC3\xA9 \xF0\x9F\x98\x80";
  const auto [message, events] = humanMessageEntities("conv", text, {}, {}, {}, kNow, {}, {});

  // The id is generated, so there is no constant to compare with. Being equal to its own canonical
  // form shows that it is a well-formed UUID in the stored spelling.
  EXPECT_EQ(message.id, model::canonicalUuid(message.id));
  // The generated id is copied into the expected value so that the comparison covers the remaining
  // fields: no parent, the "human" role and both times equal to kNow.
  EXPECT_EQ(message, (MessageEntity{message.id, "conv", std::nullopt, "human", kNow, kNow}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].messageId, message.id);
  EXPECT_EQ(events[0].position, 0);
  EXPECT_EQ(events[0].createdAt, kNow);
  EXPECT_EQ(events[0].updatedAt, kNow);
  EXPECT_EQ(events[0].id, model::canonicalUuid(events[0].id));
  EXPECT_NE(events[0].id, message.id);
  EXPECT_EQ(textOf(events[0].payload),
            "{\"type\":\"text\",\"payload\":{\"text\":\"a\\\"b\\\\c\\u0001 \xC3\xA9 \xF0\x9F\x98\x80\","
            "\"mentions\":[],\"capabilityIds\":[]}}");
}

TEST(EventEnvelope, ControlCharactersAndIllFormedTextNeverFailTheWrite) {
  Json payload = Json::object();
  payload["text"] = std::string("\x1f\b\t\n\f\r\x7f") + "\xFF";
  EXPECT_EQ(textOf(eventEntity("m", 3, "text_delta", payload, 9).payload),
            "{\"type\":\"text_delta\",\"payload\":{\"text\":\"\\u001f\\b\\t\\n\\f\\r\x7f\xEF\xBF\xBD\"}}");
}

TEST(EventEnvelope, MentionsAndCapabilitiesKeepTheirOrder) {
  // The two mentions differ in their optional parts. This one, with the "blocks" icon and no logo,
  // is written without iconName and logoUrl, yet its empty detail is kept as "". The connector is
  // written with both.
  const model::DraftToolMention plain{{"search", "Search", "", "blocks", std::nullopt}, 0, 6};
  const model::DraftToolMention connector{{"connector:mail", "Mail", "Inbox", "envelope", "https://x/logo.png"}, 7, 11};
  const auto events =
      humanMessageEvents("m", "hi", {}, {}, kNow, {"search", "connector:mail"}, {plain, connector});
  EXPECT_EQ(textOf(events.at(0).payload),
            "{\"type\":\"text\",\"payload\":{\"text\":\"hi\",\"mentions\":["
            "{\"capability\":{\"id\":\"search\",\"name\":\"Search\",\"detail\":\"\"},\"start\":0,\"end\":6},"
            "{\"capability\":{\"id\":\"connector:mail\",\"name\":\"Mail\",\"detail\":\"Inbox\",\"iconName\":"
            "\"envelope\",\"logoUrl\":\"https://x/logo.png\"},\"start\":7,\"end\":11}],"
            "\"capabilityIds\":[\"search\",\"connector:mail\"]}}");
}

TEST(EventEnvelope, AttachmentsAndContextsFollowTheTextInOrder) {
  using Kind = model::MessageAttachment::Kind;
  // Mixes blank, missing and present values. A blank id or file name is left out like a missing
  // one, and an image's file name and thumbnail bytes are not written even when given, so the
  // first entry ends up with an empty payload.
  const std::vector<model::MessageAttachment> attachments = {
      {Kind::IMAGE, "photo.jpg", " ", Bytes{1, 2}},
      {Kind::DOCUMENT, "  ", "doc-1", std::nullopt},
      {Kind::DOCUMENT, "report.pdf", "doc-2", std::nullopt},
      {Kind::IMAGE, std::nullopt, "img-1", std::nullopt},
  };
  const auto events = humanMessageEvents("m", "look", attachments, {{imageContext("img-1")}, {}}, kNow, {}, {});
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(typesOf(events), (std::vector<std::string>{"text", "attachment_image", "attachment_document",
                                                       "attachment_document", "attachment_image",
                                                       "attachment_image_context"}));
  // Position and creation time advance together, one millisecond per event: the sixth event has
  // position 5 and time kNow + 5. Sorting by time therefore gives the same order as sorting by
  // position.
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].position, static_cast<std::int32_t>(i));
    EXPECT_EQ(events[i].createdAt, kNow + static_cast<std::int64_t>(i));
    EXPECT_EQ(events[i].updatedAt, events[i].createdAt);
  }
  EXPECT_EQ(textOf(events[1].payload), R"({"type":"attachment_image","payload":{}})") << "blank id, no thumbnail";
  EXPECT_EQ(textOf(events[2].payload), R"({"type":"attachment_document","payload":{"attachmentId":"doc-1"}})");
  EXPECT_EQ(textOf(events[3].payload),
            R"({"type":"attachment_document","payload":{"fileName":"report.pdf","attachmentId":"doc-2"}})");
  EXPECT_EQ(textOf(events[4].payload), R"({"type":"attachment_image","payload":{"attachmentId":"img-1"}})");
}

TEST(EventEnvelope, ContextPayloadsUseTheStoredKeyOrder) {
  const model::AttachmentBlobReference blob(kBlobId, 10, "image/jpeg");
  model::ImageAttachmentContext image{"img", "ocr", "structure", "visual", "QUJD", blob, blob};
  model::DocumentEvidenceUnit unit{"Page 1", 1, "Intro", "embedded", "o", "d", "v", "REVG", blob, true};
  // Counterpart to the full unit: the four unset optionals disappear from the JSON, while the four
  // empty strings are still written as "".
  model::DocumentEvidenceUnit bareUnit{"Row 2", std::nullopt, std::nullopt, "", "", "", "", std::nullopt,
                                       std::nullopt, false};
  model::DocumentAttachmentContext document{"doc",
                                            "a.pdf",
                                            model::DocumentFormat::PLAIN_TEXT,
                                            3,
                                            {unit, bareUnit},
                                            model::DocumentExtractionStatus::PARTIAL,
                                            "ocr_failed",
                                            true,
                                            blob};
  // Here pageCount, failureCode and originalBlob are left out, but the empty unit list is still
  // written as [].
  model::DocumentAttachmentContext bareDocument{"doc2", "b.csv", model::DocumentFormat::DELIMITED_TEXT,
                                                std::nullopt, {}, model::DocumentExtractionStatus::COMPLETE,
                                                std::nullopt, false, std::nullopt};
  // The empty text still produces a text event, so the contexts begin at index 1, images before
  // documents.
  const auto events = humanMessageEvents("m", "", {}, {{image}, {document, bareDocument}}, kNow, {}, {});
  ASSERT_EQ(events.size(), 4u);
  const std::string blobJson = R"({"id":")" + kBlobId + R"(","byteCount":10,"mediaType":"image/jpeg"})";
  EXPECT_EQ(textOf(events[1].payload),
            R"({"type":"attachment_image_context","payload":{"attachmentId":"img","ocrText":"ocr",)"
            R"("documentStructure":"structure","visualAnalysis":"visual","imageBase64":"QUJD","imageBlob":)" +
                blobJson + R"(,"thumbnailBlob":)" + blobJson + "}}");
  EXPECT_EQ(textOf(events[2].payload),
            R"({"type":"attachment_document_context","payload":{"attachmentId":"doc","fileName":"a.pdf",)"
            R"("format":"plain_text","pageCount":3,"status":"partial","failureCode":"ocr_failed","isTruncated":true,)"
            R"("originalBlob":)" +
                blobJson +
                R"(,"units":[{"locator":"Page 1","pageNumber":1,"sectionTitle":"Intro","embeddedText":"embedded",)"
                R"("ocrText":"o","documentStructure":"d","visualAnalysis":"v","imageBase64":"REVG","imageBlob":)" +
                blobJson +
                R"(,"isTruncated":true},{"locator":"Row 2","embeddedText":"","ocrText":"","documentStructure":"",)"
                R"("visualAnalysis":"","isTruncated":false}]}})");
  EXPECT_EQ(textOf(events[3].payload),
            R"({"type":"attachment_document_context","payload":{"attachmentId":"doc2","fileName":"b.csv",)"
            R"("format":"delimited_text","status":"complete","isTruncated":false,"units":[]}})");
}

// An image context whose compact payload text is `units` UTF-16 units long; `tail` ends its OCR text.
model::ImageAttachmentContext contextOfLength(std::size_t units, const std::string& tail = "") {
  // Measures the payload with an empty OCR text; it comes to 78 characters. Counting bytes is
  // enough because this part is pure ASCII, one UTF-16 unit per byte. The keys must match what the
  // mapper writes for imageContext, or the lengths below are off.
  const std::size_t overhead = platform::toJsonText(Json{{"attachmentId", "img"},
                                                         {"ocrText", ""},
                                                         {"documentStructure", ""},
                                                         {"visualAnalysis", ""}})
                                   .size();
  // For 48,000 units and no tail this gives 47,922 fill characters. The subtraction is unsigned,
  // so units must be at least the overhead plus the tail, otherwise it wraps to a huge count.
  const std::size_t fill = units - overhead - platform::utf16Length(tail);
  return imageContext("img", std::string(fill, 'x') + tail);
}

TEST(ContextFragments, PayloadsOverTheLimitAreCutInPlace) {
  // Exactly 48,000 units is still within the limit, so the context stays one ordinary event.
  const auto whole = humanMessageEvents("m", "t", {}, {{contextOfLength(48'000)}, {}}, kNow, {}, {});
  EXPECT_EQ(typesOf(whole), (std::vector<std::string>{"text", "attachment_image_context"}));

  const model::DocumentAttachmentContext after{"doc", "a.txt", model::DocumentFormat::PLAIN_TEXT, std::nullopt, {},
                                               model::DocumentExtractionStatus::COMPLETE, std::nullopt, false,
                                               std::nullopt};
  // One unit over the limit gives two fragments. The document after it is there to show that
  // positions and times are assigned after cutting: it lands at 3, where an uncut context would
  // have left it at 2.
  const auto cut = humanMessageEvents("m", "t", {}, {{contextOfLength(48'001)}, {after}}, kNow, {}, {});
  EXPECT_EQ(typesOf(cut), (std::vector<std::string>{"text", "attachment_context_fragment",
                                                    "attachment_context_fragment", "attachment_document_context"}));
  EXPECT_EQ(cut[3].position, 3) << "later events move up";
  EXPECT_EQ(cut[3].createdAt, kNow + 3);
  const Json first = payloadOf(cut[1]);
  const Json second = payloadOf(cut[2]);
  // The limit counts the units of the fragment's own text. The JSON around it, with its escaped
  // quotes, makes the stored event larger than that.
  EXPECT_EQ(platform::utf16Length(first["text"].get<std::string>()), 48'000u);
  // The cut ignores JSON structure: the 48,001st unit is the closing brace, so it is all the
  // second fragment holds. A single fragment is not parseable on its own.
  EXPECT_EQ(second["text"], "}");
  EXPECT_EQ(textOf(cut[2].payload),
            R"({"type":"attachment_context_fragment","payload":{"contextType":"attachment_image_context",)"
            R"("attachmentId":"img","index":1,"count":2,"text":"}"}})");
  EXPECT_EQ(first["index"], 0);
  EXPECT_EQ(first["count"], 2);
}

TEST(ContextFragments, SurrogatePairsStayTogetherAndFragmentsJoinBack) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  // The OCR text opens the payload: {"attachmentId":"img","ocrText":"
  const std::size_t prefix = std::string(R"({"attachmentId":"img","ocrText":")").size();
  const std::string ocr = std::string(47'999 - prefix, 'x') + emoji + std::string(100, 'y');
  const auto context = imageContext("img", ocr);
  const auto events = humanMessageEvents("m", "t", {}, {{context}, {}}, kNow, {}, {});
  ASSERT_EQ(typesOf(events), (std::vector<std::string>{"text", "attachment_context_fragment",
                                                       "attachment_context_fragment"}));
  const std::string first = payloadOf(events[1])["text"];
  const std::string second = payloadOf(events[2])["text"];
  EXPECT_EQ(platform::utf16Length(first), 47'999u) << "the pair moves whole into the next fragment";
  EXPECT_TRUE(second.starts_with(emoji));

  // The expected payload comes from a context small enough to stay whole, with the long text put
  // in afterwards, so it does not depend on the cutting being tested.
  Json expected = payloadOf(humanMessageEvents("m", "t", {}, {{imageContext("img")}, {}}, kNow, {}, {})[1]);
  expected["ocrText"] = ocr;
  EXPECT_EQ(platform::parseStrict(first + second), expected) << "joined in order they give the payload back";
}

TEST(ContextFragments, OtherEventsAreNeverCut) {
  // Both the message text and the attachment id are far beyond 48,000 units, yet each event stays
  // in one piece, because cutting applies to context events.
  const std::string longText(100'000, 'z');
  const auto events =
      humanMessageEvents("m", longText, {{model::MessageAttachment::Kind::IMAGE, std::nullopt, longText, std::nullopt}},
                         {}, kNow, {}, {});
  EXPECT_EQ(typesOf(events), (std::vector<std::string>{"text", "attachment_image"}));
}

TEST(CompactionNotice, IsOneSystemMessageWithOneEvent) {
  const auto [message, events] = systemMessageEntities("conv", "Earlier messages", "We talked.", 1234, kNow);
  EXPECT_EQ(message, (MessageEntity{message.id, "conv", std::nullopt, "system", kNow, kNow}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].position, 0);
  EXPECT_EQ(events[0].createdAt, kNow);
  // The key compacted_through is stored in snake case, unlike the camel-case keys of the other
  // payloads, and a reader has to look for that spelling.
  EXPECT_EQ(textOf(events[0].payload),
            R"({"type":"compaction","payload":{"label":"Earlier messages","summary":"We talked.",)"
            R"("compacted_through":1234}})");
}

TEST(StoredRows, UnreadablePayloadDependsOnTheType) {
  const Json readable = Json{{"text", "Couldn\u2019t read this content"}};
  EXPECT_EQ(unreadablePayload("text"), readable);
  EXPECT_EQ(unreadablePayload("text_delta"), readable);
  EXPECT_EQ(unreadablePayload("thinking_delta"), readable);
  EXPECT_EQ(unreadablePayload("result"), Json::object());
  // The type is matched case-sensitively, so "Text" counts as an unknown type and gets an empty
  // object.
  EXPECT_EQ(unreadablePayload("Text"), Json::object());
}

TEST(StoredRows, EventRowsNeverFail) {
  const Json fallbackText = unreadablePayload("text");
  struct Case {
    std::string stored;
    std::string type;
    Json payload;
  };
  // Content that is not a JSON object reads as "text" with the fallback payload. A missing or null
  // type becomes "text" but keeps a good payload, and numbers and booleans become their text, 1.50
  // giving "1.5". An object or array as type discards the payload too. A missing or non-object
  // payload is replaced according to the type. The final case spells the letter b as \x62, because
  // a plain b after \xFF would be read as part of the hex escape.
  const std::vector<Case> cases = {
      {"", "text", fallbackText},
      {" \n\t ", "text", fallbackText},
      {"\n {\"type\":\"text_delta\",\"payload\":{\"text\":\"hi\"}} \r\n", "text_delta", Json{{"text", "hi"}}},
      // The foundation's whitespace set: no-break space is trimmed, next line (U+0085) is not.
      {"\xC2\xA0{\"type\":\"result\",\"payload\":{}}\xC2\xA0", "result", Json::object()},
      {"\xC2\x85{\"type\":\"result\",\"payload\":{}}", "text", fallbackText},
      {"[{\"type\":\"result\"}]", "text", fallbackText},
      {"{\"type\":\"result\",}", "text", fallbackText},
      {"{\"payload\":{\"a\":1}}", "text", Json{{"a", 1}}},
      {"{\"type\":null,\"payload\":{\"a\":1}}", "text", Json{{"a", 1}}},
      {"{\"type\":5,\"payload\":{}}", "5", Json::object()},
      {"{\"type\":1.50,\"payload\":{}}", "1.5", Json::object()},
      {"{\"type\":true}", "true", Json::object()},
      {"{\"type\":{\"a\":1},\"payload\":{\"a\":1}}", "text", fallbackText},
      {"{\"type\":[\"text\"],\"payload\":{}}", "text", fallbackText},
      {"{\"type\":\"thinking_delta\"}", "thinking_delta", fallbackText},
      {"{\"type\":\"result\"}", "result", Json::object()},
      {"{\"type\":\"text\",\"payload\":\"hello\"}", "text", fallbackText},
      {"{\"type\":\"tool_result\",\"payload\":[1]}", "tool_result", Json::object()},
      {"{\"type\":\"text\",\"payload\":{\"text\":\"a\xFF\x62\"}}", "text", Json{{"text", "a\xEF\xBF\xBD\x62"}}},
  };
  for (const auto& c : cases) {
    const auto row = toEventRow({"e1", "m1", 4, bytesOf(c.stored), 1'500, 9});
    EXPECT_EQ(row.type, c.type) << c.stored;
    // Comparing the serialized text also catches a change of key order.
    EXPECT_EQ(platform::toJsonText(row.payload), platform::toJsonText(c.payload)) << c.stored;
    EXPECT_EQ(row.id, "e1");
    EXPECT_EQ(row.messageId, "m1");
    EXPECT_EQ(row.createdAt, "1970-01-01T00:00:01.500Z");
  }
}

TEST(StoredRows, PayloadKeepsItsStoredKeyOrder) {
  // The keys are stored in reverse alphabetical order on purpose: a container that sorts its keys
  // would return a before z.
  const auto row = toEventRow({"e", "m", 0, bytesOf(R"({"type":"x","payload":{"z":1,"a":2}})"), 0, 0});
  EXPECT_EQ(platform::toJsonText(row.payload), R"({"z":1,"a":2})");
}

TEST(StoredRows, TimestampsAndMessageRows) {
  // The fraction is left out when the milliseconds are zero and has three digits otherwise. Times
  // before the epoch round down, so -1 is the last millisecond of 1969 and not a negative fraction
  // of 1970.
  EXPECT_EQ(toIsoTimestamp(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(toIsoTimestamp(1'500), "1970-01-01T00:00:01.500Z");
  EXPECT_EQ(toIsoTimestamp(-1), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(toIsoTimestamp(1'700'000'000'007), "2023-11-14T22:13:20.007Z");
  // The row carries the creation time, 1,000 ms, as text. The update time 5 has no counterpart in
  // it.
  EXPECT_EQ(toMessageRow({"m2", "c", "m1", "agent", 1'000, 5}),
            (model::dto::MessageRow{"m2", "c", "m1", "agent", "1970-01-01T00:00:01Z"}));
  EXPECT_EQ(toMessageRow({"m1", "c", std::nullopt, "human", 0, 0}).parentMessageId, std::nullopt);
}

TEST(StoredRows, AttachmentContextTypesAreTheTwoContexts) {
  EXPECT_EQ(std::vector<std::string_view>(attachmentContextEventTypes.begin(), attachmentContextEventTypes.end()),
            (std::vector<std::string_view>{"attachment_image_context", "attachment_document_context"}));
}

}  // namespace
}  // namespace vorla::persistence::mapper::persistence_mappers_test
