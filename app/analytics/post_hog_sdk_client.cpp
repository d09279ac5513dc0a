#include "app/analytics/post_hog_sdk_client.hpp"

#include <fmt/format.h>

#include "app/analytics/process_exit_flush.hpp"
#include "app/analytics/uncaught_exception_capture.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/lumar/telemetry/posthog/post_hog_privacy.hpp"

namespace vorla::app {

PostHogSDKClient::PostHogSDKClient(std::string apiKey, std::string host, bool enabled, PostHogCaptureConfig tuning,
                                   PostHogCaptureClient::Environment environment) {
  if (platform::isBlank(apiKey)) {
    throw AnalyticsConfigurationError(
        fmt::format("The analytics project key is blank: set \"{}\" in the settings to the project's key.",
                    PostHogSettings::API_KEY_SETTING));
  }
  // Our client has no automatic lifecycle or screen events and no feature flags, so the only
  // switches left are the opt-out and the capture of uncaught exceptions.
  tuning.apiKey = std::move(apiKey);
  tuning.host = std::move(host);
  tuning.optOut = !enabled;
  client_ = std::make_shared<PostHogCaptureClient>(std::move(tuning), std::move(environment));
  installUncaughtExceptionCapture(client_);
  closeAtExit(client_);
}

void PostHogSDKClient::captureEvent(const std::string& event, const lumar::AnalyticsProperties& properties) {
  client_->capture(event, properties);
}

void PostHogSDKClient::screen(const std::string& title, const lumar::AnalyticsProperties& properties) {
  client_->screen(title, properties);
}

void PostHogSDKClient::identify(const std::string& distinctId) { client_->identify(distinctId); }

void PostHogSDKClient::reset() { client_->reset(); }

void PostHogSDKClient::setUserProperties(const lumar::AnalyticsProperties& properties) {
  lumar::AnalyticsProperties set = lumar::AnalyticsProperties::object();
  set["$set"] = properties.is_object() ? properties : lumar::AnalyticsProperties::object();
  client_->capture("$set", set);
}

void PostHogSDKClient::captureHandledException(const std::string& type, const std::optional<std::string>& stackTrace,
                                               const lumar::AnalyticsProperties& properties) {
  PostHogErrorObject error{
      .domain = std::string(HANDLED_DOMAIN_PREFIX) + lumar::privacySafeExceptionType(type),
      .code = 0,
      .description = std::string(HANDLED_DESCRIPTION),
  };
  auto withStack = properties.is_object() ? properties : lumar::AnalyticsProperties::object();
  if (stackTrace && !stackTrace->empty()) withStack[std::string(STACK_TRACE_PROPERTY)] = *stackTrace;
  client_->captureError(error, withStack);
}

void PostHogSDKClient::setCollectionEnabled(bool enabled) {
  if (enabled) {
    client_->optIn();
  } else {
    client_->optOut();
  }
}

void PostHogSDKClient::flush() { client_->flush(); }

}  // namespace vorla::app
