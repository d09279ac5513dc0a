/*
 * Narrows an address to a lower-case host in faviconHost, and placeholderLetter takes its letter
 * from that same host, so an address refused for an icon also gets the bullet. Both file-local
 * tables are in lower case because they are compared with the lowered host. The last two functions
 * look at the icon's own data and size and need no host.
 */
#include "app/reply/rules/source_favicon_rules.hpp"

#include <unicode/uchar.h>

#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>

#include "platform/bytes/base64.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/text/code_points.hpp"

namespace vorla::app::reply {

namespace {

constexpr std::array<std::string_view, 6> kLocalSuffixes = {".local", ".internal", ".lan", ".home", ".test", ".invalid"};
constexpr std::array<std::string_view, 4> kSkippedLabels = {"www", "m", "en", "news"};

bool hasLetter(std::string_view text) {
  bool found = false;
  platform::forEachCodePoint(text, [&](const platform::DecodedCodePoint& point, std::size_t) {
    if (point.isWellFormed && u_isalpha(static_cast<UChar32>(point.value))) found = true;
  });
  return found;
}

}  // namespace

std::optional<std::string> faviconHost(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  if (parsed->scheme() != "http" && parsed->scheme() != "https") return std::nullopt;
  if (!parsed->has_authority()) return std::nullopt;
  const std::string host = parsed->host_type() == boost::urls::host_type::name ? std::string(parsed->host())
                                                                                : std::string(parsed->encoded_host());
  if (host.empty() || host.find('.') == std::string::npos || !hasLetter(host)) return std::nullopt;
  if (parsed->has_userinfo()) return std::nullopt;
  // "a.org:" and "a.org:443" pass, "a.org:8080" gives none. Either port is accepted with either
  // scheme.
  if (parsed->has_port() && !parsed->port().empty() && parsed->port_number() != 80 && parsed->port_number() != 443)
    return std::nullopt;
  const std::string lower = platform::toLowerCase(host);
  // The leading dot makes a suffix match whole labels only: "printer.local" is refused,
  // "mylocal.org" is not.
  for (std::string_view suffix : kLocalSuffixes) {
    if (lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
      return std::nullopt;
  }
  return lower;
}

std::string placeholderLetter(std::string_view url) {
  const auto host = faviconHost(url);
  if (host) {
    std::size_t start = 0;
    while (start <= host->size()) {
      std::size_t end = host->find('.', start);
      if (end == std::string::npos) end = host->size();
      const std::string_view label = std::string_view(*host).substr(start, end - start);
      const bool skipped = std::find(kSkippedLabels.begin(), kSkippedLabels.end(), label) != kSkippedLabels.end();
      if (!label.empty() && !skipped) {
        const auto first = platform::decodeCodePoint(label, 0);
        // Cuts by the code point's byte length, so a multi-byte first character is not split.
        return platform::toUpperCase(label.substr(0, first.byteLength));
      }
      start = end + 1;
    }
  }
  return "\u2022";
}

std::optional<std::string> faviconBytes(std::string_view base64) {
  auto bytes = platform::tryFromBase64(base64);
  if (!bytes) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

bool acceptsFaviconSize(double width, double height) { return width >= 16 && height >= 16; }

}  // namespace vorla::app::reply
