/*
 * Checks how PushTokenService turns a callback-based bridge into calls that return a value. The
 * bridge sits in a static slot; tests install a scripted one and the fixture clears it afterwards.
 * An empty slot gives defaults, while a filled one has its texts mapped exactly. The last two
 * tests hold a completion back to cover the waiting itself: it is resumed once, or given up when
 * the caller is cancelled.
 */
#include "shared/desktop/push_token_service.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"

namespace vorla::desktop::push_token_service_test {
namespace {

using services::ApnsEnvironment;
using services::PushPermissionStatus;
using services::PushPlatform;

// Answers at once with its settings, or keeps the completion for the test to call.
class ScriptedBridge : public PushTokenBridge {
 public:
  std::optional<std::string> environment;
  std::string permission = "granted";
  std::optional<std::string> token;
  bool holdTokens = false;
  std::function<void(std::optional<std::string>)> heldToken;
  std::function<void(const std::string&)> refresh;
  int settingsOpened = 0;
  int deletes = 0;

  void deleteToken(std::function<void()> completion) override {
    ++deletes;
    // Called before this method returns and on the caller's thread, so the service has to accept
    // an answer that arrives before it begins to wait.
    completion();
  }
  std::optional<std::string> getApnsEnvironment() override { return environment; }
  void getCurrentToken(std::function<void(std::optional<std::string>)> completion) override {
    if (holdTokens) {
      // The completion is stored on the thread of the waiting call and fetched on the test's
      // thread, hence the mutex on both sides.
      std::lock_guard lock(mutex);
      heldToken = std::move(completion);
      // Signalled after the assignment, so whoever awaits held finds heldToken filled.
      held.complete();
      return;
    }
    completion(token);
  }
  void getPermissionStatus(std::function<void(std::string)> completion) override { completion(permission); }
  void onTokenRefresh(std::function<void(const std::string&)> callback) override { refresh = std::move(callback); }
  void openNotificationSettings() override { ++settingsOpened; }
  void requestPermissionAndGetToken(std::function<void(std::optional<std::string>)> completion) override {
    completion(token);
  }

