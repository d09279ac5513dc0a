#pragma once
// From a zone's wall-clock reading back to an instant. Local times that a zone skips or
// repeats follow one rule: in an overlap the earlier offset wins (the earlier of the two
// instants); a time in a gap moves forward by the gap's length; a date starts at its midnight,
// or where the gap ends when a gap swallows midnight.

#include <boost/describe.hpp>

#include "platform/time/calendar.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"

namespace platform {

struct TimeOfDay {
  int hour = 0;         // 0...23
  int minute = 0;       // 0...59
  int second = 0;       // 0...59
  int millisecond = 0;  // 0...999

  auto operator<=>(const TimeOfDay&) const = default;
  bool operator==(const TimeOfDay&) const = default;
};
BOOST_DESCRIBE_STRUCT(TimeOfDay, (), (hour, minute, second, millisecond))

// The instant at which `zone`'s clocks read `time` on `date`.
Instant instantOf(const CivilDate& date, const TimeOfDay& time, const TimeZone& zone);
// The first instant of `date` in `zone`.
Instant startOfDay(const CivilDate& date, const TimeZone& zone);

}  // namespace platform
