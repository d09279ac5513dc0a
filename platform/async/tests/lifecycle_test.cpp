// The edges of the job lifecycle: what cancel, join and completion guarantee when they race.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/async.hpp"
#include "test_support.hpp"

namespace platform::lifecycle_test {
namespace {

using namespace std::chrono_literals;

// Runs `iteration` until `count` runs or `bound` of real time, whichever comes first.
void stress(int count, std::chrono::milliseconds bound, const std::function<void(int)>& iteration) {
  auto until = std::chrono::steady_clock::now() + bound;
  for (int i = 0; i < count && std::chrono::steady_clock::now() < until; ++i) {
    iteration(i);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Joins `job` with a real-time bound; false when it has not completed by then.
bool joinsWithin(const std::shared_ptr<Job>& job, std::chrono::milliseconds bound = 10s) {
  return withTimeoutOrNull(bound, [&] {
           job->join();
           return true;
         })
      .has_value();
}

using asynctest::UncaughtFailures;

TEST(CancelHooks, RemovalWaitsWhileTheHookRunsOnAnotherThread) {
  // The hook stands for one that touches its owner (a transfer's handle): once removal has
  // returned, the owner is gone, so the hook must not be running any more.
  stress(20, 5s, [](int) {
    auto job = Job::create();
    std::atomic<bool> inHook{false}, removing{false}, removed{false}, sawRemoved{false};
    auto id = job->addCancelHook([&] {
      inHook = true;
      asynctest::eventually([&] { return removing.load(); });
      // A removal that does not wait returns meanwhile.
      asynctest::eventually([&] { return removed.load(); }, 5ms);
      sawRemoved = removed.load();
    });
    std::thread canceller([&] { job->cancel(); });
    ASSERT_TRUE(asynctest::eventually([&] { return inHook.load(); }));
    removing = true;
    job->removeCancelHook(id);
    removed = true;
    canceller.join();
    EXPECT_FALSE(sawRemoved);
  });
}

TEST(CancelHooks, RemovedHookNeverRunsAndAHookMayRemoveItself) {
  auto job = Job::create();
  int removedRuns = 0, selfRuns = 0;
  auto removed = job->addCancelHook([&] { ++removedRuns; });
  job->removeCancelHook(removed);
  std::uint64_t self = 0;
  self = job->addCancelHook([&] {
    ++selfRuns;
    job->removeCancelHook(self);
  });
  job->cancel();
  job->cancel();
  EXPECT_EQ(removedRuns, 0);
  EXPECT_EQ(selfRuns, 1);
  // A job that is no longer active takes no hook.
  int lateRuns = 0;
  job->removeCancelHook(job->addCancelHook([&] { ++lateRuns; }));
  EXPECT_EQ(lateRuns, 0);
}

TEST(JobLifecycle, LaunchRacingWithCancelAlwaysCompletesTheScope) {
  UncaughtFailures quiet;
  // One canceller thread, released by each round as the launches begin, so that the cancel
  // lands inside them as often as possible.
  std::atomic<int> round{0};
  std::atomic<int> cancelled{0};
  std::atomic<bool> stop{false};
  Scope* target = nullptr;
  std::thread canceller([&] {
    for (int r = 1;; ++r) {
      while (round.load() < r && !stop.load()) std::this_thread::yield();
      if (stop.load()) return;
      target->cancel();
      cancelled = r;
    }
  });
  stress(20000, 3s, [&](int i) {
    auto scope = Scope::create(i % 2 ? Job::Kind::Normal : Job::Kind::Supervisor);
    target = &scope;
    round = i + 1;
    auto lazy = scope.launch([] {}, Start::Lazy);
    auto deferred = scope.async([] { return 1; }, i % 3 == 0 ? Start::Lazy : Start::Default);
    auto failing = scope.async([]() -> int { throw std::runtime_error("held by the deferred"); });
    while (cancelled.load() < i + 1) std::this_thread::yield();
    ASSERT_TRUE(joinsWithin(scope.job())) << "iteration " << i;
    EXPECT_TRUE(lazy->isCompleted());
    EXPECT_TRUE(deferred.isCompleted());
  });
  stop = true;
  canceller.join();
}

TEST(JobLifecycle, JoinStartsALazyJob) {
  auto scope = Scope::create();
  std::atomic<bool> ran{false};
  auto job = scope.launch([&] { ran = true; }, Start::Lazy);
  ASSERT_TRUE(joinsWithin(job));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(job->isCompletedNormally());
}

TEST(JobLifecycle, AtomicTaskLaunchedIntoACancelledScopeIsAwaited) {
  stress(50, 5s, [](int) {
    std::atomic<bool> ran{false};
    withChildScope([&](Scope& scope) {
      scope.cancel();
      scope.launch([&ran] {
        // Long enough for a block that did not wait to have returned.
        asynctest::eventually([] { return false; }, 1ms);
        ran = true;
      }, Start::Atomic);
    });
    EXPECT_TRUE(ran);
  });
}

TEST(JobLifecycle, AtomicTaskLaunchedIntoACancelledScopeCompletesOnlyAfterItsBody) {
  // Cancelled with and without a running child, and a scope whose parent is cancelled.
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    auto manual = std::make_shared<ManualDispatcher>();
    auto root = Scope::create(Job::Kind::Supervisor, manual);
    auto scope = variant == 2 ? Scope::child(root.job()) : root;
    std::shared_ptr<Job> busy;
    if (variant == 1) busy = scope.launch([] {}, Start::Atomic);
    root.cancel();
    std::atomic<int> ran{0};
    std::atomic<bool> sawCancellation{false};
    auto atomic = scope.launch([&] {
      ++ran;
      sawCancellation = isCurrentJobCancelled();
    }, Start::Atomic);
    EXPECT_FALSE(atomic->isCompleted());
    EXPECT_TRUE(atomic->isCancelled());
    EXPECT_EQ(ran, 0);
    manual->drain();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(sawCancellation);
    EXPECT_TRUE(atomic->isCompleted());
    EXPECT_TRUE(root.job()->isCompleted());
  }
}

TEST(JobLifecycle, ChildScopeOfACancelledCallerWaitsForItsAtomicChild) {
  // The atomic task goes into the block's own scope, or into a scope below it that the
  // cancellation has already completed.
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested);
    auto scope = Scope::create();
    std::atomic<bool> started{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finishedWhenReturned{false};
    auto caller = scope.launch([&] {
      started = true;
      cancelled = asynctest::eventually([&] { return isCurrentJobCancelled(); });
      auto finished = std::make_unique<std::atomic<bool>>(false);
      try {
        withChildScope([&](Scope& child) {
          auto target = nested ? Scope::child(child.job()) : child;
          target.launch([&finished] {
            // Not a cancellation point: the body keeps using the block's state while it runs.
            std::this_thread::sleep_for(50ms);
            *finished = true;
          }, Start::Atomic);
        });
      } catch (const CancellationError&) {
      }
      finishedWhenReturned = finished->load();
      // Freed here: a body still running would now touch freed memory.
      finished.reset();
    });
    ASSERT_TRUE(asynctest::eventually([&] { return started.load(); }));
    caller->cancel();
    ASSERT_TRUE(joinsWithin(caller));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(finishedWhenReturned);
  }
}

TEST(JobLifecycle, CancelCompletesAQueuedTaskWithoutItsDispatcher) {
  // Nothing drains the dispatcher until the end: a single-threaded dispatcher whose thread is
  // the one cancelling must not be needed for the cancellation to complete.
  auto manual = std::make_shared<ManualDispatcher>();
  auto scope = Scope::create(Job::Kind::Supervisor, manual);
  std::atomic<int> ran{0};
  auto queued = scope.launch([&] { ++ran; });
  auto lazy = scope.launch([&] { ++ran; }, Start::Lazy);
  lazy->start();
  auto deferred = scope.async([&] { return ++ran; });
  auto atomic = scope.launch([&] { ++ran; }, Start::Atomic);
  scope.cancel();
  EXPECT_TRUE(queued->isCompleted());
  EXPECT_TRUE(lazy->isCompleted());
  EXPECT_TRUE(deferred.isCompleted());
  EXPECT_THROW(deferred.await(), CancellationError);
  // An atomic body is not dropped: its job waits for it.
  EXPECT_FALSE(atomic->isCompleted());
  EXPECT_FALSE(scope.job()->isCompleted());
  manual->drain();
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(atomic->isCompleted());
  EXPECT_TRUE(scope.job()->isCompleted());
}

TEST(JobLifecycle, WithDispatcherOnAStalledDispatcherReturnsOnCancel) {
  auto manual = std::make_shared<ManualDispatcher>();
  auto scope = Scope::create();
  std::atomic<bool> ran{false};
  auto caller = scope.launch([&] { withDispatcher(manual, [&] { ran = true; }); });
  ASSERT_TRUE(manual->awaitTask());
  scope.cancel();
  ASSERT_TRUE(joinsWithin(caller));
  manual->drain();
  EXPECT_FALSE(ran);
}

TEST(JobLifecycle, AFailureNobodyHearsIsReportedBeforeTheJoinReturns) {
  // The handler takes its time: a join that returned before the report would find it unheard.
  std::atomic<bool> reported{false};
  platform::setUncaughtFailureHandler([&](std::exception_ptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reported = true;
  });
  auto scope = Scope::create(Job::Kind::Normal);
  scope.launch([] { throw std::runtime_error("nobody hears this"); });
  ASSERT_TRUE(joinsWithin(scope.job()));
  EXPECT_TRUE(reported.load());
  platform::setUncaughtFailureHandler(nullptr);
}

TEST(JobLifecycle, ThrowingCompletionCallbackIsReportedAndTheRestGoOn) {
  UncaughtFailures failures;
  auto scope = Scope::create(Job::Kind::Normal);
  auto job = Job::create(scope.job());
  bool laterRan = false;
  job->invokeOnCompletion([] { throw std::runtime_error("callback failed"); });
  job->invokeOnCompletion([&] { laterRan = true; });
  EXPECT_NO_THROW(job->cancel());
  EXPECT_TRUE(laterRan);
  EXPECT_TRUE(job->isCompleted());
  EXPECT_EQ(scope.job()->activeChildren(), 0u);  // the parent heard of it
  scope.cancel();
  EXPECT_TRUE(scope.job()->isCompleted());
  // Registered after completion: runs at once, and a throw is reported the same way.
  EXPECT_NO_THROW(job->invokeOnCompletion([] { throw std::runtime_error("late callback failed"); }));
  EXPECT_EQ(failures.messages(), (std::vector<std::string>{"callback failed", "late callback failed"}));
}

TEST(JobLifecycle, ThrowingCompletionCallbackOnTheTimerThread) {
  UncaughtFailures failures;
  auto scope = Scope::create();
  auto result = scope.async([] {
    return withTimeoutOrNull(1ms, [] {
      // Completes when the timer cancels the block, on the timer's thread.
      auto watched = Job::create(currentJob());
      watched->invokeOnCompletion([] { throw std::runtime_error("callback failed"); });
      delay(1h);
      return 1;
    });
  });
  EXPECT_EQ(result.await(), std::nullopt);
  EXPECT_EQ(failures.messages(), (std::vector<std::string>{"callback failed"}));
}

TEST(Blocks, AFinishedResultWinsOverALateTimer) {
  auto clock = std::make_shared<VirtualClock>();
  auto scope = Scope::create(Job::Kind::Supervisor, nullptr, clock);
  auto finished = scope.async([&] {
    return withTimeoutOrNull(1s, [&] {
      // The time runs out as the block returns: the timer fires before it can be cancelled.
      clock->advanceBy(2s);
      return 7;
    });
  });
  EXPECT_EQ(finished.await(), std::optional<int>(7));
  auto timedOut = scope.async([] { return withTimeoutOrNull(1s, [] { delay(2s); return 7; }); });
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  clock->advanceBy(1s);
  EXPECT_EQ(timedOut.await(), std::nullopt);
}

TEST(MainNeverWaitsForItself, CancellingOnMainDropsWhatIsQueuedThere) {
  auto main = std::make_shared<ManualDispatcher>();
  // A subscription delivering on main, cancelled on main with a delivery queued.
  MutableStateStream<int> state(1);
  std::vector<int> delivered;
  auto subscription = state.subscribe(main, [&](const int& v) { delivered.push_back(v); });
  ASSERT_EQ(main->pending(), 1u);
  subscription.cancel();
  // A root scope on main, cancelled and joined on main with a task queued.
  auto scope = Scope::create(Job::Kind::Supervisor, main);
  std::atomic<bool> ran{false};
  scope.launch([&] { ran = true; });
  scope.job()->cancelAndJoin();
  main->drain();
  EXPECT_TRUE(delivered.empty());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace platform::lifecycle_test
