/*
 * Feeds routes to the navigation coordinator through a channel and checks which screen-view events
 * reach analytics. A route is reported when it differs from the last one reported, and an absent
 * route neither sends an event nor resets that memory. The fake service appends events to a state
 * stream, so tests can wait for a count before comparing. The closing tests first wait for one
 * event, then stop the coordinator and wait for its task to end, which makes the final list
 * complete. The fixed list of screen names is checked here as well.
 */
#include "shared/flowcoordinator/root/navigation_analytics.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/channel.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/flowcoordinator/root/analytics_screens.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"

namespace vorla::flowcoordinator::navigation_analytics_test {
namespace {

using testing::event;
using testing::LoggedEvent;
// Keeps every event in a state stream, so that a test waits for them with a bound.
class StreamingAnalytics final : public lumar::IAnalyticsService {
 public:
  // Missing parameters are stored as an empty JSON object, so every logged event can be compared
  // and dumped in the same way.
  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) override {
    // Builds the next list from the current one inside update(), so the append and its publication
    // to waiting tests are one change.
    events.update([&](std::vector<LoggedEvent> logged) {
      logged.push_back({name, params.value_or(lumar::AnalyticsProperties::object())});
      return logged;
    });
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}

  platform::MutableStateStream<std::vector<LoggedEvent>> events{{}};
};

TEST(AnalyticsScreensTest, NamesEveryScreenOnceInDeclarationOrder) {
  const std::vector<std::string> expected = {
      "chat",
      "legal_update",
      "app_update",
      "onboarding_welcome",
      "onboarding_legal_acknowledgment",
      "onboarding_family",
      "login_email_entry",
      "login_otp_verification",
      "login_preferred_name",
      "login_account_setup",
      "login_account_setup_error",
      "login_pin_setup",
      "login_pin_entry",
      "login_no_recovery",
      "login_personal_reset_confirmation",
      "settings_settings_main",
      "settings_edit_email",
      "settings_edit_preferred_name",
      "settings_confirm_email_change",
      "settings_verify_email_change",
      "settings_cloud_sync",
      "settings_devices",
      "settings_access_activity",
      "settings_invite",
      "settings_runner",
      "settings_pin_setup",
      "settings_family_access_request",
      "settings_remove_family_member",
      "settings_leave_family",
      "settings_legal",
      "settings_third_party_software",
      "settings_sign_out",
      "settings_delete_account",
  };
  const auto& screens = vorlaAnalyticsScreens();
  // Copying into a vector makes the comparison cover order and number of names too, so adding,
  // moving or removing a screen has to be repeated in the list above.
  EXPECT_EQ(std::vector<std::string>(screens.begin(), screens.end()), expected);
  // Built once: every read is the same object.
  EXPECT_EQ(&vorlaAnalyticsScreens(), &screens);
}

RootRoute route(std::string name, std::string flow, std::string step,
                platform::OrderedMap<std::string, std::string> dimensions = {}) {
  return {std::move(name), std::move(flow), std::move(step), std::move(dimensions)};
}

TEST(RootValuesTest, StepTextsAndTextForms) {
  EXPECT_EQ(routeStepText(OnboardingFlowStep::LEGAL_ACKNOWLEDGMENT), "legal_acknowledgment");
  // "I" becomes "i", while the two-byte letter passes through unchanged.
  EXPECT_EQ(routeStepText(std::string_view("IÄ_9z")), "iÄ_9z");  // ASCII letters only
  EXPECT_EQ(platform::toText(RootState{RootStep::MAIN, TabTarget::HOME}), "RootState(currentStep=MAIN, tabTarget=HOME)");
  EXPECT_EQ(platform::toText(route("login_email_entry", "login", "email_entry", {{"origin", "onboarding"}})),
            "RootRoute(name=login_email_entry, flow=login, step=email_entry, dimensions={origin=onboarding})");
}

// The routes a test feeds, delivered one by one in order, none conflated away.
class RouteFeed {
 public:
  platform::Flow<std::optional<RootRoute>> flow() const {
    // The flow captures its own reference to the channel, so it does not depend on the RouteFeed
    // object staying alive.
    auto channel = channel_;
    return platform::Flow<std::optional<RootRoute>>([channel](const auto& emit) {
      // The loop has no end of its own; it stops when the task collecting it is cancelled.
      for (;;) emit(channel->receive());
    });
  }
  void send(std::optional<RootRoute> route) { channel_->send(std::move(route)); }

