#pragma once
// Tells the user with a toast that the device has lost its internet connection, once the loss
// has lasted the settle delay; a drop that recovers sooner shows nothing.

#include <chrono>
#include <functional>
#include <string>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"

namespace vorla::flowcoordinator {

class ConnectivityNoticeCoordinator {
 public:
  static constexpr const char* MESSAGE = "No internet connection";
  static constexpr const char* ICON = "wifi_off";

  // `show` takes a message and an icon name and is called on the scope's threads. Its one task
  // follows `online`, the latest value only: offline waits `settle` (rounded up to whole
  // milliseconds; none when not positive), then shows the notice; a value meanwhile cancels the
  // wait. The task runs in a child of `scope` and ends with the coordinator.
  ConnectivityNoticeCoordinator(platform::StateStream<bool> online, const platform::Scope& scope,
                                std::chrono::nanoseconds settle = std::chrono::seconds(1),
                                std::function<void(const std::string& message, const std::string& icon)> show = {});
  // The same over any stream of online values, each handled in turn (a test's channel).
  ConnectivityNoticeCoordinator(platform::Flow<bool> online, const platform::Scope& scope,
                                std::chrono::nanoseconds settle,
                                std::function<void(const std::string& message, const std::string& icon)> show);

  // The wait the task makes for `settle`.
  static std::chrono::milliseconds settleWait(std::chrono::nanoseconds settle);

 private:
  lumar::OwnedCoroutineScope scope_;
};

}  // namespace vorla::flowcoordinator
