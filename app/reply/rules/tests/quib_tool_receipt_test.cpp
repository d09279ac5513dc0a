// A reply's segments and receipts from block fixtures: merging of searches and reads, titles of
// counts, connectors and thoughts, the live thought left out, content keys, details, and the
// sources and icons of the icon stacks.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/reply/rules/quib_tool_receipt.hpp"
#include "shared/model/presentation/thinking_text.hpp"

namespace vorla::app::reply::quib_tool_receipt_test {
namespace {

using model::ToolUseStatus;
namespace cb = model::content_block;

ContentBlock text(std::string body) { return cb::Text{std::move(body), false}; }

// Without addresses the tool gets no presentation at all, which is a different case from one with
// an empty list. The source titles stay empty because these tests look at addresses and counts.
ContentBlock tool(std::string id, std::string name, std::vector<std::string> urls = {},
                  ToolUseStatus status = ToolUseStatus::COMPLETED) {
  cb::ToolUse use;
  use.toolUseId = std::move(id);
  use.toolName = std::move(name);
  use.status = status;
  if (!urls.empty()) {
    model::ToolPresentation presentation;
    presentation.type = "sources";
    presentation.sources.emplace();
    for (auto& url : urls) presentation.sources->push_back({"", std::move(url)});
    use.presentation = std::move(presentation);
  }
  return use;
}

// Each entry of `tools` fills both leading fields of a tool, so the ids that the tests expect in
// content keys are the strings passed here.
LoadedConnectorPresentation connector(std::string id, std::string name, std::vector<std::string> tools) {
  LoadedConnectorPresentation c{std::move(id), std::move(name), "mail", std::nullopt, {}};
  for (auto& t : tools) c.tools.push_back({t, t});
  return c;
}

// The presentation is set even when `connectors` is empty, which lets a test reach the fall-back
// title "Connected apps".
ContentBlock appTool(std::string id, std::vector<LoadedConnectorPresentation> connectors) {
  cb::ToolUse use;
  use.toolUseId = std::move(id);
  use.toolName = "mail_search";
  use.status = ToolUseStatus::COMPLETED;
  model::ToolPresentation presentation;
  presentation.type = "connectors";
  presentation.connectors = std::move(connectors);
  use.presentation = std::move(presentation);
  return use;
}

// The default body is one that yields a receipt; a body such as "Analysis." does not. The duration
// has no default because an absent one is a case of its own.
ContentBlock thought(std::optional<std::int64_t> durationMs, std::string body = "Weighing the options here.",
                     bool streaming = false) {
  return cb::Thinking{std::move(body), streaming, durationMs};
}

// Returns the receipts of the last segment only, so fixtures passed here should hold no text block
// between tools. Calling back() is valid because even an empty list of blocks gives one segment.
// The message id is "m1", which a live activity has to match to have an effect.
std::vector<QuibToolReceipt> receiptsOf(const std::vector<ContentBlock>& blocks,
                                        const std::optional<ChatQuibActivity>& activity = std::nullopt) {
  auto all = segments(blocks, "m1", activity, "en");
  return all.back().receipts;
}

TEST(QuibSegments, SearchesMergeAcrossTheirSourcesAndTextsCloseSegments) {
  // "Hi" closes segment 0 before any tool has run, so that one has no receipts. Both searches then
  // gather until "Done" closes segment 1, and no empty segment follows the final text. The address
  // a.org occurs in both calls but counts once, which gives 2 sources and not 3.
  const auto result = segments({text("Hi"), tool("t1", "web_search", {"https://a.org"}),
                                tool("t2", "web_search", {"https://a.org", "https://b.org"}), text("Done")},
                               "m1", std::nullopt, "en");
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0].id, 0);
  EXPECT_TRUE(result[0].receipts.empty());
  EXPECT_EQ(result[1].id, 1);
  ASSERT_EQ(result[1].receipts.size(), 1u);
  const auto& receipt = result[1].receipts[0];
  EXPECT_EQ(receipt.title, "Searched 2 sources");
  EXPECT_EQ(receipt.compactTitle, "Searched 2 sources");
  EXPECT_EQ(receipt.memberIDs, (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(receipt.steps.size(), 2u);
  EXPECT_EQ(receipt.group, "search");
  EXPECT_TRUE(std::holds_alternative<cb::Text>(*result[1].content));
}

TEST(QuibSegments, NoBlocksGiveOneEmptySegment) {
  const auto result = segments({}, "m1", std::nullopt, "en");
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].id, 0);
  EXPECT_TRUE(result[0].receipts.empty());
  EXPECT_FALSE(result[0].content);
}

