#include "app/analytics/post_hog_capture_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/analytics/capture_server.hpp"
#include "platform/core/values.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"

namespace vorla::app::post_hog_capture_client_test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = platform::OrderedJson;

class PostHogCaptureClientTest : public ::testing::Test {
 protected:
  PostHogCaptureConfig config(std::string host = "") {
    PostHogCaptureConfig config;
    config.apiKey = "phc_test";
    config.host = host.empty() ? server_.host() : host;
    config.flushAt = 100;
    return config;
  }

  std::unique_ptr<PostHogCaptureClient> make(PostHogCaptureConfig config) {
    return std::make_unique<PostHogCaptureClient>(
        std::move(config),
        PostHogCaptureEnvironment{.http = lumar::createPlatformHttpClient(lumar::NetworkConfig::DEFAULT,
                                                                          lumar::HttpClientFactory::defaultJson()),
                                  .wallClock = &wallClock_,
                                  .timerClock = clock_});
  }
  std::unique_ptr<PostHogCaptureClient> make() { return make(config()); }

  localservices::CaptureServer server_;
  platform::ManualWallClock wallClock_{platform::Instant{std::chrono::milliseconds(1'800'000'000'000)}};
  std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
};

TEST_F(PostHogCaptureClientTest, BatchesReachTheHostOnlyWhileOptedIn) {
  auto cfg = config();
  cfg.optOut = true;
  auto client = make(cfg);

  client->capture("before", Json::object());
  client->flush();
  EXPECT_TRUE(server_.requests().empty());

  client->optIn();
  client->capture("during", {{"plan", "free"}});
  client->flush();
  ASSERT_EQ(server_.requests().size(), 1u);
  auto request = server_.requests()[0];
  EXPECT_EQ(request.contentType, "application/json");
  EXPECT_EQ(request.body.at("api_key"), "phc_test");
  ASSERT_EQ(request.body.at("batch").size(), 1u);
  auto event = request.body.at("batch")[0];
  EXPECT_EQ(event.at("event"), "during");
  EXPECT_EQ(event.at("properties").at("plan"), "free");
  EXPECT_EQ(event.at("properties").at("distinct_id"), client->distinctId());
  EXPECT_EQ(event.at("timestamp"), "2027-01-15T08:00:00Z");
  EXPECT_TRUE(event.contains("uuid"));

  client->optOut();
  client->capture("after", Json::object());
  client->flush();
  client->close();
  EXPECT_THAT(server_.eventNames(), ElementsAre("during"));
}

TEST_F(PostHogCaptureClientTest, OptingOutForgetsWhatWasQueued) {
  auto client = make();
  client->capture("queued", Json::object());
  client->optOut();
  client->optIn();
  client->flush();
  client->close();
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(PostHogCaptureClientTest, FlushSendsInOrderedBatchesOfTheBatchSize) {
  auto cfg = config();
  cfg.maxBatchSize = 2;
  auto client = make(cfg);
  for (auto name : {"a", "b", "c", "d", "e"}) client->capture(name, Json::object());
  client->flush();
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].body.at("batch").size(), 2u);
  EXPECT_EQ(requests[2].body.at("batch").size(), 1u);
  EXPECT_THAT(server_.eventNames(), ElementsAre("a", "b", "c", "d", "e"));
  EXPECT_EQ(client->queuedEvents(), 0u);
}

TEST_F(PostHogCaptureClientTest, AFullQueueFlushesInTheBackground) {
  auto cfg = config();
  cfg.flushAt = 3;
  auto client = make(cfg);
  client->capture("a", Json::object());
  client->capture("b", Json::object());
  EXPECT_FALSE(server_.awaitRequests(1, 50ms));
  client->capture("c", Json::object());
  ASSERT_TRUE(server_.awaitRequests(1));
  EXPECT_THAT(server_.eventNames(), ElementsAre("a", "b", "c"));
}

TEST_F(PostHogCaptureClientTest, QueuedEventsLeaveAtEveryFlushInterval) {
  auto client = make();
  client->capture("a", Json::object());
  ASSERT_TRUE(clock_->awaitPendingTimers(1));
  clock_->advanceBy(29s);
  EXPECT_TRUE(server_.requests().empty());
  clock_->advanceBy(1s);
  ASSERT_TRUE(server_.awaitRequests(1));

  // The next round waits for the next interval.
  client->capture("b", Json::object());
  ASSERT_TRUE(clock_->awaitPendingTimers(1));
  clock_->advanceBy(30s);
  ASSERT_TRUE(server_.awaitRequests(2));
  EXPECT_THAT(server_.eventNames(), ElementsAre("a", "b"));
}

TEST_F(PostHogCaptureClientTest, WhatTheHostCouldNotTakeIsKeptAndWhatItRefusedIsDropped) {
  struct Case {
    int status;
    bool kept;
  };
  for (auto [status, kept] : {Case{500, true}, Case{503, true}, Case{429, true}, Case{400, false}, Case{401, false}}) {
    SCOPED_TRACE(status);
    localservices::CaptureServer server;
    server.answer({status});
    auto client = make(config(server.host()));
    client->capture("a", Json::object());
    client->flush();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(client->queuedEvents(), kept ? 1u : 0u);
    client->flush();
    EXPECT_EQ(server.requests().size(), kept ? 2u : 1u);
    if (kept) {
      auto requests = server.requests();
      EXPECT_EQ(requests[1].body.at("batch"), requests[0].body.at("batch"));
    }
  }
}

