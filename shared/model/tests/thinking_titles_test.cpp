/*
 * Checks how raw thinking text is turned into short display strings: whether a block is shown at
 * all, the preview sentence, the title and the "Thought for" label. The functions keep no state,
 * so most tests are tables of input and expected output. Lengths are measured in UTF-16 units,
 * which is why the cutting tests place a two-unit character right on the limit.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/text/utf16.hpp"
#include "shared/model/presentation/thinking_text.hpp"

namespace vorla::model::thinking_titles_test {
namespace {

const std::string kEmoji = "\U0001F600";  // two UTF-16 units

TEST(ThinkingTitlesTest, BlocksRenderWhileStreamingOrWhenMeaningful) {
  EXPECT_TRUE(shouldRenderThinkingBlock("", true));
  EXPECT_FALSE(shouldRenderThinkingBlock(" ", false));
  // A placeholder word such as "Answer" hides the block even while streaming, whereas empty text
  // is shown as long as the stream runs.
  EXPECT_FALSE(shouldRenderThinkingBlock("Answer", true));
  EXPECT_FALSE(shouldRenderThinkingBlock("Answer", false));
  EXPECT_TRUE(shouldRenderThinkingBlock("Comparing the two routes", false));
}

// A sentence is finished once white space follows its end mark: "One sentence." gives nothing yet,
// the same text with a trailing blank does. A line break also finishes one, and a closing colon is
// dropped. "Thinking." says nothing, so the preview goes back to "First one.". Heading, list and
// bold marks are removed.
TEST(ThinkingTitlesTest, PreviewIsTheLastFinishedSentenceThatSaysSomething) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"One sentence.", std::nullopt},
      {"One sentence. ", "One sentence."},
      {"First one. Second one! Third is unfin", "Second one!"},
      {"First one. Thinking. Third", "First one."},
      {"Plan:\nmore", "Plan"},
      {"**Bold** step. Next", "Bold step."},
      {"## Heading\n- item one\n2) item two\nrest", "item two"},
      {"Done\u2026 then", "Done\u2026"},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(thinkingPreview(text), expected);
  }
}

TEST(ThinkingTitlesTest, SentencesBreakOnlyAtAsciiWhiteSpace) {
  // A no-break space after the full stop does not end the sentence.
  EXPECT_EQ(thinkingPreview("First.\u00a0Second. Third"), "First.\u00a0Second.");
}

// A "# " heading wins wherever it stands, then a bold span, then the first line that is not blank.
// "## " does not count as a heading and keeps its marks. An empty heading is passed over. Closing
// punctuation is dropped from a bold span; "**:.**" would have nothing left, so the line is used
// as it stands.
TEST(ThinkingTitlesTest, TitleIsTheHeadingTheBoldSpanOrTheFirstLine) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"# Planning the trip #\nbody", "Planning the trip"},
      {"intro\n# Later heading", "Later heading"},
      {"**Checking the map:** first\nrest", "Checking the map"},
      {"## Second level only", "## Second level only"},
      {"\n\n  first line  \r\nsecond", "first line"},
      {"# \n**Bold.**", "Bold"},
      {"**:.**\nplain", "**:.**"},
      {"   ", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(thinkingTitle(text), expected);
  }
}

TEST(ThinkingTitlesTest, LongTextsAreCutWithoutSplittingACharacter) {
  std::string sixty(60, 'a');
  EXPECT_EQ(thinkingTitle(sixty), sixty);
  // The limit is 60 units of text and the ellipsis comes on top, so a cut title can be 61 units
  // long.
  EXPECT_EQ(thinkingTitle(sixty + "b"), sixty + "\u2026");
  EXPECT_EQ(thinkingTitle(std::string(59, 'a') + " bc"), std::string(59, 'a') + "\u2026");  // the cut blank goes
  // The 60th unit opens a pair: the title keeps 59 units, never half a character.
  EXPECT_EQ(thinkingTitle(std::string(59, 'a') + kEmoji + "z"), std::string(59, 'a') + "\u2026");

  std::string sentence = std::string(180, 'a') + ". more";
  // The full stop counts toward the preview limit of 180: 179 letters plus the stop fit whole,
  // while 180 letters plus the stop make 181 and are cut.
  EXPECT_EQ(thinkingPreview(std::string(179, 'a') + ". more"), std::string(179, 'a') + ".");
  EXPECT_EQ(thinkingPreview(sentence), std::string(180, 'a') + "\u2026");
  // The pair would fill units 180 and 181, so the cut moves back to 179.
  EXPECT_EQ(thinkingPreview(std::string(179, 'a') + kEmoji + ". more"), std::string(179, 'a') + "\u2026");
}

// Halves round up: 1499 gives 1 second, 1500 gives 2. Anything that rounds to zero, and negative
// durations, read "for a moment". Huge values stop at the largest 32-bit integer instead of
// wrapping.
TEST(ThinkingTitlesTest, ThoughtLabelsRoundToWholeSeconds) {
  const std::pair<std::optional<std::int64_t>, const char*> cases[] = {
      {std::nullopt, "Thoughts"},
      {0, "Thought for a moment"},
      {499, "Thought for a moment"},
      {-5000, "Thought for a moment"},
      {500, "Thought for 1 second"},
      {1499, "Thought for 1 second"},
      {1500, "Thought for 2 seconds"},
      {std::numeric_limits<std::int64_t>::max(), "Thought for 2147483647 seconds"},
      {std::numeric_limits<std::int64_t>::min(), "Thought for a moment"},
  };
  for (const auto& [duration, expected] : cases) EXPECT_EQ(thoughtForLabel(duration), expected);
}

}  // namespace
}  // namespace vorla::model::thinking_titles_test
