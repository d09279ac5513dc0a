// The places map's page as text: string literals that cannot close the script and read back
// unchanged, only ten places in the page, the reload key's layout, the update script, the theme
// columns, the library source from the bundle and the page's pieces.

#include <gtest/gtest.h>

#include <string>

#include "app/reply/rules/places_map_page.hpp"
#include "platform/json/json.hpp"

namespace vorla::app::reply::places_map_page_test {
namespace {

// Latitudes rise by a tenth from 40.0, so places with equal names would still differ, and the
// expected texts can be worked out: the second place lies at 40.1. The longitude of the whole,
// -73.5, differs from the -74 of each place, so a mix-up of the two would show.
model::PlacesPresentation placesNamed(const std::vector<std::string>& names) {
  model::PlacesPresentation result;
  result.near = "Near Pine St";
  result.latitude = 40;
  result.longitude = -73.5;
  for (std::size_t i = 0; i < names.size(); ++i) {
    model::PlacePresentation place;
    place.name = names[i];
    place.latitude = 40.0 + static_cast<double>(i) / 10;
    place.longitude = -74;
    result.places.push_back(place);
  }
  return result;
}

TEST(PlacesMapPage, StringLiteralsNeverCloseTheScriptAndReadBackUnchanged) {
  const std::string closing = jsonStringLiteral("</script>");
  EXPECT_EQ(closing.find("</"), std::string::npos) << closing;
  EXPECT_EQ(closing.find('<'), std::string::npos) << closing;
  EXPECT_EQ(platform::Json::parse(closing).get<std::string>(), "</script>");
  // The slash is escaped too. JSON reads "\/" back as "/", so the value does not change.
  EXPECT_EQ(jsonStringLiteral("a/b"), "\"a\\/b\"");
  // Bytes that are not UTF-8 give an empty literal instead of an exception, so the script around
  // it stays valid.
  EXPECT_EQ(jsonStringLiteral("\xff\xfe"), "\"\"");  // not UTF-8

  // Each name strains another part of the escaping: quotes, a line break, a comment opening, a
  // closing tag followed by markup, and characters outside ASCII.
  const std::vector<std::string> names = {"Joe's \"Best\" Pizza", "Line\nbreak", "<!-- open", "</script><b>x",
                                          "Caf\u00e9 \u2603"};
  const std::string json = placesJSON(placesNamed(names));
  // No "<" may remain at all, because "<!--" also changes how an HTML parser reads a script, not
  // just "</script>".
  EXPECT_EQ(json.find('<'), std::string::npos) << json;
  const auto read = platform::Json::parse(json);
  ASSERT_EQ(read.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(read[i]["name"].get<std::string>(), names[i]);
  // The text is compared exactly, which fixes the order of the fields and the ".0" of whole
  // coordinates.
  EXPECT_EQ(placeJSON(placesNamed({"A"}).places[0]), "{\"name\":\"A\",\"latitude\":40.0,\"longitude\":-74.0}");
}

TEST(PlacesMapPage, OnlyTenPlacesReachThePageAndTheKey) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("P" + std::to_string(i));
  const auto places = placesNamed(names);
  EXPECT_EQ(platform::Json::parse(placesJSON(places)).size(), 10u);
  const std::string key = pageReloadKey("pk.t", places);
  // "P10" is the eleventh name and no prefix of another one, so finding it would mean that the key
  // goes past the limit. A change to a place beyond the tenth therefore causes no reload.
  EXPECT_EQ(key.find("P10"), std::string::npos);
  // The layout is the token, the latitude and longitude of the whole, then name, latitude and
  // longitude of each place, with ";" between places. The "near" text is not part of it. Without
  // places the key still ends in "|".
  EXPECT_EQ(pageReloadKey("pk.t", placesNamed({"A", "B"})), "pk.t|40.0|-73.5|A|40.0|-74.0;B|40.1|-74.0");
  EXPECT_EQ(pageReloadKey("pk.t", placesNamed({})), "pk.t|40.0|-73.5|");
  EXPECT_EQ(placesJSON(placesNamed({})), "[]");
}

TEST(PlacesMapPage, TheThemeColumnsAndTheUpdateScript) {
  EXPECT_EQ(mapTheme(false), (MapboxWebMapTheme{"default", "day", "#f8fafc", "#ffffff", "#0F766E", "#001311"}));
  EXPECT_EQ(mapTheme(true), (MapboxWebMapTheme{"monochrome", "night", "#1c1c1e", "#1c1c1e", "#14B8A6", "#000000"}));
  EXPECT_EQ(themeJSON(mapTheme(true)),
            "{\"basemapTheme\":\"monochrome\",\"lightPreset\":\"night\",\"backgroundColor\":\"#1c1c1e\","
            "\"markerBackground\":\"#1c1c1e\",\"markerText\":\"#14B8A6\",\"markerSelectedText\":\"#000000\"}");
  // Each call is guarded by the function's own existence, so running the script before the page
  // has defined them does nothing. The theme goes first, then the selection, on a line of its own.
  EXPECT_EQ(updateScript(mapTheme(false), 3),
            "window.applyMapTheme && window.applyMapTheme({\"basemapTheme\":\"default\",\"lightPreset\":\"day\","
            "\"backgroundColor\":\"#f8fafc\",\"markerBackground\":\"#ffffff\",\"markerText\":\"#0F766E\","
            "\"markerSelectedText\":\"#001311\"});\nwindow.selectPlace && window.selectPlace(3);");
}

TEST(PlacesMapPage, TheLibrarySourceNeedsBothDigests) {
  using platform::BundleInfo;
  using platform::OrderedJson;
  EXPECT_EQ(mapLibrarySource(BundleInfo()), std::nullopt);
  // One digest without the other gives no source at all, so the page is never built with only one
  // of its two library files checked.
  EXPECT_EQ(mapLibrarySource(BundleInfo(OrderedJson{{"VorlaMapLibraryScriptIntegrity", "sha384-a"}})), std::nullopt);
  const auto source = mapLibrarySource(BundleInfo(OrderedJson{{"VorlaMapLibraryScriptIntegrity", "sha384-a"},
                                                              {"VorlaMapLibraryStyleIntegrity", "sha384-b"},
                                                              {"VorlaMapLibraryOrigin", "http://127.0.0.1:9/"}}));
  ASSERT_TRUE(source);
  // The slash at the end of the origin is dropped, since the page appends a path that starts with
  // one. The second address keeps its default although the bundle names an origin.
  EXPECT_EQ(*source, (MapLibrarySource{"http://127.0.0.1:9", "https://api.mapbox.com", "sha384-a", "sha384-b"}));
}

TEST(PlacesMapPage, ThePageLoadsTheCheckedLibraryAndStartsOnTheSelection) {
  // The quote inside the first digest must come out as "&quot;", or it would end the integrity
  // attribute early.
  const MapLibrarySource source{"https://maps.example", "https://maps.example", "sha384-S\"", "sha384-C"};
  const std::string page = pageHTML("pk.tok</script>", placesNamed({"A", "B", "</script>"}), mapTheme(true), -4, source);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<script src=\"https://maps.example/mapbox-gl-js/v3.25.0/mapbox-gl.js\" "
                      "integrity=\"sha384-S&quot;\" crossorigin=\"anonymous\"></script>"),
            std::string::npos);
  EXPECT_NE(page.find("href=\"https://maps.example/mapbox-gl-js/v3.25.0/mapbox-gl.css\" integrity=\"sha384-C\""),
            std::string::npos);
  // A selection of -4 becomes 0. The check at the end of this test passes 7 for a single place and
  // expects 7, so only the lower end is limited here.
  EXPECT_NE(page.find("let selectedIndex = 0;"), std::string::npos);
  // The condition stands in the page as script text and is evaluated there, so it reads the same
  // for any number of places.
  EXPECT_NE(page.find("zoom: places.length >= 2 ? 13 : 15"), std::string::npos);
  EXPECT_NE(page.find("\"basemapTheme\":\"monochrome\""), std::string::npos);
  // The only closing script tags are the page's own two.
  std::size_t closings = 0;
  for (auto at = page.find("</script>"); at != std::string::npos; at = page.find("</script>", at + 1)) ++closings;
  // The token and the third place's name both contain a closing tag; either one left unescaped
  // would raise this count above two.
  EXPECT_EQ(closings, 2u);
  EXPECT_NE(pageHTML("pk", placesNamed({"A"}), mapTheme(false), 7, source).find("let selectedIndex = 7;"),
            std::string::npos);
}

}  // namespace
}  // namespace vorla::app::reply::places_map_page_test
