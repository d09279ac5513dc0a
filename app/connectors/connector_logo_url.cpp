/*
 * Checks a logo address against the allowed hosts and writes it in the one form that serves as
 * both request and cache key.
 */
#include "app/connectors/connector_logo_url.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "platform/url/query_params.hpp"

namespace vorla::app {

std::optional<std::string> normalizedURL(const std::optional<std::string>& url, bool dark,
                                         const ConnectorLogoHosts& hosts) {
  if (!url) return std::nullopt;
  auto parsed = boost::urls::parse_uri(*url);
  if (!parsed) return std::nullopt;
  boost::urls::url address = *parsed;
  if (address.scheme() != "https") return std::nullopt;
  if (address.has_userinfo() || address.has_port()) return std::nullopt;
  const std::string host(address.encoded_host());
  if (host != hosts.logoServiceHost && host != hosts.assetHost) return std::nullopt;
  if (dark && host == hosts.logoServiceHost) {
    std::string query;
    // A theme already present is dropped and the other pairs are copied still encoded, so exactly
    // one theme remains: "theme=light&size=64" becomes "size=64&theme=dark". Keys are decoded for
    // the comparison, so a percent-encoded "theme" is dropped too.
    for (auto param : platform::encodedQueryParams(address)) {
      if (param.key.decode() == "theme") continue;
      query += std::string(param.key);
      if (param.has_value) query += "=" + std::string(param.value);
      query += "&";
    }
    query += "theme=dark";
    address.set_encoded_query(query);
  }
  return std::string(address.buffer());
}

}  // namespace vorla::app
