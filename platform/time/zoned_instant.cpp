#include "platform/time/zoned_instant.hpp"

#include <date/tz.h>

#include <algorithm>

#include "platform/time/day_length.hpp"

namespace platform {
namespace {

std::int64_t localMillisOf(const CivilDate& date, const TimeOfDay& time) {
  return epochDayOf(date) * kMillisPerDay +
         ((std::int64_t{time.hour} * 60 + time.minute) * 60 + time.second) * 1000 + time.millisecond;
}

// The database's calendar types stop at year ±32767; no transition lies anywhere near there,
// so the answer at a clamped reading is the answer at the reading itself.
date::local_info infoAt(std::int64_t localMillis, const TimeZone& zone) {
  using namespace std::chrono;
  constexpr auto kEarliest = date::local_days(date::year(-30000) / 1 / 1);
  constexpr auto kLatest = date::local_days(date::year(30000) / 1 / 1);
  const date::local_seconds local{seconds{floorDiv(localMillis, 1000)}};
  return zone.zone()->get_info(std::clamp<date::local_seconds>(local, kEarliest, kLatest));
}

}  // namespace

Instant instantOf(const CivilDate& date, const TimeOfDay& time, const TimeZone& zone) {
  const std::int64_t localMillis = localMillisOf(date, time);
  if (zone.isUtc()) return Instant{Millis{localMillis}};
  // In a gap `first` is the offset before it, so the reading lands the gap's length later; in
  // an overlap `first` is the earlier of the two offsets in force.
  const date::local_info info = infoAt(localMillis, zone);
  return Instant{Millis{localMillis - std::int64_t{info.first.offset.count()} * 1000}};
}

Instant startOfDay(const CivilDate& date, const TimeZone& zone) {
  if (zone.isUtc()) return Instant{Millis{localMillisOf(date, {})}};
  const date::local_info info = infoAt(localMillisOf(date, {}), zone);
  if (info.result == date::local_info::nonexistent) {
    return Instant{std::chrono::duration_cast<Millis>(info.second.begin.time_since_epoch())};
  }
  return instantOf(date, {}, zone);
}

}  // namespace platform