TEST(QuibReceipts, CountTitlesAndGroups) {
  struct Case {
    std::vector<ContentBlock> blocks;
    std::vector<std::string> titles;
  };
  // The first row repeats an address within a single call, and there both count; duplicates are
  // dropped when calls merge. In the fifth row the weather step stands between two searches and
  // keeps them apart, as only neighbours merge. In the sixth the unfinished search adds no receipt
  // of its own. Without sources the title names the tool instead of a count.
  const std::vector<Case> cases = {
      {{tool("t1", "web_search", {"https://a.org", "https://a.org"})}, {"Searched 2 sources"}},
      {{tool("t1", "web_search")}, {"Web search"}},
      {{tool("t1", "read_source")}, {"Read sources"}},
      {{tool("t1", "read_source", {"https://a.org"})}, {"Read 1 source"}},
      {{tool("t1", "web_search", {"https://a.org"}), tool("t2", "get_weather"), tool("t3", "web_search")},
       {"Searched 1 source", "Weather", "Web search"}},
      {{tool("t1", "web_search"), tool("t2", "web_search", {}, ToolUseStatus::IN_PROGRESS)}, {"Web search"}},
      {{appTool("t1", {})}, {"Connected apps"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> titles;
    for (const auto& r : receiptsOf(c.blocks)) titles.push_back(r.title);
    EXPECT_EQ(titles, c.titles) << c.titles.front();
  }
}

TEST(QuibReceipts, AFailedToolGivesAFailedReceipt) {
  const auto receipts = receiptsOf({tool("t1", "web_search", {}, ToolUseStatus::FAILED)});
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_TRUE(receipts[0].failed);
  EXPECT_TRUE(receipts[0].steps[0].failed);
  // The key is the id, the title, the failed flag as a word and the member ids, run together
  // without separators: "t1", "Web search", "true", "t1".
  EXPECT_EQ(receipts[0].contentKey(), "t1Web searchtruet1");
}

TEST(QuibReceipts, ThoughtTitles) {
  struct Case {
    std::optional<std::int64_t> duration;
    std::string compact;
    std::string title;
  };
  // The compact form rounds up to whole seconds and shows at least 1: 2300 ms gives "3s" beside
  // the long title's 2 seconds, and both 0 and -5 give "1s". The largest 64-bit value must round
  // up without overflowing: 9223372036854775807 ms is 9223372036854775.807 s, hence the 6 at the
  // end. An absent duration shows no number.
  const std::vector<Case> cases = {
      {2300, "3s", "Thought for 2 seconds"},
      {0, "1s", model::thoughtForLabel(0)},
      {std::nullopt, "Thought", model::thoughtForLabel(std::nullopt)},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854776s", model::thoughtForLabel(std::numeric_limits<std::int64_t>::max())},
      {-5, "1s", model::thoughtForLabel(-5)},
  };
  for (const auto& c : cases) {
    const auto receipts = receiptsOf({thought(c.duration)});
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0].compactTitle, c.compact);
    EXPECT_EQ(receipts[0].title, c.title);
    EXPECT_EQ(receipts[0].id, "thinking-0");
    EXPECT_EQ(receipts[0].group, "thinking");
    EXPECT_EQ(receipts[0].action, QuibAction::THINKING);
  }
}

TEST(QuibReceipts, StreamingEmptyAndLiveThoughtsGiveNothing) {
  // A thought that is still streaming gives no receipt, whatever its duration.
  EXPECT_TRUE(receiptsOf({thought(100, "Thinking", true)}).empty());
  EXPECT_TRUE(receiptsOf({thought(100, "Analysis.")}).empty());
  // The live thought is left out only when both the message id and the activity's item id match.
  // The two changes below break one match at a time, and each brings the receipt back.
  ChatQuibActivity live{"m1", "thinking-0", QuibAction::THINKING, "Thinking", std::nullopt, false};
  EXPECT_TRUE(receiptsOf({thought(100)}, live).empty());
  live.messageID = "m2";
  EXPECT_EQ(receiptsOf({thought(100)}, live).size(), 1u);
  live = {"m1", "thinking-1", QuibAction::THINKING, "Thinking", std::nullopt, false};
  EXPECT_EQ(receiptsOf({thought(100)}, live).size(), 1u);
  // Two finished thoughts in a row stay apart.
  EXPECT_EQ(receiptsOf({thought(100), thought(200)}).size(), 2u);
}

