/*
 * Plays hand-written agent events into a StreamAccumulator and compares the resulting StreamState,
 * block by block, with the expected one. Events go in through processEvent, which returns the new
 * state, or through apply followed by snapshot; reset empties the accumulator between scenarios in
 * one test. The order of events matters, since each may open, extend, close or remove blocks left
 * by earlier ones. The closing test is separate and checks which names PreferredName::normalize
 * accepts.
 */
#include "shared/model/stream_accumulator.hpp"

#include <gtest/gtest.h>

#include "shared/model/preferred_name.hpp"
#include "platform/core/errors.hpp"

namespace vorla::model::stream_accumulator_test {
namespace {

using namespace agent_event;
using content_block::Processing;
using content_block::Text;
using content_block::Thinking;
using content_block::ToolUse;

// Hand-driven time in milliseconds. The returned function captures this, so the FakeClock must
// outlive the accumulator that holds it; declaring it first in the test ensures that.
struct FakeClock {
  std::int64_t now = 1000;
  StreamAccumulator::Clock clock() {
    return [this] { return now; };
  }
};

// Takes the id before the name, while ToolUseStart takes the name first: ToolUseStart{"search",
// "t1"} matches tool("t1", "search", ...). The four empty optionals take part in the equality, so
// a comparison also proves that nothing filled them.
ToolUse tool(std::string id, std::string name, ToolUseStatus status) {
  return ToolUse{std::move(id), std::move(name), std::nullopt, std::nullopt, std::nullopt, std::nullopt, status};
}

TEST(StreamAccumulatorTest, FreshSnapshotIsEmptyAndIncomplete) {
  StreamAccumulator acc;
  EXPECT_EQ(acc.snapshot(), StreamState{});
}

TEST(StreamAccumulatorTest, TextAroundAToolAndTheResultThatClosesEverything) {
  StreamAccumulator acc;
  acc.processEvent(TextDelta{"a"});
  // Starting a tool closes the text block "a", so the next delta opens a second block. The
  // aggregate text ignores that split and reads "ab".
  acc.processEvent(ToolUseStart{"search", "t1"});
  StreamState state = acc.processEvent(TextDelta{"b"});
  EXPECT_EQ(state.contentBlocks, (std::vector<ContentBlock>{Text{"a", false}, tool("t1", "search", ToolUseStatus::IN_PROGRESS),
                                                           Text{"b", true}}));
  EXPECT_EQ(state.aggregateText, "ab");
  EXPECT_FALSE(state.isComplete);

  // No ToolResult ever came for t1: the final Result alone turns the running tool to COMPLETED and
  // clears the streaming flag of the last text.
  state = acc.processEvent(Result{});
  EXPECT_EQ(state.contentBlocks, (std::vector<ContentBlock>{Text{"a", false}, tool("t1", "search", ToolUseStatus::COMPLETED),
                                                           Text{"b", false}}));
  EXPECT_TRUE(state.isComplete);
}

TEST(StreamAccumulatorTest, ThinkingDurationsFromTheEventTheClockOrNone) {
  FakeClock clock;
  StreamAccumulator acc(clock.clock());
  // A delta without a ThinkingStart still opens a block, but with no start time the stop can't
  // work out a duration.
  acc.apply(ThinkingDelta{"x"});  // no start recorded
  acc.apply(ThinkingStop{});
  EXPECT_EQ(acc.snapshot().contentBlocks, (std::vector<ContentBlock>{Thinking{"x", false, std::nullopt}}));

  acc.reset();
  acc.apply(ThinkingStart{});
  acc.apply(ThinkingStart{});  // no second block while one is open
  // Started at 1000 and stopped at 1250, which gives 250. The clock keeps its value across
  // acc.reset(), so the next block starts at 1250 and ends at 1290.
  clock.now += 250;
  acc.apply(ThinkingStop{});
  EXPECT_EQ(acc.snapshot().contentBlocks, (std::vector<ContentBlock>{Thinking{"", false, 250}}));

  acc.reset();
  acc.apply(ThinkingStart{});
  clock.now += 40;
  acc.apply(Result{std::nullopt, 9999});  // the result's own duration is not used
  EXPECT_EQ(acc.snapshot().contentBlocks, (std::vector<ContentBlock>{Thinking{"", false, 40}}));
}

TEST(StreamAccumulatorTest, ProcessingBlocksAndWhatRemovesThem) {
  StreamAccumulator acc;
  acc.apply(ProcessingStart{ProcessingStage::READING_IMAGE, 1, 2});
  // A second start while a processing block is shown neither adds a block nor overwrites the stage
  // and counts of the first.
  acc.apply(ProcessingStart{ProcessingStage::PROCESSING, std::nullopt, std::nullopt});
  EXPECT_EQ(acc.snapshot().contentBlocks,
            (std::vector<ContentBlock>{Processing{ProcessingStage::READING_IMAGE, 1, 2}}));
  acc.apply(ThinkingStop{});  // keeps processing blocks
  EXPECT_EQ(acc.snapshot().contentBlocks.size(), 1u);
  // Real output takes the place of the processing block, so the text is the sole block left rather
  // than the second one.
  acc.apply(TextDelta{"t"});
  EXPECT_EQ(acc.snapshot().contentBlocks, (std::vector<ContentBlock>{Text{"t", true}}));
}

TEST(StreamAccumulatorTest, SummariesGroundingsAndResults) {
  StreamAccumulator acc;
  acc.apply(ToolUseStart{"web", "t1"});
  acc.apply(ToolUseSummary{"looking", std::nullopt});
  // Grounding pieces for one tool id are appended in order of arrival: "ab" and "cd" give "abcd".
  acc.apply(ToolResultGroundingDelta{"t1", "ab"});
  acc.apply(ToolResultGroundingDelta{"t1", "cd"});
  auto blocks = acc.snapshot().contentBlocks;
  EXPECT_EQ(std::get<ToolUse>(blocks[0]).grounding, "abcd");
  // The true in the last field ends the tool as FAILED. The grounding gathered so far is dropped,
  // while the earlier summary stays.
  acc.apply(ToolResult{"t1", "done", std::nullopt, std::nullopt, true});
  acc.apply(ToolUseSummary{"late", std::nullopt});  // no active tool any more
  // A named copy, because the reference taken from it below must stay valid through the remaining
  // checks.
  const auto after = acc.snapshot();
  const auto& used = std::get<ToolUse>(after.contentBlocks[0]);
  EXPECT_EQ(used.summary, "looking");
  EXPECT_EQ(used.grounding, std::nullopt);
  EXPECT_EQ(used.status, ToolUseStatus::FAILED);
}

TEST(StreamAccumulatorTest, AssistantMessageOnlyWithoutPendingTextAndMergedWithNeighbours) {
  StreamAccumulator acc;
  acc.apply(TextDelta{"a"});
  // Text is already pending, so the whole message is dropped; otherwise the aggregate would read
  // "aignored".
  acc.apply(AssistantMessage{"ignored"});
  EXPECT_EQ(acc.snapshot().aggregateText, "a");
  acc.reset();
  // With nothing pending the message becomes a text block, and the delta after it extends that
  // block instead of opening another.
  acc.apply(AssistantMessage{"one"});
  acc.apply(TextDelta{"two"});
  EXPECT_EQ(acc.snapshot().contentBlocks, (std::vector<ContentBlock>{Text{"onetwo", true}}));
}

TEST(PreferredNameTest, TrimsAndAcceptsLettersSymbolsAndAstralCharacters) {
  EXPECT_EQ(PreferredName::normalize("  Ada "), "Ada");
  EXPECT_EQ(PreferredName::normalize("\u2605"), "\u2605");          // other symbol
  EXPECT_EQ(PreferredName::normalize("\U0001F600"), "\U0001F600");  // outside the BMP
  EXPECT_EQ(PreferredName::normalize(std::string(80, 'a')), std::string(80, 'a'));
  // Rejected in turn: empty, blank, digits without a letter or symbol, one character over the
  // limit of 80, then a tab, a direction override, a line separator, a C1 control character and a
  // byte that is not valid UTF-8.
  for (std::string bad : {std::string(""), std::string("   "), std::string("123"), std::string(81, 'a'),
                          std::string("a\tb"), std::string("a\u202Eb"), std::string("a\u2028b"),
                          std::string("a\xC2\x85"), std::string("a\xFF")}) {
    EXPECT_THROW(
        {
          try {
            // The inner catch checks the message and rethrows, so that EXPECT_THROW still sees the
            // exception and checks its type.
            PreferredName::normalize(bad);
          } catch (const platform::IllegalArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), PreferredName::VALIDATION_MESSAGE);
            throw;
          }
        },
        platform::IllegalArgumentError)
        << bad;
  }
}

}  // namespace
}  // namespace vorla::model::stream_accumulator_test
