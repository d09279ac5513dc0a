// The container start. Each case starts the process container afresh (under CTest each case
// is a process of its own anyway).
#include "shared/di/init_container.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "platform/http/http_client.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/di/network_module.hpp"
#include "shared/di/tests/container_start_fixture.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/telemetry/posthog/post_hog_service.hpp"
#include "shared/services/apple_device_owner_authenticator.hpp"
#include "testing/loopback/loopback_server.hpp"

namespace vorla::di::init_container_test {
namespace {

using platform::Container;

// Starts the process container through initContainer and checks what it wires up: simulated
// offline, the device-owner check, analytics, settings and the refusal of a second start.
// RecordingClient and CountingBridge are the two collaborators passed in, and a loopback server
// shows whether a request really went out. The fixture installs its construction recorder before a
// test calls start, so instances built eagerly during the start are recorded too. Events and built
// keys can be added while the test reads them, so each list has its own mutex.
struct RecordingClient : lumar::IPostHogClient {
  std::mutex mutex;
  std::vector<std::string> events;
  void capture(const std::string& event, const lumar::AnalyticsProperties&) override {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }
  // The events so far: the container's own tasks log beside the test.
  std::vector<std::string> captured() {
    // The copy is made under the lock, so a matcher can walk the result while capture goes on
    // appending.
    std::lock_guard lock(mutex);
    return events;
  }
  void captureHandledException(const lumar::PostHogHandledException&, const lumar::AnalyticsProperties&) override {}
  void flush() override {}
  void identify(const std::string&) override {}
  void reset() override {}
  void screen(const std::string&, const lumar::AnalyticsProperties&) override {}
  void setCollectionEnabled(bool) override {}
  void setUserProperties(const lumar::AnalyticsProperties&) override {}
};

// Always reports a device lock and counts the questions. Authenticate drops its callback, so a
// test that waited for a decision would never get one.
struct CountingBridge : desktop::IDeviceOwnerPromptBridge {
  int lockQuestions = 0;
  void authenticate(const std::string&, std::function<void(model::DeviceOwnerDecision)>) override {}
  bool hasDeviceLock() override {
    ++lockQuestions;
    return true;
  }
};

class InitContainer : public testing::Test {
 protected:
  InitContainer() {
    server.route("GET", "/ping", [](const localservices::LoggedRequest&) { return localservices::Reply{200, "{}"}; });
    Container::setConstructionRecorderForTesting([this](const platform::DefinitionKey& key) {
      std::lock_guard lock(mutex);
      built.push_back(key);
    });
  }
  // The recorder is process-wide and captures this fixture. It is replaced here because the
  // members it writes to are destroyed right after this body.
  ~InitContainer() override { Container::setConstructionRecorderForTesting({}); }

  Container& start(bool simulateOffline) { return di::initContainer(client, bridge, simulateOffline); }
  // Folds both outcomes into one string: "sent", or the message of the IoError. Other exceptions
  // pass through and fail the test. It reads the global container, so start must come first.
  std::string ping() {
    try {
      Container::global().get<platform::HttpClient>()->execute({.method = "GET", .url = server.origin() + "/ping"});
      return "sent";
    } catch (const platform::IoError& e) {
      return e.what();
    }
  }
  template <class T>
  bool wasBuilt() {
    std::lock_guard lock(mutex);
    // Compares only the type of each key.
    return std::any_of(built.begin(), built.end(),
                       [](const platform::DefinitionKey& key) { return key.type == typeid(T); });
  }

  // Declared first, so it is destroyed last, after the server, the client and the bridge.
  testing_support::ContainerMachine machine;
  localservices::LoopbackServer server;
  std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
  std::shared_ptr<CountingBridge> bridge = std::make_shared<CountingBridge>();
  std::mutex mutex;
  std::vector<platform::DefinitionKey> built;
};

TEST_F(InitContainer, SimulatedOfflineStartsOfflineAndTheClientSendsNothing) {
  Container& container = start(true);
  auto status = container.get<inference::INetworkStatusRepo>();
  EXPECT_FALSE(status->isOnline().value());
  EXPECT_EQ(status->link().value(), inference::NetworkLink::OFFLINE);
  EXPECT_TRUE(status->isSimulatingOffline().value());
  EXPECT_EQ(ping(), "No connection");
  // The error text alone could also come from an attempt that failed on the way; the empty request
  // log proves that nothing reached the server.
  EXPECT_TRUE(server.requests("/ping").empty());
}

TEST_F(InitContainer, WithoutSimulationRequestsAreSent) {
  Container& container = start(false);
  // Must stay ahead of the get below, which would itself build the repository and make this check
  // pass for a lazy definition.
  EXPECT_TRUE(wasBuilt<inference::INetworkStatusRepo>());  // eager
  EXPECT_FALSE(container.get<inference::INetworkStatusRepo>()->isSimulatingOffline().value());
  EXPECT_EQ(ping(), "sent");
  EXPECT_EQ(server.requests("/ping").size(), 1u);
}

// The eager account setup builds it at start, through the PIN setup's device-owner check.
TEST_F(InitContainer, TheDeviceOwnerAuthenticatorIsThePlatformOneOverTheBridge) {
  Container& container = start(false);
  auto first = container.get<services::IDeviceOwnerAuthenticator>();
  EXPECT_NE(dynamic_cast<services::AppleDeviceOwnerAuthenticator*>(first.get()), nullptr);
  EXPECT_EQ(first->availability(), services::DeviceOwnerAvailability::AVAILABLE);
  // The count runs from the fixture's construction, so the start and the availability call
  // together asked exactly once.
  EXPECT_EQ(bridge->lockQuestions, 1);
  EXPECT_EQ(container.get<services::IDeviceOwnerAuthenticator>(), first);
}

TEST_F(InitContainer, EventsReachTheGivenClientAndSettingsLiveInTheAppGroupSuite) {
  Container& container = start(false);
  container.get<lumar::PostHogService>()->logEvent("app_opened");
  // Checked without waiting, so logEvent has to hand the event over before it returns. Contains
  // leaves room for events logged by the start itself.
  EXPECT_THAT(client->captured(), testing::Contains("app_opened"));
  auto settings = container.get<platform::SettingsStore>();
  EXPECT_EQ(settings->file().filename(), "grp.json");
}

TEST_F(InitContainer, ASecondCallFailsAndLeavesTheFirstContainerAsItWas) {
  Container& first = start(true);
  auto status = first.get<inference::INetworkStatusRepo>();
  try {
    // Passes the opposite flag on purpose: had this call replaced or altered the first container,
    // isSimulatingOffline would read false at the end.
    start(false);
    // FAIL records the failure and returns from the test; it does not throw, so the catch below
    // cannot swallow it.
    FAIL() << "expected the already-started error";
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "The container is already started.");
  }
  EXPECT_EQ(&Container::global(), &first);
  EXPECT_EQ(first.get<inference::INetworkStatusRepo>(), status);
  EXPECT_TRUE(status->isSimulatingOffline().value());
}

}  // namespace
}  // namespace vorla::di::init_container_test
