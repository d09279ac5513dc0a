/*
 * Exercises the two halves of how a reply is shown. QuibActivity::current works out what is
 * happening right now from the messages, and QuibReplyLayout::sections folds the content blocks of
 * one reply into receipts of finished work, each section closed by a text or a rich card. An
 * activity can be handed to sections, which then leaves out the receipt of the thought it shows.
 * Both sides therefore have to build the same block ids: a tool goes by its own id, a thought by
 * its index, as in thinking-0.
 */
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/model/presentation/quib_activity.hpp"
#include "shared/model/presentation/quib_reply_layout.hpp"
#include "shared/model/presentation/thinking_text.hpp"

namespace vorla::model::quib_layout_test {
namespace {

using content_block::Processing;
using content_block::Text;
using content_block::Thinking;
using content_block::ToolUse;

// Leaves isCurrentUser alone; tests turn the row into a family member's by setting familyMemberId
// afterwards.
ChatMessage reply(std::string id, std::vector<ContentBlock> blocks) {
  ChatMessage message;
  message.id = std::move(id);
  message.contentBlocks = std::move(blocks);
  return message;
}

ChatMessage question(std::string id) {
  ChatMessage message;
  message.id = std::move(id);
  message.isCurrentUser = true;
  return message;
}

// The id passed here comes back as the block id of an activity and as the id of a receipt and its
// step, so expectations can name it directly.
ToolUse tool(std::string id, std::string name, ToolUseStatus status, std::optional<std::string> summary = {},
             std::optional<std::string> result = {}) {
  ToolUse use;
  use.toolUseId = std::move(id);
  use.toolName = std::move(name);
  use.status = status;
  use.summary = std::move(summary);
  use.result = std::move(result);
  return use;
}

// Has to be more than a placeholder: a bare "Thinking" yields no receipt, so the receipt tests
// would come out empty with it.
const char* kMeaningfulThought = "The user wants the weather in Paris. I will look it up.";

// The flag gates everything: with false even a streaming text gives no activity. With true there
// is still none when the list is empty or holds only a family member's message.
TEST(QuibActivityTest, NoneWhenIdleOrOnlyFamilyMessages) {
  ChatMessage family = reply("f", {Text{"hi", true}});
  family.familyMemberId = "member";
  EXPECT_EQ(QuibActivity::current({reply("m", {Text{"hi", true}})}, false), std::nullopt);
  EXPECT_EQ(QuibActivity::current({}, true), std::nullopt);
  EXPECT_EQ(QuibActivity::current({family}, true), std::nullopt);
}

TEST(QuibActivityTest, OwnQuestionWaits) {
  ChatMessage family = reply("f", {Text{"hi", true}});
  family.familyMemberId = "member";
  // The family row comes last but is passed over, so the newest row that counts is the question.
  // The reply before it is older and must not be picked.
  auto activity = QuibActivity::current({reply("a", {}), question("q"), family}, true);
  ASSERT_TRUE(activity);
  EXPECT_EQ(*activity, (QuibActivity{"q", "waiting", QuibAction::THINKING, std::nullopt, std::nullopt}));
  EXPECT_EQ(activity->landingId(), "q:live");
}

TEST(QuibActivityTest, ActivityOfTheLastBlock) {
  struct Case {
    const char* name;
    std::vector<ContentBlock> blocks;
    QuibActivity expected;
  };
  const Processing readingImage{ProcessingStage::READING_IMAGE, 1, 3};
  // The last block decides, with one exception: a preparing stage right after a thought keeps
  // showing that thought. The number in processing-2 or thinking-1 is the block's index, so an
  // image stage behind a text and a thought gets 2. Tools that completed or failed fall back to
  // waiting, as do finished or empty texts.
  const Case cases[] = {
      {"no block", {}, {"m", "waiting", QuibAction::THINKING, {}, {}}},
      {"searching is trivial",
       {tool("t1", "web_search", ToolUseStatus::IN_PROGRESS, "SEARCHING\u2026")},
       {"m", "t1", QuibAction::SEARCH, {}, {}}},
      {"trivial after trimming",
       {tool("t1", "web_search", ToolUseStatus::IN_PROGRESS, " Exploring... ")},
       {"m", "t1", QuibAction::SEARCH, {}, {}}},
      {"query is the detail",
       {tool("t1", "web_search", ToolUseStatus::IN_PROGRESS, "Searching for cats")},
       {"m", "t1", QuibAction::SEARCH, "Searching for cats", {}}},
      {"unknown tool connects",
       {tool("t2", "gmail_send", ToolUseStatus::IN_PROGRESS)},
       {"m", "t2", QuibAction::CONNECTION, {}, {}}},
      {"resolve_location",
       {tool("t3", "resolve_location", ToolUseStatus::IN_PROGRESS, "Finding you")},
       {"m", "t3", QuibAction::LOCATION, {}, {}}},
      {"completed tool waits",
       {tool("t1", "web_search", ToolUseStatus::COMPLETED, "Searching for cats")},
       {"m", "waiting", QuibAction::THINKING, {}, {}}},
      {"failed tool waits",
       {tool("t1", "web_search", ToolUseStatus::FAILED)},
       {"m", "waiting", QuibAction::THINKING, {}, {}}},
      {"reading an image",
       {Text{"a", false}, Thinking{kMeaningfulThought, false, 10}, readingImage},
       {"m", "processing-2", QuibAction::READING, {}, readingImage}},
      {"preparing after a thought",
       {Thinking{kMeaningfulThought, false, 10}, Processing{ProcessingStage::PREPARING_RESPONSE, {}, {}}},
       {"m", "thinking-0", QuibAction::THINKING, thinkingPreview(kMeaningfulThought), {}}},
      {"preparing after text",
       {Text{"a", false}, Processing{ProcessingStage::PROCESSING, {}, {}}},
       {"m", "waiting", QuibAction::THINKING, {}, {}}},
      {"thinking block",
       {Text{"a", false}, Thinking{kMeaningfulThought, true, {}}},
       {"m", "thinking-1", QuibAction::THINKING, thinkingPreview(kMeaningfulThought), {}}},
      {"writing", {Text{"Hello", true}}, {"m", "writing", QuibAction::WRITING, {}, {}}},
      {"empty streaming text", {Text{"", true}}, {"m", "waiting", QuibAction::THINKING, {}, {}}},
      {"finished text", {Text{"Hello", false}}, {"m", "waiting", QuibAction::THINKING, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The question in front shows that the later row wins: the expected activities carry m, not q.
    auto activity = QuibActivity::current({question("q"), reply("m", c.blocks)}, true);
    ASSERT_TRUE(activity);
    EXPECT_EQ(*activity, c.expected);
    // Writing has a landing id of its own, and the other actions share the live one, so that id
    // stays the same while a reply moves from a tool to a thought. An empty streaming text still
    // counts as waiting and stays on the live id.
    EXPECT_EQ(activity->landingId(), c.expected.action == QuibAction::WRITING ? "m:writing" : "m:live");
  }
}

TEST(QuibActivityTest, VocabularyTables) {
  EXPECT_EQ(quibActionForTool("resolve_location"), QuibAction::LOCATION);
  EXPECT_EQ(quibActionForTool("recall"), QuibAction::REMEMBERING);
  // The lookup is case-sensitive: this spelling misses web_search and gets the same answer as an
  // unknown tool.
  EXPECT_EQ(quibActionForTool("Web_Search"), QuibAction::CONNECTION);
  EXPECT_EQ(quibActionForStage(ProcessingStage::UNDERSTANDING_DOCUMENT), QuibAction::READING);
  EXPECT_EQ(quibActionForStage(ProcessingStage::SELECTING_CONNECTIONS), QuibAction::CONNECTION);
  EXPECT_EQ(quibActionForStage(ProcessingStage::PREPARING_RESPONSE), QuibAction::PREPARING);
  EXPECT_EQ(animationState(QuibAction::REMEMBERING), "remembering");
  EXPECT_EQ(genericPhrases(QuibAction::NOTING), (std::vector<std::string_view>{"keeping a note", "notes"}));
}

// Gives the receipt a single step with the same id, so after a merge the number of steps tells how
// many receipts went in.
QuibReceipt receipt(std::string id, std::optional<QuibReceiptGroup> group, std::vector<ToolSourcePresentation> sources = {},
                    std::vector<LoadedConnectorPresentation> connectors = {}) {
  QuibReceipt r;
  r.id = id;
  r.action = QuibAction::SEARCH;
  r.group = group;
  r.sources = std::move(sources);
  r.connectors = std::move(connectors);
  r.steps = {QuibReceipt::Step{id, "title " + id, std::nullopt, false}};
  return r;
}

TEST(QuibReceiptTest, MergesConsecutiveReceiptsOfOneGroup) {
  std::vector<QuibReceipt> receipts;
  appendReceipt(receipt("a", QuibReceiptGroup::SEARCH, {{"A", "u1"}, {"B", "u2"}}), receipts);
  auto second = receipt("b", QuibReceiptGroup::SEARCH, {{"A again", "u1"}, {"C", "u3"}});
  // Only the second receipt failed, which shows that a merge carries the failure over to the
  // receipt already in the list.
  second.failed = true;
  appendReceipt(second, receipts);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0].id, "a");
  EXPECT_TRUE(receipts[0].failed);
  EXPECT_EQ(receipts[0].steps.size(), 2u);
  // Sources are matched by their second value, and the first title wins: "A again" repeats u1 and
  // is dropped, while u3 is appended.
  EXPECT_EQ(receipts[0].sources,
            (std::vector<ToolSourcePresentation>{{"A", "u1"}, {"B", "u2"}, {"C", "u3"}}));

  // The list grows from 1 to 6: c starts another group, d and e have no group and so never join,
  // and f and g stay apart although both are THINKING.
  appendReceipt(receipt("c", QuibReceiptGroup::READING), receipts);
  appendReceipt(receipt("d", std::nullopt), receipts);
  appendReceipt(receipt("e", std::nullopt), receipts);
  appendReceipt(receipt("f", QuibReceiptGroup::THINKING), receipts);
  appendReceipt(receipt("g", QuibReceiptGroup::THINKING), receipts);
  EXPECT_EQ(receipts.size(), 6u);
}

// When a connector id comes up again, the later entry takes over the earlier one's position. Tools
// are joined by id instead, and there the earlier entry wins.
TEST(QuibReceiptTest, ConnectorsReplacedInPlaceWithToolsJoined) {
  std::vector<QuibReceipt> receipts;
  appendReceipt(receipt("a", QuibReceiptGroup::CONNECTORS, {},
                        {{"connector:gmail", "Gmail", "mail", "old.png", {{"t1", "Send"}}},
                         {"connector:slack", "Slack", "chat", std::nullopt, {}}}),
                receipts);
  appendReceipt(receipt("b", QuibReceiptGroup::CONNECTORS, {},
                        {{"connector:gmail", "Google Mail", "mail2", std::nullopt, {{"t1", "Send!"}, {"t2", "Read"}}},
                         {"connector:notion", "Notion", "doc", std::nullopt, {}}}),
                receipts);
  ASSERT_EQ(receipts.size(), 1u);
  // Gmail stays first with its new name, and its old.png is gone because the later entry has no
  // image. Tool t1 keeps the title "Send" over "Send!", and t2 is added. Slack is untouched, and
  // Notion goes to the end.
  EXPECT_EQ(receipts[0].connectors,
            (std::vector<LoadedConnectorPresentation>{
                {"connector:gmail", "Google Mail", "mail2", std::nullopt, {{"t1", "Send"}, {"t2", "Read"}}},
                {"connector:slack", "Slack", "chat", std::nullopt, {}},
                {"connector:notion", "Notion", "doc", std::nullopt, {}}}));
}

TEST(QuibReceiptTest, DetailsNeedConnectorsSourcesOrABody) {
  // One step with only a title: not enough to count as details.
  auto r = receipt("a", std::nullopt);
  EXPECT_FALSE(r.hasDetails());
  r.steps[0].body = "result";
  EXPECT_TRUE(r.hasDetails());
  EXPECT_TRUE(receipt("b", std::nullopt, {{"t", "u"}}).hasDetails());
}

// Without data the presentation still says "weather" but has nothing to draw, which separates the
// type label from the payload in the card test.
ToolUse weather(bool withData) {
  ToolUse use = tool("w", "get_weather", ToolUseStatus::COMPLETED, "Checking the weather", "72F and sunny");
  ToolPresentation presentation;
  presentation.type = "weather";
  if (withData) presentation.weather = WeatherPresentation{"Weather", "Paris", {}, {}, std::nullopt};
  use.presentation = presentation;
  return use;
}

TEST(QuibReplyLayoutTest, SectionsCloseAfterTextAndRichCards) {
  // No blocks still give one default section, not an empty list.
  EXPECT_EQ(QuibReplyLayout::sections({}, "m", std::nullopt, true), (std::vector<QuibSection>{QuibSection{}}));

  const Text first{"first", false};
  const Text second{"second", false};
  auto searched = tool("s", "web_search", ToolUseStatus::COMPLETED, "Searching", "results");
  // The first text closes section 0 before any tool is seen, so that section has no receipts. The
  // search then collects in section 1 until the second text closes it: receipts stand for the work
  // done before the content they sit with.
  auto sections = QuibReplyLayout::sections({first, searched, second}, "m", std::nullopt, true);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0], (QuibSection{0, {}, ContentBlock(first)}));
  EXPECT_EQ(sections[1].id, 1);
  EXPECT_EQ(sections[1].content, ContentBlock(second));
  ASSERT_EQ(sections[1].receipts.size(), 1u);
  // The tool's summary becomes the step title and its result the body.
  EXPECT_EQ(sections[1].receipts[0].steps,
            (std::vector<QuibReceipt::Step>{{"s", "Searching", "results", false}}));

