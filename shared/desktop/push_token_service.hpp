#pragma once
// The platform's push machinery reaches the shared core through a bridge the user interface
// registers at start-up (a push distributor on the session bus, app/shell/push). Without a
// distributor the application registers none: the service then answers the defaults (no
// environment, no platform, no token, permission not determined) and the push registration
// stays idle.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shared/services/storage/push.hpp"

namespace vorla::desktop {

// Implemented by the user interface. Operations return at once; each completion must be
// called exactly once, on any thread.
class PushTokenBridge {
 public:
  virtual ~PushTokenBridge() = default;
  virtual void deleteToken(std::function<void()> completion) = 0;
  // "SANDBOX" or "PRODUCTION", answered at once.
  virtual std::optional<std::string> getApnsEnvironment() = 0;
  virtual void getCurrentToken(std::function<void(std::optional<std::string>)> completion) = 0;
  // "granted", "denied", or another text while undecided.
  virtual void getPermissionStatus(std::function<void(std::string)> completion) = 0;
  virtual void onTokenRefresh(std::function<void(const std::string&)> callback) = 0;
  virtual void openNotificationSettings() = 0;
  virtual void requestPermissionAndGetToken(std::function<void(std::optional<std::string>)> completion) = 0;
};

class PushTokenService : public services::IPushTokenService {
 public:
  // The process-wide bridge slot, empty until the user interface fills it.
  static std::shared_ptr<PushTokenBridge> bridge();
  static void setBridge(std::shared_ptr<PushTokenBridge> bridge);

  // Each member reads the slot once and keeps that bridge to its end. The blocking members
  // wait for the bridge's completion without a time limit, cancellably: a cancelled caller
  // ends with CancellationError and a completion arriving later is dropped. A completion called
  // twice throws IllegalStateError "Already resumed" to its caller.
  std::optional<services::ApnsEnvironment> apnsEnvironment() override;
  std::optional<services::PushPlatform> platform() override;
  std::optional<std::string> currentToken() override;
  void deleteToken() override;
  void onTokenRefresh(std::function<void(const std::string&)> callback) override;
  void openNotificationSettings() override;
  services::PushPermissionStatus permissionStatus() override;
  std::optional<std::string> requestPermissionAndGetToken() override;
};

}  // namespace vorla::desktop
