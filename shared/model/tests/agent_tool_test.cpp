/*
 * Fixes the JSON and text forms of the tool records, together with the order and lookups of the
 * tool catalogue. The record tests encode a value, compare the exact text and read it back, so key
 * names, key order and defaults are all part of what is checked. Three shared codecs differ only
 * in how they treat unknown keys and default values. The catalogue tests read one shared instance
 * and change nothing in it.
 */
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/model/agent_tool/draft_tool_mention.hpp"
#include "shared/model/agent_tools.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/model/tool_presentation.hpp"

namespace vorla::model::agent_tool_test {
namespace {

// The default configuration leaves default values out when writing and rejects unknown keys when
// reading.
const codec::RecordJson kStrict;
// Differs from the default only in writing: fields that hold their default value appear in the
// output, an absent optional as null.
const codec::RecordJson kWithDefaults(codec::JsonConfig{.ignoreUnknownKeys = false, .encodeDefaults = true});
// Differs from the default only in reading: unknown keys are skipped instead of failing the
// record.
const codec::RecordJson kLenient(codec::JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = false});

TEST(ToolCapabilityTest, DefaultsAreLeftOutAndReadBack) {
  ToolCapability capability{"search", "Search", "Find and read public web sources."};
  EXPECT_EQ(capability.iconName, "blocks");
  std::string text = kStrict.encodeToString(capability);
  EXPECT_EQ(text, R"({"id":"search","name":"Search","detail":"Find and read public web sources."})");
  // The two keys left out above must be filled with the same defaults on reading, or the round
  // trip would change the value.
  EXPECT_EQ(kStrict.decodeFromString<ToolCapability>(text), capability);
  EXPECT_EQ(kWithDefaults.encodeToString(capability),
            R"({"id":"search","name":"Search","detail":"Find and read public web sources.","iconName":"blocks","logoUrl":null})");
  // The empty detail has no default, so it is written even though it is empty.
  ToolCapability connector{"connector:mail", "Mail", "", "envelope", "https://logo"};
  EXPECT_EQ(kStrict.decodeFromString<ToolCapability>(kStrict.encodeToString(connector)), connector);
  EXPECT_EQ(platform::toText(capability),
            "ToolCapability(id=search, name=Search, detail=Find and read public web sources., iconName=blocks, "
            "logoUrl=null)");
}

TEST(ToolCapabilityTest, MissingKeysAreNamed) {
  // A plain throw check could not look inside the error, so the exception is caught and its
  // contents compared.
  try {
    kStrict.decodeFromString<ToolCapability>(R"({"id":"x"})");
    FAIL();
  } catch (const codec::MissingFieldError& error) {
    // All missing keys are reported at once, in field order. The icon and logo are not among them
    // because they have defaults.
    EXPECT_EQ(error.missingKeys(), (std::vector<std::string>{"name", "detail"}));
    EXPECT_EQ(error.serialName(), "agent.tool.ToolCapability");
  }
}

TEST(DraftToolMentionTest, JsonFormHasThreeRequiredKeys) {
  // The span 0 to 5 is as long as "@Mail", with the end exclusive.
  DraftToolMention mention{ToolCapability{"a", "Mail", ""}, 0, 5};
  std::string text = kStrict.encodeToString(mention);
  // A start of 0 is still written: the field is required, so zero is not treated as a default to
  // leave out.
  EXPECT_EQ(text, R"({"capability":{"id":"a","name":"Mail","detail":""},"start":0,"end":5})");
  EXPECT_EQ(kStrict.decodeFromString<DraftToolMention>(text), mention);
  EXPECT_THROW(kStrict.decodeFromString<DraftToolMention>(R"({"capability":{"id":"a","name":"M","detail":""},"start":0})"),
               codec::MissingFieldError);
  EXPECT_EQ(kStrict.decodeFromString<std::vector<DraftToolMention>>("[" + text + "," + text + "]").size(), 2u);
}

TEST(ConnectorPresentationTest, JsonForm) {
  LoadedConnectorPresentation connector{"connector:mail", "Mail", "envelope", std::nullopt, {}};
  // The tool list is required, so an empty one is written as [] while the absent logo is left out.
  EXPECT_EQ(kStrict.encodeToString(connector), R"({"id":"connector:mail","name":"Mail","iconName":"envelope","tools":[]})");
  EXPECT_EQ(kWithDefaults.encodeToString(connector),
            R"({"id":"connector:mail","name":"Mail","iconName":"envelope","logoUrl":null,"tools":[]})");
  // Keys may come in any order when reading; only writing has a fixed order.
  EXPECT_EQ(kStrict.decodeFromString<LoadedConnectorPresentation>(
                R"({"tools":[],"iconName":"envelope","name":"Mail","id":"connector:mail"})"),
            connector);
  EXPECT_THROW(kStrict.decodeFromString<LoadedConnectorPresentation>(R"({"id":"a","name":"A","iconName":"i"})"),
               codec::MissingFieldError);
  // The error comes from inside the list: one incomplete tool fails the whole connector.
  EXPECT_THROW(kStrict.decodeFromString<LoadedConnectorPresentation>(
                   R"({"id":"a","name":"A","iconName":"i","tools":[{"id":"t"}]})"),
               platform::JsonError);
}

TEST(ToolSourcePresentationTest, UnknownKeysFollowTheConfiguration) {
  EXPECT_THROW(kStrict.decodeFromString<ToolSourcePresentation>(R"({"title":"A"})"), codec::MissingFieldError);
  // One text is read with both codecs, so the configuration alone decides between failure and
  // success.
  const char* extra = R"({"title":"A","url":"https://a","x":1})";
  EXPECT_THROW(kStrict.decodeFromString<ToolSourcePresentation>(extra), platform::JsonError);
  EXPECT_EQ(kLenient.decodeFromString<ToolSourcePresentation>(extra), (ToolSourcePresentation{"A", "https://a"}));
}

TEST(GeographicLocationTest, DisplayNameAndJsonForm) {
  GeographicLocation full{1.5, 2.5, "Springfield", "IL", "1 Main St", "US"};
  EXPECT_EQ(full.displayName(), "1 Main St, Springfield, IL");
  GeographicLocation noStreet{1.5, 2.5, "Springfield", "IL"};
  EXPECT_EQ(noStreet.displayName(), "Springfield, IL");
  GeographicLocation emptyCity{1.5, 2.5, "", "IL", "1 Main St"};
  // Only an absent street is left out of the name. An empty city keeps its place, which gives the
  // two commas in a row.
  EXPECT_EQ(emptyCity.displayName(), "1 Main St, , IL");

  // The keys are in reverse order here, and the encoding below puts them back into field order.
  auto read = kStrict.decodeFromString<GeographicLocation>(
      R"({"region":"IL","city":"Springfield","longitude":2.5,"latitude":1.5})");
  EXPECT_EQ(read, noStreet);
  EXPECT_EQ(kStrict.encodeToString(read), R"({"latitude":1.5,"longitude":2.5,"city":"Springfield","region":"IL"})");
  EXPECT_EQ(kWithDefaults.encodeToString(read),
            R"({"latitude":1.5,"longitude":2.5,"city":"Springfield","region":"IL","street":null,"countryCode":null})");
  EXPECT_EQ(kStrict.decodeFromString<GeographicLocation>(kStrict.encodeToString(full)), full);
}

TEST(ToolPresentationTest, OptionalZeroDiffersFromAbsentAndListOrderMatters) {
  WeatherCurrentPresentation absent;
  WeatherCurrentPresentation zero;
  // A reading of zero degrees must not be confused with no reading at all.
  zero.temperatureF = 0.0;
  EXPECT_NE(absent, zero);
  // The empty braces fill the fields before the sources identically in both values, so only the
  // order of the list can make them differ.
  ToolPresentation ab{"sources", {}, {}, {}, {}, {}, std::vector<ToolSourcePresentation>{{"a", "1"}, {"b", "2"}}};
  ToolPresentation ba{"sources", {}, {}, {}, {}, {}, std::vector<ToolSourcePresentation>{{"b", "2"}, {"a", "1"}}};
  EXPECT_NE(ab, ba);
  EXPECT_EQ(platform::toText(LocationPresentation{"a", std::nullopt, "c", std::nullopt}),
            "LocationPresentation(address=a, street=null, city=c, region=null)");
}

TEST(AgentToolsTest, CatalogueOrderAndLookups) {
  const auto& tools = AgentTools::instance();
  std::vector<std::string> ids;
  for (const auto& tool : tools.all()) ids.push_back(tool.id);
  // The order is compared as well as the ids, so moving an entry in the catalogue fails here.
  EXPECT_EQ(ids, (std::vector<std::string>{"get_location", "resolve_location", "find_places", "get_weather",
                                           "get_sports", "web_search", "read_source"}));
  // Pointers are compared, not contents: a lookup returns the catalogue's own entry, and null when
  // the id is unknown.
  EXPECT_EQ(tools.byId("web_search"), &tools.WEB_SEARCH());
  EXPECT_EQ(tools.byId("get_location"), &tools.LOCATION());
  EXPECT_EQ(tools.byId("read_source"), &tools.READ_SOURCE());
  // Ids match exactly, with no change of case and no trimming.
  for (const char* id : {"WEB_SEARCH", " web_search", ""}) EXPECT_EQ(tools.byId(id), nullptr);
  const AgentToolInfo* resolve = tools.byId("resolve_location");
  // A fatal check, because the next lines dereference the pointer.
  ASSERT_NE(resolve, nullptr);
  // The two flags are independent: this tool needs the network without needing the web tools.
  EXPECT_FALSE(resolve->requiresWebTools);
  EXPECT_TRUE(resolve->requiresNetwork);
  EXPECT_EQ(tools.searchToolIds(), (std::vector<std::string>{"web_search", "read_source"}));
  EXPECT_EQ(platform::toText(tools.LOCATION()),
            "AgentToolInfo(id=get_location, requiresWebTools=false, requiresNetwork=true)");
}

}  // namespace
}  // namespace vorla::model::agent_tool_test
