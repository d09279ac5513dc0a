#pragma once
// The short English time texts of chat rows and lists ("9:07 AM", "Yesterday at 11:59 PM",
// "Friday at 3:05 PM", "Jan 11 at 3:05 PM", "Dec 27, 2023 at 3:05 PM", "Active today"), the
// reading of stored ISO-8601 timestamps, and byte sizes. Independent of the user's locale:
// English names and the 12-hour clock. Day differences are differences of local calendar dates
// in the given zone, never counts of 24-hour spans.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"

namespace vorla::model {

// Milliseconds since the epoch of an ISO-8601 instant with an offset ("Z" or ±hh:mm); a
// fraction below one millisecond is dropped (towards the past); beyond the 64-bit range it
// saturates. Text that is not such an instant gives 0: an unreadable time never fails a read.
std::int64_t parseTimestampMillis(std::string_view text);

// The clock time of the moment in the zone: "12:05 AM", "9:07 AM", "11:59 PM".
std::string formatTimestamp(std::int64_t epochMillis, const platform::TimeZone& zone);

// The clock time with its day relative to `now`, both read as local dates in the zone; the
// moment 0 gives "".
std::string formatRelativeTimestamp(std::int64_t epochMillis, platform::Instant now, const platform::TimeZone& zone);

// formatRelativeTimestamp against the system clock and the current zone, looked up on every call.
std::string formatRelativeTimestampNow(std::int64_t epochMillis);

// The clock time for today, "Yesterday", a weekday for 2 to 6 days back, else the short date
// ("Jan 11", with ", 2023" when the year is not now's); the moment 0 gives "".
std::string formatCompactRelativeTime(std::int64_t epochMillis, platform::Instant now, const platform::TimeZone& zone);

// How recently a device or member was active: "Active in the last hour" (also for a later
// moment), "Active today", "Active yesterday", "Active 4 days ago", "Active Dec 27, 2023".
std::string formatActivityAge(std::int64_t epochMillis, platform::Instant now, const platform::TimeZone& zone);

// "Jan 5", or "Jan 5, 2024" when the year differs from now's. The moment 0 is the epoch's date.
std::string formatShortDate(std::int64_t epochMillis, platform::Instant now, const platform::TimeZone& zone);

// "Monday, January 5, 2026": now's local date.
std::string formatFullDate(platform::Instant now, const platform::TimeZone& zone);

// A size in decimal units with one digit cut (not rounded): "999 B", "1.9 KB", "1.5 MB",
// "2.1 GB"; absent gives "—".
std::string formatBytes(std::optional<std::int64_t> bytes);

}  // namespace vorla::model
