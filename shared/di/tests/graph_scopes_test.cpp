// Graph scopes, the ready-account stream and the notes step sets.
#include "shared/di/graph_scopes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "shared/di/common_module.hpp"

namespace vorla::di::graph_scopes_test {
namespace {

using namespace std::chrono_literals;
using model::account_access::Revoked;
using model::account_access::SpaceReady;
using model::account_access::Unavailable;

// Tests three separate pieces: the job tree handed out by GraphScopes, the account id stream made
// by accountReady, and the lists from notesReadySteps and notesPresentedSteps. The graph cases
// launch work in scopes of one graph and join it before reading job states, so the results do not
// rest on timing. The stream cases drive one AccountAccessRepo through transition and revoke, then
// wait, because the mapped value may arrive later on another thread. The step lists are checked by
// membership alone, so their order is free.
TEST(GraphScopesThreads, AFailingTaskEndsAloneAndCloseCancelsEveryScope) {
  GraphScopes graph(nullptr);
  auto first = graph.next();
  auto second = graph.next();
  EXPECT_NE(first.job(), second.job());
  EXPECT_EQ(first.job()->parent(), graph.graphJob());

  auto failing = first.launch([] { throw std::runtime_error("task failed"); });
  // The join returns normally even though the task threw; the exception shows up only as the job's
  // failed state.
  failing->join();
  EXPECT_TRUE(failing->isFailed());
  std::atomic<bool> siblingRan = false;
  // The join also keeps siblingRan, captured by reference, from being read before the task has
  // finished with it.
  first.launch([&] { siblingRan = true; })->join();
  EXPECT_TRUE(siblingRan);
  EXPECT_TRUE(first.isActive());
  EXPECT_TRUE(second.isActive());
  EXPECT_TRUE(graph.graphJob()->isActive());

  // A long task in the second scope is cancelled by close.
  std::latch started(1);
  auto waiting = second.launch([&] {
    started.count_down();
    // An hour is far beyond the length of a test run, so the join after close can return soon only
    // if cancellation wakes the delay.
    platform::delay(1h);
  });
  // Close must find the task already running. Without this wait the job could be cancelled before
  // its body began, and the interrupted delay would go untested.
  started.wait();
  graph.close();
  waiting->join();
  EXPECT_TRUE(waiting->isCancelled());
  EXPECT_TRUE(first.job()->isCancelled());

  // Born cancelled: work launched in it never runs.
  auto late = graph.next();
  EXPECT_TRUE(late.job()->isCancelled());
  std::atomic<bool> lateRan = false;
  late.launch([&] { lateRan = true; })->join();
  EXPECT_FALSE(lateRan);
  // The graph was already closed above, so this second closing has to be accepted. It then waits
  // for the jobs, which is why the graph job can be expected to be completed and not merely
  // cancelled.
  graph.closeAndJoin();
  EXPECT_TRUE(graph.graphJob()->isCompleted());
}

TEST(GraphScopesThreads, EndingReturnsWhatTheBuilderReturnsOverAChildOfTheGraph) {
  GraphScopes graph(platform::Dispatchers::defaultDispatcher());
  std::shared_ptr<platform::Job> seenParent;
  // The builder runs before ending returns, since its result is the return value; writing to
  // seenParent by reference is therefore fine.
  const int built = graph.ending([&](platform::Scope scope) {
    seenParent = scope.job()->parent();
    return 42;
  });
  EXPECT_EQ(built, 42);
  EXPECT_EQ(seenParent, graph.graphJob());
}

class AccountReadyThreads : public testing::Test {
 protected:
  static bool waitFor(const platform::StateStream<std::optional<std::string>>& stream,
                      const std::optional<std::string>& expected) {
    // A timeout gives an empty optional, so a value that never comes turns into false after ten
    // seconds instead of a hung test.
    return platform::withTimeoutOrNull(10s, [&] {
             stream.waitUntil([&](const std::optional<std::string>& v) { return v == expected; });
           }).has_value();
  }
  std::shared_ptr<account::AccountAccessRepo> access = std::make_shared<account::AccountAccessRepo>();
};

TEST_F(AccountReadyThreads, StartsFromTheStateAtTheCallAndFollowsItsChanges) {
  // The transition comes before accountReady, so the value read right after it, without waiting,
  // must come from the state the repository already held.
  access->transition(SpaceReady{"a", "device-1", "space-1"});
  auto ready = accountReady(access);
  EXPECT_EQ(ready.accountId.value(), std::optional<std::string>("a"));

  std::vector<std::optional<std::string>> seen;
  std::mutex mutex;
  // The callback runs on the dispatcher's threads, hence the mutex around seen.
  auto subscription = ready.accountId.subscribe(platform::Dispatchers::defaultDispatcher(),
                                                [&](const std::optional<std::string>& v) {
                                                  std::lock_guard lock(mutex);
                                                  seen.push_back(v);
                                                });
  // Each change is let through to the subscriber before the next: a subscriber is given the
  // last value again after a change and its undo that both came before its turn.
  const auto delivered = [&](const std::optional<std::string>& value) {
    // Polls for at least five seconds (5000 sleeps of 1 ms). The lock is released before each
    // sleep so that the callback can append.
    for (int i = 0; i < 5000; ++i) {
      {
        std::lock_guard lock(mutex);
        if (!seen.empty() && seen.back() == value) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  access->revoke();
  // Two waits are needed: the stream may hold the new value before the subscriber's callback has
  // recorded it.
  ASSERT_TRUE(waitFor(ready.accountId, std::nullopt));
  ASSERT_TRUE(delivered(std::nullopt));
  access->transition(SpaceReady{"a", "device-1", "space-1"});
  ASSERT_TRUE(waitFor(ready.accountId, "a"));
  ASSERT_TRUE(delivered("a"));
  // The same account with another device key is no change of the ready account.
  access->transition(SpaceReady{"a", "device-2", "space-1"});
  // At its fullest, seen reads a, none, a, none. If the change to device-2 had been published as
  // well, the list would hold a, a and the adjacent_find below would find it.
  access->transition(Unavailable{model::AccountAccessUnavailableReason::MISSING_KEY_MATERIAL});
  ASSERT_TRUE(waitFor(ready.accountId, std::nullopt));
  ASSERT_TRUE(delivered(std::nullopt));
  subscription = {};
  std::lock_guard lock(mutex);
  // Conflated delivery may skip a value, never repeat one.
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST_F(AccountReadyThreads, UnavailableAtTheCallStartsWithNoneThenFollowsWithoutACollector) {
  auto ready = accountReady(access);
  EXPECT_EQ(ready.accountId.value(), std::nullopt);
  access->transition(SpaceReady{"b", "device-1", "space-1"});
  EXPECT_TRUE(waitFor(ready.accountId, "b"));
}

TEST_F(AccountReadyThreads, AContainerThatAdoptedTheStreamsScopeReleasesItAtClose) {
  struct Holder {
    platform::StateStream<std::optional<std::string>> accountId;
  };
  auto module = platform::Module::create();
  module->single<account::IAccountAccessRepo>([this](platform::Container&) { return access; });
  module->single<Holder>(
      [](platform::Container& c) {
        auto ready = accountReady(c.get<account::IAccountAccessRepo>());
        // The container takes over the owner of the stream's scope. The local variable ready ends
        // with this factory, and Holder keeps only the stream, so the adoption is what ties the
        // running work to the container's life.
        c.adopt(ready.scopeOwner);
        return std::make_shared<Holder>(Holder{ready.accountId});
      },
      {}, true);
  auto container = platform::Container::create({module});
  {
    // The inner block drops the test's reference to the holder before the container is closed.
    auto holder = container->get<Holder>();
    access->transition(SpaceReady{"c", "device-1", "space-1"});
    EXPECT_TRUE(waitFor(holder->accountId, "c"));
  }
  container->close();
  // Nothing is left running or held once the container is closed (the leak checker agrees).
  access->revoke();
}

TEST(NotesSteps, LoginIsPresentedOnlyAndTheGateStepsAreInNeither) {
  using flowcoordinator::RootStep;
  auto in = [](const std::vector<RootStep>& steps, RootStep step) {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
  };
  for (RootStep step : {RootStep::MAIN, RootStep::CONNECTORS_FLOW, RootStep::AGENTS_FLOW, RootStep::SETTINGS_FLOW}) {
    EXPECT_TRUE(in(notesReadySteps(), step));
    EXPECT_TRUE(in(notesPresentedSteps(), step));
  }
  // Login is the one step here on which the two lists differ.
  EXPECT_TRUE(in(notesPresentedSteps(), RootStep::LOGIN_FLOW));
  EXPECT_FALSE(in(notesReadySteps(), RootStep::LOGIN_FLOW));
  for (RootStep step : {RootStep::LOADING, RootStep::ONBOARDING_FLOW, RootStep::LEGAL_UPDATE, RootStep::APP_UPDATE}) {
    EXPECT_FALSE(in(notesReadySteps(), step));
    EXPECT_FALSE(in(notesPresentedSteps(), step));
  }
  // Comparing addresses shows that both calls return the same module object, not two equal ones.
  EXPECT_EQ(&commonModule(), &commonModule());
}

}  // namespace
}  // namespace vorla::di::graph_scopes_test
