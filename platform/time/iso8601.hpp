#pragma once
// ISO-8601 text of instants, in UTC.

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/errors.hpp"
#include "platform/time/clock.hpp"

namespace platform {

// A text that is not an ISO-8601 instant. An invalid-argument error, as callers that absorb
// unreadable timestamps expect.
class DateTimeParseError : public IllegalArgumentError {
 public:
  using IllegalArgumentError::IllegalArgumentError;
};

// An instant to the nanosecond: whole seconds since the Unix epoch and the nanoseconds of that
// second (0...999,999,999, also before the epoch: -0.5 s is second -1 and 500,000,000 ns).
struct NanoInstant {
  std::int64_t epochSeconds = 0;
  std::int32_t nanosecondOfSecond = 0;

  // The same instant, exactly.
  static NanoInstant of(Instant instant);
  // Truncated to milliseconds towards the past, saturating at the limits of Instant.
  Instant toInstant() const;

  auto operator<=>(const NanoInstant&) const = default;
};

// "2026-12-17T09:30:00Z"; the milliseconds follow as ".120" only when they are not zero. Years
// outside 0000...9999 carry a sign and at least four digits ("+10000-01-01T00:00:00Z",
// "-0001-12-31T00:00:00Z"), so every Instant has a text and it parses back to itself.
std::string formatInstant(Instant instant);

// Reads an instant in extended ISO-8601 form: year-month-day, "T" (or "t"),
// hours:minutes:seconds, an optional fraction of 1 to 9 digits after ".", then "Z" (or "z")
// or an offset "+hh:mm" / "-hh:mm" (optionally ":ss") within ±18:00. The year has four digits,
// or a sign and four to nine. Every field is range-checked (a valid day of that month, hour
// 0...23, minute and second 0...59). The fraction is truncated to milliseconds, towards the
// past. An instant beyond the range of Instant saturates at its limit. Throws
// DateTimeParseError naming what is wrong.
Instant parseInstant(std::string_view text);

// As parseInstant, but absent instead of throwing.
std::optional<Instant> tryParseInstant(std::string_view text);

// The nanosecond forms. The fraction follows only when it is not zero, in groups of three
// digits, as many as it needs (".120", ".000120", ".000000001"). Throws IllegalArgumentError
// when nanosecondOfSecond is outside 0...999,999,999.
std::string formatInstant(const NanoInstant& instant);
// As parseInstant, keeping every digit of the fraction. A nine-digit year fits in any case:
// no saturation.
NanoInstant parseNanoInstant(std::string_view text);
std::optional<NanoInstant> tryParseNanoInstant(std::string_view text);

}  // namespace platform
