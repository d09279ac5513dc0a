// Context elements, races, completable results, keyed mutexes and conflation.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/async.hpp"
#include "test_support.hpp"

namespace platform::coordination_test {
namespace {

using namespace std::chrono_literals;

// Gives "none" where no element is installed under "k". The cast needs the stored type to be
// exactly std::string: an element installed as a plain "v" literal would make it throw
// std::bad_any_cast, which is why the tests wrap their values.
std::string elementK() {
  auto value = currentElement("k");
  return value.has_value() ? std::any_cast<std::string>(value) : "none";
}

using asynctest::UncaughtFailures;

// Sets a flag when a block's stack unwinds: its clean-up.
struct CleanUp {
  // Held by reference, so the flag must outlive the block; the tests declare it outside the task
  // that runs the race.
  std::atomic<bool>& done;
  ~CleanUp() { done = true; }
};

// Time here moves only through advanceBy(), so an hour's delay costs nothing and a block in one
// stays there until it is cancelled.
class OnVirtualClock : public ::testing::Test {
 protected:
  void TearDown() override {
    // Cancel comes before join: a block still in a virtual delay would never end by itself, as
    // nothing advances the clock any more. This also covers a test left early by a failed ASSERT.
    scope.cancel();
    scope.job()->join();
  }
  // Declared before the scope, whose initialiser reads it; members are initialised in declaration
  // order.
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  Scope scope = Scope::create(Job::Kind::Supervisor, nullptr, clock);
};

// --- context elements -------------------------------------------------------------------------

TEST(ContextElements, BlockInstallsShadowsAndStaysOutOfOuterScopes) {
  auto outer = Scope::create();
  auto scope = Scope::create();
  auto seen = scope.async([&] {
    std::vector<std::string> seen;
    withContextElement("k", std::string("v"), [&] {
      // A scope made on the block's own job, so the launched task inherits "v"; launching through
      // `outer` below gives "none" instead.
      seen.push_back(Scope(currentJob()).async(elementK).await());
      withContextElement("k", std::string("w"), [&] {
        seen.push_back(withChildScope([](Scope& child) { return child.async(elementK).await(); }));
      });
      // The inner block has ended, so its "w" no longer hides "v".
      seen.push_back(withChildScope([](Scope& child) { return child.async(elementK).await(); }));
      // Launched from the block, but it belongs to the outer scope.
      seen.push_back(outer.async(elementK).await());
    });
    // Read in the task itself after the block: the element must not stay behind on the caller.
    seen.push_back(elementK());
    return seen;
  });
  EXPECT_EQ(seen.await(), (std::vector<std::string>{"v", "w", "v", "none", "none"}));
  outer.cancel();
  scope.cancel();
}

TEST(ContextElements, OtherKeysAreInheritedAndTheBlockIsTheCallersChild) {
  auto scope = Scope::create();
  auto result = scope.async([] {
    return withContextElement("k", std::string("v"), [] {
      return withContextElement("other", 7, [] {
        return elementK() + "/" + std::to_string(std::any_cast<int>(currentElement("other")));
      });
    });
  });
  EXPECT_EQ(result.await(), "v/7");

  // Cancelling the caller cancels the block.
  CompletableDeferred<void> inBlock;
  auto blocked = scope.launch([&] {
    withContextElement("k", std::string("v"), [&] {
      inBlock.complete();
      delay(std::chrono::hours(1));
    });
  });
  // Makes sure the cancellation finds the task inside the block; cancelled earlier, it might never
  // have entered it and the test would prove nothing.
  inBlock.await();
  blocked->cancel("gone");
  blocked->join();
  EXPECT_TRUE(blocked->isCancelled());
  scope.cancel();
}

// --- race ---------------------------------------------------------------------------------------

using Race = OnVirtualClock;

TEST_F(Race, FirstToReturnWinsAfterTheLosersCleanUp) {
  std::atomic<bool> loserCleanedUp{false};
  auto result = scope.async([&] {
    auto winner = race<std::string>({
        [&] {
          CleanUp cleanUp{loserCleanedUp};
          delay(std::chrono::hours(1));
          return std::string("slow");
        },
        [] {
          delay(10ms);
          return std::string("A");
        },
    });
    EXPECT_TRUE(loserCleanedUp) << "returned before the loser had ended";
    return winner;
  });
  // Both delays must be registered before time moves. A delay begun after the advance would count
  // its 10ms from the new time, and with no further advance the race would never finish.
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  clock->advanceBy(10ms);
  auto winner = result.await();
  // The index is the block's position in the list: "A" comes from the second block, so 1.
  EXPECT_EQ(winner.index, 1u);
  EXPECT_EQ(winner.value, "A");
}

TEST_F(Race, AFailureBeforeAnyReturnIsRethrownAfterTheOthersEnd) {
  std::atomic<bool> otherCleanedUp{false};
  auto result = scope.async([&] {
    try {
      race<void>({
          [&] {
            CleanUp cleanUp{otherCleanedUp};
            delay(10ms);
          },
          [] {
            delay(5ms);
            throw std::runtime_error("X");
          },
      });
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(otherCleanedUp) << "rethrown before the other block had ended";
      return std::string(e.what());
    }
    return std::string("no failure");
  });
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  // At 5ms the second block throws while the first still has 5ms to go. The clock is not moved
  // again, so the first can only end by being cancelled, and the flag checked in the handler shows
  // that race() waited for that.
  clock->advanceBy(5ms);
  EXPECT_EQ(result.await(), "X");
}

TEST_F(Race, TheCallersCancellationWins) {
  std::atomic<bool> firstCleanedUp{false}, secondCleanedUp{false};
  auto seen = std::make_shared<std::string>();
  auto caller = scope.launch([&, seen] {
    try {
      race<int>({
          [&] {
            CleanUp cleanUp{firstCleanedUp};
            delay(std::chrono::hours(1));
            return 1;
          },
          [&] {
            CleanUp cleanUp{secondCleanedUp};
            delay(std::chrono::hours(1));
            return 2;
          },
      });
    } catch (const CancellationError& e) {
      *seen = e.what();
      // Checked in the handler, before the caller's own job has ended: both blocks must have
      // unwound by the time race() throws.
      EXPECT_TRUE(firstCleanedUp && secondCleanedUp);
      // Passed on so that the task ends by its cancellation and not as if it had returned
      // normally.
      throw;
    }
  });
  ASSERT_TRUE(clock->awaitPendingTimers(2));
  caller->cancel("caller gone");
  caller->join();
  EXPECT_EQ(*seen, "caller gone");
}

TEST(RaceOnThreads, OneWinnerWhenBlocksReturnInTheSameInstant) {
  UncaughtFailures uncaught;
  auto scope = Scope::create();
  for (int round = 0; round < 50; ++round) {
    auto winner = scope.async([] {
      return race<int>({[] { return 0; }, [] { return 1; }, [] { return 2; }, [] { return 3; }});
    }).await();
    ASSERT_LT(winner.index, 4u);
    // Block i returns i, so an index taken from one block and a value from another would show up
    // as a mismatch.
    EXPECT_EQ(winner.value, static_cast<int>(winner.index));
  }
  EXPECT_TRUE(uncaught.messages().empty());
  EXPECT_THROW(race<int>({}), IllegalArgumentError);
  scope.cancel();
}

// --- completable deferred ---------------------------------------------------------------------

TEST(CompletableDeferred, SettlesOnceAndEveryAwaiterGetsTheValue) {
  auto scope = Scope::create();
  CompletableDeferred<int> result;
  std::vector<Deferred<int>> awaiters;
  // Captured by value: copies of a CompletableDeferred share one outcome, so completing `result`
  // below settles what each task awaits. A task may begin its wait before or after that and must
  // get 1 either way.
  for (int i = 0; i < 3; ++i) awaiters.push_back(scope.async([result] { return result.await(); }));
  EXPECT_TRUE(result.complete(1));
  EXPECT_FALSE(result.complete(2));
  EXPECT_FALSE(result.completeExceptionally(std::make_exception_ptr(std::runtime_error("late"))));
  EXPECT_FALSE(result.cancel("late"));
  for (auto& awaiter : awaiters) EXPECT_EQ(awaiter.await(), 1);
  EXPECT_EQ(result.await(), 1);
  scope.cancel();
}

TEST(CompletableDeferred, AnAwaitersCancellationEndsOnlyItsOwnWait) {
  auto scope = Scope::create();
  CompletableDeferred<std::string> result;
  CompletableDeferred<void> waiting;
  auto cancelled = scope.async([&] {
    waiting.complete();
    return result.await();
  });
  waiting.await();
  cancelled.cancel("awaiter gone");
  // Joined through the job, since await() on the cancelled task would throw instead of just
  // waiting.
  cancelled.job()->join();
  EXPECT_TRUE(cancelled.job()->isCancelled());
  EXPECT_FALSE(result.isCompleted());

  auto later = scope.async([&] { return result.await(); });
  EXPECT_TRUE(result.complete("here"));
  EXPECT_EQ(later.await(), "here");
  scope.cancel();
}

TEST(CompletableDeferred, CancelAndFailureReachEveryAwaiterAndNothingIsUncaught) {
  UncaughtFailures uncaught;
  auto scope = Scope::create();
  CompletableDeferred<void> gone;
  std::vector<Deferred<std::string>> awaiters;
  for (int i = 0; i < 3; ++i) {
    // The handler turns the cancellation into an ordinary result, so the awaiting task itself
    // succeeds and the reason can be compared as a string.
    awaiters.push_back(scope.async([gone] {
      try {
        gone.await();
        return std::string("completed");
      } catch (const CancellationError& e) {
        return std::string(e.what());
      }
    }));
  }
  EXPECT_TRUE(gone.cancel("gone"));
  EXPECT_FALSE(gone.complete());
  for (auto& awaiter : awaiters) EXPECT_EQ(awaiter.await(), "gone");

  {
    // The inner block destroys both deferreds before the uncaught failures are checked, so a
    // report made on destruction of the one nobody awaited would be counted too.
    CompletableDeferred<int> failed;
    EXPECT_TRUE(failed.completeExceptionally(std::make_exception_ptr(std::runtime_error("broken"))));
    EXPECT_FALSE(failed.complete(3));
    // EXPECT_THROW checks only the type, so the statement compares the message itself and then
    // rethrows for the macro to see.
    EXPECT_THROW(
        try { failed.await(); } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "broken");
          throw;
        },
        std::runtime_error);
    CompletableDeferred<int> neverAwaited;
    neverAwaited.completeExceptionally(std::make_exception_ptr(std::runtime_error("unseen")));
  }
  EXPECT_TRUE(uncaught.messages().empty());
  scope.cancel();
}

