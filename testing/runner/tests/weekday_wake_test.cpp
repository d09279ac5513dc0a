/*
 * Runs weekdayWakeMs over a table of texts, instants and time zones and compares each result with
 * an expected UTC instant, or with none. The rows pin down which word counts as a weekday, which
 * date counts as today and which UTC offset applies to the evening. Each row carries its own zone
 * and current time, so the outcome does not depend on the machine's clock or zone.
 */
#include "testing/runner/weekday_wake.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/time/iso8601.hpp"

namespace vorla::localservices::weekday_wake_test {
namespace {

// The count is passed on as nowMs, so this relies on parseInstant giving a time point in
// milliseconds.
std::int64_t at(const char* iso) { return platform::parseInstant(iso).time_since_epoch().count(); }

TEST(WeekdayWakeTest, TheEveningBeforeTheNextNamedDayInTheLocalZone) {
  const platform::TimeZone berlin = platform::TimeZone::of("Europe/Berlin");
  const platform::TimeZone utc = platform::TimeZone::utc();
  // 2026-12-30 is a Wednesday.
  const std::int64_t wednesdayMorning = at("2026-12-30T09:00:00Z");
  // Berlin is one hour ahead of UTC in winter, so 18:00 there is written as 17:00Z in the expected
  // values.
  const struct {
    const char* name;
    const char* text;
    std::int64_t now;
    // A reference: the zones are declared before the table and have to outlive it.
    const platform::TimeZone& zone;
    std::optional<const char*> wake;
  } cases[] = {
      {"tomorrow: this evening", "Dentist Thursday at 3", wednesdayMorning, berlin, "2026-12-30T17:00:00Z"},
      {"any letter case", "dentist THURSDAY", wednesdayMorning, berlin, "2026-12-30T17:00:00Z"},
      {"today's name: a week ahead", "Lunch on Wednesday!", wednesdayMorning, berlin, "2027-01-05T17:00:00Z"},
      {"the first day named", "Call mum Monday, then Friday", wednesdayMorning, berlin, "2027-01-03T17:00:00Z"},
      // 23:30 UTC is already Thursday in Berlin: Friday is the next day there.
      {"the local date, not UTC's", "Friday drinks", at("2026-12-30T23:30:00Z"), berlin, "2026-12-31T17:00:00Z"},
      {"the same instant in UTC", "Friday drinks", at("2026-12-30T23:30:00Z"), utc, "2026-12-31T18:00:00Z"},
      // Summer time begins in Berlin on Sunday 2027-03-28: that evening is 18:00 CEST.
      {"the offset of the wake's own day", "Monday standup", at("2027-03-26T11:00:00Z"), berlin,
       "2027-03-28T16:00:00Z"},
      {"a longer word", "Thursdays are busy", wednesdayMorning, berlin, std::nullopt},
      {"part of a word", "Sundayish plans", wednesdayMorning, berlin, std::nullopt},
      {"no weekday", "Hello", wednesdayMorning, berlin, std::nullopt},
      {"an empty text", "", wednesdayMorning, berlin, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto wake = weekdayWakeMs(c.text, c.now, c.zone);
    if (!c.wake) {
      EXPECT_EQ(wake, std::nullopt);
      continue;
    }
    // Ends the whole test when there is no wake, since the next line would read an empty optional.
    ASSERT_TRUE(wake);
    EXPECT_EQ(platform::formatInstant(platform::Instant{platform::Millis{*wake}}), *c.wake);
  }
}

}  // namespace
}  // namespace vorla::localservices::weekday_wake_test