 private:
  // Unlimited, so a route sent before anything collects the flow is kept, and sends from the test
  // thread do not wait for the coordinator.
  std::shared_ptr<platform::Channel<std::optional<RootRoute>>> channel_ =
      std::make_shared<platform::Channel<std::optional<RootRoute>>>(platform::kUnlimited);
};

class NavigationAnalyticsTest : public ::testing::Test {
 protected:
  // The events once at least `count` have arrived (ten seconds at most).
  std::vector<LoggedEvent> awaitEvents(std::size_t count) {
    // The condition is "at least", so the returned list may hold more than count events. A
    // comparison with the full expected list then fails on a surplus event that has already
    // arrived.
    return testing::awaitValue(analytics->events.asStateStream(),
                               [count](const std::vector<LoggedEvent>& events) { return events.size() >= count; });
  }

  // An expected event with exactly the three base properties, so a stray dimension makes the
  // comparison fail.
  static LoggedEvent view(const std::string& name, const std::string& flow, const std::string& step) {
    return event("navigation_screen_view", {{"screen_name", name}, {"flow", flow}, {"step", step}});
  }

  std::shared_ptr<StreamingAnalytics> analytics = std::make_shared<StreamingAnalytics>();
  RouteFeed feed;
  const RootRoute chat = route("chat", "main", "chat");
  const RootRoute legal = route("legal_update", "legal", "review");
  const RootRoute settings = route("settings_settings_main", "settings", "settings_main");
};

TEST_F(NavigationAnalyticsTest, ReportsEachChangeOfTheVisibleRouteOnce) {
  feed.send(chat);  // visible before the coordinator exists
  NavigationAnalyticsCoordinator coordinator(feed.flow(), analytics);
  EXPECT_EQ(awaitEvents(1), (std::vector<LoggedEvent>{view("chat", "main", "chat")}));

  // A, none, A: once. Then A, B, A: each of them.
  feed.send(std::nullopt);
  feed.send(chat);
  feed.send(legal);
  feed.send(chat);
  feed.send(std::nullopt);
  feed.send(settings);
  EXPECT_EQ(awaitEvents(4), (std::vector<LoggedEvent>{
                                view("chat", "main", "chat"),
                                view("legal_update", "legal", "review"),
                                view("chat", "main", "chat"),
                                view("settings_settings_main", "settings", "settings_main"),
                            }));
}

TEST_F(NavigationAnalyticsTest, DimensionsFollowTheThreeNamesOrReplaceOneInPlace) {
  NavigationAnalyticsCoordinator coordinator(feed.flow(), analytics);
  feed.send(route("connectors", "connectors", "accounts", {{"entry_point", "x"}}));
  // The dimension "flow" has the name of a base property, so "y" takes the place of "agents" in
  // the second position, while "kind" is appended at the end. The dumped text is compared because
  // it also shows the order of the properties.
  feed.send(route("agents", "agents", "links", {{"flow", "y"}, {"kind", "z"}}));
  const auto events = awaitEvents(2);
  // Fatal, because the lines below index into the list.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].properties.dump(),
            R"({"screen_name":"connectors","flow":"connectors","step":"accounts","entry_point":"x"})");
  EXPECT_EQ(events[1].properties.dump(), R"({"screen_name":"agents","flow":"y","step":"links","kind":"z"})");
}

