#pragma once
// The one analytics and error-reporting service of the shared core: every call is handed to
// the analytics facade on a task of its own in the scope the container gives, so that no
// caller waits for analytics or fails because of it.

#include <memory>

#include "platform/async/scope.hpp"
#include "shared/lumar/telemetry/posthog/post_hog_service.hpp"

namespace vorla::services {

class VorlaTelemetry final : public lumar::IAnalyticsService, public lumar::IErrorReportingService {
 public:
  // `scope` runs one task per call; on the main dispatcher's immediate form a call made on the
  // main thread runs at once, so calls made there keep their order.
  VorlaTelemetry(std::shared_ptr<lumar::PostHogService> service, platform::Scope scope);

  // IAnalyticsService. `params` is copied before the call returns: later changes by the caller
  // do not reach the report.
  void logEvent(const std::string& name,
                const std::optional<lumar::AnalyticsProperties>& params = std::nullopt) override;
  void setAnalyticsCollectionEnabled(bool enabled) override;
  void setUserId(const std::optional<std::string>& userId) override;
  void setUserProperty(const std::string& name, const std::optional<std::string>& value) override;

  // IErrorReportingService
  void addBreadcrumb(const std::string& message, const std::optional<std::string>& category = std::nullopt) override;
  void captureException(const std::exception_ptr& throwable) override;
  void captureMessage(const std::string& message) override;
  void setEnabled(bool enabled) override;
  void setExtra(const std::string& key, const std::string& value) override;
  void setTag(const std::string& key, const std::string& value) override;

 private:
  // Starts `operation` on the scope. A failure other than cancellation ends as one warning
  // without the failure's text; a cancellation goes on; nothing is retried.
  void dispatch(std::function<void(lumar::PostHogService&)> operation);

  const std::shared_ptr<lumar::PostHogService> service_;
  const platform::Scope scope_;
};

}  // namespace vorla::services
