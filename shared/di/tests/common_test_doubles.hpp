#pragma once
// Doubles the common module's tests share.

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

}  // namespace vorla::di::testing_support
