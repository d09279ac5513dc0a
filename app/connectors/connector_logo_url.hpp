#pragma once
// Which logo addresses are fetched, and in which form: only https on the two allow-listed
// hosts, no user, password or port; in the dark, the logo service gets "theme=dark".

#include <optional>
#include <string>

namespace vorla::app {

// The two hosts logos are fetched from. Ours by default; settings of the deployment.
struct ConnectorLogoHosts {
  // Serves logos by name and draws a dark variant for "theme=dark".
  std::string logoServiceHost = "logos.vorla.app";
  // The connector platform's static assets.
  std::string assetHost = "assets.vorla.app";
};

// The address to fetch and cache under, or none when it is refused. Hosts are compared as
// exact, case-sensitive text. `dark`: the colour scheme is dark and the logo does not sit on a
// light plate.
std::optional<std::string> normalizedURL(const std::optional<std::string>& url, bool dark,
                                         const ConnectorLogoHosts& hosts);

}  // namespace vorla::app
