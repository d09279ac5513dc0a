/*
 * Turns a snapshot of links and default routes into a network path. Routes are ordered by metric,
 * matched to their links by index, and each usable link is classified once from its hardware type
 * and its sysfs folder. Nothing is kept between calls, and a sysfs file that is absent or
 * unreadable counts as no information, not as an error.
 */
#include "platform/netlink/network_path.hpp"

#include <linux/if_arp.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

namespace platform {

namespace {

// The DEVTYPE= line of the interface's uevent file, or empty.
std::string deviceType(const std::filesystem::path& folder) {
  std::ifstream in(folder / "uevent");
  std::string line;
  while (std::getline(in, line)) {
    // Matches at the start of the line only; 8 is the length of the prefix, so "DEVTYPE=wlan"
    // gives "wlan".
    if (line.rfind("DEVTYPE=", 0) == 0) return line.substr(8);
  }
  return {};
}

// The error_code overload makes a failed lookup read as absent instead of throwing.
bool present(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

}  // namespace

bool NetworkPath::uses(InterfaceKind kind) const {
  return std::any_of(interfaces.begin(), interfaces.end(), [&](const UsedInterface& used) { return used.kind == kind; });
}

InterfaceKind interfaceKind(const NetworkInterface& interface, const std::filesystem::path& sysfsRoot) {
  if (interface.loopback || interface.type == ARPHRD_LOOPBACK) return InterfaceKind::loopback;
  // An interface name never holds a slash, but the name comes from the kernel's message:
  // never let it step outside the root.
  if (interface.name.empty() || interface.name.find('/') != std::string::npos || interface.name == "." ||
      interface.name == "..") {
    return InterfaceKind::other;
  }
  const auto folder = sysfsRoot / interface.name;
  const std::string devtype = deviceType(folder);
  // Sysfs is asked before the hardware type because Wi-Fi and modem links can also report
  // ARPHRD_ETHER and would otherwise pass for wired.
  if (present(folder / "wireless") || present(folder / "phy80211") || devtype == "wlan") return InterfaceKind::wifi;
  if (devtype == "wwan" || interface.type == ARPHRD_RAWIP) return InterfaceKind::cellular;
  if (interface.type == ARPHRD_ETHER) return InterfaceKind::wiredEthernet;
  return InterfaceKind::other;
}

NetworkPath networkPath(const NetworkSnapshot& snapshot, const std::filesystem::path& sysfsRoot) {
  std::map<int, const NetworkInterface*> byIndex;
  // The map points into `snapshot`, which outlives it; for a repeated index the first link wins.
  for (const auto& interface : snapshot.interfaces) byIndex.emplace(interface.index, &interface);

  std::vector<DefaultRoute> routes = snapshot.defaultRoutes;
  // Stable, so routes of equal metric keep the order of the snapshot.
  std::stable_sort(routes.begin(), routes.end(),
                   [](const DefaultRoute& a, const DefaultRoute& b) { return a.metric < b.metric; });
  NetworkPath path;
  std::vector<int> seen;
  for (const auto& route : routes) {
    const auto found = byIndex.find(route.interfaceIndex);
    if (found == byIndex.end()) continue;
    const NetworkInterface& interface = *found->second;
    if (!interface.up || !interface.running) continue;
    // An interface with both an IPv4 and an IPv6 default route is listed once, at its lowest
    // metric.
    if (std::find(seen.begin(), seen.end(), interface.index) != seen.end()) continue;
    seen.push_back(interface.index);
    path.interfaces.push_back(UsedInterface{interface.name, interfaceKind(interface, sysfsRoot)});
  }
  path.status = path.interfaces.empty() ? NetworkPathStatus::unsatisfied : NetworkPathStatus::satisfied;
  return path;
}

}  // namespace platform
