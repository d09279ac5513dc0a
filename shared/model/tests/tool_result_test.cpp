/*
 * Exercises ToolResult, its parts and their strict JSON form. A Members value is filled in and
 * handed to the ToolResult constructor, which checks the rules between the fields; copy and JSON
 * decoding go through the same checks, so a result that breaks them cannot come out of either.
 * Broken rules raise IllegalArgumentError with a fixed message, records that cannot be counted
 * raise ToolResultRecordsError, and JSON of the wrong shape raises JsonError. Other tests tie
 * equality to hashing and keep content out of the text forms.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/model/agent_result/tool_result.hpp"
#include "shared/model/codec/record_json.hpp"

namespace vorla::model::tool_result_test {
namespace {

using codec::Json;
using Members = ToolResult::Members;
namespace payload = tool_result_payload;

// The seconds fall on 2025-12-17T19:33:20Z, the time spelled out in the expected JSON below, and
// the nine different fraction digits would reveal any rounding to milliseconds or microseconds.
const platform::NanoInstant kObserved{1'766'000'000, 123'456'789};

ToolResultProvenance provenance() { return ToolResultProvenance("web_search", kObserved); }

// Starts from a valid result, so a test changes only what it is about. Outcome and completeness
// are left to their defaults, COMPLETED and COMPLETE, which is why a test that removes the payload
// must also change the outcome to stay valid.
Members members(std::optional<ToolResultPayload> content = payload::Text{"hello"}) {
  return Members{.id = "result-1", .payload = std::move(content), .provenance = provenance()};
}

// Only the number of elements matters to the range checks; the values 0 to n-1 are filler.
Json jsonArray(int n) {
  Json array = Json::array();
  for (int i = 0; i < n; ++i) array.push_back(i);
  return array;
}

// The failure message of making a record, or "" when it is made.
std::string failureOf(const std::function<void()>& make) {
  // Only IllegalArgumentError is turned into text. Another exception type passes through and fails
  // the calling test, so a wrong kind of error cannot pass as a wrong message.
  try {
    make();
    return "";
  } catch (const platform::IllegalArgumentError& error) {
    return error.what();
  }
}

TEST(ToolResultTest, HandlesAndSimpleRecords) {
  const std::string handleMessage = "Result handles must be opaque application identifiers.";
  // 128 characters is the longest handle allowed; the loop below tries 129.
  EXPECT_EQ(failureOf([] { ToolContentReference(std::string(128, 'a')); }), "");
  EXPECT_EQ(failureOf([] { ToolContinuation("A-z_0-9"); }), "");
  // Covers one step past the length limit, the empty handle, and characters outside ASCII letters,
  // digits, "-" and "_".
  for (const std::string bad : {std::string(129, 'a'), std::string(), std::string("a.b"), std::string("a b"),
                                std::string("caf\u00e9")}) {
    SCOPED_TRACE(bad);
    // The braces matter: with round brackets the statement would declare a new variable named bad
    // instead of building a record from the string.
    EXPECT_EQ(failureOf([&] { ToolContentReference{bad}; }), handleMessage);
    EXPECT_EQ(failureOf([&] { ToolContinuation{bad}; }), handleMessage);
    EXPECT_EQ(failureOf([&] { ToolResultSource{bad}; }), handleMessage);
  }
  // A no-break space and an ideographic space count as blank here, so the blank check has to know
  // more than ASCII white space.
  EXPECT_EQ(failureOf([] { ToolResultProvenance(" \u00a0\u3000", kObserved); }), "A result requires a tool identifier.");
  // Uniqueness goes by the handle alone: both sources are "s", and their different titles do not
  // help. The next check is the opposite case, where distinct handles may share the last value
  // "c".
  EXPECT_EQ(failureOf([] {
              ToolResultProvenance("t", kObserved, {ToolResultSource("s", "A"), ToolResultSource("s", "B", "u")});
            }),
            "Source handles must be unique within a result.");
  EXPECT_EQ(failureOf([] {
              ToolResultProvenance("t", kObserved, {ToolResultSource("s1", {}, {}, "c"), ToolResultSource("s2", {}, {}, "c")});
            }),
            "");
  EXPECT_EQ(failureOf([] { payload::File(ToolContentReference("f"), " \t"); }), "A file requires a media type.");
  // A range must satisfy 0 <= start <= end <= total. The three calls break one part each: a
  // negative start, a start of 2 past an end of 1, and an end of 6 past a total of 5.
  EXPECT_EQ(failureOf([] { ToolContentRange(-1, 0, 0); }), "Invalid content range.");
  EXPECT_EQ(failureOf([] { ToolContentRange(2, 1, 5); }), "Invalid content range.");
  EXPECT_EQ(failureOf([] { ToolContentRange(0, 6, 5); }), "Invalid content range.");
  // Representation names match by exact case, so "TEXT" is not "text".
  EXPECT_EQ(failureOf([] { ToolContentRange(0, 1, 5, "TEXT"); }), "Unsupported content representation.");
  // Both the start and the representation are wrong, and the message shows that the bounds are
  // checked first.
  EXPECT_EQ(failureOf([] { ToolContentRange(-1, 0, 0, "bytes"); }), "Invalid content range.");
}

// Where a case breaks more than one rule, the expected message fixes which check runs first.
// Reordering the checks in the constructor can therefore fail a case here even when the same
// inputs are still refused.
TEST(ToolResultTest, ChecksInTheirOrder) {
  const ToolContentReference retained("whole");
  // A case edits a valid Members in place and names the exact message, with "" for a record that
  // must be made.
  struct Case {
    const char* name;
    std::function<void(Members&)> change;
    std::string expected;
  };
  // Lambdas that need the retained reference capture it by reference, which holds because it is
  // declared above and outlives the array. The limits on notices count UTF-16 units: 1998 letters
  // plus an emoji of two units make 2000 and pass, and one letter more makes 2001.
  const Case cases[] = {
      {"plain", [](Members&) {}, ""},
      {"notice of 2000 units", [](Members& m) { m.notice = std::string(1998, 'a') + "\U0001F600"; }, ""},
      {"notice of 2001 units", [](Members& m) { m.notice = std::string(1999, 'a') + "\U0001F600"; },
       "Failed requirement."},
      {"bad id before long notice",
       [](Members& m) {
         // The notice is too long as well, so the handle message proves the id is looked at before
         // it.
         m.id = "bad id";
         m.notice = std::string(3000, 'a');
       },
       "Result handles must be opaque application identifiers."},
      {"empty range over empty text",
       [&](Members& m) {
         m.payload = payload::Text{""};
         m.retainedContent = retained;
         // The length of the range, 0 - 0, equals the length of the empty text. The total of 10
         // describes the retained whole and need not match what is returned.
         m.contentRange = ToolContentRange(0, 0, 10);
       },
       ""},
      {"range over a character outside the basic plane",
       [&](Members& m) {
         m.payload = payload::Text{"\U0001F600"};
         m.retainedContent = retained;
         // One emoji is a single character but two UTF-16 units, so the range has to span 0 to 2.
         m.contentRange = ToolContentRange(0, 2, 2);
       },
       ""},
      {"range that misses the text",
       [&](Members& m) {
         m.payload = payload::Text{"\U0001F600"};
         m.retainedContent = retained;
         // Same text with a range of length 1, which is what counting characters would give; the
         // text has two units, so it is refused.
         m.contentRange = ToolContentRange(0, 1, 2);
       },
       "A content range must describe the returned content."},
      {"json units over text",
       [&](Members& m) {
         m.payload = payload::Text{"ab"};
         m.retainedContent = retained;
         // "json" is accepted for a text payload and is counted in the same units as "text": two
         // for "ab".
         m.contentRange = ToolContentRange(0, 2, 2, "json");
       },
       ""},
      {"records units over text",
       [&](Members& m) {
         m.payload = payload::Text{"ab"};
         m.retainedContent = retained;
         // The length fits, since "ab" has two units, so the refusal comes from the "records" unit
         // alone.
         m.contentRange = ToolContentRange(0, 2, 2, "records");
       },
       "Content range units must match the payload representation."},
      {"range without retained content",
       [](Members& m) { m.contentRange = ToolContentRange(0, 5, 5); },
       "A content range requires retained text or records."},
      {"range over JSON without a records path",
       [&](Members& m) {
         m.payload = payload::Json{jsonArray(2)};
         m.retainedContent = retained;
         // A JSON payload can carry a range only when a records path says which array to count,
         // even though this payload is itself an array of two.
         m.contentRange = ToolContentRange(0, 2, 2, "json");
       },
       "A content range requires retained text or records."},
      {"records of an empty path",
       [&](Members& m) {
         m.payload = payload::Json{jsonArray(3)};
         m.retainedContent = retained;
         // An empty path is not the same as none: it points at the payload itself, here an array
         // of three. The range 1 to 4 also spans three, and its total of 9 may be larger.
         m.recordsPath = std::vector<std::string>{};
         m.contentRange = ToolContentRange(1, 4, 9, "records");
       },
       ""},
      {"records down a path",
       [&](Members& m) {
         m.payload = payload::Json{Json{{"data", {{"items", jsonArray(2)}}}}};
         m.retainedContent = retained;
         // Each step names an object key, so "data" then "items" reaches the array of two that the
         // range has to match.
         m.recordsPath = std::vector<std::string>{"data", "items"};
         m.contentRange = ToolContentRange(0, 2, 2, "records");
       },
       ""},
      {"records path with text units",
       [&](Members& m) {
         m.payload = payload::Json{jsonArray(2)};
         m.retainedContent = retained;
         m.recordsPath = std::vector<std::string>{};
         // The count agrees, two records for a length of two, but the default representation is
         // "text" and a records path demands "records".
         m.contentRange = ToolContentRange(0, 2, 2);
       },
       "Content range units must match the payload representation."},
      {"records path over a file",
       [](Members& m) {
         m.payload = payload::File(ToolContentReference("f"), "application/pdf");
         // No range is set, so the path is refused by its own rule. With a range the file fails
         // earlier and with another error, as the next test shows.
         m.recordsPath = std::vector<std::string>{};
       },
       "A record path requires JSON."},
      {"completed without payload", [](Members& m) { m.payload.reset(); }, "A completed result requires a payload."},
      {"failed without payload",
       [](Members& m) {
         m.payload.reset();
         // Only a completed result must carry a payload; a failed one may go without.
         m.outcome = AgentToolOutcome::FAILED;
       },
       ""},
      {"continuation of an unknown completeness",
       [](Members& m) {
         m.continuation = ToolContinuation("next");
         // Unknown is not enough: a continuation promises more content, so the completeness has to
         // say PARTIAL outright.
         m.completeness = ToolResultCompleteness::UNKNOWN;
       },
       "A response with another remote page must be marked partial."},
      {"continuation of a complete result",
       [](Members& m) { m.continuation = ToolContinuation("next"); },
       "A response with another remote page must be marked partial."},
      {"continuation of a partial result",
       [](Members& m) {
         m.continuation = ToolContinuation("next");
         m.completeness = ToolResultCompleteness::PARTIAL;
       },
       ""},
      {"retained content beside a file",
       [&](Members& m) {
         m.payload = payload::File(ToolContentReference("f"), "image/png");
         m.retainedContent = retained;
       },
       "Only inline text or JSON may have a separate retained-content reference."},
      {"retained content without payload",
       [&](Members& m) {
         m.payload.reset();
         // EMPTY keeps the missing payload from tripping the completed-result rule, so the
         // retained-content rule is the one that answers.
         m.outcome = AgentToolOutcome::EMPTY;
         m.retainedContent = retained;
       },
       "Only inline text or JSON may have a separate retained-content reference."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own fresh members, so no change leaks into the next one.
    Members m = members();
    c.change(m);
    // Braces again, because round brackets around m would declare a variable instead of copying
    // the members into a result.
    EXPECT_EQ(failureOf([&] { ToolResult{m}; }), c.expected);
  }
}

TEST(ToolResultTest, RecordsOverAWrongValueFailWithATypeError) {
  const ToolContentReference retained("whole");
  // Builds members whose range claims exactly one record, so each caller varies only the payload
  // and the path that leads to the records.
  auto withPath = [&](ToolResultPayload content, std::vector<std::string> path) {
    Members m = members(std::move(content));
    m.retainedContent = retained;
    m.recordsPath = std::move(path);
    m.contentRange = ToolContentRange(0, 1, 1, "records");
    return m;
  };
  // "a" is one unit long, so the count passes and a rule about units or paths refuses it with the
  // ordinary error.
  EXPECT_THROW(ToolResult(withPath(payload::Text{"a"}, {})), platform::IllegalArgumentError);  // counted as text
  // The empty path lands on an object, and only an array can be counted as records. The next two
  // lines fail on the way: a key that is not there, and a key looked up in an array.
  EXPECT_THROW(ToolResult(withPath(payload::Json{Json{{"a", 1}}}, {})), ToolResultRecordsError);
  EXPECT_THROW(ToolResult(withPath(payload::Json{Json{{"a", 1}}}, {"b"})), ToolResultRecordsError);
  EXPECT_THROW(ToolResult(withPath(payload::Json{jsonArray(1)}, {"a"})), ToolResultRecordsError);
  // A file with a range fails while counting, before the records-path check.
  auto file = withPath(payload::File(ToolContentReference("f"), "text/plain"), {});
  EXPECT_THROW(ToolResult{file}, ToolResultRecordsError);
  // Keeps the records error out of handlers written for std::invalid_argument, so code that
  // catches that type does not swallow it.
  static_assert(!std::is_base_of_v<std::invalid_argument, ToolResultRecordsError>);
}

TEST(ToolResultTest, CopiesRunTheChecksAgain) {
  ToolResult result(members());
  // The callback edits a separate set of members from which a new result is built; the original
  // keeps its missing notice, which is why the two compare unequal.
  ToolResult changed = result.copy([](Members& m) { m.notice = "cached"; });
  EXPECT_EQ(changed.notice(), "cached");
  EXPECT_NE(changed, result);
  // Clearing the payload while the outcome is still COMPLETED breaks a rule, so copy throws
  // instead of returning a result.
  EXPECT_THROW(result.copy([](Members& m) { m.payload.reset(); }), platform::IllegalArgumentError);
}

TEST(ToolResultTest, PayloadsThatCompareEqualHashAlike) {
  // JSON equality treats 1 and 1.0 as the same number, 0.0 and -0.0 too, and ignores key order in
  // objects. The hash has to level out the same differences at each depth, or equal payloads would
  // land in different buckets.
  const std::vector<std::pair<std::string, std::string>> equal = {
      {R"({"v":1})", R"({"v":1.0})"},
      {R"({"v":0.0})", R"({"v":-0.0})"},
      {R"({"v":-3})", R"({"v":-3.0})"},
      {R"([1,[2.0,{"a":[0,-0.0]}]])", R"([1.0,[2,{"a":[-0.0,0]}]])"},
      {R"({"a":{"x":1,"y":2.50},"b":[true,null,"t"]})", R"({"b":[true,null,"t"],"a":{"y":2.5,"x":1.0}})"},
  };
  for (const auto& [left, right] : equal) {
    SCOPED_TRACE(left + " / " + right);
    ToolResultPayload a = payload::Json{codec::parseJsonText(left)};
    ToolResultPayload b = payload::Json{codec::parseJsonText(right)};
    // Stops the test if the pair is not equal, since equal hashes are required only of equal
    // values.
    ASSERT_EQ(a, b);
    EXPECT_EQ(hashCode(a), hashCode(b));
    // The set uses hash and equality together: two equal results with different hashes could both
    // be kept, giving a size of 2.
    std::unordered_set<ToolResult> set{ToolResult(members(a)), ToolResult(members(b))};
    EXPECT_EQ(set.size(), 1u);
  }
  // Values that differ still tell apart where it matters.
  EXPECT_NE(hashCode(payload::Json{codec::parseJsonText(R"({"v":1})")}),
            hashCode(payload::Json{codec::parseJsonText(R"({"v":1.5})")}));
  EXPECT_NE(hashCode(payload::Json{codec::parseJsonText(R"({"v":1})")}),
            hashCode(payload::Json{codec::parseJsonText(R"({"v":"1"})")}));
}

TEST(ToolResultTest, EqualityHashAndTextForms) {
  // The two texts differ only in key order, at the top and inside the array. Order in an array
  // does count, as the third value shows by swapping its elements.
  ToolResult a(members(payload::Json{codec::parseJsonText(R"({"x":1,"y":[1,{"p":true,"q":null}]})")}));
  ToolResult b(members(payload::Json{codec::parseJsonText(R"({"y":[1,{"q":null,"p":true}],"x":1})")}));
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<ToolResult>{}(a), std::hash<ToolResult>{}(b));
  EXPECT_NE(a, ToolResult(members(payload::Json{codec::parseJsonText(R"({"y":[{"q":null,"p":true},1],"x":1})")})));

  // The text form of a record that can hold content or identifiers gives only the type name, so a
  // title or payload does not reach a log through it. The content range prints in full because it
  // holds just positions and a unit name.
  EXPECT_EQ(platform::toText(a), "ToolResult(REDACTED)");
  EXPECT_EQ(platform::toText(provenance()), "ToolResultProvenance(REDACTED)");
  EXPECT_EQ(platform::toText(ToolResultSource("s", "secret title")), "ToolResultSource(REDACTED)");
  EXPECT_EQ(platform::toText(ToolContentReference("r")), "ToolContentReference(REDACTED)");
  EXPECT_EQ(platform::toText(ToolContinuation("c")), "ToolContinuation(REDACTED)");
  EXPECT_EQ(platform::toText(ToolResultPayload(payload::Text{"secret"})), "Text(REDACTED)");
  EXPECT_EQ(platform::toText(ToolResultPayload(payload::Json{Json("secret")})), "Json(REDACTED)");
  EXPECT_EQ(platform::toText(ToolResultPayload(payload::File(ToolContentReference("f"), "a/b"))), "File(REDACTED)");
  EXPECT_EQ(platform::toText(ToolContentRange(0, 2, 5, "json")),
            "ToolContentRange(start=0, end=2, total=5, representation=json)");
  EXPECT_EQ(platform::toText(ToolResultCompleteness::PARTIAL), "PARTIAL");
}

// Shared by the JSON tests with its default settings, which are strict on reading.
const codec::RecordJson kJson;

TEST(ToolResultJsonTest, WritesInKeyOrderWithoutDefaults) {
  // The parts have to agree before the JSON is even reached: "hi" is two units for the range 0 to
  // 2, the range needs the retained content, and the continuation needs PARTIAL.
  Members m = members(payload::Text{"hi"});
  m.completeness = ToolResultCompleteness::PARTIAL;
  m.retainedContent = ToolContentReference("whole");
  m.continuation = ToolContinuation("next");
  m.contentRange = ToolContentRange(0, 2, 10);
  m.notice = "cut";
  ToolResult result(m);
  const std::string text = kJson.encodeToString(result);
  // The exact text fixes the key order. The range has no "representation" and the provenance no
  // "sources", because both hold their defaults, and the payload carries its kind in "type" ahead
  // of its value.
  EXPECT_EQ(text,
            R"({"id":"result-1","outcome":"COMPLETED","payload":{"type":"agent.result.ToolResultPayload.Text","value":"hi"},)"
            R"("provenance":{"toolId":"web_search","observedAt":"2025-12-17T19:33:20.123456789Z"},"completeness":"PARTIAL",)"
            R"("retainedContent":{"id":"whole"},"continuation":{"id":"next"},"contentRange":{"start":0,"end":2,"total":10},)"
            R"("notice":"cut"})");
  EXPECT_EQ(kJson.decodeFromString<ToolResult>(text), result);

  ToolResult empty(Members{.id = "r", .outcome = AgentToolOutcome::FAILED, .provenance = provenance()});
  // "payload" is written as null and "completeness" as COMPLETE although both could seem like
  // defaults: the reader demands the payload key, so leaving it out would break the round trip.
  // The other unset members leave no key.
  EXPECT_EQ(kJson.encodeToString(empty),
            R"({"id":"r","outcome":"FAILED","payload":null,"provenance":{"toolId":"web_search","observedAt":"2025-12-17T19:33:20.123456789Z"},"completeness":"COMPLETE"})");
  EXPECT_EQ(kJson.decodeFromString<ToolResult>(kJson.encodeToString(empty)), empty);

  ToolResult file(members(payload::File(ToolContentReference("f1"), "image/png")));
  EXPECT_EQ(kJson.encodeToJson(file)["payload"].dump(),
            R"({"type":"agent.result.ToolResultPayload.File","content":{"id":"f1"},"mediaType":"image/png"})");
  EXPECT_EQ(kJson.decodeFromJson<ToolResult>(kJson.encodeToJson(file)), file);

  ToolResultProvenance sourced("t", kObserved, {ToolResultSource("s", "Title", std::nullopt, "[1]")});
  EXPECT_EQ(kJson.encodeToString(sourced),
            R"({"toolId":"t","observedAt":"2025-12-17T19:33:20.123456789Z","sources":[{"id":"s","title":"Title","citationHandle":"[1]"}]})");
  EXPECT_EQ(kJson.decodeFromString<ToolResultProvenance>(kJson.encodeToString(sourced)), sourced);
}

TEST(ToolResultJsonTest, ReadsStrictly) {
  const std::string provenanceJson = R"("provenance":{"toolId":"t","observedAt":"2026-01-02T03:04:05.000000001Z"})";
  // The outcome is FAILED so that a null payload is allowed and a case can leave it out of its
  // concerns; rest adds the keys under test and must begin with a comma.
  auto result = [&](const std::string& rest) { return "{\"id\":\"r\",\"outcome\":\"FAILED\"," + provenanceJson + rest + "}"; };

  auto decoded = kJson.decodeFromString<ToolResult>(result(R"(,"payload":null,"completeness":"UNKNOWN")"));
  EXPECT_EQ(decoded.payload(), std::nullopt);
  EXPECT_EQ(decoded.provenance().observedAt(), (platform::NanoInstant{1'767'323'045, 1}));

  // "type" after "value"; "representation" read and defaulted.
  decoded = kJson.decodeFromString<ToolResult>(
      result(R"(,"payload":{"value":"ab","type":"agent.result.ToolResultPayload.Text"},"completeness":"COMPLETE",)"
             R"("retainedContent":{"id":"w"},"contentRange":{"start":0,"end":2,"total":2})"));
  EXPECT_EQ(decoded.payload(), ToolResultPayload(payload::Text{"ab"}));
  EXPECT_EQ(decoded.contentRange()->representation(), "text");
  EXPECT_EQ(kJson.encodeToJson(decoded)["contentRange"].dump(), R"({"start":0,"end":2,"total":2})");

  // The reader refuses a missing or extra key, an unknown name, a payload whose "type" is absent
  // or unfamiliar, and a number where text belongs. 2147483648 is one more than a 32-bit signed
  // integer holds, and 0.5 is not whole. Some of these would break a record rule too, such as the
  // range with a null payload, but reading fails before the record is built.
  const std::string failing[] = {
      result(R"(,"completeness":"COMPLETE")"),                             // "payload" missing
      result(R"(,"payload":null,"completeness":"COMPLETE","extra":1)"),    // unknown key
      result(R"(,"payload":null,"completeness":"DONE")"),                  // unknown completeness
      result(R"(,"payload":{"type":"agent.result.ToolResultPayload.Blob","value":"a"},"completeness":"COMPLETE")"),
      result(R"(,"payload":{"value":"a"},"completeness":"COMPLETE")"),
      result(R"(,"payload":{"type":"agent.result.ToolResultPayload.Text","value":"a","extra":1},"completeness":"COMPLETE")"),
      result(R"(,"payload":{"type":"agent.result.ToolResultPayload.Text","value":1},"completeness":"COMPLETE")"),
      result(R"(,"payload":null,"completeness":"COMPLETE","retainedContent":{"id":"w"},)"
             R"("contentRange":{"start":0,"end":2147483648,"total":2147483648})"),
      result(R"(,"payload":null,"completeness":"COMPLETE","contentRange":{"start":0.5,"end":1,"total":1})"),
      R"({"id":"r","outcome":"FAILED","payload":null,"completeness":"COMPLETE","provenance":{"toolId":"t","observedAt":"yesterday"}})",
  };
  for (const auto& text : failing) {
    SCOPED_TRACE(text);
    ASSERT_NO_THROW(codec::parseJsonText(text));  // well-formed: the record form refuses it
    EXPECT_THROW(kJson.decodeFromString<ToolResult>(text), platform::JsonError);
  }
  // A decoded record that breaks a rule fails with the rule's message.
  EXPECT_EQ(failureOf([] {
              kJson.decodeFromString<ToolResult>(
                  R"({"id":"r","outcome":"COMPLETED","payload":null,"provenance":{"toolId":"t","observedAt":"2026-01-02T03:04:05Z"},"completeness":"COMPLETE"})");
            }),
            "A completed result requires a payload.");
  EXPECT_EQ(failureOf([] { kJson.decodeFromString<ToolContentRange>(R"({"start":3,"end":1,"total":5})"); }),
            "Invalid content range.");
}

TEST(ToolResultJsonTest, JsonPayloadRoundTripsAndComparesIgnoringOrder) {
  ToolResult result(members(payload::Json{codec::parseJsonText(R"({"b":1,"a":[true,null]})")}));
  const std::string text = kJson.encodeToString(result);
  // The payload's keys are written in the order they were read, "b" before "a", although equality
  // takes no notice of that order.
  EXPECT_THAT(text, ::testing::HasSubstr(R"("payload":{"type":"agent.result.ToolResultPayload.Json","value":{"b":1,"a":[true,null]}})"));
  auto reordered = kJson.decodeFromString<ToolResult>(
      R"({"id":"result-1","outcome":"COMPLETED","payload":{"type":"agent.result.ToolResultPayload.Json","value":{"a":[true,null],"b":1}},)"
      R"("provenance":{"toolId":"web_search","observedAt":"2025-12-17T19:33:20.123456789Z"},"completeness":"COMPLETE"})");
  EXPECT_EQ(reordered, result);
  EXPECT_EQ(kJson.decodeFromString<ToolResult>(text), result);
}

}  // namespace
}  // namespace vorla::model::tool_result_test
