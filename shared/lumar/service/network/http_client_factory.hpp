#pragma once
// Making HTTP clients from a NetworkConfig, and the default JSON codec they and most of the
// shared core use.

#include <memory>

#include "platform/http/http_client.hpp"
#include "shared/lumar/service/network/json_codec.hpp"
#include "shared/lumar/service/network/network_config.hpp"

namespace lumar {

class HttpClientFactory {
 public:
  // Writes every field with its defaults and absent values as null, compactly; reads
  // leniently: unknown keys skipped, null or an unknown enumeration name gives the default.
  static const std::shared_ptr<JsonCodec>& defaultJson();
};

// Installs into `receiver`, in this order: JSON bodies written and read with `json`; the
// request, connect and socket time-outs in whole milliseconds (a time-out that is not at
// least one millisecond is refused with IllegalArgumentError); the request log when enabled
// and not NONE ("[HTTP] " lines on standard output, credentials masked); and the default
// headers: "Content-Type: application/json", "User-Agent" when given, then `defaultHeaders`.
void applyConfig(platform::HttpClientConfig& receiver, const NetworkConfig& config,
                 const std::shared_ptr<JsonCodec>& json);

// A new, independent client configured by applyConfig and nothing else.
std::shared_ptr<platform::HttpClient> createPlatformHttpClient(const NetworkConfig& config,
                                                               const std::shared_ptr<JsonCodec>& json);

}  // namespace lumar
