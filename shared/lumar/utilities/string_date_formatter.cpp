/*
 * Normalises an API date, parses it to an instant and shows that instant in the formatter's time
 * zone, or measures it against the clock. The readable forms go through parseApiDate, then
 * localDateTime, then a small text builder. Parsing and conversion report failure by exception,
 * and each public method that parses catches it and returns its own fallback. The helpers in the
 * unnamed namespaces may therefore throw and must be called inside those try blocks.
 */
#include "shared/lumar/utilities/string_date_formatter.hpp"

#include <boost/describe.hpp>
#include <fmt/format.h>

#include <array>
#include <cstdint>

#include "platform/core/errors.hpp"
#include "platform/time/iso8601.hpp"
#include "platform/time/local_date_time.hpp"

namespace lumar {
namespace {

// The pieces of an API date's time part found while normalising it.
struct TimeComponents {
  std::string time;                     // the time of day without zone
  bool needsSeconds = false;            // hours and minutes only
  std::optional<std::string> timezone;  // "Z" or a signed offset, as found
  bool operator==(const TimeComponents&) const = default;
};
BOOST_DESCRIBE_STRUCT(TimeComponents, (), (time, needsSeconds, timezone))

TimeComponents splitTime(std::string_view timePart) {
  std::optional<std::string> zone;
  // The order of the tests matters: a "Z" wins over any sign, and a minus is looked for only when
  // there is no plus. A minus in first place is not taken as an offset, as no time would be left
  // before it.
  if (timePart.find('Z') != std::string_view::npos) {
    zone = "Z";
  } else if (auto plus = timePart.find('+'); plus != std::string_view::npos) {
    zone = "+" + std::string(timePart.substr(plus + 1));
  } else if (auto minus = timePart.rfind('-'); minus != std::string_view::npos && minus != 0) {
    zone = std::string(timePart.substr(minus));
  }
  std::string_view time = timePart;
  // The time ends where the zone begins: "14:05+02:00" gives the time "14:05", the zone "+02:00"
  // and, with its single colon, needsSeconds. Text after a "Z" is dropped.
  if (zone) time = timePart.substr(0, timePart.find(*zone));
  std::size_t colons = 0;
  for (char c : time) colons += c == ':' ? 1 : 0;
  return {std::string(time), colons == 1, std::move(zone)};
}

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view daySuffix(unsigned day) {
  // 11, 12 and 13 must be caught before the last digit is looked at, or they would read "11st",
  // "12nd" and "13rd".
  if (day >= 11 && day <= 13) return "th";
  switch (day % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

platform::Instant parseApiDate(std::string_view apiDate) {
  return platform::parseInstant(StringDateFormatter::normalizeApiDate(apiDate));
}

}  // namespace

std::string StringDateFormatter::normalizeApiDate(std::string_view apiDate) {
  // The last "T" separates date and time, and it stays with the date part, so the pieces can
  // simply be joined again. A time part of "14:05" comes out as "14:05:00Z".
  auto t = apiDate.rfind('T');
  if (t == std::string_view::npos) return std::string(apiDate);
  std::string_view datePart = apiDate.substr(0, t + 1);
  TimeComponents components = splitTime(apiDate.substr(t + 1));
  std::string result(datePart);
  result += components.time;
  if (components.needsSeconds) result += ":00";
  result += components.timezone.value_or("Z");
  return result;
}

namespace {

std::string readableDate(const platform::LocalDateTime& local) {
  // The bounds-checked at() turns a month outside 1 to 12 into an exception, which the public
  // methods answer with their fallback.
  return fmt::format("{} {}{}", kMonths.at(static_cast<std::size_t>(local.month - 1)), local.day,
                     daySuffix(static_cast<unsigned>(local.day)));
}

std::string readableTime(const platform::LocalDateTime& local) {
  // Hours 0 and 12 both show as 12: 0:05 is "12:05am", 12:05 is "12:05pm" and 13:05 is "1:05pm".
  int hour12 = local.hour % 12 == 0 ? 12 : local.hour % 12;
  return fmt::format("{}:{:02}{}", hour12, local.minute, local.hour < 12 ? "am" : "pm");
}

}  // namespace

std::string StringDateFormatter::formatToReadableDate(std::string_view apiDate) const {
  try {
    return readableDate(platform::localDateTime(parseApiDate(apiDate), timeZone_));
  } catch (const std::exception&) {
    return INVALID_DATE;
  }
}

std::string StringDateFormatter::formatToReadableTime(std::string_view apiDate) const {
  try {
    return readableTime(platform::localDateTime(parseApiDate(apiDate), timeZone_));
  } catch (const std::exception&) {
    return INVALID_TIME;
  }
}

std::string StringDateFormatter::formatToReadableDateTime(std::string_view apiDate) const {
  std::string day = formatToReadableDate(apiDate);
  // Stopping here keeps an unreadable text from becoming "Invalid Date at Invalid Time".
  if (day == INVALID_DATE) return day;
  return day + " at " + formatToReadableTime(apiDate);
}

std::optional<std::string> StringDateFormatter::formatTimeUntil(std::string_view apiDate) const {
  platform::Instant target;
  try {
    target = parseApiDate(apiDate);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Far-apart instants must not overflow the subtraction.
  std::int64_t to = target.time_since_epoch().count();
  std::int64_t from = clock_.now().time_since_epoch().count();
  std::int64_t millis = 0;
  if (__builtin_sub_overflow(to, from, &millis)) return std::nullopt;
  // A moment that is now or past has no time left.
  if (millis < 1) return std::nullopt;
  // Partial minutes are cut off, so 59,999 ms shows as "0m". For 98,400,000 ms there are 1640
  // minutes: 1 day, then 1640 % 1440 = 200 minutes giving 3 hours, and 1640 % 60 = 20 minutes,
  // shown as "1d 3h 20m".
  std::int64_t totalMinutes = millis / 60'000;
  std::int64_t days = millis / 86'400'000;
  std::int64_t hours = totalMinutes % 1'440 / 60;
  std::int64_t minutes = totalMinutes % 60;
  std::string text;
  if (days >= 1) text += fmt::format("{}d ", days);
  // Once days are shown the hours are shown too, even when zero: "1d 0h 5m".
  if (days >= 1 || hours >= 1) text += fmt::format("{}h ", hours);
  text += fmt::format("{}m", minutes);
  return text;
}

}  // namespace lumar
