#pragma once
// The one real analytics and error-reporting service: everything passes the privacy rules of
// the application's policy before it reaches the product-analytics client.

#include <boost/describe.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/analytics/post_hog_client.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/lumar/telemetry/posthog/post_hog_privacy.hpp"

namespace lumar {

// The application's analytics policy.
struct PostHogPolicy {
  std::set<std::string> allowedEvents;
  std::set<std::string> allowedScreens;
  PostHogPropertyRules eventProperties;  // events, screens and error reports
  PostHogPropertyRules userProperties;
  std::function<bool(const std::string&)> identityAllowed = [](const std::string&) { return true; };
  bool initiallyEnabled = false;
  bool allowsCollectionChanges = true;
};

// Added to every event. Each field must be an analytics identifier.
struct PostHogMetadata {
  std::string platform;
  std::string appVersion;
  std::string appBuild;

  // Throws platform::IllegalArgumentError ("Failed requirement.") when a field is not an identifier.
  PostHogMetadata(std::string platform, std::string appVersion, std::string appBuild);
  bool operator==(const PostHogMetadata&) const = default;
};
BOOST_DESCRIBE_STRUCT(PostHogMetadata, (), (platform, appVersion, appBuild))

class PostHogService final : public IAnalyticsService, public IErrorReportingService {
 public:
  struct Screen {
    std::string title;
    AnalyticsProperties properties;
    bool operator==(const Screen&) const = default;
  };

  // Calls the client's setCollectionEnabled once with the policy's initial state.
  PostHogService(std::shared_ptr<IPostHogClient> client, PostHogMetadata metadata, PostHogPolicy policy,
                 std::string screenEventName);

  // IAnalyticsService
  void logEvent(const std::string& name, const std::optional<AnalyticsProperties>& params = std::nullopt) override;
  void setAnalyticsCollectionEnabled(bool enabled) override { setEnabled(enabled); }
  void setUserId(const std::optional<std::string>& userId) override;
  void setUserProperty(const std::string& name, const std::optional<std::string>& value) override;

  // IErrorReportingService
  void addBreadcrumb(const std::string& message, const std::optional<std::string>& category = std::nullopt) override;
  void captureException(const std::exception_ptr& throwable) override;
  void captureMessage(const std::string& message) override;
  void setEnabled(bool enabled) override;
  void setExtra(const std::string& key, const std::string& value) override;
  void setTag(const std::string& key, const std::string& value) override { setExtra(key, value); }

  // The event properties of a parameter map: the admitted entries plus the app metadata.
  AnalyticsProperties eventProperties(const std::optional<AnalyticsProperties>& params) const;

 private:
  void deliverHeldScreenLocked();
  void sendHandledExceptionLocked(const PostHogHandledException& exception, const AnalyticsProperties& properties);

  const std::shared_ptr<IPostHogClient> client_;
  const PostHogMetadata metadata_;
  const PostHogPolicy policy_;
  const std::string screenEventName_;

  // One lock over the state; the client is called under it so that its calls keep the order
  // in which the state changed.
  std::mutex mutex_;
  bool enabled_;
  bool identityKnown_ = false;
  std::optional<std::string> currentUserId_;
  std::optional<Screen> heldScreen_;
  bool screenDelivered_ = false;
  AnalyticsProperties extras_ = AnalyticsProperties::object();
};

}  // namespace lumar
