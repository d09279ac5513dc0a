/*
 * Turns the exception behind a std::terminate into a report of type names and sends it through the
 * installed client. Installing and terminating meet in one process-wide state guarded by a mutex.
 */
#include "app/analytics/uncaught_exception_capture.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include "platform/core/errors.hpp"
#include "shared/lumar/telemetry/posthog/post_hog_privacy.hpp"

namespace vorla::app {
namespace {

// The client is held weakly, so installing it does not prolong its life.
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
      // Taken out under the lock, so a further terminate finds no client and sends no second
      // report.
      state.client.reset();
    }
  }
  // std::terminate can also be called with no exception in flight; then there is nothing to
  // report.
  if (auto error = std::current_exception(); error && client) {
    // A failure while reporting must not keep the previous handler from running.
    try {
      auto report = uncaughtExceptionReport(error);
      client->sendErrorNow(report.error, report.properties);
    } catch (...) {
    }
  }
  if (previous) previous();
  std::abort();
}

// std::throw_with_nested throws a library wrapper type around the thrown one: name the thrown one.
std::string typeName(const std::exception_ptr& error) {
  // Rethrowing is the way to reach the dynamic type behind an exception_ptr.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                     std::free);
    if (status != 0 || !demangled) return "UnknownException";
    std::string name = demangled.get();
    constexpr std::string_view kNested = "std::_Nested_exception<";
    // "std::_Nested_exception<app::Outer>" loses its 23-character prefix and the closing bracket,
    // leaving "app::Outer".
    if (name.starts_with(kNested) && name.ends_with('>')) name = name.substr(kNested.size(), name.size() - kNested.size() - 1);
    return lumar::privacySafeExceptionType(platform::demangledShortName(name.c_str()));
  } catch (...) {
    return "UnknownException";
  }
}

std::string causeTypeNames(const std::exception_ptr& error) {
  constexpr int kMaxCauses = 8;
  std::string joined;
  int count = 0;
  // Starts at the first cause, not the error itself: A caused by B caused by C gives "B,C". Causes
  // after the eighth are left out.
  for (auto cause = platform::causeOf(error); cause && count < kMaxCauses; cause = platform::causeOf(cause), ++count) {
    if (count > 0) joined += ',';
    joined += typeName(cause);
  }
  return joined.empty() ? "none" : joined;
}

}  // namespace

UncaughtExceptionReport uncaughtExceptionReport(const std::exception_ptr& error) {
  auto type = error ? typeName(error) : std::string("UnknownException");
  auto properties = lumar::AnalyticsProperties::object();
  properties["uncaught_exception_type"] = type;
  properties["uncaught_exception_cause_types"] = error ? causeTypeNames(error) : std::string("none");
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
  // Hooking twice would store onTerminate as its own previous handler, and it would call itself
  // without end.
  if (!state.handlerSet) {
    state.handlerSet = true;
    state.previous = std::set_terminate(&onTerminate);
  }
}

}  // namespace vorla::app
