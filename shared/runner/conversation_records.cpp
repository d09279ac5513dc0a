/*
 * Converts scopes, turn statuses, audiences and capability mentions between their C++ values and
 * their wire words or JSON. Statuses use one word table in both directions, and an audience
 * becomes a single flat object: the discriminator plus the fields of its record. Mentions pass two
 * separate filters: decoding looks only at JSON shape and 32-bit range, while keptText checks ids
 * and positions against the real message text. A decoded list therefore needs keptText before its
 * ranges can index that text.
 */
#include "shared/runner/conversation_records.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/core/values.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::runner {

namespace {

// Both wire and decode search this table. A status without a row would be written as "failed" and
// its own word read back as FAILED, so a new enum value needs a row and a larger array size.
constexpr std::array<std::pair<RunnerTurnStatus, std::string_view>, 6> kStatusWords{{
    {RunnerTurnStatus::GENERATING, "generating"},
    {RunnerTurnStatus::AWAITING_REVIEW, "awaiting_review"},
    {RunnerTurnStatus::PUBLISHED, "published"},
    {RunnerTurnStatus::DENIED, "denied"},
    {RunnerTurnStatus::CANCELLED, "cancelled"},
    {RunnerTurnStatus::FAILED, "failed"},
}};

// The second half of a surrogate pair. A range boundary that falls on such a unit would cut one
// character in two.
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool isValidCapabilityId(std::string_view id) {
  // Every allowed character is ASCII, so bytes and UTF-16 units count the same.
  if (id.empty() || id.size() > static_cast<std::size_t>(RunnerStoredMention::kMaxCapabilityIdLength)) return false;
  // The range 0x21 to 0x7E excludes the space, the control characters and DEL, and also every byte
  // of a multi-byte UTF-8 character, since those are 0x80 or higher.
  return std::all_of(id.begin(), id.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= RunnerStoredMention::kLowestIdChar && u <= RunnerStoredMention::kHighestIdChar;
  });
}

// An integer literal within signed 32 bits (not a string, a fraction or an exponent form).
std::optional<std::int32_t> lenientInt32(const Json& value) {
  if (value.is_number_integer()) {
    // Unsigned values are compared before any signed read. Read as signed 64 bits,
    // 18446744073709551615 would become -1 and pass the range check below.
    if (value.is_number_unsigned()) {
      auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
      return static_cast<std::int32_t>(u);
    }
    auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(v);
  }
  return std::nullopt;
}

}  // namespace

std::string_view wire(RunnerConversationScope scope) {
  return scope == RunnerConversationScope::PERSONAL ? "personal" : "family";
}

std::string_view wire(RunnerTurnStatus status) {
  for (const auto& [entry, word] : kStatusWords) {
    if (entry == status) return word;
  }
  return "failed";
}

bool isBusy(RunnerTurnStatus status) {
  return status == RunnerTurnStatus::GENERATING || status == RunnerTurnStatus::AWAITING_REVIEW;
}

Json WireCodec<RunnerTurnStatus>::encode(RunnerTurnStatus status, const WireConfig&) {
  return std::string(wire(status));
}

RunnerTurnStatus WireCodec<RunnerTurnStatus>::decode(const Json& json, const WireConfig&, std::string_view,
                                                     std::string_view) {
  std::string word = readText(json, "status");
  for (const auto& [entry, w] : kStatusWords) {
    if (w == word) return entry;
  }
  // FAILED is not busy for isBusy, so an unknown status word does not make the turn look as if it
  // still occupied its conversation.
  return RunnerTurnStatus::FAILED;
}

std::string RunnerAudience::toText() const {
  if (const auto* personal = std::get_if<RunnerAudiencePersonal>(&value)) {
    return "Personal(accountId=" + personal->accountId + ")";
  }
  return "Family(familyId=" + std::get<RunnerAudienceFamily>(value).familyId + ")";
}

