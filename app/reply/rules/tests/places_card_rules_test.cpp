// A tool step's row texts and a places card's rules: titles and glyphs by status, the ten places
// a card pages through, the selection's fall-back and steps, the pager's card width and margins,
// the details line, distances in feet and miles, the maps address, and the token the bundle
// must hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/reply/rules/places_card_rules.hpp"

namespace vorla::app::reply::places_card_rules_test {
namespace {

using model::ToolUseStatus;

TEST(ToolUseRowRules, TitleIconAndTintFollowTheStatus) {
  struct Case {
    std::string name;
    std::optional<std::string> summary;
    ToolUseStatus status;
    std::string title;
    std::string icon;
    std::string tint;
  };
  // An empty summary still counts as a summary: the fourth row expects an empty title, not the
  // tool's name. "Running" is put before the name only while the step is in progress and has no
  // summary. The step's own icon shows only in progress as well; afterwards a check or a cross
  // replaces it.
  const std::vector<Case> cases = {
      {"web_search", std::nullopt, ToolUseStatus::IN_PROGRESS, "Running web_search\u2026", "ic_globe", "accent"},
      {"", std::nullopt, ToolUseStatus::IN_PROGRESS, "Running \u2026", "ic_globe", "accent"},
      {"web_search", "Looking it up", ToolUseStatus::IN_PROGRESS, "Looking it up", "ic_globe", "accent"},
      {"web_search", "", ToolUseStatus::COMPLETED, "", "ic_check", "secondaryTextColor"},
      {"web_search", std::nullopt, ToolUseStatus::COMPLETED, "web_search", "ic_check", "secondaryTextColor"},
      {"web_search", std::nullopt, ToolUseStatus::FAILED, "web_search", "ic_x", "secondaryTextColor"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolUseTitle(c.name, c.summary, c.status), c.title) << c.title;
    EXPECT_EQ(toolUseStatusIcon("ic_globe", c.status), c.icon) << c.title;
    EXPECT_EQ(toolUseStatusTint(c.status), c.tint) << c.title;
  }
}

// The functions take plain counts and indices, so each edge can be tested without building places.
// The selection is optional: no value means that nothing was chosen yet.
TEST(PlacesCardRules, TenPlacesAtMostAndTheSelectionFallsBackAndClamps) {
  EXPECT_EQ(visiblePlaceCount(12), 10u);
  EXPECT_EQ(visiblePlaceCount(3), 3u);
  EXPECT_EQ(visiblePlaceCount(0), 0u);

  // With no places there is no index at all, even when one was selected. Otherwise a missing or
  // out-of-range selection becomes 0 and is not pulled to the nearest end: 10 of 10 gives 0, not
  // 9.
  EXPECT_EQ(effectiveSelectedIndex(0, 2), std::nullopt);
  EXPECT_EQ(effectiveSelectedIndex(0, std::nullopt), std::nullopt);
  EXPECT_EQ(effectiveSelectedIndex(10, std::nullopt), 0);
  EXPECT_EQ(effectiveSelectedIndex(10, 9), 9);
  EXPECT_EQ(effectiveSelectedIndex(10, 10), 0);  // the eleventh place is never selected
  EXPECT_EQ(effectiveSelectedIndex(10, -1), 0);

  // The step starts from the effective selection and the result stays within the cards: none
  // counts as 0, so -1 stays at 0 and +1 gives 1, while 9 + 1 stays at 9.
  EXPECT_EQ(targetIndex(0, std::nullopt, 1), std::nullopt);
  EXPECT_EQ(targetIndex(10, std::nullopt, -1), 0);  // the previous button's target is the selection: disabled
  EXPECT_EQ(targetIndex(10, std::nullopt, 1), 1);
  EXPECT_EQ(targetIndex(10, 9, 1), 9);  // next is disabled on the tenth
  EXPECT_EQ(targetIndex(10, 4, -1), 3);
  EXPECT_EQ(targetIndex(1, std::nullopt, 1), 0);
}

// A margin of 32 on both sides leaves 300 - 64 = 236 for the card. At 250 only 186 would be left,
// so the card keeps its least width of 220 and the margins shrink to (250 - 220) / 2 = 15. At 200
// the card is wider than the pager and the margin stops at 0. 284 is the width at which both rules
// agree.
TEST(PlacesCardRules, ThePagerCentresOneCardWithItsNeighboursInTheMargins) {
  EXPECT_EQ(pagerPlan(300), (PagerPlan{236, 32}));
  EXPECT_EQ(pagerPlan(250), (PagerPlan{220, 15}));
  EXPECT_EQ(pagerPlan(200), (PagerPlan{220, 0}));
  EXPECT_EQ(pagerPlan(284), (PagerPlan{220, 32}));
}

// The unit is chosen before rounding: 304 m is about 997 ft, which rounds to the nearest ten as
// "1000 ft", while 305 m is about 1001 ft and turns into miles. Rounding to tens also makes 1 m
// (3.3 ft) "0 ft" and 2 m (6.6 ft) "10 ft". Miles keep one decimal, even a zero.
TEST(PlaceCardRules, DistancesAreFeetUnderAThousandElseMiles) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {305, "0.2 mi"}, {304, "1000 ft"}, {100, "330 ft"}, {5000, "3.1 mi"},
      {0, "0 ft"},     {1, "0 ft"},      {2, "10 ft"},    {1609, "1.0 mi"},
      {16093, "10.0 mi"}, {-2, "-10 ft"},
  };
  for (const auto& [meters, text] : cases) EXPECT_EQ(distanceText(meters), text) << meters;
}

