#pragma once
// The connector platform's logo service. The composer builds a connector's logo address from
// it when the connector's record carries none, and the application loads logos only from this
// host unless told otherwise: both read these constants.

namespace vorla::connectors {

inline constexpr const char* kDefaultConnectorLogoHost = "logos.vorla.app";
// Scheme and host; a connector's logo is this base + "/api/" + the connector's slug.
inline constexpr const char* kDefaultConnectorLogoBase = "https://logos.vorla.app";

}  // namespace vorla::connectors
