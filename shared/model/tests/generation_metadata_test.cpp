/*
 * Tests the shared metadata enums and their ids, the filter for runtime diagnostics, the rows of a
 * feedback report, and the feedback records. Lookups from text to enum match exactly, and they
 * differ in whether an unknown id gives nothing or a default. The diagnostics filter is tested
 * directly and again through the report rows, which show its result and drop the row when nothing
 * is left. Row order and labels are compared exactly, so adding or moving a row means updating
 * these lists.
 */
#include "shared/model/generation_metadata.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/model/feedback.hpp"
#include "shared/model/runtime_diagnostics.hpp"

namespace vorla::model::generation_metadata_test {
namespace {

TEST(GenerationMetadataTest, FinishReasonIdsMatchExactly) {
  EXPECT_EQ(generationFinishReasonFromId("completed"), GenerationFinishReason::COMPLETED);
  EXPECT_EQ(generationFinishReasonFromId("max_tokens"), GenerationFinishReason::MAX_TOKENS);
  // Neither case nor surrounding spaces are forgiven, and an empty id is unknown too.
  for (const char* text : {"Completed", " completed", ""}) EXPECT_EQ(generationFinishReasonFromId(text), std::nullopt);
  EXPECT_EQ(generationFinishReasonFromId(std::nullopt), std::nullopt);
  // Going from reason to id and back must return the same reason, which also fails if two reasons
  // share an id.
  for (auto reason : allGenerationFinishReasons()) EXPECT_EQ(generationFinishReasonFromId(id(reason)), reason);
  // A new reason changes this count, a prompt to check its recovery kind as well.
  EXPECT_EQ(allGenerationFinishReasons().size(), 16u);
  EXPECT_EQ(generationFinishReasonFromId("spend_cap"), GenerationFinishReason::SPEND_CAP);
}

TEST(GenerationMetadataTest, ResponseStyleFallsBackToBalanced) {
  EXPECT_EQ(responseStyleFromId("creative"), ResponseStyle::CREATIVE);
  // Unlike a finish reason, a style has a fallback: unknown or wrongly cased text gives BALANCED,
  // so callers do not handle an empty result.
  for (const char* text : {"CREATIVE", "fast"}) EXPECT_EQ(responseStyleFromId(text), ResponseStyle::BALANCED);
  EXPECT_EQ(responseStyleFromId(std::nullopt), ResponseStyle::BALANCED);
  // The comparison is exact and needs the f suffix, because 0.3 as a double is not equal to 0.3 as
  // a float.
  EXPECT_EQ(temperature(ResponseStyle::PRECISE), 0.3f);
  EXPECT_EQ(id(kDefaultResponseStyle), "balanced");
}

// Failure and action are independent properties. A spend cap is a failure with no action offered,
// while a reached reply limit is a failure that can be continued, so one cannot be derived from
// the other.
TEST(GenerationMetadataTest, RecoveryKindsCarryActionAndFailure) {
  EXPECT_TRUE(isFailure(ReplyRecoveryKind::REPLY_LIMIT_REACHED));
  EXPECT_EQ(action(ReplyRecoveryKind::REPLY_LIMIT_REACHED), ReplyRecoveryAction::CONTINUE);
  EXPECT_FALSE(isFailure(ReplyRecoveryKind::ACCESS_REVOKED));
  EXPECT_EQ(action(ReplyRecoveryKind::ACCESS_REVOKED), ReplyRecoveryAction::NONE);
  EXPECT_FALSE(isFailure(ReplyRecoveryKind::MANUALLY_STOPPED));
  EXPECT_EQ(action(ReplyRecoveryKind::PROVIDER_DEADLINE), ReplyRecoveryAction::TRY_AGAIN);
  EXPECT_EQ(action(ReplyRecoveryKind::TOOL_BUDGET), ReplyRecoveryAction::NONE);
  int failures = 0;
  for (auto kind : allReplyRecoveryKinds()) failures += isFailure(kind) ? 1 : 0;
  // The total guards the kinds that are not checked by name: flipping the flag of one of them
  // changes the sum.
  EXPECT_EQ(failures, 9);
  EXPECT_TRUE(isFailure(ReplyRecoveryKind::SPEND_CAP));
  EXPECT_EQ(action(ReplyRecoveryKind::SPEND_CAP), ReplyRecoveryAction::NONE);
  EXPECT_EQ(recoveryKindFor(GenerationFinishReason::SPEND_CAP), ReplyRecoveryKind::SPEND_CAP);
  // A completed reply has nothing to recover from, so the mapping gives no kind, and callers must
  // allow for that.
  EXPECT_EQ(recoveryKindFor(GenerationFinishReason::COMPLETED), std::nullopt);
  // The names on the two sides need not match: APP_BACKGROUND maps to BACKGROUND_INTERRUPTED.
  EXPECT_EQ(recoveryKindFor(GenerationFinishReason::APP_BACKGROUND), ReplyRecoveryKind::BACKGROUND_INTERRUPTED);
}

TEST(RuntimeDiagnosticsTest, KeepsOnlyTheSafeSubsetAsWritten) {
  // Sits exactly on the length limit for text values: 64 characters are kept, and the case with 65
  // loses the value.
  const std::string sixtyFour(64, 'a');
  // Each pair is an input and the expected output, where no value means that nothing usable was
  // left, so an empty object is not returned. Text may hold spaces, dots, underscores and hyphens,
  // but not a slash or a line break. Numbers must be whole and fit in 64 signed bits, and flags
  // must be real booleans.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
      {"[1,2]", std::nullopt},
      {"42", std::nullopt},
      {"{}", std::nullopt},
      {R"({"mode":"gpu","modelLoadCount":3})", R"({"mode":"gpu","modelLoadCount":3})"},
      {R"({ "modelLoadCount" : 3 , "mode" : "gpu" })", R"({"modelLoadCount":3,"mode":"gpu"})"},
      {R"({"mode":5})", std::nullopt},
      {R"({"mode":")" + std::string(65, 'a') + R"("})", std::nullopt},
      {R"({"mode":")" + sixtyFour + R"("})", R"({"mode":")" + sixtyFour + R"("})"},
      {R"({"mode":"a/b"})", std::nullopt},
      {R"({"mode":"a\nb"})", std::nullopt},
      {R"({"backend":"Metal 3.1_x-y"})", R"({"backend":"Metal 3.1_x-y"})"},
      {R"({"modelLoadCount":"3"})", std::nullopt},
      {R"({"modelLoadCount":3.5})", std::nullopt},
      {R"({"modelLoadCount":true})", std::nullopt},
      {R"({"modelLoadCount":null})", std::nullopt},
      {R"({"modelLoadCount":-2})", R"({"modelLoadCount":-2})"},
      {R"({"threads":9223372036854775807})", R"({"threads":9223372036854775807})"},
      {R"({"threads":9223372036854775808})", std::nullopt},
      {R"({"appliedUseMmap":false})", R"({"appliedUseMmap":false})"},
      {R"({"appliedUseMmap":"true"})", std::nullopt},
      {R"({"appliedUseMmap":1})", std::nullopt},
      {R"({"appliedUseMmap":null})", std::nullopt},
      {R"({"prompt":"gpu","mode":{"a":1},"threads":[1]})", std::nullopt},
      {R"({"mode":"gpu","prompt":"secret","threads":4})", R"({"mode":"gpu","threads":4})"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input.value_or("<absent>"));
    // The output is written afresh, so spaces between tokens vanish while the key order of the
    // input stays. A bad or unlisted key is dropped by itself: with mode, prompt and threads
    // given, mode and threads remain.
    EXPECT_EQ(sanitizedRuntimeDiagnostics(input), expected);
  }
}

// Sets the identifying fields and leaves the optionals, tool lists and flags as constructed, so
// the report shows its shortest form.
GenerationMetadata bareMetadata() {
  GenerationMetadata m;
  m.generationId = "g1";
  m.modelId = "model-1";
  m.modelDisplayName = "Model One";
  m.responseStyle = "balanced";
  // Zero stands for an unknown time here: the Generated row is still present, but its value is
  // empty and not a date in 1970.
  m.generatedAt = 0;
  m.sessionId = "s1";
  m.systemPromptVersion = "chat-system-v1";
  return m;
}

// Drops the values and keeps the order, for checks that concern which rows exist.
std::vector<std::string> labels(const std::vector<MetadataField>& fields) {
  std::vector<std::string> out;
  for (const auto& field : fields) out.push_back(field.label);
  return out;
}

TEST(ReportFieldsTest, BareMetadataGivesTenRows) {
  // Unset optionals produce no row. Offered, authored and executed tools keep theirs and say "None
  // recorded", while empty lists of failed, rejected and used tools leave no trace.
  EXPECT_EQ(toReportFields(bareMetadata()),
            (std::vector<MetadataField>{{"Response model", "Model One"},
                                        {"Model ID", "model-1"},
                                        {"Response style", "balanced"},
                                        {"Thinking", "Disabled"},
                                        {"Offered tools", "None recorded"},
                                        {"Authored tools", "None recorded"},
                                        {"Executed tools", "None recorded"},
                                        {"Generated", ""},
                                        {"Stopped early", "No"},
                                        {"Prompt version", "chat-system-v1"}}));
}

TEST(ReportFieldsTest, FullMetadataGivesEveryRowInOrder) {
  // The Generated row is formatted in the current time zone, so the zone is fixed to make the text
  // predictable. The override must stay in scope until the rows have been built.
  platform::ScopedTimeZoneOverride zone(platform::TimeZone::of("Pacific/Kiritimati"));
  GenerationMetadata m = bareMetadata();
  // An optional string that is set but empty still gives a row; being set is what counts, not
  // having text.
  m.modelRevision = "";
  m.runtimeProviderId = "llama";
  // Holds two keys that the filter drops, so the expected row shows just the mode.
  m.runtimeDiagnostics = R"({"prompt":"x","mode":"gpu","extra":1})";
  m.backend = "hosted_runner";
  m.thinkingEnabled = true;
  m.usedTools = {"web_search", "read_source"};
  // A list with one empty name has an entry but no visible text, and the row reads "None recorded"
  // as for an empty list.
  m.offeredTools = {""};
  m.authoredTools = {"a", "b"};
  m.executedTools = {"a"};
  m.failedTools = {"b"};
  m.rejectedTools = {"c"};
  m.agentStopReason = "done";
  // Zero is a recorded count, so the row appears with "0"; testing the value for truth would lose
  // it.
  m.outputTokens = 0;
  m.timeToFirstTokenMs = 350;
  m.tokensPerSecond = 12.0;
  // This zone is 14 hours ahead of UTC, so 08:25 becomes 22:25 on the same day, shown as 10:25 PM.
  m.generatedAt = 981'188'700'000;  // 2001-02-03T08:25:00Z
  m.stoppedEarly = true;
  m.backfilled = true;
  EXPECT_EQ(toReportFields(m), (std::vector<MetadataField>{{"Response model", "Model One"},
                                                           {"Model ID", "model-1"},
                                                           {"Model revision", ""},
                                                           {"Runtime provider", "llama"},
                                                           {"Runtime diagnostics (safe subset)", R"({"mode":"gpu"})"},
                                                           {"Backend", "hosted_runner"},
                                                           {"Response style", "balanced"},
                                                           {"Thinking", "Enabled"},
                                                           {"Offered tools", "None recorded"},
                                                           {"Authored tools", "a, b"},
                                                           {"Executed tools", "a"},
                                                           {"Failed tools", "b"},
                                                           {"Rejected tools", "c"},
                                                           {"Agent stop", "done"},
                                                           {"Tools", "web_search, read_source"},
                                                           {"Output tokens", "0"},
                                                           {"Time to first token", "350 ms"},
                                                           {"Tokens per second", "12.0"},
                                                           {"Generated", "Feb 3, 2001 at 10:25 PM"},
                                                           {"Stopped early", "Yes"},
                                                           {"Backfilled", "Yes"},
                                                           {"Prompt version", "chat-system-v1"}}));
  m.tokensPerSecond = 42.75;
  // Nothing survives the filter now, so the diagnostics row disappears and Backend moves up from
  // index 5 to index 4.
  m.runtimeDiagnostics = R"({"prompt":"x"})";
  auto fields = toReportFields(m);
  EXPECT_EQ(labels(fields)[4], "Backend");
  for (const auto& field : fields) {
    // Decimals are printed as they are, neither rounded nor padded, whereas the whole value 12.0
    // above keeps one decimal place.
    if (field.label == "Tokens per second") EXPECT_EQ(field.value, "42.75");
  }
}

TEST(FeedbackTest, IdsMatchExactly) {
  EXPECT_EQ(humanRatingValueFromId("up"), HumanRatingValue::UP);
  // The enum's own name and a longer synonym are both refused; the id is "up" and nothing else.
  for (const char* text : {"UP", "thumbs_up", ""}) EXPECT_EQ(humanRatingValueFromId(text), std::nullopt);
  EXPECT_EQ(responseReportReasonFromId("did_not_follow_request"), ResponseReportReason::DID_NOT_FOLLOW_REQUEST);
  // Hyphens do not match underscores, so an id must be passed on exactly as it was stored.
  EXPECT_EQ(responseReportReasonFromId("did-not-follow-request"), std::nullopt);
  EXPECT_EQ(responseReportReasonFromId(std::nullopt), std::nullopt);
  EXPECT_EQ(id(ResponseReportReason::OUTDATED), "outdated");
}

TEST(FeedbackTest, DiagnosticsAlwaysGiveSixRows) {
  // An empty snapshot still gives the six rows, so a reader can see that a value was not
  // available.
  EXPECT_EQ(labels(DiagnosticsSnapshot{}.toFields()),
            (std::vector<std::string>{"Platform", "App version", "OS", "Device", "Model", "Settings"}));
  DiagnosticsSnapshot snapshot{"macOS", "1.4.2 (312)", "14.2", "Mac15,3", "Model (hosted)", "webTools=true"};
  // Values are given in the same order as the labels, which puts the model at index 4.
  EXPECT_EQ(snapshot.toFields()[4], (MetadataField{"Model", "Model (hosted)"}));
}

TEST(FeedbackTest, RecordsPrintTheirFields) {
  // The text form prints the enum name DOWN, not the lower-case id used for storage and lookup.
  EXPECT_EQ(platform::toText(HumanRating{HumanRatingValue::DOWN, 5}), "HumanRating(value=DOWN, ratedAt=5)");
  EXPECT_EQ(platform::toText(ResponseReport{ResponseReportReason::OTHER, std::nullopt, 1, "id", "https://u"}),
            "ResponseReport(reason=OTHER, note=null, submittedAt=1, identifier=id, url=https://u)");
}

}  // namespace
}  // namespace vorla::model::generation_metadata_test
