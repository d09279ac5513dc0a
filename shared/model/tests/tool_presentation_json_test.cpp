/*
 * Checks both directions of the tool presentation JSON form: parseToolPresentation turns a Json
 * value into an optional ToolPresentation, and toJson writes one back. The "type" string selects
 * which member is read, and that member must be usable or the whole result is nullopt. Inside a
 * chosen member the tests fix how forgiving the reader is: optional values of the wrong kind
 * become absent, incomplete list entries are dropped in most lists, while one bad connector spoils
 * its whole list. The last two tests feed written JSON back to the reader, so a change to either
 * side has to keep both in step.
 */
#include "shared/model/presentation/tool_presentation_json.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"

namespace vorla::model::tool_presentation_json_test {
namespace {

using codec::Json;

// The parsed value is kept in a local so that the pointer handed to the reader stays valid for the
// whole call.
std::optional<ToolPresentation> parse(const char* text) {
  Json json = Json::parse(text);
  return parseToolPresentation(&json);
}

TEST(ToolPresentationJsonTest, UnusableInputGivesNothing) {
  // Each entry breaks one requirement. The type must be a non-blank string matched by exact case,
  // so "Weather" is refused even with a full body. Weather needs "current" to be an object, though
  // an empty one will do, and a title of spaces counts as missing. Places need "near" and
  // coordinates that read as numbers, so "north" spoils the whole presentation. Connectors and
  // sources must be arrays, and a connector without "tools", with a numeric id or with a nameless
  // tool makes the entire list unusable.
  const char* cases[] = {
      "null",
      R"("weather")",
      "[1]",
      R"({"weather":{}})",
      R"({"type":"  "})",
      R"({"type":7})",
      R"({"type":"Weather","weather":{"title":"t","locationName":"l","current":{}}})",
      R"({"type":"nope"})",
      R"({"type":"weather","weather":{"title":"t","locationName":"l"}})",
      R"({"type":"weather","weather":{"title":"t","locationName":"l","current":[]}})",
      R"({"type":"weather","weather":{"title":"  ","locationName":"l","current":{}}})",
      R"({"type":"weather","weather":{"title":"t","current":{}}})",
      R"({"type":"weather","weather":"x"})",
      R"({"type":"places","places":{"title":"t","latitude":1,"longitude":2}})",
      R"({"type":"places","places":{"title":"t","near":"n","latitude":"north","longitude":2}})",
      R"({"type":"sports","sports":{"query":"q"}})",
      R"({"type":"location","location":{"street":"s"}})",
      R"({"type":"connectors"})",
      R"({"type":"connectors","connectors":null})",
      R"({"type":"connectors","connectors":{}})",
      R"({"type":"connectors","connectors":[{"id":"a","name":"A","iconName":"i"}]})",
      R"({"type":"connectors","connectors":[{"id":"a","name":"A","iconName":"i","tools":[{"id":"t"}]}]})",
      R"({"type":"connectors","connectors":[{"id":1,"name":"A","iconName":"i","tools":[]}]})",
      R"({"type":"sources","sources":{"title":"t","url":"u"}})",
      R"({"type":"sources"})",
  };
  for (const char* text : cases) {
    // The cases share one assertion, so the trace is what tells which text failed.
    SCOPED_TRACE(text);
    EXPECT_EQ(parse(text), std::nullopt);
  }
  // The cast picks the pointer overload, and the next check covers the optional one. Both must
  // treat an absent value like unusable JSON.
  EXPECT_EQ(parseToolPresentation(static_cast<const Json*>(nullptr)), std::nullopt);
  EXPECT_EQ(parseToolPresentation(std::optional<Json>()), std::nullopt);
}

TEST(ToolPresentationJsonTest, ReadsWeatherLeniently) {
  // Mixes good and bad values in one object to show that an optional field is lost alone, without
  // taking its neighbours or the presentation with it.
  auto presentation = parse(R"({"type":"weather","extra":1,"places":{"title":"ignored"},"weather":{
      "title":"  Today  ","location":"Springfield","sourceName":"","current":{
        "temperatureF":"72","weatherCode":3.5,"condition":"Sunny","humidityPercent":"40",
        "precipitationInches":null,"windMph":"fast"},
      "forecast":[{"date":"Mon","highF":80,"lowF":60.5,"weatherCode":"2","precipitationProbabilityPercent":72.0},
                  {"condition":"no date"},"junk",{"date":"Tue","weatherCode":3000000000}]}})");
  ASSERT_TRUE(presentation);
  EXPECT_EQ(presentation->type, "weather");
  EXPECT_FALSE(presentation->places);
  ASSERT_TRUE(presentation->weather);
  const auto& weather = *presentation->weather;
  // Blankness is tested without trimming the stored value: the spaces around "Today" survive,
  // while a title of spaces alone is refused.
  EXPECT_EQ(weather.title, "  Today  ");
  EXPECT_EQ(weather.locationName, "Springfield");
  EXPECT_EQ(weather.sourceName, std::nullopt);
  // Numbers may come as strings, so "72" reads as 72.0 and "40" as 40. A code of 3.5 is not whole
  // and "fast" is not a number, so both become nullopt.
  EXPECT_EQ(weather.current, (WeatherCurrentPresentation{72.0, std::nullopt, "Sunny", 40, std::nullopt, std::nullopt}));
  // Four entries go in and two come out: the one without a date and the bare string "junk" are
  // dropped, and the others keep their order.
  ASSERT_EQ(weather.forecast.size(), 2u);
  // The last field is nullopt although the input has 72.0: an integer field does not take a number
  // written with a fraction part, even a zero one. The string "2" is taken as the code 2.
  EXPECT_EQ(weather.forecast[0],
            (WeatherForecastDayPresentation{"Mon", 2, std::nullopt, 80.0, 60.5, std::nullopt}));
  EXPECT_EQ(weather.forecast[1].date, "Tue");
  // 3000000000 lies above the 32-bit signed maximum of 2147483647, so the code is dropped rather
  // than wrapped, and the day itself stays.
  EXPECT_EQ(weather.forecast[1].weatherCode, std::nullopt);
}

