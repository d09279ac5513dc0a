#include "shared/runner/conversation_records.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/core/values.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::runner {

namespace {

constexpr std::array<std::pair<RunnerTurnStatus, std::string_view>, 6> kStatusWords{{
    {RunnerTurnStatus::GENERATING, "generating"},
    {RunnerTurnStatus::AWAITING_REVIEW, "awaiting_review"},
    {RunnerTurnStatus::PUBLISHED, "published"},
    {RunnerTurnStatus::DENIED, "denied"},
    {RunnerTurnStatus::CANCELLED, "cancelled"},
    {RunnerTurnStatus::FAILED, "failed"},
}};

bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool isValidCapabilityId(std::string_view id) {
  // Every allowed character is ASCII, so bytes and UTF-16 units count the same.
  if (id.empty() || id.size() > static_cast<std::size_t>(RunnerStoredMention::kMaxCapabilityIdLength)) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= RunnerStoredMention::kLowestIdChar && u <= RunnerStoredMention::kHighestIdChar;
  });
}

// An integer literal within signed 32 bits (not a string, a fraction or an exponent form).
std::optional<std::int32_t> lenientInt32(const Json& value) {
  if (value.is_number_integer()) {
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

RunnerTurnStatus decodeRunnerTurnStatus(const Json& value, const WireConfig&) {
  std::string word = readText(value, "status");
  for (const auto& [entry, w] : kStatusWords) {
    if (w == word) return entry;
  }
  return RunnerTurnStatus::FAILED;
}

Json encodeRunnerTurnStatus(RunnerTurnStatus status) { return std::string(wire(status)); }

std::string RunnerAudience::toText() const {
  if (const auto* personal = std::get_if<RunnerAudiencePersonal>(&value)) {
    return "Personal(accountId=" + personal->accountId + ")";
  }
  return "Family(familyId=" + std::get<RunnerAudienceFamily>(value).familyId + ")";
}

RunnerAudience decodeRunnerAudience(const Json& value, const WireConfig& config) {
  std::string kind = readDiscriminator(value, config, "RunnerAudience");
  if (kind == "personal") {
    ObjectReader r(value, config, "RunnerAudience.Personal", /*tagged=*/true);
    RunnerAudiencePersonal personal{r.text("account_id")};
    r.finish();
    return RunnerAudience{personal};
  }
  if (kind == "family") {
    ObjectReader r(value, config, "RunnerAudience.Family", /*tagged=*/true);
    RunnerAudienceFamily family{r.text("family_id")};
    r.finish();
    return RunnerAudience{family};
  }
  failWire(platform::JsonErrorKind::WrongType, "Unknown kind '" + kind + "' of RunnerAudience");
}

Json encodeRunnerAudience(const RunnerAudience& audience, const WireConfig& config) {
  Json out = Json::object();
  if (const auto* personal = std::get_if<RunnerAudiencePersonal>(&audience.value)) {
    out[config.discriminator] = "personal";
    out["account_id"] = personal->accountId;
  } else {
    out[config.discriminator] = "family";
    out["family_id"] = std::get<RunnerAudienceFamily>(audience.value).familyId;
  }
  return out;
}

std::vector<RunnerStoredMention> RunnerStoredMention::keptText(std::string_view text,
                                                               const std::vector<RunnerStoredMention>& mentions) {
  const std::u16string units = platform::toUtf16(text);
  const auto length = static_cast<std::int64_t>(units.size());
  std::vector<RunnerStoredMention> valid;
  for (const auto& m : mentions) {
    if (!isValidCapabilityId(m.capabilityId)) continue;
    if (!(0 <= m.start && m.start < m.end && m.end <= length)) continue;
    if (isLowSurrogate(units[static_cast<std::size_t>(m.start)])) continue;
    if (m.end != length && isLowSurrogate(units[static_cast<std::size_t>(m.end)])) continue;
    valid.push_back(m);
  }
  std::stable_sort(valid.begin(), valid.end(), [](const RunnerStoredMention& a, const RunnerStoredMention& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::vector<RunnerStoredMention> kept;
  std::int32_t boundary = 0;
  for (const auto& m : valid) {
    if (m.start < boundary) continue;
    kept.push_back(m);
    boundary = m.end;
    if (kept.size() == static_cast<std::size_t>(kMaxMentions)) break;
  }
  return kept;
}

RunnerStoredMention decodeRunnerStoredMention(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerStoredMention");
  RunnerStoredMention out{r.text("capability_id"), r.int32("start"), r.int32("end")};
  r.finish();
  return out;
}

Json encodeRunnerStoredMention(const RunnerStoredMention& mention) {
  Json out = Json::object();
  out["capability_id"] = mention.capabilityId;
  out["start"] = mention.start;
  out["end"] = mention.end;
  return out;
}

std::vector<RunnerStoredMention> decodeRunnerStoredMentions(const Json& value) {
  std::vector<RunnerStoredMention> out;
  if (!value.is_array()) return out;
  for (const auto& element : value) {
    if (!element.is_object()) continue;
    auto id = element.find("capability_id");
    auto start = element.find("start");
    auto end = element.find("end");
    if (id == element.end() || start == element.end() || end == element.end()) continue;
    if (!id->is_string()) continue;
    auto s = lenientInt32(*start);
    auto e = lenientInt32(*end);
    if (!s || !e) continue;
    out.push_back(RunnerStoredMention{id->get<std::string>(), *s, *e});
  }
  return out;
}

Json encodeRunnerStoredMentions(const std::vector<RunnerStoredMention>& mentions) {
  Json out = Json::array();
  for (const auto& m : mentions) out.push_back(encodeRunnerStoredMention(m));
  return out;
}

RunnerMessage decodeRunnerMessage(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerMessage");
  RunnerMessage out;
  out.turnId = r.text("turn_id");
  out.authorId = r.text("author_id");
  out.assistant = r.boolean("assistant");
  out.text = r.text("text");
  out.createdAtMs = r.optionalInt64("created_at_ms");
  out.eventsJson = r.optionalText("events_json");
  out.accept = r.optionalRecord("accept", decodeRunnerAcceptProof);
  if (const Json* attachments = r.defaulted("attachments")) {
    if (!attachments->is_array()) failWire(platform::JsonErrorKind::WrongType, std::string("Expected a JSON array for 'attachments'"));
    for (const auto& a : *attachments) out.attachments.push_back(decodeRunnerAttachment(a, config));
  }
  // The mention list is read leniently whatever the configuration: malformed entries are
  // dropped, never an error.
  if (const Json* mentions = r.optional("mentions")) out.mentions = decodeRunnerStoredMentions(*mentions);
  r.finish();
  return out;
}

Json encodeRunnerMessage(const RunnerMessage& message) {
  Json out = Json::object();
  out["turn_id"] = message.turnId;
  out["author_id"] = message.authorId;
  out["assistant"] = message.assistant;
  out["text"] = message.text;
  if (message.createdAtMs) out["created_at_ms"] = *message.createdAtMs;
  if (message.eventsJson) out["events_json"] = *message.eventsJson;
  if (message.accept) out["accept"] = encodeRunnerAcceptProof(*message.accept);
  if (!message.attachments.empty()) {
    Json list = Json::array();
    for (const auto& a : message.attachments) list.push_back(encodeRunnerAttachment(a));
    out["attachments"] = std::move(list);
  }
  if (!message.mentions.empty()) out["mentions"] = encodeRunnerStoredMentions(message.mentions);
  return out;
}

}  // namespace vorla::runner
