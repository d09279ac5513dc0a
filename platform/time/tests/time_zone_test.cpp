/*
 * Checks how instants read on a zone's wall clock, how zones are looked up, and how the process's
 * current zone is chosen. That choice goes from an override to the TZ variable, then to the
 * system's settings, and ends at UTC. Override and environment are state of the whole process, so
 * the tests change them through scopes or put them back by hand. The last test watches a real
 * temporary directory to show when a link would be read again. Zone rules come from the machine's
 * time zone database.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/values.hpp"
#include "platform/time/iso8601.hpp"
#include "platform/time/local_date_time.hpp"
#include "platform/time/time_zone.hpp"

namespace platform::time_zone_test {
namespace {

// Sets TZ for the test's duration and restores what the process had.
class ScopedTzVariable {
 public:
  // A null value unsets TZ, which differs from an empty string: that leaves the variable set but
  // blank.
  explicit ScopedTzVariable(const char* value) {
    // The old value is copied, because the pointer from getenv may no longer hold it once setenv
    // has run.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    if (value) {
      setenv("TZ", value, 1);
    } else {
      unsetenv("TZ");
    }
  }
  ~ScopedTzVariable() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }

 private:
  // Empty when TZ was not set at all, so that the destructor unsets it and does not leave a blank
  // value behind.
  std::optional<std::string> previous_;
};

TEST(LocalDateTimeTest, ReadsTheWallClockOfTheZone) {
  struct Case {
    const char* zone;
    const char* instant;
    LocalDateTime expected;
  };
  using enum DayOfWeek;
  // The last two fields are the weekday and the offset from UTC in seconds. Kiritimati is 14 hours
  // ahead, so 09:30Z reads 23:30 on the same date while 10:00Z is already midnight of the next.
  // The two Berlin rows are one second apart and jump from 01:59:59 to 03:00:00.
  const Case cases[] = {
      {"UTC", "2026-12-17T09:30:00.120Z", {2026, 12, 17, 9, 30, 0, 120, Thursday, 0}},
      {"Pacific/Kiritimati", "2026-12-17T09:30:00.120Z", {2026, 12, 17, 23, 30, 0, 120, Thursday, 14 * 3600}},
      {"Pacific/Kiritimati", "2026-12-17T10:00:00Z", {2026, 12, 18, 0, 0, 0, 0, Friday, 14 * 3600}},
      {"America/New_York", "2026-12-17T03:59:59.999Z", {2026, 12, 16, 22, 59, 59, 999, Wednesday, -5 * 3600}},
      // Daylight saving time: the same zone four hours behind in summer.
      {"America/New_York", "2026-07-01T12:00:00Z", {2026, 7, 1, 8, 0, 0, 0, Wednesday, -4 * 3600}},
      {"Europe/Berlin", "2026-03-29T00:59:59Z", {2026, 3, 29, 1, 59, 59, 0, Sunday, 3600}},
      {"Europe/Berlin", "2026-03-29T01:00:00Z", {2026, 3, 29, 3, 0, 0, 0, Sunday, 7200}},
      {"Asia/Kolkata", "2026-01-01T00:00:00Z", {2026, 1, 1, 5, 30, 0, 0, Thursday, 19800}},
      {"Australia/Lord_Howe", "2026-01-01T00:00:00Z", {2026, 1, 1, 11, 0, 0, 0, Thursday, 39600}},
      {"Pacific/Pago_Pago", "1969-12-31T23:59:59.999Z", {1969, 12, 31, 12, 59, 59, 999, Wednesday, -11 * 3600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.instant);
    EXPECT_EQ(localDateTime(parseInstant(c.instant), TimeZone::of(c.zone)), c.expected);
  }
}

TEST(LocalDateTimeTest, WholeRangeOfInstants) {
  const auto max = Instant{Millis{std::numeric_limits<std::int64_t>::max()}};
  const auto min = Instant{Millis{std::numeric_limits<std::int64_t>::min()}};
  const LocalDateTime late = localDateTime(max, TimeZone::of("Pacific/Kiritimati"));
  EXPECT_EQ(late.year, 292278994);
  EXPECT_EQ(late.day, 17);
  // The largest instant is 07:12:55.807Z, and 14 hours more give 21:12 on the same day.
  EXPECT_EQ(late.hour, 21);
  // Before the first transition a zone keeps its local mean time (New York: -4:56:02).
  const LocalDateTime early = localDateTime(min, TimeZone::of("America/New_York"));
  // 16:47:04 less 4:56:02 is 11:51:02, and -17762 is that offset in seconds. The weekday is taken
  // from the result, so this comparison leaves it open.
  EXPECT_EQ(early, (LocalDateTime{-292275055, 5, 16, 11, 51, 2, 192, early.dayOfWeek, -17762}));
  EXPECT_EQ(localDateTime(max, TimeZone::utc()).second, 55);
}

TEST(LocalDateTimeTest, EpochDayCountsLocalCalendarDays) {
  const auto zone = TimeZone::of("Pacific/Kiritimati");
  const auto lateEvening = localDateTime(parseInstant("2026-12-17T09:59:59Z"), zone);
  const auto nextMorning = localDateTime(parseInstant("2026-12-17T10:00:00Z"), zone);
  // The instants are one second apart, but local midnight lies between them.
  EXPECT_EQ(nextMorning.epochDay() - lateEvening.epochDay(), 1);
  EXPECT_EQ(toText(nextMorning),
            "LocalDateTime(year=2026, month=12, day=18, hour=0, minute=0, second=0, millisecond=0, "
            "dayOfWeek=Friday, utcOffsetSeconds=50400)");
}

TEST(TimeZoneTest, IdentifiersAndUnknownZones) {
  EXPECT_EQ(TimeZone::of("Europe/Berlin").id(), "Europe/Berlin");
  EXPECT_EQ(TimeZone::of("UTC"), TimeZone::utc());
  // Both UTC names give the one built-in zone, which reports itself as "UTC"; the spelling asked
  // for is not kept.
  EXPECT_EQ(TimeZone::of("Etc/UTC").id(), "UTC");
  EXPECT_EQ(TimeZone::of("Asia/Tokyo"), TimeZone::of("Asia/Tokyo"));
  EXPECT_NE(TimeZone::of("Asia/Tokyo"), TimeZone::utc());
  EXPECT_FALSE(TimeZone::find("Mars/Olympus_Mons"));
  EXPECT_FALSE(TimeZone::find(""));
  EXPECT_FALSE(TimeZone::find("../../etc/passwd"));
  // Where find answers with an empty optional, of throws.
  EXPECT_THROW(TimeZone::of("Mars/Olympus_Mons"), IllegalArgumentError);
}

TEST(TimeZoneTest, OverrideWinsAndIsRestored) {
  ScopedTzVariable tz("Asia/Tokyo");
  EXPECT_EQ(currentTimeZone().id(), "Asia/Tokyo");
  {
    ScopedTimeZoneOverride outer(TimeZone::of("Pacific/Kiritimati"));
    EXPECT_EQ(currentTimeZone().id(), "Pacific/Kiritimati");
    {
      ScopedTimeZoneOverride inner(TimeZone::utc());
      EXPECT_TRUE(currentTimeZone().isUtc());
      // Without a zone argument the current zone applies: hour 9 under UTC here, and 23 once the
      // outer override is back.
      EXPECT_EQ(localDateTime(parseInstant("2026-12-17T09:30:00Z")).hour, 9);
    }
    // Leaving the inner scope brings back the override that was there before it, not the
    // environment's zone.
    EXPECT_EQ(currentTimeZone().id(), "Pacific/Kiritimati");
    EXPECT_EQ(localDateTime(parseInstant("2026-12-17T09:30:00Z")).hour, 23);
  }
  EXPECT_EQ(currentTimeZone().id(), "Asia/Tokyo");
  setTimeZoneOverride(TimeZone::of("Europe/Berlin"));
  EXPECT_EQ(currentTimeZone().id(), "Europe/Berlin");
  // The plain setter has no scope to undo it, so the override must be cleared here or it would
  // reach the tests that follow in this process.
  setTimeZoneOverride(std::nullopt);
  EXPECT_EQ(currentTimeZone().id(), "Asia/Tokyo");
}

TEST(TimeZoneTest, EnvironmentIsReadOnEveryCall) {
  {
    ScopedTzVariable tz("America/New_York");
    EXPECT_EQ(currentTimeZone().id(), "America/New_York");
  }
  {
    // A leading colon, as POSIX allows in TZ, is dropped before the lookup.
    ScopedTzVariable tz(":Europe/Berlin");
    EXPECT_EQ(currentTimeZone().id(), "Europe/Berlin");
  }
  {
    // Of an absolute path, the part after "zoneinfo/" is the identifier.
    ScopedTzVariable tz("/usr/share/zoneinfo/Asia/Kolkata");
    EXPECT_EQ(currentTimeZone().id(), "Asia/Kolkata");
  }
  // An unknown or empty TZ falls back to the system's zone, which exists whatever it is.
  std::string systemZone;
  {
    // With TZ unset, the answer comes from the system's settings or, failing those, is UTC. The
    // blocks below compare with it, so the test needs no particular machine setup.
    ScopedTzVariable tz(nullptr);
    systemZone = currentTimeZone().id();
  }
  {
    ScopedTzVariable tz("Nowhere/Special");
    EXPECT_EQ(currentTimeZone().id(), systemZone);
  }
  {
    ScopedTzVariable tz("");
    EXPECT_EQ(currentTimeZone().id(), systemZone);
  }
}

// The text after the last "zoneinfo/" counts, so relative link targets work too, and a leading
// posix/ or right/ is removed. Etc/UTC stays as it is, because folding it into UTC belongs to
// TimeZone::find. A path without the marker, or with nothing after it, has no identifier.
TEST(TimeZoneTest, ZoneIdFromZoneinfoPath) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin"},
      {"../usr/share/zoneinfo/posix/Asia/Tokyo", "Asia/Tokyo"},
      {"/usr/share/zoneinfo/right/UTC", "UTC"},
      {"/usr/share/zoneinfo/Etc/UTC", "Etc/UTC"},
      {"/usr/share/zoneinfo/", std::nullopt},
      {"/etc/localtime.copy", std::nullopt},
  };
  for (const auto& [path, id] : cases) EXPECT_EQ(detail::zoneIdFromZoneinfoPath(path), id) << path;
}

// A link in a watched directory is read again exactly when an entry came, went or was replaced:
// each step's change is seen by the next ask, and a quiet directory reads as unchanged.
TEST(TimeZoneTest, ADirectoryWatchSeesEveryEntryChangeBeforeTheNextAsk) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's directory; leftovers under
  // a reused id are removed next.
  const fs::path directory = fs::temp_directory_path() / ("entry-watch-" + std::to_string(::getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  fs::create_symlink("/usr/share/zoneinfo/Europe/Berlin", directory / "localtime");
  // Created after the link, so the link's own creation is not among the events it will report.
  detail::DirectoryEntryWatch watch(directory.string());
  // The first ask is true without any event, which makes a caller do its first read.
  EXPECT_TRUE(watch.changed());  // nothing read yet
  EXPECT_FALSE(watch.changed());
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps run in order and build on each other: the link has to be gone before it can be made
  // anew.
  const std::vector<Step> steps{
      {"the link replaced by a rename over it",
       [&] {
         fs::create_symlink("/usr/share/zoneinfo/Asia/Tokyo", directory / "localtime.new");
         fs::rename(directory / "localtime.new", directory / "localtime");
       }},
      {"the link removed", [&] { fs::remove(directory / "localtime"); }},
      {"the link made anew", [&] { fs::create_symlink("/usr/share/zoneinfo/UTC", directory / "localtime"); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_TRUE(watch.changed());
    // One ask empties the whole event queue, even when a step such as the rename caused several
    // events, so the second finds nothing.
    EXPECT_FALSE(watch.changed());
  }
  // Once the directory is gone no change could show: every ask answers that one may have come.
  fs::remove_all(directory);
  EXPECT_TRUE(watch.changed());
  // The first ask met the directory's own deletion and closed the watch; from then on the answer
  // stays true.
  EXPECT_TRUE(watch.changed());
  // A directory that cannot be watched answers so from the start.
  detail::DirectoryEntryWatch missing((directory / "none").string());
  EXPECT_TRUE(missing.changed());
  EXPECT_TRUE(missing.changed());
}

}  // namespace
}  // namespace platform::time_zone_test
