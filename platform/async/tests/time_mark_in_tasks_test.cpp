#include <gtest/gtest.h>

#include "platform/async/async.hpp"
#include "platform/time/time_mark.hpp"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// A task marks time on its own clock, so a virtual clock moves its marks.
TEST(TimeMarkInTasks, FollowsTheTaskClock) {
  auto clock = std::make_shared<VirtualClock>();
  auto scope = Scope::create(Job::Kind::Supervisor, nullptr, clock);
  auto elapsed = scope.async([] {
    const TimeMark mark = TimeMark::markNow(currentClock());
    const TimeMark forEver = mark + std::chrono::milliseconds::max();
    delay(250ms);
    EXPECT_TRUE(forEver.hasNotPassedNow());
    return mark.elapsedNow();
  });
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(250ms);
  EXPECT_EQ(elapsed.await(), 250ms);
  scope.cancel();
}

}  // namespace
