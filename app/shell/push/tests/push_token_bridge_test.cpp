// The push-token bridge against a push distributor's stand-in on a private session bus.
#include "app/shell/push/push_token_bridge.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/testing/private_session_bus.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "testing/sessionbus/fake_push_distributor.hpp"

namespace vorla::app::push_token_bridge_test {
namespace {

using localservices::FakePushDistributor;
using localservices::PushRegisterAnswer;
using platform::uitest::PrivateSessionBus;
using platform::uitest::waitUntil;
using Tokens = std::vector<std::optional<std::string>>;

constexpr const char* kEndpoint = "https://push.example/endpoint-1";

#define REQUIRE_BUS(bus) \
  if ((bus).address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed: no private session bus"

class PushTokenBridgeTest : public ::testing::Test {
 protected:
  PushTokenBridgeTest() { std::filesystem::remove(file); }
  ~PushTokenBridgeTest() override {
    bridge.reset();
    std::filesystem::remove(file);
  }

  void makeBridge() {
    bridge = std::make_shared<PushTokenBridgeImpl>(bus.connect("bridge"), grants, workspace);
    bridge->onTokenRefresh([this](const std::string& token) { refreshed.push_back(token); });
  }
  std::string status() {
    std::optional<std::string> answer;
    bridge->getPermissionStatus([&](std::string text) { answer = std::move(text); });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
    return answer.value_or("");
  }
  std::optional<std::string> currentToken() {
    Tokens got;
    bridge->getCurrentToken([&](std::optional<std::string> token) { got.push_back(std::move(token)); });
    EXPECT_TRUE(waitUntil([&] { return !got.empty(); }));
    return got.empty() ? std::nullopt : got.front();
  }
  std::size_t registers() {
    std::size_t count = 0;
    for (const auto& call : distributor->calls()) count += call.method == "Register";
    return count;
  }

  PrivateSessionBus bus;
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("push-grants-" + std::to_string(::getpid()) + ".json");
  std::shared_ptr<platform::SettingsStore> grants = platform::SettingsStore::openFile(file);
  std::shared_ptr<platform::FakeWorkspace> workspace = std::make_shared<platform::FakeWorkspace>();
  std::unique_ptr<FakePushDistributor> distributor;
  std::shared_ptr<PushTokenBridgeImpl> bridge;
  std::vector<std::string> refreshed;
};

TEST_F(PushTokenBridgeTest, ThreeRequestsShareOneRegistrationAndAnUnchangedEndpointIsNoRefresh) {
  REQUIRE_BUS(bus);
  distributor = std::make_unique<FakePushDistributor>(bus.address().toStdString());
  makeBridge();
  EXPECT_EQ(status(), "not_determined");
  Tokens got;
  for (int i = 0; i < 3; ++i) {
    bridge->requestPermissionAndGetToken([&](std::optional<std::string> token) { got.push_back(std::move(token)); });
  }
  ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
  EXPECT_EQ(got, (Tokens{kEndpoint, kEndpoint, kEndpoint}));
  ASSERT_EQ(registers(), 1u);
  const auto call = distributor->calls().front();
  EXPECT_EQ(call.serviceName, kPushConnectorName);
  EXPECT_FALSE(call.token.empty());
  EXPECT_EQ(refreshed, (std::vector<std::string>{kEndpoint}));
  ASSERT_TRUE(waitUntil([&] { return grants->getBoolean(PushTokenBridgeImpl::kGrantedKey).value_or(false); }));
  EXPECT_EQ(grants->getString(PushTokenBridgeImpl::kTokenKey), call.token);
  EXPECT_EQ(status(), "granted");

  // The same endpoint again: no refresh. After deleteToken the next one counts as new.
  distributor->sendNewEndpoint(kPushConnectorName, call.token, kEndpoint);
  EXPECT_EQ(currentToken(), kEndpoint);
  EXPECT_EQ(refreshed.size(), 1u);
  bool deleted = false;
  bridge->deleteToken([&] { deleted = true; });
  ASSERT_TRUE(waitUntil([&] { return deleted; }));
  EXPECT_EQ(currentToken(), kEndpoint);
  EXPECT_EQ(registers(), 2u);
  EXPECT_EQ(distributor->calls().back().token, call.token);
  EXPECT_EQ(refreshed, (std::vector<std::string>{kEndpoint, kEndpoint}));

  // Another connection's endpoint is not ours; Unregistered forgets the token.
  distributor->sendNewEndpoint(kPushConnectorName, "someone-else", "https://push.example/other");
  distributor->sendUnregistered(kPushConnectorName, call.token);
  ASSERT_TRUE(waitUntil([&] { return currentToken() == kEndpoint && registers() == 3u; }));
  EXPECT_EQ(refreshed.size(), 3u);

  // Without a distributor a recorded grant reads as denied.
  distributor.reset();
  EXPECT_TRUE(waitUntil([&] { return status() == "denied"; }));
  EXPECT_EQ(currentToken(), std::nullopt);
}

TEST_F(PushTokenBridgeTest, ARefusalAnswersNoneAndRecordsNothing) {
  REQUIRE_BUS(bus);
  distributor = std::make_unique<FakePushDistributor>(
      bus.address().toStdString(), std::vector<PushRegisterAnswer>{{"REGISTRATION_FAILED", "no space", std::nullopt}});
  makeBridge();
  Tokens got;
  bridge->requestPermissionAndGetToken([&](std::optional<std::string> token) { got.push_back(std::move(token)); });
  ASSERT_TRUE(waitUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got, (Tokens{std::nullopt}));
  EXPECT_EQ(status(), "not_determined");
  EXPECT_TRUE(grants->keys().empty());
  EXPECT_EQ(currentToken(), std::nullopt);
  EXPECT_EQ(registers(), 1u);
  EXPECT_TRUE(refreshed.empty());
}

TEST_F(PushTokenBridgeTest, ARouteTakesTheEndpointAndTheRefusalBeforeTheWaitingRequests) {
  REQUIRE_BUS(bus);
  distributor = std::make_unique<FakePushDistributor>(
      bus.address().toStdString(),
      std::vector<PushRegisterAnswer>{{"REGISTRATION_FAILED", "no space", std::nullopt}, {}});
  makeBridge();
  Tokens routed;
  bridge->setRegistrationRoute([&](const std::optional<std::string>& endpoint) {
    routed.push_back(endpoint);
    if (endpoint) {
      bridge->receiveToken(*endpoint);
    } else {
      bridge->resumeWaiting(std::nullopt);
    }
  });
  Tokens got;
  const auto request = [&] {
    bridge->requestPermissionAndGetToken([&](std::optional<std::string> token) { got.push_back(std::move(token)); });
  };
  request();
  ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
  request();
  ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(routed, (Tokens{std::nullopt, kEndpoint}));
  EXPECT_EQ(got, (Tokens{std::nullopt, kEndpoint}));
  EXPECT_EQ(refreshed, (std::vector<std::string>{kEndpoint}));
}

TEST_F(PushTokenBridgeTest, TheConnectorIsOwnedAndMessagesReachTheHookOnlyOnceSet) {
  REQUIRE_BUS(bus);
  distributor = std::make_unique<FakePushDistributor>(bus.address().toStdString());
  makeBridge();
  Tokens got;
  bridge->requestPermissionAndGetToken([&](std::optional<std::string> token) { got.push_back(std::move(token)); });
  ASSERT_TRUE(waitUntil([&] { return !got.empty(); }));
  const std::string token = distributor->calls().front().token;
  // Delivered before a hook is set: dropped. The distributor's calls arrive in order, so once the
  // Unregistered after it has been handled, so has the push.
  distributor->sendMessage(kPushConnectorName, token, {'{', '}'}, "m-1");
  distributor->sendUnregistered(kPushConnectorName, token);
  ASSERT_TRUE(waitUntil([&] { return currentToken() == kEndpoint && registers() == 2u; }));
  std::vector<std::string> messages;
  bridge->setMessageHook([&](const QByteArray& message, const QString& id) {
    messages.push_back(message.toStdString() + " " + id.toStdString());
  });
  distributor->sendMessage(kPushConnectorName, "someone-else", {'x'}, "m-2");
  distributor->sendMessage(kPushConnectorName, token, {'{', '}'}, "m-3");
  ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, (std::vector<std::string>{"{} m-3"}));
  EXPECT_EQ(bridge->getApnsEnvironment(), "PRODUCTION");

  workspace->launchSucceeds = false;
  bridge->openNotificationSettings();
  ASSERT_TRUE(waitUntil([&] { return workspace->launched.size() == 2; }));
  EXPECT_EQ(workspace->launched,
            (std::vector<std::string>{"gnome-notifications-panel.desktop", "kcm_notifications.desktop"}));
}

TEST_F(PushTokenBridgeTest, TheBridgeIsRegisteredOnlyWhenADistributorIsOnTheBus) {
  REQUIRE_BUS(bus);
  QDBusConnection start = bus.connect("start");
  int made = 0;
  auto make = [&]() -> std::shared_ptr<desktop::PushTokenBridge> {
    ++made;
    return std::make_shared<PushTokenBridgeImpl>(bus.connect("made"), grants, workspace);
  };
  EXPECT_FALSE(registerPushTokenBridge(start, make));
  EXPECT_EQ(desktop::PushTokenService::bridge(), nullptr);
  EXPECT_FALSE(desktop::PushTokenService().platform());
  distributor = std::make_unique<FakePushDistributor>(bus.address().toStdString());
  EXPECT_TRUE(registerPushTokenBridge(start, make));
  EXPECT_NE(desktop::PushTokenService::bridge(), nullptr);
  EXPECT_EQ(made, 1);
  desktop::PushTokenService::setBridge(nullptr);
}

}  // namespace
}  // namespace vorla::app::push_token_bridge_test
