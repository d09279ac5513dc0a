#include "app/analytics/uncaught_exception_capture.hpp"

#include <cstdlib>
#include <mutex>

#include "shared/lumar/telemetry/posthog/post_hog_privacy.hpp"

namespace vorla::app {
namespace {

struct Installed {
  std::mutex mutex;
  std::weak_ptr<PostHogCaptureClient> client;
  std::terminate_handler previous = nullptr;
  bool handlerSet = false;
};

// Never destroyed: the handler may run while static objects are being torn down.
Installed& installed() {
  static auto* state = new Installed;
  return *state;
}

[[noreturn]] void onTerminate() {
  auto& state = installed();
  std::shared_ptr<PostHogCaptureClient> client;
  std::terminate_handler previous = nullptr;
  {
    // A second terminate on another thread must not wait here for ever.
    std::unique_lock lock(state.mutex, std::try_to_lock);
    if (lock.owns_lock()) {
      client = state.client.lock();
      previous = state.previous;
      state.client.reset();
    }
  }
  if (auto error = std::current_exception(); error && client) {
    try {
      auto report = uncaughtExceptionReport(error);
      client->sendErrorNow(report.error, report.properties);
    } catch (...) {
    }
  }
  if (previous) previous();
  std::abort();
}

}  // namespace

UncaughtExceptionReport uncaughtExceptionReport(const std::exception_ptr& error) {
  auto type = lumar::privacySafeExceptionType(error);
  auto properties = lumar::AnalyticsProperties::object();
  properties["uncaught_exception_type"] = type;
  properties["uncaught_exception_cause_types"] = lumar::privacySafeExceptionCauseTypes(error);
  return {
      .error = {.domain = std::string(kUncaughtDomainPrefix) + type,
                .code = 0,
                .description = std::string(kUncaughtDescription),
                .handled = false},
      .properties = std::move(properties),
  };
}

void installUncaughtExceptionCapture(const std::weak_ptr<PostHogCaptureClient>& client) {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  state.client = client;
  if (!state.handlerSet) {
    state.handlerSet = true;
    state.previous = std::set_terminate(&onTerminate);
  }
}

}  // namespace vorla::app
