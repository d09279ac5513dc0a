/*
 * Covers the feedback request, its nested response report with generation metadata and trace, and
 * the answer that comes back in a ToolResponse envelope. Two builders supply a plain request and a
 * metadata record, and the tests alter copies of them so that one aspect changes at a time. The
 * codec for web tools ignores unknown keys and omits defaults, the strict one refuses unknown
 * keys, and a third writes defaults as well. Together the tests separate fields that may be left
 * out from fields that must be present even when empty or false.
 */
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "platform/core/values.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/model/dto/feedback_records.hpp"
#include "shared/model/dto/tool_response.hpp"

namespace vorla::model::dto::dto_feedback_records_test {
namespace {

using codec::Json;
using codec::JsonConfig;
using codec::RecordJson;

const RecordJson webTools(JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = false});
// Relies on the default configuration, which refuses unknown keys; the Answer test depends on
// that.
const RecordJson strict(JsonConfig{});
const RecordJson withDefaults(JsonConfig{.ignoreUnknownKeys = false, .encodeDefaults = true});

// Collects the keys in iteration order, so comparing the result with a list checks the order of
// the keys as well as their presence.
std::vector<std::string> keysOf(const Json& json) {
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Leaves kind, email, conversation and responseReport untouched, so tests can tell omitted
// defaults from fields that were set.
FeedbackRequest general() {
  return FeedbackRequest{.description = "Love it",
                         .platform = "macos",
                         .appVersion = "1.2.0",
                         .osVersion = "14.5",
                         .deviceModel = "Mac15,3",
                         .modelInfo = "model-x",
                         .settingsSummary = "tools=on"};
}

// usedTools, stoppedEarly and backfilled are not set here, yet they are required keys in JSON, so
// the record is still complete when written.
FeedbackGenerationMetadataDto metadata() {
  return FeedbackGenerationMetadataDto{.modelId = "m",
                                       .modelDisplayName = "Model",
                                       .responseStyle = "balanced",
                                       .thinkingEnabled = true,
                                       .generatedAt = 1'700'000'000'000,
                                       .systemPromptVersion = "v3"};
}

TEST(DtoFeedback, GeneralFeedbackSendsOnlyWhatItHas) {
  // kind holds its default "general" and is therefore not written, which leaves the seven keys
  // that the builder filled in.
  Json written = webTools.encodeToJson(general());
  EXPECT_EQ(keysOf(written), (std::vector<std::string>{"description", "platform", "appVersion", "osVersion",
                                                        "deviceModel", "modelInfo", "settingsSummary"}));
  // A reader without "kind" takes "general".
  EXPECT_EQ(webTools.decodeFromJson<FeedbackRequest>(written), general());
  EXPECT_EQ(webTools.decodeFromJson<FeedbackRequest>(written).kind, "general");
  // Seven filled fields plus kind, email, conversation and responseReport make 11 keys once
  // defaults are written.
  EXPECT_EQ(withDefaults.encodeToJson(general()).size(), 11u);
  EXPECT_TRUE(withDefaults.encodeToJson(general())["email"].is_null());
}

TEST(DtoFeedback, ReportCarriesWhatTheReplyHas) {
  FeedbackRequest report = general();
  // A kind other than the default has to be written, or a reader would take the report for general
  // feedback.
  report.kind = "response_report";
  report.responseReport =
      FeedbackResponseReportDto{.reason = "incorrect", .prompt = "2+2?", .response = "5", .rating = "down"};
  Json written = webTools.encodeToJson(report);
  EXPECT_EQ(written["kind"], "response_report");
  EXPECT_FALSE(written.contains("email"));
  EXPECT_FALSE(written.contains("conversation"));
  // The optional metadata and trace are unset here, so neither appears, not even as null.
  EXPECT_EQ(keysOf(written["responseReport"]), (std::vector<std::string>{"reason", "prompt", "response", "rating"}));

  // The arrow needs a report to be present, so this must follow the assignment to responseReport
  // above.
  report.responseReport->generationMetadata = metadata();
  written = webTools.encodeToJson(report);
  EXPECT_EQ(keysOf(written["responseReport"]),
            (std::vector<std::string>{"reason", "prompt", "response", "rating", "generationMetadata"}));
  // "usedTools" is required and written even when empty; the other tool lists are not.
  EXPECT_EQ(webTools.encodeToString(metadata()),
            R"({"modelId":"m","modelDisplayName":"Model","responseStyle":"balanced","thinkingEnabled":true,)"
            R"("usedTools":[],"generatedAt":1700000000000,"stoppedEarly":false,"backfilled":false,)"
            R"("systemPromptVersion":"v3"})");

  // The trace is a string that happens to contain JSON. Its quotes and trailing newline must be
  // escaped on writing and restored on reading.
  report.responseReport->generationTrace = FeedbackGenerationTraceDto{"gen-1", "{\"a\":1}\n"};
  EXPECT_EQ(webTools.decodeFromString<FeedbackRequest>(webTools.encodeToString(report)), report);
}

TEST(DtoFeedback, NumbersKeepTheirWidths) {
  FeedbackGenerationMetadataDto facts = metadata();
  // The largest signed 32-bit value, while the next line uses 2^53 + 1, which needs a true 64-bit
  // integer to survive.
  facts.outputTokens = 2'147'483'647;
  facts.timeToFirstTokenMs = 9'007'199'254'740'993;
  facts.tokensPerSecond = 41.5;
  // A negative time is accepted and kept: the codec checks the type and width of the number, not
  // whether it makes sense.
  facts.generatedAt = -1;
  facts.offeredTools = {"web_search"};
  auto read = strict.decodeFromString<FeedbackGenerationMetadataDto>(strict.encodeToString(facts));
  EXPECT_EQ(read, facts);

  Json tooWide = webTools.encodeToJson(facts);
  // One above the 32-bit limit. It must be refused, not wrapped round to -2147483648. The cases
  // below start from a new encoding, so a single value is wrong in each.
  tooWide["outputTokens"] = 2'147'483'648LL;
  EXPECT_THROW(webTools.decodeFromJson<FeedbackGenerationMetadataDto>(tooWide), platform::JsonError);
  Json fraction = webTools.encodeToJson(facts);
  fraction["generatedAt"] = 1.5;
  EXPECT_THROW(webTools.decodeFromJson<FeedbackGenerationMetadataDto>(fraction), platform::JsonError);
  Json nullFlag = webTools.encodeToJson(facts);
  // A required flag has no null state, so null is an error and does not read as false.
  nullFlag["stoppedEarly"] = nullptr;
  EXPECT_THROW(webTools.decodeFromJson<FeedbackGenerationMetadataDto>(nullFlag), platform::JsonError);
}

TEST(DtoFeedback, MissingFieldsAreNamedTogether) {
  try {
    webTools.decodeFromString<FeedbackGenerationMetadataDto>(R"({"modelId":"m","thinkingEnabled":true})");
    FAIL() << "decoded";
  } catch (const codec::MissingFieldError& error) {
    // The names follow field order and leave out optional fields such as outputTokens. A missing
    // flag or an absent usedTools list counts as an error, although false and [] are valid values.
    EXPECT_EQ(error.missingKeys(),
              (std::vector<std::string>{"modelDisplayName", "responseStyle", "usedTools", "generatedAt",
                                        "stoppedEarly", "backfilled", "systemPromptVersion"}));
    EXPECT_EQ(std::string(error.what()),
              "Fields [modelDisplayName, responseStyle, usedTools, generatedAt, stoppedEarly, backfilled, "
              "systemPromptVersion] are required for type with serial name "
              "'model.dto.FeedbackGenerationMetadataDto', but they were missing");
  }
}

TEST(DtoFeedback, Answer) {
  // The unknown key sits inside data, so this shows that ignoring unknown keys reaches nested
  // records and is not limited to the envelope.
  auto answer = webTools.decodeFromString<ToolResponse<FeedbackData>>(
      R"({"data":{"identifier":"FB-1","url":"https://x/FB-1","extra":{"a":1}}})");
  EXPECT_EQ(answer.data, (FeedbackData{"FB-1", "https://x/FB-1"}));
  EXPECT_THROW(strict.decodeFromString<FeedbackData>(R"({"identifier":"FB-1","url":"u","extra":1})"),
               platform::JsonError);
  // A result without its url fails the whole answer; the caller does not get a half-filled record.
  EXPECT_THROW(webTools.decodeFromString<ToolResponse<FeedbackData>>(R"({"data":{"identifier":"FB-1"}})"),
               codec::MissingFieldError);
}

TEST(DtoFeedback, TextFormShowsEverything) {
  FeedbackRequest request = general();
  // The text form prints the address in full and shows unset optionals as null, so its output
  // contains what the user entered.
  request.email = "me@example.com";
  EXPECT_EQ(platform::toText(request),
            "FeedbackRequest(kind=general, description=Love it, email=me@example.com, platform=macos, "
            "appVersion=1.2.0, osVersion=14.5, deviceModel=Mac15,3, modelInfo=model-x, settingsSummary=tools=on, "
            "conversation=null, responseReport=null)");
  EXPECT_EQ(platform::toText(FeedbackData{"FB-1", "u"}), "FeedbackData(identifier=FB-1, url=u)");
  FeedbackGenerationMetadataDto facts = metadata();
  // A whole number assigned to a floating-point field still prints with a decimal part, as 12.0.
  // The search covers two neighbouring fields, so it also checks that generatedAt comes next.
  facts.tokensPerSecond = 12;
  EXPECT_NE(platform::toText(facts).find("tokensPerSecond=12.0, generatedAt=1700000000000"), std::string::npos);
}

}  // namespace
}  // namespace vorla::model::dto::dto_feedback_records_test
