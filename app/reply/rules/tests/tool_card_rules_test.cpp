// The weather and sports cards' texts: the glyph rows in order, temperatures and figures in any
// locale, the pills, forecast day labels in the user's zone, event headers and start times, and
// team initials and logos.

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>
#include <vector>

#include "app/reply/rules/tool_card_rules.hpp"
#include "platform/time/time_zone.hpp"

namespace vorla::app::reply::tool_card_rules_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(WeatherCardRules, TheFirstMatchingRowGivesTheGlyphAndTint) {
  struct Case {
    std::optional<std::int32_t> code;
    std::optional<std::string> condition;
    const char* asset;
    const char* hex;
  };
  const std::vector<Case> cases = {
      {0, std::nullopt, "ic_sun", "#F5A623"},
      {std::nullopt, "Partly cloudy", "ic_cloud_sun", "#F5A623"},
      {48, std::nullopt, "ic_cloud_fog", "#71717A"},
      {std::nullopt, "Light Drizzle", "ic_cloud_drizzle", "#2563EB"},
      {81, std::nullopt, "ic_cloud_rain", "#2563EB"},
      {std::nullopt, "SNOW showers", "ic_cloud_snow", "#38BDF8"},
      {99, std::nullopt, "ic_cloud_lightning", "#7C3AED"},
      {std::nullopt, "Overcast clouds", "ic_cloud", "#64748B"},
      // A code of an earlier row beats words of a later one, and words of an earlier row a code.
      {0, "Heavy rain", "ic_sun", "#F5A623"},
      {61, "Sunny intervals", "ic_sun", "#F5A623"},
      {3, std::nullopt, "ic_cloud_sun", "#64748B"},
      {std::nullopt, std::nullopt, "ic_cloud_sun", "#64748B"},
  };
  for (const auto& c : cases) {
    const auto style = weatherIconStyle(c.code, c.condition);
    EXPECT_EQ(style.assetName, c.asset) << c.condition.value_or("-");
    EXPECT_EQ(style.tint.hex, c.hex) << c.condition.value_or("-");
  }
  EXPECT_EQ(weatherIconStyle(std::nullopt, std::nullopt).tint.fallbackAsset, "secondaryTextColor");
}

TEST(WeatherCardRules, NumbersAreRoundedAndLocaleFree) {
  EXPECT_EQ(temperatureText(71.5), "72\u00B0");
  EXPECT_EQ(temperatureText(71.4), "71\u00B0");
  EXPECT_EQ(temperatureText(-0.5), "-1\u00B0");
  EXPECT_EQ(temperatureText(std::nullopt), "--");
  EXPECT_EQ(temperatureText(kNaN), "--");
  EXPECT_EQ(temperatureText(1e300), "--");
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = before ? before : "C";
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    std::setlocale(LC_NUMERIC, locale);
    EXPECT_EQ(metricNumberText(12.0), "12") << locale;
    EXPECT_EQ(metricNumberText(12.96), "13.0") << locale;
    EXPECT_EQ(metricNumberText(0.25), "0.2") << locale;
    EXPECT_EQ(metricNumberText(0), "0") << locale;
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(metricNumberText(std::numeric_limits<double>::infinity()), "--");
  EXPECT_EQ(metricNumberText(kNaN), "--");
  EXPECT_EQ(metricNumberText(1e19), "--");
}

TEST(WeatherCardRules, PillsShowWindHumidityAndPrecipitation) {
  model::WeatherCurrentPresentation current;
  current.windMph = 12.96;
  current.humidityPercent = 65;
  current.precipitationInches = 0;
  const auto pills = weatherMetricPills(current);
  ASSERT_EQ(pills.size(), 3u);
  EXPECT_EQ(pills[0], (MetricPill{"Wind", "13.0 mph", "ic_wind", {"#64748B", "secondaryTextColor"}}));
  EXPECT_EQ(pills[1], (MetricPill{"Humidity", "65%", "ic_droplets", {"#2563EB", "accent"}}));
  EXPECT_EQ(pills[2], (MetricPill{"Precip", "0 in", "ic_umbrella", {"#2563EB", "accent"}}));
  for (const auto& pill : weatherMetricPills({})) EXPECT_EQ(pill.value, "--") << pill.label;
}

