/*
 * Checks a set of declined items that hides an item at once and runs the matching action
 * afterwards as a task. The outcome of the action decides whether the item stays hidden or comes
 * back, and whether a failure is reported. Most tests queue the task on a manual dispatcher and
 * drain it, which separates the state before the action from the state after it. The last test
 * uses real threads to show that changes to the shared set do not overwrite one another.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/sharedviewmodel/notes/declines.hpp"

namespace vorla::sharedviewmodel::declines_test {
namespace {

using declined::CancelledEvent;
using declined::Note;
using declined::Proposal;
using declined::Update;

// The actions run on a dispatcher the test drains, so each step can be seen.
class DeclinesTest : public ::testing::Test {
 protected:
  // Cancelling alone leaves tasks queued on the manual dispatcher. The drain lets them end while
  // the members they refer to still exist.
  ~DeclinesTest() override {
    scope.cancel();
    main->drain();
  }

  // Declared before the scope and declines, so it is destroyed after both.
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, main);
  Declines declines{scope};
  int failures = 0;
  int runs = 0;

  std::function<void()> countFailure() {
    return [this] { ++failures; };
  }
};

TEST_F(DeclinesTest, AnItemIsHiddenBeforeItsActionRunsAndStaysWhenTheActionSucceeds) {
  const Declined item = Proposal{"p1"};
  declines.decline(item, countFailure(), [&] {
    ++runs;
    // Runs inside the action, so it shows that the item is hidden during the action and not just
    // around it.
    EXPECT_TRUE(declines.isDeclined(item));
    return true;
  });
  EXPECT_TRUE(declines.isDeclined(item));
  EXPECT_EQ(declines.declined().value(), std::set<Declined>{item});
  // Nothing has been drained yet: hiding happens in the call itself, the action later.
  EXPECT_EQ(runs, 0);

  main->drain();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(declines.isDeclined(item));
  EXPECT_EQ(failures, 0);
}

TEST_F(DeclinesTest, AnActionThatDidNothingOrFailedBringsTheItemBackAndOnlyAFailureIsReported) {
  struct Case {
    const char* name;
    std::function<bool()> action;
    int failures;
  };
  const Case cases[] = {
      {"did nothing", [] { return false; }, 0},
      {"failed", []() -> bool { throw platform::IllegalStateError("write failed"); }, 1},
      // A cancellation the task did not suffer itself is a failure like any other.
      {"a foreign cancellation", []() -> bool { throw platform::CancellationError("closed elsewhere"); }, 1},
  };
  for (const auto& c : cases) {
    failures = 0;
    // The case name serves as the id, so an item left behind by one case could not affect the
    // next.
    const Declined item = Update{c.name};
    declines.decline(item, countFailure(), c.action);
    EXPECT_TRUE(declines.isDeclined(item)) << c.name;
    main->drain();
    EXPECT_FALSE(declines.isDeclined(item)) << c.name;
    EXPECT_EQ(failures, c.failures) << c.name;
  }
}

TEST_F(DeclinesTest, ACancelledTaskLeavesTheItemHidden) {
  const Declined item = Note{"s/n1"};
  declines.decline(item, countFailure(), [&]() -> bool {
    // The action cancels its own scope, so ensureActive throws and the return below is not
    // reached. Unlike a CancellationError thrown while the task is active, this neither brings the
    // item back nor counts as a failure.
    scope.cancel();
    platform::ensureActive();
    return false;
  });
  main->drain();
  EXPECT_TRUE(declines.isDeclined(item));
  EXPECT_EQ(failures, 0);
}

TEST_F(DeclinesTest, DecliningADeclinedItemStartsNoSecondTask) {
  const Declined item = Note{"s/n1"};
  auto failing = [&]() -> bool {
    ++runs;
    throw platform::IllegalStateError("write failed");
  };
  declines.decline(item, countFailure(), failing);
  // The item is already in the set, so this call queues nothing. A second task would make both
  // counters 2 after the drain.
  declines.decline(item, countFailure(), failing);
  // add reports whether the item was new, and here it is still hidden by the first call.
  EXPECT_FALSE(declines.add(item));
  main->drain();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(main->pending(), 0u);
}

TEST_F(DeclinesTest, CasesWithTheSameIdAreDifferentItems) {
  EXPECT_TRUE(declines.add(CancelledEvent{"s/n1"}));
  EXPECT_FALSE(declines.add(CancelledEvent{"s/n1"}));
  EXPECT_TRUE(declines.isDeclined(CancelledEvent{"s/n1"}));
  // The kind of item is part of its identity, so hiding a cancelled event leaves a note with the
  // same row id visible.
  EXPECT_FALSE(declines.isDeclined(Note{"s/n1"}));
  EXPECT_FALSE(declines.isDeclined(CancelledEvent{"s/n2"}));
  EXPECT_FALSE(declines.isDeclined(Update{"s/n1"}));
  // A direct addition starts no task.
  EXPECT_EQ(main->pending(), 0u);

  declines.decline(Note{"s/n1"}, countFailure(), [] { return true; });
  main->drain();
  EXPECT_EQ(declines.declined().value(), (std::set<Declined>{CancelledEvent{"s/n1"}, Note{"s/n1"}}));
  // The ids are equal, so the kind alone decides the order in the set: the note is printed first
  // although it was added second.
  EXPECT_EQ(platform::toText(declines.declined().value()), "[Note(rowId=s/n1), CancelledEvent(rowId=s/n1)]");
  EXPECT_EQ(platform::toText(Declined{Update{"u"}}), "Update(id=u)");
  EXPECT_EQ(platform::toText(Declined{Proposal{"p"}}), "Proposal(id=p)");
}

// Additions and removals from many threads at once: none is lost.
TEST(DeclinesThreads, ConcurrentChangesOfTheSetAreNeverLost) {
  platform::Scope scope = platform::Scope::create();
  Declines declines(scope);
  constexpr int kThreads = 8;
  constexpr int kItems = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kItems; ++i) {
        // Thread and index together make the id unique, for example "3-17", so no two threads
        // decline the same item.
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        declines.add(CancelledEvent{id});
        // Every odd action does nothing, so its item comes back out of the set.
        declines.decline(Proposal{id}, [&] { ++failures; }, [i] { return i % 2 == 0; });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Joined without cancelling first, because a cancelled action would leave its item hidden and
  // spoil the count. The threads are joined before that, so no new task can start by now.
  scope.join();

  const auto set = declines.declined().value();
  // All 8 * 50 = 400 events stay, and of the 400 proposals the 200 with an even index, which makes
  // 600.
  EXPECT_EQ(set.size(), static_cast<std::size_t>(kThreads * kItems + kThreads * kItems / 2));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kItems; ++i) {
      const std::string id = std::to_string(t) + "-" + std::to_string(i);
      EXPECT_TRUE(set.contains(CancelledEvent{id})) << id;
      EXPECT_EQ(set.contains(Proposal{id}), i % 2 == 0) << id;
    }
  }
  EXPECT_EQ(failures.load(), 0);
  scope.cancel();
}

}  // namespace
}  // namespace vorla::sharedviewmodel::declines_test
