#pragma once
// Doubles the common module's tests share.

#include "shared/desktop/device_owner_prompt.hpp"
#include "shared/lumar/service/analytics/post_hog_client.hpp"

namespace vorla::di::testing_support {

// An analytics client that drops everything.
struct NullPostHogClient : lumar::IPostHogClient {
  void capture(const std::string&, const lumar::AnalyticsProperties&) override {}
  void captureHandledException(const lumar::PostHogHandledException&, const lumar::AnalyticsProperties&) override {}
  void flush() override {}
  void identify(const std::string&) override {}
  void reset() override {}
  void screen(const std::string&, const lumar::AnalyticsProperties&) override {}
  void setCollectionEnabled(bool) override {}
  void setUserProperties(const lumar::AnalyticsProperties&) override {}
};

// A device with a lock whose owner prompt never answers.
struct LockedBridge : desktop::IDeviceOwnerPromptBridge {
  void authenticate(const std::string&, std::function<void(model::DeviceOwnerDecision)>) override {}
  bool hasDeviceLock() override { return true; }
};

}  // namespace vorla::di::testing_support
