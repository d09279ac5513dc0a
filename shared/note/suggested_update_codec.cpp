/*
 * Encodes and decodes suggested updates under a strict and a tolerant form of one contract.
 * Decoding drops content it does not know, records that in excludedContent and lets this flag pick
 * the tolerant check; encoding accepts the strict form alone. The preview is a whole note nested
 * in the record, so its body and sources go through the note codec. Its calendar event travels
 * separately in previewEvent: decode lifts it out of the preview and encode puts it back.
 */
#include "shared/note/suggested_update_codec.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "platform/json/member_order.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/model/codec/value_codecs.hpp"
#include "shared/note/note_codec.hpp"
#include "shared/note/note_event.hpp"
#include "shared/note/note_text_checks.hpp"
#include "shared/note/shared_change_codec.hpp"

namespace vorla::note {

namespace {

const char* const kCouldNotDecode = "Suggested update could not be decoded";
const char* const kOutsideContract = "Suggested update outside the record contract";

using StateCodec = model::codec::LowerCaseEnumCodec<SuggestedUpdateState>;
using SourcesCodec = model::codec::ListCodec<NoteSource>;

// Expects the key to exist, which decode ensures by checking the contract keys first. A JSON error
// is passed on together with the key it arose under.
template <class T>
T field(const Json& object, const char* key) {
  try {
    return model::codec::ValueCodec<T>::decode(object.at(key), noteFormat().config());
  } catch (const platform::JsonError&) {
    model::codec::detail::rethrowWithin(key);
  }
}

template <class T>
T integerField(const Json& object, const char* key) {
  return platform::readIntegerOnly<T>(object.at(key), key);
}

}  // namespace

bool SuggestedUpdatePayload::operator==(const SuggestedUpdatePayload& other) const {
  // Presence is compared first, so other.previewEvent is dereferenced only when both sides hold an
  // event. Two absent events count as equal.
  const bool sameEvent = previewEvent.has_value() == other.previewEvent.has_value() &&
                         (!previewEvent || platform::equalIgnoringMemberOrder(*previewEvent, *other.previewEvent));
  return version == other.version && familySpaceId == other.familySpaceId && noteId == other.noteId &&
         baseRevision == other.baseRevision && change == other.change && preview == other.preview &&
         sources == other.sources && state == other.state && createdAt == other.createdAt && sameEvent;
}

std::string SuggestedUpdatePayload::toText() const {
  return fmt::format("SuggestedUpdatePayload({}, {}, {})", noteId, baseRevision,
                     boost::describe::enum_to_string(state, "?"));
}

std::string SuggestedUpdateRecord::toText() const {
  return fmt::format("SuggestedUpdateRecord({}, {}, {})", spaceId, objectId, revision);
}

const SuggestedUpdateCodec& SuggestedUpdateCodec::shared() {
  static const SuggestedUpdateCodec codec;
  return codec;
}

// The tolerant mode is for records already found to hold excluded content. It admits later
// versions and skips the note codec's full check of the preview: version 3 passes here only when
// tolerant, version 0 in neither mode. The remaining checks apply to both.
bool SuggestedUpdateCodec::valid(const SuggestedUpdatePayload& payload, bool tolerant) const {
  if (!(payload.version == 1 || (tolerant && payload.version >= 1))) return false;
  if (!canonicalIdentifier(payload.familySpaceId) || !canonicalIdentifier(payload.noteId)) return false;
  // A suggestion builds on a stored note, so revision 0 is refused. The upper bound is 2^53 - 1,
  // up to which a reader that keeps JSON numbers as doubles stays exact.
  if (payload.baseRevision < 1 || payload.baseRevision > MAX_JSON_INTEGER) return false;
  if (!SharedChangeCodec::shared().validChange(payload.change)) return false;
  const NoteCodec& notes = NoteCodec::shared();
  if (!tolerant && !notes.valid(payload.preview)) return false;
  // From here on the preview is checked in tolerant mode too: it may not itself be a suggestion,
  // nor rest on connector records through its sources or its wake basis.
  if (payload.preview.state == NoteState::SUGGESTED) return false;
  if (std::any_of(payload.preview.sources.begin(), payload.preview.sources.end(),
                  [](const NoteSource& s) { return s.type == NoteSourceKind::CONNECTOR_RECORD; })) {
    return false;
  }
  if (std::any_of(payload.preview.wakeBasis.begin(), payload.preview.wakeBasis.end(),
                  [](const NoteWakeBasis& b) { return b.type == NoteBasisKind::CONNECTOR_RECORD; })) {
    return false;
  }
  if (payload.previewEvent && !NoteEvent::of(*payload.previewEvent)) return false;
  // At least one source is required; an empty list fails just as one longer than the note codec's
  // limit does.
  if (payload.sources.empty() || payload.sources.size() > static_cast<std::size_t>(NoteCodec::MAX_SOURCES)) {
    return false;
  }
  for (const NoteSource& source : payload.sources) {
    if (!notes.validSource(source)) return false;
  }
  return notes.validInstant(payload.createdAt);
}

platform::Bytes SuggestedUpdateCodec::encode(const SuggestedUpdatePayload& payload) const {
  if (!valid(payload, false)) throw platform::IllegalArgumentError(kOutsideContract);
  const auto& config = noteFormat().config();
  Json preview = noteFormat().encodeToJson(payload.preview);
  // Appends without looking for an existing key, so the encoded preview must not bring an "event"
  // member of its own, or the text would hold the key twice.
  if (payload.previewEvent) preview.get_ref<Json::object_t&>().emplace_back("event", *payload.previewEvent);
  Json out = Json::object();
  out["version"] = payload.version;
  out["family_space_id"] = payload.familySpaceId;
  out["note_id"] = payload.noteId;
  out["base_revision"] = payload.baseRevision;
  out["change"] = payload.change;
  out["preview"] = std::move(preview);
  out["sources"] = SourcesCodec::encode(payload.sources, config);
  out["state"] = StateCodec::encode(payload.state, config);
  out["created_at"] = payload.createdAt;
  std::string text = platform::toJsonText(out);
  return platform::Bytes(text.begin(), text.end());
}

SuggestedUpdateRecord SuggestedUpdateCodec::decode(const space::SpaceRecordMetadata& metadata,
                                                   platform::ByteView bytes) const {
  if (metadata.kind != static_cast<std::int32_t>(encryption::SpaceRecordKind::SUGGESTED_UPDATE) ||
      metadata.parentId) {
    throw platform::IllegalStateError();
  }
  Json object = parseRecordBody(bytes, kCouldNotDecode);
  if (!object.is_object()) throw platform::IllegalStateError("Suggested update is not an object");
  // Extra keys pass at this point, unlike in a shared change. The later at() calls rely on this
  // loop having found each contract key.
  for (std::string_view key : CONTRACT_KEYS) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) throw platform::IllegalStateError("Suggested update field missing");
  }
  SuggestedUpdatePayload payload;
  bool excludedContent = false;
  guardDecoding(kCouldNotDecode, [&] {
    bool unknownKeys = false;
    Json known = Json::object();
    auto& knownMembers = known.get_ref<Json::object_t&>();
    // Splits the body into contract members and the rest. Contract values are moved out, so object
    // must not be read after this loop; unknown members are dropped and leave only the flag.
    for (auto& [key, value] : object.get_ref<Json::object_t&>()) {
      if (std::find(CONTRACT_KEYS.begin(), CONTRACT_KEYS.end(), key) != CONTRACT_KEYS.end()) {
        knownMembers.emplace_back(key, std::move(value));
      } else {
        unknownKeys = true;
      }
    }

    Json& preview = known.at("preview");
    if (preview.is_object()) {
      auto event = preview.find(NoteEvent::KEY);
      // Has to run before readBody takes the preview. An event that NoteEvent::of refuses is not
      // lifted out but stays in the preview for the note codec to judge.
      if (event != preview.end() && event->is_object() && NoteEvent::of(*event)) {
        payload.previewEvent = std::move(*event);
        preview.erase(std::string(NoteEvent::KEY));
      }
    }
    const NoteCodec& notes = NoteCodec::shared();
    NoteCodec::Read read = notes.readBody(std::move(preview), false);
    auto [sources, sourcesExcluded] = notes.trimSources(std::move(known.at("sources")));

    const Json& version = known.at("version");
    // The unsigned case comes first because is_number_integer is also true for unsigned values,
    // and one above the signed range would turn negative: 18446744073709551615 would read as -1. A
    // version that is no integer gives false here and is left to integerField below.
    const bool versionAboveOne = version.is_number_unsigned() ? version.get<std::uint64_t>() > 1
                                 : version.is_number_integer() ? version.get<std::int64_t>() > 1
                                                               : false;
    // Any one of the four is enough. A record at version 2 with only known members is thus marked
    // as well, which lets it pass the tolerant check but keeps the repository from writing it
    // back.
    excludedContent = unknownKeys || read.excludedContent || sourcesExcluded || versionAboveOne;

    payload.version = integerField<std::int32_t>(known, "version");
    payload.familySpaceId = field<std::string>(known, "family_space_id");
    payload.noteId = field<std::string>(known, "note_id");
    payload.baseRevision = integerField<std::int64_t>(known, "base_revision");
    payload.change = field<std::string>(known, "change");
    payload.preview = std::move(read.payload);
    payload.sources = SourcesCodec::decode(sources, noteFormat().config());
    payload.state = StateCodec::decode(known.at("state"), noteFormat().config());
    payload.createdAt = field<std::string>(known, "created_at");
  });
  // A record without excluded content must pass the strict check. As valid does not look at the
  // state, such a payload can be encoded again after only its state has changed.
  if (!valid(payload, excludedContent)) throw platform::IllegalStateError(kOutsideContract);
  return SuggestedUpdateRecord{metadata.spaceId, metadata.objectId, metadata.revision, std::move(payload),
                               excludedContent};
}

}  // namespace vorla::note
