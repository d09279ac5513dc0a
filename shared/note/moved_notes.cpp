// The personal notes moved into the family: each is let go and has a copy in the family space
// under an id derived from the note's id and the family space id.
#include <set>

#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/space/derived_ids.hpp"

namespace vorla::note {

std::string NoteRepo::familyCopyId(encryption::ICryptoBox& crypto, const std::string& noteId,
                                   const std::string& familySpaceId) {
  return space::derivedObjectId(crypto, encryption::labels::kNoteMove, noteId, familySpaceId, 0);
}

std::map<std::string, std::string> NoteRepo::moved(const NoteSpaces& spaces,
                                                   const std::vector<NoteRecord>& notes) const {
  std::map<std::string, std::string> result;
  if (!spaces.familySpaceId) return result;
  crypto_->initialize();
  const std::string& family = *spaces.familySpaceId;
  std::set<std::string> familyIds;
  for (const NoteRecord& note : notes) {
    if (note.spaceId == family) familyIds.insert(note.objectId);
  }
  for (const NoteRecord& note : notes) {
    if (note.spaceId != spaces.personalSpaceId || note.payload.state != NoteState::LET_GO) continue;
    std::string copyId = familyCopyId(*crypto_, note.objectId, family);
    if (familyIds.count(copyId) != 0) result.emplace(note.objectId, std::move(copyId));
  }
  return result;
}

}  // namespace vorla::note
