/*
 * Drives VorlaTelemetry through a real PostHogService and policy into a client that records what
 * reaches it, so the checks see what would be sent rather than what was asked for. Tests choose
 * the dispatcher: the manual one holds tasks until it is drained, the immediate one runs them
 * inside the call. Two tests stand apart from the fixture and check the UUID form and the metadata
 * directly.
 */
#include "shared/services/telemetry/vorla_telemetry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/async/dispatcher.hpp"
#include "shared/desktop/app_facts.hpp"
#include "shared/inference/catalogue/model_variant.hpp"
#include "shared/services/telemetry/vorla_post_hog_policy.hpp"

namespace vorla::services::vorla_telemetry_test {
namespace {

using lumar::AnalyticsProperties;
using testing::HasSubstr;
using testing::Not;

// Keeps events with their properties in one list and the other calls, in order, as short texts in
// a second; a flush leaves no trace.
struct RecordingClient : lumar::IPostHogClient {
  std::vector<std::pair<std::string, AnalyticsProperties>> captured;
  std::vector<std::string> calls;
  bool throwOnHandledException = false;

  void capture(const std::string& event, const AnalyticsProperties& properties) override {
    captured.emplace_back(event, properties);
  }
  void captureHandledException(const lumar::PostHogHandledException&, const AnalyticsProperties&) override {
    // Thrown before anything is recorded; the text is what the warning must not repeat.
    if (throwOnHandledException) throw std::runtime_error("secret detail of the client");
    calls.push_back("exception");
  }
  void flush() override {}
  void identify(const std::string& id) override { calls.push_back("identify " + id); }
  void reset() override { calls.push_back("reset"); }
  void screen(const std::string& title, const AnalyticsProperties&) override { calls.push_back("screen " + title); }
  void setCollectionEnabled(bool enabled) override { calls.push_back(enabled ? "enabled" : "disabled"); }
  void setUserProperties(const AnalyticsProperties&) override { calls.push_back("user properties"); }
};

class Telemetry : public testing::Test {
 protected:
  Telemetry() {
    client = std::make_shared<RecordingClient>();
    service = std::make_shared<lumar::PostHogService>(client, vorlaPostHogMetadata(),
                                                      vorlaPostHogPolicy({"chat", "settings"}), "navigation_screen_view");
  }
  // The main dispatcher's immediate form, with this test's thread as the main thread.
  VorlaTelemetry immediateTelemetry() {
    auto immediate = std::make_shared<platform::ImmediateMainDispatcher>(main);
    return VorlaTelemetry(service, platform::Scope::create(platform::Job::Kind::Supervisor, immediate));
  }
  std::optional<AnalyticsProperties> lastPropertiesOf(const std::string& event) const {
    // Searches from the end, so when an event was logged several times the latest capture is
    // returned; nullopt means it never reached the client.
    for (auto it = client->captured.rbegin(); it != client->captured.rend(); ++it) {
      if (it->first == event) return it->second;
    }
    return std::nullopt;
  }

