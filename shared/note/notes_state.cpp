/*
 * Lists the ids of an account's spaces, personal first, and tells whether a note lies in the
 * family space.
 */
#include "shared/note/notes_state.hpp"

namespace vorla::note {

std::vector<std::string> NoteSpaces::spaceIds() const {
  std::vector<std::string> ids{personalSpaceId};
  if (familySpaceId) ids.push_back(*familySpaceId);
  return ids;
}

bool notes_state::Ready::isFamily(const NoteRecord& note) const {
  return spaces.familySpaceId.has_value() && note.spaceId == *spaces.familySpaceId;
}

}  // namespace vorla::note
