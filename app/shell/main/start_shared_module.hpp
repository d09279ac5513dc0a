#pragma once
// The shared core's start from the user interface: the analytics client, the device-owner
// prompt, and the container started with them.

#include <optional>
#include <string>

#include "platform/di/deferred_start.hpp"
#include "shared/di/service_settings.hpp"

namespace vorla::app {

struct SharedModuleSettings {
  // The services to reach instead of the build's own (the local stand-ins).
  std::optional<di::ServiceSettings> services;
  // Where analytics go instead of the configured host.
  std::optional<std::string> analyticsHost;
};

// Once, on the main thread: the analytics client over the configured key and host (capturing
// on) behind the shared core's adapter, the polkit device-owner prompt, and the process
// container started with both, simulateOffline false, its eager singletons built as `eager`
// says (with EagerBuilds::onRequest the caller calls buildEagerSingletons). Throws what the
// analytics client or the container start throw.
void startSharedModule(const SharedModuleSettings& settings = {},
                       platform::EagerBuilds eager = platform::EagerBuilds::atStart);

// Builds the process container's eager singletons that the start left to this call, in the
// modules' order. Throws what
// a failing factory throws.
void buildEagerSingletons();

}  // namespace vorla::app
