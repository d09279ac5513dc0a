/*
 * Pins the JSON form, text form and equality of the compaction record, and the equality of the
 * build request that carries it. Both JSON keys must be present, and a missing one is reported by
 * name.
 */
#include "shared/model/conversation_compaction.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/model/codec/decoding_errors.hpp"
#include "shared/model/codec/record_json.hpp"

namespace vorla::model::conversation_compaction_test {
namespace {

TEST(ConversationCompactionTest, RoundTripsWithBothKeysRequired) {
  const codec::RecordJson json;
  const ConversationCompaction compaction{"Earlier: plans for June", -5};
  const std::string text = json.encodeToString(compaction);
  EXPECT_EQ(text, R"({"summaryText":"Earlier: plans for June","compactedThroughTimestamp":-5})");
  EXPECT_EQ(json.decodeFromString<ConversationCompaction>(text), compaction);
  // Key order in the input does not matter, and an empty summary counts as present.
  EXPECT_EQ(json.decodeFromString<ConversationCompaction>(R"({"compactedThroughTimestamp":1,"summaryText":""})"),
            (ConversationCompaction{"", 1}));

  try {
    json.decodeFromString<ConversationCompaction>(R"({"summaryText":"s"})");
    // Reached only when decoding did not throw, so a silently accepted record fails the test.
    FAIL() << "expected a failure";
  } catch (const codec::MissingFieldError& error) {
    EXPECT_EQ(error.missingKeys(), std::vector<std::string>{"compactedThroughTimestamp"});
    EXPECT_EQ(error.serialName(), "service.conversation.ConversationCompaction");
  }
}

TEST(ConversationBuildRequestTest, EqualityTreatsExcludedIdsAsASet) {
  ConversationBuildRequest a{{}, ConversationCompaction{"s", 1}, "human-1", "p", {}, {}, "sys", 10, {"b", "a"}};
  ConversationBuildRequest b{{}, ConversationCompaction{"s", 1}, "human-1", "p", {}, {}, "sys", 10, {"a", "b"}};
  EXPECT_EQ(a, b);
  // One differing scalar, 11 against 10, must break equality, which shows that the match above is
  // not unconditional.
  b.reservedTokens = 11;
  EXPECT_NE(a, b);
  EXPECT_EQ(platform::toText(*a.compaction), "ConversationCompaction(summaryText=s, compactedThroughTimestamp=1)");
}

}  // namespace
}  // namespace vorla::model::conversation_compaction_test
