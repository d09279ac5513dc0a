#pragma once
// The application's analytics client: the mapping of each request onto our capture client,
// its configuration at start-up and the last check of exception type names.

#include <memory>
#include <optional>
#include <string>

#include "app/analytics/post_hog_capture_client.hpp"
#include "app/analytics/post_hog_native_client.hpp"
#include "app/analytics/post_hog_settings.hpp"

namespace vorla::app {

class PostHogSDKClient final : public PostHogNativeClient {
 public:
  static constexpr std::string_view HANDLED_DOMAIN_PREFIX = "com.lumar.handled.";
  static constexpr std::string_view HANDLED_DESCRIPTION = "Handled non-fatal exception";
  static constexpr std::string_view STACK_TRACE_PROPERTY = "$exception_stack_trace_raw";

  // Starts collecting with `enabled`, or opted out. A project key that is blank after trimming
  // throws AnalyticsConfigurationError (start-up stops); otherwise the key goes on as given.
  // An unusable host throws the same. `tuning` sets batching and timing (its key, host and
  // opt-out are replaced by the arguments). Uncaught exceptions are reported by their type
  // names as the process terminates, and what is queued is sent when the process exits.
  PostHogSDKClient(std::string apiKey, std::string host, bool enabled, PostHogCaptureConfig tuning = {},
                   PostHogCaptureClient::Environment environment = {});
  PostHogSDKClient(const PostHogSettings& settings, bool enabled, PostHogCaptureConfig tuning = {},
                   PostHogCaptureClient::Environment environment = {})
      : PostHogSDKClient(settings.apiKey, settings.host, enabled, std::move(tuning), std::move(environment)) {}

  void captureEvent(const std::string& event, const lumar::AnalyticsProperties& properties) override;
  void screen(const std::string& title, const lumar::AnalyticsProperties& properties) override;
  void identify(const std::string& distinctId) override;
  void reset() override;
  // The event "$set" with one property "$set" holding all of them.
  void setUserProperties(const lumar::AnalyticsProperties& properties) override;
  // An error object of the domain "com.lumar.handled.<type>" ("UnknownException" for a type
  // that is not a plain identifier of at most 80 characters), code 0, a fixed description.
  void captureHandledException(const std::string& type, const std::optional<std::string>& stackTrace,
                               const lumar::AnalyticsProperties& properties) override;
  void setCollectionEnabled(bool enabled) override;
  void flush() override;

  // Stops background sending and sends what is left (also done at a normal process exit).
  void close() { client_->close(); }
  PostHogCaptureClient& captureClient() { return *client_; }

 private:
  std::shared_ptr<PostHogCaptureClient> client_;
};

}  // namespace vorla::app
