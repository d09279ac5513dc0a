/*
 * Moves the repository between foreground and background and checks the events, the refresh tasks
 * and the failures that follow. The repository is built over fixture callbacks and starts its
 * refreshes in the fixture's scope, so a test joins that scope before it reads results. Tests that
 * need a precise interleaving block the callbacks on deferreds and bound their own waits to ten
 * seconds, so that a missing signal fails instead of hanging. The last test drives the transition
 * sequencer alone, without the fixture.
 */
#include "shared/account/lifecycle/app_lifecycle_repo.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/core/errors.hpp"

namespace vorla::account::app_lifecycle_repo_test {
namespace {

using namespace std::chrono_literals;

// Keeps only event names and expects that no event carries parameters. The lock lets events be
// written and read from different threads.
class EventLog : public lumar::IAnalyticsService {
 public:
  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) override {
    std::lock_guard lock(mutex);
    names.push_back(name);
    EXPECT_FALSE(params.has_value());
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return names;
  }
  std::mutex mutex;
  std::vector<std::string> names;
};

// Waits (bounded) for a job to end.
void joinBounded(const std::shared_ptr<platform::Job>& job) {
  // The wait runs in a scope of its own, apart from the one under test. If the job does not end
  // within ten seconds, the timeout error comes out of await().
  platform::Scope::create().async([job] { platform::withTimeout(10s, [&] { job->join(); }); }).await();
}

class AppLifecycleTest : public ::testing::Test {
 protected:
  // Builds in the body, when all fields are initialised, because the repository already calls
  // followForeground while it is being constructed: the first test finds the count at 1 before any
  // transition.
  AppLifecycleTest() { build(analytics); }
  ~AppLifecycleTest() override { scope.job()->cancelAndJoin(); }

