/*
 * Covers the small vocabulary around agent tools: the outcome names, the catalogue of native
 * capabilities, the tools a hosted runner offers, and the "@" mentions in a draft. Capability ids
 * link the middle parts, since the same id is looked up in the catalogue, tested by the runner and
 * carried by a mention. Connector ids are a prefix plus a slug checked by strict rules. Positions
 * in drafts are UTF-16 units although the strings are UTF-8, so the mention tests lean on emoji
 * and accented letters, where the two counts differ.
 */
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/model/agent_tool/agent_tool_outcome.hpp"
#include "shared/model/agent_tool/draft_tool_mentions.hpp"
#include "shared/model/agent_tool/native_tool_capabilities.hpp"
#include "shared/model/codec/record_json.hpp"

namespace vorla::model::tool_vocabulary_test {
namespace {

// Reads and writes enum values by their declared names.
const codec::RecordJson kStrict;

TEST(AgentToolOutcomeTest, TravelsByNameAndShowsItsId) {
  EXPECT_EQ(kStrict.encodeToString(AgentToolOutcome::FAILED), R"("FAILED")");
  EXPECT_EQ(id(AgentToolOutcome::FAILED), "failed");
  EXPECT_EQ(kStrict.decodeFromString<AgentToolOutcome>(R"("REJECTED_MALFORMED")"), AgentToolOutcome::REJECTED_MALFORMED);
  // The id "failed" is for showing; only the name "FAILED" is accepted when reading.
  EXPECT_THROW(kStrict.decodeFromString<AgentToolOutcome>(R"("failed")"), platform::JsonError);
  EXPECT_EQ(platform::toText(AgentToolOutcome::CAPACITY_EXCEEDED), "CAPACITY_EXCEEDED");
  // Fixes both ends of the list, and the loop after it makes sure that no listed outcome lacks an
  // id.
  ASSERT_EQ(allAgentToolOutcomes().front(), AgentToolOutcome::COMPLETED);
  EXPECT_EQ(allAgentToolOutcomes().back(), AgentToolOutcome::REJECTED_MALFORMED);
  for (auto outcome : allAgentToolOutcomes()) EXPECT_FALSE(id(outcome).empty());
}

TEST(NativeToolCapabilitiesTest, CatalogueAndLookUp) {
  const auto& all = NativeToolCapabilities::instance().all();
  // Stops here if the size is wrong, because the checks below index up to entry 4.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].capability, (ToolCapability{"search", "Search", "Find and read public web sources.", "globe"}));
  EXPECT_EQ(all[0].toolIds, (ToolIdSet{"web_search", "read_source"}));
  EXPECT_EQ(all[4].toolIds, (ToolIdSet{"get_location", "resolve_location"}));
  EXPECT_EQ(NativeToolCapabilities::instance().find("weather")->iconName, "cloud_sun");
  // Look-up goes by id with exact case; "Search" is the display name of the entry whose id is
  // "search".
  EXPECT_EQ(NativeToolCapabilities::instance().find("Search"), std::nullopt);
}

TEST(HostedRunnerToolsTest, OffersOnlyWhatTheRunnerServes) {
  const auto& tools = HostedRunnerTools::instance();
  // A slug has 1 to 64 characters, all lower-case letters, digits, "_" or "-". That is why 64
  // letters pass and 65 do not, why the bare prefix fails, and why capitals fail in the slug and
  // in the prefix alike.
  const std::pair<std::string, bool> cases[] = {
      {"search", true},
      {"weather", true},
      {"places", true},
      {"sports", true},
      {"location", false},  // its tools run on the device
      {"", false},
      {"calendar", false},
      {"connector:", false},
      {"connector:My-Tool", false},
      {"connector:my_tool-2", true},
      {"connector:" + std::string(64, 'a'), true},
      {"connector:" + std::string(65, 'a'), false},
      {"connector:mail\n", false},  // a final line feed is no part of a slug
      {"Connector:mail", false},
  };
  for (const auto& [capabilityId, offered] : cases) {
    SCOPED_TRACE(capabilityId);
    EXPECT_EQ(tools.offers(capabilityId), offered);
  }
  // Tool ids are known even for a capability the runner does not offer, so a non-empty answer here
  // does not mean that offers is true. A valid connector maps to the one discovery tool, an
  // invalid slug to nothing.
  EXPECT_EQ(tools.toolIds("location"), (ToolIdSet{"get_location", "resolve_location"}));
  EXPECT_TRUE(tools.toolIds("connector:bad slug").empty());
  EXPECT_EQ(tools.toolIds("connector:mail"), ToolIdSet{"discover_tools"});
}

TEST(HostedRunnerToolsTest, MentionedConnectorsAreBareSlugsAtMostSix) {
  const auto& tools = HostedRunnerTools::instance();
  // "search" is no connector, the second "a" is a repeat, and "B" is not a valid slug; what
  // remains is in order of first mention, with the prefix removed.
  EXPECT_EQ(tools.mentionedConnectors({"search", "connector:a", "connector:a", "connector:B", "connector:b"}),
            (std::vector<std::string>{"a", "b"}));
  std::vector<std::string> eight;
  // Makes the ids for a to h, two more than the limit, so g and h are the ones cut.
  for (char c = 'a'; c < 'i'; ++c) eight.push_back(std::string("connector:") + c);
  EXPECT_EQ(tools.mentionedConnectors(eight), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
}

// The range is half-open and in UTF-16 units. The capability is the same each time, so comparisons
// in the test below turn on the positions.
DraftToolMention mention(std::int32_t start, std::int32_t end) {
  return DraftToolMention{ToolCapability{"connector:xy", "xy", ""}, start, end};
}

TEST(DraftToolMentionsTest, MentionsFollowTheEditedText) {
  std::vector<DraftToolMention> mentions = {mention(2, 5)};  // "@xy" in "ab@xy cd"
  const std::string before = "ab@xy cd";
  struct Case {
    const char* after;
    std::vector<DraftToolMention> expected;
  };
  // An edit is placed by what the old and new texts share at their start and end. In the first
  // case the shared end covers all of the old text, so the mention moves by the one added unit,
  // from 2-5 to 3-6. A change inside the mention drops it, while one that touches only its end or
  // follows it leaves it alone.
  const Case cases[] = {
      {"Zab@xy cd", {mention(3, 6)}},  // inserted before it
      {"ab@xZy cd", {}},               // inserted inside it
      {"ab@xyZ cd", {mention(2, 5)}},  // inserted right after its end
      {"ab cd", {}},                   // its text deleted
      {"ab@xy", {mention(2, 5)}},
      {"\U0001F600ab@xy cd", {mention(4, 7)}},  // an emoji counts two units
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    EXPECT_EQ(DraftToolMentions::afterEdit(before, c.after, mentions), c.expected);
  }
  EXPECT_EQ(DraftToolMentions::afterEdit(before, before, mentions), mentions);
  // "aa" to "aaa": prefix 2, suffix 0, so a mention of [0, 2) stays.
  EXPECT_EQ(DraftToolMentions::afterEdit("aa", "aaa", {mention(0, 2)}), std::vector<DraftToolMention>{mention(0, 2)});
}

TEST(ToolMentionQueryTest, QueryEndsAtTheCursor) {
  struct Case {
    std::string text;
    std::int32_t cursor;
    std::optional<std::string> expected;
  };
  // The "@" must stand at the start or after white space, so "ab@cd" has no query. The query may
  // contain spaces but no line break, and at most 80 units. A cursor past the end, such as 99,
  // counts as the end; one at 3 in "hi @we" is still before the "@", so there is nothing to
  // report.
  const Case cases[] = {
      {"@", 1, ""},
      {"ab@cd", 5, std::nullopt},
      {"hi @we", 6, "we"},
      {"hi @we", 4, ""},
      {"hi @we", 3, std::nullopt},
      {"hi @we", 99, "we"},
      {"hi @we", -1, std::nullopt},
      {"a @b c", 6, "b c"},
      {"@first\nsecond", 13, std::nullopt},
      {"x\u00a0@no", 7, "no"},  // a no-break space counts as white space
      {"@" + std::string(80, 'q'), 81, std::string(80, 'q')},
      {"@" + std::string(81, 'q'), 82, std::nullopt},
      // In a long draft only the characters before the cursor are read, the "@" at most 81
      // units back and the one before it too, however the units fall into characters.
      {std::string(5'000, 'p') + " @" + std::string(80, 'q'), 5'082, std::string(80, 'q')},
      {std::string(5'000, 'p') + "@" + std::string(80, 'q'), 5'081, std::nullopt},
      {std::string(5'000, 'p') + "@" + std::string(81, 'q'), 5'082, std::nullopt},
      {std::string(5'000, 'p') + " @we " + std::string(5'000, 'p'), 5'004, "we"},
      {"\u00e9" + std::string(4'000, 'p') + " @" + std::string(40, 'x'), 4'043, std::string(40, 'x')},
      {[] {
         std::string text(3'000, 'p');
         text += " @";
         // Forty emoji are 80 units, exactly the limit: 3000 letters, the space, the "@" and 80
         // units put the cursor at 3082.
         for (int i = 0; i < 40; ++i) text += "\U0001F600";
         return text;
       }(),
       3'082, [] {
         std::string query;
         for (int i = 0; i < 40; ++i) query += "\U0001F600";
         return query;
       }()},
      {[] {
         std::string text(3'000, 'p');
         text += " @";
         // One emoji more makes 82 units, past the limit, although it is only 41 characters.
         for (int i = 0; i < 41; ++i) text += "\U0001F600";
         return text;
       }(),
       3'084, std::nullopt},
      // A cursor inside a surrogate pair reads the half before it, as the whole text reads.
      {"@\U0001F600", 2, "\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.cursor));
    EXPECT_EQ(ToolMentionQuery::query(c.text, c.cursor), c.expected);
  }
  // Takes no cursor and works from the end of the text. It removes the "@" with the query but
  // keeps the space before it, and returns the text unchanged when the "@" opens no query.
  EXPECT_EQ(ToolMentionQuery::removeQuery("see @wea"), "see ");
  EXPECT_EQ(ToolMentionQuery::removeQuery("ab@x"), "ab@x");
  EXPECT_EQ(ToolMentionQuery::removeQuery("\U0001F600 @x"), "\U0001F600 ");
}

}  // namespace
}  // namespace vorla::model::tool_vocabulary_test
