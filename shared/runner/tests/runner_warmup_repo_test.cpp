// Warm-ups of the runner host: one at a time, none within two minutes of the last success.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/async/dispatcher.hpp"
#include "platform/core/errors.hpp"
#include "shared/runner/client/runner_warmup_repo.hpp"

namespace vorla::runner::runner_warmup_repo_test {
namespace {

class RunnerWarmupRepoTest : public ::testing::Test {
 protected:
  std::shared_ptr<platform::ManualDispatcher> dispatcher = std::make_shared<platform::ManualDispatcher>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, dispatcher);
  std::int64_t nowMs = 1'000'000;
  int warmed = 0;
  bool failing = false;
  RunnerWarmupRepo repo{[this] {
                          ++warmed;
                          if (failing) throw std::runtime_error("host unreachable");
                        },
                        [this] { return nowMs; }, scope};
};

TEST_F(RunnerWarmupRepoTest, QuickCallsStartOneWarmUp) {
  repo.warm();
  repo.warm();
  EXPECT_EQ(dispatcher->pending(), 1u);
  dispatcher->drain();
  EXPECT_EQ(warmed, 1);
  repo.warm();
  EXPECT_EQ(dispatcher->pending(), 0u);
}

TEST_F(RunnerWarmupRepoTest, TheIntervalCountsFromTheStartOfTheLastSuccess) {
  repo.warm();
  nowMs += 5'000;  // the warm-up itself starts later; its start time is the call's
  dispatcher->drain();
  nowMs += 119'999 - 5'000;
  repo.warm();
  EXPECT_EQ(dispatcher->pending(), 0u);
  nowMs += 1;
  repo.warm();
  dispatcher->drain();
  EXPECT_EQ(warmed, 2);

  // A clock set back keeps skipping until it is past the recorded time again.
  nowMs -= 500'000;
  repo.warm();
  EXPECT_EQ(dispatcher->pending(), 0u);
}

TEST_F(RunnerWarmupRepoTest, AFailureIsSwallowedAndTheNextCallTriesAgain) {
  failing = true;
  repo.warm();
  dispatcher->drain();
  EXPECT_EQ(warmed, 1);
  failing = false;
  repo.warm();
  dispatcher->drain();
  EXPECT_EQ(warmed, 2);
  repo.warm();
  EXPECT_EQ(dispatcher->pending(), 0u);
}

TEST_F(RunnerWarmupRepoTest, ATaskOfACancelledScopeStillReleasesTheLock) {
  repo.warm();
  scope.cancel();  // before the queued task began: it still runs, and ends at once
  EXPECT_EQ(dispatcher->pending(), 1u);
  dispatcher->drain();
  EXPECT_EQ(warmed, 0);
  // The scope has ended: a task launched now still runs, ends at once without warming and
  // releases the lock, so no call is left holding it.
  repo.warm();
  repo.warm();  // the first one's task holds the lock: nothing more is queued
  EXPECT_EQ(dispatcher->pending(), 1u);
  dispatcher->drain();
  EXPECT_EQ(warmed, 0);
  repo.warm();
  EXPECT_EQ(dispatcher->pending(), 1u);
  dispatcher->drain();
  EXPECT_EQ(warmed, 0);
}

}  // namespace
}  // namespace vorla::runner::runner_warmup_repo_test
