// The connection-lost notice on the virtual clock: short drops show nothing, every long one
// shows one notice, and no settle delay shows it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/channel.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/flowcoordinator/coordinator/connectivity_notice_coordinator.hpp"

namespace vorla::flowcoordinator::connectivity_notice_test {
namespace {

using namespace std::chrono_literals;

struct NoticeFixture {
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  // Rendezvous: a send returns once the coordinator took the value, after it handled the one
  // before (a state stream would conflate a short online phase away).
  platform::Channel<bool> online;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, std::string>> shown;
  std::unique_ptr<ConnectivityNoticeCoordinator> coordinator;

  explicit NoticeFixture(std::chrono::nanoseconds settle = 1s) {
    // Online at the start, as the network status begins.
    coordinator = std::make_unique<ConnectivityNoticeCoordinator>(
        online.receiveAsFlow(), scope, settle, [this](const std::string& message, const std::string& icon) {
          std::lock_guard lock(mutex);
          shown.emplace_back(message, icon);
          changed.notify_all();
        });
  }
  ~NoticeFixture() {
    coordinator.reset();
    online.close();
    scope.cancel();
    scope.join();
  }
  // From a task of the test's own, so the rendezvous wait is the layer's.
  void send(bool value) {
    platform::Scope::create().async([&] { online.send(value); }).await();
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return shown.size();
  }
  // The count once it reached `atLeast`, or what it is after ten seconds.
  std::size_t awaitCount(std::size_t atLeast) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 10s, [&] { return shown.size() >= atLeast; });
    return shown.size();
  }
  // Offline until the settle wait is pending, then `offFor` on the clock, then online until the
  // wait (if any is left) is gone. An outage longer than the wait has shown its notice by the
  // time the connection returns (on the clock it came `offFor` minus the wait earlier), so the
  // return is sent only once the notice is there.
  void outage(std::chrono::milliseconds offFor, std::chrono::milliseconds settle = 1s) {
    const std::size_t before = count();
    send(false);
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    clock->advanceBy(offFor);
    if (offFor >= settle) ASSERT_EQ(awaitCount(before + 1), before + 1);
    send(true);
    ASSERT_TRUE(clock->awaitPendingTimersAtMost(0));
  }
};

TEST(ConnectivityNoticeThreads, ShowsOneNoticePerOutageLongerThanTheSettleDelay) {
  NoticeFixture f;
  f.outage(999ms);
  EXPECT_EQ(f.count(), 0u);
  f.outage(1001ms);
  ASSERT_EQ(f.awaitCount(1), 1u);
  EXPECT_EQ(f.shown[0], (std::pair<std::string, std::string>{"No internet connection", "wifi_off"}));
  f.outage(1500ms);
  EXPECT_EQ(f.awaitCount(2), 2u);
  // Staying offline shows nothing more.
  f.send(false);
  ASSERT_TRUE(f.clock->awaitPendingTimers(1));
  f.clock->advanceBy(10s);
  ASSERT_EQ(f.awaitCount(3), 3u);
  EXPECT_EQ(f.clock->pendingTimers(), 0u);
  f.clock->advanceBy(60s);
  EXPECT_EQ(f.count(), 3u);
}

TEST(ConnectivityNoticeThreads, WithoutASettleDelayTheNoticeFollowsAtOnce) {
  NoticeFixture f(0ns);
  f.send(false);
  // No clock advance at all: the notice comes without a wait.
  EXPECT_EQ(f.awaitCount(1), 1u);
  EXPECT_EQ(f.clock->pendingTimers(), 0u);
}

TEST(ConnectivityNoticeTest, TheSettleDelayIsRoundedUpToWholeMilliseconds) {
  EXPECT_EQ(ConnectivityNoticeCoordinator::settleWait(1s), 1000ms);
  EXPECT_EQ(ConnectivityNoticeCoordinator::settleWait(1500us), 2ms);
  EXPECT_EQ(ConnectivityNoticeCoordinator::settleWait(1ns), 1ms);
  EXPECT_EQ(ConnectivityNoticeCoordinator::settleWait(0ns), 0ms);
  EXPECT_EQ(ConnectivityNoticeCoordinator::settleWait(-5ms), 0ms);
}

}  // namespace
}  // namespace vorla::flowcoordinator::connectivity_notice_test
