/*
 * Checks the date, time and size texts, and the parser for timestamps. Wall-clock readings become
 * instants through at, then epoch milliseconds through millis, and go to a formatter together with
 * an explicit "now" and zone, so results do not depend on the machine or the day. Running the same
 * readings through several zones shows that days are counted on the local calendar. Only the Now
 * variant reads the clock and current zone, and its test overrides the zone.
 */
#include "shared/model/presentation/timestamps.hpp"

#include <gtest/gtest.h>

#include <date/date.h>
#include <date/tz.h>

namespace vorla::model::timestamps_test {
namespace {

using platform::TimeZone;

// The instant of a local wall-clock time in a zone.
platform::Instant at(const TimeZone& zone, int year, unsigned month, unsigned day, int hour, int minute) {
  // The same reading is built twice: as local time that a zone must resolve, and as an instant in
  // UTC.
  auto local = date::local_days{date::year{year} / date::month{month} / date::day{day}} + std::chrono::hours{hour} +
               std::chrono::minutes{minute};
  auto utc = date::sys_days{date::year{year} / date::month{month} / date::day{day}} + std::chrono::hours{hour} +
             std::chrono::minutes{minute};
  // UTC needs no lookup, so the reading is already the instant and zone() is not called.
  if (zone.isUtc()) return std::chrono::time_point_cast<std::chrono::milliseconds>(utc);
  // to_sys throws for a local time that a clock change skips or repeats, so new cases must avoid
  // those hours.
  return std::chrono::time_point_cast<std::chrono::milliseconds>(zone.zone()->to_sys(local));
}

std::int64_t millis(platform::Instant instant) { return instant.time_since_epoch().count(); }

TEST(TimestampsTest, ClockTimeUsesTheTwelveHourClock) {
  TimeZone zone = TimeZone::of("America/New_York");
  // Hour 0 is written as 12 AM and hour 12 as 12 PM; hours lose their leading zero but minutes
  // keep it.
  EXPECT_EQ(formatTimestamp(millis(at(zone, 2024, 1, 18, 0, 5)), zone), "12:05 AM");
  EXPECT_EQ(formatTimestamp(millis(at(zone, 2024, 1, 18, 9, 7)), zone), "9:07 AM");
  EXPECT_EQ(formatTimestamp(millis(at(zone, 2024, 1, 18, 12, 30)), zone), "12:30 PM");
  EXPECT_EQ(formatTimestamp(millis(at(zone, 2024, 1, 18, 23, 59)), zone), "11:59 PM");
}

// A local reading without a zone. The loop resolves it in each zone, so one row stands for several
// instants that must all give the same text.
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
    // Two to six days back give the weekday. Seven days back, January 11, would be a Thursday like
    // today and so gets a date. A future day gets a date too, even when it is only tomorrow.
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
    // The year appears only when it differs from that of now. December 30 is four days back and
    // still gets its weekday, although it lies in the previous year.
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
  // The clocks went forward on March 10, so the two readings are just 23 hours apart. Dividing the
  // difference by 24 hours would give zero days instead of yesterday.
  platform::Instant now = at(zone, 2024, 3, 11, 0, 30);  // the night after the spring change
  EXPECT_EQ(formatRelativeTimestamp(millis(at(zone, 2024, 3, 10, 0, 30)), now, zone), "Yesterday at 12:30 AM");
}

TEST(TimestampsTest, ZeroIsEmptyAndNowUsesTheCurrentZone) {
  TimeZone zone = TimeZone::of("Asia/Tokyo");
  // Zero stands for "no time" here and gives empty text, not a date in 1970.
  EXPECT_EQ(formatRelativeTimestamp(0, at(zone, 2024, 1, 1, 0, 0), zone), "");
  EXPECT_EQ(formatRelativeTimestampNow(0), "");

  // The moment is built in the overridden zone. Read in another zone, the clock time and perhaps
  // the day would differ.
  platform::ScopedTimeZoneOverride override(TimeZone::of("Pacific/Kiritimati"));
  // Long ago, so that the result does not move while the test runs: a date with its year.
  std::int64_t moment = millis(at(TimeZone::of("Pacific/Kiritimati"), 2001, 2, 3, 16, 45));
  EXPECT_EQ(formatRelativeTimestampNow(moment), "Feb 3, 2001 at 4:45 PM");
}

TEST(TimestampsTest, ExtremeMomentsDoNotFail) {
  TimeZone zone = TimeZone::of("Europe/Berlin");
  platform::Instant now = at(zone, 2024, 1, 1, 12, 0);
  // At the ends of the range it is enough that some text comes back.
  EXPECT_FALSE(formatRelativeTimestamp(std::numeric_limits<std::int64_t>::max(), now, zone).empty());
  EXPECT_FALSE(formatRelativeTimestamp(std::numeric_limits<std::int64_t>::min(), now, zone).empty());
  // One millisecond before the epoch is an ordinary moment; only exactly zero is left empty.
  EXPECT_EQ(formatRelativeTimestamp(-1, now, TimeZone::utc()), "Dec 31, 1969 at 11:59 PM");
}

// Pairs the compact time with the activity text for one local reading, because the two differ in
// how they treat the future and the last week.
struct CompactCase {
  int year;
  unsigned month;
  unsigned day;
  int hour;
  int minute;
  const char* compact;
  const char* activity;
};

TEST(TimestampsTest, CompactTimesAndActivityAgesCountLocalCalendarDays) {
  for (const char* zoneId : {"UTC", "America/Los_Angeles", "Pacific/Kiritimati"}) {
    SCOPED_TRACE(zoneId);
    TimeZone zone = TimeZone::of(zoneId);
    platform::Instant thursday = at(zone, 2024, 1, 18, 10, 0);
    // 9:59 is one minute old, while 9:00 is exactly an hour old and already counts as today. For a
    // future moment the compact form gives a date, but the activity text treats it as just now.
    const CompactCase thursdayCases[] = {
        {2024, 1, 18, 9, 59, "9:59 AM", "Active in the last hour"},
        {2024, 1, 18, 9, 0, "9:00 AM", "Active today"},
        {2024, 1, 17, 23, 59, "Yesterday", "Active yesterday"},
        {2024, 1, 12, 15, 5, "Friday", "Active 6 days ago"},
        {2024, 1, 11, 15, 5, "Jan 11", "Active Jan 11"},
        {2024, 1, 19, 9, 0, "Jan 19", "Active in the last hour"},
    };
    for (const auto& c : thursdayCases) {
      std::int64_t value = millis(at(zone, c.year, c.month, c.day, c.hour, c.minute));
      EXPECT_EQ(formatCompactRelativeTime(value, thursday, zone), c.compact);
      EXPECT_EQ(formatActivityAge(value, thursday, zone), c.activity);
    }
    platform::Instant wednesday = at(zone, 2024, 1, 3, 10, 0);
    // Where the compact form names the weekday, the activity text gives the number of days:
    // December 30 to January 3 is 4.
    const CompactCase wednesdayCases[] = {
        {2023, 12, 30, 15, 5, "Saturday", "Active 4 days ago"},
        {2023, 12, 27, 15, 5, "Dec 27, 2023", "Active Dec 27, 2023"},
    };
    for (const auto& c : wednesdayCases) {
      std::int64_t value = millis(at(zone, c.year, c.month, c.day, c.hour, c.minute));
      EXPECT_EQ(formatCompactRelativeTime(value, wednesday, zone), c.compact);
      EXPECT_EQ(formatActivityAge(value, wednesday, zone), c.activity);
    }
  }
}

TEST(TimestampsTest, ActivityAgeTurnsAtTheHour) {
  TimeZone zone = TimeZone::of("Europe/Berlin");
  platform::Instant now = at(zone, 2024, 1, 18, 10, 0);
  std::int64_t nowMillis = millis(now);
  // One millisecond short of an hour is the last value within it; the full 3'600'000 falls to the
  // next wording.
  EXPECT_EQ(formatActivityAge(nowMillis - 3'599'999, now, zone), "Active in the last hour");
  EXPECT_EQ(formatActivityAge(nowMillis - 3'600'000, now, zone), "Active today");
  platform::Instant halfPastMidnight = at(zone, 2024, 1, 18, 0, 30);
  // The activity is only 90 minutes old, but midnight lies between, so the calendar day decides.
  EXPECT_EQ(formatActivityAge(millis(at(zone, 2024, 1, 17, 23, 0)), halfPastMidnight, zone), "Active yesterday");
  // No overflow between the extremes.
  EXPECT_EQ(formatActivityAge(std::numeric_limits<std::int64_t>::max(), now, zone), "Active in the last hour");
  EXPECT_FALSE(formatActivityAge(std::numeric_limits<std::int64_t>::min(), now, zone).empty());
}

TEST(TimestampsTest, ZeroIsTheEpochForDatesAndEmptyForRelativeTimes) {
  platform::Instant now = at(TimeZone::utc(), 2024, 1, 18, 10, 0);
  EXPECT_EQ(formatCompactRelativeTime(0, now, TimeZone::utc()), "");
  // At the epoch it is 9 in the morning in Tokyo and still the evening before in New York.
  EXPECT_EQ(formatShortDate(0, now, TimeZone::of("Asia/Tokyo")), "Jan 1, 1970");
  EXPECT_EQ(formatShortDate(0, now, TimeZone::of("America/New_York")), "Dec 31, 1969");
  // Unlike the relative forms, the activity text takes zero as a real moment.
  EXPECT_EQ(formatActivityAge(0, now, TimeZone::of("America/New_York")), "Active Dec 31, 1969");
  EXPECT_EQ(formatShortDate(millis(at(TimeZone::utc(), 2024, 3, 5, 1, 0)), now, TimeZone::utc()), "Mar 5");
  EXPECT_EQ(formatFullDate(at(TimeZone::utc(), 2026, 1, 5, 12, 0), TimeZone::utc()), "Monday, January 5, 2026");
  // Late on the 4th in UTC is already the 5th in Kiritimati.
  EXPECT_EQ(formatFullDate(at(TimeZone::utc(), 2026, 1, 4, 20, 0), TimeZone::of("Pacific/Kiritimati")),
            "Monday, January 5, 2026");
}

TEST(TimestampsTest, ParseTimestampMillisGivesZeroForUnreadableText) {
  // Zero is both the epoch and the answer for unreadable text, so a caller can't tell them apart.
  // Seconds and an offset are required, and an offset beyond 18 hours is refused. In the second
  // row the offset takes an hour off 1704067200000 and the fraction adds 500. Fractions below a
  // millisecond are cut downward, which gives -1 just before the epoch. A year too large for the
  // range is held at the maximum.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2024-01-01T00:00:00.5+01:00", 1704063600500},
      {"2024-01-01t00:00:00.0009z", 1704067200000},
      {"1969-12-31T23:59:59.9999Z", -1},  // cut toward the past
      {"2024-01-01T00:00:00", 0},
      {"2024-01-01T00:00Z", 0},
      {"2024-13-01T00:00:00Z", 0},
      {"2024-01-01T00:00:00+18:01", 0},
      {"", 0},
      {"+999999999-12-31T23:59:59Z", std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseTimestampMillis(text), expected);
  }
}

TEST(TimestampsTest, BytesUseDecimalUnitsWithOneCutDigit) {
  // The second digit is cut, not rounded: 1999 is 1.9 KB. Units step by 1000 and end at GB, so
  // larger sizes just grow in front of it. An absent size gives a dash, and -5 stays in bytes.
  const std::pair<std::optional<std::int64_t>, const char*> cases[] = {
      {std::nullopt, "\u2014"},
      {999, "999 B"},
      {0, "0 B"},
      {-5, "-5 B"},
      {1000, "1.0 KB"},
      {1536, "1.5 KB"},
      {1999, "1.9 KB"},
      {1'500'000, "1.5 MB"},
      {2'147'483'648, "2.1 GB"},
      {1'234'000'000'000, "1234.0 GB"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036.8 GB"},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(formatBytes(bytes), expected);
}

}  // namespace
}  // namespace vorla::model::timestamps_test
