#pragma once
// The container's view of connectivity and its unqualified HTTP client. The offline
// simulation of a launch is applied here: the network-status repository starts from the
// container property, and the client refuses every request while the simulation is on.

#include <memory>

#include "platform/di/container.hpp"

namespace vorla::di {

// The container property (a boolean, "true" or "false") that starts the simulation; absent
// means false.
inline constexpr const char* SIMULATE_OFFLINE_PROPERTY = "vorla.simulateOffline";

// Made once per process. Definitions, in order: INetworkStatusRepo (eager), then HttpClient
// (lazy): the foundation's "lumar.http.default" client itself, with the simulated-offline
// hook installed on it, so that from then on requests through either name are cut off while
// the simulation is on.
const std::shared_ptr<platform::Module>& networkModule();

}  // namespace vorla::di
