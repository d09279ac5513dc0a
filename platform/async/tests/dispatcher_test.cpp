#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/async/async.hpp"
#include "platform/core/process_static.hpp"
#include "test_support.hpp"

using namespace platform;
using namespace std::chrono_literals;

namespace {
ElasticPool::Options smallPool(std::size_t core, std::size_t max, std::chrono::milliseconds idle = 5s) {
  ElasticPool::Options options;
  options.coreThreads = core;
  options.maxThreads = max;
  options.idleTimeout = idle;
  return options;
}
}  // namespace

TEST(ElasticPoolTest, ABurstOfBlockingTasksStaysWithinTheCap) {
  auto options = ElasticPool::Options::forComputation();
  ElasticPool pool("burst", options);
  asynctest::Counter done;
  for (int i = 0; i < 2000; ++i) {
    pool.dispatch([&] {
      delay(20ms);
      done.add();
    });
  }
  ASSERT_TRUE(done.awaitCount(2000, 60s));
  EXPECT_LE(pool.peakThreadCount(), options.maxThreads);
  EXPECT_GT(pool.peakThreadCount(), options.coreThreads) << "parked workers are replaced while tasks wait";
}

// The program's followers each park a Default thread for as long as they follow; a task queued
// after a thousand of them (four times what an earlier cap allowed) still runs and frees them.
TEST(ElasticPoolThreads, TheDefaultPoolRunsATaskQueuedBehindAThousandParkedWaits) {
  ElasticPool pool("followers", ElasticPool::Options::forComputation());
  MutableStateStream<bool> released(false);
  asynctest::Counter parked;
  asynctest::Counter done;
  constexpr int kWaits = 1000;
  for (int i = 0; i < kWaits; ++i) {
    pool.dispatch([&] {
      parked.add();
      released.asStateStream().waitUntil([](bool value) { return value; });
      done.add();
    });
  }
  ASSERT_TRUE(parked.awaitCount(kWaits, 60s)) << parked.count() << " of the waits started";
  pool.dispatch([&] { released.set(true); });
  ASSERT_TRUE(done.awaitCount(kWaits, 60s)) << done.count() << " of the waits ended";
  EXPECT_GT(pool.peakThreadCount(), static_cast<std::size_t>(kWaits));
}

TEST(ElasticPoolTest, ATaskWaitingOnWorkQueuedBehindItCompletes) {
  auto pool = std::make_shared<ElasticPool>("nested", smallPool(1, 8));
  auto scope = Scope::create(Job::Kind::Supervisor, pool);
  // Each task waits for one it queues itself, three deep, on a core of one thread.
  std::function<int(int)> chain = [&](int depth) -> int {
    if (depth == 0) return 0;
    return scope.async([&, depth] { return chain(depth - 1); }).await() + 1;
  };
  EXPECT_EQ(scope.async([&] { return chain(3); }).await(), 3);

  // The same for a blocking call outside the layer's waits, marked as such.
  std::promise<int> inner;
  auto outer = scope.async([&] {
    scope.launch([&] { inner.set_value(7); });
    BlockingSection blocking;
    return inner.get_future().get();
  });
  EXPECT_EQ(outer.await(), 7);
  EXPECT_LE(pool->peakThreadCount(), 8u);
  scope.cancel();
  scope.job()->join();
}

TEST(ElasticPoolTest, ThreadsAboveTheCoreEndAfterTheIdleTime) {
  ElasticPool pool("idle", smallPool(2, 16, 50ms));
  MutableStateStream<bool> gate(false);
  asynctest::Counter waiting;
  asynctest::Counter done;
  for (int i = 0; i < 8; ++i) {
    pool.dispatch([&] {
      waiting.add();
      gate.waitUntil([](bool open) { return open; });
      done.add();
    });
  }
  ASSERT_TRUE(waiting.awaitCount(8)) << "eight parked tasks on a core of two";
  EXPECT_GE(pool.threadCount(), 8u);
  EXPECT_LE(pool.threadCount(), 16u);
  gate.set(true);
  ASSERT_TRUE(done.awaitCount(8));
  EXPECT_TRUE(asynctest::eventually([&] { return pool.threadCount() == 2; })) << pool.threadCount();
}

