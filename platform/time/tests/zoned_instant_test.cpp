/*
 * Checks the way from a local date and time in a zone to an instant, above all where clocks change
 * and a reading is missing or occurs twice. Results are compared as UTC text, which shows directly
 * which offset was applied.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/time/iso8601.hpp"
#include "platform/time/local_date_time.hpp"
#include "platform/time/zoned_instant.hpp"

namespace platform::zoned_instant_test {
namespace {

// A null expected text marks a case that is checked by reading the instant back in its zone.
struct ZonedCase {
  const char* zone;
  CivilDate date;
  TimeOfDay time;
  const char* expected;
};

// In gaps and overlaps alike, the offset in force before the change applies. Havana's 00:30 on 9
// March is missing; at five hours behind it becomes 05:30Z, which reads 01:30 there.
TEST(ZonedInstant, ReadingsInGapsAndOverlapsFollowOneRule) {
  const ZonedCase cases[] = {
      {"UTC", {2025, 5, 10}, {10, 0, 0, 0}, "2025-05-10T10:00:00Z"},
      {"Europe/Berlin", {2025, 5, 10}, {10, 0, 0, 250}, "2025-05-10T08:00:00.250Z"},
      {"Europe/Berlin", {2025, 1, 10}, {10, 0, 0, 0}, "2025-01-10T09:00:00Z"},
      // 02:30 does not exist on 30 March: one hour later, 03:30 summer time.
      {"Europe/Berlin", {2025, 3, 30}, {2, 30, 0, 0}, "2025-03-30T01:30:00Z"},
      // 02:30 happens twice on 26 October: the first, still summer time.
      {"Europe/Berlin", {2025, 10, 26}, {2, 30, 0, 0}, "2025-10-26T00:30:00Z"},
      {"America/Havana", {2025, 3, 9}, {0, 30, 0, 0}, "2025-03-09T05:30:00Z"},
      {"America/Havana", {2025, 11, 2}, {0, 30, 0, 0}, "2025-11-02T04:30:00Z"},
      {"Asia/Tokyo", {1, 1, 1}, {0, 0, 0, 0}, nullptr},
  };
  for (const auto& c : cases) {
    const TimeZone zone = TimeZone::of(c.zone);
    const Instant got = instantOf(c.date, c.time, zone);
    if (c.expected) {
      EXPECT_EQ(formatInstant(got), c.expected) << c.zone;
    } else {
      // Far outside the database's transitions the zone's earliest offset (local mean time) holds.
      EXPECT_EQ(localDateTime(got, zone).epochDay(), epochDayOf(c.date)) << c.zone;
    }
  }
}

TEST(ZonedInstant, ADayStartsAtMidnightOrWhereTheGapEnds) {
  const TimeZone havana = TimeZone::of("America/Havana");
  EXPECT_EQ(formatInstant(startOfDay({2025, 3, 9}, havana)), "2025-03-09T05:00:00Z");
  // Midnight occurs twice on this day, and the first one starts it.
  EXPECT_EQ(formatInstant(startOfDay({2025, 11, 2}, havana)), "2025-11-02T04:00:00Z");
  // One day after the gap, midnight comes at 04:00Z, so 9 March lasted 23 hours.
  EXPECT_EQ(formatInstant(startOfDay({2025, 3, 10}, havana)), "2025-03-10T04:00:00Z");
  EXPECT_EQ(formatInstant(startOfDay({2025, 3, 30}, TimeZone::of("Europe/Berlin"))), "2025-03-29T23:00:00Z");
  EXPECT_EQ(formatInstant(startOfDay({1969, 12, 31}, TimeZone::utc())), "1969-12-31T00:00:00Z");
}

}  // namespace
}  // namespace platform::zoned_instant_test
