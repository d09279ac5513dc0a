/*
 * Runs the analytics client against a local capture server and checks the requests and events that
 * arrive there. In the fixture's tests a client captures events, is flushed or closed, and the
 * server's record is then read back. The remaining tests put a strict mock under the adapter, load
 * settings from a temporary file, and build exception reports without any client. The exit tests
 * close clients through process-wide functions, timed by a second virtual clock.
 */
#include "app/analytics/post_hog_sdk_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/analytics/lumar_post_hog_adapter.hpp"
#include "app/analytics/process_exit_flush.hpp"
#include "testing/analytics/capture_server.hpp"
#include "app/analytics/uncaught_exception_capture.hpp"
#include "platform/core/values.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"
#include "shared/lumar/telemetry/posthog/post_hog_service.hpp"

namespace vorla::app::post_hog_sdk_client_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = platform::OrderedJson;

class PostHogSDKClientTest : public ::testing::Test {
 protected:
  // The client's timers run on clock_, which no test moves forward, so nothing is sent merely
  // because time has passed.
  std::unique_ptr<PostHogSDKClient> make(std::string apiKey, bool enabled) {
    PostHogCaptureConfig tuning;
    // Far above the eight events the largest test queues, so a full batch does not go out before
    // the test's own flush.
    tuning.flushAt = 100;
    return std::make_unique<PostHogSDKClient>(
        std::move(apiKey), server_.host(), enabled, tuning,
        PostHogCaptureEnvironment{.http = lumar::createPlatformHttpClient(lumar::NetworkConfig::DEFAULT,
                                                                          lumar::HttpClientFactory::defaultJson()),
                                  .timerClock = clock_});
  }
  std::unique_ptr<PostHogSDKClient> make(bool enabled = true) { return make("phc_test", enabled); }

  // Clients are locals of the test bodies, so they are destroyed before this server is.
  localservices::CaptureServer server_;
  std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
};

TEST_F(PostHogSDKClientTest, ABlankProjectKeyStopsStartUp) {
  // The last key has no ASCII character in it, so a check for ASCII white space alone would let
  // the client start.
  for (auto key : {"", "   ", " \n\t\r ", "\xE3\x80\x80"}) {
    SCOPED_TRACE(::testing::PrintToString(key));
    try {
      make(key, true);
      // Reached only when nothing was thrown. An exception of another type passes the catch below
      // and fails the test as well.
      ADD_FAILURE() << "started";
    } catch (const AnalyticsConfigurationError& error) {
      EXPECT_THAT(error.what(), HasSubstr("The analytics project key is blank"));
      EXPECT_THAT(error.what(), HasSubstr("analytics_project_key"));
    }
  }
}

// Blank keys are refused, but a key with some text in it is not trimmed: the spaces and the
// newline reach the request body.
TEST_F(PostHogSDKClientTest, AKeyWithSurroundingBlanksIsSentAsGiven) {
  auto client = make("  phc_key \n", true);
  client->captureEvent("a", Json::object());
  client->flush();
  // An assertion that stops the test, because the next line indexes the first request.
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].body.at("api_key"), "  phc_key \n");
}

TEST_F(PostHogSDKClientTest, StartsOptedOutWhenNotEnabledAndOptsInOnRequest) {
  auto client = make(false);
  EXPECT_TRUE(client->captureClient().isOptedOut());
  client->captureEvent("off", Json::object());
  client->flush();
  // Looks at requests, not events: while opted out, a flush does not even send an empty batch.
  EXPECT_TRUE(server_.requests().empty());

  client->setCollectionEnabled(true);
  client->captureEvent("on", Json::object());
  client->flush();
  client->setCollectionEnabled(false);
  client->captureEvent("off_again", Json::object());
  // Closing also sends what is queued, so an event merely held back since the opt-out would show
  // up in the list below.
  client->close();
  EXPECT_THAT(server_.eventNames(), ElementsAre("on"));
}

TEST_F(PostHogSDKClientTest, UserPropertiesTravelAsTheSetEvent) {
  auto client = make();
  // An empty set of properties is not skipped; it still produces an event, with an empty object
  // under $set.
  client->setUserProperties(Json::object());
  client->setUserProperties({{"plan", "pro"}});
  client->flush();
  auto events = server_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].at("event"), "$set");
  EXPECT_EQ(events[0].at("properties").at("$set"), Json::object());
  EXPECT_EQ(events[1].at("properties").at("$set"), Json({{"plan", "pro"}}));
}

