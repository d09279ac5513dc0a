#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/async/async.hpp"
#include "test_support.hpp"

using namespace platform;
using namespace std::chrono_literals;

TEST(TimerClockTest, CancelledTimersAmongManyNeverFireAndTheRestKeepTheirOrder) {
  VirtualClock clock;
  std::vector<int> fired;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 1000; ++i) {
    ids.push_back(clock.schedule(std::chrono::milliseconds(i % 10), [&fired, i] { fired.push_back(i); }));
  }
  for (int i = 1; i < 1000; i += 2) clock.cancelTimer(ids[i]);
  clock.cancelTimer(ids[1]);  // twice: no effect
  EXPECT_EQ(clock.pendingTimers(), 500u);
  clock.advanceBy(10ms);
  std::vector<int> expected;
  for (int deadline = 0; deadline < 10; ++deadline) {
    for (int i = deadline; i < 1000; i += 10) {
      if (i % 2 == 0) expected.push_back(i);  // equal deadlines in scheduling order
    }
  }
  EXPECT_EQ(fired, expected);
  clock.cancelTimer(ids[0]);  // fired already: no effect
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// A wait for one deadline among other timers: it returns once a timer due then is scheduled
// from another thread, and not for a timer due a moment before or after it, nor for one
// cancelled.
TEST(TimerClockThreads, AWaitForADeadlineSeesOnlyATimerDueThen) {
  VirtualClock clock;
  clock.schedule(19'999ms, [] {});
  clock.schedule(20'001ms, [] {});
  const auto cancelled = clock.schedule(20s, [] {});
  clock.cancelTimer(cancelled);
  EXPECT_FALSE(clock.awaitTimerDueAt(20s, 10ms));
  std::thread later([&] { clock.schedule(20s, [] {}); });
  EXPECT_TRUE(clock.awaitTimerDueAt(20s));
  later.join();
  clock.advanceBy(20s);
  EXPECT_FALSE(clock.awaitTimerDueAt(20s, 10ms)) << "fired";
}

TEST(TimerClockTest, SystemClockFiresWhatIsLeftAfterCancels) {
  auto clock = systemTimerClock();
  asynctest::Counter fired;
  std::vector<std::uint64_t> ids;
  auto now = clock->now();
  // A later timer does not delay an earlier one scheduled after it.
  ids.push_back(clock->schedule(now + std::chrono::hours(1), [&] { fired.add(); }));
  // Due late enough that the cancels below are done first even on a loaded machine under a
  // sanitizer: a timer firing before its cancel is not what this test is about.
  for (int i = 0; i < 1000; ++i) ids.push_back(clock->schedule(now + 2s, [&] { fired.add(); }));
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) clock->cancelTimer(ids[i]);
  EXPECT_TRUE(fired.awaitCount(1));
  EXPECT_EQ(fired.count(), 1);

  // The clock sleeps towards a timer that is then cancelled: one due earlier still fires on time,
  // and so does one due later than the cancelled one.
  asynctest::Counter next;
  const auto far = clock->schedule(clock->now() + std::chrono::hours(1), [&] { next.add(); });
  clock->cancelTimer(far);
  clock->schedule(clock->now() + 10ms, [&] { next.add(); });
  EXPECT_TRUE(next.awaitCount(1));
  const auto soon = clock->schedule(clock->now() + 5ms, [&] { next.add(); });
  clock->cancelTimer(soon);
  clock->schedule(clock->now() + 20ms, [&] { next.add(); });
  EXPECT_TRUE(next.awaitCount(2));
}

TEST(TimerClockTest, SystemClockGoesOnAfterACallbackThatThrows) {
  auto clock = systemTimerClock();
  asynctest::Counter fired;
  const auto now = clock->now();
  clock->schedule(now, [] { throw std::runtime_error("The run loop is gone"); });
  clock->schedule(now + 1ms, [&] { fired.add(); });
  EXPECT_TRUE(fired.awaitCount(1));
}
