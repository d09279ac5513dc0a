/*
 * Turns a shared change into JSON bytes and back, holding both directions to the same check:
 * encode refuses a bad payload before any text is made, decode refuses it once the fields are
 * read. Decoding narrows step by step, from the metadata to the exact set of fields, then the
 * typed values, the contract and last the writer. The codec keeps no state, so one shared instance
 * serves its callers.
 */
#include "shared/note/shared_change_codec.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/note/note_text_checks.hpp"

namespace vorla::note {

namespace {

using Json = model::codec::Json;

// Must match the names in jsonSchema: a field added only there would make encode produce six
// members, which holdsExactlyTheFields then refuses on reading.
constexpr std::array<std::string_view, 5> kFieldNames{"version", "note_id", "change", "from_member",
                                                      "suggested_update_id"};

const model::codec::RecordJson& sharedChangeFormat() {
  static const model::codec::RecordJson format(
      model::codec::JsonConfig{.ignoreUnknownKeys = false, .encodeDefaults = true});
  return format;
}

// Equal size plus the presence of each name rules out extras: if one of five members is unknown,
// one of the five names is missing. Null counts as missing.
bool holdsExactlyTheFields(const Json& object) {
  if (object.size() != kFieldNames.size()) return false;
  for (std::string_view name : kFieldNames) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return false;
  }
  return true;
}

}  // namespace

std::string SharedChangePayload::toText() const { return fmt::format("SharedChangePayload({})", noteId); }

std::string SharedChangeRecord::toText() const {
  return fmt::format("SharedChangeRecord({}, {}, {})", spaceId, objectId, revision);
}

const SharedChangeCodec& SharedChangeCodec::shared() {
  static const SharedChangeCodec codec;
  return codec;
}

// The limit counts UTF-16 units, not bytes or characters: 280 letters "é" pass although they take
// 560 bytes, while 141 emoji of two units each make 282 and fail.
bool SharedChangeCodec::validChange(std::string_view change) const {
  return !platform::isBlank(change) && platform::utf16Length(change) <= static_cast<std::size_t>(MAX_CHANGE_CHARS);
}

bool SharedChangeCodec::valid(const SharedChangePayload& payload) const {
  return payload.version == 1 && canonicalIdentifier(payload.noteId) && validChange(payload.change) &&
         canonicalIdentifier(payload.fromMember) && canonicalIdentifier(payload.suggestedUpdateId);
}

platform::Bytes SharedChangeCodec::encode(const SharedChangePayload& payload) const {
  if (!valid(payload)) throw platform::IllegalArgumentError("Shared change outside the record contract");
  std::string text = sharedChangeFormat().encodeToString(payload);
  return platform::Bytes(text.begin(), text.end());
}

SharedChangeRecord SharedChangeCodec::decode(const space::SpaceRecordMetadata& metadata,
                                             platform::ByteView bytes) const {
  // Checked before the body is parsed: a record with a parent is refused just like one of another
  // kind.
  if (metadata.kind != static_cast<std::int32_t>(encryption::SpaceRecordKind::SHARED_CHANGE) || metadata.parentId) {
    throw platform::IllegalStateError();
  }
  const char* const couldNotDecode = "Shared change could not be decoded";
  Json object = parseRecordBody(bytes, couldNotDecode);
  if (!object.is_object()) throw platform::IllegalStateError("Shared change is not an object");
  if (!holdsExactlyTheFields(object)) throw platform::IllegalStateError("Shared change fields differ");
  SharedChangePayload payload = guardDecoding(
      couldNotDecode, [&] { return sharedChangeFormat().decodeFromJson<SharedChangePayload>(object); });
  if (!valid(payload)) throw platform::IllegalStateError("Shared change outside the record contract");
  // Both metadata writers must match, so a record later updated by another member is refused even
  // if its body stayed the same.
  if (payload.fromMember != metadata.createdBy || payload.fromMember != metadata.updatedBy) {
    throw platform::IllegalStateError("Shared change writer");
  }
  return SharedChangeRecord{metadata.spaceId, metadata.objectId, metadata.revision, std::move(payload)};
}

}  // namespace vorla::note
