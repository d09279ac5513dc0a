// The push area's activation refresh as start-up leaves it, on a private session bus: without a
// distributor at start-up the push-token bridge is never made, even when one appears later and a
// grant is on record; with one, an activation registers with it.
//
// The bridge is the process's one instance over the session bus, made on first use and kept: the
// start without a distributor comes first, and this is the only test of the program that uses the
// process's session bus.
#include "app/shell/main/push_environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/shell/main/real_host_app_steps.hpp"
#include "app/shell/push/push_token_bridge.hpp"
#include "platform/dbus/dbus_connection.hpp"
#include "platform/dbus/private_bus.hpp"
#include "platform/qt/testing/temporary_folder.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/desktop/push_token_service.hpp"
#include "testing/sessionbus/fake_push_distributor.hpp"

namespace vorla::app::push_environment_test {
namespace {

using localservices::FakePushDistributor;
using platform::uitest::waitUntil;

// The grants suite is read from here, not from the user's settings.
const bool kPrivateSettings = platform::uitest::useTemporaryFolderFor("APP_CONFIG_HOME", "vorla-shell-main-tests");

constexpr const char* kKeptToken = "kept-registration-token";

std::size_t registrationsOf(const FakePushDistributor& distributor, const std::string& token) {
  std::size_t count = 0;
  for (const auto& call : distributor.calls()) {
    count += call.method == "Register" && call.serviceName == kPushConnectorName && call.token == token;
  }
  return count;
}

TEST(PushEnvironmentTest, TheActivationMakesTheBridgeOnlyWhereStartUpFoundADistributor) {
  ASSERT_TRUE(kPrivateSettings);
  const char* settings = std::getenv("APP_CONFIG_HOME");
  ASSERT_EQ(platform::SettingsStore::settingsRoot(), settings);
  std::unique_ptr<platform::PrivateSessionBus> bus;
  try {
    bus = std::make_unique<platform::PrivateSessionBus>();
  } catch (const std::exception& error) {
    GTEST_SKIP() << "no private session bus: " << error.what();
  }
  // The user said yes on an earlier run.
  auto grants = platform::SettingsStore::openSuite("ai.vorlaapp.vorla.push");
  grants->transaction([&] {
    grants->putString(PushTokenBridgeImpl::kTokenKey, kKeptToken);
    grants->putBoolean(PushTokenBridgeImpl::kGrantedKey, true);
  });
  const auto watcher = platform::DBusConnection::session();
  HostAppSteps steps = realHostAppSteps({}, {});

  // No distributor at start-up: the activations after one appears make no bridge.
  steps.registerPushTokenBridge();
  EXPECT_FALSE(pushBridgeRegistered());
  {
    MacPushEnvironment environment = processPushEnvironment();
    MacPushArea area(environment);
    area.refreshOnActivation();
    FakePushDistributor distributor(bus->address());
    area.refreshOnActivation();
    // A made bridge would own the connector's name by now.
    EXPECT_FALSE(watcher->nameHasOwner(kPushConnectorName));
    EXPECT_EQ(desktop::PushTokenService::bridge(), nullptr);
    EXPECT_TRUE(distributor.calls().empty());
  }

  // A distributor at start-up: the bridge is registered and the activation registers anew with
  // the recorded token.
  FakePushDistributor distributor(bus->address());
  steps.registerPushTokenBridge();
  EXPECT_TRUE(pushBridgeRegistered());
  MacPushEnvironment environment = processPushEnvironment();
  MacPushArea area(environment);
  area.refreshOnActivation();
  EXPECT_TRUE(watcher->nameHasOwner(kPushConnectorName));
  EXPECT_TRUE(waitUntil([&] { return registrationsOf(distributor, kKeptToken) == 1; }));
  EXPECT_EQ(distributor.calls().size(), 1u);
  desktop::PushTokenService::setBridge(nullptr);
}

}  // namespace
}  // namespace vorla::app::push_environment_test
