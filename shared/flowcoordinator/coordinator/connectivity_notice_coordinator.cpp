/*
 * Collects online values in one task and calls the notice callback for an offline value that
 * outlasts the wait. Both constructors meet in the flow one, and the cancelling done by
 * collectLatest is what drops a notice when a newer value arrives in time.
 */
#include "shared/flowcoordinator/coordinator/connectivity_notice_coordinator.hpp"

#include <utility>

#include "platform/async/operators.hpp"

namespace vorla::flowcoordinator {

std::chrono::milliseconds ConnectivityNoticeCoordinator::settleWait(std::chrono::nanoseconds settle) {
  if (settle <= std::chrono::nanoseconds::zero()) return std::chrono::milliseconds::zero();
  // Rounding up keeps a tiny positive settle from turning into no wait: 1 ns gives 1 ms, where a
  // truncating cast would give 0.
  return std::chrono::ceil<std::chrono::milliseconds>(settle);
}

ConnectivityNoticeCoordinator::ConnectivityNoticeCoordinator(
    platform::StateStream<bool> online, const platform::Scope& scope, std::chrono::nanoseconds settle,
    std::function<void(const std::string& message, const std::string& icon)> show)
    : ConnectivityNoticeCoordinator(online.asFlow(), scope, settle, std::move(show)) {}

ConnectivityNoticeCoordinator::ConnectivityNoticeCoordinator(
    platform::Flow<bool> online, const platform::Scope& scope, std::chrono::nanoseconds settle,
    std::function<void(const std::string& message, const std::string& icon)> show)
    : scope_(scope) {
  scope_.scope().launch([online = std::move(online), wait = settleWait(settle), show = std::move(show)] {
    platform::collectLatest(online, [&](const bool& isOnline) {
      if (isOnline) return;
      if (wait > std::chrono::milliseconds::zero()) platform::delay(wait);
      if (show) show(MESSAGE, ICON);
    });
  });
}

}  // namespace vorla::flowcoordinator