  // Tasks posted here wait until a test calls drain().
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  std::shared_ptr<RecordingClient> client;
  std::shared_ptr<lumar::PostHogService> service;
};

TEST_F(Telemetry, ParametersAreCopiedAtTheCallAndTasksRunInOrder) {
  VorlaTelemetry telemetry(service, platform::Scope::create(platform::Job::Kind::Supervisor, main));
  AnalyticsProperties params = AnalyticsProperties::object();
  params["action"] = "open";
  params["step"] = "welcome";
  params["flow"] = "login";
  telemetry.logEvent("app_opened", params);
  // Changed while the first task is still queued: without a copy at the call, "action", "step" and
  // "flow" would be gone from the first event.
  params.clear();
  telemetry.logEvent("app_foregrounded", params);
  EXPECT_TRUE(client->captured.empty());  // posted, not yet run
  main->drain();

  ASSERT_EQ(client->captured.size(), 2u);
  EXPECT_EQ(client->captured[0].first, "app_opened");
  const auto& sent = client->captured[0].second;
  EXPECT_EQ(sent.value("action", ""), "open");
  EXPECT_EQ(sent.value("step", ""), "welcome");
  EXPECT_EQ(sent.value("flow", ""), "login");
  EXPECT_EQ(client->captured[1].first, "app_foregrounded");
}

TEST_F(Telemetry, OnTheMainThreadACallRunsBeforeItReturns) {
  auto telemetry = immediateTelemetry();
  telemetry.logEvent("app_opened");
  EXPECT_EQ(client->captured.size(), 1u);
}

TEST_F(Telemetry, ThePolicyAdmitsOnlyListedEventsKeysAndValues) {
  auto telemetry = immediateTelemetry();
  // Allowed values come from the catalogue and this machine, so the test holds wherever it runs.
  const std::string catalogueName = inference::ModelVariant::entries().front().displayName;
  const std::string e2bName = inference::ModelVariant::E2B().displayName;
  const std::string osVersion = desktop::deviceInfo().osVersion;

  telemetry.logEvent("made_up_event");
  EXPECT_FALSE(lastPropertiesOf("made_up_event"));

  struct Case {
    std::string key;
    std::string value;
    bool sent;
  };
  // A listed key still needs a fitting value: a plain token is no model name, and on an OS version
  // of "10.0" the text "10.0.9" is refused. The unlisted key is dropped even with the value that
  // "action" accepts.
  const std::vector<Case> cases{
      {"model_display_name", catalogueName, true},
      {"local_model_display_name", e2bName, true},
      {"model_display_name", "some_valid_token", false},
      {"os_version", osVersion, true},
      {"os_version", osVersion + ".9", false},
      {"action", "open_chat", true},
      {"not_a_listed_key", "open_chat", false},
  };
  for (const auto& c : cases) {
    AnalyticsProperties params = AnalyticsProperties::object();
    params[c.key] = c.value;
    telemetry.logEvent("app_opened", params);
    auto sent = lastPropertiesOf("app_opened");
    // A refused property costs just that key; the event itself must still arrive.
    ASSERT_TRUE(sent) << c.key;
    EXPECT_EQ(sent->contains(c.key), c.sent) << c.key << " = " << c.value;
  }
}

TEST_F(Telemetry, IdentityNeedsAHexUuidAndCollectionCannotBeSwitchedOff) {
  auto telemetry = immediateTelemetry();
  telemetry.setUserId("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
  telemetry.setUserId("someone@example.com");
  telemetry.setAnalyticsCollectionEnabled(false);
  telemetry.setEnabled(false);
  telemetry.setUserProperty("plan", "pro");
  telemetry.logEvent("app_opened");

  // The list is exact and in order: the e-mail address is in no identify call, and neither
  // "disabled" nor "user properties" appears.
  EXPECT_THAT(client->calls,
              testing::ElementsAre("enabled", "identify 3F2504E0-4F89-11D3-9A0C-0305E82C3301", "reset"));
  EXPECT_TRUE(lastPropertiesOf("app_opened"));
}

TEST(HexUuid, AcceptsOnlyTheWholeDashedForm) {
  for (const char* good : {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"}) {
    EXPECT_TRUE(isHexUuid(good)) << good;
  }
  // In turn: empty, no dashes, one digit short (35 characters), one too many (37), a non-hex g, an
  // underscore for a dash, and a leading space.
  for (const char* bad : {"", "3f2504e04f8911d39a0c0305e82c3301", "3f2504e0-4f89-11d3-9a0c-0305e82c330",
                          "3f2504e0-4f89-11d3-9a0c-0305e82c33011", "3g2504e0-4f89-11d3-9a0c-0305e82c3301",
                          "3f2504e0_4f89-11d3-9a0c-0305e82c3301", " 3f2504e0-4f89-11d3-9a0c-0305e82c3301"}) {
    EXPECT_FALSE(isHexUuid(bad)) << bad;
  }
}

TEST_F(Telemetry, AThrowingClientGivesOneWarningWithoutItsText) {
  auto telemetry = immediateTelemetry();
  client->throwOnHandledException = true;
  // Capture must start before the call that warns; reading the text back ends it.
  testing::internal::CaptureStderr();
  telemetry.captureException(std::make_exception_ptr(std::logic_error("handled")));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("[VorlaTelemetry] Telemetry provider operation failed"));
  // First and last match at the same place mean one occurrence; the check above rules out both
  // being npos.
  EXPECT_EQ(log.find("Telemetry provider operation failed"), log.rfind("Telemetry provider operation failed"));
  EXPECT_THAT(log, Not(HasSubstr("secret detail")));
  // Later calls still go through.
  telemetry.logEvent("app_opened");
  EXPECT_TRUE(lastPropertiesOf("app_opened"));
}

TEST(TelemetryMetadata, ComesFromThisMachineAndBundle) {
  const auto metadata = vorlaPostHogMetadata();
  EXPECT_EQ(metadata.platform, desktop::deviceInfo().platform);
  EXPECT_EQ(metadata.appVersion, desktop::getAppVersion());
  EXPECT_EQ(metadata.appBuild, desktop::getAppBuildNumber());
}

}  // namespace
}  // namespace vorla::services::vorla_telemetry_test
