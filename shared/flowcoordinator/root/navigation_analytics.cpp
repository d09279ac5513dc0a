#include "shared/flowcoordinator/root/navigation_analytics.hpp"

#include <utility>

namespace vorla::flowcoordinator {

lumar::AnalyticsProperties screenViewProperties(const RootRoute& route) {
  lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
  properties["screen_name"] = route.name;
  properties["flow"] = route.flow;
  properties["step"] = route.step;
  // An ordered object keeps a present key where it stands when its value is replaced.
  for (const auto& [key, value] : route.dimensions) properties[key] = value;
  return properties;
}

lumar::OwnedCoroutineScope::ParentContext NavigationAnalyticsCoordinator::parentOf(
    const std::optional<platform::Scope>& scope) {
  if (!scope) return {};
  return {scope->job(), nullptr};
}

NavigationAnalyticsCoordinator::NavigationAnalyticsCoordinator(platform::Flow<std::optional<RootRoute>> visibleRoute,
                                                               std::shared_ptr<lumar::IAnalyticsService> analytics,
                                                               std::optional<platform::Scope> scope)
    : scope_(parentOf(scope)) {
  // The task holds what it uses, never this object: it may still be ending while the
  // destructor joins it.
  scope_.scope().launch([visibleRoute = std::move(visibleRoute), analytics = std::move(analytics)] {
    std::optional<RootRoute> lastReported;
    visibleRoute.collect([&](const std::optional<RootRoute>& route) {
      if (!route || route == lastReported) return;
      lastReported = route;
      analytics->logEvent(SCREEN_VIEW_EVENT, screenViewProperties(*route));
    });
  });
}

}  // namespace vorla::flowcoordinator