TEST(ToolPresentationJsonTest, LocationNameWinsOverLocation) {
  // "location" serves only as a fallback for "locationName", as the lenient weather test shows;
  // with both present the order of the keys does not matter to this expectation.
  auto presentation = parse(
      R"({"type":"weather","weather":{"title":"t","locationName":"Named","location":"Other","current":{}}})");
  ASSERT_TRUE(presentation);
  EXPECT_EQ(presentation->weather->locationName, "Named");
}

TEST(ToolPresentationJsonTest, ReadsPlacesAndDropsIncompletePlaces) {
  auto presentation = parse(R"({"type":"places","places":{"title":"Coffee","near":"Downtown","latitude":"1.5",
      "longitude":-2,"places":[
        {"name":"Cafe","latitude":1,"longitude":2,"categories":["coffee",null,3,""],"isOpenNow":"TRUE",
         "rating":4.5,"reviewCount":"12","distanceMeters":1.5,"url":"https://x"},
        {"name":"No latitude","longitude":2},
        {"name":"Flag","latitude":1,"longitude":2,"isOpenNow":1,"categories":"coffee"}]}})");
  ASSERT_TRUE(presentation);
  const auto& places = *presentation->places;
  EXPECT_EQ(places.query, "");
  EXPECT_EQ(places.latitude, 1.5);
  EXPECT_EQ(places.longitude, -2.0);
  ASSERT_EQ(places.places.size(), 2u);
  // Of the categories, null and 3 are skipped but the empty string is kept. "TRUE" reads as true
  // whatever its case, "12" as the integer 12, and a distance of 1.5 is lost because that field is
  // whole.
  EXPECT_EQ(places.places[0], (PlacePresentation{"Cafe", "", {"coffee", ""}, 1.0, 2.0, std::nullopt, 4.5, 12,
                                                 std::nullopt, true, std::nullopt, "https://x"}));
  // The number 1 does not stand for true, and a lone string is not taken as a list of one
  // category. The place survives both.
  EXPECT_EQ(places.places[1].isOpenNow, std::nullopt);
  EXPECT_TRUE(places.places[1].categories.empty());
}

