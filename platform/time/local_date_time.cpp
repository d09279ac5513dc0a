#include "platform/time/local_date_time.hpp"

#include <date/tz.h>

#include <algorithm>

#include "platform/time/day_length.hpp"

namespace platform {
namespace {

int offsetSecondsAt(Instant instant, const TimeZone& zone) {
  if (zone.isUtc()) return 0;
  // The database's own calendar types stop at year ±32767; no transition lies anywhere near
  // there, so the offset at a clamped instant is the offset of the instant itself.
  using namespace std::chrono;
  constexpr sys_days kEarliest = date::sys_days(date::year(-30000) / 1 / 1);
  constexpr sys_days kLatest = date::sys_days(date::year(30000) / 1 / 1);
  const auto seconds = floor<std::chrono::seconds>(instant);
  const auto lookup = std::clamp<sys_seconds>(seconds, kEarliest, kLatest);
  const date::sys_info info = zone.zone()->get_info(lookup);
  return static_cast<int>(info.offset.count());
}

}  // namespace

LocalDateTime localDateTime(Instant instant, const TimeZone& zone) {
  const int offset = offsetSecondsAt(instant, zone);
  // Split first and add the offset to the time of day: adding it to the raw count could
  // overflow at the ends of the range.
  const std::int64_t millis = instant.time_since_epoch().count();
  std::int64_t epochDay = floorDiv(millis, kMillisPerDay);
  std::int64_t millisOfDay = floorMod(millis, kMillisPerDay) + std::int64_t{offset} * 1000;
  epochDay += floorDiv(millisOfDay, kMillisPerDay);
  millisOfDay = floorMod(millisOfDay, kMillisPerDay);

  const CivilDate date = civilDateOf(epochDay);
  const std::int64_t secondOfDay = millisOfDay / 1000;
  return LocalDateTime{
      date.year,
      date.month,
      date.day,
      static_cast<int>(secondOfDay / 3600),
      static_cast<int>(secondOfDay / 60 % 60),
      static_cast<int>(secondOfDay % 60),
      static_cast<int>(millisOfDay % 1000),
      dayOfWeekOf(epochDay),
      offset,
  };
}

LocalDateTime localDateTime(Instant instant) { return localDateTime(instant, currentTimeZone()); }

}  // namespace platform
