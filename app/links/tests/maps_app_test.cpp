/*
 * Checks the maps addresses in both directions: building one from a place, and recognising one to
 * recover the place. The expected strings are written out in full, so a change in encoding,
 * parameter order or default host shows up here. The last test replaces the hosts through a bundle
 * override, and the others rely on the defaults.
 */
#include "app/links/maps_app.hpp"

#include <gtest/gtest.h>

#include "platform/bundle/bundle_info.hpp"

namespace vorla::app::maps_app_test {
namespace {

using Opt = std::optional<std::string>;

TEST(MapsAppTest, PlaceUrlsEncodeTheQuery) {
  struct Case {
    MapsApp app;
    std::string query;
    Opt coordinate;
    Opt expected;
  };
  // With a coordinate, Google searches for it alone while Apple keeps the name in q and adds ll.
  // Blank space around a query is trimmed, and a query that is only blank is replaced by the
  // coordinate, or gives no address without one.
  const Case cases[] = {
      {MapsApp::apple, "Café & Bar (Main)", std::nullopt,
       "https://maps.apple.com/?q=Caf%C3%A9%20%26%20Bar%20%28Main%29"},
      {MapsApp::google, "Pier 39", "37.8,-122.4",
       "https://www.google.com/maps/search/?api=1&query=37.8,-122.4"},
      {MapsApp::google, "  Pier 39\n", std::nullopt,
       "https://www.google.com/maps/search/?api=1&query=Pier%2039"},
      {MapsApp::apple, "Pier 39", "1.0,2.0", "https://maps.apple.com/?q=Pier%2039&ll=1.0,2.0"},
      {MapsApp::apple, " \n ", "1,2", "https://maps.apple.com/?q=1,2&ll=1,2"},
      {MapsApp::apple, " \t", std::nullopt, std::nullopt},
      {MapsApp::google, "", std::nullopt, std::nullopt},
      {MapsApp::apple, "a=b+c#d?e", std::nullopt, "https://maps.apple.com/?q=a%3Db%2Bc%23d%3Fe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placeURL(c.app, c.query, c.coordinate), c.expected) << c.query;
  }
  EXPECT_EQ(mapsAppLabel(MapsApp::apple), "Apple Maps");
  EXPECT_EQ(mapsAppLabel(MapsApp::google), "Google Maps");
}

TEST(MapsAppTest, ChoiceOnlyForAppleMapsAddressesWithAQuery) {
  auto choice = mapsChoiceFor("HTTPS://MAPS.APPLE.COM/?q=Pier%2039&ll=1.0,2.0");
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->query, "Pier 39");
  EXPECT_EQ(choice->coordinate, Opt("1.0,2.0"));
  EXPECT_EQ(choice->apps, (std::vector<MapsApp>{MapsApp::apple, MapsApp::google}));

  // The first q wins, so "other" is ignored.
  auto plus = mapsChoiceFor("https://maps.apple.com/?q=a+b&q=other");
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->query, "a+b");  // a "+" is not a space here
  EXPECT_EQ(plus->coordinate, std::nullopt);

  // These fail on the scheme, on the host, or on a q that is empty, has no value or is absent; a
  // coordinate alone is not enough.
  for (const char* passOn :
       {"http://maps.apple.com/?q=Pier", "https://maps.example.com/?q=Pier", "https://maps.apple.com/?q=",
        "https://maps.apple.com/?q", "https://maps.apple.com/?ll=1,2", "https://maps.apple.com/",
        "tel:+1555", "mailto:a@b.c", "https://www.example.org/?q=x", "not a url"}) {
    EXPECT_EQ(mapsChoiceFor(passOn), std::nullopt) << passOn;
  }
}

TEST(MapsAppTest, HostsAreBundleSettings) {
  // The override is a local, so the default hosts return when the test ends.
  platform::ScopedBundleOverride bundle(platform::BundleInfo(platform::OrderedJson{
      {std::string(kAppleMapsHostKey), "maps.test"}, {std::string(kGoogleMapsHostKey), "g.test"}}));
  EXPECT_EQ(placeURL(MapsApp::apple, "x"), Opt("https://maps.test/?q=x"));
  EXPECT_EQ(placeURL(MapsApp::google, "x"), Opt("https://g.test/maps/search/?api=1&query=x"));
  EXPECT_TRUE(mapsChoiceFor("https://MAPS.test/?q=x"));
  // Recognition follows the setting too: the default host is an ordinary address while another is
  // configured.
  EXPECT_FALSE(mapsChoiceFor("https://maps.apple.com/?q=x"));
}

}  // namespace
}  // namespace vorla::app::maps_app_test