  std::mutex mutex;
  platform::CompletableDeferred<void> held;
};

class PushTokenServiceTest : public ::testing::Test {
 protected:
  // The slot is static and outlives the fixture. Without this a bridge would stay for the next
  // test and break the one that expects an empty slot.
  void TearDown() override { PushTokenService::setBridge(nullptr); }
  PushTokenService service;
};

TEST_F(PushTokenServiceTest, WithoutABridgeEverythingIsTheDefault) {
  ASSERT_EQ(PushTokenService::bridge(), nullptr);
  EXPECT_EQ(service.apnsEnvironment(), std::nullopt);
  EXPECT_EQ(service.platform(), std::nullopt);
  EXPECT_EQ(service.permissionStatus(), PushPermissionStatus::NOT_DETERMINED);
  EXPECT_EQ(service.currentToken(), std::nullopt);
  EXPECT_EQ(service.requestPermissionAndGetToken(), std::nullopt);
  // With no bridge there is no completion to wait for, so these two calls have to return by
  // themselves.
  service.deleteToken();
  service.openNotificationSettings();
  bool called = false;
  service.onTokenRefresh([&](const std::string&) { called = true; });
  // A registration made without a bridge is lost, not replayed later.
  auto bridge = std::make_shared<ScriptedBridge>();
  PushTokenService::setBridge(bridge);
  EXPECT_FALSE(bridge->refresh);
  EXPECT_FALSE(called);
}

TEST_F(PushTokenServiceTest, TextsMapExactly) {
  auto bridge = std::make_shared<ScriptedBridge>();
  PushTokenService::setBridge(bridge);
  EXPECT_EQ(service.platform(), PushPlatform::MACOS);

  // Matching is case-sensitive: "production" gives no environment at all, the same as an absent
  // text.
  const std::vector<std::pair<std::optional<std::string>, std::optional<ApnsEnvironment>>> environments = {
      {"SANDBOX", ApnsEnvironment::SANDBOX}, {"PRODUCTION", ApnsEnvironment::PRODUCTION},
      {"production", std::nullopt},         {"sandbox", std::nullopt},
      {std::nullopt, std::nullopt}};
  for (const auto& [text, expected] : environments) {
    bridge->environment = text;
    EXPECT_EQ(service.apnsEnvironment(), expected) << text.value_or("<none>");
  }
  // Unlike an environment, an unknown permission text still gets a value: "Granted" and "" both
  // become NOT_DETERMINED.
  const std::vector<std::pair<std::string, PushPermissionStatus>> permissions = {
      {"granted", PushPermissionStatus::GRANTED},
      {"denied", PushPermissionStatus::DENIED},
      {"Granted", PushPermissionStatus::NOT_DETERMINED},
      {"notDetermined", PushPermissionStatus::NOT_DETERMINED},
      {"", PushPermissionStatus::NOT_DETERMINED}};
  for (const auto& [text, expected] : permissions) {
    bridge->permission = text;
    EXPECT_EQ(service.permissionStatus(), expected) << text;
  }

  bridge->token = "abc";
  EXPECT_EQ(service.currentToken(), "abc");
  EXPECT_EQ(service.requestPermissionAndGetToken(), "abc");
  // A completion that carries no token ends the wait with nullopt and is not an error.
  bridge->token.reset();
  EXPECT_EQ(service.currentToken(), std::nullopt);
  service.deleteToken();
  EXPECT_EQ(bridge->deletes, 1);
  service.openNotificationSettings();
  EXPECT_EQ(bridge->settingsOpened, 1);
  std::string refreshed;
  service.onTokenRefresh([&](const std::string& token) { refreshed = token; });
  // Invoking what the bridge was given reaches the lambda above, so the registration was passed
  // on.
  bridge->refresh("new");
  EXPECT_EQ(refreshed, "new");
}

TEST_F(PushTokenServiceTest, ACompletionResumesOnceFromAnyThread) {
  auto bridge = std::make_shared<ScriptedBridge>();
  bridge->holdTokens = true;
  PushTokenService::setBridge(bridge);
  auto scope = platform::Scope::create();
  auto token = scope.async([&] { return service.currentToken(); });
  // Waits until the call has picked up its bridge. If the slot were cleared sooner, the call could
  // find it empty and return nullopt at once.
  bridge->held.await();
  // The slot changing meanwhile does not matter: the call keeps its bridge.
  PushTokenService::setBridge(nullptr);
  std::function<void(std::optional<std::string>)> completion;
  {
    std::lock_guard lock(bridge->mutex);
    // Copied out so that it runs outside the lock and can be called twice.
    completion = bridge->heldToken;
  }
  completion(std::string("late-but-fine"));
  EXPECT_EQ(token.await(), "late-but-fine");
  try {
    // The first answer was already delivered, so the second must raise an error and not be
    // swallowed.
    completion(std::string("again"));
    FAIL() << "a second completion must be refused";
  } catch (const platform::IllegalStateError& error) {
    EXPECT_STREQ(error.what(), "Already resumed");
  }
}

TEST_F(PushTokenServiceTest, ACancelledCallerStopsWaitingForACompletionThatNeverComes) {
  auto bridge = std::make_shared<ScriptedBridge>();
  bridge->holdTokens = true;
  PushTokenService::setBridge(bridge);
  auto scope = platform::Scope::create();
  auto token = scope.async([&] { return service.currentToken(); });
  bridge->held.await();
  // held was awaited first, so the cancellation meets a call that is already waiting.
  token.cancel();
  EXPECT_THROW(token.await(), platform::CancellationError);
  // A completion arriving after the caller left is dropped.
  std::lock_guard lock(bridge->mutex);
  // Must not throw. A second completion after a delivered answer is refused, but one for a
  // cancelled wait is ignored.
  bridge->heldToken(std::string("nobody listens"));
}

}  // namespace
}  // namespace vorla::desktop::push_token_service_test
