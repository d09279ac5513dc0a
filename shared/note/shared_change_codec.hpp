#pragma once
// A shared change: the short record a family member posts into the family space when a
// suggested update of a family note is applied after the note has moved on.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/bytes/bytes.hpp"
#include "shared/model/codec/record_codec.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::note {

struct SharedChangePayload {
  std::int32_t version = 1;
  std::string noteId;
  std::string change;
  std::string fromMember;
  std::string suggestedUpdateId;

  bool operator==(const SharedChangePayload&) const = default;
  // "SharedChangePayload(<note id>)": never the change, the member or the suggestion.
  std::string toText() const;
};

inline constexpr auto jsonSchema(std::type_identity<SharedChangePayload>) {
  using namespace model::codec;
  return recordSchema<SharedChangePayload>(
      "note.SharedChangePayload", requiredField<IntegerOnlyCodec<std::int32_t>>("version", &SharedChangePayload::version),
      requiredField("note_id", &SharedChangePayload::noteId), requiredField("change", &SharedChangePayload::change),
      requiredField("from_member", &SharedChangePayload::fromMember),
      requiredField("suggested_update_id", &SharedChangePayload::suggestedUpdateId));
}

struct SharedChangeRecord {
  std::string spaceId;
  std::string objectId;
  std::int64_t revision = 0;
  SharedChangePayload payload;

  bool operator==(const SharedChangeRecord&) const = default;
  // "SharedChangeRecord(<space>, <object>, <revision>)".
  std::string toText() const;
};

class SharedChangeCodec {
 public:
  static constexpr std::int32_t MAX_CHANGE_CHARS = 280;

  static const SharedChangeCodec& shared();

  bool valid(const SharedChangePayload& payload) const;
  // Not blank and at most MAX_CHANGE_CHARS UTF-16 units.
  bool validChange(std::string_view change) const;
  // Throws IllegalArgumentError "Shared change outside the record contract".
  platform::Bytes encode(const SharedChangePayload& payload) const;
  // Throws IllegalStateError with the codec's messages, or CharacterCodingError.
  SharedChangeRecord decode(const space::SpaceRecordMetadata& metadata, platform::ByteView bytes) const;

 private:
  SharedChangeCodec() = default;
};

}  // namespace vorla::note
