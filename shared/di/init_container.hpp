#pragma once
// The single entry that prepares the platform storage and starts the process-wide container.

#include <memory>

#include "platform/di/container.hpp"
#include "platform/di/deferred_start.hpp"
#include "shared/desktop/device_owner_prompt.hpp"
#include "shared/di/service_settings.hpp"
#include "shared/lumar/service/analytics/post_hog_client.hpp"

namespace vorla::di {

// The device-owner module: one lazily built AppleDeviceOwnerAuthenticator over `bridge`.
std::shared_ptr<platform::Module> deviceOwnerModule(std::shared_ptr<desktop::IDeviceOwnerPromptBridge> bridge);

// On the main thread, once per process, before anything is resolved: prepares the platform
// storage (its result is not consulted), then starts the container with the one property
// "vorla.simulateOffline" and the modules foundation (settings in the app group's suite),
// database (over the app-group storage root), platform provider, common and device owner, in
// that order, and, when `services` is given, serviceSettingsModule over them (they replace the
// built-in ones). The eager singletons are built inside this call, or with
// EagerBuilds::onRequest when the caller calls createEagerInstances (after its first frame). A
// second call fails with IllegalStateError "The container is already started." and changes
// nothing.
platform::Container& initContainer(std::shared_ptr<lumar::IPostHogClient> postHogClient,
                                   std::shared_ptr<desktop::IDeviceOwnerPromptBridge> deviceOwnerBridge,
                                   bool simulateOffline,
                                   const std::optional<ServiceSettings>& services = std::nullopt,
                                   platform::EagerBuilds eager = platform::EagerBuilds::atStart);

}  // namespace vorla::di
