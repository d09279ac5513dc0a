#pragma once
// The network path as the shared core sees it: the link kind of a path, and the handler that
// reports each path the monitor sees to the network status repository.

#include <functional>
#include <memory>

#include "platform/netlink/network_path.hpp"
#include "platform/netlink/network_path_monitor.hpp"
#include "shared/inference/network/network_status.hpp"

namespace vorla::app {

// The name of the monitor's thread.
inline constexpr const char* kConnectivityQueueLabel = "ai.vorla.connectivity";

// First match wins: not satisfied OFFLINE, over Wi-Fi WIFI, cellular CELLULAR, wired Ethernet
// WIRED, anything else (loopback included) OTHER.
inference::NetworkLink networkLink(const platform::NetworkPath& path);

// For every path: the online flag (satisfied or not), then the link kind, on the repository
// that `repo` gives at that moment (the container's, looked up on each call).
platform::NetworkPathMonitor::Handler connectivityPathHandler(
    std::function<std::shared_ptr<inference::INetworkStatusRepo>()> repo);

}  // namespace vorla::app
