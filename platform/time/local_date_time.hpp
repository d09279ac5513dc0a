#pragma once
// The wall-clock reading of an instant in a time zone.

#include <boost/describe.hpp>

#include <cstdint>

#include "platform/time/calendar.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"

namespace platform {

struct LocalDateTime {
  std::int64_t year;  // astronomical numbering, as CivilDate
  int month;          // 1...12
  int day;            // 1...31
  int hour;           // 0...23
  int minute;         // 0...59
  int second;         // 0...59
  int millisecond;    // 0...999
  DayOfWeek dayOfWeek;
  // Seconds east of UTC in force at that instant (daylight saving included).
  int utcOffsetSeconds;

  // Days since 1970-01-01 of the local date, for counting calendar days between readings.
  std::int64_t epochDay() const noexcept { return epochDayOf(year, month, day); }
  bool operator==(const LocalDateTime&) const = default;
};
BOOST_DESCRIBE_STRUCT(LocalDateTime, (),
                      (year, month, day, hour, minute, second, millisecond, dayOfWeek, utcOffsetSeconds))

// Valid for every Instant. Offsets for instants far outside the database's transitions are
// those in force at its nearest end.
LocalDateTime localDateTime(Instant instant, const TimeZone& zone);
// In currentTimeZone(), read at this call.
LocalDateTime localDateTime(Instant instant);

}  // namespace platform
