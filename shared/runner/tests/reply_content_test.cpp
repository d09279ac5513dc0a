/*
 * Checks how a runner's reply text and its JSON list of events become content blocks, and when
 * such a reply is marked as excluded. The path runs from decoding the list, through replaying the
 * events in order, to comparing the replayed text with the reply text. Render tests cover that
 * whole path, while the replay tests feed events directly and read the blocks from a snapshot.
 * Excluded does not mean empty: blocks may still be returned. The last test fixes the byte layout
 * behind the draft digest.
 */
#include "shared/runner/reply_content.hpp"

#include <gtest/gtest.h>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"

namespace vorla::runner::reply_content_test {
namespace {

using model::ContentBlock;
using model::ToolUseStatus;
using model::content_block::Text;
using model::content_block::Thinking;
using model::content_block::ToolUse;
using Rendered = RunnerReplyContent::Rendered;

// Turns a plain literal into the optional that render and draftSha256 take.
std::optional<std::string> events(std::string json) { return json; }

TEST(RunnerReplyContentTest, ReplayBuildsBlocksAndOnlyATerminatedReplyIsWhole) {
  // The closing bracket is left off so that the test can end the same list with or without a
  // result event.
  const std::string list =
      R"([{"type":"text_delta","text":"a"},{"type":"tool_use_start","name":"web","id":"t1"},)"
      R"({"type":"tool_result","tool_use_id":"t1","content":"ok","is_error":false},{"type":"text_delta","text":"b"})";
  // The two text deltas join to "ab", which equals the reply text, so the events may stand in for
  // it.
  Rendered whole = RunnerReplyContent::render("ab", events(list + R"(,{"type":"result"}])"), false);
  EXPECT_FALSE(whole.excluded);
  // The tool use splits the text, giving "a", the tool, then "b". Its start and its result fold
  // into a single block.
  ASSERT_EQ(whole.blocks.size(), 3u);
  EXPECT_EQ(whole.blocks[0], ContentBlock(Text{"a", false}));
  EXPECT_EQ(std::get<ToolUse>(whole.blocks[1]).status, ToolUseStatus::COMPLETED);
  EXPECT_EQ(whole.blocks[2], ContentBlock(Text{"b", false}));

  // Without the result event the same three blocks are kept, but the reply counts as excluded.
  Rendered unterminated = RunnerReplyContent::render("ab", events(list + "]"), false);
  EXPECT_TRUE(unterminated.excluded);
  EXPECT_EQ(unterminated.blocks.size(), 3u);
}

TEST(RunnerReplyContentTest, TextAloneWhenEventsDisagreeOrAreUnusable) {
  // In order: no events, events whose text differs, text that is not JSON, and JSON that is not a
  // list.
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"hello", std::nullopt},
      {"hello", R"([{"type":"text_delta","text":"other"},{"type":"result"}])"},
      {"hello", "not json"},
      {"hello", R"({"type":"result"})"},
  };
  for (const auto& [text, json] : rows) {
    Rendered r = RunnerReplyContent::render(text, json, false);
    EXPECT_EQ(r.blocks, (std::vector<ContentBlock>{Text{"hello", false}})) << json.value_or("none");
    // Missing events are a normal case and do not exclude the reply. Events that are present but
    // cannot be used do.
    EXPECT_EQ(r.excluded, json.has_value()) << json.value_or("none");
  }
  // The replayed "x" disagrees with the empty reply text, and empty text gives no text block, so
  // nothing is left to show.
  Rendered empty = RunnerReplyContent::render("", events(R"([{"type":"text_delta","text":"x"}])"), true);
  EXPECT_TRUE(empty.blocks.empty());
  EXPECT_TRUE(empty.excluded);
  Rendered nothing = RunnerReplyContent::render("", events("[]"), true);
  EXPECT_TRUE(nothing.blocks.empty());
  EXPECT_TRUE(nothing.excluded);
}

TEST(RunnerReplyContentTest, PreconditionsFailWithFailedRequirement) {
  // An empty reply text needs both an events list and a true third argument. This call and the
  // next each leave out one of the two.
  EXPECT_THROW(RunnerReplyContent::render("", std::nullopt, true), platform::IllegalArgumentError);
  EXPECT_THROW(RunnerReplyContent::render("", events("[]"), false), platform::IllegalArgumentError);
  // The limit is 1,048,576 bytes, and this text is one byte over.
  EXPECT_THROW(RunnerReplyContent::render(std::string(1'048'577, 'a'), std::nullopt, false),
               platform::IllegalArgumentError);
  // Each half fits, the escaped pair does not.
  EXPECT_THROW(RunnerReplyContent::render(std::string(600'000, 'a'), events(std::string(600'000, ' ')), false),
               platform::IllegalArgumentError);
  // Decode applies the same limit by itself, before it matters that blanks are not a list.
  EXPECT_THROW(RunnerReplyContent::decode(std::string(1'048'577, ' ')), platform::IllegalArgumentError);
}

