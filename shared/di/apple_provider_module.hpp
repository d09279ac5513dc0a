#pragma once
// The platform provider module: turns the analytics client the user interface hands over at
// start into the container's analytics facade.

#include <memory>

#include "platform/di/container.hpp"
#include "shared/lumar/service/analytics/post_hog_client.hpp"

namespace vorla::di {

// The screen event name the facade reports screen views for.
inline constexpr const char* kScreenEventName = "navigation_screen_view";

// One lazily built PostHogService over `postHogClient`, the app's metadata and its policy for
// the reportable screens.
std::shared_ptr<platform::Module> appleProviderModule(std::shared_ptr<lumar::IPostHogClient> postHogClient);

}  // namespace vorla::di
