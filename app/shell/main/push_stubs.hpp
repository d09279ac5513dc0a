#pragma once
// The push and notification side of the start-up on this desktop. No push service reaches
// it, so the push-token bridge answers none (no environment, no token, permission not
// determined) and requests go nowhere; the notification centre's delegate and the clean-up
// of delivered notifications have nothing to do.

#include <functional>
#include <optional>
#include <string>

#include "shared/desktop/push_token_service.hpp"

namespace vorla::app {

class PushTokenBridgeImpl final : public desktop::PushTokenBridge {
 public:
  // The one instance, made on first use, never released.
  static const std::shared_ptr<PushTokenBridgeImpl>& shared();

  void deleteToken(std::function<void()> completion) override { completion(); }
  std::optional<std::string> getApnsEnvironment() override { return std::nullopt; }
  void getCurrentToken(std::function<void(std::optional<std::string>)> completion) override {
    completion(std::nullopt);
  }
  void getPermissionStatus(std::function<void(std::string)> completion) override { completion("notDetermined"); }
  void onTokenRefresh(std::function<void(const std::string&)>) override {}
  void openNotificationSettings() override {}
  void requestPermissionAndGetToken(std::function<void(std::optional<std::string>)> completion) override {
    completion(std::nullopt);
  }
};

// The notification centre's delegate. There is no notification centre delivering to this
// application, so becoming its delegate does nothing.
class MacPushNotificationDelegate {
 public:
  static MacPushNotificationDelegate& shared();
  void becomeNotificationCenterDelegate() {}
};

struct MacPush {
  // Delivered notifications, the push registration's refresh on activation and the dock
  // badge: none exists here.
  static void startDeliveredCleanup() {}
};

}  // namespace vorla::app