RunnerAudience WireCodec<RunnerAudience>::decode(const Json& json, const WireConfig& config, std::string_view,
                                                 std::string_view) {
  std::string kind = readDiscriminator(json, config, "RunnerAudience");
  if (kind == "personal") return RunnerAudience{WireRecordCodec<RunnerAudiencePersonal>::decode(json, config, true)};
  if (kind == "family") return RunnerAudience{WireRecordCodec<RunnerAudienceFamily>::decode(json, config, true)};
  // No return follows, so this path relies on failWire throwing.
  failWire(platform::JsonErrorKind::WrongType, "Unknown kind '" + kind + "' of RunnerAudience");
}

Json WireCodec<RunnerAudience>::encode(const RunnerAudience& audience, const WireConfig& config) {
  Json out = Json::object();
  if (const auto* personal = std::get_if<RunnerAudiencePersonal>(&audience.value)) {
    out[config.discriminator] = "personal";
    WireRecordCodec<RunnerAudiencePersonal>::encodeInto(out, *personal, config);
  } else {
    out[config.discriminator] = "family";
    WireRecordCodec<RunnerAudienceFamily>::encodeInto(out, std::get<RunnerAudienceFamily>(audience.value), config);
  }
  return out;
}

std::vector<RunnerStoredMention> RunnerStoredMention::keptText(std::string_view text,
                                                               const std::vector<RunnerStoredMention>& mentions) {
  // Positions count UTF-16 units while the text arrives as UTF-8, so it is converted first: an
  // emoji outside the basic plane is four bytes but two units.
  const std::u16string units = platform::toUtf16(text);
  const auto length = static_cast<std::int64_t>(units.size());
  std::vector<RunnerStoredMention> valid;
  for (const auto& m : mentions) {
    if (!isValidCapabilityId(m.capabilityId)) continue;
    // Must come before the surrogate tests, which index units with these values. It also drops
    // empty and reversed ranges; end may equal the length because it is exclusive.
    if (!(0 <= m.start && m.start < m.end && m.end <= length)) continue;
    if (isLowSurrogate(units[static_cast<std::size_t>(m.start)])) continue;
    // At the end of the text there is no unit to look at, hence the length test first. For one
    // emoji followed by "a" (3 units), the range 0 to 1 is dropped here and 2 to 3 is kept.
    if (m.end != length && isLowSurrogate(units[static_cast<std::size_t>(m.end)])) continue;
    valid.push_back(m);
  }
  // The overlap pass below needs ascending starts. With equal starts the shorter range comes first
  // and wins; for identical ranges the stable sort lets the one given first win.
  std::stable_sort(valid.begin(), valid.end(), [](const RunnerStoredMention& a, const RunnerStoredMention& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::vector<RunnerStoredMention> kept;
  std::int32_t boundary = 0;
  for (const auto& m : valid) {
    // Ranges are half-open, so touching ones both stay: of 0-5, 3-8 and 5-9 the second is dropped,
    // and the third is kept because 5 is not below the boundary 5.
    if (m.start < boundary) continue;
    kept.push_back(m);
    boundary = m.end;
    // Counted after filtering, so invalid or overlapping mentions use up none of the places.
    if (kept.size() == static_cast<std::size_t>(kMaxMentions)) break;
  }
  return kept;
}

std::vector<RunnerStoredMention> RunnerStoredMentionsCodec::decode(const Json& json, const WireConfig&,
                                                                   std::string_view, std::string_view) {
  std::vector<RunnerStoredMention> out;
  if (!json.is_array()) return out;
  for (const auto& element : json) {
    if (!element.is_object()) continue;
    auto id = element.find("capability_id");
    auto start = element.find("start");
    auto end = element.find("end");
    if (id == element.end() || start == element.end() || end == element.end()) continue;
    if (!id->is_string()) continue;
    auto s = lenientInt32(*start);
    auto e = lenientInt32(*end);
    if (!s || !e) continue;
    // Negative or reversed positions and empty ids still get through here; keptText is what
    // removes them.
    out.push_back(RunnerStoredMention{id->get<std::string>(), *s, *e});
  }
  return out;
}

Json RunnerStoredMentionsCodec::encode(const std::vector<RunnerStoredMention>& mentions, const WireConfig& config) {
  return encodeWire(mentions, config);
}

}  // namespace vorla::runner
