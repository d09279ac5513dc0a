/*
 * Keeps the icon found for each host, or the fact that none was found, in the settings store.
 * Every host has an entry of its own, and an index lists the hosts by when they were last written.
 * Writing updates both in one transaction and drops the hosts at the front of the index beyond the
 * limit; reading looks at the entry alone and changes nothing. Stored text that cannot be read
 * counts as absent.
 */
#include "shared/chat/siteicon/site_icon_store.hpp"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <vector>

#include "shared/model/codec/record_json.hpp"

namespace vorla::chat {

// These key names are the stored format. Since "at" is required and unknown keys are refused,
// renaming one makes the entries already stored unreadable.
inline auto jsonSchema(std::type_identity<SettingsSiteIconStore::Entry>) {
  using namespace model::codec;
  using E = SettingsSiteIconStore::Entry;
  return recordSchema<E>("chat.SettingsSiteIconStore.Entry",  //
                         optionalField("icon", &E::icon), requiredField<IntegerOnlyCodec<std::int64_t>>("at", &E::at));
}

namespace {

// Unknown keys refused; a miss written without an "icon" key.
const model::codec::RecordJson& entryJson() {
  static const model::codec::RecordJson codec(
      model::codec::JsonConfig{.ignoreUnknownKeys = false, .encodeDefaults = false, .explicitNulls = false});
  return codec;
}

std::string entryKey(const std::string& host) { return SettingsSiteIconStore::kEntryPrefix + host; }

// The hosts of the index, oldest written first; an unreadable index is an empty one.
std::vector<std::string> readIndex(const platform::SettingsStore& settings) {
  auto text = settings.getString(SettingsSiteIconStore::kIndexKey);
  if (!text) return {};
  try {
    auto json = model::codec::parseJsonText(*text);
    if (!json.is_array()) return {};
    std::vector<std::string> hosts;
    for (const auto& element : json) {
      // One wrong element discards the whole list: ["a", 7] gives an empty index, not one with
      // "a".
      if (!element.is_string()) return {};
      hosts.push_back(element.get<std::string>());
    }
    return hosts;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

SettingsSiteIconStore::SettingsSiteIconStore(std::shared_ptr<platform::SettingsStore> settings)
    : settings_(std::move(settings)) {}

std::optional<SettingsSiteIconStore::Entry> SettingsSiteIconStore::parseEntry(const std::string& text) {
  try {
    return entryJson().decodeFromString<Entry>(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string SettingsSiteIconStore::entryText(const Entry& entry) { return entryJson().encodeToString(entry); }

// Two kinds of nothing: no result means the host must be asked again, while a result without an
// icon is a miss that still holds.
std::optional<KeptSiteIcon> SettingsSiteIconStore::read(const std::string& host, std::int64_t now) {
  auto text = settings_->getString(entryKey(host));
  if (!text) return std::nullopt;
  auto entry = parseEntry(*text);
  if (!entry) return std::nullopt;
  // Misses have a lifetime of their own. An age exactly equal to the lifetime is still accepted.
  const std::int64_t lifetime = entry->icon ? kIconLifetimeMillis : kMissLifetimeMillis;
  // An entry stamped in the future is as good as expired. Nothing is deleted here.
  if (now < entry->at || now - entry->at > lifetime) return std::nullopt;
  return KeptSiteIcon{entry->icon};
}

void SettingsSiteIconStore::write(const model::dto::SiteIconMap& answers, std::int64_t now) {
  if (answers.empty()) return;
  settings_->transaction([&] {
    std::unordered_set<std::string> written;
    for (const auto& [host, icon] : answers) {
      settings_->putString(entryKey(host), entryText(Entry{icon, now}));
      written.insert(host);
    }
    // From the longest-unwritten host to the ones just written; reads never reorder it.
    auto index = readIndex(*settings_);
    // Taken out here and appended below, a rewritten host moves to the end and is never listed
    // twice.
    std::erase_if(index, [&](const std::string& host) { return written.contains(host); });
    for (const auto& [host, icon] : answers) index.push_back(host);
    // The comparison comes first because the sizes are unsigned. With two hosts over the limit,
    // drop is 2 and the first two lose their entries; a batch larger than the limit loses some of
    // its own.
    std::size_t drop = index.size() > kMaxHosts ? index.size() - kMaxHosts : 0;
    for (std::size_t i = 0; i < drop; ++i) settings_->remove(entryKey(index[i]));
    model::codec::Json kept = model::codec::Json::array();
    for (std::size_t i = drop; i < index.size(); ++i) kept.push_back(index[i]);
    settings_->putString(kIndexKey, model::codec::writeJsonText(kept));
  });
}

}  // namespace vorla::chat
