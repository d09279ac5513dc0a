/*
 * Turns a draft slot into a string key, and one account's drafts into JSON text and back, with the
 * same JSON settings in both directions.
 */
#include "shared/chat/drafts/chat_drafts.hpp"

#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/model/codec/record_json.hpp"

namespace vorla::chat {
namespace {

constexpr model::codec::JsonConfig kDraftsJson{.ignoreUnknownKeys = true, .encodeDefaults = false, .explicitNulls = false};

}  // namespace

std::string ChatDraftSlot::key() const {
  if (const auto* conversation = std::get_if<Conversation>(&value)) return "conversation:" + conversation->conversationId;
  const auto& newChat = std::get<NewChat>(value);
  std::string key = newChat.family ? "new:family" : "new:private";
  // Ids "s1" and "o2" in a private chat give "new:private:s1:o2". With only one of them present
  // the key stays "new:private", the same as for a new chat without a note.
  if (newChat.noteSpaceId && newChat.noteObjectId) key += ":" + *newChat.noteSpaceId + ":" + *newChat.noteObjectId;
  return key;
}

std::string ChatDraftSlot::toText() const {
  return std::visit([](const auto& member) { return platform::toText(member); }, value);
}

std::string encodeCachedDrafts(const CachedDrafts& drafts) {
  return model::codec::writeJsonText(model::codec::RecordCodec<CachedDrafts>::encode(drafts, kDraftsJson));
}

std::optional<CachedDrafts> decodeCachedDrafts(std::string_view text) {
  try {
    return model::codec::RecordCodec<CachedDrafts>::decode(model::codec::parseJsonText(text), kDraftsJson);
  } catch (const platform::JsonError&) {
    // Only JSON errors count as no drafts; any other exception reaches the caller.
    return std::nullopt;
  }
}

}  // namespace vorla::chat
