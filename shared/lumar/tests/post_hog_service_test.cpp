/*
 * Drives PostHogService against a fake client that writes down each call as a short text, so a
 * test can compare whole call sequences. Fixture builds a new service and client per test from
 * testPolicy, which decides the events, screens, properties and ids that may leave. A service that
 * starts enabled calls the client during construction, so tests usually drain the log with take()
 * before the part they check. take() empties only the call log; recorded properties and exceptions
 * pile up until the test ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/core/errors.hpp"
#include "shared/lumar/telemetry/posthog/post_hog_service.hpp"

namespace lumar::post_hog_service_test {
namespace {

using Json = AnalyticsProperties;

class RecordingClient : public IPostHogClient {
 public:
  std::vector<std::string> calls;
  // Grows only for calls that carry a property map, so its indexes run apart from those of calls:
  // enable, reset, identify and flush add nothing here.
  std::vector<Json> properties;
  std::vector<PostHogHandledException> exceptions;

  void capture(const std::string& event, const Json& p) override { record("capture " + event, p); }
  void captureHandledException(const PostHogHandledException& e, const Json& p) override {
    exceptions.push_back(e);
    record("exception " + e.type, p);
  }
  void flush() override { calls.push_back("flush"); }
  void identify(const std::string& id) override { calls.push_back("identify " + id); }
  void reset() override { calls.push_back("reset"); }
  void screen(const std::string& title, const Json& p) override { record("screen " + title, p); }
  void setCollectionEnabled(bool enabled) override { calls.push_back(enabled ? "enable" : "disable"); }
  void setUserProperties(const Json& p) override { record("user", p); }

  // Hands over the log and leaves it empty, so the next assertion sees just the calls made since
  // this one.
  std::vector<std::string> take() { return std::exchange(calls, {}); }

 private:
  void record(std::string call, const Json& p) {
    calls.push_back(std::move(call));
    properties.push_back(p);
  }
};

PostHogPolicy testPolicy(bool initiallyEnabled = true, bool allowsChanges = true) {
  PostHogPolicy policy;
  // "bad key!" here and "bad screen" below are admitted by name but malformed, which lets tests
  // show that a listing does not excuse a bad form.
  policy.allowedEvents = {"opened", "breadcrumb", "$pageleave", "bad key!"};
  policy.allowedScreens = {"chat", "bad screen"};
  // "spoof" is a listed text for app_version, so the caller's value passes the property rules and
  // it takes the metadata to overwrite it.
  policy.eventProperties = PostHogPropertyRules({"screen_name", "kind", "error_code", "breadcrumb_code", "category",
                                                 "app_version", "note"},
                                                {{"kind", {"quick"}}, {"error_code", {"E42"}}, {"note", {"n"}}, {"app_version", {"spoof"}}},
                                                {"screen_name", "breadcrumb_code", "category"}, {});
  policy.userProperties = PostHogPropertyRules({"plan"}, {{"plan", {"family"}}}, {}, {});
  policy.identityAllowed = [](const std::string& id) { return id != "blocked"; };
  policy.initiallyEnabled = initiallyEnabled;
  policy.allowsCollectionChanges = allowsChanges;
  return policy;
}

// client is declared before service because members are initialised in that order and the service
// takes the client. Both share the one recorder, which the test reads afterwards.
struct Fixture {
  explicit Fixture(PostHogPolicy policy = testPolicy())
      : client(std::make_shared<RecordingClient>()),
        service(client, PostHogMetadata("MacOS", "1.2.3", "45"), std::move(policy), "navigation_screen_view") {}
  std::shared_ptr<RecordingClient> client;
  PostHogService service;
};

using Calls = std::vector<std::string>;

TEST(PostHogMetadata, FieldsMustBeIdentifiers) {
  EXPECT_NO_THROW(PostHogMetadata("macos", "1.0", "1"));
  // Each row breaks one field: empty, a space, a leading dash, a slash. ADD_FAILURE is reached
  // only if the constructor accepts the row.
  for (auto [p, v, b] : {std::tuple{"", "1", "1"}, {"mac os", "1", "1"}, {"mac", "-1", "1"}, {"mac", "1", "1/2"}}) {
    try {
      PostHogMetadata(p, v, b);
      ADD_FAILURE() << p << " " << v << " " << b;
    } catch (const platform::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "Failed requirement.");
    }
  }
}

TEST(PostHogService, EventsCarryAdmittedPropertiesAndMetadata) {
  Fixture f;
  EXPECT_EQ(f.client->take(), Calls{"enable"});
  f.service.logEvent("opened", Json{{"kind", "quick"}, {"app_version", "spoof"}, {"note", "someone@example.com"},
                                    {"other", 1}});
  f.service.logEvent("not_allowed", Json{{"kind", "quick"}});
  f.service.logEvent("bad key!");
  f.service.logEvent("$pageleave");
  EXPECT_EQ(f.client->take(), (Calls{"capture opened", "capture $pageleave"}));
  // Comparing the dumped text makes key order count. app_version keeps the second place the caller
  // gave it and takes the real value; the other metadata keys are appended. "MacOS" arrives in
  // lower case.
  EXPECT_EQ(f.client->properties[0].dump(),
            R"({"kind":"quick","app_version":"1.2.3","app_platform":"macos","app_build":"45"})");  // replaced in place
}

TEST(PostHogService, ScreenHeldWhileOffIsDeliveredOnceWhenSwitchedOn) {
  Fixture f(testPolicy(false));
  f.client->take();
  // The event name given to the service as its screen event is not captured as an event: its
  // screen_name becomes a screen call. While collection is off that screen is remembered, whereas
  // "opened" is simply lost.
  f.service.logEvent("navigation_screen_view", Json{{"screen_name", "chat"}});
  f.service.logEvent("opened");
  EXPECT_TRUE(f.client->take().empty());
  f.service.setEnabled(true);
  EXPECT_EQ(f.client->take(), (Calls{"enable", "screen chat"}));
  // Collection is already on, so the repeated switch makes no client call and does not send the
  // screen twice.
  f.service.setAnalyticsCollectionEnabled(true);
  EXPECT_TRUE(f.client->take().empty());
  // Off and on again re-sends the held screen.
  f.service.setEnabled(false);
  f.service.setEnabled(true);
  EXPECT_EQ(f.client->take(), (Calls{"disable", "enable", "screen chat"}));
  // A screen that is not admitted clears the held one.
  f.service.logEvent("navigation_screen_view", Json{{"screen_name", "bad screen"}});
  // A screen_name that is no text is not admitted either. Both attempts happen while collection is
  // on, and neither reaches the client.
  f.service.logEvent("navigation_screen_view", Json{{"screen_name", 7}});
  f.service.setEnabled(false);
  f.service.setEnabled(true);
  EXPECT_EQ(f.client->take(), (Calls{"disable", "enable"}));
}

TEST(PostHogService, UserIdSequences) {
  Fixture f;
  f.service.logEvent("navigation_screen_view", Json{{"screen_name", "chat"}});
  f.client->take();
  f.service.setUserId("u1");
  f.service.setUserId("u1");
  // Repeating the current id is silent, and a first id needs no reset.
  EXPECT_EQ(f.client->take(), Calls{"identify u1"});
  f.service.setUserId("u2");
  // A change of user resets before it identifies, so the new id is not joined to the old one. The
  // reset is followed by the held screen, sent again after the new identity is in place.
  EXPECT_EQ(f.client->take(), (Calls{"reset", "identify u2", "screen chat"}));
  f.service.setUserId(std::nullopt);
  EXPECT_EQ(f.client->take(), (Calls{"reset", "screen chat"}));
  f.service.setUserId(std::nullopt);
  EXPECT_TRUE(f.client->take().empty());
  f.service.setUserId("u3");
  // Nobody is signed in at this point, so there is no reset and the screen is not repeated.
  EXPECT_EQ(f.client->take(), Calls{"identify u3"});
  // An id the policy refuses, or one that is no identifier, signs out.
  f.service.setUserId("blocked");
  EXPECT_EQ(f.client->take(), (Calls{"reset", "screen chat"}));
  f.service.setUserId("u3");
  f.client->take();
  f.service.setUserId("a@b.co");
  EXPECT_EQ(f.client->take(), (Calls{"reset", "screen chat"}));
}

TEST(PostHogService, FirstSignOutResetsAndSwitchingOnIdentifies) {
  Fixture f(testPolicy(false));
  f.client->take();
  // Before any id is known, a sign-out still resets, even with collection off. The id that follows
  // is only remembered, and identify waits until collection is switched on.
  f.service.setUserId(std::nullopt);
  f.service.setUserId("u1");
  EXPECT_EQ(f.client->take(), Calls{"reset"});
  f.service.setEnabled(true);
  EXPECT_EQ(f.client->take(), (Calls{"enable", "identify u1"}));
}

TEST(PostHogService, CollectionChangesCanBeLockedByPolicy) {
  Fixture f(testPolicy(true, false));
  f.client->take();
  // The locked policy ignores this call: no "disable" is recorded, and the event after it is still
  // captured.
  f.service.setEnabled(false);
  f.service.logEvent("opened");
  EXPECT_EQ(f.client->take(), Calls{"capture opened"});
}

TEST(PostHogService, UserProperties) {
  Fixture f;
  f.client->take();
  f.service.setUserProperty("plan", "family");
  f.service.setUserProperty("plan", "other");
  f.service.setUserProperty("plan", std::nullopt);
  // One call out of three: "other" is not a listed text, and an absent value sends nothing.
  EXPECT_EQ(f.client->take(), Calls{"user"});
  EXPECT_EQ(f.client->properties.back(), (Json{{"plan", "family"}}));
  f.service.setEnabled(false);
  f.client->take();
  f.service.setUserProperty("plan", "family");
  EXPECT_TRUE(f.client->take().empty());
}

TEST(PostHogService, HandledErrorsCarryExtrasAndOnlyAdmittedMessages) {
  Fixture f;
  f.client->take();
  f.service.setTag("note", "n");
  f.service.setExtra("kind", "quick");
  // A refused value does not leave the earlier one standing, so "kind" is missing from the
  // properties below.
  f.service.setExtra("kind", "refused");  // removes it
  // The report is still sent, but the words are left out: properties[0] has no error_code. "E42"
  // is a listed text for error_code and therefore travels with the second report.
  f.service.captureMessage("secret words");
  f.service.captureMessage("E42");
  f.service.captureException(std::make_exception_ptr(
      platform::IllegalStateError("Check failed.", std::make_exception_ptr(platform::IoError("x")))));
  EXPECT_EQ(f.client->take(), (Calls{"exception ReportedMessageException", "exception ReportedMessageException",
                                     "exception IllegalStateError"}));
  EXPECT_EQ(f.client->properties[0].dump(),
            R"({"note":"n","app_platform":"macos","app_version":"1.2.3","app_build":"45",)"
            R"("handled_exception_type":"ReportedMessageException","handled_exception_cause_types":"none"})");
  EXPECT_EQ(f.client->properties[1]["error_code"], "E42");
  // The type is that of the outer error and the cause is listed apart; neither message, "Check
  // failed." nor "x", is passed on.
  EXPECT_EQ(f.client->exceptions[2], (PostHogHandledException{"IllegalStateError", "IoError", std::nullopt}));
  EXPECT_EQ(f.client->properties[2]["handled_exception_cause_types"], "IoError");

  // Extras end with the identity; nothing is sent while collection is off.
  f.service.setUserId("u1");
  f.service.captureMessage("E42");
  // identify records no properties, so the last entry belongs to the message captured just before.
  // "note" was set before the user changed and must not follow the new one.
  EXPECT_FALSE(f.client->properties.back().contains("note"));
  f.service.setEnabled(false);
  f.client->take();
  f.service.captureMessage("E42");
  f.service.captureException(std::make_exception_ptr(std::runtime_error("x")));
  EXPECT_TRUE(f.client->take().empty());
}

TEST(PostHogService, BreadcrumbsFollowTheEventRules) {
  Fixture f;
  f.client->take();
  f.service.addBreadcrumb("sync_started", "sync");
  f.service.addBreadcrumb("free text here");
  EXPECT_EQ(f.client->take(), (Calls{"capture breadcrumb", "capture breadcrumb"}));
  EXPECT_EQ(f.client->properties[0]["breadcrumb_code"], "sync_started");
  EXPECT_EQ(f.client->properties[0]["category"], "sync");
  // Text with spaces is no token, so only the property is dropped; the breadcrumb event itself
  // still goes out.
  EXPECT_FALSE(f.client->properties[1].contains("breadcrumb_code"));
}

}  // namespace
}  // namespace lumar::post_hog_service_test
