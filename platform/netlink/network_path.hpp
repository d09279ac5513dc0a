#pragma once
// What the machine's network path is, as a pure function of a snapshot: the interfaces the
// kernel knows and the default routes of its main table. The path is usable ("satisfied")
// when at least one default route leaves through an interface that is up and has a carrier;
// it uses the interfaces those routes leave through. Each interface's kind comes from its
// hardware type and from sysfs (`<root>/<name>/wireless`, `phy80211`, the `uevent` device
// type), so tests point the root at a folder of their own.

#include <boost/describe.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kSysClassNet = "/sys/class/net";

// One link as rtnetlink reports it. `type` is the ARPHRD_* hardware type.
struct NetworkInterface {
  int index = 0;
  std::string name;
  unsigned type = 0;
  bool up = false;       // IFF_UP
  bool running = false;  // IFF_RUNNING: up with a carrier
  bool loopback = false; // IFF_LOOPBACK
  bool operator==(const NetworkInterface&) const = default;
};
BOOST_DESCRIBE_STRUCT(NetworkInterface, (), (index, name, type, up, running, loopback))

// A route of the main table to 0.0.0.0/0 or ::/0 that delivers (unicast), by output
// interface; a multipath route gives one entry per next hop.
struct DefaultRoute {
  int interfaceIndex = 0;
  int family = 0;  // AF_INET or AF_INET6
  std::uint32_t metric = 0;
  bool operator==(const DefaultRoute&) const = default;
};
BOOST_DESCRIBE_STRUCT(DefaultRoute, (), (interfaceIndex, family, metric))

struct NetworkSnapshot {
  std::vector<NetworkInterface> interfaces;
  std::vector<DefaultRoute> defaultRoutes;
  bool operator==(const NetworkSnapshot&) const = default;
};
BOOST_DESCRIBE_STRUCT(NetworkSnapshot, (), (interfaces, defaultRoutes))

enum class InterfaceKind { wifi, cellular, wiredEthernet, loopback, other };
BOOST_DESCRIBE_ENUM(InterfaceKind, wifi, cellular, wiredEthernet, loopback, other)

enum class NetworkPathStatus { satisfied, unsatisfied };
BOOST_DESCRIBE_ENUM(NetworkPathStatus, satisfied, unsatisfied)

struct UsedInterface {
  std::string name;
  InterfaceKind kind = InterfaceKind::other;
  bool operator==(const UsedInterface&) const = default;
};
BOOST_DESCRIBE_STRUCT(UsedInterface, (), (name, kind))

// `interfaces`: those the usable default routes leave through, lowest metric first, each once.
// Empty exactly when unsatisfied.
struct NetworkPath {
  NetworkPathStatus status = NetworkPathStatus::unsatisfied;
  std::vector<UsedInterface> interfaces;

  bool uses(InterfaceKind kind) const;
  bool operator==(const NetworkPath&) const = default;
};
BOOST_DESCRIBE_STRUCT(NetworkPath, (), (status, interfaces))

// The kind of one interface: loopback by flag or type; Wi-Fi when sysfs shows a wireless
// extension or an 802.11 phy, or the device type is "wlan"; cellular when the device type is
// "wwan" or the link is raw IP (a modem's data interface); wired Ethernet for any other
// Ethernet-type link; anything else (tunnels, PPP, ...) is other.
InterfaceKind interfaceKind(const NetworkInterface& interface, const std::filesystem::path& sysfsRoot);

NetworkPath networkPath(const NetworkSnapshot& snapshot, const std::filesystem::path& sysfsRoot = kSysClassNet);

}  // namespace platform
