#pragma once
// One entry of the conversation list as the shared core keeps it. Rows are stored inside the
// sealed space cache and read back, so their JSON is a storage format: snake_case keys except
// "isShared", and the revision is a 64-bit integer end to end (never through a double).

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/model/chat_message.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::model::dto {

struct ConversationListRow {
  std::string id;
  std::string name;            // empty for a conversation without a title
  std::string createdAt;       // ISO-8601 instant
  std::string lastActivityAt;  // ISO-8601 instant
  std::optional<std::string> pinnedAt;
  bool isShared = false;  // lives in the family space
  std::vector<std::string> noteIds;
  std::optional<std::int64_t> revision;
  std::optional<ThreadTurnState> turnState;
  bool turnIsMine = false;
  bool titleFollows = false;

  bool operator==(const ConversationListRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationListRow, (),
                      (id, name, createdAt, lastActivityAt, pinnedAt, isShared, noteIds, revision, turnState,
                       turnIsMine, titleFollows))

inline auto jsonSchema(std::type_identity<ConversationListRow>) {
  using namespace codec;
  using R = ConversationListRow;
  return recordSchema<R>(
      "model.dto.ConversationListRow",  //
      requiredField("id", &R::id), requiredField("name", &R::name), requiredField("created_at", &R::createdAt),
      requiredField("last_activity_at", &R::lastActivityAt), optionalField("pinned_at", &R::pinnedAt),
      optionalField("isShared", &R::isShared), optionalField("note_ids", &R::noteIds),
      optionalField("revision", &R::revision), optionalField("turn_state", &R::turnState),
      optionalField("turn_is_mine", &R::turnIsMine), optionalField("title_follows", &R::titleFollows));
}

}  // namespace vorla::model::dto
