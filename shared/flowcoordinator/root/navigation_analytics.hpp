#pragma once
// Reports every change of the visible route to product analytics as a
// "navigation_screen_view" event, from the route visible at construction on.

#include <memory>
#include <optional>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "shared/flowcoordinator/root/root_navigation.hpp"
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace vorla::flowcoordinator {

// The event's properties: "screen_name", "flow", "step", then the dimensions in order; a
// dimension named like one of the first three replaces that value where it stands.
lumar::AnalyticsProperties screenViewProperties(const RootRoute& route);

class NavigationAnalyticsCoordinator {
 public:
  static constexpr const char* SCREEN_VIEW_EVENT = "navigation_screen_view";

  // Starts collecting `visibleRoute` at once: in a supervisor scope under `scope` (on its
  // dispatcher) when given, else in a root scope on the default pool. Absent routes and a route
  // equal to the last one reported are skipped.
  NavigationAnalyticsCoordinator(platform::Flow<std::optional<RootRoute>> visibleRoute,
                                 std::shared_ptr<lumar::IAnalyticsService> analytics,
                                 std::optional<platform::Scope> scope = std::nullopt);
  // Closes and waits for the route task to end.
  ~NavigationAnalyticsCoordinator() = default;
  NavigationAnalyticsCoordinator(const NavigationAnalyticsCoordinator&) = delete;
  NavigationAnalyticsCoordinator& operator=(const NavigationAnalyticsCoordinator&) = delete;

  // Stops the route task; nothing is sent afterwards. Idempotent, from any thread.
  void close() { scope_.close(); }

 private:
  static lumar::OwnedCoroutineScope::ParentContext parentOf(const std::optional<platform::Scope>& scope);

  lumar::OwnedCoroutineScope scope_;
};

}  // namespace vorla::flowcoordinator