TEST(QuibReceipts, ConnectorsJoinAndMerge) {
  const auto two = receiptsOf({appTool("t1", {connector("mail", "Mail", {"x"})}),
                               appTool("t2", {connector("cal", "Calendar", {"y"})})});
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].title, "Mail and Calendar");
  EXPECT_EQ(two[0].action, QuibAction::CONNECTION);
  EXPECT_EQ(two[0].connectors.size(), 2u);

  // Both calls name the connector "mail", so it is listed once: the later name replaces the
  // earlier one, and tool "x", present in both, is kept once with "y" after it. The content key
  // ends in these tool ids, so a newly loaded tool changes it even when the title stays the same.
  const auto once = receiptsOf({appTool("t1", {connector("mail", "Mail", {"x"})}),
                                appTool("t2", {connector("mail", "Mail 2", {"x", "y"})})});
  ASSERT_EQ(once.size(), 1u);
  ASSERT_EQ(once[0].connectors.size(), 1u);
  EXPECT_EQ(once[0].connectors[0].name, "Mail 2");
  EXPECT_EQ(once[0].title, "Mail 2");
  ASSERT_EQ(once[0].connectors[0].tools.size(), 2u);
  EXPECT_EQ(once[0].connectors[0].tools[1].id, "y");
  EXPECT_EQ(once[0].contentKey(), "t1Mail 2falset1t2xy");

  // A connector already known keeps its place in the order and takes the new name; an unknown one
  // is appended.
  const auto merged = mergeConnectors({connector("mail", "Mail", {"x"})}, {connector("mail", "Mail 2", {"x", "y"}),
                                                                          connector("cal", "Calendar", {})});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].name, "Mail 2");
  EXPECT_EQ(merged[0].tools.size(), 2u);
  EXPECT_EQ(merged[1].id, "cal");
  // The joining words and commas follow the locale, which is why "en" is passed: two names take
  // just "and", three also take a comma before it.
  EXPECT_EQ(connectorsTitle({connector("a", "Mail", {}), connector("b", "Calendar", {}), connector("c", "Drive", {})},
                            "en"),
            "Mail, Calendar, and Drive");
  EXPECT_EQ(connectorsTitle({}, "en"), "Connected apps");
}

TEST(QuibReceipts, AResolvedLocationIsTitledByItsResult) {
  cb::ToolUse use;
  use.toolUseId = "t1";
  use.toolName = "get_location";
  use.status = ToolUseStatus::COMPLETED;
  // The result and the presentation's address differ on purpose: the receipt's title comes from
  // the result, the step's body from the address. That body is also what gives the receipt
  // details.
  use.result = "Berlin";
  model::ToolPresentation presentation;
  presentation.type = "location";
  presentation.location = model::LocationPresentation{"Unter den Linden 1, Berlin", {}, {}, {}};
  use.presentation = presentation;
  const auto receipts = receiptsOf({use});
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0].title, "Berlin");
  EXPECT_EQ(receipts[0].steps[0].body, "Unter den Linden 1, Berlin");
  EXPECT_EQ(receipts[0].steps[0].title, "Location");
  EXPECT_TRUE(receipts[0].hasDetails());
}

TEST(QuibReceipts, ContentKeysAndDetails) {
  QuibToolReceipt r;
  r.id = "t1";
  r.title = "Web search";
  r.memberIDs = {"t1"};
  // A single step without a body has nothing to open, so hasDetails() is false until a source, a
  // connector or a body is added. A failure changes the key but is not asked to add details.
  r.steps = {{"t1", "Web search", std::nullopt, false}};
  EXPECT_EQ(r.contentKey(), "t1Web searchfalset1");
  EXPECT_FALSE(r.hasDetails());
  r.failed = true;
  EXPECT_EQ(r.contentKey(), "t1Web searchtruet1");

  // This and the two copies below are taken after `failed` was set, so their keys contain "true".
  // Each copy adds one kind of detail to show that it is enough by itself.
  auto withSource = r;
  withSource.sources = {{"A", "https://a.org"}};
  EXPECT_TRUE(withSource.hasDetails());
  EXPECT_NE(withSource.contentKey(), r.contentKey());
  auto withConnector = r;
  withConnector.connectors = {connector("mail", "Mail", {"x"})};
  EXPECT_TRUE(withConnector.hasDetails());
  // Only the tool's id "x" is appended; the connector's own id and name are not in the key.
  EXPECT_EQ(withConnector.contentKey(), "t1Web searchtruet1x");
  auto withBody = r;
  withBody.steps[0].body = "result";
  EXPECT_TRUE(withBody.hasDetails());
}

TEST(QuibIconStacks, UniqueSourcesKeepTheFirstOfEachHost) {
  std::vector<ToolSourcePresentation> sources = {
      {"", "https://WWW.Example.com/a"}, {"", "https://example.com/b"}, {"", "not a url"},
      {"", "https://news.www.org.net/x"}, {"", "https://news.org.net/y"}, {"", "https://other.org"}};
  const auto unique = uniqueSources(sources);
  ASSERT_EQ(unique.size(), 3u);
  EXPECT_EQ(unique[0].url, "https://WWW.Example.com/a");
  EXPECT_EQ(unique[1].url, "https://news.www.org.net/x");
  EXPECT_EQ(unique[2].url, "https://other.org");
  // The icon name is the connector's id with "ic_" in front and the dash turned into an
  // underscore.
  EXPECT_EQ(connectorIconImage("google-drive"), "ic_google_drive");
}

}  // namespace
}  // namespace vorla::app::reply::quib_tool_receipt_test