TEST_F(PostHogSDKClientTest, HandledExceptionTypesAreCheckedOnceMore) {
  struct Case {
    std::string type;
    std::string reported;
  };
  // One letter and 79 more make 80 characters, the longest type name accepted. The case that
  // appends "c" has 81 and is reported as UnknownException.
  const std::string longest = "A" + std::string(79, 'b');
  const std::vector<Case> cases = {
      {"IoError", "IoError"},
      {"Abc_1", "Abc_1"},
      {longest, longest},
      {longest + "c", "UnknownException"},
      {"1abc", "UnknownException"},
      {"_abc", "UnknownException"},
      {"a-b", "UnknownException"},
      {"", "UnknownException"},
  };
  auto client = make();
  // The events arrive in the order of capture, so event i below belongs to case i.
  for (const auto& c : cases) client->captureHandledException(c.type, std::nullopt, Json::object());
  client->flush();
  auto events = server_.events();
  ASSERT_EQ(events.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].type);
    EXPECT_EQ(events[i].at("event"), "$exception");
    auto entry = events[i].at("properties").at("$exception_list").at(0);
    EXPECT_EQ(entry.at("type"), "com.lumar.handled." + cases[i].reported);
    EXPECT_EQ(entry.at("value"), "Handled non-fatal exception");
    EXPECT_EQ(entry.at("code"), 0);
  }
}

TEST_F(PostHogSDKClientTest, OnlyANonEmptyStackTraceIsAdded) {
  auto client = make();
  client->captureHandledException("A", std::nullopt, {{"k", "v"}});
  // An empty trace counts as no trace: the key is left out, not sent with an empty text.
  client->captureHandledException("A", std::string(), {{"k", "v"}});
  // The trace given as an argument wins over a value the properties already hold under the same
  // key, so "old" is replaced.
  client->captureHandledException("A", std::string("at Foo.bar(Foo.src:7)"),
                                  {{"$exception_stack_trace_raw", "old"}, {"k", "v"}});
  client->flush();
  auto events = server_.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_FALSE(events[0].at("properties").contains("$exception_stack_trace_raw"));
  EXPECT_FALSE(events[1].at("properties").contains("$exception_stack_trace_raw"));
  EXPECT_EQ(events[2].at("properties").at("$exception_stack_trace_raw"), "at Foo.bar(Foo.src:7)");
  for (const auto& event : events) EXPECT_EQ(event.at("properties").at("k"), "v");
}

TEST_F(PostHogSDKClientTest, ScreensIdentityAndResetGoToTheClient) {
  auto client = make();
  client->screen("chat_list", Json::object());
  client->identify("user-1");
  client->reset();
  client->captureEvent("after_reset", Json::object());
  client->flush();
  // The reset sends no event of its own; it shows only in the identity of the event that follows
  // it.
  EXPECT_THAT(server_.eventNames(), ElementsAre("$screen", "$identify", "after_reset"));
  EXPECT_NE(server_.events()[2].at("properties").at("distinct_id"), "user-1");
}

// The whole path from the shared core's facade to the host: what the privacy rules admit
// arrives, with the app metadata; what they do not never leaves.
TEST_F(PostHogSDKClientTest, TheFacadeReachesTheHostThroughTheAdapter) {
  // Shared between the adapter and the test, which needs the client itself to flush it at the end.
  std::shared_ptr<PostHogSDKClient> client = make(false);
  lumar::PostHogPolicy policy{
      .allowedEvents = {"chat_opened"},
      .allowedScreens = {"chat_list"},
      .eventProperties = lumar::PostHogPropertyRules({"source"}, {{"source", {"menu"}}}),
      .userProperties = lumar::PostHogPropertyRules({"plan"}, {{"plan", {"pro"}}}),
      .initiallyEnabled = false,
  };
  lumar::PostHogService service(std::make_shared<LumarPostHogAdapter>(client),
                                lumar::PostHogMetadata("Linux", "1.2.0", "42"), policy, "navigation_screen_view");
  // Logged while collection is off, this event is lost. The single chat_opened that arrives is the
  // later one, recognisable by its missing source.
  service.logEvent("chat_opened", Json{{"source", "menu"}});
  // The configured screen event becomes a screen view. Unlike the event before it, it is kept
  // while collection is off and sent once collection is turned on, which is why $screen comes
  // first.
  service.logEvent("navigation_screen_view", Json{{"screen_name", "chat_list"}});
  service.setAnalyticsCollectionEnabled(true);
  // The rules admit only "menu" as a source. Another value costs the event that property, not its
  // delivery.
  service.logEvent("chat_opened", Json{{"source", "someone@example.com"}});
  service.logEvent("not_allowed", Json::object());
  service.setUserProperty("plan", "pro");
  // A plain message travels as a handled exception with a fixed type name and no causes.
  service.captureMessage("boom");
  client->flush();

  EXPECT_THAT(server_.eventNames(), ElementsAre("$screen", "chat_opened", "$set", "$exception"));
  auto events = server_.events();
  auto opened = events[1].at("properties");
  EXPECT_FALSE(opened.contains("source"));
  // The platform name is given as "Linux" and arrives in lower case.
  EXPECT_EQ(opened.at("app_platform"), "linux");
  EXPECT_EQ(opened.at("app_version"), "1.2.0");
  EXPECT_EQ(opened.at("app_build"), "42");
  EXPECT_EQ(events[0].at("properties").at("$screen_name"), "chat_list");
  EXPECT_EQ(events[2].at("properties").at("$set"), Json({{"plan", "pro"}}));
  auto report = events[3].at("properties");
  EXPECT_EQ(report.at("$exception_list").at(0).at("type"), "com.lumar.handled.ReportedMessageException");
  EXPECT_EQ(report.at("handled_exception_cause_types"), "none");
  EXPECT_FALSE(report.contains("error_code"));
}

