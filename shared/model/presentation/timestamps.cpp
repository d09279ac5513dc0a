#include "shared/model/presentation/timestamps.hpp"

#include <fmt/format.h>

#include <array>

#include "platform/time/local_date_time.hpp"

namespace vorla::model {

namespace {

constexpr std::array<const char*, 7> kWeekdays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};
constexpr std::array<const char*, 12> kShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

platform::Instant instantOf(std::int64_t epochMillis) { return platform::Instant{platform::Millis{epochMillis}}; }

std::string clockText(const platform::LocalDateTime& local) {
  int hour = local.hour == 0 ? 12 : (local.hour > 12 ? local.hour - 12 : local.hour);
  return fmt::format("{}:{:02} {}", hour, local.minute, local.hour < 12 ? "AM" : "PM");
}

}  // namespace

std::string formatTimestamp(std::int64_t epochMillis, const platform::TimeZone& zone) {
  return clockText(platform::localDateTime(instantOf(epochMillis), zone));
}

std::string formatRelativeTimestamp(std::int64_t epochMillis, platform::Instant now, const platform::TimeZone& zone) {
  if (epochMillis == 0) return {};
  auto value = platform::localDateTime(instantOf(epochMillis), zone);
  auto today = platform::localDateTime(now, zone);
  std::string time = clockText(value);
  std::int64_t dayDifference = value.epochDay() - today.epochDay();
  if (dayDifference == 0) return time;
  if (dayDifference == -1) return "Yesterday at " + time;
  if (dayDifference >= -6 && dayDifference <= -2) {
    return fmt::format("{} at {}", kWeekdays[static_cast<int>(value.dayOfWeek) - 1], time);
  }
  std::string day = fmt::format("{} {}", kShortMonths[value.month - 1], value.day);
  if (value.year != today.year) day += fmt::format(", {}", value.year);
  return fmt::format("{} at {}", day, time);
}

std::string formatRelativeTimestampNow(std::int64_t epochMillis) {
  return formatRelativeTimestamp(epochMillis, platform::systemWallClock().now(), platform::currentTimeZone());
}

}  // namespace vorla::model
