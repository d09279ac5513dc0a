/*
 * Works out the greeting for the current part of the local day and the instant at which it can
 * next differ. greeting() and nextChangeAfter() use the same period starts and the same minute or
 * day rounding, so a change to one must be matched in the other. changes() turns that instant into
 * a stream of ticks, on which a collector is expected to ask for the greeting again.
 */
#include "shared/sharedviewmodel/notes/home_day_clock.hpp"

#include <algorithm>

#include "platform/async/scope.hpp"
#include "platform/text/whitespace.hpp"
#include "platform/time/calendar.hpp"
#include "platform/time/local_date_time.hpp"

namespace vorla::sharedviewmodel {
namespace {

constexpr std::int64_t kMillisPerMinute = 60'000;
// The longest single wait in changes(): the monotonic clock that delays run on stands still
// while the machine sleeps, so the wall clock is looked at again at least this often.
constexpr std::chrono::milliseconds kLongestWaitSlice = std::chrono::seconds(60);

// floorDiv rounds down before the epoch too: 125,000 ms gives 120,000, and -1 ms gives -60,000
// where plain division would give 0.
platform::Instant floorToMinute(platform::Instant instant) {
  const std::int64_t millis = instant.time_since_epoch().count();
  return platform::Instant{platform::Millis{platform::floorDiv(millis, kMillisPerMinute) * kMillisPerMinute}};
}

platform::TimeOfDay timeOfDayOf(const platform::LocalDateTime& local) {
  return {local.hour, local.minute, local.second, local.millisecond};
}

platform::CivilDate dateOf(const platform::LocalDateTime& local) { return {local.year, local.month, local.day}; }

}  // namespace

HomeDayClock::HomeDayClock(std::shared_ptr<const platform::WallClock> clock, TimeZoneSource timeZone, bool showsTime)
    : clock_(std::move(clock)), timeZone_(std::move(timeZone)), showsTime_(showsTime) {}

HomeDayClock HomeDayClock::system() {
  // The deleter does nothing, because the system clock is only borrowed here and must not be
  // destroyed with the last HomeDayClock.
  return HomeDayClock(std::shared_ptr<const platform::WallClock>(&platform::systemWallClock(), [](const auto*) {}),
                      [] { return platform::currentTimeZone(); }, SHOWS_TIME);
}

DayPeriod HomeDayClock::period(const platform::TimeOfDay& time) {
  if (time >= MORNING_START && time < AFTERNOON_START) return DayPeriod::MORNING;
  if (time >= AFTERNOON_START && time < EVENING_START) return DayPeriod::AFTERNOON;
  // The evening wraps around midnight: 17:00 and 04:59 both land here, while 05:00 is already
  // morning.
  return DayPeriod::EVENING;
}

HomeGreeting HomeDayClock::greeting(const std::optional<std::string>& name) const {
  const platform::TimeZone zone = timeZone_();
  // Zone and time are read once, so that the period and atMillis describe the same moment.
  const platform::Instant now = clock_->now();
  const platform::LocalDateTime local = platform::localDateTime(now, zone);
  const platform::Instant at = showsTime_ ? floorToMinute(now) : platform::startOfDay(dateOf(local), zone);
  std::optional<std::string> trimmed;
  if (name && !platform::isBlank(*name)) trimmed = platform::trim(*name);
  return HomeGreeting{period(timeOfDayOf(local)), std::move(trimmed), at.time_since_epoch().count(), showsTime_};
}

platform::Instant HomeDayClock::nextChangeAfter(platform::Instant now) const {
  if (showsTime_) return floorToMinute(now) + std::chrono::minutes(1);
  const platform::TimeZone zone = timeZone_();
  const platform::CivilDate today = dateOf(platform::localDateTime(now, zone));
  for (const platform::TimeOfDay& start : {MORNING_START, AFTERNOON_START, EVENING_START}) {
    const platform::Instant change = platform::instantOf(today, start, zone);
    // Strictly later: at exactly 12:00 the result is 17:00, not 12:00 again.
    if (change > now) return change;
  }
  // After the evening has begun the next change is midnight: the period stays EVENING, but
  // atMillis moves to the new day. Going through the calendar date rather than adding 24 hours
  // keeps this right on days when the zone shifts its clocks.
  return platform::startOfDay(platform::civilDateOf(platform::epochDayOf(today) + 1), zone);
}

std::chrono::milliseconds HomeDayClock::untilNextChange() const {
  const platform::Instant now = clock_->now();
  return std::max(nextChangeAfter(now) - now, std::chrono::duration_cast<std::chrono::milliseconds>(SHORTEST_WAIT));
}

platform::Flow<std::monostate> HomeDayClock::changes() const {
  // The flow captures a copy of the clock, so it can be collected after this object is gone.
  return platform::Flow<std::monostate>([self = *this](const platform::Flow<std::monostate>::Emit& emit) {
    emit(std::monostate{});
    for (;;) {
      // The next change is fixed on the wall clock once per tick; the wait towards it is
      // sliced so that time the machine spent asleep still counts.
      const platform::Instant now = self.clock_->now();
      // The minimum keeps the target ahead of `now`, so a tick is not followed by another without
      // a wait. At 16:58:30 the target is 17:00, reached in slices of 60 and 30 seconds.
      const platform::Instant change = now + std::max(self.nextChangeAfter(now) - now, platform::Millis{SHORTEST_WAIT});
      for (;;) {
        const auto remaining = change - self.clock_->now();
        if (remaining <= platform::Millis::zero()) break;
        platform::delay(std::min<platform::Millis>(remaining, kLongestWaitSlice));
      }
      emit(std::monostate{});
    }
  });
}

}  // namespace vorla::sharedviewmodel