TEST_F(PostHogCaptureClientTest, AnUnreachableHostKeepsTheEvents) {
  std::string host;
  {
    localservices::CaptureServer gone;
    host = gone.host();
  }
  auto client = make(config(host));
  client->capture("a", Json::object());
  client->flush();
  EXPECT_EQ(client->queuedEvents(), 1u);
}

TEST_F(PostHogCaptureClientTest, ClosingSendsWhatIsLeftAndTakesNothingMore) {
  auto client = make();
  client->capture("a", Json::object());
  client->close();
  EXPECT_THAT(server_.eventNames(), ElementsAre("a"));
  client->capture("b", Json::object());
  client->flush();
  client->close();
  client.reset();
  EXPECT_THAT(server_.eventNames(), ElementsAre("a"));
}

TEST_F(PostHogCaptureClientTest, DestroyingTheClientSendsWhatIsLeft) {
  auto client = make();
  client->capture("a", Json::object());
  client.reset();
  EXPECT_THAT(server_.eventNames(), ElementsAre("a"));
}

TEST_F(PostHogCaptureClientTest, IdentifyAndResetChangeTheDistinctId) {
  auto client = make();
  auto anonymous = client->distinctId();
  client->capture("a", Json::object());
  client->identify("user-1");
  client->identify("user-1");
  client->capture("b", Json::object());
  client->reset();
  client->capture("c", Json::object());
  client->flush();

  auto events = server_.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].at("properties").at("distinct_id"), anonymous);
  EXPECT_EQ(events[1].at("event"), "$identify");
  EXPECT_EQ(events[1].at("properties").at("distinct_id"), "user-1");
  EXPECT_EQ(events[1].at("properties").at("$anon_distinct_id"), anonymous);
  EXPECT_EQ(events[2].at("properties").at("distinct_id"), "user-1");
  auto fresh = events[3].at("properties").at("distinct_id").get<std::string>();
  EXPECT_NE(fresh, anonymous);
  EXPECT_NE(fresh, "user-1");
}

TEST_F(PostHogCaptureClientTest, ScreensAndErrorsHaveTheirEventForms) {
  auto client = make();
  client->screen("chat_list", {{"source", "menu"}});
  client->captureError({.domain = "com.example.Failure", .code = 0, .description = "Handled"}, {{"k", 1}});
  client->flush();
  auto events = server_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].at("event"), "$screen");
  EXPECT_EQ(events[0].at("properties").at("$screen_name"), "chat_list");
  EXPECT_EQ(events[0].at("properties").at("source"), "menu");
  EXPECT_EQ(events[1].at("event"), "$exception");
  auto properties = events[1].at("properties");
  EXPECT_EQ(properties.at("k"), 1);
  EXPECT_EQ(properties.at("$exception_level"), "error");
  auto entry = properties.at("$exception_list").at(0);
  EXPECT_EQ(entry.at("type"), "com.example.Failure");
  EXPECT_EQ(entry.at("value"), "Handled");
  EXPECT_EQ(entry.at("code"), 0);
  EXPECT_EQ(entry.at("mechanism").at("handled"), true);
}

TEST_F(PostHogCaptureClientTest, TheOldestEventsGiveWayToAFullQueue) {
  auto cfg = config();
  cfg.maxQueueSize = 3;
  auto client = make(cfg);
  for (auto name : {"a", "b", "c", "d", "e"}) client->capture(name, Json::object());
  EXPECT_EQ(client->queuedEvents(), 3u);
  client->flush();
  EXPECT_THAT(server_.eventNames(), ElementsAre("c", "d", "e"));
}

TEST_F(PostHogCaptureClientTest, InvalidTextIsSentWithReplacementCharacters) {
  auto client = make();
  client->capture("a", {{"v", std::string("ok\xff")}});
  client->flush();
  ASSERT_EQ(server_.events().size(), 1u);
  EXPECT_EQ(server_.events()[0].at("properties").at("v"), "ok\xEF\xBF\xBD");
}

TEST(PostHogBatchEndpoint, UsableHostsAndTheirEndpoints) {
  EXPECT_EQ(postHogBatchEndpoint("https://eu.i.posthog.com"), "https://eu.i.posthog.com/batch/");
  EXPECT_EQ(postHogBatchEndpoint("https://analytics.example.com/ingest/"),
            "https://analytics.example.com/ingest/batch/");
  EXPECT_EQ(postHogBatchEndpoint("http://127.0.0.1:8000"), "http://127.0.0.1:8000/batch/");
  EXPECT_EQ(postHogBatchEndpoint("http://localhost:8000"), "http://localhost:8000/batch/");
  EXPECT_EQ(postHogBatchEndpoint("http://[::1]:8000"), "http://[::1]:8000/batch/");
}

TEST(PostHogBatchEndpoint, UnusableHostsStopStartUp) {
  for (auto host : {"", "eu.i.posthog.com", "ftp://eu.i.posthog.com", "http://eu.i.posthog.com", "https://",
                    "https://user:pass@eu.i.posthog.com", "https://eu.i.posthog.com/?a=1",
                    "https://eu.i.posthog.com/#x", "http://10.0.0.1"}) {
    SCOPED_TRACE(host);
    try {
      postHogBatchEndpoint(host);
      ADD_FAILURE() << "accepted";
    } catch (const AnalyticsConfigurationError& error) {
      EXPECT_THAT(error.what(), HasSubstr("The analytics host"));
    }
  }
}

TEST(PostHogCaptureConfigText, HidesTheProjectKey) {
  PostHogCaptureConfig config{.apiKey = "phc_secret", .host = "https://h"};
  EXPECT_EQ(platform::toText(config), "PostHogCaptureConfig(REDACTED)");
}

}  // namespace
}  // namespace vorla::app::post_hog_capture_client_test
