// The tick stream a view model recomputes on: a tick at the start, one after a change of any
// state, two at a tick of the other streams (its own and the states'), and the failure of one of
// those passed on.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "platform/async/scope.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/ticks.hpp"

namespace vorla::sharedviewmodel::ticks_test {
namespace {

using namespace std::chrono_literals;

TEST(ChangeTicksThreads, StatesAndOtherStreamsEachTick) {
  platform::MutableSharedStream<Tick> other{0, 16};
  platform::MutableStateStream<int> number{0};
  platform::MutableStateStream<std::string> text{""};
  platform::MutableStateStream<int> seen{0};
  auto scope = platform::Scope::create();
  struct Ended {  // also when an assertion returns early: the task uses this test's streams
    platform::Scope& scope;
    ~Ended() {
      scope.cancel();
      scope.join();
    }
  } ended{scope};
  scope.launch([&] {
    changeTicks({other.asFlow()}, {number.changeSource(), text.changeSource()}).collect([&](const Tick&) {
      seen.update([](int n) { return n + 1; });
    });
  });
  const auto reaches = [&](int count) {
    return platform::withTimeoutOrNull(10s, [&] { seen.waitUntil([&](int n) { return n >= count; }); }).has_value();
  };
  ASSERT_TRUE(reaches(1));  // at the start
  number.set(1);
  ASSERT_TRUE(reaches(2));
  text.set("a");
  ASSERT_TRUE(reaches(3));
  ASSERT_TRUE(platform::withTimeoutOrNull(10s, [&] { other.awaitSubscribers(1); }).has_value());
  other.emit({});  // its own tick, and one for the states
  ASSERT_TRUE(reaches(5));
  number.set(2);
  ASSERT_TRUE(reaches(6));
  other.emit({});
  ASSERT_TRUE(reaches(8));
  EXPECT_EQ(seen.value(), 8);
}

TEST(ChangeTicksThreads, AFailingStreamEndsTheTicksWithItsFailure) {
  platform::MutableStateStream<int> number{0};
  const platform::Flow<Tick> failing(
      [](const platform::Flow<Tick>::Emit&) { throw std::runtime_error("source down"); });
  int ticks = 0;
  try {
    changeTicks({failing}, {number.changeSource()}).collect([&](const Tick&) { ++ticks; });
    ADD_FAILURE() << "the ticks ended without the failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "source down");
  }
  EXPECT_LE(ticks, 1);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::ticks_test
