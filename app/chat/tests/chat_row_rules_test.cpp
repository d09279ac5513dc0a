// The message rows' rules without a window: the recovery sentences and controls, the context
// ring's colour, percentage and label, and the metrics line's parse and headline.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/chat/chat_row_rules.hpp"

namespace vorla::app::chat::chat_row_rules_test {
namespace {

using model::ReplyRecoveryKind;
using ::testing::ElementsAre;

// The words a reader tells a reply's controls by: its first words as plain text.
TEST(ReplyGist, TheFirstWordsOfTheFirstLineWithWordsAsPlainText) {
  // The gist keeps at most eight words and adds the ellipsis only when something was cut: the
  // ten-word row ends in "eight…", while the row of exactly eight comes back unchanged. Lines that
  // yield no words, such as blank ones or a code fence, are passed over until a line has some.
  // Text with no words at all gives an empty gist, not an ellipsis.
  const std::vector<std::pair<std::string, std::string>> table{
      {"Sunny all week.", "Sunny all week."},
      {"One two three four five six seven eight nine ten", "One two three four five six seven eight\u2026"},
      {"One two three four five six seven eight", "One two three four five six seven eight"},
      {"\n\n  **Bold** start and [a link](https://example.test)\nsecond line", "Bold start and a link"},
      {"```\ncode here\n```", "code here"},
      {"## Heading\nbody", "Heading"},
      {"", ""},
      {"  \n\t\n", ""},
  };
  for (const auto& [markdown, gist] : table) EXPECT_EQ(replyGist(markdown), gist) << markdown;
}

TEST(ReplyRecoveryText, EveryKindHasItsSentenceAndRetryOnlyForProviderTrouble) {
  const std::vector<std::tuple<ReplyRecoveryKind, std::string, bool>> table{
      {ReplyRecoveryKind::MANUALLY_STOPPED, "Stopped when requested by you.", false},
      {ReplyRecoveryKind::CONVERSATION_SWITCHED, "Stopped when you switched conversations.", false},
      {ReplyRecoveryKind::BACKGROUND_INTERRUPTED, "Stopped when Vorla went to the background.", false},
      {ReplyRecoveryKind::APP_TERMINATED, "Stopped when Vorla quit.", false},
      {ReplyRecoveryKind::MEMORY_PRESSURE_INTERRUPTED, "Stopped so your device could free memory.", false},
      {ReplyRecoveryKind::PROVIDER_FAILED, "The model ran into a problem.", true},
      {ReplyRecoveryKind::SPEND_CAP, "Your family has reached this month\u2019s hosted usage limit.", false},
      {ReplyRecoveryKind::CONTEXT_LIMIT,
       "This conversation is too long for the model. Start a new chat to keep going.", false},
      {ReplyRecoveryKind::TOOL_BUDGET,
       "The model reached its step limit for one reply. Try asking a narrower question.", false},
      {ReplyRecoveryKind::PROVIDER_UNAVAILABLE, "The model service is unavailable right now.", true},
      {ReplyRecoveryKind::PROVIDER_BUSY, "Vorla is busy right now. Try again in a moment.", true},
      {ReplyRecoveryKind::PROVIDER_UNAUTHORIZED, "Vorla couldn\u2019t authorize this reply with the model service.",
       true},
      {ReplyRecoveryKind::PROVIDER_DEADLINE, "The model took too long to answer.", true},
      {ReplyRecoveryKind::ACCESS_REVOKED, "Stopped when access to your chats was turned off.", false},
      {ReplyRecoveryKind::REPLY_LIMIT_REACHED, "Stopped at the reply limit.", false},
  };
  // Only the counts are compared, so each kind must stand in the table exactly once. A kind added
  // to the model without a row here stops the test before the loop.
  ASSERT_EQ(table.size(), model::allReplyRecoveryKinds().size());
  for (const auto& [kind, text, retry] : table) {
    EXPECT_EQ(replyRecoveryText(kind), text);
    EXPECT_EQ(offersRetry(kind), retry) << text;
  }
}

TEST(ContextRing, ColourBandsAndTheSubduedRingOnlyBelowTheWarning) {
  // The second argument asks for the subdued ring. It changes the colour only below 0.75; from
  // there on both values give the same warning colour.
  EXPECT_EQ(contextRingColor(0.7499, false), "accent");
  EXPECT_EQ(contextRingColor(0.7499, true), "secondaryTextColor");
  EXPECT_EQ(contextRingColor(0.75, true), kAmberRing);
  EXPECT_EQ(contextRingColor(0.75, false), kAmberRing);
  // Both bounds belong to the higher band: exactly 0.75 is already amber and exactly 0.9 is
  // already the error colour.
  EXPECT_EQ(contextRingColor(0.9, false), "errorColor");
  EXPECT_EQ(contextRingColor(1.0, true), "errorColor");
  // The model's float, widened: 9 of 10 lies just under 0.9.
  vorla::chat::ContextUsage nineOfTen{.usedTokens = 9, .maxTokens = 10};
  // As a double, the float nearest 0.9 is about 0.89999998, so this stays amber although the
  // literal 0.9 above does not. Comparing in float instead would turn the ring to the error colour
  // here.
  EXPECT_EQ(contextRingColor(static_cast<double>(nineOfTen.fraction()), false), kAmberRing);
}

TEST(ContextRing, PercentRoundsHalvesAwayAndLabelsTheUnmeasured) {
  // 0.125 is 12.5 percent and becomes 13; rounding halves to even would give 12 here, and 0 for
  // 0.005 below.
  EXPECT_EQ(roundedPercentage(0.125), 13);
  EXPECT_EQ(roundedPercentage(0.12), 12);
  EXPECT_EQ(roundedPercentage(0.005), 1);
  EXPECT_EQ(roundedPercentage(0.0), 0);

  using Usage = vorla::chat::ContextUsage;
  // 100 of 128000 is about 0.08 percent, which rounds to 0, yet some tokens are used, so the label
  // says "<1%". A maximum of zero gives the same label, and no used tokens give no label.
  EXPECT_EQ(contextPercentLabel(Usage{.usedTokens = 100, .maxTokens = 128000}), "<1%");
  EXPECT_EQ(contextPercentLabel(Usage{.usedTokens = 5, .maxTokens = 0}), "<1%");
  EXPECT_EQ(contextPercentLabel(Usage{.usedTokens = 0, .maxTokens = 128000}), std::nullopt);
  EXPECT_EQ(contextPercentLabel(Usage{.usedTokens = 64000, .maxTokens = 128000}), "50%");
  // Below 1024 the count is shown as it is; from there it is divided by 1024 and rounded. 1535 /
  // 1024 is just under 1.5 and gives "1k", while 1536 / 1024 is exactly 1.5 and gives "2k".
  EXPECT_EQ(Usage{.usedTokens = 1023}.usedTokensLabel(), "1023");
  EXPECT_EQ(Usage{.usedTokens = 1024}.usedTokensLabel(), "1k");
  EXPECT_EQ(Usage{.usedTokens = 1535}.usedTokensLabel(), "1k");
  EXPECT_EQ(Usage{.usedTokens = 1536}.usedTokensLabel(), "2k");
}

using Row = InferenceStatsRow;

TEST(InferenceStats, ParsesSourceNamedRowsBareRatesAndWordlessPieces) {
  const auto summary = parseInferenceStats("Hosted · Total 2.4 s · 12 tok/s · 512 tokens ·  warm   cache  · · ");
  EXPECT_EQ(summary.source, "Hosted");
  // The words before the first one with a digit become the label. A bare rate gets "Speed", other
  // pieces without a label get none, and empty pieces are dropped.
  EXPECT_THAT(summary.rows, ElementsAre(Row{"Total", "2.4 s"}, Row{"Speed", "12 tok/s"}, Row{std::nullopt, "512 tokens"},
                                        Row{std::nullopt, "warm   cache"}));

  // A first piece with a digit is a row; so is one with another numeric character (Ⅻ).
  EXPECT_EQ(parseInferenceStats("Load  time   1.2   s · x").source, std::nullopt);
  // Runs of spaces collapse in the label and in the value once a piece is split; the unsplit "warm
  // cache" above keeps its own.
  EXPECT_THAT(parseInferenceStats("Load  time   1.2   s").rows, ElementsAre(Row{"Load time", "1.2 s"}));
  EXPECT_EQ(parseInferenceStats("Model \u216B · 3 s").source, std::nullopt);
  // Line breaks trim like spaces; only U+0020 splits words.
  EXPECT_THAT(parseInferenceStats("Local\n·\n first\u00A0token 80 ms\t").rows,
              ElementsAre(Row{"first\u00A0token", "80 ms"}));
  EXPECT_TRUE(parseInferenceStats(" · · ").rows.empty());
}

TEST(InferenceStats, HeadlinePrefersTotalThenARateAndIgnoresLowerCaseTotal) {
  // Total wins wherever it stands, even after a rate.
  EXPECT_EQ(inferenceStatsHeadline(parseInferenceStats("Local · 30 tok/s · Total 3 s")), "3 s");
  EXPECT_EQ(inferenceStatsHeadline(parseInferenceStats("Local · total 3 s · 30 tok/s")), "30 tok/s");
  // A row that is neither "Total" nor a rate gives no headline, and neither does a source alone.
  EXPECT_EQ(inferenceStatsHeadline(parseInferenceStats("Local · total 3 s")), std::nullopt);
  EXPECT_EQ(inferenceStatsHeadline(parseInferenceStats("Hosted")), std::nullopt);
  EXPECT_EQ(upperCased("Hosted"), "HOSTED");
  // One letter becomes two, so upper-casing character by character in place would not do.
  EXPECT_EQ(upperCased("straße"), "STRASSE");
}

TEST(ActionGlyph, SizeAndInsetFollowTheTextScale) {
  EXPECT_DOUBLE_EQ(actionGlyphSize(1.0), 16);
  EXPECT_DOUBLE_EQ(actionGlyphInset(1.0), 14);
  EXPECT_DOUBLE_EQ(actionGlyphSize(1.6), 25.6);
  // The glyph and its two insets always add up to 44 in these cases: 25.6 + 2 × 9.2 here, 13.6 + 2
  // × 15.2 below. The tolerance absorbs floating-point rounding.
  EXPECT_NEAR(actionGlyphInset(1.6), 9.2, 1e-9);
  EXPECT_NEAR(actionGlyphInset(0.85), 15.2, 1e-9);
}

}  // namespace
}  // namespace vorla::app::chat::chat_row_rules_test
