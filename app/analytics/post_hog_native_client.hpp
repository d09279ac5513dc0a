#pragma once
// What the application asks of its product-analytics client. None of the calls returns a
// value or reports a failure; any thread may make them.

#include <optional>
#include <string>

#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace vorla::app {

class PostHogNativeClient {
 public:
  virtual ~PostHogNativeClient() = default;
  virtual void captureEvent(const std::string& event, const lumar::AnalyticsProperties& properties) = 0;
  virtual void screen(const std::string& title, const lumar::AnalyticsProperties& properties) = 0;
  virtual void identify(const std::string& distinctId) = 0;
  virtual void reset() = 0;
  virtual void setUserProperties(const lumar::AnalyticsProperties& properties) = 0;
  virtual void captureHandledException(const std::string& type, const std::optional<std::string>& stackTrace,
                                       const lumar::AnalyticsProperties& properties) = 0;
  virtual void setCollectionEnabled(bool enabled) = 0;
  virtual void flush() = 0;
};

}  // namespace vorla::app