class NativeClientMock : public PostHogNativeClient {
 public:
  MOCK_METHOD(void, captureEvent, (const std::string&, const lumar::AnalyticsProperties&), (override));
  MOCK_METHOD(void, screen, (const std::string&, const lumar::AnalyticsProperties&), (override));
  MOCK_METHOD(void, identify, (const std::string&), (override));
  MOCK_METHOD(void, reset, (), (override));
  MOCK_METHOD(void, setUserProperties, (const lumar::AnalyticsProperties&), (override));
  MOCK_METHOD(void, captureHandledException,
              (const std::string&, const std::optional<std::string>&, const lumar::AnalyticsProperties&), (override));
  MOCK_METHOD(void, setCollectionEnabled, (bool), (override));
  MOCK_METHOD(void, flush, (), (override));
};

TEST(LumarPostHogAdapter, ForwardsEveryOperation) {
  // The strict mock fails on a call nobody expects, and the sequence below fixes the order, so an
  // extra, missing or swapped call breaks the test.
  auto native = std::make_shared<::testing::StrictMock<NativeClientMock>>();
  LumarPostHogAdapter adapter(native);
  const Json properties = {{"k", 1}};
  ::testing::InSequence order;
  EXPECT_CALL(*native, captureEvent("e", properties));
  EXPECT_CALL(*native, screen("s", properties));
  EXPECT_CALL(*native, identify("u"));
  EXPECT_CALL(*native, reset());
  EXPECT_CALL(*native, setUserProperties(properties));
  EXPECT_CALL(*native, captureHandledException("IoError", std::optional<std::string>("at a.b"), properties));
  EXPECT_CALL(*native, captureHandledException("IoError", std::optional<std::string>(), properties));
  EXPECT_CALL(*native, setCollectionEnabled(false));
  EXPECT_CALL(*native, flush());

  adapter.capture("e", properties);
  adapter.screen("s", properties);
  adapter.identify("u");
  adapter.reset();
  adapter.setUserProperties(properties);
  // The native call has no parameter for the causes: "TimeoutError" is not passed on, and the
  // properties arrive unchanged.
  adapter.captureHandledException({.type = "IoError", .causeTypes = "TimeoutError", .stackTrace = "at a.b"},
                                  properties);
  adapter.captureHandledException({.type = "IoError", .causeTypes = "none", .stackTrace = std::nullopt}, properties);
  adapter.setCollectionEnabled(false);
  adapter.flush();
}

TEST(PostHogSettings, DefaultsAreBuiltInAndStoredValuesReplaceThem) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("posthog-settings-" + std::to_string(::getpid()));
  // Values left by an earlier process with the same id would break the check of the defaults.
  std::filesystem::remove_all(dir);
  auto store = platform::SettingsStore::openFile(dir / "suite.json");
  EXPECT_EQ(PostHogSettings::load(*store), PostHogSettings{});
  EXPECT_FALSE(PostHogSettings{}.apiKey.empty());
  EXPECT_EQ(PostHogSettings{}.host, "https://eu.i.posthog.com");

  store->putString("analytics_project_key", "phc_other");
  store->putString("analytics_host", "http://127.0.0.1:9000");
  EXPECT_EQ(PostHogSettings::load(*store), (PostHogSettings{.apiKey = "phc_other", .host = "http://127.0.0.1:9000"}));

  // A blank stored key is kept, so that start-up stops instead of silently using the default.
  store->putString("analytics_project_key", " ");
  EXPECT_EQ(PostHogSettings::load(*store).apiKey, " ");
  EXPECT_THROW(PostHogSDKClient(PostHogSettings::load(*store), true), AnalyticsConfigurationError);
  // The text form shows neither key nor host, so printing the settings does not reveal them.
  EXPECT_EQ(platform::toText(PostHogSettings{}), "PostHogSettings(REDACTED)");
  std::filesystem::remove_all(dir);
}