TEST(RunnerReplyContentTest, DecodeJudgesEachEntryAgainstTheContract) {
  struct Row {
    std::string entry;
    // Skipped says that something in the list was not fully understood. Excluded says that the
    // loss matters. An entry can set the first without the second.
    bool skipped;
    bool excluded;
    std::size_t events;
  };
  // A known type is still read when it has extra keys, and sets only skipped. An unknown type is
  // dropped, and is harmless only if skippable is the JSON value true. A known type that lacks a
  // required key, or an entry that is not an object, excludes the reply.
  const std::vector<Row> rows = {
      {R"({"type":"text_delta","text":"a"})", false, false, 1},
      {R"({"text":"a","type":"text_delta"})", false, false, 1},
      {R"({"type":"text_delta","text":"a","extra":1})", true, false, 1},
      {R"({"type":"future","skippable":true})", true, false, 0},
      {R"({"type":"future","skippable":"true"})", true, true, 0},
      {R"({"type":"future"})", true, true, 0},
      {R"({"type":"thinking_delta"})", true, true, 0},
      {R"(["text_delta"])", true, true, 0},
      {R"({"type":"result","skippable":true})", true, false, 1},
  };
  for (const auto& row : rows) {
    auto decoded = RunnerReplyContent::decode("[" + row.entry + "]");
    EXPECT_EQ(decoded.skipped, row.skipped) << row.entry;
    EXPECT_EQ(decoded.excluded, row.excluded) << row.entry;
    EXPECT_EQ(decoded.events.size(), row.events) << row.entry;
  }
  // A known entry with an extra key is still applied: render is not affected.
  EXPECT_FALSE(RunnerReplyContent::render("a", events(R"([{"type":"text_delta","text":"a","x":1},{"type":"result"}])"),
                                          false)
                   .excluded);
  // An unknown skippable entry is dropped without harm; "true" as text is not the marker.
  EXPECT_FALSE(RunnerReplyContent::render(
                   "a", events(R"([{"type":"new","skippable":true},{"type":"text_delta","text":"a"},{"type":"result"}])"),
                   false)
                   .excluded);
  EXPECT_TRUE(RunnerReplyContent::render(
                  "a", events(R"([{"type":"new","skippable":"true"},{"type":"text_delta","text":"a"},{"type":"result"}])"),
                  false)
                  .excluded);
}