TEST_F(NavigationAnalyticsTest, RoutesDifferingOnlyInDimensionsAreDistinctButOrderDoesNotMatter) {
  NavigationAnalyticsCoordinator coordinator(feed.flow(), analytics);
  feed.send(route("chat", "main", "chat", {{"a", "1"}, {"b", "2"}}));
  feed.send(route("chat", "main", "chat", {{"b", "2"}, {"a", "1"}}));  // the same entries
  // Three routes give two events. The second holds the same entries as the first in another order
  // and counts as equal; this one lacks "b" and is a change. Finding it at index 1 proves that the
  // second was skipped.
  feed.send(route("chat", "main", "chat", {{"a", "1"}}));
  const auto events = awaitEvents(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].properties.dump(), R"({"screen_name":"chat","flow":"main","step":"chat","a":"1"})");
}

TEST_F(NavigationAnalyticsTest, TheFirstRunReportsWelcomeThenTheSignInFromOnboarding) {
  NavigationAnalyticsCoordinator coordinator(feed.flow(), analytics);
  // No route is visible yet, so no event may come before the welcome screen.
  feed.send(std::nullopt);  // still loading
  feed.send(route("onboarding_welcome", "onboarding", "welcome"));
  feed.send(route("login_email_entry", "login", "email_entry", {{"origin", "onboarding"}}));
  EXPECT_EQ(awaitEvents(2),
            (std::vector<LoggedEvent>{
                view("onboarding_welcome", "onboarding", "welcome"),
                event("navigation_screen_view", {{"screen_name", "login_email_entry"},
                                                 {"flow", "login"},
                                                 {"step", "email_entry"},
                                                 {"origin", "onboarding"}}),
            }));
  // Both are names the analytics policy allows.
  EXPECT_TRUE(vorlaAnalyticsScreens().contains("onboarding_welcome"));
  // The route names here are typed by hand, so this ties them to the real screen list.
  EXPECT_TRUE(vorlaAnalyticsScreens().contains("login_email_entry"));
}

// Closing races the route task that is delivering.
using NavigationAnalyticsThreads = NavigationAnalyticsTest;

TEST_F(NavigationAnalyticsThreads, SendsNothingAfterClose) {
  {
    NavigationAnalyticsCoordinator coordinator(feed.flow(), analytics);
    feed.send(chat);
    // Waits for delivery before closing; otherwise close() could win the race and the first event
    // would be missing.
    ASSERT_EQ(awaitEvents(1).size(), 1u);
    coordinator.close();
    // A second close must do nothing, as owners may close explicitly and the destructor still
    // follows.
    coordinator.close();
    // The channel accepts this route even after close, so the absence of an event is the
    // coordinator's doing.
    feed.send(legal);
  }  // the destructor waits for the route task to end
  // Read without waiting: the route task has ended, so the list can no longer grow.
  EXPECT_EQ(analytics->events.value(), (std::vector<LoggedEvent>{view("chat", "main", "chat")}));
}

TEST_F(NavigationAnalyticsThreads, RunsUnderTheGivenScopeAndEndsWithIt) {
  platform::Scope parent = platform::Scope::create();
  // Given a parent scope, the coordinator runs its route task under it, so the owner can stop it
  // without calling close().
  NavigationAnalyticsCoordinator coordinator(feed.flow(), analytics, parent);
  feed.send(chat);
  ASSERT_EQ(awaitEvents(1).size(), 1u);
  parent.cancel();
  // cancel() only asks the task to stop; join() waits until it has. The route sent next therefore
  // finds no collector.
  parent.join();
  feed.send(legal);
  // Closing after the parent has ended must be harmless, since the two can happen in either order.
  coordinator.close();
  EXPECT_EQ(analytics->events.value(), (std::vector<LoggedEvent>{view("chat", "main", "chat")}));
}

}  // namespace
}  // namespace vorla::flowcoordinator::navigation_analytics_test
