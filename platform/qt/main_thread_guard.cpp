#include "platform/qt/main_thread_guard.hpp"

#include <exception>

#include "platform/core/app_paths.hpp"
#include "platform/core/errors.hpp"
#include "platform/log/system_log.hpp"

namespace platform {

void runGuarded(const std::function<void()>& task) noexcept {
  try {
    task();
  } catch (...) {
    auto error = std::current_exception();
    if (isCancellation(error)) return;
    try {
      SystemLogger(applicationName(), "MainThread")
          .error("Uncaught " + shortTypeName(error) + " in a main-thread task");
    } catch (...) {
      // Logging itself failed (out of memory): nothing more can be done here.
    }
  }
}

}  // namespace platform
