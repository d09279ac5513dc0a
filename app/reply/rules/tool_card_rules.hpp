#pragma once
// What the weather and sports cards of a tool result show: the weather glyph and tint of a code
// and a condition, temperatures and figures as locale-free numbers, the three metric pills, a
// forecast day's weekday and date, an event's status or start time and a competitor's initials.
// Dates read the user's locale (an ICU name, "" for the default) and the time zone current at
// the call. Pure functions; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/tool_presentation.hpp"

namespace vorla::app::reply {

// Forecast days and events a card shows at most.
inline constexpr std::size_t kForecastDaysShown = 7;
inline constexpr std::size_t kSportsEventsShown = 6;

// A colour as the cards name it: the sRGB colour of `hex` ("#2563EB"), or the asset colour
// `fallbackAsset` when the hex text makes none.
struct CardTint {
  std::string hex;
  std::string fallbackAsset;

  bool operator==(const CardTint&) const = default;
};

struct WeatherIconStyle {
  std::string assetName;
  CardTint tint;

  bool operator==(const WeatherIconStyle&) const = default;
};

// The first of nine rows that matches, by a WMO code in its set or a word of it in the condition
// (lower-cased); the last ("ic_cloud_sun" in slate) always matches.
WeatherIconStyle weatherIconStyle(std::optional<std::int32_t> code, const std::optional<std::string>& condition);

// Whole degrees, halves away from zero, and "°"; "--" for none, a value that is not finite or
// leaves the 64-bit range.
std::string temperatureText(std::optional<double> degrees);
// A whole value as an integer ("12"), any other with one decimal as "%.1f" rounds ("13.0"), a "."
// in every locale; "--" for a value that is not finite or leaves the 64-bit range.
std::string metricNumberText(double value);

struct MetricPill {
  std::string label;
  std::string value;
  std::string iconAssetName;
  CardTint iconTint;

  bool operator==(const MetricPill&) const = default;
};

// "Wind", "Humidity", "Precip", in that order.
std::vector<MetricPill> weatherMetricPills(const model::WeatherCurrentPresentation& current);

struct ForecastDayLabels {
  std::string weekday;
  std::string date;

  bool operator==(const ForecastDayLabels&) const = default;
};

// "Fri" and "3/14" (en_US) for "2025-03-14" or "2025-03-14T00:00:00Z", read as that calendar day
// in the current zone; a text that is not year-month-day gives no weekday and its first 10
// characters.
ForecastDayLabels forecastDayLabels(std::string_view date, const std::string& locale = "");

// The start time for an event that has not begun ("pre" with a date), else the status, else the
// start time, else "".
std::string sportsEventStatusText(const model::SportsEventPresentation& event, const std::string& locale = "");
// A start as "T19:30Z" gains zero seconds; an ISO-8601 instant with "Z" or an offset is written as
// weekday, month and day, time and zone name; any other text as its first 16 characters.
std::string sportsEventTimeText(std::string_view date, const std::string& locale = "");
// The abbreviation's first 3 characters upper-cased, else the name's first character.
std::string teamInitials(const model::SportsCompetitorPresentation& competitor);
// Only an http or https address with a host is loaded as a logo.
bool loadsTeamLogo(const std::optional<std::string>& logoUrl);

}  // namespace vorla::app::reply