TEST(CompletableDeferred, CancellingTheParentCancelsIt) {
  auto parent = Scope::create(Job::Kind::Normal);
  CompletableDeferred<int> result(parent.job());
  parent.cancel("parent gone");
  // There is no join before this check: the cancellation must have reached the deferred by the
  // time the parent's cancel() returns.
  EXPECT_TRUE(result.isCancelled());
  EXPECT_FALSE(result.complete(1));
  EXPECT_THROW(result.await(), CancellationError);
  parent.job()->join();
  EXPECT_TRUE(parent.job()->isCompleted());
}

// --- keyed mutex -------------------------------------------------------------------------------

TEST(KeyedMutex, SameKeyTakesTurnsOtherKeysRunAtOnceAndCancelledWaitersNeverHold) {
  auto scope = Scope::create();
  KeyedMutex<std::string> locks;
  std::mutex orderMutex;
  std::vector<std::string> order;
  auto record = [&](std::string what) {
    std::lock_guard lock(orderMutex);
    order.push_back(std::move(what));
  };
  CompletableDeferred<void> firstHolds, releaseFirst;

  auto first = scope.launch([&] {
    locks.withLock("a", [&] {
      record("a1 in");
      // Signalled while "a" is held, so the tasks launched after the wait below must queue behind
      // this one.
      firstHolds.complete();
      releaseFirst.await();
      record("a1 out");
    });
  });
  firstHolds.await();
  auto second = scope.launch([&] { locks.withLock("a", [&] { record("a2"); }); });
  std::atomic<bool> cancelledHeld{false};
  auto cancelled = scope.launch([&] { locks.withLock("a", [&] { cancelledHeld = true; }); });
  // Both wait for "a" (counted as soon as they ask), while "b" is free.
  ASSERT_TRUE(asynctest::eventually([&] { return locks.users("a") == 3; }));
  // Awaited while "a" is still held: if the keys shared one lock, this would never return. It also
  // fixes the place of "b" in the order, before "a1 out".
  scope.async([&] { locks.withLock("b", [&] { record("b"); }); }).await();
  cancelled->cancel();
  cancelled->join();
  // users() counts the holder and the waiters: three before the cancellation, two after it. The
  // lock is released only then, so the cancelled task leaves the queue while it is still waiting.
  ASSERT_TRUE(asynctest::eventually([&] { return locks.users("a") == 2; }));

  releaseFirst.complete();
  first->join();
  second->join();
  EXPECT_FALSE(cancelledHeld);
  EXPECT_EQ(order, (std::vector<std::string>{"a1 in", "b", "a1 out", "a2"}));
  // A key's entry goes with its last user, so the map does not grow with the keys ever used.
  EXPECT_EQ(locks.size(), 0u);
  scope.cancel();
}

