/*
 * Exercises NoteCodec from raw bytes to NoteRecord and back. Most tests append members to one
 * minimal JSON body, decode it, and check either the exact failure message or the resulting
 * payload with its excludedContent flag and preserved members. Reading is more lenient than
 * writing: content that cannot be kept is trimmed or replaced and the record is flagged, whereas
 * encode() refuses a payload that breaks the contract. Later tests call the single checks
 * directly, and the last one sends a full payload through both directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/values.hpp"
#include "shared/note/tests/note_fixtures.hpp"

namespace vorla::note::note_codec_test {
namespace {

using namespace testing;

const NoteCodec& codec() { return NoteCodec::shared(); }

// A minimal body with `extra` members appended.
std::string body(std::string_view extra = {}) {
  // The one-letter text sits at offset 9 of this string, and
  // OverLongTextDecodesExcludedButNeverEncodes replaces it by that position. Changing what comes
  // before it breaks that test.
  std::string text = R"({"text":"a","weight":0.5,"size":"full")";
  // The comma is added here, so callers pass bare members without a leading one.
  if (!extra.empty()) text += "," + std::string(extra);
  return text + "}";
}

// Kind 12 is the one decode() accepts for notes; DecodeChecksTheRecordBeforeItsBytes shows 15
// being refused.
NoteRecord decodeText(std::string_view text) { return codec().decode(metadata(12), bytesOf(text)); }

std::string decodeFailure(std::string_view text) {
  return failureOf<platform::IllegalStateError>([&] { decodeText(text); });
}

// Encoding faults are the caller's, hence IllegalArgumentError here and IllegalStateError in
// decodeFailure(). The wrong type would not count as the expected failure.
std::string encodeFailure(const NotePayload& payload, const Json& preserved = Json::object()) {
  return failureOf<platform::IllegalArgumentError>([&] { codec().encode(payload, preserved); });
}

// Writes the version along with the parts, because a body without one reads as version 1. For a
// count of 2 the ids are p0 and p1, so they never repeat.
std::string partsOf(int count) {
  std::string parts = R"("version":3,"parts":[)";
  for (int i = 0; i < count; ++i) parts += (i ? "," : "") + fmt::format(R"({{"id":"p{}","text":"t"}})", i);
  return parts + "]";
}

TEST(NoteCodecTest, MinimalBodyReadsAndWritesEveryDefaultButNoNull) {
  NoteRecord record = decodeText(body());
  EXPECT_EQ(record.payload.version, 1);
  EXPECT_EQ(record.payload.state, NoteState::HELD);
  EXPECT_FALSE(record.payload.wake);
  EXPECT_TRUE(record.payload.parts.empty());
  EXPECT_FALSE(record.excludedContent);
  EXPECT_TRUE(record.preserved.empty());
  EXPECT_EQ(record.spaceId, kSpace);
  EXPECT_EQ(record.revision, 3);
  EXPECT_EQ(platform::toText(record), fmt::format("NoteRecord({}, {}, 3)", kSpace, kObject));

  // Empty wake_basis, watches and sources are written as arrays, but empty parts and unset
  // optional values such as wake are left out altogether.
  EXPECT_EQ(textOf(codec().encode(record.payload, Json::object())),
            R"({"version":1,"text":"a","wake_basis":[],"watches":[],"sources":[],"weight":0.5,"size":"full",)"
            R"("state":"held","pinned":false,"offer_move_to_family":false})");
}

TEST(NoteCodecTest, VersionsBeyondTheContentAreExcludedContentAboveSixOnly) {
  // Versions 3 and 6 are known, so claiming one without content that calls for it is an error.
  // Version 7 is beyond what is known and therefore reads, with the flag set.
  EXPECT_EQ(decodeFailure(body(R"("version":3)")), "Note outside the record contract");
  EXPECT_EQ(decodeFailure(body(R"("version":6)")), "Note outside the record contract");
  NoteRecord newer = decodeText(body(R"("version":7)"));
  EXPECT_TRUE(newer.excludedContent);
  EXPECT_EQ(newer.payload.version, 7);
  // A version has to be written as an integer; 1.0 is refused although its value is whole.
  EXPECT_EQ(decodeFailure(body(R"("version":1.0)")), "Note could not be decoded");
}

TEST(NoteCodecTest, UnknownTopLevelMembersArePreservedAndWrittenLast) {
  NoteRecord record = decodeText(body(R"("zeta":1,"event":{"a":[1,2]})"));
  EXPECT_FALSE(record.excludedContent);
  // The unknown members keep their nested content and their order, and encode() appends them after
  // the known ones.
  EXPECT_EQ(record.preserved, json(R"({"zeta":1,"event":{"a":[1,2]}})"));
  EXPECT_EQ(textOf(codec().encode(record.payload, record.preserved)),
            R"({"version":1,"text":"a","wake_basis":[],"watches":[],"sources":[],"weight":0.5,"size":"full",)"
            R"("state":"held","pinned":false,"offer_move_to_family":false,"zeta":1,"event":{"a":[1,2]}})");

  // A preserved member with a known name could write the same key twice or override the payload,
  // so encode() refuses it. The harmless key x goes in too, to show that one acceptable member
  // does not let the other through.
  for (const char* key : {"text", "body", "more", "page"}) {
    Json preserved = Json::object();
    preserved["x"] = 1;
    preserved[key] = 1;
    EXPECT_EQ(encodeFailure(record.payload, preserved), "Preserved field this build reads") << key;
  }
  // Without keepUnknown they are dropped and mark the read.
  NoteCodec::Read dropped = codec().readBody(json(body(R"("zeta":1)")), false);
  EXPECT_TRUE(dropped.excludedContent);
  EXPECT_TRUE(dropped.preserved.empty());
}

TEST(NoteCodecTest, ReadBodyTable) {
  struct Case {
    std::string body;
    std::string failure;  // empty: reads
    // Compared only when the body reads; rows with a failure leave it at false.
    bool excluded = false;
  };
  const std::string partsThree = R"("version":3,"parts":[{"id":"p1","text":"t"}])";
  // Null is not treated alike everywhere: more, wake and cover accept it, while body, page,
  // merged_into, suggested_at and a part's ask or answer refuse it with their own messages. An
  // unknown word for a part's state or a cover's color is flagged, but a number there is
  // undecodable, and so is an unknown word for the note's own state or size. The body member
  // passes in version 2 without parts and in version 3 with them.
  const std::vector<Case> cases = {
      {body(R"("more":5)"), "Note fuller form is not text"},
      {body(R"("more":null)"), ""},
      {body(R"("more":"longer")"), ""},
      {body(R"("body":null)"), "Note body is not text"},
      {body(R"("body":3)"), "Note body is not text"},
      {body(R"("page":null,"version":6)"), "Note page is null"},
      {body(R"("merged_into":null)"), "Note merge pointer is null"},
      {body(R"("suggested_at":null)"), "Note suggestion time is null"},
      {body(R"("parts":[{"id":"p1","text":"t","ask":null}],"version":5)"), "Note part field is null"},
      {body(R"("parts":[{"id":"p1","text":"t","answer":null}],"version":5)"), "Note part field is null"},
      {body(R"("wake":null)"), ""},
      {body(R"("cover":null)"), ""},
      {body(R"("state":"x")"), "Note could not be decoded"},
      {body(R"("size":"huge")"), "Note could not be decoded"},
      {body(R"("state":"HELD")"), "Note could not be decoded"},
      {body(R"("wake":5.0,"wake_basis":[{"type":"note","id":"n"}])"), "Note could not be decoded"},
      {"[1]", "Note could not be decoded"},
      {R"({"text":"a","size":"full"})", "Note could not be decoded"},
      {body(R"("parts":[{"id":"p1","text":"t","state":"x"}],"version":3)"), "", true},
      {body(R"("parts":[{"id":"p1","text":"t","state":2}],"version":3)"), "Note could not be decoded"},
      {body(R"("cover":{"emoji":"x","headline":"h","color":"teal"},"version":4)"), "", true},
      {body(R"("cover":{"emoji":"x","headline":"h","color":7},"version":4)"), "Note could not be decoded"},
      {body(R"("cover":{"emoji":"x","headline":"h","shade":1},"version":4)"), "", true},
      {body(R"("parts":[{"id":"p1","text":"t","extra":1}],"version":3)"), "", true},
      {body(partsThree + R"(,"body":"b")"), ""},
      {body(R"("version":2,"parts":[{"id":"p1","text":"t"}],"body":"b")"), "Note body outside its versions"},
      {body(R"("version":2,"body":"b")"), ""},
      {body(R"("body":"b")"), "Note body outside its versions"},
      {body(R"("version":6,"page":"p","body":"b")"), "Note body outside its versions"},
      {body(R"("sources":[{"type":"calendar_event","id":"x"}])"), "", true},
      {body(R"("sources":[{"type":"connector_record","toolkit":"gmail","id":"m","extra":1}])"), "", true},
      {body(R"("wake":5,"wake_basis":[{"type":"a","id":"1"},{"type":"b","id":"2"},{"type":"c","id":"3"}])"), "",
       true},
      {body(R"("wake":5,"wake_basis":[{"type":"note","id":"n","when":"later"}])"), "", true},
      {body(R"("wake":5)"), "Note outside the record contract"},
  };
  for (const Case& c : cases) {
    if (c.failure.empty()) {
      NoteRecord record = decodeText(c.body);
      EXPECT_EQ(record.excludedContent, c.excluded) << c.body;
      // Flagged leftovers are not carried along: unknown members inside a part, cover or source do
      // not turn up in preserved, which holds top-level members only.
      EXPECT_TRUE(record.preserved.empty()) << c.body;
    } else {
      EXPECT_EQ(decodeFailure(c.body), c.failure) << c.body;
    }
  }
}

TEST(NoteCodecTest, ReplacedAndTrimmedContentReadsAsThisBuildHoldsIt) {
  NoteRecord parts = decodeText(body(R"("parts":[{"id":"p1","text":"t","state":"x"}],"version":3)"));
  // A part state that is not known falls back to OPEN, just as an unknown cover color falls back
  // to YELLOW below.
  EXPECT_EQ(parts.payload.parts.at(0).state, NotePartState::OPEN);
  NoteRecord cover = decodeText(body(R"("cover":{"emoji":"x","headline":"h","color":"teal"},"version":4)"));
  EXPECT_EQ(cover.payload.cover->color, NoteCoverColor::YELLOW);

  NoteRecord body3 = decodeText(body(R"("version":2,"body":"b")"));
  // Version 2 is accepted in the stored body, but the payload read from it counts as version 1.
  EXPECT_EQ(body3.payload.version, 1);

  std::string ids;
  // The ids count up in hex from 00000001, which keeps all 65 distinct. Repeated message ids would
  // make the source invalid for another reason than its length.
  for (int i = 0; i < 65; ++i) ids += fmt::format(R"({}"{:08x}-6666-4666-8666-666666666666")", i ? "," : "", i + 1);
  NoteRecord sources = decodeText(
      body(fmt::format(R"("sources":[{{"conversation_id":"{}","message_ids":[{}]}}])", kConversation, ids)));
  EXPECT_TRUE(sources.excludedContent);
  EXPECT_EQ(sources.payload.sources.at(0).messageIds.size(), 64u);

  // Reading cuts 101 parts to 100 and sets the flag. Writing does not cut: the same payload with
  // one part added back is refused, while the trimmed one encodes.
  NoteRecord many = decodeText(body(partsOf(101)));
  EXPECT_TRUE(many.excludedContent);
  EXPECT_EQ(many.payload.parts.size(), 100u);
  NotePayload tooMany = many.payload;
  tooMany.parts.push_back(part("extra"));
  EXPECT_EQ(encodeFailure(tooMany), "Note outside the record contract");
  EXPECT_NO_THROW(codec().encode(many.payload, Json::object()));

  // Both entries have unknown types and are dropped, yet wake keeps its 5. A body that has wake
  // and no wake_basis at all is refused in ReadBodyTable, so the dropped entries make the
  // difference.
  NoteRecord basis = decodeText(body(R"("wake":5,"wake_basis":[{"type":"a","id":"1"},{"type":"b","id":"2"}])"));
  EXPECT_TRUE(basis.payload.wakeBasis.empty());
  EXPECT_EQ(basis.payload.wake, 5);
}

TEST(NoteCodecTest, OverLongTextDecodesExcludedButNeverEncodes) {
  // Puts 4097 characters in place of the single letter, one more than the 4096 that still pass
  // below.
  NoteRecord record = decodeText(body().replace(9, 1, std::string(4097, 'x')));
  // The text arrives whole: unlike parts and message ids, it is flagged but not shortened.
  EXPECT_EQ(record.payload.text.size(), 4097u);
  EXPECT_TRUE(record.excludedContent);
  EXPECT_EQ(encodeFailure(record.payload), "Note outside the record contract");
  NotePayload fits = record.payload;
  fits.text.resize(4096);
  EXPECT_TRUE(codec().valid(fits));
}

TEST(NoteCodecTest, DecodeChecksTheRecordBeforeItsBytes) {
  // These bytes are an opening brace, a byte that UTF-8 never uses, and a closing brace. Any
  // attempt to decode them fails, so getting "Check failed." proves that kind and parent were
  // looked at first.
  const platform::Bytes notUtf8{0x7b, 0xff, 0x7d};
  auto withParent = metadata(12);
  withParent.parentId = kOther;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { codec().decode(metadata(15), notUtf8); }), "Check failed.");
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { codec().decode(withParent, notUtf8); }), "Check failed.");
  EXPECT_THROW(codec().decode(metadata(12), notUtf8), platform::CharacterCodingError);
  EXPECT_EQ(decodeFailure("not json"), "Note could not be decoded");
  // Content after the first complete JSON value makes the body undecodable, and so does a repeated
  // key, which is not settled by taking the first or last value.
  EXPECT_EQ(decodeFailure(body() + " {}"), "Note could not be decoded");
  EXPECT_EQ(decodeFailure(R"({"text":"a","text":"b","weight":0.5,"size":"full"})"), "Note could not be decoded");
}

TEST(NoteCodecTest, NestingBeyondTheBoundIsUndecodableNeverACrash) {
  // 1 (body) + 1 (watches) + 1 (watch) + arrays.
  auto withArrays = [](std::size_t arrays) {
    return body(R"("watches":[{"type":"t","deep":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}]");
  };
  EXPECT_NO_THROW(decodeText(withArrays(125)));  // 128 levels
  EXPECT_EQ(decodeFailure(withArrays(126)), "Note could not be decoded");  // 129 levels
  // Input this deep could exhaust the stack of a parser that recurses without a limit, so the
  // bound has to apply during parsing and not afterwards.
  EXPECT_EQ(decodeFailure(std::string(100000, '[') + std::string(100000, ']')), "Note could not be decoded");
}

TEST(NoteCodecTest, ContractChecks) {
  struct Case {
    const char* name;
    // Edits a fresh minimal payload, which is valid by itself, so the named change alone decides
    // the outcome.
    std::function<void(NotePayload&)> change;
    bool valid;
  };
  // Rows that add parts, asks, a cover, a page or a merge pointer also set the version, so that a
  // mismatch there cannot be the reason for a refusal. In the watch rows the JSON around the x run
  // takes 19 bytes, so 1005 gives exactly 1024 and 1006 gives 1025. Wake is accepted up to 2^53-1,
  // the largest integer up to which a double holds every whole number exactly.
  const std::vector<Case> cases = {
      {"minimal", [](NotePayload&) {}, true},
      {"blank text", [](NotePayload& p) { p.text = " \t\u3000"; }, false},
      {"part id lower and digits", [](NotePayload& p) { p.parts = {part("a1b2")}; p.version = 3; }, true},
      {"part id hyphen", [](NotePayload& p) { p.parts = {part("a-1")}; p.version = 3; }, false},
      {"part id upper", [](NotePayload& p) { p.parts = {part("A1")}; p.version = 3; }, false},
      {"part id 32", [](NotePayload& p) { p.parts = {part(std::string(32, 'a'))}; p.version = 3; }, true},
      {"part id 33", [](NotePayload& p) { p.parts = {part(std::string(33, 'a'))}; p.version = 3; }, false},
      {"part ids repeat", [](NotePayload& p) { p.parts = {part("a"), part("a")}; p.version = 3; }, false},
      {"answer without ask", [](NotePayload& p) { p.parts = {part("a")}; p.parts[0].answer = "x"; p.version = 5; },
       false},
      {"ask twice the same",
       [](NotePayload& p) { p.parts = {part("a")}; p.parts[0].ask = std::vector<std::string>{"x", "x"}; p.version = 5; },
       false},
      {"weight 1.0", [](NotePayload& p) { p.weight = 1.0; }, true},
      {"weight 1.0000001", [](NotePayload& p) { p.weight = 1.0000001; }, false},
      {"weight NaN", [](NotePayload& p) { p.weight = std::nan(""); }, false},
      {"weight negative", [](NotePayload& p) { p.weight = -0.1; }, false},
      {"wake 2^53-1",
       [](NotePayload& p) { p.wake = 9007199254740991; p.wakeBasis = {{NoteBasisKind::NOTE, std::nullopt, "n"}}; },
       true},
      {"wake 2^53",
       [](NotePayload& p) { p.wake = 9007199254740992; p.wakeBasis = {{NoteBasisKind::NOTE, std::nullopt, "n"}}; },
       false},
      {"wake without basis", [](NotePayload& p) { p.wake = 5; }, false},
      {"basis without wake", [](NotePayload& p) { p.wakeBasis = {{NoteBasisKind::NOTE, std::nullopt, "n"}}; },
       false},
      {"connector basis", [](NotePayload& p) {
         p.wake = 5;
         // A connector basis names its toolkit in the second slot, which NOTE entries leave empty.
         p.wakeBasis = {{NoteBasisKind::CONNECTOR_RECORD, "gmail", "m1"}};
       }, true},
      {"watch without type", [](NotePayload& p) { p.watches = {NoteWatch{json(R"({"a":1})")}}; }, false},
      {"watch of 1024 bytes",
       [](NotePayload& p) { p.watches = {NoteWatch{json(R"({"type":"t","x":")" + std::string(1005, 'x') + "\"}")}}; },
       true},
      {"watch of 1025 bytes",
       [](NotePayload& p) { p.watches = {NoteWatch{json(R"({"type":"t","x":")" + std::string(1006, 'x') + "\"}")}}; },
       false},
      {"merge pointer upper case",
       [](NotePayload& p) { p.mergedInto = "AAAAAAAA-2222-4222-8222-222222222222"; p.version = 6; }, false},
      {"blank page", [](NotePayload& p) { p.page = " "; p.version = 6; }, false},
      {"suggested", [](NotePayload& p) {
         // A suggested note needs a connector source and a time. The rows after this one each
         // break one of those conditions or add a wake.
         p.state = NoteState::SUGGESTED;
         p.sources = {connectorSource()};
         p.suggestedAt = "2025-02-28T09:30:00Z";
       }, true},
      {"suggested with wake", [](NotePayload& p) {
         p.state = NoteState::SUGGESTED;
         p.sources = {connectorSource()};
         p.suggestedAt = "2025-02-28T09:30:00Z";
         // Wake and basis are given together, which is valid for a held note, so the refusal comes
         // from combining them with the suggested state.
         p.wake = 5;
         p.wakeBasis = {{NoteBasisKind::NOTE, std::nullopt, "n"}};
       }, false},
      {"suggested without connector source", [](NotePayload& p) {
         p.state = NoteState::SUGGESTED;
         p.sources = {conversationSource()};
         p.suggestedAt = "2025-02-28T09:30:00Z";
       }, false},
      {"suggested without time", [](NotePayload& p) {
         p.state = NoteState::SUGGESTED;
         p.sources = {connectorSource()};
       }, false},
      {"held with time", [](NotePayload& p) { p.suggestedAt = "2025-02-28T09:30:00Z"; }, false},
      {"cover emoji of 9 units", [](NotePayload& p) { p.cover = NoteCover{"123456789", "h"}; p.version = 4; }, false},
  };
  for (const Case& c : cases) {
    NotePayload payload = minimalPayload();
    c.change(payload);
    EXPECT_EQ(codec().valid(payload), c.valid) << c.name;
  }
  NotePayload suggested = minimalPayload();
  suggested.state = NoteState::SUGGESTED;
  // The same payload is refused with true and accepted with false, so the answer depends on that
  // argument as well as on the state. It has been given no suggestion time, so passing fitsSpace()
  // does not imply passing valid().
  EXPECT_FALSE(codec().fitsSpace(suggested, true));
  EXPECT_TRUE(codec().fitsSpace(suggested, false));
  EXPECT_TRUE(codec().fitsSpace(minimalPayload(), true));
}

TEST(NoteCodecTest, TimeIdentifierAndSourceChecks) {
  // Accepts a plain date or a full timestamp. The last entry sits on two limits at once: nine
  // fraction digits and an offset of 18:00.
  for (const char* yes : {"2025-02-28", "2024-02-29", "2025-02-28T09:30:00Z", "2025-02-28T09:30:00.5+01:00",
                          "2025-02-28T09:30:00.123456789-18:00"}) {
    EXPECT_TRUE(codec().validWhen(yes)) << yes;
  }
  // Each entry departs from the format in one way: a day or month the calendar lacks, ten fraction
  // digits, an offset past 18:00, missing seconds, lower-case t or z, hour 24, or digits that are
  // not ASCII. February 29 passes for 2024 but not for 2023.
  for (const char* no : {"2025-02-30", "2025-2-28x", "2025-02-28 09:30:00Z", "2023-02-29", "2025-13-01",
                         "2025-02-28T09:30:00.1234567890Z", "2025-02-28T09:30:00+18:30", "2025-02-28T09:30Z",
                         "2025-02-28t09:30:00Z", "2025-02-28T09:30:00z", "2025-02-28T24:00:00Z", "٢٠٢٥-٠٢-٢٨"}) {
    EXPECT_FALSE(codec().validWhen(no)) << no;
  }
  EXPECT_TRUE(codec().validInstant("2025-02-28T09:30:00Z"));
  // An instant needs a time and offset, so a date that validWhen() accepts is not enough.
  EXPECT_FALSE(codec().validInstant("2025-02-28"));

  EXPECT_TRUE(codec().uuid(kSpace));
  // Identifiers have to be lower case and hyphenated; other spellings are refused, not normalized.
  for (const char* no : {"11111111-1111-4111-8111-11111111111A", "11111111111141118111111111111111",
                         "00000000-0000-0000-0000-000000000000", "not an id", ""}) {
    EXPECT_FALSE(codec().uuid(no)) << no;
  }

  EXPECT_TRUE(codec().validSource(conversationSource()));
  EXPECT_TRUE(codec().validSource(connectorSource()));
  NoteSource repeated = conversationSource();
  repeated.messageIds.push_back(kMessage);
  EXPECT_FALSE(codec().validSource(repeated));
  EXPECT_FALSE(codec().validSource(NoteSource{kConversation}));
  // A source is either a conversation or a connector record. Filling in both forms makes it
  // invalid even though each would pass alone.
  NoteSource mixed = connectorSource();
  mixed.conversationId = kConversation;
  EXPECT_FALSE(codec().validSource(mixed));

  // Holds the id at its limit of 128 characters; 129 is refused below, as are a space in the id, a
  // capital in the toolkit, a toolkit of 65 characters and a missing toolkit.
  EXPECT_TRUE(codec().validConnectorRecord("g_m-1", std::string(128, '~')));
  EXPECT_FALSE(codec().validConnectorRecord("gmail", std::string(129, 'a')));
  EXPECT_FALSE(codec().validConnectorRecord("gmail", "a b"));
  EXPECT_FALSE(codec().validConnectorRecord("Gmail", "a"));
  EXPECT_FALSE(codec().validConnectorRecord(std::string(65, 'g'), "a"));
  EXPECT_FALSE(codec().validConnectorRecord(std::nullopt, "a"));
}

TEST(NoteCodecTest, TrimSourcesCutsFiltersAndReports) {
  auto [kept, dropped] = codec().trimSources(json(R"([{"type":"other"},{"id":"x","z":1},5])"));
  EXPECT_TRUE(dropped);
  // The entry with a foreign type goes, the second loses only its unknown member z, and the bare 5
  // stays. Trimming therefore does not vouch for the shape of what it returns.
  EXPECT_EQ(kept, json(R"([{"id":"x"},5])"));
  auto [same, none] = codec().trimSources(json(R"([{"type":"connector_record","toolkit":"t","id":"i"}])"));
  EXPECT_FALSE(none);
  EXPECT_EQ(same.size(), 1u);
}

TEST(NoteCodecTest, FullPayloadRoundTrips) {
  NotePayload payload = minimalPayload();
  NotePart question = part("q1", "Which day?");
  question.ask = std::vector<std::string>{"Mon", "Tue"};
  question.answer = "Mon";
  question.when = "2025-03-01";
  question.sources = {conversationSource()};
  payload.parts = {question, part("p2")};
  payload.cover = NoteCover{"🍋", "Lemons", "Buy them", NoteCoverColor::GREEN};
  payload.wake = 1700000000000;
  payload.wakeBasis = {{NoteBasisKind::CONNECTOR_RECORD, "gcal", "ev1"}};
  payload.watches = {NoteWatch{json(R"({"type":"rain","where":{"lon":2,"lat":1}})")}};
  payload.sources = {conversationSource()};
  payload.pinned = true;
  payload.page = "# Page";
  // versioned() has to follow the last change of content, and its result has to be assigned, since
  // the version depends on what the payload holds.
  payload = payload.versioned();
  // Stops the test here if the payload is invalid, because encode() would otherwise throw and hide
  // the cause.
  ASSERT_TRUE(codec().valid(payload));
  Json preserved = json(R"({"event":{"toolkit":"gcal","id":"e","start":"2025-03-01"}})");
  NoteRecord back = codec().decode(metadata(12), codec().encode(payload, preserved));
  EXPECT_EQ(back.payload, payload);
  EXPECT_FALSE(back.excludedContent);
  EXPECT_EQ(back.preserved, preserved);
  // The event is not part of the payload; it is read from the preserved members. Its start is a
  // date without a time, which makes it an all-day event.
  ASSERT_TRUE(back.event());
  EXPECT_TRUE(back.event()->isAllDay());
}

}  // namespace
}  // namespace vorla::note::note_codec_test
