#pragma once
// The short English time texts of chat rows ("9:07 AM", "Yesterday at 11:59 PM",
// "Friday at 3:05 PM", "Jan 11 at 3:05 PM", "Dec 27, 2023 at 3:05 PM"). Independent of the
// user's locale: English names and the 12-hour clock.

#include <cstdint>
#include <string>

#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"

namespace vorla::model {

// The clock time of the moment in the zone: "12:05 AM", "9:07 AM", "11:59 PM".
std::string formatTimestamp(std::int64_t epochMillis, const platform::TimeZone& zone);

// The clock time with its day relative to `now`, both read as local dates in the zone; the
// moment 0 gives "".
std::string formatRelativeTimestamp(std::int64_t epochMillis, platform::Instant now, const platform::TimeZone& zone);

// formatRelativeTimestamp against the system clock and the current zone, looked up on every call.
std::string formatRelativeTimestampNow(std::int64_t epochMillis);

}  // namespace vorla::model
