#include "shared/lumar/utilities/string_date_formatter.hpp"

#include <date/date.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace lumar::string_date_formatter_test {
namespace {

using namespace std::chrono;

platform::TimeZone zone(const char* name) { return platform::TimeZone::of(name); }

TEST(StringDateFormatter, NormalizesApiDates) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2024-03-05T14:30:15.120Z", "2024-03-05T14:30:15.120Z"},
      {"2024-03-05T14:30+02:00", "2024-03-05T14:30:00+02:00"},
      {"2024-03-05T14:30", "2024-03-05T14:30:00Z"},
      {"2024-03-05T09:05:00-05:00", "2024-03-05T09:05:00-05:00"},
      {"2024-03-05T09:05-05:00", "2024-03-05T09:05:00-05:00"},
      {"2024-03-05T14:30:15", "2024-03-05T14:30:15Z"},
      {"2024-03-05", "2024-03-05"},
      {"", ""},
      // Lower case is not recognised: no seconds, no zone added.
      {"2024-03-05t10:00z", "2024-03-05t10:00z"},
      // A leading "-" in the time part is no zone.
      {"2024-03-05T-10:00", "2024-03-05T-10:00:00Z"},
      // The last "T" splits date from time.
      {"T2024T10:00", "T2024T10:00:00Z"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(StringDateFormatter::normalizeApiDate(input), expected) << input;
  }
}

struct ReadableCase {
  std::string apiDate;
  const char* zone;
  std::string date, time, dateTime;
};

TEST(StringDateFormatter, ReadableForms) {
  const std::vector<ReadableCase> cases = {
      {"2024-03-01T00:05:00Z", "UTC", "Mar 1st", "12:05am", "Mar 1st at 12:05am"},
      {"2024-03-12T12:00:00Z", "UTC", "Mar 12th", "12:00pm", "Mar 12th at 12:00pm"},
      {"2024-03-22T13:07Z", "UTC", "Mar 22nd", "1:07pm", "Mar 22nd at 1:07pm"},
      {"2024-03-23T23:59:59Z", "UTC", "Mar 23rd", "11:59pm", "Mar 23rd at 11:59pm"},
      {"2024-03-31T09:30:00+02:00", "UTC", "Mar 31st", "7:30am", "Mar 31st at 7:30am"},
      {"not a date", "UTC", "Invalid Date", "Invalid Time", "Invalid Date"},
      {"2024-03-05", "UTC", "Invalid Date", "Invalid Time", "Invalid Date"},
      // Not completed, so the missing seconds make it unreadable.
      {"2024-03-05t10:00z", "UTC", "Invalid Date", "Invalid Time", "Invalid Date"},
      {"2024-03-05T10:00:00+25:00", "UTC", "Invalid Date", "Invalid Time", "Invalid Date"},
      {"", "UTC", "Invalid Date", "Invalid Time", "Invalid Date"},
      {"2024-02-30T10:00:00Z", "UTC", "Invalid Date", "Invalid Time", "Invalid Date"},
      {"2024-01-11T09:00:00.5Z", "UTC", "Jan 11th", "9:00am", "Jan 11th at 9:00am"},
      {"2024-02-13T10:10Z", "UTC", "Feb 13th", "10:10am", "Feb 13th at 10:10am"},
      {"2024-04-21T11:59:59.999Z", "UTC", "Apr 21st", "11:59am", "Apr 21st at 11:59am"},
      {"2024-05-02T12:59Z", "UTC", "May 2nd", "12:59pm", "May 2nd at 12:59pm"},
      {"2024-06-03T00:00Z", "UTC", "Jun 3rd", "12:00am", "Jun 3rd at 12:00am"},
      {"2024-07-04T01:01Z", "UTC", "Jul 4th", "1:01am", "Jul 4th at 1:01am"},
      {"2024-08-10T22:09Z", "UTC", "Aug 10th", "10:09pm", "Aug 10th at 10:09pm"},
      {"2024-09-20T15:45Z", "UTC", "Sep 20th", "3:45pm", "Sep 20th at 3:45pm"},
      {"2024-10-30T06:30Z", "UTC", "Oct 30th", "6:30am", "Oct 30th at 6:30am"},
      {"2024-11-22T18:00Z", "UTC", "Nov 22nd", "6:00pm", "Nov 22nd at 6:00pm"},
      {"2024-12-31T23:00Z", "UTC", "Dec 31st", "11:00pm", "Dec 31st at 11:00pm"},
      // Late in the day in UTC is the next day further east, the day before further west.
      {"2024-03-05T20:30:00Z", "Pacific/Kiritimati", "Mar 6th", "10:30am", "Mar 6th at 10:30am"},
      {"2024-03-05T20:30:00Z", "Asia/Tokyo", "Mar 6th", "5:30am", "Mar 6th at 5:30am"},
      {"2024-03-05T02:30:00Z", "America/Los_Angeles", "Mar 4th", "6:30pm", "Mar 4th at 6:30pm"},
      // Offsets of the text are honoured, then shown in the formatter's zone.
      {"2024-03-05T09:05:00-05:00", "Europe/Berlin", "Mar 5th", "3:05pm", "Mar 5th at 3:05pm"},
      {"2024-07-01T12:00", "Europe/Berlin", "Jul 1st", "2:00pm", "Jul 1st at 2:00pm"},
  };
  for (const auto& c : cases) {
    StringDateFormatter formatter(zone(c.zone));
    EXPECT_EQ(formatter.formatToReadableDate(c.apiDate), c.date) << c.apiDate << " " << c.zone;
    EXPECT_EQ(formatter.formatToReadableTime(c.apiDate), c.time) << c.apiDate << " " << c.zone;
    EXPECT_EQ(formatter.formatToReadableDateTime(c.apiDate), c.dateTime) << c.apiDate << " " << c.zone;
  }
}

TEST(StringDateFormatter, TimeUntil) {
  const platform::Instant now{date::sys_days(date::year{2024} / 3 / 5) + 10h};
  platform::ManualWallClock clock(now);
  StringDateFormatter formatter(zone("Pacific/Kiritimati"), clock);
  auto iso = [](platform::Instant instant) {
    return date::format("%FT%T", instant) + "Z";
  };
  struct Case {
    milliseconds ahead;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {30s, "0m"},
      {59s, "0m"},
      {90s, "1m"},
      {1ms, "0m"},
      {2h + 5min + 59s, "2h 5m"},
      {23h + 59min, "23h 59m"},
      {24h, "1d 0h 0m"},
      {24h + 3min, "1d 0h 3m"},
      {72h + 4h, "3d 4h 0m"},
      {400 * 24h + 1h + 1min, "400d 1h 1m"},
      {0ms, std::nullopt},
      {-1ms, std::nullopt},
      {-48h, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatter.formatTimeUntil(iso(now + c.ahead)), c.expected) << c.ahead.count();
  }
  EXPECT_EQ(formatter.formatTimeUntil("2024-03-05T10:30"), "30m");
  EXPECT_EQ(formatter.formatTimeUntil("2024-03-05T12:30+02:00"), "30m");
  EXPECT_EQ(formatter.formatTimeUntil("not a date"), std::nullopt);
  EXPECT_EQ(formatter.formatTimeUntil(""), std::nullopt);
}

}  // namespace
}  // namespace lumar::string_date_formatter_test
