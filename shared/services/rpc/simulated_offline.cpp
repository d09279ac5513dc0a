/*
 * Builds a hook that throws while the switch reads on, and adds it either to a configuration or to
 * a client already built.
 */
#include "shared/services/rpc/simulated_offline.hpp"

namespace vorla::services {

namespace {

platform::HttpPreSendHook offlineHook(IsCutOff isCutOff) {
  // While the switch reads off, the hook leaves the request unchanged.
  return {"SimulatedOffline", [isCutOff = std::move(isCutOff)](platform::HttpRequest&) {
            if (isCutOff()) throw SimulatedOfflineException();
          }};
}

}  // namespace

void failWhileOffline(platform::HttpClientConfig& config, IsCutOff isCutOff) {
  config.preSendHooks.push_back(offlineHook(std::move(isCutOff)));
}

void failWhileOffline(platform::HttpClient& client, IsCutOff isCutOff) {
  client.addPreSendHook(offlineHook(std::move(isCutOff)));
}

}  // namespace vorla::services
