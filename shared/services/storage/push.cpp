/*
 * Turns push platforms and APNs environments into wire texts and back; the way back compares with
 * wire() itself, so each text is spelled once.
 */
#include "shared/services/storage/push.hpp"

namespace vorla::services {

std::string_view wire(PushPlatform platform) {
  switch (platform) {
    case PushPlatform::IOS:
      return "ios";
    case PushPlatform::ANDROID:
      return "android";
    case PushPlatform::MACOS:
      return "macos";
  }
  // Reached only by a value outside the enum.
  return "ios";
}

bool usesApns(PushPlatform platform) { return platform != PushPlatform::ANDROID; }

std::optional<PushPlatform> pushPlatformFromWire(std::string_view text) {
  // A new platform must join this list too, or its text reads as none.
  for (auto platform : {PushPlatform::IOS, PushPlatform::ANDROID, PushPlatform::MACOS}) {
    if (wire(platform) == text) return platform;
  }
  return std::nullopt;
}

std::string_view wire(ApnsEnvironment environment) {
  return environment == ApnsEnvironment::SANDBOX ? "sandbox" : "production";
}

std::optional<ApnsEnvironment> apnsEnvironmentFromWire(std::string_view text) {
  for (auto environment : {ApnsEnvironment::SANDBOX, ApnsEnvironment::PRODUCTION}) {
    if (wire(environment) == text) return environment;
  }
  return std::nullopt;
}

}  // namespace vorla::services
