/*
 * Pins how instants turn into ISO-8601 text and back, in milliseconds and in nanoseconds, along
 * with the day arithmetic of the calendar. Tables of literal pairs fix the exact text and the
 * exact numbers, and a seeded random run then checks that formatting followed by parsing loses
 * nothing. Texts that the formatter would not write itself have one-way tables, because they parse
 * to an instant that formats differently.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "platform/time/calendar.hpp"
#include "platform/time/iso8601.hpp"

namespace platform {

// GoogleTest finds this through argument-dependent lookup, so it has to stay in NanoInstant's own
// namespace and outside the unnamed one below. It prints the raw fields because formatInstant
// throws for nanoseconds out of range.
void PrintTo(const NanoInstant& instant, std::ostream* out) {
  *out << instant.epochSeconds << " s " << instant.nanosecondOfSecond << " ns";
}

namespace {

Instant at(std::int64_t millis) { return Instant{Millis{millis}}; }
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

// Fractions are counted forwards from the second below, so -1 ms is second -1 plus 999 ms and
// prints as 23:59:59.999 of the day before. A zero fraction is left out, years above 9999 carry a
// plus sign, and year 0000 exists between 0001 and -0001.
TEST(FormatInstantTest, Table) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1'500, "1970-01-01T00:00:01.500Z"},
      {120, "1970-01-01T00:00:00.120Z"},
      {1, "1970-01-01T00:00:00.001Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {-1'000, "1969-12-31T23:59:59Z"},
      {1'797'499'800'000, "2026-12-17T09:30:00Z"},
      {1'797'499'800'120, "2026-12-17T09:30:00.120Z"},
      {951'782'400'000, "2000-02-29T00:00:00Z"},
      {253'402'300'799'999, "9999-12-31T23:59:59.999Z"},
      {253'402'300'800'000, "+10000-01-01T00:00:00Z"},
      {-62'167'219'200'000, "0000-01-01T00:00:00Z"},
      {-62'167'219'200'001, "-0001-12-31T23:59:59.999Z"},
      {kMax, "+292278994-08-17T07:12:55.807Z"},
      {kMin, "-292275055-05-16T16:47:04.192Z"},
  };
  for (const auto& [millis, text] : cases) {
    EXPECT_EQ(formatInstant(at(millis)), text) << millis;
    // A row must hold the formatter's own spelling, since the same text is checked in both
    // directions.
    EXPECT_EQ(parseInstant(text), at(millis)) << text;
  }
}

// An offset is subtracted to reach UTC: 10:30+01:00 and 04:00-05:30 both give 09:30Z. Offsets may
// carry seconds and reach 18 hours either way. Up to nine fraction digits are read and those below
// a millisecond dropped, so .999999999 gives 999 and never rounds up into the next second.
TEST(ParseInstantTest, AcceptedForms) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"2026-12-17T09:30:00Z", 1'797'499'800'000},
      {"2026-12-17t09:30:00z", 1'797'499'800'000},
      {"2026-12-17T10:30:00+01:00", 1'797'499'800'000},
      {"2026-12-17T04:00:00-05:30", 1'797'499'800'000},
      {"2026-12-17T09:30:30+00:00:30", 1'797'499'800'000},
      {"2026-12-17T23:30:00+14:00", 1'797'499'800'000},
      {"2026-12-18T03:30:00+18:00", 1'797'499'800'000},
      {"2026-12-16T15:30:00-18:00", 1'797'499'800'000},
      {"2026-12-17T09:30:00.1Z", 1'797'499'800'100},
      {"2026-12-17T09:30:00.12Z", 1'797'499'800'120},
      {"2026-12-17T09:30:00.123456789Z", 1'797'499'800'123},
      {"2026-12-17T09:30:00.999999999Z", 1'797'499'800'999},
      {"2026-12-17T09:30:00.000Z", 1'797'499'800'000},
      // Truncation runs towards the past, also before the epoch.
      {"1969-12-31T23:59:59.9999Z", -1},
      {"1969-12-31T23:59:59.0001Z", -1'000},
      {"+2026-12-17T09:30:00Z", 1'797'499'800'000},
      {"2024-02-29T00:00:00Z", 1'709'164'800'000},
      // Beyond the range of Instant the result saturates.
      {"+292278994-08-17T07:12:55.808Z", kMax},
      {"+999999999-12-31T23:59:59.999999999Z", kMax},
      {"-292275055-05-16T16:47:04.191Z", kMin},
      // Just inside the lower end the whole seconds alone lie beyond it; the sum does not.
      {"-292275055-05-16T16:47:04.193Z", kMin + 1},
      {"-999999999-01-01T00:00:00Z", kMin},
  };
  for (const auto& [text, millis] : cases) {
    EXPECT_EQ(parseInstant(text), at(millis)) << text;
  }
}

// Mostly near misses of an accepted form: 2100 is no leap year, hour 24 and second 60 are refused,
// an offset ends at 18:00, a tenth fraction digit is too many, and a five-digit year needs its
// sign.
TEST(ParseInstantTest, RejectsWhatIsNotAnInstant) {
  const char* cases[] = {
      "",
      "0",
      "2026-12-17",
      "2026-12-17T09:30Z",
      "2026-12-17T09:30:00",
      "2026-12-17 09:30:00Z",
      " 2026-12-17T09:30:00Z",
      "2026-12-17T09:30:00Z ",
      "2026-12-17T09:30:00ZZ",
      "2026-12-17T09:30:00.Z",
      "2026-12-17T09:30:00.1234567890Z",
      "2026-12-17T09:30:00,5Z",
      "2026-13-01T00:00:00Z",
      "2026-00-01T00:00:00Z",
      "2026-02-29T00:00:00Z",
      "2100-02-29T00:00:00Z",
      "2026-04-31T00:00:00Z",
      "2026-12-00T00:00:00Z",
      "2026-12-17T24:00:00Z",
      "2026-12-17T23:60:00Z",
      "2026-12-17T23:59:60Z",
      "2026-12-17T09:30:00+18:01",
      "2026-12-17T09:30:00+19:00",
      "2026-12-17T09:30:00+01",
      "2026-12-17T09:30:00+0100",
      "2026-12-17T09:30:00+01:60",
      "2026-12-17T09:30:00UTC",
      "26-12-17T09:30:00Z",
      "20261-12-17T09:30:00Z",
      "+202-12-17T09:30:00Z",
      "+1000000000-01-01T00:00:00Z",
      "2026-1-17T09:30:00Z",
      "2026-12-17T9:30:00Z",
      "20261217T093000Z",
      "２０２６-12-17T09:30:00Z",
  };
  for (const char* text : cases) {
    EXPECT_THROW(parseInstant(text), DateTimeParseError) << text;
    // The optional-returning parser has to refuse the same texts without throwing.
    EXPECT_FALSE(tryParseInstant(text).has_value()) << text;
  }
}

TEST(ParseInstantTest, ErrorNamesTheProblemAndIsAnInvalidArgument) {
  try {
    parseInstant("2026-12-17T25:00:00Z");
    // Reached only when nothing was thrown, which would otherwise let the test pass unnoticed.
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    // The index counts from zero and points just past the digits that were read: the hour fills 11
    // and 12, so the message says 13.
    EXPECT_STREQ(e.what(), "Text \"2026-12-17T25:00:00Z\" is not an ISO-8601 instant: expected an hour 00-23 at index 13");
  }
}

TEST(FormatInstantTest, RandomInstantsRoundTrip) {
  // The standard fixes this generator's sequence, so a failing value comes up again on the next
  // run.
  std::mt19937_64 random(42);
  // Even rounds use all 64 bits; odd ones stay within 4,000,000,000,000 ms of the epoch, roughly
  // the years 1843 to 2096.
  for (int i = 0; i < 20'000; ++i) {
    // Mix the whole range with values near the present, where most real instants are.
    const std::int64_t millis = i % 2 == 0 ? static_cast<std::int64_t>(random())
                                           : static_cast<std::int64_t>(random() % 8'000'000'000'000) - 4'000'000'000'000;
    const std::string text = formatInstant(at(millis));
    ASSERT_EQ(parseInstant(text), at(millis)) << text;
  }
}

// The fraction takes the fewest groups that lose nothing: 120,000 ns needs six digits, 1 ns needs
// nine.
TEST(NanoInstantTest, FormatsFractionInGroupsOfThreeAndRoundTrips) {
  const std::pair<NanoInstant, const char*> cases[] = {
      {{1'704'164'645, 120'000}, "2024-01-02T03:04:05.000120Z"},
      {{1'704'164'645, 0}, "2024-01-02T03:04:05Z"},
      {{1'704'164'645, 500'000'000}, "2024-01-02T03:04:05.500Z"},
      {{1'704'164'645, 123'456'000}, "2024-01-02T03:04:05.123456Z"},
      {{1'704'164'645, 1}, "2024-01-02T03:04:05.000000001Z"},
      {{1'704'164'645, 999'999'999}, "2024-01-02T03:04:05.999999999Z"},
      {{-1, 999'999'999}, "1969-12-31T23:59:59.999999999Z"},
      {{0, 0}, "1970-01-01T00:00:00Z"},
      {{epochDayOf(999'999'999, 12, 31) * 86'400 + 86'399, 999'999'999}, "+999999999-12-31T23:59:59.999999999Z"},
      {{epochDayOf(-999'999'999, 1, 1) * 86'400, 0}, "-999999999-01-01T00:00:00Z"},
  };
  for (const auto& [instant, text] : cases) {
    EXPECT_EQ(formatInstant(instant), text) << text;
    EXPECT_EQ(parseNanoInstant(text), instant) << text;
  }
  // Nanoseconds must lie in 0 to 999,999,999. The formatter refuses both neighbours of that range
  // and does not carry them into the seconds.
  EXPECT_THROW(formatInstant(NanoInstant{0, 1'000'000'000}), IllegalArgumentError);
  EXPECT_THROW(formatInstant(NanoInstant{0, -1}), IllegalArgumentError);
}

TEST(NanoInstantTest, ParserKeepsEveryDigitAndMillisecondFormsStay) {
  const std::pair<const char*, NanoInstant> cases[] = {
      {"2024-01-02T03:04:05.1Z", {1'704'164'645, 100'000'000}},
      {"2024-01-02T03:04:05.0001Z", {1'704'164'645, 100'000}},
      {"2024-01-02T03:04:05.12345678Z", {1'704'164'645, 123'456'780}},
      {"2024-01-02T04:04:05.000000007+01:00", {1'704'164'645, 7}},
      {"1969-12-31T23:59:59.9999Z", {-1, 999'900'000}},
  };
  for (const auto& [text, instant] : cases) {
    EXPECT_EQ(parseNanoInstant(text), instant) << text;
    EXPECT_EQ(tryParseNanoInstant(text), instant) << text;
    // The millisecond form of the same text drops what lies below a millisecond, towards the past.
    EXPECT_EQ(parseInstant(text), instant.toInstant()) << text;
  }
  // Here the expected value is a literal, independent of toInstant: second -1 plus 999 ms is -1
  // ms.
  EXPECT_EQ(parseInstant("1969-12-31T23:59:59.9999Z"), at(-1));
  EXPECT_THROW(parseNanoInstant("2024-01-02T03:04:05.1234567890Z"), DateTimeParseError);
  EXPECT_EQ(tryParseNanoInstant("2024-01-02T03:04:05"), std::nullopt);

  // Converting between the forms.
  EXPECT_EQ(NanoInstant::of(at(-1)), (NanoInstant{-1, 999'000'000}));
  // The lowest instant splits into second -9,223,372,036,854,776 and 192 ms. Those seconds in
  // milliseconds already lie below the 64-bit range, so joining them again must not overflow on
  // the way.
  EXPECT_EQ(NanoInstant::of(at(kMin)).toInstant(), at(kMin));
  EXPECT_EQ(NanoInstant::of(at(kMax)).toInstant(), at(kMax));
  EXPECT_EQ(formatInstant(NanoInstant::of(at(1'500))), formatInstant(at(1'500)));
  // Seconds reach a thousand times further than Instant does, so the conversion saturates.
  EXPECT_EQ((NanoInstant{std::numeric_limits<std::int64_t>::max(), 0}).toInstant(), at(kMax));
  EXPECT_LT((NanoInstant{-1, 999'999'999}), (NanoInstant{0, 0}));
}

TEST(CalendarTest, DayNumbersRoundTripAndAgreeWithWeekdays) {
  // Day 0, 1 January 1970, was a Thursday, so the start must be a multiple of 7 for the weekday
  // check to hold. The loop covers about 2,190 years on either side, including negative years.
  for (std::int64_t day = -7 * 114'286; day <= 800'000; day += 7) {
    const CivilDate date = civilDateOf(day);
    ASSERT_EQ(epochDayOf(date), day);
    ASSERT_EQ(dayOfWeekOf(day), DayOfWeek::Thursday);
  }
  // 2000 is divisible by 400 and has a 29 February; 1900 is not and has none.
  EXPECT_EQ(epochDayOf(2000, 3, 1) - epochDayOf(2000, 2, 28), 2);
  EXPECT_EQ(epochDayOf(1900, 3, 1) - epochDayOf(1900, 2, 28), 1);
  EXPECT_EQ(dayOfWeekOf(epochDayOf(2026, 12, 17)), DayOfWeek::Thursday);
  EXPECT_EQ(dayOfWeekOf(epochDayOf(2026, 12, 20)), DayOfWeek::Sunday);
  // This is day -719,529, which is 1 more than a multiple of 7 and so one day after Thursday. A
  // remainder that kept the minus sign would miss it.
  EXPECT_EQ(dayOfWeekOf(epochDayOf(-1, 12, 31)), DayOfWeek::Friday);
}

}  // namespace
}  // namespace platform
