#pragma once
// One conversation as the conversation list sees it: the row it shows, the space that holds
// the conversation, whether that is the family space, the title generated into the root, and
// the revisions of the root and labels records the entry was built from. Kept between runs
// inside the cached directory, so its JSON is a storage format.

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "shared/model/codec/record_codec.hpp"
#include "shared/model/dto/conversation_list_row.hpp"
#include "shared/space/revised_labels.hpp"

namespace vorla::space {

struct SpaceConversationEntry {
  model::dto::ConversationListRow row;
  std::string spaceId;
  // A family conversation in the family space.
  bool shared = false;
  // The title in the root record (the generated one).
  std::optional<std::string> title;
  // The user named the conversation; none for one just created.
  std::optional<bool> renamed;
  // 1 for a conversation just created.
  std::optional<std::int64_t> recordRevision;
  std::optional<std::int64_t> labelsRevision;

  bool operator==(const SpaceConversationEntry&) const = default;

  // The user's name, or, when it is blank, the generated title (or "").
  SpaceConversationEntry withRename(const std::string& name) const;
  // A newly generated title; it becomes the row's name unless the user named the conversation.
  SpaceConversationEntry withTitleSaved(const std::string& title) const;
  // The name and pin time of read labels, with their revision; the row's note ids stay.
  SpaceConversationEntry withLabels(const RevisedLabels& read) const;
};
BOOST_DESCRIBE_STRUCT(SpaceConversationEntry, (),
                      (row, spaceId, shared, title, renamed, recordRevision, labelsRevision))

// "row", "spaceId" and "shared" are required; the other four may be absent or null.
inline auto jsonSchema(std::type_identity<SpaceConversationEntry>) {
  using namespace model::codec;
  using R = SpaceConversationEntry;
  return recordSchema<R>(
      "space.SpaceConversationEntry", requiredField("row", &R::row), requiredField("spaceId", &R::spaceId),
      requiredField("shared", &R::shared), optionalField("title", &R::title), optionalField("renamed", &R::renamed),
      optionalField<IntegerOnlyCodec<std::optional<std::int64_t>>>("recordRevision", &R::recordRevision),
      optionalField<IntegerOnlyCodec<std::optional<std::int64_t>>>("labelsRevision", &R::labelsRevision));
}

// The ISO-8601 text of a time in milliseconds since the epoch, in UTC, with ".mmm" only when the
// milliseconds are not zero.
std::string isoTextOf(std::int64_t epochMillis);

}  // namespace vorla::space
