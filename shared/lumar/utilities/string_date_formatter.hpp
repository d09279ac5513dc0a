#pragma once
// Turns the backend's ISO-8601 date-times ("API dates") into the short English forms the
// screens show: "Mar 5th", "2:05pm", "Mar 5th at 2:05pm", and the time left until a moment
// ("1d 3h 20m"). Never throws: an unreadable text gives a fixed fallback. Immutable; usable
// from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"

namespace lumar {

class StringDateFormatter {
 public:
  static constexpr const char* INVALID_DATE = "Invalid Date";
  static constexpr const char* INVALID_TIME = "Invalid Time";

  // `timeZone` is where dates and times are shown; `clock` (which must outlive the formatter)
  // is the "now" of formatTimeUntil.
  explicit StringDateFormatter(platform::TimeZone timeZone,
                               const platform::WallClock& clock = platform::systemWallClock())
      : timeZone_(timeZone), clock_(clock) {}

  const platform::TimeZone& timeZone() const { return timeZone_; }

  std::string formatToReadableDate(std::string_view apiDate) const;
  std::string formatToReadableTime(std::string_view apiDate) const;
  std::string formatToReadableDateTime(std::string_view apiDate) const;
  // The time from now until the moment, or none when it is not in the future or unreadable.
  std::optional<std::string> formatTimeUntil(std::string_view apiDate) const;

  // Completes an API date so that it reads as an instant: seconds are added to a time of
  // hours and minutes, and a time without zone designator is taken as UTC. Texts without a
  // capital "T" are returned unchanged.
  static std::string normalizeApiDate(std::string_view apiDate);

 private:
  platform::TimeZone timeZone_;
  const platform::WallClock& clock_;
};

}  // namespace lumar
