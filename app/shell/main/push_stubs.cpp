/*
 * Logs each registration outcome and passes it to the push-token bridge, and holds the process's
 * one notification delegate.
 */
#include "app/shell/main/push_stubs.hpp"

#include <optional>

#include "app/shell/push/push_token_bridge.hpp"
#include "platform/log/system_log.hpp"

namespace vorla::app {

MacPushNotificationDelegate& MacPushNotificationDelegate::shared() {
  // Made on first use and never deleted, so the reference stays valid even while static objects
  // are destroyed at exit.
  static auto* delegate = new MacPushNotificationDelegate();
  return *delegate;
}

namespace {
const platform::SystemLogger& pushLogger() {
  static const platform::SystemLogger logger{"ai.vorlaapp.vorla.macos", "Push"};
  return logger;
}
}  // namespace

void MacPush::didRegister(const std::string& deviceToken) {
  pushLogger().notice("VORLA_PUSH_REGISTERED");
  PushTokenBridgeImpl::shared()->receiveToken(deviceToken);
}

void MacPush::didFailToRegister() {
  pushLogger().notice("VORLA_PUSH_REGISTRATION_FAILED");
  PushTokenBridgeImpl::shared()->resumeWaiting(std::nullopt);
}

}  // namespace vorla::app
