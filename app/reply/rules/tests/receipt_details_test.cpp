// The details sheet's texts from receipt fixtures: titles and summaries by action and failures,
// when the header shows, which sources are listed and how, the cut of the source card, step
// outputs unfolded from JSON (deep text left alone, long text cut whole) and the sheet's height.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/reply/rules/receipt_details.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::app::reply::receipt_details_test {
namespace {

QuibToolReceipt receipt(QuibAction action, std::string title, std::vector<bool> failures = {false}) {
  QuibToolReceipt r;
  r.id = "t1";
  r.title = std::move(title);
  r.action = action;
  for (std::size_t i = 0; i < failures.size(); ++i) {
    r.steps.push_back({"s" + std::to_string(i), "Step " + std::to_string(i), std::nullopt, failures[i]});
  }
  return r;
}

TEST(ReceiptDetails, TitlesFollowTheActionElseTheReceiptsTitle) {
  struct Case {
    QuibAction action;
    const char* title;
  };
  for (const auto& [action, title] : std::vector<Case>{{QuibAction::WEATHER, "Weather"},
                                                       {QuibAction::SEARCH, "Web search"},
                                                       {QuibAction::READING, "Sources"},
                                                       {QuibAction::CONNECTION, "Connected apps"},
                                                       {QuibAction::THINKING, "Reasoning"},
                                                       {QuibAction::LOCATION, "Paris, France"}}) {
    EXPECT_EQ(detailsTitle(receipt(action, "Paris, France")), title);
  }
}

TEST(ReceiptDetails, SummariesCountFailuresFirstThenActionsMomentsOrSteps) {
  struct Case {
    QuibToolReceipt receipt;
    std::optional<std::string> summary;
  };
  auto connection = [](std::vector<std::size_t> tools) {
    QuibToolReceipt r = receipt(QuibAction::CONNECTION, "Mail");
    for (std::size_t n : tools) {
      LoadedConnectorPresentation c{"c" + std::to_string(n), "Mail", "mail", std::nullopt, {}};
      for (std::size_t i = 0; i < n; ++i) c.tools.push_back({"tool" + std::to_string(i), "Send"});
      r.connectors.push_back(c);
    }
    return r;
  };
  QuibToolReceipt failedConnection = connection({3});
  failedConnection.steps[0].failed = true;
  const std::vector<Case> cases = {
      {receipt(QuibAction::SEARCH, "Searched 3 sources", {false, true, false}), "1 of 3 steps didn\u2019t complete"},
      {receipt(QuibAction::SEARCH, "Searched 3 sources", {true, true}), "Didn\u2019t complete"},
      {failedConnection, "Didn\u2019t complete"},
      {connection({1}), "1 action available"},
      {connection({1, 3}), "4 actions available"},
      {connection({}), std::nullopt},
      {connection({0}), std::nullopt},
      {receipt(QuibAction::THINKING, "Thought for 3 seconds", {false, false, false}), "Across 3 moments in this reply"},
      {receipt(QuibAction::THINKING, "Thought for 3 seconds"), std::nullopt},
      {receipt(QuibAction::SEARCH, "Searched 3 sources", {false, false}), "2 steps"},
      {receipt(QuibAction::SEARCH, "Searched 3 sources"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detailsSummary(c.receipt), c.summary) << c.receipt.title;
}

TEST(ReceiptDetails, TheHeaderShowsForAnOwnTitleOrASummary) {
  EXPECT_FALSE(showsDetailsHeader(receipt(QuibAction::SEARCH, "Web search")));
  EXPECT_TRUE(showsDetailsHeader(receipt(QuibAction::SEARCH, "Searched 3 sources")));
  EXPECT_TRUE(showsDetailsHeader(receipt(QuibAction::SEARCH, "Web search", {false, false})));
  EXPECT_TRUE(showsDetailsHeader(receipt(QuibAction::SEARCH, "Web search", {true})));
}

TEST(ReceiptDetails, OnlyHttpAndHttpsSourcesAreListedWithTheirLines) {
  const std::vector<ToolSourcePresentation> sources = {
      {"Forecast", "https://www.weather.example/today"},
      {"", "https://www.news.example.com/a?b=1"},
      {"Write to us", "mailto:desk@news.example.com"},
      {"", "file:///etc/passwd"},
      {"", "not an address"},
      {"Shouting", "HTTPS://loud.example/"},
      {"", "http://xn--caf-dma.example/menu"},
  };
  const auto rows = webSources(sources);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (WebSourceRow{"https://www.weather.example/today", "Forecast", "weather.example", "Forecast"}));
  // No title: the host as written, the host without "www.", spoken as the whole address.
  EXPECT_EQ(rows[1], (WebSourceRow{"https://www.news.example.com/a?b=1", "www.news.example.com", "news.example.com",
                                   "https://www.news.example.com/a?b=1"}));
  EXPECT_EQ(rows[2].primary, "xn--caf-dma.example");
}

TEST(ReceiptDetails, TheSourceCardCutsSevenOrMoreToSix) {
  EXPECT_EQ(shownSourceRows(7, false), 6u);
  EXPECT_EQ(shownSourceRows(7, true), 7u);
  EXPECT_EQ(shownSourceRows(6, false), 6u);
  EXPECT_EQ(shownSourceRows(0, false), 0u);
}

TEST(ReceiptDetails, StepOutputsUnfoldJsonAndLeaveOtherTextAlone) {
  EXPECT_EQ(prettyToolOutput(R"({"url":"https://a.example/x"})"), "{\n  \"url\": \"https://a.example/x\"\n}");
  EXPECT_EQ(prettyToolOutput("[1,[2]]"), "[\n  1,\n  [\n    2\n  ]\n]");
  for (const char* plain : {"It is sunny in Paris.", "42", "\"text\"", "{\"a\":1} trailing", "{\"a\":1,\"a\":2}"}) {
    EXPECT_EQ(prettyToolOutput(plain), plain);
  }
  // Nesting far past the bound is not unfolded and does not exhaust the stack; only the cut of
  // a long text applies.
  const std::string deep(100'000, '[');
  EXPECT_TRUE(prettyToolOutput(deep) == deep.substr(0, 4000) + "\n\u2026");
  const std::string closed = std::string(300, '[') + std::string(300, ']');
  EXPECT_TRUE(prettyToolOutput(closed) == closed);
}

TEST(ReceiptDetails, LongOutputsAreCutAtFourThousandUnitsWithoutSplittingAPair) {
  EXPECT_EQ(prettyToolOutput(std::string(5000, 'a')), std::string(4000, 'a') + "\n\u2026");
  EXPECT_EQ(prettyToolOutput(std::string(4000, 'a')), std::string(4000, 'a'));
  // 3,999 units and an emoji (two units): the emoji would end past the cut, so it goes whole.
  const std::string emoji = std::string(3999, 'a') + "\U0001F600" + "tail";
  const std::string cut = prettyToolOutput(emoji);
  EXPECT_EQ(cut, std::string(3999, 'a') + "\n\u2026");
  EXPECT_TRUE(platform::isValidUtf8(cut));
}

TEST(ReceiptDetails, TheSheetFitsItsContentUpToSixHundredTwenty) {
  EXPECT_EQ(fittedSheetHeight(std::nullopt), std::nullopt);
  EXPECT_EQ(fittedSheetHeight(300.5), 300.5);
  EXPECT_EQ(fittedSheetHeight(1400), 620);
}

}  // namespace
}  // namespace vorla::app::reply::receipt_details_test