TEST(KeyedMutex, NeverTwoHoldersOfOneKeyWhileEntriesComeAndGo) {
  auto scope = Scope::create();
  KeyedMutex<int> locks;
  // One counter per key, atomic so that the count stays exact even if two holders did overlap.
  std::atomic<int> inside[2] = {0, 0};
  std::atomic<bool> overlapped{false};
  // Bounds the loops on a slow machine: they stop early and the checks still hold for the rounds
  // that ran.
  auto until = std::chrono::steady_clock::now() + 5s;
  std::vector<std::shared_ptr<Job>> workers;
  for (int w = 0; w < 6; ++w) {
    workers.push_back(scope.launch([&, w] {
      for (int i = 0; i < 200 && std::chrono::steady_clock::now() < until; ++i) {
        // Each worker alternates between the keys, three workers on each in a given round: for i =
        // 0, workers 0, 2 and 4 take key 0 and the others key 1.
        int key = (w + i) % 2;
        locks.withLock(key, [&] {
          // The increment returns the new count, so anything but 1 means another holder is inside;
          // the yield before the decrement gives such an overlap time to show.
          if (++inside[key] != 1) overlapped = true;
          std::this_thread::yield();
          --inside[key];
        });
      }
    }));
  }
  // Waiters cancelled in the queue, some just as their turn comes.
  for (int i = 0; i < 100 && std::chrono::steady_clock::now() < until; ++i) {
    auto victim = scope.launch([&, i] {
      locks.withLock(i % 2, [&] {
        if (++inside[i % 2] != 1) overlapped = true;
        --inside[i % 2];
      });
    });
    victim->cancel();
  }
  for (auto& worker : workers) worker->join();
  // The victims' jobs are not kept, so they are waited for through the scope. They use this
  // function's locals by reference and may still hold an entry, which would upset the size check.
  scope.job()->joinChildren();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(locks.size(), 0u);
  scope.cancel();
}

