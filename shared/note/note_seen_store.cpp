/*
 * Turns the map of seen revisions into JSON text and back, and keeps that text in the settings
 * under a key made per account. Saving encodes the whole map and replaces the entry; reading
 * decodes it leniently, so one bad member costs only itself while text that is not an object
 * yields none. No state is held besides the settings store.
 */
#include "shared/note/note_seen_store.hpp"

#include <charconv>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/settings/settings_store.hpp"

namespace vorla::note {

namespace {

// A whole number with an optional sign and nothing else, within the signed 64-bit range.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  // std::from_chars takes no leading plus, so it is removed here. A digit must follow, or "+-5"
  // would read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // Requires the whole text to be used: "6 " and "6.0" stop early and are refused, as are empty
  // and out-of-range texts.
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

std::optional<std::int64_t> revisionOf(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
      return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
      const auto unsignedValue = value.get<std::uint64_t>();
      // 9223372036854775808 arrives as unsigned; the cast would not preserve it, so it is left
      // out.
      if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(unsignedValue);
    }
    case nlohmann::json::value_t::string:
      return wholeNumber(value.get_ref<const std::string&>());
    default:
      // Fractions (also 5.0 and 1e3), numbers out of range, booleans, null, arrays, objects.
      return std::nullopt;
  }
}

std::string entryKey(const std::string& accountId) {
  return std::string(SettingsNoteSeenStore::KEY_PREFIX) + accountId;
}

}  // namespace

std::string seenKey(const NoteRecord& note) { return note.spaceId + "/" + note.objectId; }

std::string encodeSeenRevisions(const SeenRevisions& revisions) {
  // An object keeps its members in key order, the map's own: the text lists them as iterated.
  return nlohmann::json(revisions).dump();
}

std::optional<SeenRevisions> decodeSeenRevisions(std::string_view text) {
  // With exceptions turned off, broken text gives a discarded value, which is not an object.
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  SeenRevisions revisions;
  for (const auto& [key, value] : parsed.items()) {
    // The members come in key order, so the end is the right hint for each insertion.
    if (std::optional<std::int64_t> revision = revisionOf(value)) revisions.emplace_hint(revisions.end(), key, *revision);
  }
  return revisions;
}

SettingsNoteSeenStore::SettingsNoteSeenStore(std::shared_ptr<platform::SettingsStore> settings)
    : settings_(std::move(settings)) {}

void SettingsNoteSeenStore::save(const std::string& accountId, const SeenRevisions& revisions) {
  settings_->putString(entryKey(accountId), encodeSeenRevisions(revisions));
}

std::optional<SeenRevisions> SettingsNoteSeenStore::seen(const std::string& accountId) {
  const std::optional<std::string> stored = settings_->getString(entryKey(accountId));
  if (!stored) return std::nullopt;
  return decodeSeenRevisions(*stored);
}

}  // namespace vorla::note
