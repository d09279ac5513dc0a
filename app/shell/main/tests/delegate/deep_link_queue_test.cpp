/*
 * Checks what happens to links that reach a MacAppDelegate before it has a handler, and to those
 * that come after releaseQueuedDeepLinks installs one. A test feeds links through handleDeepLink,
 * releases the queue, then compares three things: the delivered URLs, what pendingDeepLinks still
 * holds, and the captured log lines. The environment, the log sink and the clock come from the
 * shared fixture, and time is not advanced here.
 */
#include "app/shell/main/mac_app_delegate.hpp"

#include <gtest/gtest.h>

#include "app/shell/main/tests/delegate/delegate_testing.hpp"

#include <memory>

namespace vorla::app::deep_link_queue_test {
namespace {

using platform::LogLevel;
using platform::LogRecord;

// DelegateFixture is a base class, so the members that environment() binds to exist before
// delegate is built and outlive it.
class DeepLinkQueueTest : public ::testing::Test, public delegatetest::DelegateFixture {
 protected:
  std::vector<std::string> deliveringLines() const {
    std::vector<std::string> lines;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    for (const auto& record : log->records()) {
      if (record.message.rfind("Delivering", 0) == 0) lines.push_back(record.message);
    }
    return lines;
  }

  MacAppDelegate delegate{environment()};
  std::vector<std::string> delivered;
  MacAppDelegate::DeepLinkHandler deliver = [this](const std::string& url) { delivered.push_back(url); };
};

TEST_F(DeepLinkQueueTest, NoQueuedLinksWritesNoLineAndDeliversNothing) {
  releaseQueuedDeepLinks(delegate, deliver);
  EXPECT_TRUE(delivered.empty());
  EXPECT_TRUE(deliveringLines().empty());
  // Releasing an empty queue still installs the handler.
  EXPECT_TRUE(delegate.hasDeepLinkHandler());
}

TEST_F(DeepLinkQueueTest, QueuedLinksAreDeliveredOnceEachInOrderThenLaterOnesGoThroughTheHandler) {
  delegate.handleDeepLink("vorla://chat/1");
  delegate.handleDeepLink("vorla://chat/2");
  // chat/2 came in between, so this is a repeat of a queued link, not of the latest one.
  delegate.handleDeepLink("vorla://chat/1");  // already queued
  delegate.handleDeepLink("vorla://chat/3");
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(delegate.pendingDeepLinks(),
            (std::vector<std::string>{"vorla://chat/1", "vorla://chat/2", "vorla://chat/3"}));

  releaseQueuedDeepLinks(delegate, deliver);
  EXPECT_EQ(delivered, (std::vector<std::string>{"vorla://chat/1", "vorla://chat/2", "vorla://chat/3"}));
  EXPECT_TRUE(delegate.pendingDeepLinks().empty());
  const auto records = log->records();
  const LogRecord expected{"ai.vorlaapp.vorla.macos", "DeepLink", LogLevel::info,
                           "Delivering 3 queued deep link event(s)"};
  // Compares whole records, so the category and level must match as well as the text.
  EXPECT_NE(std::find(records.begin(), records.end(), expected), records.end());
  EXPECT_EQ(deliveringLines().size(), 1u);

  // After the switch a link is passed on at once, an equal one included, and never queued.
  delegate.handleDeepLink("vorla://chat/1");
  EXPECT_EQ(delivered.size(), 4u);
  EXPECT_EQ(delivered.back(), "vorla://chat/1");
  EXPECT_TRUE(delegate.pendingDeepLinks().empty());
}

TEST_F(DeepLinkQueueTest, TheQueueIsEmptiedBeforeAnyLinkIsDelivered) {
  delegate.handleDeepLink("vorla://a");
  delegate.handleDeepLink("vorla://b");
  std::vector<std::size_t> queuedDuringDelivery;
  releaseQueuedDeepLinks(delegate, [&](const std::string& url) {
    queuedDuringDelivery.push_back(delegate.pendingDeepLinks().size());
    delivered.push_back(url);
  });
  // Removing links one by one as they were delivered would give {1, 0} or {2, 1} instead.
  EXPECT_EQ(queuedDuringDelivery, (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(deliveringLines(), (std::vector<std::string>{"Delivering 2 queued deep link event(s)"}));
}

TEST_F(DeepLinkQueueTest, TheHandlerIsInstalledOnce) {
  releaseQueuedDeepLinks(delegate, deliver);
  std::vector<std::string> other;
  delegate.setDeepLinkHandler([&](const std::string& url) { other.push_back(url); });
  delegate.handleDeepLink("vorla://chat/1");
  // The second handler is ignored, and the first keeps receiving links.
  EXPECT_EQ(delivered, (std::vector<std::string>{"vorla://chat/1"}));
  EXPECT_TRUE(other.empty());
}

}  // namespace
}  // namespace vorla::app::deep_link_queue_test
