#pragma once
// The conversations of one listing as the list shows them. The cached directory is kept in its
// JSON form, which leaves out whether the family was held: a directory read back has
// familyHeld false.

#include <boost/describe.hpp>
#include <type_traits>
#include <vector>

#include "shared/model/codec/record_codec.hpp"
#include "shared/space/history_access.hpp"
#include "shared/space/space_conversation_entry.hpp"

namespace vorla::space {

struct SpaceConversationDirectory {
  ConversationHistoryAccess access;
  // In the listing's order; no two share a row id.
  std::vector<SpaceConversationEntry> entries;
  bool familyHeld = false;

  bool operator==(const SpaceConversationDirectory&) const = default;
};
BOOST_DESCRIBE_STRUCT(SpaceConversationDirectory, (), (access, entries, familyHeld))

inline auto jsonSchema(std::type_identity<SpaceConversationDirectory>) {
  using namespace model::codec;
  using R = SpaceConversationDirectory;
  return recordSchema<R>("space.SpaceConversationDirectory", requiredField("access", &R::access),
                         requiredField("entries", &R::entries));
}

}  // namespace vorla::space
