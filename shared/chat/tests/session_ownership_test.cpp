// The owner check and the title watch after a reviewed shared reply.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/chat/runner/session_ownership.hpp"

namespace vorla::chat::session_ownership_test {
namespace {

using namespace std::chrono_literals;

// Separates two ways of losing ownership. While the callback says no, requireOwner fails but can
// succeed again later; after markOwnerChanged the failure stays, even though the callback would
// say yes.
TEST(SessionOwnershipTest, FailsAfterDisconnectWithoutAskingAndWhileNotCurrent) {
  int asked = 0;
  bool current = true;
  SessionOwnership ownership([&] {
    ++asked;
    return current;
  });
  EXPECT_NO_THROW(ownership.requireOwner());
  current = false;
  EXPECT_THROW(ownership.requireOwner(), platform::IllegalStateError);
  current = true;
  ownership.markOwnerChanged();
  // Reset so that the count covers just the check after the change. It must remain zero, which
  // proves that the callback is no longer asked.
  asked = 0;
  try {
    // check() hands out a callable, and the failure comes from calling it.
    ownership.check()();
    FAIL();
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Conversation owner changed");
  }
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(ownership.ownerChanged().value());
}

// Only the progress stream matters to the watch; every stream waits until released.
class StreamingExecution : public IRunnerChatExecution {
 public:
  runner::RunnerCommandReceipt submit(const std::string&, std::int64_t, const std::string&, const std::string&,
                                      const std::vector<runner::RunnerAttachment>&, const std::vector<std::string>&,
                                      const std::vector<std::string>&, const std::optional<model::AnsweredNotePart>&,
                                      const std::vector<runner::RunnerStoredMention>&) override {
    return {};
  }
  runner::RunnerCommandReceipt review(const std::string&, const runner::RunnerTurnView&,
                                      runner::RunnerPendingAction) override {
    return {};
  }
  runner::RunnerCommandReceipt retry(const std::string&, const std::string&, std::int64_t) override { return {}; }
  runner::RunnerCommandReceipt retryPending(const std::string&, const std::optional<std::string>&) override {
    return {};
  }
  std::optional<runner::RunnerPendingCommand> pendingCommand(const std::string&) override { return {}; }
  void prepare(const std::string&) override {}
  std::string retitle(const std::string&) override { return ""; }
  runner::Json turnTrace(const std::string&, const std::string&) override { return {}; }
  std::int64_t moveToFamily(const std::string&) override { return 0; }
  void answerDeviceRequest(const std::string&, const std::string&, const std::string&,
                           const std::optional<model::GeographicLocation>&) override {}
  runner::RunnerProgress progress(const std::string&, const std::string&,
                                  const std::optional<runner::RunnerProgressCursor>&) override {
    return {};
  }
  platform::Flow<runner::RunnerProgress> progressUpdates(const std::string&, const std::string& turnId,
                                                         const std::optional<runner::RunnerProgressCursor>&,
                                                         TitleCallback onTitle) override {
    // Copies the turn id and the title callback, since the flow runs after this call has returned.
    // It emits one progress value, then either throws the set failure or waits, and reports the
    // title last.
    return platform::Flow<runner::RunnerProgress>([this, turnId, onTitle](const auto& emit) {
      emit(runner::RunnerProgress{});
      if (failure) std::rethrow_exception(failure);
      release.await();
      onTitle("Title of " + turnId);
    });
  }

  // Read after the first value is emitted, so a failing stream breaks in the middle rather than at
  // its start.
  std::exception_ptr failure;
  // Shared by all streams: completing it once lets each waiting one continue.
  platform::CompletableDeferred<void> release;
};

class TitleWatchTest : public ::testing::Test {
 protected:
  // Streams may still be waiting on release when a test ends. Cancelling and then joining here,
  // before the members are destroyed, keeps a running watch from touching them afterwards.
  ~TitleWatchTest() override {
    scope.cancel();
    scope.join();
  }
  // Copies under the lock because titles are appended from the watch's callback, which may run on
  // another thread.
  std::vector<std::string> applied() {
    std::lock_guard lock(mutex);
    return titles;
  }

  // The declaration order matters: the scope is built with this clock, and the watch, which comes
  // last, uses the scope, the execution and the conversation.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<StreamingExecution> execution = std::make_shared<StreamingExecution>();
  platform::MutableStateStream<std::optional<std::string>> conversation{std::string("conv")};
  std::mutex mutex;
  std::vector<std::string> titles;
  TitleWatch watch{scope, execution, conversation.asStateStream(), [this](const std::string& id, const std::string& title) {
                     std::lock_guard lock(mutex);
                     titles.push_back(id + ": " + title);
                   }};
};

// A new watch replaces the one before it, so a late title of an older turn cannot overwrite the
// newer one.
TEST_F(TitleWatchTest, AppliesTheTitleOfTheLatestWatchOnly) {
  watch.watchTitle("first");
  auto first = watch.job();
  watch.watchTitle("second");
  // Waits for the first watch to end before the streams are released. Without this its title could
  // still arrive and the test would depend on timing.
  first->join();
  EXPECT_TRUE(first->isCancelled());
  execution->release.complete();
  watch.job()->join();
  EXPECT_THAT(applied(), ::testing::ElementsAre("conv: Title of second"));

  // No conversation shown: nothing starts and the finished watch stays.
  const auto last = watch.job();
  // The job is compared by identity, so a new watch that ended at once would be noticed too.
  conversation.set(std::nullopt);
  watch.watchTitle("third");
  EXPECT_EQ(watch.job(), last);
}

TEST_F(TitleWatchTest, EndsQuietlyAfterTheLimitOrAFailure) {
  watch.watchTitle("slow");
  // Waits until the limit's timer is set. If the clock moved earlier, the limit would start from
  // the later time and the two steps below would not reach it.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  // Checks the limit on both sides: the watch is still active at 44,999 ms and ends one
  // millisecond later, at 45,000.
  clock->advanceBy(44'999ms);
  EXPECT_TRUE(watch.job()->isActive());
  clock->advanceBy(1ms);
  watch.job()->join();
  // Reaching the limit counts as a normal end, in contrast to a replaced watch, whose job is
  // cancelled.
  EXPECT_TRUE(watch.job()->isCompletedNormally());

  // Set before the next watch starts, so its stream sees it. The error must stay inside the watch
  // and not surface through its job.
  execution->failure = std::make_exception_ptr(platform::IllegalStateError("Conversation owner changed"));
  watch.watchTitle("failing");
  watch.job()->join();
  EXPECT_TRUE(watch.job()->isCompletedNormally());
  // Covers both halves of the test: neither the timed-out watch nor the failed one may apply a
  // title.
  EXPECT_TRUE(applied().empty());
}

}  // namespace
}  // namespace vorla::chat::session_ownership_test