TEST(ToolPresentationJsonTest, PreEventsLoseScoresAndWinners) {
  // The first event holds a score and a winner before it has started; the second has the same
  // fields after it ended. Only the state differs in what the reader does with them.
  auto presentation = parse(R"({"type":"sports","sports":{"title":"Games","events":[
      {"league":"NBA","name":"A at B","state":"pre","competitors":[
        {"name":"A","score":"10","winner":true,"abbreviation":"A"},{"score":"3"}]},
      {"league":"NBA","name":"C at D","state":"post","competitors":[{"name":"C","score":"99","winner":"false"}]},
      {"league":"NBA","state":"pre"}]}})");
  ASSERT_TRUE(presentation);
  const auto& sports = *presentation->sports;
  EXPECT_EQ(sports.query, "");
  // The third event has no name and is dropped, just as the competitor without a name is dropped
  // from the first event.
  ASSERT_EQ(sports.events.size(), 2u);
  ASSERT_EQ(sports.events[0].competitors.size(), 1u);
  EXPECT_EQ(sports.events[0].competitors[0],
            (SportsCompetitorPresentation{"A", "A", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(sports.events[1].competitors[0].score, "99");
  // The string "false" is read as a boolean, so a present false must not be confused with an
  // absent winner.
  EXPECT_EQ(sports.events[1].competitors[0].winner, false);
}

TEST(ToolPresentationJsonTest, ReadsConnectorsAndSources) {
  auto connectors = parse(R"({"type":"connectors","connectors":[
      {"id":"connector:mail","name":"Mail","iconName":"envelope","logoUrl":null,"extra":true,
       "tools":[{"id":"send","name":"Send","more":1}]}]})");
  ASSERT_TRUE(connectors);
  EXPECT_EQ(*connectors->connectors,
            (std::vector<LoadedConnectorPresentation>{
                {"connector:mail", "Mail", "envelope", std::nullopt, {{"send", "Send"}}}}));
  auto empty = parse(R"({"type":"connectors","connectors":[]})");
  ASSERT_TRUE(empty);
  // Comparing the optional with an empty vector fails for nullopt, so this tells "an empty list
  // was sent" from "no list was sent".
  EXPECT_EQ(empty->connectors, std::vector<LoadedConnectorPresentation>{});

  // Unlike connectors, sources are filtered one by one: the entry without a url and the number 7
  // go, and A and C remain.
  auto sources = parse(R"({"type":"sources","sources":[{"title":"A","url":"https://a"},{"title":"B"},
                                                       {"title":"C","url":"https://c","x":1},7]})");
  ASSERT_TRUE(sources);
  EXPECT_EQ(*sources->sources,
            (std::vector<ToolSourcePresentation>{{"A", "https://a"}, {"C", "https://c"}}));
  // Losing the only entry leaves an empty list, not nullopt, because the "sources" array itself
  // was there.
  auto none = parse(R"({"type":"sources","sources":[{"title":"B"}]})");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->sources, std::vector<ToolSourcePresentation>{});
}

