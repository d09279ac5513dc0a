/*
 * Drives a promised-file delivery through its count, its arrivals and its time-out, and checks
 * what the stream yields and what is logged. Each test builds a Delivery, calls expect,
 * startTimeout and arrive in the order under test, and drains the stream to its end. Where the
 * time-out was started, the test joins its scope before reading the log. Time moves only when a
 * test advances the virtual clock, so the time-out costs no real waiting.
 */
#include "app/composer/promised_file_delivery.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/composer/intake_files.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/log/system_log.hpp"

namespace vorla::app::promised_file_delivery_test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A delivery whose time-out runs on a virtual clock, with the log captured.
struct Delivery {
  Delivery()
      : clock(std::make_shared<platform::VirtualClock>()),
        timeouts(platform::Scope::create(platform::Job::Kind::Supervisor, platform::Dispatchers::defaultDispatcher(), clock)),
        stream(std::make_shared<PromisedFileDelivery::Stream>(platform::kUnlimited)),
        delivery(PromisedFileDelivery::create(stream, attachmentsLogger(), timeouts)) {}
  ~Delivery() {
    // A join waits for the time-out job, and nothing advances the virtual clock at this point, so
    // a pending one has to be cancelled first.
    timeouts.cancel();
    timeouts.join();
  }

  // Everything the stream yields until it ends (bounded in real time).
  std::vector<std::filesystem::path> drain() {
    return platform::withTimeout(10s, [&] {
      // An empty receive marks the end of the stream; a stream left open runs into the 10-second
      // limit instead of blocking for good.
      std::vector<std::filesystem::path> urls;
      while (auto url = stream->receiveCatching()) urls.push_back(*url);
      return urls;
    });
  }
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    for (const auto& record : sink->records()) {
      // Subsystem and category are checked for each record here, so the tests compare message
      // texts alone.
      EXPECT_EQ(record.subsystem, "ai.vorlaapp.vorla.macos");
      EXPECT_EQ(record.category, "Attachments");
      lines.push_back(record.message);
    }
    return lines;
  }

  // Members are built in this order: the sink before its installer, and the clock, scope and
  // stream before the delivery that takes them. They go in reverse, so the log stays captured
  // until the delivery is gone.
  std::shared_ptr<platform::CapturingLogSink> sink = std::make_shared<platform::CapturingLogSink>();
  platform::ScopedLogSink scopedSink{sink};
  std::shared_ptr<platform::VirtualClock> clock;
  platform::Scope timeouts;
  std::shared_ptr<PromisedFileDelivery::Stream> stream;
  std::shared_ptr<PromisedFileDelivery> delivery;
};

TEST(PromisedFileDelivery, NoReceiversEndTheStreamAtOnceWithoutALogLineAndTheTimeOutIsCancelled) {
  Delivery d;
  d.delivery->expect(0);
  EXPECT_TRUE(d.delivery->isFinished());
  // The delivery is already over, so this must leave no timer behind: the join below returns
  // although the clock never moves.
  d.delivery->startTimeout(kPromisedFileTimeout);
  EXPECT_THAT(d.drain(), IsEmpty());
  d.timeouts.join();
  EXPECT_EQ(d.clock->pendingTimers(), 0u);
  EXPECT_THAT(d.logLines(), IsEmpty());
}

TEST(PromisedFileDelivery, FilesBeforeTheCountAreYieldedAndEndTheStreamWhenTheCountIsSet) {
  Delivery d;
  d.delivery->arrive(std::filesystem::path("/drop/a/one.pdf"));
  EXPECT_FALSE(d.delivery->isFinished()) << "no arrival completes a delivery before its count is known";
  d.delivery->arrive(std::filesystem::path("/drop/b/two.pdf"));
  // Both arrivals were counted before, so this call itself completes the delivery.
  d.delivery->expect(2);
  EXPECT_TRUE(d.delivery->isFinished());
  EXPECT_THAT(d.drain(), ElementsAre("/drop/a/one.pdf", "/drop/b/two.pdf"));
  EXPECT_THAT(d.logLines(), IsEmpty());
}

TEST(PromisedFileDelivery, TwoFailuresEndTheStreamAfterTheSecondWithOneLogLine) {
  Delivery d;
  d.delivery->expect(2);
  d.delivery->startTimeout(kPromisedFileTimeout);
  // An empty arrival is a failed file: it counts towards the two expected but puts nothing in the
  // stream.
  d.delivery->arrive(std::nullopt);
  EXPECT_FALSE(d.delivery->isFinished());
  d.delivery->arrive(std::nullopt);
  EXPECT_TRUE(d.delivery->isFinished());
  EXPECT_THAT(d.drain(), IsEmpty());
  d.timeouts.join();
  EXPECT_THAT(d.logLines(), ElementsAre("Left out promised files: 2 failed, timed out false"));
  // A second finish, a late time-out or a late file change nothing.
  d.delivery->finish(true);
  d.delivery->arrive(std::filesystem::path("/drop/late.pdf"));
  EXPECT_EQ(d.logLines().size(), 1u);
}

TEST(PromisedFileDelivery, AFileThatNeverArrivesEndsTheStreamAtTheTimeOutAndALateOneIsIgnored) {
  Delivery d;
  d.delivery->expect(3);
  d.delivery->startTimeout(kPromisedFileTimeout);
  d.delivery->arrive(std::filesystem::path("/drop/a/one.pdf"));
  d.delivery->arrive(std::filesystem::path("/drop/b/two.pdf"));
  // The time-out registers its timer on another dispatcher. Advancing before it is registered
  // would start its 60 seconds late, and the 59 + 1 steps below would not reach it.
  ASSERT_TRUE(d.clock->awaitPendingTimers(1));
  d.clock->advanceBy(59s);
  EXPECT_FALSE(d.delivery->isFinished());
  d.clock->advanceBy(1s);
  EXPECT_THAT(d.drain(), ElementsAre("/drop/a/one.pdf", "/drop/b/two.pdf"));
  d.timeouts.join();
  EXPECT_THAT(d.logLines(), ElementsAre("Left out promised files: 0 failed, timed out true"));

  // The stream has ended, so the third file is dropped and the failure adds no second log line.
  d.delivery->arrive(std::filesystem::path("/drop/c/three.pdf"));
  d.delivery->arrive(std::nullopt);
  EXPECT_EQ(d.stream->tryReceive(), std::nullopt);
  EXPECT_EQ(d.logLines().size(), 1u);
}

TEST(PromisedFileDelivery, EveryFileInTimeEndsTheStreamSilentlyAndTheTimeOutNeverFires) {
  Delivery d;
  d.delivery->expect(1);
  d.delivery->startTimeout(kPromisedFileTimeout);
  d.delivery->arrive(std::filesystem::path("/drop/a/one.pdf"));
  EXPECT_THAT(d.drain(), ElementsAre("/drop/a/one.pdf"));
  // Returns with the clock still at its start, which shows that the last arrival ended the
  // time-out; the full advance below then has nothing to fire.
  d.timeouts.join();
  d.clock->advanceBy(kPromisedFileTimeout);
  EXPECT_THAT(d.logLines(), IsEmpty());
}

}  // namespace
}  // namespace vorla::app::promised_file_delivery_test
