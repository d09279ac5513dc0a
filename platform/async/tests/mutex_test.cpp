#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/async/async.hpp"
#include "test_support.hpp"

using namespace platform;

TEST(MutexTest, LockingAgainFromTheHoldingTaskFailsClearly) {
  Mutex mutex;
  auto scope = Scope::create();
  auto nested = scope.async([&] {
    return mutex.withLock([&] {
      std::vector<std::string> failures;
      auto attempt = [&](const std::function<void()>& again) {
        try {
          again();
        } catch (const IllegalStateError& error) {
          failures.push_back(error.what());
        }
      };
      attempt([&] { mutex.lock(); });
      attempt([&] { withChildScope([&](Scope&) { mutex.lock(); }); });
      attempt([&] { withTimeout(std::chrono::hours(1), [&] { mutex.lock(); }); });
      return failures;
    });
  });
  auto failures = nested.await();
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_NE(failures[0].find("already locked by this task"), std::string::npos) << failures[0];
  EXPECT_FALSE(mutex.isLocked()) << "the holder still releases it";

  // Outside any task the thread is the holder.
  mutex.lock();
  EXPECT_THROW(mutex.lock(), IllegalStateError);
  // Another task waits as usual, and the lock handed to it is no longer the thread's own.
  MutableStateStream<bool> release(false);
  auto other = scope.launch([&] { mutex.withLock([&] { release.waitUntil([](bool v) { return v; }); }); });
  ASSERT_TRUE(asynctest::eventually([&] { return mutex.queueLength() == 1; }));
  mutex.unlock();
  release.set(true);
  mutex.lock();  // waits for the other task instead of failing
  mutex.unlock();
  other->join();
  scope.cancel();
}

// The lock may be handed to a queued waiter in the instant between its cancellation and its
// waking up: the waiter must still give it up and fail, never run its section.
TEST(MutexTest, AWaiterCancelledInTheQueueNeverHoldsTheLock) {
  Mutex mutex;
  auto scope = Scope::create();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int i = 0; i < 2000 && std::chrono::steady_clock::now() < until; ++i) {
    mutex.lock();
    std::atomic<bool> ran{false};
    auto waiter = scope.launch([&] { mutex.withLock([&] { ran = true; }); });
    ASSERT_TRUE(asynctest::eventually([&] { return mutex.queueLength() == 1; }));
    waiter->cancel();
    mutex.unlock();
    waiter->join();
    ASSERT_FALSE(ran) << "iteration " << i;
    ASSERT_FALSE(mutex.isLocked()) << "iteration " << i;
  }
  scope.cancel();
}