TEST(ToolPresentationJsonTest, WritesEveryPresentMemberAndReadsBackTheTypedOne) {
  // Holds both weather and places under the type "weather", a state the reader never yields, to
  // show that the writer goes by which members are set and not by the type.
  ToolPresentation presentation{
      "weather",
      WeatherPresentation{"Today", "Springfield", WeatherCurrentPresentation{72.0, 3, std::nullopt, std::nullopt,
                                                                             std::nullopt, 5.5},
                          {WeatherForecastDayPresentation{"Mon", std::nullopt, "Rain", 80.0, std::nullopt, 40}},
                          std::nullopt},
      PlacesPresentation{"Coffee", "", "Downtown", 1.0, 2.0, {}},
      std::nullopt,
      std::nullopt,
      std::nullopt,
      std::nullopt};
  Json json = toJson(presentation);
  // Compares the exact text, so key order counts. Absent optionals leave no key, but an empty
  // query and an empty places list are still written, and doubles keep their fraction as in 72.0.
  EXPECT_EQ(json.dump(),
            R"({"type":"weather","weather":{"title":"Today","locationName":"Springfield",)"
            R"("current":{"temperatureF":72.0,"weatherCode":3,"windMph":5.5},)"
            R"("forecast":[{"date":"Mon","condition":"Rain","highF":80.0,"precipitationProbabilityPercent":40}]},)"
            R"("places":{"title":"Coffee","query":"","near":"Downtown","latitude":1.0,"longitude":2.0,"places":[]}})");
  auto back = parseToolPresentation(&json);
  ASSERT_TRUE(back);
  ToolPresentation expected = presentation;
  // The reader follows "weather" only, so the places that were written do not come back.
  expected.places.reset();
  EXPECT_EQ(*back, expected);
}

TEST(ToolPresentationJsonTest, RoundTripsEachType) {
  // An empty pair of braces leaves that optional unset. The sports event has the state "post" on
  // purpose: with "pre" the reader would strip its scores and winners and the round trip could not
  // match.
  std::vector<ToolPresentation> presentations = {
      {"places", {}, PlacesPresentation{"Coffee", "latte", "Downtown", 1.25, -2.5,
                                        {PlacePresentation{"Cafe", "1 Main St", {"coffee", "bakery"}, 1.0, 2.0, 120,
                                                           4.5, 12, "$$", false, "555", "https://cafe"}}},
       {}, {}, {}, {}},
      {"sports", {}, {},
       SportsPresentation{"Games", "", {SportsEventPresentation{"NBA", "A at B", "Final", "post", "2024-01-01",
                                                                "Arena", "https://game",
                                                                {{"A", "A", "100", "home", "https://logo", true},
                                                                 {"B", std::nullopt, "98", "away", std::nullopt,
                                                                  false}}}}},
       {}, {}, {}},
      {"location", {}, {}, {}, LocationPresentation{"1 Main St, Springfield", "1 Main St", "Springfield", "IL"}, {},
       {}},
      {"connectors", {}, {}, {}, {},
       std::vector<LoadedConnectorPresentation>{{"connector:mail", "Mail", "envelope", std::nullopt, {}},
                                                {"connector:cal", "Calendar", "calendar", "https://logo",
                                                 {{"list", "List events"}}}},
       {}},
      {"sources", {}, {}, {}, {}, {}, std::vector<ToolSourcePresentation>{{"A", "https://a"}}},
  };
  for (const auto& presentation : presentations) {
    SCOPED_TRACE(presentation.type);
    Json json = toJson(presentation);
    EXPECT_EQ(parseToolPresentation(&json), presentation) << json.dump();
  }
  // Index 3 is the connectors entry, so inserting a type before it in the list means changing this
  // number too.
  Json connectors = toJson(presentations[3]);
  EXPECT_FALSE(connectors["connectors"][0].contains("logoUrl"));
  EXPECT_EQ(connectors["connectors"][0].dump(), R"({"id":"connector:mail","name":"Mail","iconName":"envelope","tools":[]})");
  Json sports = toJson(ToolPresentation{"sports", {}, {}, SportsPresentation{"Games", "", {}}, {}, {}, {}});
  EXPECT_EQ(sports["sports"].dump(), R"({"title":"Games","query":"","events":[]})");
}

}  // namespace
}  // namespace vorla::model::tool_presentation_json_test
