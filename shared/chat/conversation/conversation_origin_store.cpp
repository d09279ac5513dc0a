/*
 * Keeps each account's origin marks as one JSON text in the settings store. save() and load() pass
 * through the static encode() and decode(), and keyOf() gives all three store operations the same
 * key, so accounts stay apart. Decoding turns damaged text into fewer or no marks.
 */
#include "shared/chat/conversation/conversation_origin_store.hpp"

#include <optional>

#include "platform/json/json.hpp"
#include "platform/settings/settings_store.hpp"

namespace vorla::chat {

namespace {

std::string keyOf(const std::string& accountId) {
  return SettingsConversationOriginStore::KEY_PREFIX + accountId;
}

platform::OrderedJson objectOf(const platform::OrderedMap<std::string, std::string>& map) {
  platform::OrderedJson object = platform::OrderedJson::object();
  for (const auto& [key, value] : map) object[key] = value;
  return object;
}

platform::OrderedMap<std::string, std::string> mapOf(const platform::OrderedJson& body, const char* member) {
  platform::OrderedMap<std::string, std::string> map;
  const auto it = body.find(member);
  if (it == body.end() || !it->is_object()) return map;
  for (const auto& [key, value] : it->items()) {
    // For example {"a":"x","b":5} yields only a -> x; one bad value does not cost the others.
    if (value.is_string()) map.put(key, value.get<std::string>());
  }
  return map;
}

}  // namespace

SettingsConversationOriginStore::SettingsConversationOriginStore(std::shared_ptr<platform::SettingsStore> settings)
    : settings_(std::move(settings)) {}

void SettingsConversationOriginStore::clear(const std::string& accountId) { settings_->remove(keyOf(accountId)); }

ConversationOriginMarks SettingsConversationOriginStore::load(const std::string& accountId) {
  const std::optional<std::string> text = settings_->getString(keyOf(accountId));
  return text ? decode(*text) : ConversationOriginMarks{};
}

// Replaces the account's whole text, so marks must hold everything worth keeping, not just the
// changes.
void SettingsConversationOriginStore::save(const std::string& accountId, const ConversationOriginMarks& marks) {
  settings_->putString(keyOf(accountId), encode(marks));
}

std::string SettingsConversationOriginStore::encode(const ConversationOriginMarks& marks) {
  platform::OrderedJson body = platform::OrderedJson::object();
  body["agents"] = objectOf(marks.agents);
  body["checked"] = objectOf(marks.checked);
  return platform::toJsonText(body);
}

ConversationOriginMarks SettingsConversationOriginStore::decode(const std::string& text) {
  // With exceptions off, broken JSON becomes a discarded value, caught by the next check.
  const platform::OrderedJson body = platform::OrderedJson::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return {};
  // The members are read independently, so a damaged "agents" still leaves "checked" usable.
  return {mapOf(body, "agents"), mapOf(body, "checked")};
}

}  // namespace vorla::chat
