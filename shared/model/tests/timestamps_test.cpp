#include "shared/model/presentation/timestamps.hpp"

#include <gtest/gtest.h>

#include <date/date.h>
#include <date/tz.h>

namespace vorla::model {
namespace {

using platform::TimeZone;

// The instant of a local wall-clock time in a zone.
platform::Instant at(const TimeZone& zone, int year, unsigned month, unsigned day, int hour, int minute) {
  auto local = date::local_days{date::year{year} / date::month{month} / date::day{day}} + std::chrono::hours{hour} +
               std::chrono::minutes{minute};
  auto utc = date::sys_days{date::year{year} / date::month{month} / date::day{day}} + std::chrono::hours{hour} +
             std::chrono::minutes{minute};
  if (zone.isUtc()) return std::chrono::time_point_cast<std::chrono::milliseconds>(utc);
  return std::chrono::time_point_cast<std::chrono::milliseconds>(zone.zone()->to_sys(local));
}

std::int64_t millis(platform::Instant instant) { return instant.time_since_epoch().count(); }

TEST(TimestampsTest, ClockTimeUsesTheTwelveHourClock) {
  TimeZone zone = TimeZone::of("America/New_York");
  EXPECT_EQ(formatTimestamp(millis(at(zone, 2024, 1, 18, 0, 5)), zone), "12:05 AM");
  EXPECT_EQ(formatTimestamp(millis(at(zone, 2024, 1, 18, 9, 7)), zone), "9:07 AM");
  EXPECT_EQ(formatTimestamp(millis(at(zone, 2024, 1, 18, 12, 30)), zone), "12:30 PM");
  EXPECT_EQ(formatTimestamp(millis(at(zone, 2024, 1, 18, 23, 59)), zone), "11:59 PM");
}

struct RelativeCase {
  int year;
  unsigned month;
  unsigned day;
  int hour;
  int minute;
  const char* expected;
};

TEST(TimestampsTest, RelativeDaysCountLocalCalendarDays) {
  // The same local readings in zones on both sides of UTC and across the date line.
  for (const char* zoneId : {"UTC", "America/Los_Angeles", "Asia/Tokyo", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
    SCOPED_TRACE(zoneId);
    TimeZone zone = TimeZone::of(zoneId);
    platform::Instant thursday = at(zone, 2024, 1, 18, 10, 0);
    const RelativeCase thursdayCases[] = {
        {2024, 1, 18, 9, 59, "9:59 AM"},
        {2024, 1, 17, 23, 59, "Yesterday at 11:59 PM"},
        {2024, 1, 16, 0, 0, "Tuesday at 12:00 AM"},
        {2024, 1, 12, 15, 5, "Friday at 3:05 PM"},
        {2024, 1, 11, 15, 5, "Jan 11 at 3:05 PM"},
        {2024, 1, 19, 9, 0, "Jan 19 at 9:00 AM"},
    };
    for (const auto& c : thursdayCases) {
      EXPECT_EQ(formatRelativeTimestamp(millis(at(zone, c.year, c.month, c.day, c.hour, c.minute)), thursday, zone),
                c.expected);
    }
    platform::Instant wednesday = at(zone, 2024, 1, 3, 10, 0);
    const RelativeCase wednesdayCases[] = {
        {2023, 12, 30, 15, 5, "Saturday at 3:05 PM"},
        {2023, 12, 27, 15, 5, "Dec 27, 2023 at 3:05 PM"},
        {2025, 1, 3, 8, 0, "Jan 3, 2025 at 8:00 AM"},
    };
    for (const auto& c : wednesdayCases) {
      EXPECT_EQ(formatRelativeTimestamp(millis(at(zone, c.year, c.month, c.day, c.hour, c.minute)), wednesday, zone),
                c.expected);
    }
  }
}

TEST(TimestampsTest, DaylightSavingDayStillCountsAsOneDay) {
  TimeZone zone = TimeZone::of("America/New_York");
  platform::Instant now = at(zone, 2024, 3, 11, 0, 30);  // the night after the spring change
  EXPECT_EQ(formatRelativeTimestamp(millis(at(zone, 2024, 3, 10, 0, 30)), now, zone), "Yesterday at 12:30 AM");
}

TEST(TimestampsTest, ZeroIsEmptyAndNowUsesTheCurrentZone) {
  TimeZone zone = TimeZone::of("Asia/Tokyo");
  EXPECT_EQ(formatRelativeTimestamp(0, at(zone, 2024, 1, 1, 0, 0), zone), "");
  EXPECT_EQ(formatRelativeTimestampNow(0), "");

  platform::ScopedTimeZoneOverride override(TimeZone::of("Pacific/Kiritimati"));
  // Long ago, so that the result does not move while the test runs: a date with its year.
  std::int64_t moment = millis(at(TimeZone::of("Pacific/Kiritimati"), 2001, 2, 3, 16, 45));
  EXPECT_EQ(formatRelativeTimestampNow(moment), "Feb 3, 2001 at 4:45 PM");
}

TEST(TimestampsTest, ExtremeMomentsDoNotFail) {
  TimeZone zone = TimeZone::of("Europe/Berlin");
  platform::Instant now = at(zone, 2024, 1, 1, 12, 0);
  EXPECT_FALSE(formatRelativeTimestamp(std::numeric_limits<std::int64_t>::max(), now, zone).empty());
  EXPECT_FALSE(formatRelativeTimestamp(std::numeric_limits<std::int64_t>::min(), now, zone).empty());
  EXPECT_EQ(formatRelativeTimestamp(-1, now, TimeZone::utc()), "Dec 31, 1969 at 11:59 PM");
}

}  // namespace
}  // namespace vorla::model
