/*
 * Exercises cancellation, failure and timeouts across scopes, jobs, deferreds, blocks and the
 * mutex. Most tests first bring their tasks to a known point, through a promise, a state stream, a
 * queue length or a count of pending timers, and only then cancel, fail or release them, so the
 * outcome does not hang on thread timing. Tasks write to locals of the test by reference, so a
 * test joins or awaits them before it reads the results. Virtual clocks and hand-drained
 * dispatchers stand in for real time and real threads where the order must be exact.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <future>

#include "platform/async/async.hpp"
#include "test_support.hpp"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Runs `body` in a task of `scope` and returns the message of the CancellationError it saw.
std::future<std::string> cancellationSeenBy(const Scope& scope, std::function<void()> body,
                                            std::promise<void>& started) {
  // Held by shared_ptr because a promise can only be moved, while the lambda stays copyable this
  // way.
  auto seen = std::make_shared<std::promise<std::string>>();
  auto future = seen->get_future();
  scope.launch([seen, body = std::move(body), &started] {
    // Signals that the task was entered, not that the wait inside `body` has begun. The promise is
    // the caller's and must outlive the task.
    started.set_value();
    try {
      body();
      // Differs from any cancel reason used here, so a wait that returns normally fails the
      // comparison instead of leaving the future unset.
      seen->set_value("finished without cancellation");
    } catch (const CancellationError& e) {
      seen->set_value(e.what());
      throw;
    }
  });
  return future;
}

}  // namespace

TEST(JobTree, CancellingAScopeWakesEveryKindOfWait) {
  auto clock = std::make_shared<VirtualClock>();
  auto scope = Scope::create(Job::Kind::Supervisor, nullptr, clock);
  Mutex heldMutex;
  heldMutex.lock();
  MutableStateStream<int> state(0);
  Channel<int> channel;
  // Lazy, so it first starts when the waiting task awaits it. Nobody advances the virtual clock,
  // so its hour never passes.
  auto never = scope.async([] { delay(std::chrono::hours(1)); return 1; }, Start::Lazy);

  std::vector<std::function<void()>> waits = {
      [] { delay(std::chrono::hours(1)); },
      [&] { heldMutex.lock(); },
      [&] { never.await(); },
      [&] { state.waitUntil([](int v) { return v == 42; }); },
      [&] { channel.receive(); },
      [&] { Scope::create().job()->join(); },
  };
  // Sized up front: tasks keep references to the elements, which a growing vector would move.
  std::vector<std::promise<void>> started(waits.size());
  std::vector<std::future<std::string>> seen;
  for (std::size_t i = 0; i < waits.size(); ++i) seen.push_back(cancellationSeenBy(scope, waits[i], started[i]));
  // Every body must be entered before the cancel, since a default-start task cancelled while
  // queued never runs and would report no message.
  for (auto& s : started) s.get_future().wait();

  scope.cancel("screen closed");
  for (auto& future : seen) {
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get(), "screen closed");
  }
  scope.job()->join();
  EXPECT_TRUE(scope.job()->isCompleted());
  heldMutex.unlock();
}

TEST(JobTree, SupervisorKeepsSiblingsNormalJobCancelsThem) {
  // The thrown "boom" has no awaiter, so a silent handler takes it; the default is put back at the
  // end.
  setUncaughtFailureHandler([](std::exception_ptr) {});
  for (auto kind : {Job::Kind::Supervisor, Job::Kind::Normal}) {
    auto scope = Scope::create(kind);
    std::promise<void> siblingStarted;
    auto sibling = scope.launch([&] {
      siblingStarted.set_value();
      delay(std::chrono::hours(1));
    });
    siblingStarted.get_future().wait();
    auto failing = scope.launch([] { throw std::runtime_error("boom"); });
    failing->join();
    EXPECT_TRUE(failing->isFailed());
    if (kind == Job::Kind::Supervisor) {
      EXPECT_TRUE(sibling->isActive());
      EXPECT_TRUE(scope.isActive());
      // Under a supervisor the sibling is still in its hour-long delay, so without this cancel the
      // join below would wait for it. A normal job has already been ended by the failure.
      scope.cancel();
    } else {
      sibling->join();
      EXPECT_TRUE(sibling->isCancelled());
      EXPECT_TRUE(scope.job()->isFailed());
    }
    scope.job()->join();
  }
  setUncaughtFailureHandler(nullptr);
}

// Both tasks sit in the manual dispatcher when the cancel comes. Draining skips the default one (0
// runs) but enters the atomic one, which counts itself (1 run) before `ensureActive` throws.
TEST(JobTree, TaskCancelledBeforeStartNeverRunsUnlessAtomic) {
  auto manual = std::make_shared<ManualDispatcher>();
  auto scope = Scope::create(Job::Kind::Supervisor, manual);
  std::atomic<int> defaultRan{0}, atomicRan{0};
  scope.launch([&] { ++defaultRan; });
  scope.launch([&] {
    ++atomicRan;
    ensureActive();
  }, Start::Atomic);
  scope.cancel();
  manual->drain();
  EXPECT_EQ(defaultRan, 0);
  EXPECT_EQ(atomicRan, 1);
  EXPECT_TRUE(scope.job()->isCompleted());
}

// A run loop that can go away: what it still holds is destroyed unrun, later posts are refused.
class VanishingDispatcher final : public Dispatcher {
 public:
  void dispatch(Task task) override {
    std::lock_guard lock(mutex_);
    if (gone_) throw std::runtime_error("The run loop is gone");
    tasks_.push_back(std::move(task));
  }
  void goAway() {
    // Declared before the lock so that it is destroyed after the unlock: destroying a task can end
    // its job and run other code, which must not meet a held `mutex_`.
    std::deque<Task> dropped;
    std::lock_guard lock(mutex_);
    gone_ = true;
    dropped.swap(tasks_);
  }

 private:
  std::mutex mutex_;
  std::deque<Task> tasks_;
  bool gone_ = false;
};

// Discarding a queued body ends its job as cancelled, while a dispatcher that throws on dispatch
// makes the job fail. The time limits turn a job that never ends into a test failure rather than a
// hang.
TEST(JobTree, ABodyItsDispatcherDiscardsOrRefusesEndsItsJob) {
  auto loop = std::make_shared<VanishingDispatcher>();
  auto scope = Scope::create(Job::Kind::Supervisor, loop);
  std::atomic<int> ran{0};
  auto queued = scope.launch([&] { ++ran; });
  auto atomic = scope.launch([&] { ++ran; }, Start::Atomic);
  loop->goAway();
  withTimeout(10s, [&] {
    queued->join();
    atomic->cancelAndJoin();
  });
  EXPECT_TRUE(queued->isCancelled());
  EXPECT_FALSE(queued->isFailed());
  EXPECT_TRUE(atomic->isCancelled());

  auto refused = scope.launch([&] { ++ran; });
  withTimeout(10s, [&] { refused->join(); });
  EXPECT_TRUE(refused->isFailed());
  EXPECT_THROW(withTimeout(10s, [&] { withDispatcher(loop, [&] { ++ran; }); }), std::runtime_error);
  EXPECT_EQ(ran.load(), 0);
}

TEST(Deferred, LazyRunsOnceForManyAwaitersAndSurvivesAnAwaiterCancel) {
  auto scope = Scope::create();
  std::atomic<int> runs{0};
  MutableStateStream<bool> release(false);
  auto deferred = scope.async([&] {
    ++runs;
    release.waitUntil([](bool v) { return v; });
    return 7;
  }, Start::Lazy);
  EXPECT_EQ(runs, 0);

  auto cancelledAwaiter = scope.launch([&] { deferred.await(); });
  std::vector<std::future<int>> results;
  for (int i = 0; i < 8; ++i) results.push_back(std::async(std::launch::async, [&] { return deferred.await(); }));
  ASSERT_TRUE(release.asStateStream().value() == false);
  // Cancelling an awaiter ends only its own wait; the shared body goes on, still held by
  // `release`.
  cancelledAwaiter->cancelAndJoin();
  EXPECT_FALSE(deferred.isCompleted());
  release.set(true);
  for (auto& r : results) EXPECT_EQ(r.get(), 7);
  EXPECT_EQ(runs, 1);
  scope.cancel();
}

TEST(Deferred, FailureReachesEveryAwaiter) {
  auto scope = Scope::create();
  auto deferred = scope.async([]() -> int { throw std::runtime_error("no data"); });
  for (int i = 0; i < 3; ++i) {
    try {
      // Each await rethrows the stored failure with its type and message, not just the first.
      deferred.await();
      FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "no data");
    }
  }
  EXPECT_TRUE(scope.isActive()) << "a supervisor scope survives a failed deferred";
}

TEST(Blocks, ChildScopeFailsFastAndRethrowsTheFailureNotTheCancellations) {
  std::atomic<bool> siblingCancelled{false};
  MutableStateStream<bool> siblingWaiting(false);
  try {
    withChildScope([&](Scope& scope) {
      scope.launch([&] {
        try {
          // Set inside the try, so the failure that this releases can only cancel the sibling
          // where the catch sees it.
          siblingWaiting.set(true);
          delay(std::chrono::hours(1));
        } catch (const CancellationError&) {
          siblingCancelled = true;
          throw;
        }
      });
      scope.launch([&] {
        siblingWaiting.waitUntil([](bool v) { return v; });
        throw std::logic_error("first failure");
      });
    });
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "first failure");
  }
  EXPECT_TRUE(siblingCancelled);
}

TEST(Blocks, TimeoutsOnTheVirtualClock) {
  auto clock = std::make_shared<VirtualClock>();
  auto scope = Scope::create(Job::Kind::Supervisor, nullptr, clock);
  auto timedOut = scope.async([] {
    return withTimeoutOrNull(100ms, [] {
      delay(1s);
      return 1;
    });
  });
  auto inTime = scope.async([] { return withTimeout(1s, [] { delay(100ms); return 2; }); });
  auto thrown = scope.async([] {
    try {
      withTimeout(50ms, [] { delay(1s); });
    } catch (const TimeoutError& e) {
      return std::string(e.what());
    }
    return std::string("no timeout");
  });
  // Each task waits on a time limit and a delay.
  ASSERT_TRUE(clock->awaitPendingTimers(6));
  clock->advanceBy(50ms);
  EXPECT_EQ(thrown.await(), "Timed out waiting for 50 ms");
  ASSERT_TRUE(clock->awaitPendingTimers(4));
  clock->advanceBy(50ms);
  EXPECT_EQ(timedOut.await(), std::nullopt);
  EXPECT_EQ(inTime.await(), 2);
  scope.cancel();
}

TEST(Blocks, NonCancellableSectionFinishesAndWithDispatcherRunsElsewhere) {
  auto scope = Scope::create();
  MutableStateStream<int> progress(0);
  auto job = scope.launch([&] {
    withNonCancellable([&] {
      progress.set(1);
      progress.waitUntil([](int v) { return v == 2; });  // not cancellable here
      progress.set(3);
    });
    ensureActive();
    progress.set(4);
  });
  // The job cannot move past 1 until this thread sets 2, so the cancel lands inside the protected
  // section. That section still reaches 3; `ensureActive` then throws, so 4 is never set.
  progress.waitUntil([](int v) { return v == 1; });
  job->cancel();
  progress.set(2);
  job->join();
  EXPECT_EQ(progress.value(), 3);

  auto io = Dispatchers::io();
  auto caller = std::this_thread::get_id();
  auto other = withDispatcher(io, [] { return std::this_thread::get_id(); });
  EXPECT_NE(other, caller);
  EXPECT_THROW(withDispatcher(io, []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
}

// The block runs under `owner` although a task of `caller` waits for it. Cancelling `owner`
// therefore ends that task as cancelled, while `caller` itself was not cancelled.
TEST(Blocks, WithScopeBelongsToTheOtherScope) {
  auto owner = Scope::create();
  auto caller = Scope::create();
  MutableStateStream<int> step(0);
  auto task = caller.launch([&] {
    withScope(owner, [&] {
      step.set(1);
      delay(std::chrono::hours(1));
    });
  });
  step.waitUntil([](int v) { return v == 1; });
  owner.cancel("owner gone");
  task->join();
  EXPECT_TRUE(task->isCancelled());
  caller.cancel();
}

TEST(MutexTest, FifoTryLockAndCancelledWaiterLeavesQueue) {
  Mutex mutex;
  ASSERT_TRUE(mutex.tryLock());
  // Not reentrant: a second try fails even on the thread that holds the lock.
  EXPECT_FALSE(mutex.tryLock());
  auto scope = Scope::create();
  std::vector<int> order;
  std::vector<std::shared_ptr<Job>> jobs;
  for (int i = 0; i < 4; ++i) {
    jobs.push_back(scope.launch([&, i] { mutex.withLock([&] { order.push_back(i); }); }));
    // Each waiter is queued before the next one asks.
    ASSERT_TRUE(asynctest::eventually([&] { return mutex.queueLength() == static_cast<std::size_t>(i + 1); }));
  }
  // Takes waiter 1 out of the middle of the queue, so 4 waiters become 3 and the unlock serves 0,
  // 2, 3.
  jobs[1]->cancelAndJoin();
  EXPECT_EQ(mutex.queueLength(), 3u);
  mutex.unlock();
  for (auto& job : jobs) job->join();
  EXPECT_EQ(order, (std::vector<int>{0, 2, 3}));
  EXPECT_FALSE(mutex.isLocked());
}

// `scope.join()` waits for the tasks, not for the scope's own job, so it returns with all 4 done
// and the scope still active for either kind.
TEST(JobTree, ScopeJoinWaitsForItsTasksWhileTheScopeStaysActive) {
  for (auto kind : {Job::Kind::Normal, Job::Kind::Supervisor}) {
    auto scope = Scope::create(kind);
    MutableStateStream<bool> go(false);
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i) {
      scope.launch([&] {
        go.waitUntil([](bool v) { return v; });
        ++done;
      });
    }
    auto joined = std::async(std::launch::async, [&] { scope.join(); });
    go.set(true);
    ASSERT_EQ(joined.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(done, 4);
    EXPECT_TRUE(scope.isActive());
    scope.cancel();
  }
}
