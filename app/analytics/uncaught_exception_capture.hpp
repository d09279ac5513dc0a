#pragma once
// Reports an exception that escapes to std::terminate before the process dies: only its short
// type name and the type names of its causes, never its message. The report is sent at once,
// within the client's close-flush limit, and then the previous terminate handler runs.

#include <exception>
#include <memory>

#include "app/analytics/post_hog_capture_client.hpp"

namespace vorla::app {

inline constexpr std::string_view kUncaughtDomainPrefix = "com.lumar.uncaught.";
inline constexpr std::string_view kUncaughtDescription = "Uncaught exception";

// The latest client installed receives the report; a client that is gone or opted out sends
// nothing. The terminate handler is installed once per process.
void installUncaughtExceptionCapture(const std::weak_ptr<PostHogCaptureClient>& client);

// The report of `error`, as the terminate handler sends it.
struct UncaughtExceptionReport {
  PostHogErrorObject error;
  lumar::AnalyticsProperties properties;
};
UncaughtExceptionReport uncaughtExceptionReport(const std::exception_ptr& error);

}  // namespace vorla::app