  // A reply ending in a tool still in progress: receipts before it, no content.
  auto running = tool("r", "web_search", ToolUseStatus::IN_PROGRESS);
  // Only the completed search leaves a receipt, and the section still open at the end is kept
  // although nothing closed it.
  sections = QuibReplyLayout::sections({first, searched, running}, "m", std::nullopt, true);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[1].receipts.size(), 1u);
  EXPECT_EQ(sections[1].content, std::nullopt);

  // A weather card closes its section; its receipt step has no body.
  sections = QuibReplyLayout::sections({weather(true), second}, "m", std::nullopt, true);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].content, ContentBlock(weather(true)));
  EXPECT_EQ(sections[0].receipts.at(0).steps.at(0).body, std::nullopt);
  // With no group, this receipt cannot be merged with a neighbour.
  EXPECT_EQ(sections[0].receipts.at(0).group, std::nullopt);

  // Without rich cards it is an ordinary receipt and the section goes on.
  sections = QuibReplyLayout::sections({weather(true), second}, "m", std::nullopt, false);
  // With cards off nothing closes the section after the tool, so the text joins it and there is
  // one section where there were two. The result text now appears in the step body, as no card
  // shows it.
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].receipts.at(0).steps.at(0).body, "72F and sunny");
  EXPECT_EQ(sections[0].content, ContentBlock(second));
  // A weather presentation without data draws no card.
  EXPECT_FALSE(QuibReplyLayout::hasRichResult(weather(false), true));
}

