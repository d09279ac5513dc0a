#pragma once
// The notes list's last ready state as the device keeps it: the account and its spaces, every
// decrypted note record in order, and the home record. The maps of the ready state are not kept.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/model/codec/record_codec.hpp"
#include "shared/note/home_records.hpp"
#include "shared/note/note_codec.hpp"
#include "shared/note/notes_state.hpp"

namespace vorla::space {

// One note record as kept: the same fields as a note::NoteRecord.
struct CachedNote {
  std::string spaceId;
  std::string objectId;
  std::int64_t revision = 0;
  std::string createdBy;
  std::string updatedBy;
  note::NotePayload payload;
  bool excludedContent = false;
  // The record's preserved members, kept verbatim.
  model::codec::Json preserved = model::codec::Json::object();

  bool operator==(const CachedNote&) const = default;
  // The payload is never shown: ", payload=NotePayload(REDACTED)".
  std::string toText() const;
};

struct CachedNotes {
  std::string accountId;
  std::string personalSpaceId;
  std::optional<std::string> familySpaceId;
  std::vector<CachedNote> notes;
  std::optional<note::HomeRecord> home;

  static CachedNotes of(const note::notes_state::Ready& state);
  // The ready state back, with an empty conversations map and no moved notes.
  note::notes_state::Ready ready() const;

  bool operator==(const CachedNotes&) const = default;
};
BOOST_DESCRIBE_STRUCT(CachedNotes, (), (accountId, personalSpaceId, familySpaceId, notes, home))

// A note payload in its own JSON form, whatever the settings of the document around it.
struct CachedNotePayloadCodec {
  static model::codec::Json encode(const note::NotePayload& payload, const model::codec::JsonConfig&);
  static note::NotePayload decode(const model::codec::Json& json, const model::codec::JsonConfig&);
};

inline constexpr auto jsonSchema(std::type_identity<CachedNote>) {
  using namespace model::codec;
  return recordSchema<CachedNote>(
      "space.CachedNote", requiredField("spaceId", &CachedNote::spaceId), requiredField("objectId", &CachedNote::objectId),
      requiredField<IntegerOnlyCodec<std::int64_t>>("revision", &CachedNote::revision),
      requiredField("createdBy", &CachedNote::createdBy), requiredField("updatedBy", &CachedNote::updatedBy),
      requiredField<CachedNotePayloadCodec>("payload", &CachedNote::payload),
      whenSetField("excludedContent", &CachedNote::excludedContent),
      whenSetField<JsonObjectCodec>("preserved", &CachedNote::preserved));
}

inline constexpr auto jsonSchema(std::type_identity<CachedNotes>) {
  using namespace model::codec;
  return recordSchema<CachedNotes>("space.CachedNotes", requiredField("accountId", &CachedNotes::accountId),
                                   requiredField("personalSpaceId", &CachedNotes::personalSpaceId),
                                   requiredField("familySpaceId", &CachedNotes::familySpaceId),
                                   requiredField("notes", &CachedNotes::notes),
                                   optionalField("home", &CachedNotes::home));
}

}  // namespace vorla::space
