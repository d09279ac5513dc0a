/*
 * Joins the handed-in analytics client to the app's metadata, the policy for its screens and the
 * screen event name in a single container definition.
 */
#include "shared/di/apple_provider_module.hpp"

#include <set>

#include "shared/flowcoordinator/root/analytics_screens.hpp"
#include "shared/lumar/telemetry/posthog/post_hog_service.hpp"
#include "shared/services/telemetry/vorla_post_hog_policy.hpp"

namespace vorla::di {

std::shared_ptr<platform::Module> appleProviderModule(std::shared_ptr<lumar::IPostHogClient> postHogClient) {
  auto module = platform::Module::create();
  // The client is captured by value: the factory runs after this function has returned, and its
  // copy of the pointer keeps the client alive until then.
  module->single<lumar::PostHogService>([postHogClient](platform::Container&) {
    const auto& screens = flowcoordinator::vorlaAnalyticsScreens();
    return std::make_shared<lumar::PostHogService>(postHogClient, services::vorlaPostHogMetadata(),
                                                   services::vorlaPostHogPolicy(std::set<std::string>(
                                                       screens.begin(), screens.end())),
                                                   kScreenEventName);
  });
  return module;
}

}  // namespace vorla::di
