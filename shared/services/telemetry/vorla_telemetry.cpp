/*
 * Turns each call of the analytics and error-reporting interfaces into a closure that owns its
 * arguments, then launches it as a separate task that runs it on the shared facade. All methods go
 * through dispatch, which is the one place where failures are sorted into those that are logged
 * and those that travel on. Arguments are captured by value because the task may run after the
 * caller's references have died.
 */
#include "shared/services/telemetry/vorla_telemetry.hpp"

#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"

namespace vorla::services {

namespace {
const char* const kTag = "VorlaTelemetry";
}  // namespace

VorlaTelemetry::VorlaTelemetry(std::shared_ptr<lumar::PostHogService> service, platform::Scope scope)
    : service_(std::move(service)), scope_(std::move(scope)) {}

// The task captures its own shared_ptr to the service and not `this`, so the facade stays alive
// until the task ends even if this object is destroyed first.
void VorlaTelemetry::dispatch(std::function<void(lumar::PostHogService&)> operation) {
  scope_.launch([service = service_, operation = std::move(operation)] {
    try {
      operation(*service);
    } catch (...) {
      // Taken as an exception_ptr because the check needs the failure as a value; the bare throw
      // below still rethrows the original exception.
      auto error = std::current_exception();
      // Cancellation goes on; fatal failures (not ordinary ones) are not swallowed either.
      if (!platform::isOrdinaryFailure(error)) throw;
      // The failure's text may carry what analytics must not see; the warning names none.
      lumar::logWarning(kTag, "Telemetry provider operation failed");
    }
  });
}

void VorlaTelemetry::logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) {
  // A copy of the caller's map, keeping its insertion order.
  std::optional<lumar::AnalyticsProperties> captured = params;
  dispatch([name, captured = std::move(captured)](lumar::PostHogService& s) { s.logEvent(name, captured); });
}

void VorlaTelemetry::setAnalyticsCollectionEnabled(bool enabled) {
  dispatch([enabled](lumar::PostHogService& s) { s.setAnalyticsCollectionEnabled(enabled); });
}

// An absent id is forwarded as nullopt, not dropped here, so the facade decides what it means.
void VorlaTelemetry::setUserId(const std::optional<std::string>& userId) {
  dispatch([userId](lumar::PostHogService& s) { s.setUserId(userId); });
}

void VorlaTelemetry::setUserProperty(const std::string& name, const std::optional<std::string>& value) {
  dispatch([name, value](lumar::PostHogService& s) { s.setUserProperty(name, value); });
}

void VorlaTelemetry::addBreadcrumb(const std::string& message, const std::optional<std::string>& category) {
  dispatch([message, category](lumar::PostHogService& s) { s.addBreadcrumb(message, category); });
}

// Copying the exception_ptr shares ownership of the exception, which keeps it alive after the
// caller's catch block has ended.
void VorlaTelemetry::captureException(const std::exception_ptr& throwable) {
  dispatch([throwable](lumar::PostHogService& s) { s.captureException(throwable); });
}

void VorlaTelemetry::captureMessage(const std::string& message) {
  dispatch([message](lumar::PostHogService& s) { s.captureMessage(message); });
}

void VorlaTelemetry::setEnabled(bool enabled) {
  dispatch([enabled](lumar::PostHogService& s) { s.setEnabled(enabled); });
}

void VorlaTelemetry::setExtra(const std::string& key, const std::string& value) {
  dispatch([key, value](lumar::PostHogService& s) { s.setExtra(key, value); });
}

void VorlaTelemetry::setTag(const std::string& key, const std::string& value) {
  dispatch([key, value](lumar::PostHogService& s) { s.setTag(key, value); });
}

}  // namespace vorla::services
