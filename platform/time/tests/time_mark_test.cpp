/*
 * Checks TimeMark against a clock that moves only when a test advances it, so durations can be
 * compared exactly and no test has to wait. Marks hold the clock they were taken on, and advancing
 * it changes what the existing marks report. The last test alone uses the process's real clock and
 * therefore asserts nothing but order.
 */
#include "platform/time/time_mark.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/errors.hpp"

namespace platform::time_mark_test {
namespace {

using namespace std::chrono_literals;
using Nanos = std::chrono::nanoseconds;

class SteppedClock final : public MonotonicClock {
 public:
  Nanos now() const override { return Nanos{now_.load()}; }
  void advance(Nanos by) { now_ += by.count(); }

 private:
  // The saturation test relies on this start: 1,000 plus (max - 2,000) stays 1,000 ns short of the
  // end.
  std::atomic<std::int64_t> now_{1'000};
};

// GoogleTest builds a new fixture for each test, so the clock starts afresh.
struct TimeMarkTest : ::testing::Test {
  std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>();
};

TEST_F(TimeMarkTest, ElapsedFollowsTheClock) {
  const TimeMark mark = TimeMark::markNow(clock);
  EXPECT_EQ(mark.elapsedNow(), 0ns);
  EXPECT_TRUE(mark.hasPassedNow());
  clock->advance(250ms);
  EXPECT_EQ(mark.elapsedNow(), 250ms);

  const TimeMark deadline = mark + 300ms;
  EXPECT_EQ(deadline.elapsedNow(), -50ms);
  EXPECT_TRUE(deadline.hasNotPassedNow());
  clock->advance(50ms);
  // Elapsed time is now exactly zero, which counts as passed.
  EXPECT_TRUE(deadline.hasPassedNow());
  EXPECT_EQ((mark - 1s).elapsedNow(), 1300ms);
}

TEST_F(TimeMarkTest, ComparisonAndDifference) {
  const TimeMark first = TimeMark::markNow(clock);
  clock->advance(10ms);
  const TimeMark second = TimeMark::markNow(clock);
  EXPECT_LT(first, second);
  EXPECT_EQ(first + 10ms, second);
  EXPECT_EQ(second - first, 10ms);
  EXPECT_EQ(first - second, -10ms);

  // Both clocks read 1,000 ns when marked, yet comparing throws: the clock's identity counts, not
  // its reading.
  const TimeMark other = TimeMark::markNow(std::make_shared<SteppedClock>());
  EXPECT_THROW((void)(first < other), IllegalArgumentError);
  EXPECT_THROW((void)(first - other), IllegalArgumentError);
  EXPECT_THROW(TimeMark::markNow(nullptr), IllegalArgumentError);
}

TEST_F(TimeMarkTest, ForEverSaturatesAndStays) {
  const TimeMark mark = TimeMark::markNow(clock);
  const TimeMark never = mark + std::chrono::milliseconds::max();
  EXPECT_TRUE(never.isInfinite());
  EXPECT_TRUE(never.hasNotPassedNow());
  EXPECT_EQ(never.elapsedNow(), Nanos::min());
  // 200 years are about 6.3e18 ns, still below the limit of about 9.2e18, so this compares with a
  // finite mark.
  EXPECT_GT(never, mark + std::chrono::hours(24 * 365 * 200));
  clock->advance(std::chrono::hours(24 * 365 * 100));
  EXPECT_TRUE(never.hasNotPassedNow());
  // Finite steps and even the opposite infinity leave "for ever" where it is.
  EXPECT_EQ((never - std::chrono::hours(1)).reading(), Nanos::max());
  EXPECT_EQ((never - std::chrono::milliseconds::max()).reading(), Nanos::max());
  EXPECT_EQ(never - mark, Nanos::max());
  // Equal readings are answered before any subtraction, which would otherwise saturate to the
  // maximum.
  EXPECT_EQ(never - never, 0ns);

  const TimeMark endlessPast = mark - std::chrono::milliseconds::max();
  EXPECT_TRUE(endlessPast.hasPassedNow());
  EXPECT_EQ(endlessPast.elapsedNow(), Nanos::max());
  EXPECT_LT(endlessPast, mark);
  EXPECT_EQ(mark - endlessPast, Nanos::max());

  // Near but not at the end: the sum saturates instead of wrapping.
  const TimeMark late = mark + (Nanos::max() - 2000ns);
  EXPECT_FALSE(late.isInfinite());
  EXPECT_EQ((late + 1h).reading(), Nanos::max());
  EXPECT_EQ((mark + std::chrono::duration<double>(1e300)).reading(), Nanos::max());
  // The minimum has no positive counterpart in 64 bits, so its negation is taken as the maximum.
  EXPECT_EQ((mark - Nanos::min()).reading(), Nanos::max());
}

TEST(TimeMarkSystemClock, MovesForward) {
  const TimeMark mark = TimeMark::markNowOnSystemClock();
  EXPECT_GE(mark.elapsedNow(), 0ns);
  // Both marks must share one clock object, or the comparison would throw.
  EXPECT_LE(mark, TimeMark::markNowOnSystemClock());
}

}  // namespace
}  // namespace platform::time_mark_test
