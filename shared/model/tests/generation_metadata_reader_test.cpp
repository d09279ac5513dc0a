/*
 * Exercises the reader that turns a stored JSON object into generation metadata, giving nothing
 * when a required value is missing or unusable. A shared builder makes a valid object, and cases
 * change a few keys of it, so a result can be traced to that change. Required values fail the
 * whole record, whereas bad optional ones fall back to a default or to no value. Ids, tool names
 * and the finish reason have further fallback rules that are checked one by one.
 */
#include "shared/model/presentation/generation_metadata_reader.hpp"

#include <gtest/gtest.h>

namespace vorla::model::generation_metadata_reader_test {
namespace {

using codec::Json;

// The required keys, with whatever the case adds or removes.
Json body(const std::string& extra = "{}", std::initializer_list<const char*> without = {}) {
  Json out = Json::parse(
      R"({"generation_id":"g1","model_id":"m1","model_display_name":"Model","response_style":"balanced",)"
      R"("generated_at":1700000000000})");
  Json additions = Json::parse(extra);
  // Extra keys replace base keys of the same name, which is how a case spoils a required value.
  // Removal comes afterwards, so a key that is both added and removed ends up absent.
  for (const auto& [key, value] : additions.items()) out[key] = value;
  for (const char* key : without) out.erase(key);
  return out;
}

TEST(GenerationMetadataReaderTest, ReadsTheStoredRecordWithItsDefaults) {
  auto metadata = parseGenerationMetadata(body());
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->generationId, "g1");
  // The body has no session id, so the generation id is used for the session too.
  EXPECT_EQ(metadata->sessionId, "g1");
  EXPECT_EQ(metadata->responseStyle, "balanced");
  EXPECT_EQ(metadata->generatedAt, 1700000000000);
  EXPECT_FALSE(metadata->thinkingEnabled);
  // The record says nothing about how the reply ended and is not marked as stopped early, so it
  // counts as completed.
  EXPECT_EQ(metadata->finishReason, GenerationFinishReason::COMPLETED);
  EXPECT_EQ(metadata->systemPromptVersion, "chat-system-v1");
  EXPECT_EQ(metadata->outputTokens, std::nullopt);
}

TEST(GenerationMetadataReaderTest, IdsFallBackToTheQualityNames) {
  // With generation_id gone, q1 becomes the generation id, and the session falls back to that
  // resolved id.
  auto quality = parseGenerationMetadata(body(R"({"quality_response_id":"q1"})", {"generation_id"}));
  ASSERT_TRUE(quality);
  EXPECT_EQ(quality->generationId, "q1");
  EXPECT_EQ(quality->sessionId, "q1");
  // The two session checks fix the order: session_id first, then quality_session_id, then the
  // generation id. With both s1 and s2 present, s1 wins.
  EXPECT_EQ(parseGenerationMetadata(body(R"({"quality_session_id":"s2"})"))->sessionId, "s2");
  EXPECT_EQ(parseGenerationMetadata(body(R"({"session_id":"s1","quality_session_id":"s2"})"))->sessionId, "s1");
}

TEST(GenerationMetadataReaderTest, MissingOrUnusableRequiredValuesGiveNothing) {
  // Each entry overwrites one valid value with an unusable one. Blank text counts as missing, and
  // so does an object in place of a string.
  const std::string cases[] = {
      R"({"generated_at":1.5})", R"({"generated_at":"12ab"})", R"({"generated_at":null})",
      R"({"model_display_name":"  "})", R"({"model_id":{"a":1}})", R"({"response_style":""})",
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c);
    EXPECT_EQ(parseGenerationMetadata(body(c)), std::nullopt);
  }
  // Removes one required key at a time. For generation_id the body holds no quality_response_id,
  // so there is no fallback to rescue the record.
  for (const char* key : {"generation_id", "model_id", "model_display_name", "response_style", "generated_at"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(parseGenerationMetadata(body("{}", {key})), std::nullopt);
  }
  // Digits in quotes are accepted as a number, so "42" reads as 42, whereas "12ab" above is
  // refused as a whole and not cut to 12.
  EXPECT_EQ(parseGenerationMetadata(body(R"({"generated_at":"42"})"))->generatedAt, 42);
}

TEST(GenerationMetadataReaderTest, ToolListsReadResearchAsTheWebSearch) {
  auto metadata = parseGenerationMetadata(body(
      R"({"used_tools":["research","web_search","research"],"rejected_tools":["research","research"],)"
      R"("offered_tools":[5," ",{"a":1},["b"],null],"failed_tools":"web_search"})"));
  ASSERT_TRUE(metadata);
  // Three entries become one: both "research" entries read as "web_search", and repeated names are
  // then dropped.
  EXPECT_EQ(metadata->usedTools, std::vector<std::string>{"web_search"});
  // Rejected tools get neither treatment, so the name and the duplicate stay as stored.
  EXPECT_EQ(metadata->rejectedTools, (std::vector<std::string>{"research", "research"}));
  // A null element reads as its text, like any other primitive.
  EXPECT_EQ(metadata->offeredTools, (std::vector<std::string>{"5", "null"}));
  // A bare string is not a list. It gives an empty list and does not fail the record.
  EXPECT_TRUE(metadata->failedTools.empty());
}

TEST(GenerationMetadataReaderTest, FlagsAndNumbersReadExactly) {
  auto metadata = parseGenerationMetadata(
      body(R"({"thinking_enabled":"True","stopped_early":true,"backfilled":"true","output_tokens":"2147483648",)"
           R"("time_to_first_token_ms":"-12","tokens_per_second":"12.5","system_prompt_version":" "})"));
  ASSERT_TRUE(metadata);
  // The quoted form of a flag must be exactly "true"; "True" reads as false, while "true" for
  // backfilled below is accepted.
  EXPECT_FALSE(metadata->thinkingEnabled);
  EXPECT_TRUE(metadata->stoppedEarly);
  EXPECT_TRUE(metadata->backfilled);
  // 2147483648 is one above the signed 32-bit limit, so the count reads as absent. It is neither
  // wrapped nor fatal, since the field is optional.
  EXPECT_EQ(metadata->outputTokens, std::nullopt);
  EXPECT_EQ(metadata->timeToFirstTokenMs, -12);
  EXPECT_EQ(metadata->tokensPerSecond, 12.5);
  // A blank version is treated like a missing one and gets the default.
  EXPECT_EQ(metadata->systemPromptVersion, "chat-system-v1");
  // No finish reason and stopped early: a manual stop; an unknown id otherwise completes.
  EXPECT_EQ(metadata->finishReason, GenerationFinishReason::MANUAL_STOP);
  EXPECT_EQ(parseGenerationMetadata(body(R"({"finish_reason":"nope"})"))->finishReason,
            GenerationFinishReason::COMPLETED);
  // A recognised reason takes precedence over stopped_early, so the record is not turned into a
  // manual stop.
  EXPECT_EQ(parseGenerationMetadata(body(R"({"finish_reason":"max_tokens","stopped_early":true})"))->finishReason,
            GenerationFinishReason::MAX_TOKENS);
  EXPECT_EQ(parseGenerationMetadata(body(R"({"tokens_per_second":"fast"})"))->tokensPerSecond, std::nullopt);
}

}  // namespace
}  // namespace vorla::model::generation_metadata_reader_test