TEST(ElasticPoolTest, EverySetReachesManyPoolSubscribersOnTheCoreThreads) {
  ElasticPool pool("subscribers", smallPool(2, 64));
  // The pool is a shared_ptr for subscriptions; it outlives them here.
  std::shared_ptr<Dispatcher> dispatcher(&pool, [](Dispatcher*) {});
  MutableStateStream<int> state(0);
  std::vector<std::atomic<int>> seen(1000);
  std::vector<Subscription> subscriptions;
  for (auto& s : seen) subscriptions.push_back(state.subscribe(dispatcher, [&s](const int& v) { s = v; }));
  for (int v = 1; v <= 100; ++v) state.set(v);
  EXPECT_TRUE(asynctest::eventually([&] {
    return std::all_of(seen.begin(), seen.end(), [](const std::atomic<int>& s) { return s.load() == 100; });
  }));
  EXPECT_LE(pool.peakThreadCount(), 2u);
  subscriptions.clear();
}

TEST(ElasticPoolTest, ADispatchThatCannotStartAThreadFailsAndQueuesNothing) {
  std::atomic<bool> refuse{true};
  auto options = smallPool(1, 1);
  options.startThread = [&](std::function<void()> body) {
    if (refuse) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
  ElasticPool pool("refusing", options);
  std::mutex mutex;
  std::vector<std::string> ran;
  asynctest::Counter done;
  EXPECT_THROW(pool.dispatch([&] {
    std::lock_guard lock(mutex);
    ran.push_back("refused");
  }),
               std::system_error);
  EXPECT_EQ(pool.threadCount(), 0u);
  refuse = false;
  pool.dispatch([&] {
    {
      std::lock_guard lock(mutex);
      ran.push_back("accepted");
    }
    done.add();
  });
  ASSERT_TRUE(done.awaitCount(1));
  std::lock_guard lock(mutex);
  EXPECT_EQ(ran, (std::vector<std::string>{"accepted"}));
}

// A thread's start can take long (the loader's lock, held while a library loads, is taken by
// every start). A pool that already has a thread starts the next on its own starter: neither
// the dispatch that asks for it nor any other waits, and a start that fails leaves the task
// queued for the running threads.
TEST(ElasticPoolTest, ADispatchDoesNotWaitForTheThreadItsTaskStarts) {
  std::mutex mutex;
  std::condition_variable changed;
  int starts = 0;
  bool released = false;
  bool blocked = false;
  bool refuseSecond = false;
  auto options = smallPool(2, 4);
  options.startThread = [&](std::function<void()> body) {
    std::unique_lock lock(mutex);
    const int start = ++starts;
    changed.notify_all();
    if (start >= 2) {
      // The bound only ends a dispatch that would wait here for good.
      blocked = true;
      changed.wait_for(lock, 10s, [&] { return released; });
      blocked = false;
      if (refuseSecond && start == 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::move(body));
  };

  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "the second start fails" : "the second start succeeds");
    {
      std::lock_guard lock(mutex);
      starts = 0;
      released = false;
      refuseSecond = refuse;
    }
    ElasticPool pool("starting", options);
    std::promise<void> firstMayEnd;
    std::shared_future<void> firstEnds = firstMayEnd.get_future().share();
    asynctest::Counter done;
    // The first thread starts with the first dispatch and stays busy.
    pool.dispatch([&] {
      firstEnds.wait();
      done.add();
    });
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return starts == 1; }));
    }
    // The second task wants a second thread: its start blocks, and the dispatches go on.
    pool.dispatch([&] { done.add(); });
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return starts == 2; }));
    }
    pool.dispatch([&] { done.add(); });
    {
      std::lock_guard lock(mutex);
      EXPECT_TRUE(blocked) << "a dispatch waited for the blocked start";
      released = true;
    }
    changed.notify_all();
    if (refuse) {
      // The queued tasks run once the first thread is free again.
      EXPECT_EQ(done.count(), 0);
      firstMayEnd.set_value();
      EXPECT_TRUE(done.awaitCount(3));
    } else {
      // The started thread takes the queued tasks while the first is still busy.
      EXPECT_TRUE(done.awaitCount(2));
      firstMayEnd.set_value();
      EXPECT_TRUE(done.awaitCount(3));
    }
  }
}