TEST(QuibReplyLayoutTest, ReceiptsMergeSearchesButNeverThoughts) {
  const Thinking thought{kMeaningfulThought, false, 2300};
  // Seven blocks give four receipts. The two searches merge, and s2 makes the result failed; r1 is
  // in another group; the two equal thoughts, at indexes 3 and 4, stay separate. The placeholder
  // at index 5 and the unfinished thought at index 6 leave nothing.
  auto sections = QuibReplyLayout::sections(
      {tool("s1", "web_search", ToolUseStatus::COMPLETED), tool("s2", "web_search", ToolUseStatus::FAILED),
       tool("r1", "read_source", ToolUseStatus::COMPLETED), thought, thought, Thinking{"Thinking", false, 10},
       Thinking{kMeaningfulThought, true, {}}},
      "m", std::nullopt, true);
  ASSERT_EQ(sections.size(), 1u);
  const auto& receipts = sections[0].receipts;
  ASSERT_EQ(receipts.size(), 4u);
  EXPECT_EQ(receipts[0].group, QuibReceiptGroup::SEARCH);
  EXPECT_EQ(receipts[0].steps.size(), 2u);
  EXPECT_TRUE(receipts[0].failed);
  EXPECT_EQ(receipts[1].group, QuibReceiptGroup::READING);
  EXPECT_EQ(receipts[2].id, "thinking-3");
  EXPECT_EQ(receipts[2].durationMs, 2300);
  // A duration of 2300 ms is worded in whole seconds, and the full thought becomes the body.
  EXPECT_EQ(receipts[2].steps, (std::vector<QuibReceipt::Step>{
                                   {"thinking-3", "Thought for 2 seconds", kMeaningfulThought, false}}));
  EXPECT_EQ(receipts[3].id, "thinking-4");

  // The thought the live activity shows yields none.
  QuibActivity live{"m", "thinking-0", QuibAction::THINKING, std::nullopt, std::nullopt};
  EXPECT_TRUE(QuibReplyLayout::sections({thought}, "m", live, true)[0].receipts.empty());
  EXPECT_EQ(QuibReplyLayout::sections({thought}, "other", live, true)[0].receipts.size(), 1u);
}