// Has every part of the details line set, so that a test can take parts away one at a time.
model::PlacePresentation cafe() {
  model::PlacePresentation place;
  place.name = "Blue Door Cafe";
  place.address = "12 Pine St";
  place.latitude = 45.5;
  place.longitude = -122.0;
  place.distanceMeters = 305;
  place.rating = 4.5;
  place.reviewCount = 120;
  place.price = "$$";
  place.isOpenNow = true;
  return place;
}

TEST(PlaceCardRules, TheDetailsLineJoinsThePresentPartsWithTwoBlanks) {
  auto place = cafe();
  // The review count belongs to the rating, with a single blank between them, so dropping it
  // leaves no double gap. A whole rating prints as "4", without a decimal.
  EXPECT_EQ(placeDetailsText(place), "0.2 mi  4.5 (120)  $$  Open");
  place.rating = 4;
  place.reviewCount.reset();
  place.isOpenNow = false;
  EXPECT_EQ(placeDetailsText(place), "0.2 mi  4  $$  Closed");
  place.distanceMeters.reset();
  place.price.reset();
  EXPECT_EQ(placeDetailsText(place), "4  Closed");
  EXPECT_EQ(placeDetailsText(model::PlacePresentation{}), "");
}

TEST(PlaceCardRules, TheMapsAddressAsksForTheNameAndAddressAtTheCoordinate) {
  auto place = cafe();
  const auto url = mapsURL(place);
  ASSERT_TRUE(url);
  // Blanks are escaped while the comma stays as it is, and the coordinate keeps the ".0" of a
  // whole number.
  EXPECT_NE(url->find("q=Blue%20Door%20Cafe,%2012%20Pine%20St"), std::string::npos) << *url;
  EXPECT_NE(url->find("ll=45.5,-122.0"), std::string::npos) << *url;
  place.address.clear();
  const auto nameOnly = mapsURL(place);
  ASSERT_TRUE(nameOnly);
  // The "&" right after the name shows that an empty address leaves no stray comma behind.
  EXPECT_NE(nameOnly->find("q=Blue%20Door%20Cafe&"), std::string::npos) << *nameOnly;
}

TEST(PlacesCardRules, TheTokenMustBeATextWithThePublicPrefix) {
  using platform::BundleInfo;
  using platform::OrderedJson;
  EXPECT_EQ(mapAccessToken(BundleInfo()), std::nullopt);
  // A value of another type counts as absent and does not throw.
  EXPECT_EQ(mapAccessToken(BundleInfo(OrderedJson{{"MBXAccessToken", 42}})), std::nullopt);
  EXPECT_EQ(mapAccessToken(BundleInfo(OrderedJson{{"MBXAccessToken", "sk.secret"}})), std::nullopt);
  EXPECT_EQ(mapAccessToken(BundleInfo(OrderedJson{{"MBXAccessToken", "pk.abc"}})), "pk.abc");
  // The bundle can name its own prefix, which then takes the place of "pk.".
  EXPECT_EQ(mapAccessToken(BundleInfo(OrderedJson{{"MBXAccessToken", "tk.abc"}, {"VorlaMapTokenPrefix", "tk."}})),
            "tk.abc");
}

}  // namespace
}  // namespace vorla::app::reply::places_card_rules_test