TEST(WeatherCardRules, ForecastDaysAreReadInTheUsersZone) {
  platform::ScopedTimeZoneOverride zone(platform::TimeZone::of("America/Los_Angeles"));
  EXPECT_EQ(forecastDayLabels("2025-03-14T00:00:00Z", "en_US"), (ForecastDayLabels{"Fri", "3/14"}));
  EXPECT_EQ(forecastDayLabels("2025-03-14", "en_US"), (ForecastDayLabels{"Fri", "3/14"}));
  EXPECT_EQ(forecastDayLabels("+2025-03-14", "en_US"), (ForecastDayLabels{"Fri", "3/14"}));
  EXPECT_EQ(forecastDayLabels("2025-03-14", "de_DE").date, "14.3.");
  EXPECT_EQ(forecastDayLabels("next week", "en_US"), (ForecastDayLabels{"", "next week"}));
  EXPECT_EQ(forecastDayLabels("2025-03", "en_US"), (ForecastDayLabels{"", "2025-03"}));
  EXPECT_EQ(forecastDayLabels("2025-03-1x", "en_US"), (ForecastDayLabels{"", "2025-03-1x"}));
  EXPECT_EQ(forecastDayLabels("the day after tomorrow", "en_US"), (ForecastDayLabels{"", "the day af"}));
  EXPECT_EQ(forecastDayLabels("99999999999-01-01", "en_US").weekday, "");
}

TEST(SportsCardRules, TheHeaderShowsTheStartBeforeAnEventBegins) {
  platform::ScopedTimeZoneOverride zone(platform::TimeZone::of("America/New_York"));
  model::SportsEventPresentation event;
  event.state = "pre";
  event.status = "Scheduled";
  event.date = "2025-03-15T19:30Z";
  const std::string start = sportsEventStatusText(event, "en_US");
  EXPECT_EQ(start, sportsEventTimeText("2025-03-15T19:30:00Z", "en_US"));
  EXPECT_NE(start.find("3:30"), std::string::npos) << start;
  EXPECT_NE(start.find("EDT"), std::string::npos) << start;
  event.state = "in";
  EXPECT_EQ(sportsEventStatusText(event, "en_US"), "Scheduled");
  event.status.reset();
  event.date = "2025-03-15T19:30:00+01:00";
  EXPECT_NE(sportsEventStatusText(event, "en_US").find("2:30"), std::string::npos);
  event.date.reset();
  EXPECT_EQ(sportsEventStatusText(event, "en_US"), "");
}

TEST(SportsCardRules, UnreadableStartsShowTheirFirstSixteenCharacters) {
  EXPECT_EQ(sportsEventTimeText("2025-03-15", "en_US"), "2025-03-15");
  EXPECT_EQ(sportsEventTimeText("2025-03-15 19:30:00", "en_US"), "2025-03-15 19:30");
  EXPECT_EQ(sportsEventTimeText("2025-03-15T19:30", "en_US"), "2025-03-15T19:30");
  EXPECT_EQ(sportsEventTimeText("Saturday evening, local time", "en_US"), "Saturday evening");
}

TEST(SportsCardRules, InitialsAndLogos) {
  EXPECT_EQ(teamInitials({"Lakers", "lal", {}, {}, {}, {}}), "LAL");
  EXPECT_EQ(teamInitials({"Boston", "Celtics", {}, {}, {}, {}}), "CEL");
  EXPECT_EQ(teamInitials({"Arsenal", std::nullopt, {}, {}, {}, {}}), "A");
  EXPECT_EQ(teamInitials({"", std::nullopt, {}, {}, {}, {}}), "");
  EXPECT_TRUE(loadsTeamLogo("https://a.espncdn.example/logo.png"));
  EXPECT_TRUE(loadsTeamLogo("http://logos.example/lal.png"));
  EXPECT_FALSE(loadsTeamLogo("file:///Users/ada/Pictures/logo.png"));
  EXPECT_FALSE(loadsTeamLogo("qrc:/icons/logo.png"));
  EXPECT_FALSE(loadsTeamLogo("logo.png"));
  EXPECT_FALSE(loadsTeamLogo(std::nullopt));
}

}  // namespace
}  // namespace vorla::app::reply::tool_card_rules_test