TEST(QuibReplyLayoutTest, LocationReceiptCarriesThePlace) {
  // Two texts describe the location: the tool's result becomes the receipt's place, and the
  // address in the presentation becomes the step body.
  auto located = tool("l", "get_location", ToolUseStatus::COMPLETED, "Finding you", "Paris, France");
  located.presentation = ToolPresentation{"location", {}, {}, {}, LocationPresentation{"1 Rue de Rivoli", {}, {}, {}},
                                          {}, {}};
  EXPECT_TRUE(QuibReplyLayout::hasLocationResult(located));
  auto sections = QuibReplyLayout::sections({located}, "m", std::nullopt, true);
  const auto& r = sections.at(0).receipts.at(0);
  EXPECT_EQ(r.place, "Paris, France");
  EXPECT_EQ(r.steps.at(0).body, "1 Rue de Rivoli");
  // An empty result is enough to lose the location, even with the presentation still set.
  located.result = "";
  EXPECT_FALSE(QuibReplyLayout::hasLocationResult(located));
}

TEST(QuibReplyLayoutTest, LiveActivityBelongsToItsMessage) {
  // The message id has to match in both helpers; ridesBeneath also asks for the writing action,
  // which is why a search on the same message is refused.
  QuibActivity writing{"m", "writing", QuibAction::WRITING, std::nullopt, std::nullopt};
  QuibActivity searching{"m", "t", QuibAction::SEARCH, std::nullopt, std::nullopt};
  EXPECT_EQ(QuibReplyLayout::liveActivity("m", writing), writing);
  EXPECT_EQ(QuibReplyLayout::liveActivity("x", writing), std::nullopt);
  EXPECT_TRUE(QuibReplyLayout::ridesBeneath("m", writing));
  EXPECT_FALSE(QuibReplyLayout::ridesBeneath("x", writing));
  EXPECT_FALSE(QuibReplyLayout::ridesBeneath("m", searching));
  EXPECT_FALSE(QuibReplyLayout::ridesBeneath("m", std::nullopt));
}

TEST(QuibReplyLayoutTest, TextForms) {
  // A missing body prints as null, and the nested type prints under its short name.
  EXPECT_EQ(platform::toText(QuibReceipt::Step{"a", "t", std::nullopt, false}),
            "Step(id=a, title=t, body=null, failed=false)");
}

}  // namespace
}  // namespace vorla::model::quib_layout_test
