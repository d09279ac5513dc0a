/*
 * Turns weather and sports values into the short texts, icon names and tints that cards show. Each
 * public function takes plain values and answers with a usable fallback ("--", a default icon, the
 * start of the raw text) when the input is missing or cannot be read. Numbers are written without
 * ICU, so they ignore the locale. Dates go through ICU: the text is first resolved to an instant,
 * then one shared formatter writes it in the locale's order and the current time zone.
 */
#include "app/reply/rules/tool_card_rules.hpp"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "app/reply/rules/icu_text.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/text/graphemes.hpp"
#include "platform/text/regex.hpp"
#include "platform/time/iso8601.hpp"
#include "platform/time/time_zone.hpp"

namespace vorla::app::reply {

namespace {

// The weather card's palette.
const CardTint kSunOrange{"#F5A623", "accent"};  // sRGB 245, 166, 35
const CardTint kFogGray{"#71717A", "secondaryTextColor"};
const CardTint kRainBlue{"#2563EB", "accent"};
const CardTint kSnowBlue{"#38BDF8", "accent"};
const CardTint kStormViolet{"#7C3AED", "accent"};
const CardTint kSlate{"#64748B", "secondaryTextColor"};

struct IconRow {
  std::initializer_list<std::int32_t> codes;
  std::initializer_list<std::string_view> words;
  std::string_view assetName;
  const CardTint& tint;
};

// Order decides, since the first row matching by code or by word wins: "partly cloudy" stops at
// the "partly" row and never reaches "cloud", which therefore has to stay last.
const std::array<IconRow, 8> kIconRows = {{
    {{0}, {"clear", "sun"}, "ic_sun", kSunOrange},
    {{1, 2}, {"partly"}, "ic_cloud_sun", kSunOrange},
    {{45, 48}, {"fog", "haze"}, "ic_cloud_fog", kFogGray},
    {{51, 53, 55, 56, 57}, {"drizzle"}, "ic_cloud_drizzle", kRainBlue},
    {{61, 63, 65, 66, 67, 80, 81, 82}, {"rain"}, "ic_cloud_rain", kRainBlue},
    {{71, 73, 75, 77, 85, 86}, {"snow"}, "ic_cloud_snow", kSnowBlue},
    {{95, 96, 99}, {"thunder", "storm"}, "ic_cloud_lightning", kStormViolet},
    {{}, {"cloud"}, "ic_cloud", kSlate},
}};

// The whole number of a finite value that fits 64 bits.
std::optional<long long> wholeNumber(double rounded) {
  // The bounds are -2^63 and 2^63. The lower one fits a long long and is let in, the upper one is
  // one too many and is refused; casting a double outside them is undefined.
  if (!std::isfinite(rounded) || rounded < -9.2233720368547758e18 || rounded >= 9.2233720368547758e18) return std::nullopt;
  return static_cast<long long>(rounded);
}

std::string firstCharacters(std::string_view text, std::size_t count) {
  const auto boundaries = platform::graphemeBoundaries(text);
  // N characters have N + 1 boundaries, counting offset 0, so a text of up to `count` characters
  // comes back whole. Past this check boundaries[count] exists and is the byte offset where the
  // cut falls without splitting a character.
  if (boundaries.size() <= count + 1) return std::string(text);
  return std::string(text.substr(0, boundaries[count]));
}

std::vector<std::string_view> piecesOf(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    // Empty pieces are dropped, so doubled, leading or trailing separators leave no trace. The
    // pieces are views into `text` and must not outlive it.
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// A decimal integer read whole, an optional leading "+" allowed.
std::optional<long long> decimal(std::string_view text) {
  // from_chars takes a "-" but no "+", so the plus is removed first; a lone "+" then leaves
  // nothing to read and gives none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Returns a new zone that the caller must hand over: the calendar and the formatter below each
// adopt theirs and delete it, so one zone can't serve both.
icu::TimeZone* currentZone() {
  return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(platform::currentTimeZone().id()));
}

// `at` in the locale's best pattern for `skeleton`, in the current zone; none on failure.
std::optional<std::string> formatted(UDate at, const char* skeleton, const std::string& locale) {
  const icu::Locale where = localeOf(locale);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(where, status));
  if (U_FAILURE(status)) return std::nullopt;
  // A skeleton only names the wanted fields; the generator picks their order and separators, so
  // "Md" becomes "3/14" in en_US.
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::SimpleDateFormat formatter(pattern, where, status);
  if (U_FAILURE(status)) return std::nullopt;
  formatter.adoptTimeZone(currentZone());
  icu::UnicodeString out;
  formatter.format(at, out);
  return utf8(out);
}

}  // namespace

WeatherIconStyle weatherIconStyle(std::optional<std::int32_t> code, const std::optional<std::string>& condition) {
  const std::string words = condition ? platform::toLowerCase(*condition) : std::string();
  for (const auto& row : kIconRows) {
    const bool byCode = code && std::find(row.codes.begin(), row.codes.end(), *code) != row.codes.end();
    const bool byWords = std::any_of(row.words.begin(), row.words.end(),
                                     [&](std::string_view word) { return words.find(word) != std::string::npos; });
    if (byCode || byWords) return {std::string(row.assetName), row.tint};
  }
  return {"ic_cloud_sun", kSlate};
}

std::string temperatureText(std::optional<double> degrees) {
  if (!degrees) return "--";
  // 71.5 gives "72°" and -2.5 gives "-3°". Going through an integer also turns -0.4 into "0°"
  // instead of a negative zero.
  const auto whole = wholeNumber(std::round(*degrees));
  if (!whole) return "--";
  return std::to_string(*whole) + "\u00B0";
}

std::string metricNumberText(double value) {
  if (!std::isfinite(value)) return "--";
  // Doubles too large for 64 bits have no fraction, so the range check is needed in this branch
  // only, and what passes it fits the buffer below easily.
  if (value == std::trunc(value)) {
    const auto whole = wholeNumber(value);
    return whole ? std::to_string(*whole) : "--";
  }
  std::array<char, 64> buffer{};
  // 12.96 gives "13.0". to_chars writes no terminating zero, hence the string built from the two
  // pointers.
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
  if (error != std::errc()) return "--";
  return std::string(buffer.data(), end);
}

std::vector<MetricPill> weatherMetricPills(const model::WeatherCurrentPresentation& current) {
  auto figure = [](const std::optional<double>& value, const char* unit) {
    return value ? metricNumberText(*value) + unit : std::string("--");
  };
  return {
      {"Wind", figure(current.windMph, " mph"), "ic_wind", kSlate},
      {"Humidity", current.humidityPercent ? std::to_string(*current.humidityPercent) + "%" : "--", "ic_droplets",
       kRainBlue},
      {"Precip", figure(current.precipitationInches, " in"), "ic_umbrella", kRainBlue},
  };
}

ForecastDayLabels forecastDayLabels(std::string_view date, const std::string& locale) {
  const ForecastDayLabels fallback{"", firstCharacters(date, 10)};
  const auto byTime = piecesOf(date, 'T');
  // Only the part before "T" counts; the time and its "Z" are ignored, so midnight UTC does not
  // slip to the previous day west of Greenwich.
  const std::string_view day = byTime.empty() ? date : byTime.front();
  const auto parts = piecesOf(day, '-');
  if (parts.size() != 3) return fallback;
  std::array<long long, 3> fields{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = decimal(parts[i]);
    // The calendar takes 32-bit fields; anything wider names no date it can give.
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return fallback;
    fields[i] = *value;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(currentZone(), localeOf(locale), status);
  if (U_FAILURE(status)) return fallback;
  // Without this the calendar would keep the present time of day; cleared, it stands at midnight.
  calendar.clear();
  // ICU counts months from 0, so March goes in as 2. The calendar is lenient: "2025-02-30" rolls
  // over to 2 March instead of failing.
  calendar.set(static_cast<std::int32_t>(fields[0]), static_cast<std::int32_t>(fields[1] - 1),
               static_cast<std::int32_t>(fields[2]));
  const UDate at = calendar.getTime(status);
  if (U_FAILURE(status)) return fallback;
  const auto weekday = formatted(at, "EEE", locale);
  const auto monthDay = formatted(at, "Md", locale);
  if (!weekday || !monthDay) return fallback;
  return {*weekday, *monthDay};
}

std::string sportsEventStatusText(const model::SportsEventPresentation& event, const std::string& locale) {
  // A "pre" event without a date falls through to its status text.
  if (event.state == "pre" && event.date) return sportsEventTimeText(*event.date, locale);
  if (event.status) return *event.status;
  if (event.date) return sportsEventTimeText(*event.date, locale);
  return {};
}

std::string sportsEventTimeText(std::string_view date, const std::string& locale) {
  // Matches only a time that ends right after the minutes: "T19:30Z" becomes "T19:30:00Z", while
  // "T19:30:00Z" stays as it is.
  static const platform::Regex kMinutesOnly(R"(T(\d{2}):(\d{2})(Z|[+-]\d{2}:\d{2})$)");
  std::string fixed;
  try {
    fixed = kMinutesOnly.replace(date, "T$1:$2:00$3");
  } catch (const platform::RegexError&) {
    fixed = std::string(date);
  }
  if (const auto instant = platform::tryParseInstant(fixed)) {
    // UDate counts milliseconds since 1970, so the instant's ticks have to be milliseconds too.
    // The "j" in the skeleton asks for the locale's own 12- or 24-hour clock.
    if (auto text = formatted(static_cast<UDate>(instant->time_since_epoch().count()), "EEEMdjmmz", locale))
      return *text;
  }
  // Sixteen characters reach through the minutes of an ISO text, as in "2025-03-14T19:30".
  return firstCharacters(date, 16);
}

std::string teamInitials(const model::SportsCompetitorPresentation& competitor) {
  if (competitor.abbreviation) return platform::toUpperCase(firstCharacters(*competitor.abbreviation, 3));
  return firstCharacters(competitor.name, 1);
}

bool loadsTeamLogo(const std::optional<std::string>& logoUrl) {
  if (!logoUrl) return false;
  auto parsed = boost::urls::parse_uri(*logoUrl);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return false;
  const std::string scheme = platform::toLowerCase(parsed->scheme());
  return scheme == "http" || scheme == "https";
}

}  // namespace vorla::app::reply