TEST(ElasticPoolTest, DestroyingAPoolJoinsItsThreads) {
  auto until = std::chrono::steady_clock::now() + 3s;
  for (int i = 0; i < 200 && std::chrono::steady_clock::now() < until; ++i) {
    // Idle threads above the core retiring just as the pool goes away.
    auto pool = std::make_unique<ElasticPool>("short", smallPool(1, 4, std::chrono::milliseconds(i % 3)));
    MutableStateStream<int> gate(0);
    asynctest::Counter done;
    for (int t = 0; t < 4; ++t) {
      pool->dispatch([&] {
        gate.waitUntil([](int v) { return v > 0; });
        done.add();
      });
    }
    gate.set(1);
    ASSERT_TRUE(done.awaitCount(4));
    pool.reset();
  }

  // Destroyed by the last task that holds it: that thread finishes on its own.
  asynctest::Counter ran;
  auto pool = std::make_shared<ElasticPool>("self", smallPool(1, 2));
  auto* raw = pool.get();
  raw->dispatch([pool = std::move(pool), &ran]() mutable {
    ran.add();
    pool.reset();
  });
  EXPECT_TRUE(ran.awaitCount(1));
}

// Ending a pool's threads runs what is queued; a thread parked in a wait keeps it from ending
// (and is not waited for when so told); the pool works on afterwards.
TEST(ElasticPoolTest, EndingThePoolsThreadsRunsWhatIsQueuedAndLeavesItWorking) {
  ElasticPool pool("ending", smallPool(2, 8));
  MutableStateStream<bool> gate(false);
  asynctest::Counter parked;
  asynctest::Counter done;
  pool.dispatch([&] {
    parked.add();
    gate.waitUntil([](bool open) { return open; });
    done.add();
  });
  ASSERT_TRUE(parked.awaitCount(1));
  for (int i = 0; i < 20; ++i) pool.dispatch([&] { done.add(); });
  EXPECT_FALSE(pool.endThreadsWithin(10s, true)) << "the others end; the parked one is not waited for";
  EXPECT_EQ(done.count(), 20) << "what was queued ran first";
  EXPECT_FALSE(pool.endThreadsWithin(50ms)) << "the parked thread waits on";

  gate.set(true);
  EXPECT_TRUE(pool.endThreadsWithin(10s));
  EXPECT_EQ(done.count(), 21);
  EXPECT_EQ(pool.threadCount(), 0u);

  // A task that queues another while the pool ends: both run before it is empty.
  asynctest::Counter chained;
  pool.dispatch([&] {
    delay(20ms);
    pool.dispatch([&] { chained.add(); });
    chained.add();
  });
  EXPECT_TRUE(pool.endThreadsWithin(10s));
  EXPECT_EQ(chained.count(), 2);
  EXPECT_EQ(pool.threadCount(), 0u);
  // Called from one of its own tasks it cannot wait for itself.
  std::promise<bool> fromInside;
  pool.dispatch([&] { fromInside.set_value(pool.endThreadsWithin(1s)); });
  EXPECT_FALSE(fromInside.get_future().get());
}

namespace {
struct AnnouncedAtExit {
  ~AnnouncedAtExit() { std::fprintf(stderr, "destroyed\n"); }
};

// Exits with a process-wide object made after the pools' work: `parkForGood` leaves a task of
// the default pool waiting for good.
void exitAfterPoolWork(bool parkForGood) {
  asynctest::Counter ran;
  for (int i = 0; i < 8; ++i) Dispatchers::defaultDispatcher()->dispatch([&] { ran.add(); });
  ASSERT_TRUE(ran.awaitCount(8));
  static auto* never = new MutableStateStream<bool>(false);
  if (parkForGood) {
    Dispatchers::defaultDispatcher()->dispatch([&] {
      ran.add();
      never->waitUntil([](bool open) { return open; });
    });
    ASSERT_TRUE(ran.awaitCount(9));
  }
  static ProcessStatic<AnnouncedAtExit> object;
  std::exit(0);
}
}  // namespace

// At exit the pools' threads are ended when nothing of theirs waits, and the process-wide
// objects are then destroyed; a task parked for good keeps every one of them.
TEST(ElasticPoolDeathTest, AtExitTheObjectsGoOnlyOnceThePoolsThreadsHaveEnded) {
  // A child of its own, not a fork: a fork's pools would count the parent's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exitAfterPoolWork(false), testing::ExitedWithCode(0), "destroyed");
  EXPECT_EXIT(
      {
        exitAfterPoolWork(true);
        std::fprintf(stderr, "unreachable\n");
      },
      testing::ExitedWithCode(0), "^$");
}
