/*
 * Checks how a list of chat messages and a responding flag are reduced to at most one current
 * activity, and when a summary says enough to be shown as detail. Small builders make the messages
 * and blocks, a table pairs each conversation with the whole activity expected, and one loop
 * compares the two by equality. The second test calls the detail rule directly, with texts the
 * table would reach only through a tool block.
 */
#include <gtest/gtest.h>

#include "app/mascot/chat_quib_activity.hpp"
#include "shared/model/presentation/thinking_text.hpp"

namespace vorla::app::chat_quib_activity_test {
namespace {

using model::ChatMessage;
using model::ContentBlock;
using model::ProcessingStage;
using model::QuibAction;
using model::ToolUseStatus;
namespace block = model::content_block;

ChatMessage user(std::string id) {
  ChatMessage message;
  message.id = std::move(id);
  message.isCurrentUser = true;
  return message;
}

// The sender fields keep their defaults here; member() differs only in setting familyMemberId.
ChatMessage reply(std::string id, std::vector<ContentBlock> blocks) {
  ChatMessage message;
  message.id = std::move(id);
  message.contentBlocks = std::move(blocks);
  return message;
}

// The text block is still streaming, so a member's message would count as writing if it were not
// skipped.
ChatMessage member(std::string id) {
  ChatMessage message = reply(std::move(id), {block::Text{"hello", true}});
  message.familyMemberId = "m1";
  return message;
}

// The fixed id comes back as the second field of the expected tool activities. The default status
// is in progress because a completed tool no longer gives an activity of its own.
block::ToolUse tool(std::string name, std::optional<std::string> summary, ToolUseStatus status = ToolUseStatus::IN_PROGRESS) {
  block::ToolUse use;
  use.toolUseId = "tu1";
  use.toolName = std::move(name);
  use.summary = std::move(summary);
  use.status = status;
  return use;
}

// The fallback when a response is due but no block says anything more specific. Just the message
// id varies, so a row that expects it mainly tests which message was chosen.
ChatQuibActivity waiting(std::string messageID) {
  return {std::move(messageID), "waiting", QuibAction::THINKING, "Thinking\u2026", std::nullopt, true};
}

// An empty expected value means no activity at all, which is different from waiting().
struct Case {
  const char* name;
  std::vector<ChatMessage> messages;
  bool responding;
  std::optional<ChatQuibActivity> expected;
};

// The search runs from the last block backwards. A block at index 2 gives "processing-2", while a
// PREPARING_RESPONSE block is passed over, so the thought before it gives "thinking-0". An empty
// streaming text and a completed tool end the search instead: the result is waiting(), not the
// thought or the streaming text before them.
TEST(ChatQuibActivityCurrent, DecidesFromTheLatestOwnSideMessageAndItsLastDecidingBlock) {
  // The expected detail is taken from thinkingPreview, so these rows check that the preview is
  // used, not how it is worded.
  const std::string thought = "First I look at the question. Then I answer it.";
  // In "user last" the member's message f1 comes after u1 and is ignored, so the activity belongs
  // to u1. A page number appears in the caption only together with a total: 3 of 12 is written
  // out, 3 alone is dropped. A tool's summary replaces the caption exactly as written, but is
  // repeated as detail only if it adds something to the action's own caption and label.
  const std::vector<Case> cases = {
      {"not responding", {user("u1"), reply("r1", {block::Text{"x", true}})}, false, std::nullopt},
      {"only other members", {member("f1"), member("f2")}, true, std::nullopt},
      {"user last", {reply("r0", {block::Text{"old", false}}), user("u1"), member("f1")}, true, waiting("u1")},
      {"no blocks", {user("u1"), reply("r1", {})}, true, waiting("r1")},
      {"streaming then completed tool",
       {reply("r1", {block::Text{"x", true}, tool("web_search", "Searching", ToolUseStatus::COMPLETED)})},
       true,
       waiting("r1")},
      {"thinking then empty streaming text", {reply("r1", {block::Thinking{thought}, block::Text{"", true}})}, true,
       waiting("r1")},
      {"writing",
       {reply("r1", {block::Thinking{thought}, block::Text{"Hi", true}})},
       true,
       ChatQuibActivity{"r1", "writing", QuibAction::WRITING, "Putting it into words\u2026", std::nullopt, true}},
      {"thinking then preparing",
       {reply("r1", {block::Thinking{thought}, block::Processing{ProcessingStage::PREPARING_RESPONSE}})},
       true,
       ChatQuibActivity{"r1", "thinking-0", QuibAction::THINKING, "Thinking\u2026", model::thinkingPreview(thought),
                        false}},
      {"finished text then processing",
       {reply("r1", {block::Text{"done", false}, block::Processing{ProcessingStage::PROCESSING}})},
       true,
       waiting("r1")},
      {"document page",
       {reply("r1", {block::Text{"a", false}, block::Thinking{thought},
                     block::Processing{ProcessingStage::READING_DOCUMENT, 3, 12}})},
       true,
       ChatQuibActivity{"r1", "processing-2", QuibAction::READING, "Reading document \u00B7 page 3 of 12",
                        "Reading document \u00B7 page 3 of 12", true}},
      {"document page without a total",
       {reply("r1", {block::Processing{ProcessingStage::READING_DOCUMENT, 3, std::nullopt}})},
       true,
       ChatQuibActivity{"r1", "processing-0", QuibAction::READING, "Reading document\u2026",
                        "Reading document\u2026", true}},
      {"selecting connections",
       {reply("r1", {block::Processing{ProcessingStage::SELECTING_CONNECTIONS}})},
       true,
       ChatQuibActivity{"r1", "processing-0", QuibAction::CONNECTION, "Finding connectors\u2026",
                        "Finding connectors\u2026", true}},
      {"tool summary saying only the caption",
       {reply("r1", {tool("web_search", "SEARCHING\u2026 ")})},
       true,
       ChatQuibActivity{"r1", "tu1", QuibAction::SEARCH, "SEARCHING\u2026 ", std::nullopt, false}},
      {"tool summary saying only the label",
       {reply("r1", {tool("web_search", "\texploring.")})},
       true,
       ChatQuibActivity{"r1", "tu1", QuibAction::SEARCH, "\texploring.", std::nullopt, false}},
      {"tool summary with news",
       {reply("r1", {tool("web_search", "Looking up trains \u2026")})},
       true,
       ChatQuibActivity{"r1", "tu1", QuibAction::SEARCH, "Looking up trains \u2026", "Looking up trains \u2026",
                        false}},
      {"tool without summary",
       {reply("r1", {tool("web_search", std::nullopt)})},
       true,
       ChatQuibActivity{"r1", "tu1", QuibAction::SEARCH, "Exploring\u2026", std::nullopt, false}},
      {"tool name in another case",
       {reply("r1", {tool("Get_Weather", std::nullopt)})},
       true,
       ChatQuibActivity{"r1", "tu1", QuibAction::CONNECTION, "Connecting\u2026", std::nullopt, false}},
  };
  // A failed expectation does not stop the loop, so one run reports every row that is wrong, by
  // its name.
  for (const Case& c : cases) {
    EXPECT_EQ(ChatQuibActivity::current(c.messages, c.responding), c.expected) << c.name;
  }
}

// Trimming and ignoring case serve the comparison with the action's caption and label; a text that
// passes is returned with its outer characters intact.
TEST(ChatQuibActivityDetail, TrimsOnlySpacesTabsEllipsesAndFullStopsAndGivesTheTextUntrimmed) {
  using chat_quib_activity::meaningfulDetail;
  // Without a summary there is nothing to compare, whatever the action.
  EXPECT_EQ(meaningfulDetail(std::nullopt, QuibAction::SEARCH), std::nullopt);
  // Each of these characters is trimmed, so nothing is left to show.
  EXPECT_EQ(meaningfulDetail(" \t.\u2026", QuibAction::SEARCH), std::nullopt);
  // Trimmed, this is "Checking THE weather", which equals the caption "Checking the weather" once
  // case is ignored.
  EXPECT_EQ(meaningfulDetail("  Checking THE weather...", QuibAction::WEATHER), std::nullopt);
  // This matches the label, not the caption; either match is enough to drop the text.
  EXPECT_EQ(meaningfulDetail("Weather", QuibAction::WEATHER), std::nullopt);
  // A line break is no filler: the text says more than the caption.
  EXPECT_EQ(meaningfulDetail("Searching\n", QuibAction::SEARCH), std::optional<std::string>("Searching\n"));
  // Compared as "Trains to Bern", which is neither "Searching" nor "Exploring", so the text comes
  // back with both outer spaces and its full stop.
  EXPECT_EQ(meaningfulDetail(" Trains to Bern. ", QuibAction::SEARCH), std::optional<std::string>(" Trains to Bern. "));
  // The ready action's empty caption never swallows a text.
  EXPECT_EQ(meaningfulDetail("All set", QuibAction::READY), std::optional<std::string>("All set"));
}

}  // namespace
}  // namespace vorla::app::chat_quib_activity_test
