#pragma once
// The narrow client through which the analytics facade reaches the product-analytics
// service. Implemented on the user-interface side; called from any thread.

#include <boost/describe.hpp>

#include <optional>
#include <string>

#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace lumar {

// A handled error reduced to what may leave the device: class names only, no messages.
struct PostHogHandledException {
  std::string type;        // a class name, or "UnknownException"
  std::string causeTypes;  // class names joined by ",", or "none"
  std::optional<std::string> stackTrace;  // filtered frame lines joined by line feeds
  bool operator==(const PostHogHandledException&) const = default;
};
BOOST_DESCRIBE_STRUCT(PostHogHandledException, (), (type, causeTypes, stackTrace))

class IPostHogClient {
 public:
  virtual ~IPostHogClient() = default;
  virtual void capture(const std::string& event, const AnalyticsProperties& properties) = 0;
  virtual void captureHandledException(const PostHogHandledException& exception,
                                       const AnalyticsProperties& properties) = 0;
  virtual void flush() = 0;
  virtual void identify(const std::string& distinctId) = 0;
  virtual void reset() = 0;
  virtual void screen(const std::string& title, const AnalyticsProperties& properties) = 0;
  virtual void setCollectionEnabled(bool enabled) = 0;
  virtual void setUserProperties(const AnalyticsProperties& properties) = 0;
};

}  // namespace lumar
