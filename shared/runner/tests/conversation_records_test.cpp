/*
 * Pins how conversation records travel as JSON and which mentions survive against a text. Values
 * go through encodeWire and decodeWire, and a decoder is built either exact or lenient, so each
 * case picks the one that makes its point harder to satisfy. Records holding conversation text
 * print as a redacted form, while statuses, audiences and mentions are checked by value. The
 * KeptTextTest cases feed unordered ranges to keptText and compare the sorted, filtered list that
 * comes back.
 */
#include "shared/runner/conversation_records.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"

namespace vorla::runner::conversation_records_test {
namespace {

using M = RunnerStoredMention;

// The id comes last and has a default, so range cases read as bare offsets and the id cases
// override it.
M mention(std::int32_t start, std::int32_t end, std::string id = "cap") { return M{std::move(id), start, end}; }

TEST(RunnerTurnStatusTest, WordsAndBusy) {
  using S = RunnerTurnStatus;
  const std::tuple<S, const char*, bool> rows[] = {
      {S::GENERATING, "generating", true}, {S::AWAITING_REVIEW, "awaiting_review", true},
      {S::PUBLISHED, "published", false},  {S::DENIED, "denied", false},
      {S::CANCELLED, "cancelled", false},  {S::FAILED, "failed", false},
  };
  for (const auto& [status, word, busy] : rows) {
    EXPECT_EQ(compactJson(encodeWire(status)), "\"" + std::string(word) + "\"");
    EXPECT_EQ(decodeWire<RunnerTurnStatus>(Json(word), lenientReplies()), status);
    EXPECT_EQ(isBusy(status), busy) << word;
  }
  // Status words match case-sensitively. An unknown word becomes FAILED, which is not busy, so a
  // turn with a word this client doesn't know doesn't count as running. A value that isn't a
  // string still throws.
  for (const char* unknown : {"GENERATING", "", "paused"}) {
    EXPECT_EQ(decodeWire<RunnerTurnStatus>(Json(unknown), lenientReplies()), S::FAILED) << unknown;
  }
  EXPECT_THROW(decodeWire<RunnerTurnStatus>(Json(1), lenientReplies()), WireFormatError);
  EXPECT_EQ(wire(RunnerConversationScope::FAMILY), "family");
}

TEST(RunnerAudienceTest, CodecAndText) {
  auto personal = decodeWire<RunnerAudience>(parseWireJson(R"({"account_id":"a","kind":"personal"})"), exactReplies());
  EXPECT_EQ(platform::toText(personal), "Personal(accountId=a)");
  EXPECT_EQ(compactJson(encodeWire(personal, lenientReplies())), R"({"kind":"personal","account_id":"a"})");
  // Both sides carry the id "a", so the kind alone has to make them unequal.
  EXPECT_NE(personal, decodeWire<RunnerAudience>(parseWireJson(R"({"kind":"family","family_id":"a"})"), lenientReplies()));
  // Leniency doesn't cover the kind or its matching id key: a missing kind, an unknown kind, a
  // missing id and the other kind's id key each throw.
  for (const char* bad : {R"({"account_id":"a"})", R"({"kind":"team","account_id":"a"})", R"({"kind":"family"})",
                          R"({"kind":"personal","family_id":"a"})"}) {
    EXPECT_THROW(decodeWire<RunnerAudience>(parseWireJson(bad), lenientReplies()), WireFormatError) << bad;
  }
}

TEST(RunnerMessageTest, MinimalMessageWritesFourKeys) {
  // Fields left at their defaults are omitted from the JSON, and decoding must restore those same
  // defaults for the round trip to compare equal.
  RunnerMessage message{.turnId = "t", .authorId = "a", .assistant = true, .text = "hi"};
  std::string text = compactJson(encodeWire(message));
  EXPECT_EQ(text, R"({"turn_id":"t","author_id":"a","assistant":true,"text":"hi"})");
  EXPECT_EQ(decodeWire<RunnerMessage>(parseWireJson(text), exactReplies()), message);
  EXPECT_EQ(platform::toText(message), "RunnerMessage(REDACTED)");
  EXPECT_THROW(decodeWire<RunnerMessage>(parseWireJson(R"({"turn_id":"t","assistant":true,"text":"hi"})"), lenientReplies()),
               WireFormatError);
}

TEST(RunnerMessageTest, FullMessageRoundTrips) {
  RunnerMessage message{"t", "a", false, "hi", 5, "[]",
                        RunnerAcceptProof{"d", 1, 2, "h", 3, "s"},
                        {RunnerAttachmentDocument{"n", "x"}},
                        {M{"cap", 0, 2}}};
  EXPECT_EQ(decodeWire<RunnerMessage>(encodeWire(message), exactReplies()), message);
}

TEST(RunnerMessageTest, MentionListIsReadLeniently) {
  auto read = [](const char* mentions) {
    return decodeWire<RunnerMessage>(
               parseWireJson(std::string(R"({"turn_id":"t","author_id":"a","assistant":false,"text":"hi","mentions":)") +
                             mentions + "}"),
               exactReplies())
        .mentions;
  };
  // A mentions value that isn't a list reads as no mentions, even under the exact decoder, so the
  // message itself survives.
  EXPECT_TRUE(read("{}").empty());
  EXPECT_TRUE(read("null").empty());
  // Entries are dropped one by one, not the whole list. Only "b" is kept, and its extra key is
  // tolerated. The others fail on a string, fractional, null or boolean offset, a numeric id, a
  // missing end, a non-object, or 2147483648, one past the 32-bit maximum.
  EXPECT_EQ(read(R"([{"capability_id":"a","start":"0","end":1},{"capability_id":1,"start":0,"end":1},
                     {"capability_id":"b","start":0,"end":1,"extra":true},{"capability_id":"c","start":0.5,"end":1},
                     {"capability_id":"d","start":0,"end":2147483648},{"capability_id":"e","start":null,"end":1},
                     {"capability_id":"f","start":true,"end":1},{"capability_id":"g","start":1},7])"),
            (std::vector<M>{M{"b", 0, 1}}));
}

TEST(KeptTextTest, OverlapsAndAdjacency) {
  const std::string text = "hello world";  // 11 code units
  EXPECT_EQ(M::keptText(text, {mention(6, 11), mention(0, 5)}), (std::vector<M>{mention(0, 5), mention(6, 11)}));
  // The end is exclusive, so 0-5 and 5-11 touch without overlapping and both stay.
  EXPECT_EQ(M::keptText(text, {mention(0, 5), mention(5, 11)}), (std::vector<M>{mention(0, 5), mention(5, 11)}));
  // Overlap is settled after ordering by start: 2-4 is listed first here, yet 0-5 wins. An exact
  // duplicate counts as an overlap too.
  EXPECT_EQ(M::keptText(text, {mention(2, 4), mention(0, 5)}), (std::vector<M>{mention(0, 5)}));
  EXPECT_EQ(M::keptText(text, {mention(0, 5), mention(2, 4)}), (std::vector<M>{mention(0, 5)}));
  EXPECT_EQ(M::keptText(text, {mention(0, 5), mention(0, 5)}), (std::vector<M>{mention(0, 5)}));
  // Empty, reversed and negative ranges go, and so does 6-12, whose end passes the 11 units of
  // text.
  EXPECT_TRUE(M::keptText(text, {mention(3, 3), mention(4, 2), mention(-1, 2), mention(6, 12)}).empty());
}

TEST(KeptTextTest, CapabilityIds) {
  const std::string text = "hello";
  EXPECT_TRUE(M::keptText(text, {mention(0, 1, "a b")}).empty());
  EXPECT_TRUE(M::keptText(text, {mention(0, 1, "caf\u00e9")}).empty());
  EXPECT_TRUE(M::keptText(text, {mention(0, 1, "")}).empty());
  EXPECT_TRUE(M::keptText(text, {mention(0, 1, std::string(129, 'x'))}).empty());
  // The id limit is 128 characters, and '~' is the last printable ASCII character, so this sits on
  // both edges at once.
  EXPECT_EQ(M::keptText(text, {mention(0, 1, std::string(128, '~'))}).size(), 1u);
}

TEST(KeptTextTest, SurrogateEdges) {
  // Offsets count UTF-16 units although the string is not stored that way. A range ending at 2 or
  // starting at 2 would split the pair, so it is dropped, while 1-3 covers the whole pair.
  const std::string text = "a\U0001F600";  // 3 code units: a, high, low
  EXPECT_TRUE(M::keptText(text, {mention(0, 2)}).empty());
  EXPECT_TRUE(M::keptText(text, {mention(2, 3)}).empty());
  EXPECT_EQ(M::keptText(text, {mention(1, 3), mention(0, 1)}), (std::vector<M>{mention(0, 1), mention(1, 3)}));
  // A mention may end right before a following pair.
  EXPECT_EQ(M::keptText("ab\U0001F600", {mention(0, 2)}).size(), 1u);
}

TEST(KeptTextTest, KeepsTheFirstSixteen) {
  std::string text(40, 'x');
  std::vector<M> mentions;
  // Starts are pushed from 38 down to 0. The kept ones are 0 to 30, so sorting must come before
  // the cut at sixteen; cutting first would keep 8 to 38.
  for (int i = 19; i >= 0; --i) mentions.push_back(mention(2 * i, 2 * i + 1));
  auto kept = M::keptText(text, mentions);
  ASSERT_EQ(kept.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kept[i], mention(2 * i, 2 * i + 1));
  EXPECT_EQ(platform::toText(kept[1]), "RunnerStoredMention(capabilityId=cap, start=2, end=3)");
}

}  // namespace
}  // namespace vorla::runner::conversation_records_test