// --- conflation --------------------------------------------------------------------------------

TEST(Conflate, BusyHandlerSeesOnlyTheNewestValueAndIsNeverCancelled) {
  auto scope = Scope::create();
  CompletableDeferred<void> handlingFirst, allSent;
  auto upstream = Flow<int>([&](const Flow<int>::Emit& emit) {
    emit(1);
    // Holds back 2 to 5 until the handler has 1; otherwise a later value could replace 1 before it
    // was seen.
    handlingFirst.await();
    for (int v = 2; v <= 5; ++v) emit(v);
    allSent.complete();
  });
  auto seen = scope.async([&] {
    std::vector<int> seen;
    bool cancelled = false;
    conflate(upstream).collect([&](const int& value) {
      seen.push_back(value);
      if (value == 1) {
        handlingFirst.complete();
        // Keeps the handler busy until the upstream has sent everything. If emit() waited for the
        // handler, the two would wait for each other for good; as it does not, 2, 3 and 4 are each
        // replaced and only 5 is left.
        allSent.await();
      }
      // Accumulated over the calls, so a cancellation of the handler's job seen in any of them is
      // still known at the end.
      cancelled = cancelled || isCurrentJobCancelled();
    });
    EXPECT_FALSE(cancelled);
    return seen;
  });
  EXPECT_EQ(seen.await(), (std::vector<int>{1, 5}));
  scope.cancel();
}

TEST(Conflate, EndsWithItsUpstreamAndPassesItsFailureOn) {
  auto scope = Scope::create();
  EXPECT_EQ(scope.async([] { return toList(conflate(flowOf<int>({}))); }).await(), std::vector<int>{});
  // The upstream ends right after its one emission; the pending 4 must still be delivered before
  // the flow ends.
  EXPECT_EQ(scope.async([] { return toList(conflate(flowOf<int>({4}))); }).await(), std::vector<int>{4});
  auto failing = Flow<int>([](const Flow<int>::Emit& emit) {
    emit(1);
    throw std::runtime_error("upstream broke");
  });
  auto result = scope.async([&] {
    try {
      // The collected list is dropped: only the failure matters here, and whether 1 was delivered
      // before it is left open.
      toList(conflate(failing));
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  });
  EXPECT_EQ(result.await(), "upstream broke");
  scope.cancel();
}

}  // namespace
}  // namespace platform::coordination_test
