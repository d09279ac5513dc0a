#pragma once
// When the runner's note about a message that names a weekday ("Dentist Thursday at 3") wakes:
// at 18:00 local time on the evening before that day.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/time/time_zone.hpp"

namespace vorla::localservices {

// The named day is the first day after the local date of `nowMs` that falls on the weekday
// the text names (a week ahead when it names today's). A weekday is a whole word, "Monday" to
// "Sunday" in any letter case; the first one named counts. None when the text names none.
std::optional<std::int64_t> weekdayWakeMs(std::string_view text, std::int64_t nowMs, const platform::TimeZone& zone);

}  // namespace vorla::localservices
