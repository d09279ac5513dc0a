/*
 * Keeps what was reported apart from what is published: each setter stores one input and then
 * calls rederive, which computes the online flag and the link again from the stored inputs.
 * Reports that arrive during simulated offline are therefore kept and show once it ends.
 */
#include "shared/inference/network/network_status.hpp"

namespace vorla::inference {

std::string_view nameOf(NetworkLink link) {
  switch (link) {
    case NetworkLink::WIFI: return "WIFI";
    case NetworkLink::CELLULAR: return "CELLULAR";
    case NetworkLink::WIRED: return "WIRED";
    case NetworkLink::OTHER: return "OTHER";
    case NetworkLink::OFFLINE: return "OFFLINE";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "OTHER";
}

// Starts with the values rederive would give before any link report.
NetworkStatusRepo::NetworkStatusRepo(bool initialOnline, bool simulatingOffline)
    : reportedOnline_(initialOnline),
      simulating_(simulatingOffline),
      online_(initialOnline && !simulatingOffline),
      link_(simulatingOffline ? std::optional<NetworkLink>(NetworkLink::OFFLINE) : std::nullopt) {}

void NetworkStatusRepo::rederive() {
  const bool simulating = simulating_.value();
  online_.set(reportedOnline_.value() && !simulating);
  link_.set(simulating ? std::optional<NetworkLink>(NetworkLink::OFFLINE) : reportedLink_.value());
}

void NetworkStatusRepo::update(bool isOnline) {
  reportedOnline_.set(isOnline);
  rederive();
}

void NetworkStatusRepo::updateLink(NetworkLink link) {
  reportedLink_.set(link);
  rederive();
}

void NetworkStatusRepo::simulateOffline(bool enabled) {
  simulating_.set(enabled);
  rederive();
}

}  // namespace vorla::inference
