/*
 * Checks that a screen tracker logs one event per showing, that the do-nothing services accept
 * their calls, and that an exception record compares and prints by value. The tracker reports
 * through the analytics interface to a recorder, and the test reads the recorder's list after each
 * step. Those steps build on each other, so the expected counts run on from 1 to 4 within the one
 * test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/analytics/post_hog_client.hpp"
#include "shared/lumar/service/analytics/visible_screen_tracker.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "platform/core/values.hpp"

namespace lumar::analytics_test {
namespace {

// Keeps events in call order. The other overrides are empty because these tests look only at
// logged events.
class RecordingAnalytics : public IAnalyticsService {
 public:
  struct Event {
    std::string name;
    std::optional<AnalyticsProperties> params;
  };
  std::vector<Event> events;
  void logEvent(const std::string& name, const std::optional<AnalyticsProperties>& params) override {
    events.push_back({name, params});
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
};

TEST(VisibleScreenTracker, LogsOneScreenViewPerShowing) {
  RecordingAnalytics analytics;
  VisibleScreenTracker tracker(analytics);

  tracker.show("v1", "Chat", "ChatView");
  // The same visit, name and class again is still the same showing, so no second event follows.
  tracker.show("v1", "Chat", "ChatView");
  ASSERT_EQ(analytics.events.size(), 1u);
  EXPECT_EQ(analytics.events[0].name, "screen_view");
  ASSERT_TRUE(analytics.events[0].params);
  // The text comparison also fixes the key order: screen_name comes first, although it sorts after
  // screen_class.
  EXPECT_EQ(analytics.events[0].params->dump(), R"({"screen_name":"Chat","screen_class":"ChatView"})");

  // Hiding another visit changes nothing.
  tracker.hide("v2");
  tracker.show("v1", "Chat", "ChatView");
  EXPECT_EQ(analytics.events.size(), 1u);

  tracker.hide("v1");
  EXPECT_EQ(tracker.current(), std::nullopt);
  // Values equal to the earlier ones count again here, because hide cleared the current
  // presentation.
  tracker.show("v1", "Chat", "ChatView");
  EXPECT_EQ(analytics.events.size(), 2u);

  // A different presentation, even of the same visit, is a new showing.
  tracker.show("v1", "Chat", "OtherClass");
  tracker.show("v3", "Notes", "NotesView");
  // Two events so far, one for the changed class and one for v3. Neither needed a hide before it.
  EXPECT_EQ(analytics.events.size(), 4u);
  EXPECT_EQ(platform::toText(*tracker.current()),
            "Presentation(visitId=v3, screenName=Notes, screenClass=NotesView)");
}

TEST(NoOpServices, DoNothing) {
  IAnalyticsService& analytics = NoOpAnalyticsService::instance();
  analytics.logEvent("e", AnalyticsProperties{{"k", 1}});
  analytics.setAnalyticsCollectionEnabled(false);
  analytics.setUserId("u");
  analytics.setUserProperty("p", std::nullopt);
  // Equal addresses show that instance() hands out one shared object.
  EXPECT_EQ(&analytics, &NoOpAnalyticsService::instance());

  IErrorReportingService& errors = NoOpErrorReportingService::instance();
  errors.addBreadcrumb("b");
  errors.captureException(std::make_exception_ptr(std::runtime_error("x")));
  errors.captureMessage("code");
  errors.setEnabled(true);
  errors.setExtra("k", "v");
  errors.setTag("k", "v");
  errors.setUserId(std::nullopt);
  EXPECT_EQ(&errors, &NoOpErrorReportingService::instance());
}

TEST(PostHogHandledException, ValueRecord) {
  PostHogHandledException a{"IoError", "none", std::nullopt};
  EXPECT_EQ(a, (PostHogHandledException{"IoError", "none", std::nullopt}));
  // A missing stack trace and a present one make the records unequal.
  EXPECT_NE(a, (PostHogHandledException{"IoError", "none", "frame"}));
  EXPECT_EQ(platform::toText(a), "PostHogHandledException(type=IoError, causeTypes=none, stackTrace=null)");
}

}  // namespace
}  // namespace lumar::analytics_test