  // May be called again to replace the repository. The new one is complete before the old one is
  // destroyed, and both use the same scope.
  void build(std::shared_ptr<lumar::IAnalyticsService> events) {
    repo = std::make_unique<AppLifecycleRepo>(
        AppLifecycleRepo::Collaborators{.analytics = std::move(events),
                                        .refreshConversations = [this] { refreshConversations(); },
                                        .onRefreshFailure =
                                            [this](std::exception_ptr e) {
                                              // Refresh failures arrive from tasks, so the list is
                                              // locked here and in failureList(). An exception
                                              // without a message is stored as an empty string.
                                              std::lock_guard lock(mutex);
                                              failures.push_back(platform::messageOf(e).value_or(""));
                                            },
                                        .scope = scope,
                                        .replyInFlight = [] { return true; },
                                        .awaitReplies = [] { throw platform::IoError("offline"); },
                                        .refreshAccount = [this] { refreshAccount(); },
                                        .followForeground = [this](platform::StateStream<bool>) { ++followed; },
                                        .onLeftForeground = [this] { ++leftForeground; }});
  }
  std::vector<std::string> failureList() {
    std::lock_guard lock(mutex);
    return failures;
  }

  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<EventLog> analytics = std::make_shared<EventLog>();
  // Read through this at the moment of a refresh, so a test can assign them after the repository
  // has been built.
  std::function<void()> refreshConversations = [] {};
  std::function<void()> refreshAccount = [] {};
  std::mutex mutex;
  std::vector<std::string> failures;
  int followed = 0;
  int leftForeground = 0;
  // Declared last and so destroyed first: its destructor can still report a failure, which needs
  // the mutex and the list above.
  std::unique_ptr<AppLifecycleRepo> repo;
};

TEST_F(AppLifecycleTest, TransitionsAlternateStrictly) {
  EXPECT_EQ(followed, 1);
  std::atomic<int> refreshes = 0;
  refreshConversations = [&] { ++refreshes; };
  // The repository starts in the foreground, so this call writes no event and starts no refresh.
  // The count of 1 at the end belongs to the later return alone.
  repo->onForegrounded();  // already in the foreground
  EXPECT_TRUE(repo->foreground().value());
  repo->onBackgrounded();
  repo->onBackgrounded();
  EXPECT_EQ(analytics->snapshot(), std::vector<std::string>{"app_backgrounded"});
  EXPECT_EQ(leftForeground, 1);
  EXPECT_FALSE(repo->foreground().value());
  repo->onForegrounded();
  // The refresh runs as a task; without this wait its counter could still be 0.
  scope.join();
  EXPECT_EQ(analytics->snapshot(), (std::vector<std::string>{"app_backgrounded", "app_foregrounded"}));
  EXPECT_TRUE(repo->foreground().value());
  EXPECT_EQ(refreshes.load(), 1);
  EXPECT_TRUE(repo->hasReplyInFlight());
  // The awaitReplies callback throws "offline". The call returns normally all the same, and the
  // error goes to onRefreshFailure.
  repo->awaitBackgroundReplies();
  EXPECT_EQ(failureList(), std::vector<std::string>{"offline"});
}

TEST_F(AppLifecycleTest, ADepartureCancelsBothRefreshesUnreported) {
  platform::CompletableDeferred<void> bothStarted;
  std::atomic<int> started = 0, cancelled = 0;
  auto block = [&] {
    // Completes only if both refreshes are under way together. Run one after the other, the first
    // would block for good and the wait below would time out.
    if (++started == 2) bothStarted.complete();
    try {
      platform::CompletableDeferred<void>().await();
    } catch (const platform::CancellationError&) {
      ++cancelled;
      // Rethrown so that the task ends as cancelled; swallowing it would look like a refresh that
      // succeeded.
      throw;
    }
  };
  refreshConversations = block;
  refreshAccount = block;
  repo->onBackgrounded();
  repo->onForegrounded();
  platform::withTimeout(10s, [&] { bothStarted.await(); });
  repo->onBackgrounded();
  scope.join();
  EXPECT_EQ(cancelled.load(), 2);
  EXPECT_TRUE(failureList().empty());
}

TEST_F(AppLifecycleTest, AFailingAccountRefreshDoesNotStopConversations) {
  std::atomic<bool> conversations = false;
  // Only this failure is listed, and the conversation refresh still runs to its end.
  refreshAccount = [] { throw platform::IllegalStateError("account gone"); };
  refreshConversations = [&] { conversations = true; };
  repo->onBackgrounded();
  repo->onForegrounded();
  scope.join();
  EXPECT_TRUE(conversations.load());
  EXPECT_EQ(failureList(), std::vector<std::string>{"account gone"});
}

// The first task shrugs off its cancellation and is still busy when the second is waiting.
// Destroying the repository cancels the second, whose handler releases the first; the first joins
// the second and then throws "late".
TEST_F(AppLifecycleTest, DestructionWaitsForACancelledForegroundTaskStillFinishing) {
  platform::CompletableDeferred<void> firstStarted, secondWaiting, releaseFirst;
  std::atomic<int> accountRuns = 0, conversationRuns = 0;
  std::shared_ptr<platform::Job> secondTask;
  refreshAccount = [&] {
    if (++accountRuns != 1) return;
    // A backend call that does not stop halfway outlives the departure that cancelled it.
    platform::withNonCancellable([&] {
      firstStarted.complete();
      releaseFirst.await();
      // Makes the first task outlast the second, so waiting for the newest task alone would not be
      // enough. The pointer is set by then: the second stores it before it can release the first.
      secondTask->join();
    });
    throw platform::IllegalStateError("late");  // handed to onRefreshFailure through the repository
  };
  refreshConversations = [&] {
    if (++conversationRuns != 2) return;
    secondTask = platform::currentJob();
    secondWaiting.complete();
    try {
      platform::CompletableDeferred<void>().await();
    } catch (const platform::CancellationError&) {
      releaseFirst.complete();
      throw;
    }
  };
  repo->onBackgrounded();
  repo->onForegrounded();
  platform::withTimeout(10s, [&] { firstStarted.await(); });
  repo->onBackgrounded();
  repo->onForegrounded();
  platform::withTimeout(10s, [&] { secondWaiting.await(); });
  // The list is read right after this with no join in between, so the destructor itself must have
  // waited for "late" to be delivered.
  repo.reset();
  EXPECT_EQ(failureList(), std::vector<std::string>{"late"});
}

TEST_F(AppLifecycleTest, WorksWithoutAnalytics) {
  build(nullptr);
  repo->onBackgrounded();
  EXPECT_FALSE(repo->foreground().value());
  EXPECT_EQ(leftForeground, 1);
}

TEST(AppLifecycleTransitionSequencer, OnlyTheRunningAndTheNewestRun) {
  auto scope = platform::Scope::create();
  AppLifecycleTransitionSequencer sequencer(scope);
  platform::CompletableDeferred<void> running, release;
  std::mutex mutex;
  std::vector<int> ran;
  auto record = [&](int n) {
    // n is copied because the parameter is gone when the task runs; the mutex and the vector
    // outlive it.
    return [&, n] {
      std::lock_guard lock(mutex);
      ran.push_back(n);
    };
  };
  auto first = sequencer.enqueue([&] {
    running.complete();
    release.await();
    std::lock_guard lock(mutex);
    ran.push_back(0);
  });
  // The first task must already be running, or the following enqueues could displace it before it
  // starts.
  platform::withTimeout(10s, [&] { running.await(); });
  // While 0 runs, 1 waits, then 2 displaces 1 and 3 displaces 2. The result is {0, 3}, with the
  // handles of 1 and 2 cancelled.
  auto second = sequencer.enqueue(record(1));
  auto third = sequencer.enqueue(record(2));
  auto last = sequencer.enqueue(record(3));
  // Cancelling the running one's handle does not cut it off.
  first->cancel();
  release.complete();
  joinBounded(last);
  EXPECT_EQ(ran, (std::vector<int>{0, 3}));
  EXPECT_TRUE(second->isCancelled());
  EXPECT_TRUE(third->isCancelled());
  // Ends the scope before the locals that its tasks refer to go away.
  scope.job()->cancelAndJoin();
}

}  // namespace
}  // namespace vorla::account::app_lifecycle_repo_test
