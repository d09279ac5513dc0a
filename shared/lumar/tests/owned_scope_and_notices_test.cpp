/*
 * Checks two helpers: a coroutine scope whose owner ends its tasks, and a center that holds at
 * most one notice. The scope tests park tasks on state streams or queue them on a manual
 * dispatcher, then close, cancel or destroy the scope and look at how each job ended. The notice
 * tests use the ids returned by show and showAction to tell the current notice from replaced ones.
 * Streams captured by reference are declared where they outlive the tasks that use them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/async/async.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/notification/transient_notification_center.hpp"

namespace lumar::owned_scope_and_notices_test {
namespace {

using namespace std::chrono_literals;

// Parks until its job is cancelled; returns the cancellation message it saw.
std::string parkUntilCancelled(platform::MutableStateStream<int>& never) {
  try {
    // The tests leave this stream at 0, so the condition never holds and only cancellation ends
    // the wait.
    never.waitUntil([](int v) { return v < 0; });
  } catch (const platform::CancellationError& e) {
    // Catching the cancellation lets the task body go on and store the message; its job still ends
    // as cancelled.
    return e.what();
  }
  return "not cancelled";
}

TEST(OwnedCoroutineScope, CloseCancelsItsTasksButNotTheParent) {
  auto parent = platform::Scope::create(platform::Job::Kind::Supervisor);
  platform::MutableStateStream<int> never(0);
  platform::MutableStateStream<std::string> seen("");
  // Atomic start: the body runs (and sees the cancellation) even when cancelled before it started.
  auto parentTask = parent.launch([&] { seen.set(parkUntilCancelled(never)); }, platform::Start::Atomic);

  OwnedCoroutineScope owned(parent);
  platform::MutableStateStream<std::string> ownedSeen("");
  auto task = owned.scope().launch([&] { ownedSeen.set(parkUntilCancelled(never)); }, platform::Start::Atomic);
  owned.close();
  owned.close();  // harmless
  // Joining first guarantees that ownedSeen is written before it is read.
  task->join();
  EXPECT_TRUE(task->isCancelled());
  EXPECT_EQ(ownedSeen.value(), "Job was cancelled");
  EXPECT_TRUE(owned.isClosed());
  EXPECT_TRUE(parent.isActive());
  // Cancellation travels from parent to child, not back up or across to the parent's other tasks.
  EXPECT_TRUE(parentTask->isActive());

  // A task launched after close never runs.
  std::atomic<bool> ran{false};
  // Launching on a closed scope does not throw; it returns a job that can be joined but whose body
  // is skipped.
  auto late = owned.scope().launch([&] { ran = true; });
  late->join();
  EXPECT_FALSE(ran.load());

  // Also ends the parent's task before the locals it refers to go away.
  parent.cancel("parent done");
  parentTask->join();
  EXPECT_EQ(seen.value(), "parent done");
}

TEST(OwnedCoroutineScope, CancellingTheParentCancelsTheOwnedScope) {
  auto parent = platform::Scope::create(platform::Job::Kind::Supervisor);
  OwnedCoroutineScope owned(parent);
  platform::MutableStateStream<int> never(0);
  platform::MutableStateStream<std::string> seen("");
  auto task = owned.scope().launch([&] { seen.set(parkUntilCancelled(never)); }, platform::Start::Atomic);
  parent.cancel("parent gone");
  task->join();
  EXPECT_EQ(seen.value(), "parent gone");
  // close() was never called here; the parent's cancellation alone counts as closed, and its
  // message reaches the task unchanged.
  EXPECT_TRUE(owned.isClosed());
}

TEST(OwnedCoroutineScope, AFailingTaskLeavesItsSiblingsRunning) {
  // Takes the expected "boom" quietly. The handler is not tied to this scope, so it is reset at
  // the end to keep it from hiding failures in later tests.
  platform::setUncaughtFailureHandler([](std::exception_ptr) {});
  OwnedCoroutineScope owned;
  platform::MutableStateStream<int> gate(0);
  // The sibling waits for the gate, so once the failing task is joined it can only be inactive if
  // the failure spread to it.
  auto sibling = owned.scope().launch([&] { gate.waitUntil([](int v) { return v == 1; }); });
  auto failing = owned.scope().launch([] { throw std::runtime_error("boom"); });
  failing->join();
  EXPECT_TRUE(failing->isFailed());
  EXPECT_TRUE(sibling->isActive());
  EXPECT_FALSE(owned.isClosed());
  gate.set(1);
  sibling->join();
  EXPECT_TRUE(sibling->isCompletedNormally());
  platform::setUncaughtFailureHandler(nullptr);
}

TEST(OwnedCoroutineScope, UsesTheGivenDispatcherAndDestructionStopsTheTasks) {
  auto dispatcher = std::make_shared<platform::ManualDispatcher>();
  std::atomic<bool> ran{false};
  {
    // No parent job, only a dispatcher. A launch just queues the task; nothing runs until drain.
    OwnedCoroutineScope owned(OwnedCoroutineScope::ParentContext{nullptr, dispatcher});
    owned.scope().launch([&] { ran = true; });
    EXPECT_EQ(dispatcher->pending(), 1u);
    dispatcher->drain();
    EXPECT_TRUE(ran.load());
  }
  std::shared_ptr<platform::Job> task;
  platform::MutableStateStream<int> never(0);
  {
    OwnedCoroutineScope owned;
    task = owned.scope().launch([&] { parkUntilCancelled(never); });
  }  // closes and waits
  EXPECT_TRUE(task->isCompleted());
}

TEST(OwnedCoroutineScope, DestroyedOnMainWithATaskQueuedThereReturnsAtOnce) {
  // The destructor runs on the only thread that could run the queued task.
  auto main = std::make_shared<platform::ManualDispatcher>();
  std::atomic<bool> ran{false};
  std::shared_ptr<platform::Job> task;
  {
    OwnedCoroutineScope owned(OwnedCoroutineScope::ParentContext{nullptr, main});
    // Waiting for this task in the destructor would hang, because the thread that would drain the
    // queue is the one waiting. A task that has not started must therefore complete as soon as it
    // is cancelled.
    task = owned.scope().launch([&] { ran = true; });
    EXPECT_EQ(main->pending(), 1u);
  }
  EXPECT_TRUE(task->isCompleted());
  // Draining afterwards runs whatever is still queued, which must no longer include the task's
  // body.
  main->drain();
  EXPECT_FALSE(ran.load());
}

using Center = TransientNotificationCenter<std::string>;

TEST(TransientNotificationCenter, ShowReplacesTheCurrentNotice) {
  Center center;
  EXPECT_EQ(center.current().value(), nullptr);
  int actions = 0;
  std::string first = center.showAction("saved", "Undo", [&] { ++actions; });
  ASSERT_NE(center.current().value(), nullptr);
  EXPECT_EQ(center.current().value()->id(), first);
  EXPECT_EQ(center.current().value()->actionLabel(), "Undo");

  // Same text as the first notice but a new id, so content never identifies a notice.
  std::string second = center.show("saved");
  EXPECT_NE(first, second);
  EXPECT_EQ(center.current().value()->id(), second);
  EXPECT_EQ(center.current().value()->content(), "saved");
  EXPECT_EQ(center.current().value()->actionLabel(), std::nullopt);

  // A button still showing the old notice may send its id late; the stale id must neither run
  // "Undo" nor remove the new notice.
  EXPECT_FALSE(center.performAction(first));
  EXPECT_FALSE(center.dismiss(first));
  EXPECT_EQ(center.current().value()->id(), second);
  EXPECT_EQ(actions, 0);  // the replaced notice's action never runs
}

TEST(TransientNotificationCenter, PerformActionRemovesThenRunsOnce) {
  Center center;
  int actions = 0;
  Center::Notice seenDuringAction;
  // The notice is removed before its action runs, so an action may show a new notice without
  // losing it afterwards, and a second tap with the same id finds nothing to run.
  std::string id = center.showAction("deleted", "Undo", [&] {
    ++actions;
    seenDuringAction = center.current().value();
  });
  EXPECT_TRUE(center.performAction(id));
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(seenDuringAction, nullptr);
  EXPECT_FALSE(center.performAction(id));
  EXPECT_EQ(actions, 1);
}

TEST(TransientNotificationCenter, NoticeWithoutActionStaysOnPerformAction) {
  Center center;
  std::string id = center.show("hello");
  // False means no action ran, and the notice stays for the user to read or dismiss.
  EXPECT_FALSE(center.performAction(id));
  ASSERT_NE(center.current().value(), nullptr);
  EXPECT_EQ(center.current().value()->id(), id);
}

TEST(TransientNotificationCenter, DismissAndClear) {
  Center center;
  center.clear();  // nothing shown: no error
  EXPECT_EQ(center.current().value(), nullptr);

  std::string id = center.show("a");
  // An id that does not match leaves the notice in place, and repeating a successful dismiss gives
  // false, not an error.
  EXPECT_FALSE(center.dismiss("another"));
  EXPECT_TRUE(center.dismiss(id));
  EXPECT_FALSE(center.dismiss(id));
  EXPECT_EQ(center.current().value(), nullptr);

  center.showAction("b", "Open", [] {});
  center.clear();
  EXPECT_EQ(center.current().value(), nullptr);
}

TEST(TransientNotificationCenter, EqualContentIsAnotherNotice) {
  Center center;
  auto main = std::make_shared<platform::ManualDispatcher>();
  std::vector<std::string> seen;
  auto subscription = center.current().subscribe(main, [&](const Center::Notice& n) { seen.push_back(n ? n->id() : "none"); });
  // Draining after each step delivers one state before the next replaces it. Subscribing delivers
  // the current state as well, hence the leading "none"; equal text must not be taken for an
  // unchanged state.
  main->drain();
  std::string a = center.show("same");
  main->drain();
  std::string b = center.show("same");
  main->drain();
  EXPECT_EQ(seen, (std::vector<std::string>{"none", a, b}));
}

TEST(TransientNotificationCenter, FailingActionStillRemovedTheNotice) {
  Center center;
  std::string id = center.showAction("x", "Retry", [] { throw std::runtime_error("action failed"); });
  // The action's exception reaches the caller, but the notice is already gone, so trying again
  // takes a new notice.
  EXPECT_THROW(center.performAction(id), std::runtime_error);
  EXPECT_EQ(center.current().value(), nullptr);
}

}  // namespace
}  // namespace lumar::owned_scope_and_notices_test
