#pragma once
// Simulated offline: while the app's switch is on, every request of a client fails as if
// there were no connection, before anything reaches the network.

#include <functional>

#include "platform/core/errors.hpp"
#include "platform/http/http_client.hpp"

namespace vorla::services {

// A lost connection, as far as callers can tell; the message is always "No connection".
class SimulatedOfflineException : public platform::IoError {
 public:
  SimulatedOfflineException() : platform::IoError("No connection") {}
};

// Read anew for every request, so switching takes effect on the next one.
using IsCutOff = std::function<bool()>;

// Adds the "SimulatedOffline" hook to a configuration, after any hooks it has.
void failWhileOffline(platform::HttpClientConfig& config, IsCutOff isCutOff);
// The same on a built client, after the hooks it has.
void failWhileOffline(platform::HttpClient& client, IsCutOff isCutOff);

}  // namespace vorla::services