TEST(ReplyReplayTest, OutOfOrderEventsAreDroppedAndMarkExcluded) {
  using namespace reply_event;
  // Each row is a short sequence with one event out of place, such as a delta with no open
  // thinking block, or a tool id used again after its result. An empty text delta and a result
  // with nothing before it count too.
  const std::vector<std::vector<ReplyEvent>> rows = {
      {ThinkingDelta{"x"}},
      {ThinkingStart{}, ThinkingStart{}},
      {ThinkingStart{}, ToolUseStart{"n", "t"}},
      {ToolUseStart{"n", "t"}, ToolResult{"t", "", std::nullopt, RawJson{false}}, ToolUseStart{"n", "t"}},
      {ToolUseSummary{"t", "s"}},
      {ToolUseStart{"n", "t"}, ToolUseSummary{"t", "s"}, ToolUseSummary{"t", "s"}},
      {ToolResult{"t", "", std::nullopt, RawJson{false}}},
      {TextDelta{""}},
      {Result{}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A new replay for each row, because the excluded mark stays set once an event has raised it.
    ReplyReplay replay;
    for (const auto& e : rows[i]) replay.apply(e);
    // The mark is read without calling finish, so apply itself must have set it.
    EXPECT_TRUE(replay.excluded()) << "row " << i;
  }
}

TEST(ReplyReplayTest, ToolFlagsDurationsAndClipping) {
  using namespace reply_event;
  ReplyReplay replay;
  // A 200-byte name is cut to 128 bytes, and the cut alone marks the reply as excluded.
  replay.apply(ToolUseStart{std::string(200, 'n'), "t1"});
  EXPECT_TRUE(replay.excluded());
  replay.apply(ToolResult{"t1", "c", std::nullopt, std::nullopt});
  replay.apply(ThinkingStart{});
  replay.apply(ThinkingStop{-1});
  // This tool gets no result, so finish has to close it as failed with an empty result.
  replay.apply(ToolUseStart{"open", "t2"});
  replay.finish();
  auto blocks = replay.accumulator().snapshot().contentBlocks;
  ASSERT_EQ(blocks.size(), 3u);
  const auto& first = std::get<ToolUse>(blocks[0]);
  EXPECT_EQ(first.toolName, std::string(128, 'n'));
  EXPECT_EQ(first.status, ToolUseStatus::FAILED);  // no "is_error": an error result
  EXPECT_NE(std::get<Thinking>(blocks[1]).durationMs, -1);  // the refused duration is left out
  EXPECT_EQ(std::get<ToolUse>(blocks[2]).status, ToolUseStatus::FAILED);  // closed by finish
  EXPECT_EQ(std::get<ToolUse>(blocks[2]).result, "");

  // A cut never splits a character: 127 ASCII bytes and a two-byte letter give 127 bytes.
  ReplyReplay cut;
  // The name is 129 bytes long and the limit of 128 falls inside the last letter, so both of its
  // bytes go.
  cut.apply(ToolUseStart{std::string(127, 'n') + "\xC3\xA9", "t"});
  EXPECT_EQ(std::get<ToolUse>(cut.accumulator().snapshot().contentBlocks[0]).toolName, std::string(127, 'n'));

  ReplyReplay success;
  success.apply(ToolUseStart{"n", "t"});
  // An explicit false is what makes the tool COMPLETED; the same event without the flag gave
  // FAILED above.
  success.apply(ToolResult{"t", "c", std::nullopt, RawJson{false}});
  success.finish();
  EXPECT_FALSE(success.excluded());
  EXPECT_EQ(std::get<ToolUse>(success.accumulator().snapshot().contentBlocks[0]).status, ToolUseStatus::COMPLETED);
}

TEST(ReplyReplayTest, BeyondTheRunLimitOnlyTextDeltasPass) {
  using namespace reply_event;
  // The fixed clock makes any duration that the replay measures itself come out as 0.
  ReplyReplay replay([] { return std::int64_t{0}; });
  replay.apply(ThinkingStart{});
  std::string expected;
  // Alternating the two kinds keeps deltas from joining into one long run, so 200 rounds pass the
  // run limit.
  for (int i = 0; i < 200; ++i) {
    replay.apply(ThinkingDelta{"t"});
    replay.apply(TextDelta{"x"});
    expected += "x";
  }
  EXPECT_TRUE(replay.excluded());
  replay.apply(ThinkingStop{5});
  replay.finish();
  auto state = replay.accumulator().snapshot();
  // The full text survives the limit: all 200 "x" are there although later thinking deltas were
  // dropped.
  EXPECT_EQ(state.aggregateText, expected);
  // The stop came after the limit: the thinking block is closed at the end, by the clock.
  ASSERT_TRUE(std::holds_alternative<Thinking>(state.contentBlocks.front()));
  // A value of 5 here would mean that the late stop had still been applied.
  EXPECT_EQ(std::get<Thinking>(state.contentBlocks.front()).durationMs, 0);
}

TEST(RunnerReplyContentTest, DraftDigestWithAndWithoutEvents) {
  encryption::LibsodiumCryptoBox crypto;
  crypto.initialize();
  // SHA-256("abc")
  EXPECT_EQ(RunnerReplyContent::draftSha256(crypto, "abc", std::nullopt),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The end is moved back by one to leave out the literal's closing zero byte, which is not part
  // of the digest input.
  platform::Bytes input(std::begin("vorla-reply "), std::end("vorla-reply ") - 1);
  for (std::uint64_t length : {3ull}) {
    // Writes the length as eight bytes, highest first, so 3 becomes seven zero bytes and then 3.
    // The length keeps text and events from running into each other.
    for (int shift = 56; shift >= 0; shift -= 8) input.push_back(static_cast<std::uint8_t>(length >> shift));
  }
  input.insert(input.end(), {'a', 'b', 'c'});
  // The events text is empty, so its part is a length of 0 in the same eight-byte form and no
  // content.
  for (int i = 0; i < 8; ++i) input.push_back(0);
  EXPECT_EQ(RunnerReplyContent::draftSha256(crypto, "abc", events("")), platform::toHex(crypto.sha256(input)));
}

}  // namespace
}  // namespace vorla::runner::reply_content_test
