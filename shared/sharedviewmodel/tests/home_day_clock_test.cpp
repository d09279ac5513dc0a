/*
 * Checks the greeting's period, start time and next change at chosen wall times, then the stream
 * that announces those changes. The first fixture sets a manual clock and asks two day clocks
 * directly, one for the day and one for the minute. The second runs a collector on virtual time
 * and notes the moment of each tick in a channel. There a test has to let the collector go to
 * sleep before it moves the time, as otherwise no timer would be waiting for the move.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/async/channel.hpp"
#include "platform/core/values.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/sharedviewmodel/notes/home_day_clock.hpp"

namespace vorla::sharedviewmodel::home_day_clock_test {
namespace {

using namespace std::chrono_literals;
using platform::TimeZone;

std::int64_t millisOf(const char* iso) { return platform::parseInstant(iso).time_since_epoch().count(); }

// The zone the clock under test is given; the test may change it at any time.
class ZoneHolder {
 public:
  explicit ZoneHolder(const char* id) : zone_(TimeZone::of(id)) {}
  // Takes the lock because the collector may be asking for the zone on another thread while a test
  // changes it.
  void set(const char* id) {
    std::lock_guard lock(mutex_);
    zone_ = TimeZone::of(id);
  }
  // The returned function refers to this holder, which must therefore outlive the clocks that use
  // it; the fixtures declare it before them.
  HomeDayClock::TimeZoneSource source() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++calls;
      return zone_;
    };
  }
  std::atomic<int> calls{0};

 private:
  std::mutex mutex_;
  TimeZone zone_;
};

class HomeDayClockTest : public ::testing::Test {
 protected:
  std::shared_ptr<platform::ManualWallClock> clock = std::make_shared<platform::ManualWallClock>();
  ZoneHolder zone{"Europe/Berlin"};
  HomeDayClock daily{clock, zone.source(), false};
  // The last argument is the greeting's `showsTime`: true makes it stand for the minute instead of
  // the day.
  HomeDayClock timed{clock, zone.source(), true};

  // Sets the clock to a Berlin reading of 10 May 2025.
  void at(int hour, int minute, int second = 0, int millisecond = 0) {
    // The reading is in Berlin time even after a test has changed `zone`. Berlin is two hours
    // ahead of UTC on this date, so 10:15 here is 08:15Z.
    clock->set(platform::instantOf({2025, 5, 10}, {hour, minute, second, millisecond}, TimeZone::of("Europe/Berlin")));
  }
};

TEST_F(HomeDayClockTest, ThePeriodFollowsTheLocalTimeOfDay) {
  struct Case {
    platform::TimeOfDay time;
    DayPeriod period;
  };
  // The periods turn at 5:00, 12:00 and 17:00, and each boundary belongs to the new period:
  // 4:59:59.999 is still evening, 5:00 is morning. Evening runs on through midnight.
  const Case cases[] = {
      {{4, 59, 59, 999}, DayPeriod::EVENING}, {{5, 0, 0, 0}, DayPeriod::MORNING},
      {{11, 59, 59, 999}, DayPeriod::MORNING}, {{12, 0, 0, 0}, DayPeriod::AFTERNOON},
      {{16, 59, 0, 0}, DayPeriod::AFTERNOON}, {{17, 0, 0, 0}, DayPeriod::EVENING},
      {{0, 0, 0, 0}, DayPeriod::EVENING},     {{23, 59, 59, 999}, DayPeriod::EVENING},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HomeDayClock::period(c.time), c.period) << c.time.hour << ":" << c.time.minute;
    at(c.time.hour, c.time.minute, c.time.second, c.time.millisecond);
    EXPECT_EQ(daily.greeting(std::nullopt).period, c.period);
  }
}

TEST_F(HomeDayClockTest, ADailyGreetingStandsForTheDayAndChangesAtTheNextBoundary) {
  struct Case {
    platform::TimeOfDay time;
    std::chrono::milliseconds untilNextChange;
  };
  // From 10:15:30 it is 1 h 44 min 30 s to noon. From 17:30 the wait is 6 h 30 min, to midnight
  // and not to 5:00, because the greeting's day changes there. Exactly at noon the wait is the
  // full 5 h to 17:00, not zero.
  const Case cases[] = {
      {{10, 15, 30, 0}, 1h + 44min + 30s},
      {{17, 30, 0, 0}, 6h + 30min},
      {{12, 0, 0, 0}, 5h},
      {{11, 59, 59, 999}, 1ms},
      {{4, 0, 0, 0}, 1h},
  };
  for (const auto& c : cases) {
    at(c.time.hour, c.time.minute, c.time.second, c.time.millisecond);
    EXPECT_EQ(daily.untilNextChange(), c.untilNextChange) << c.time.hour << ":" << c.time.minute;
    // `atMillis` is the start of the local day: midnight in Berlin on 10 May is 22:00Z on 9 May.
    EXPECT_EQ(daily.greeting(std::nullopt),
              (HomeGreeting{HomeDayClock::period(c.time), std::nullopt, millisOf("2025-05-09T22:00:00Z"), false}));
  }
}

TEST_F(HomeDayClockTest, ATimedGreetingStandsForTheMinute) {
  at(10, 15, 30, 250);
  EXPECT_EQ(timed.greeting("  Ann ").atMillis, millisOf("2025-05-10T08:15:00Z"));
  // 30.25 s of the minute are gone, which leaves 29.75 s. On the full minute, the next case, the
  // wait is 60 s and not zero.
  EXPECT_EQ(timed.untilNextChange(), 29750ms);
  at(10, 15);
  EXPECT_EQ(timed.untilNextChange(), 60s);
  clock->set(platform::Instant{-1ms});
  // Before 1970 the minute must be rounded down, not towards zero: -1 ms lies in the minute that
  // starts at -60000 and ends 1 ms later.
  EXPECT_EQ(timed.greeting(std::nullopt).atMillis, -60000);
  EXPECT_EQ(timed.untilNextChange(), 1ms);
}

TEST_F(HomeDayClockTest, NamesAreTrimmedAndBlankNamesDropped) {
  at(10, 0);
  EXPECT_EQ(daily.greeting("  Ann ").name, "Ann");
  // A no-break space counts as blank too, and a blank name becomes no name instead of an empty
  // one.
  EXPECT_EQ(daily.greeting(" \u00A0\t").name, std::nullopt);
  EXPECT_EQ(daily.greeting(std::nullopt).name, std::nullopt);
  EXPECT_EQ(platform::toText(daily.greeting("Ann")),
            "HomeGreeting(period=MORNING, name=Ann, atMillis=" + std::to_string(millisOf("2025-05-09T22:00:00Z")) +
                ", showsTime=false)");
}

TEST_F(HomeDayClockTest, DaysStartWhereTheZoneSays) {
  zone.set("America/Havana");
  clock->set(platform::parseInstant("2025-03-09T12:00:00Z"));
  // Clocks in Havana go from 0:00 to 1:00 on this day, so it starts at 1:00 local time, which is
  // 05:00Z.
  EXPECT_EQ(daily.greeting(std::nullopt).atMillis, millisOf("2025-03-09T05:00:00Z")) << "a gap swallows midnight";
  clock->set(platform::parseInstant("2025-11-02T12:00:00Z"));
  // Midnight comes twice on this day, at 04:00Z and again at 05:00Z after the clocks go back; the
  // first one starts the day.
  EXPECT_EQ(daily.greeting(std::nullopt).atMillis, millisOf("2025-11-02T04:00:00Z")) << "the earlier offset";
  clock->set(platform::parseInstant("2025-03-09T04:30:00Z"));
  // It is 23:30 on 8 March in Havana, and the new day starts at 05:00Z even though its midnight is
  // skipped.
  EXPECT_EQ(daily.untilNextChange(), 30min);

  // The zone is asked on every use.
  zone.set("Asia/Tokyo");
  // The clock still reads 04:30Z, which is 13:30 in Tokyo.
  EXPECT_EQ(daily.greeting(std::nullopt).period, DayPeriod::AFTERNOON);
}

// Wall time that follows the virtual clock from a start, plus jumps a test makes (a machine
// that slept).
class FollowingWallClock final : public platform::WallClock {
 public:
  FollowingWallClock(std::shared_ptr<platform::VirtualClock> time, platform::Instant start)
      : time_(std::move(time)), start_(start) {}
  platform::Instant now() const override {
    return start_ + std::chrono::floor<platform::Millis>(time_->now()) + platform::Millis{jumped_.load()};
  }
  // Moves the wall time alone; virtual time stands still, so no timer fires because of a jump.
  void jump(platform::Millis by) { jumped_ += by.count(); }

 private:
  std::shared_ptr<platform::VirtualClock> time_;
  platform::Instant start_;
  std::atomic<std::int64_t> jumped_{0};
};

class HomeDayClockChangesTest : public ::testing::Test {
 protected:
  std::shared_ptr<platform::VirtualClock> time = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<FollowingWallClock> wall =
      std::make_shared<FollowingWallClock>(time, platform::parseInstant("2025-05-10T08:15:30Z"));  // 10:15:30 Berlin
  ZoneHolder zone{"Europe/Berlin"};
  HomeDayClock daily{wall, zone.source(), false};
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, time);
  // Unlimited, so the collector can send without waiting for the test to receive.
  platform::Channel<std::chrono::nanoseconds> ticks{platform::kUnlimited};
  std::function<void()> onTick = [] {};
  // Started lazily so that a test can set `onTick` first. The hook runs inside the collector,
  // before the stream goes on to its next wait.
  platform::Deferred<void> collecting = scope.async([this] {
    daily.changes().collect([this](const std::monostate&) {
      ticks.send(time->now());
      onTick();
    });
  }, platform::Start::Lazy);

  // Waits for the collector to end, because it uses `daily`, `ticks` and `onTick`, which are
  // destroyed next.
  ~HomeDayClockChangesTest() override {
    scope.cancel();
    scope.job()->joinNonCancellable();
  }

  std::chrono::nanoseconds nextTick() {
    return platform::withTimeout(10s, [&] { return ticks.receive(); });
  }

  // Moves virtual time to `to`, one waiting slice at a time.
  void advanceTo(std::chrono::nanoseconds to) {
    // Each step waits for a pending timer, since time moved before the collector sleeps would not
    // wake it. Steps are at most 60 s: 44 min 30 s takes 44 full ones and one of 30 s.
    while (time->now() < to) {
      ASSERT_TRUE(time->awaitPendingTimers(1));
      time->advanceBy(std::min<std::chrono::nanoseconds>(60s, to - time->now()));
    }
  }
};

TEST_F(HomeDayClockChangesTest, TicksAtOnceAndThenAtEachChange) {
  collecting.start();
  EXPECT_EQ(nextTick(), 0ns);
  advanceTo(1h + 44min + 30s);
  EXPECT_EQ(nextTick(), 1h + 44min + 30s) << "12:00 in Berlin";
  advanceTo(6h + 44min + 30s);
  // Ticks arrive in order, so an extra one between noon and 17:00 would be received here and fail
  // the comparison.
  EXPECT_EQ(nextTick(), 6h + 44min + 30s) << "17:00 in Berlin";
}

TEST_F(HomeDayClockChangesTest, AZoneChangedBetweenTicksRulesTheNextWait) {
  onTick = [this] { zone.set("America/New_York"); };
  collecting.start();
  EXPECT_EQ(nextTick(), 0ns);
  advanceTo(44min + 30s);
  // The start, 10:15:30 in Berlin, is 4:15:30 in New York, so morning begins there after 44 min 30
  // s; by Berlin time the next tick would come an hour later.
  EXPECT_EQ(nextTick(), 44min + 30s) << "05:00 in New York";
}

TEST_F(HomeDayClockChangesTest, AWallClockJumpIsNoticedWithinAMinute) {
  collecting.start();
  EXPECT_EQ(nextTick(), 0ns);
  // The collector must already be asleep, with its wait worked out from the old wall time, for the
  // jump to come as a surprise.
  ASSERT_TRUE(time->awaitPendingTimers(1));
  wall->jump(3h);
  time->advanceBy(60s);
  // The jump takes Berlin from 10:15:30 to 13:15:30, past noon, and the tick comes when the
  // collector next wakes, after 60 s.
  EXPECT_EQ(nextTick(), 60s);
}

TEST_F(HomeDayClockChangesTest, CancellingTheCollectorEndsTheStream) {
  collecting.start();
  EXPECT_EQ(nextTick(), 0ns);
  ASSERT_TRUE(time->awaitPendingTimers(1));
  collecting.cancel();
  collecting.job()->joinNonCancellable();
  EXPECT_TRUE(collecting.job()->isCancelled());
  // Cancelling must also withdraw the timer the collector was sleeping on.
  EXPECT_EQ(time->pendingTimers(), 0u);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::home_day_clock_test
