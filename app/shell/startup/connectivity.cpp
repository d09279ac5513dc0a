/*
 * Translates the platform's network paths for the shared core: one function classifies a path, and
 * the handler built here passes that on to a repository.
 */
#include "app/shell/startup/connectivity.hpp"

#include <utility>

namespace vorla::app {

using inference::NetworkLink;
using platform::InterfaceKind;

NetworkLink networkLink(const platform::NetworkPath& path) {
  if (path.status != platform::NetworkPathStatus::satisfied) return NetworkLink::OFFLINE;
  // The order decides for a path with several interfaces: Wi-Fi together with Ethernet counts as
  // WIFI.
  if (path.uses(InterfaceKind::wifi)) return NetworkLink::WIFI;
  if (path.uses(InterfaceKind::cellular)) return NetworkLink::CELLULAR;
  if (path.uses(InterfaceKind::wiredEthernet)) return NetworkLink::WIRED;
  return NetworkLink::OTHER;
}

platform::NetworkPathMonitor::Handler connectivityPathHandler(
    std::function<std::shared_ptr<inference::INetworkStatusRepo>()> repo) {
  return [repo = std::move(repo)](const platform::NetworkPath& path) {
    // Used without a null check, so `repo` must always give a repository.
    const auto status = repo();
    status->update(path.status == platform::NetworkPathStatus::satisfied);
    status->updateLink(networkLink(path));
  };
}

}  // namespace vorla::app
