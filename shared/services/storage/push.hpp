#pragma once
// The push vocabulary the push registration speaks, and the platform's push-token service.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorla::services {

enum class PushPermissionStatus { NOT_DETERMINED, GRANTED, DENIED };

enum class PushPlatform { IOS, ANDROID, MACOS };
// "ios", "android", "macos".
std::string_view wire(PushPlatform platform);
bool usesApns(PushPlatform platform);
// Exact match of the wire text, case included; none for any other text.
std::optional<PushPlatform> pushPlatformFromWire(std::string_view text);

enum class ApnsEnvironment { SANDBOX, PRODUCTION };
// "sandbox", "production".
std::string_view wire(ApnsEnvironment environment);
std::optional<ApnsEnvironment> apnsEnvironmentFromWire(std::string_view text);

// The platform's push machinery as the shared core sees it. The blocking members must not run
// on the main thread.
class IPushTokenService {
 public:
  virtual ~IPushTokenService() = default;

  // None: this build cannot register for pushes, and the push registration stays idle.
  virtual std::optional<ApnsEnvironment> apnsEnvironment() = 0;
  virtual std::optional<PushPlatform> platform() = 0;
  virtual std::optional<std::string> currentToken() = 0;
  virtual void deleteToken() = 0;
  virtual void onTokenRefresh(std::function<void(const std::string&)> callback) = 0;
  virtual void openNotificationSettings() = 0;
  virtual PushPermissionStatus permissionStatus() = 0;
  virtual std::optional<std::string> requestPermissionAndGetToken() = 0;
};

}  // namespace vorla::services