// The messages of both types stand for private text, so a leak into the report can be searched
// for.
class Outer : public std::runtime_error {
 public:
  Outer() : std::runtime_error("user@example.com") {}
};
class Inner : public std::runtime_error {
 public:
  Inner() : std::runtime_error("secret text") {}
};

void throwNested() {
  try {
    // Inner must be the exception being handled when std::throw_with_nested runs, since that is
    // what it stores as the cause.
    throw Inner();
  } catch (...) {
    std::throw_with_nested(Outer());
  }
}

TEST(UncaughtExceptionReport, NamesTypesAndCausesOnly) {
  std::exception_ptr error;
  try {
    throwNested();
  } catch (...) {
    error = std::current_exception();
  }
  auto report = uncaughtExceptionReport(error);
  EXPECT_EQ(report.error.domain, "com.lumar.uncaught.Outer");
  EXPECT_FALSE(report.error.handled);
  EXPECT_EQ(report.properties.at("uncaught_exception_type"), "Outer");
  EXPECT_EQ(report.properties.at("uncaught_exception_cause_types"), "Inner");
  // Searches the whole serialised object, so a message under an unexpected key is found too.
  EXPECT_EQ(report.properties.dump().find("example.com"), std::string::npos);
  EXPECT_EQ(report.properties.dump().find("secret"), std::string::npos);

  // An int is not a std::exception, so there is no type name to report and no cause to follow.
  auto unknown = uncaughtExceptionReport(std::make_exception_ptr(42));
  EXPECT_EQ(unknown.error.domain, "com.lumar.uncaught.UnknownException");
  EXPECT_EQ(unknown.properties.at("uncaught_exception_cause_types"), "none");
}

TEST_F(PostHogSDKClientTest, TheExitHookSendsWhatIsQueued) {
  auto client = make();
  client->captureEvent("last_words", Json::object());
  // The client is not handed over here: making it was enough to register it for the exit.
  closeClientsRegisteredForExit();
  EXPECT_THAT(server_.eventNames(), ElementsAre("last_words"));
  // After the closing the client accepts nothing more, and a flush does not revive it.
  client->captureEvent("too_late", Json::object());
  client->flush();
  EXPECT_THAT(server_.eventNames(), ElementsAre("last_words"));
}

// Quitting closes the clients on a thread of its own with a bounded wait (measured here on a
// virtual clock).
class PostHogExitFlushThreads : public PostHogSDKClientTest {};

TEST_F(PostHogExitFlushThreads, QuittingSendsWhatWasJustCapturedWithinTheBound) {
  auto client = make();
  client->captureEvent("before_quit", Json::object());
  // Separate from the client's clock, so the timer count below concerns the bounded wait alone.
  platform::VirtualClock bound;
  // Nobody advances the bound's clock, so this call returns because the closing finished, not
  // because time ran out.
  auto closing = closeClientsWithin(EXIT_FLUSH_BOUND, bound);
  EXPECT_TRUE(closing->finished());
  EXPECT_THAT(server_.eventNames(), ElementsAre("before_quit"));
  // A wait that ends early must take its timer with it.
  EXPECT_EQ(bound.pendingTimers(), 0u);
}

TEST_F(PostHogExitFlushThreads, AHostThatDoesNotAnswerDelaysTheQuitByAtMostTheBound) {
  auto client = make();
  client->captureEvent("before_quit", Json::object());
  // The server takes the batch request but holds back its answer, which keeps the closing busy
  // until the release.
  server_.server().script("POST", "/batch/", localservices::RouteScript{.hold = localservices::Hold::BeforeHeaders});
  platform::VirtualClock bound;
  // Written by the quitting thread and read only after the join. The flag below is read while that
  // thread still runs, so it is atomic.
  std::shared_ptr<const ExitClosing> closing;
  std::atomic<bool> quit{false};
  std::thread quitting([&] {
    closing = closeClientsWithin(EXIT_FLUSH_BOUND, bound);
    quit = true;
  });
  ASSERT_TRUE(server_.server().waitHeld(1));
  // Time may move only once the wait has set its timer; advanced earlier, the clock would not
  // count towards the bound.
  ASSERT_TRUE(bound.awaitPendingTimers(1));
  // One millisecond short of the bound the quit must still be waiting; the last millisecond lets
  // it go.
  bound.advanceBy(EXIT_FLUSH_BOUND - std::chrono::milliseconds(1));
  EXPECT_FALSE(quit.load());
  bound.advanceBy(std::chrono::milliseconds(1));
  quitting.join();
  // Giving up the wait does not end the closing itself, which is still held by the server.
  EXPECT_FALSE(closing->finished());
  // The closing goes on behind the quit; once the host answers it ends.
  server_.server().release();
  closing->await();
  EXPECT_TRUE(closing->finished());
}

}  // namespace
}  // namespace vorla::app::post_hog_sdk_client_test
