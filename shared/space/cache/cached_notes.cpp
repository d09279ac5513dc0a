/*
 * Copies a ready notes state into a flat record that can be stored, and turns such a record back
 * into a ready state. `of` and `ready` mirror each other for the account, the spaces, the notes
 * and the home record, so a field added to one has to be added to the other. The payload codec
 * hands both directions to the note format and ignores the config it is given.
 */
#include "shared/space/cache/cached_notes.hpp"

#include <fmt/format.h>

#include "shared/model/codec/record_json.hpp"
#include "shared/note/note_payload.hpp"

namespace vorla::space {

std::string CachedNote::toText() const {
  return fmt::format(
      "CachedNote(spaceId={}, objectId={}, revision={}, createdBy={}, updatedBy={}, payload=NotePayload(REDACTED), "
      "excludedContent={}, preserved={})",
      spaceId, objectId, revision, createdBy, updatedBy, excludedContent ? "true" : "false",
      model::codec::writeJsonText(preserved));
}

model::codec::Json CachedNotePayloadCodec::encode(const note::NotePayload& payload, const model::codec::JsonConfig&) {
  return note::noteFormat().encodeToJson(payload);
}

note::NotePayload CachedNotePayloadCodec::decode(const model::codec::Json& json, const model::codec::JsonConfig&) {
  return note::noteFormat().decodeFromJson<note::NotePayload>(json);
}

CachedNotes CachedNotes::of(const note::notes_state::Ready& state) {
  CachedNotes cached{state.spaces.accountId, state.spaces.personalSpaceId, state.spaces.familySpaceId, {}, state.home};
  cached.notes.reserve(state.notes.size());
  for (const note::NoteRecord& n : state.notes) {
    // Aggregate initialization goes by position, so this order has to follow the members of
    // CachedNote. Neighbours such as spaceId and objectId are both strings, and a swap would still
    // compile.
    cached.notes.push_back(
        CachedNote{n.spaceId, n.objectId, n.revision, n.createdBy, n.updatedBy, n.payload, n.excludedContent, n.preserved});
  }
  return cached;
}

note::notes_state::Ready CachedNotes::ready() const {
  note::notes_state::Ready state{note::NoteSpaces{accountId, personalSpaceId, familySpaceId, {}}, {}, {}, home};
  state.notes.reserve(notes.size());
  for (const CachedNote& n : notes) {
    state.notes.push_back(
        note::NoteRecord{n.spaceId, n.objectId, n.revision, n.createdBy, n.updatedBy, n.payload, n.excludedContent, n.preserved});
  }
  return state;
}

}  // namespace vorla::space
