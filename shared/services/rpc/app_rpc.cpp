/*
 * Reads one claim out of a dotted token by splitting it, decoding the middle part and parsing that
 * as JSON; a step that fails gives none.
 */
#include "shared/services/rpc/app_rpc.hpp"

#include "platform/bytes/base64.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::services {

std::optional<std::string> accessTokenSessionId(std::string_view token) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto dot = token.find('.', start);
    // Empty parts count too: "a..c" makes three parts, "a.b" only two.
    parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  // Token payloads normally come without padding, so the padded form is only the second try.
  auto payload = platform::tryFromBase64Url(parts[1], platform::Base64Padding::Without);
  if (!payload) payload = platform::tryFromBase64Url(parts[1], platform::Base64Padding::With);
  if (!payload) return std::nullopt;
  // With exceptions off, bad JSON comes back as a discarded value.
  auto claims = platform::Json::parse(payload->begin(), payload->end(), nullptr, false);
  if (claims.is_discarded() || !claims.is_object()) return std::nullopt;
  auto it = claims.find("session_id");
  if (it == claims.end() || !it->is_string()) return std::nullopt;
  auto id = it->get<std::string>();
  try {
    // Text that is an identifier but not in canonical spelling is refused, not converted.
    if (model::canonicalUuid(id) != id) return std::nullopt;
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  return id;
}

}  // namespace vorla::services
