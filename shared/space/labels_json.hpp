#pragma once
// The JSON form of a conversation's labels record: keys in declaration order, keys this build
// does not declare skipped on reading (and kept by a rewrite, see LABEL_KEYS), members at
// their default left out on writing, so that bare labels are {"conversation_id": id} alone.
// A null "title" or "note_ids" does not decode; integers must be JSON integers.

#include <array>
#include <string_view>
#include <type_traits>

#include "shared/model/codec/record_json.hpp"
#include "shared/space/conversation_metadata.hpp"

namespace vorla::space {

inline auto jsonSchema(std::type_identity<ConversationMetadata>) {
  using namespace model::codec;
  using R = ConversationMetadata;
  return recordSchema<R>("space.ConversationMetadata",
                         optionalField<IntegerOnlyCodec<std::int32_t>>("version", &R::version),
                         requiredField("conversation_id", &R::conversationId), optionalField("title", &R::title),
                         optionalField<IntegerOnlyCodec<std::optional<std::int64_t>>>("pinned_at_ms", &R::pinnedAtMs),
                         optionalField("note_ids", &R::noteIds));
}

inline constexpr model::codec::RecordJson LABELS_JSON{
    model::codec::JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = false, .explicitNulls = false}};

// The keys ConversationMetadata declares; any other member of a stored record is kept on rewrite.
inline constexpr std::array<std::string_view, 5> LABEL_KEYS{"version", "conversation_id", "title", "pinned_at_ms",
                                                            "note_ids"};

inline bool isLabelKey(std::string_view key) {
  for (std::string_view known : LABEL_KEYS) {
    if (known == key) return true;
  }
  return false;
}

}  // namespace vorla::space
