/*
 * Turns stored moments into short English texts for display, reads stored timestamps and prints
 * byte sizes. The formatters that word a moment relative to now convert both to local date-times
 * in one zone and choose the wording mainly from the difference of calendar days; small helpers
 * render the clock, weekday and short date. Unreadable timestamp text becomes 0, which
 * formatRelativeTimestamp and formatCompactRelativeTime show as an empty string. Nothing is kept
 * between calls, and only formatRelativeTimestampNow looks up the clock and zone itself.
 */
#include "shared/model/presentation/timestamps.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>

#include "platform/core/errors.hpp"
#include "platform/time/iso8601.hpp"
#include "platform/time/local_date_time.hpp"

namespace vorla::model {

namespace {

// Monday comes first because weekdayName indexes this with dayOfWeek - 1, so the order must not
// change.
constexpr std::array<const char*, 7> kWeekdays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};
constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 12> kShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

platform::Instant instantOf(std::int64_t epochMillis) { return platform::Instant{platform::Millis{epochMillis}}; }

std::string clockText(const platform::LocalDateTime& local) {
  // Hour 0 becomes 12 and hours above 12 lose 12, while noon stays 12 and gets PM: 0:05 gives
  // "12:05 AM", 15:05 gives "3:05 PM".
  int hour = local.hour == 0 ? 12 : (local.hour > 12 ? local.hour - 12 : local.hour);
  return fmt::format("{}:{:02} {}", hour, local.minute, local.hour < 12 ? "AM" : "PM");
}

const char* weekdayName(const platform::LocalDateTime& local) { return kWeekdays[static_cast<int>(local.dayOfWeek) - 1]; }

// "Jan 5", with ", 2024" when the year is not the reference's.
std::string shortDate(const platform::LocalDateTime& value, const platform::LocalDateTime& reference) {
  std::string day = fmt::format("{} {}", kShortMonths[value.month - 1], value.day);
  if (value.year != reference.year) day += fmt::format(", {}", value.year);
  return day;
}

// Calendar days from the value's local date to now's: positive for past days.
std::int64_t daysBefore(const platform::LocalDateTime& value, const platform::LocalDateTime& now) {
  // Counting dates rather than elapsed time makes 11:59 PM to 12:01 AM one day, although only two
  // minutes passed.
  return now.epochDay() - value.epochDay();
}

// One digit after the point, cut rather than rounded. The double is brought back to an integer
// only inside the 64-bit range: a cast of a value outside it would be undefined. Only counts
// of at least one unit arrive here, so the result is never negative.
std::string oneDecimal(std::int64_t count, double unit) {
  // For 1,999 bytes in KB this is 19.99 cut to 19, which prints as "1.9".
  double scaled = std::trunc(static_cast<double>(count) / unit * 10.0);
  std::int64_t tenths = 0;
  if (std::isnan(scaled)) {
    // NaN compares false with both bounds, so it needs this branch before the cast.
    tenths = 0;
  } else if (scaled >= 9223372036854775807.0) {
    tenths = std::numeric_limits<std::int64_t>::max();
  } else if (scaled <= -9223372036854775808.0) {
    tenths = std::numeric_limits<std::int64_t>::min();
  } else {
    tenths = static_cast<std::int64_t>(scaled);
  }
  return fmt::format("{}.{}", tenths / 10, tenths % 10);
}

}  // namespace

std::int64_t parseTimestampMillis(std::string_view text) {
  try {
    return platform::parseInstant(text).time_since_epoch().count();
  } catch (const std::invalid_argument&) {
    // Only std::invalid_argument becomes 0. The epoch itself also parses to 0, so callers cannot
    // tell the two apart.
    return 0;
  }
}

std::string formatTimestamp(std::int64_t epochMillis, const platform::TimeZone& zone) {
  return clockText(platform::localDateTime(instantOf(epochMillis), zone));
}

std::string formatRelativeTimestamp(std::int64_t epochMillis, platform::Instant now, const platform::TimeZone& zone) {
  if (epochMillis == 0) return {};
  auto value = platform::localDateTime(instantOf(epochMillis), zone);
  auto today = platform::localDateTime(now, zone);
  std::string time = clockText(value);
  // The sign is the reverse of daysBefore: past days are negative here. A later day is positive,
  // matches none of the cases below and gets the short date.
  std::int64_t dayDifference = value.epochDay() - today.epochDay();
  if (dayDifference == 0) return time;
  if (dayDifference == -1) return "Yesterday at " + time;
  // Stops at six days back, because seven days back has today's weekday name and would be
  // ambiguous.
  if (dayDifference >= -6 && dayDifference <= -2) return fmt::format("{} at {}", weekdayName(value), time);
  return fmt::format("{} at {}", shortDate(value, today), time);
}

std::string formatRelativeTimestampNow(std::int64_t epochMillis) {
  return formatRelativeTimestamp(epochMillis, platform::systemWallClock().now(), platform::currentTimeZone());
}

std::string formatCompactRelativeTime(std::int64_t epochMillis, platform::Instant now, const platform::TimeZone& zone) {
  if (epochMillis == 0) return {};
  auto value = platform::localDateTime(instantOf(epochMillis), zone);
  auto today = platform::localDateTime(now, zone);
  std::int64_t days = daysBefore(value, today);
  if (days == 1) return "Yesterday";
  if (days == 0) return clockText(value);
  // A day after today's gives a negative count, so it skips every case and ends as the short date.
  if (days >= 2 && days <= 6) return weekdayName(value);
  return shortDate(value, today);
}

std::string formatActivityAge(std::int64_t epochMillis, platform::Instant now, const platform::TimeZone& zone) {
  // Whole minutes, truncated toward zero; wide enough for any two 64-bit moments.
  __int128 minutes = (static_cast<__int128>(now.time_since_epoch().count()) - epochMillis) / 60'000;
  // Tested before any calendar date, so 11:50 PM seen at 12:10 AM still counts as the last hour. A
  // later moment gives zero or negative minutes and lands here too.
  if (minutes < 60) return "Active in the last hour";
  auto value = platform::localDateTime(instantOf(epochMillis), zone);
  auto today = platform::localDateTime(now, zone);
  std::int64_t days = daysBefore(value, today);
  // At least an hour has passed by now, so this covers the earlier hours of today's date.
  if (days <= 0) return "Active today";
  if (days == 1) return "Active yesterday";
  if (days <= 6) return fmt::format("Active {} days ago", days);
  return "Active " + shortDate(value, today);
}

std::string formatShortDate(std::int64_t epochMillis, platform::Instant now, const platform::TimeZone& zone) {
  return shortDate(platform::localDateTime(instantOf(epochMillis), zone), platform::localDateTime(now, zone));
}

std::string formatFullDate(platform::Instant now, const platform::TimeZone& zone) {
  auto today = platform::localDateTime(now, zone);
  return fmt::format("{}, {} {}, {}", weekdayName(today), kMonths[today.month - 1], today.day, today.year);
}

std::string formatBytes(std::optional<std::int64_t> bytes) {
  if (!bytes) return "\u2014";
  // The largest unit that fits is tried first. As digits are cut, 999,999 bytes read "999.9 KB"
  // and never "1000.0 KB".
  if (*bytes >= 1'000'000'000) return oneDecimal(*bytes, 1e9) + " GB";
  if (*bytes >= 1'000'000) return oneDecimal(*bytes, 1e6) + " MB";
  if (*bytes >= 1'000) return oneDecimal(*bytes, 1e3) + " KB";
  // Counts below 1,000, negative ones included, print unscaled.
  return fmt::format("{} B", *bytes);
}

}  // namespace vorla::model
