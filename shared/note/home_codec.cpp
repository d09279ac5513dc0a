/*
 * Turns home record bodies into documents and back, and settles whether a body is read, ignored or
 * refused. Decoding parses the JSON, takes the version by itself, then maps the members to the
 * document and checks its values. The version comes first because it decides whether a body that
 * fails the later steps is ignored or refused. Encoding accepts version 1 alone and applies the
 * same value check as decoding. One constant instance is shared, and its key lists come from the
 * record schemas.
 */
#include "shared/note/home_codec.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/note/note_codec.hpp"
#include "shared/note/note_text_checks.hpp"

namespace vorla::note {

namespace {

const char* const kNotANumber = "Home version is not a number";
const char* const kHomeCouldNotDecode = "Home could not be decoded";
const char* const kOutsideContract = "Home outside the record contract";

// Default values written, unknown keys skipped.
const model::codec::RecordJson& homeFormat() {
  static const model::codec::RecordJson format(
      model::codec::JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = true});
  return format;
}

// Collects the keys from the schema's own fields, so a field added there is known to the
// excluded-content check without a second list to maintain.
template <class R>
std::vector<std::string_view> serialKeys() {
  std::vector<std::string_view> keys;
  std::apply([&](const auto&... field) { (keys.push_back(field.key), ...); },
             model::codec::ValueCodec<R>::schema().fields);
  return keys;
}

bool hasKeyOutside(const Json& object, const std::vector<std::string_view>& keys) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) return true;
  }
  return false;
}

// The "version" member as a signed 64-bit integer, or the not-a-number failure.
std::int64_t versionOf(const Json& object) {
  auto it = object.find("version");
  if (it == object.end()) throw platform::IllegalStateError(kNotANumber);
  // is_number_integer also holds for unsigned values, so they are split off here and compared with
  // the signed maximum first. 9223372036854775807 passes, while 9223372036854775808 would turn
  // negative in the cast and is refused.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  if (it->is_number_unsigned() &&
      it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(it->get<std::uint64_t>());
  }
  throw platform::IllegalStateError(kNotANumber);
}

}  // namespace

const HomeCodec& HomeCodec::shared() {
  static const HomeCodec codec;
  return codec;
}

HomeCodec::HomeCodec() : documentKeys_(serialKeys<HomeDoc>()), basisKeys_(serialKeys<HomeBasis>()) {}

std::optional<std::pair<HomeDoc, bool>> HomeCodec::decodePayload(platform::ByteView bytes) const {
  // Declared outside the try so that the handlers can tell a failure before the version was read
  // from one after it.
  std::optional<std::int64_t> version;
  Json object;
  HomeDoc home;
  try {
    object = parseRecordBody(bytes, kHomeCouldNotDecode);
    if (!object.is_object()) throw platform::IllegalStateError(kNotANumber);
    version = versionOf(object);
    // Leaves before the mapping, so a body of version 0 is ignored even when its other members are
    // malformed.
    if (*version < 1) return std::nullopt;
    home = homeFormat().decodeFromJson<HomeDoc>(object);
  } catch (const platform::JsonError&) {
    // A version 2 body that does not map is ignored, but the same body at version 1 is refused.
    // With no version read yet, the failure is also a refusal.
    if (version && *version != 1) return std::nullopt;
    throw platform::IllegalStateError(kHomeCouldNotDecode);
  } catch (const nlohmann::json::exception&) {
    if (version && *version != 1) return std::nullopt;
    throw platform::IllegalStateError(kHomeCouldNotDecode);
  } catch (const platform::IllegalArgumentError&) {
    throw platform::IllegalStateError(kHomeCouldNotDecode);
  }
  if (*version != 1) {
    if (!valid(home)) return std::nullopt;
    return std::pair{std::move(home), true};
  }
  if (!valid(home)) throw platform::IllegalStateError(kOutsideContract);
  // The mapping skips unknown keys silently, so the parsed JSON is searched for them. A version 1
  // body with one extra key still decodes, but is flagged.
  bool excluded = hasKeyOutside(object, documentKeys_);
  if (const auto basedOn = object.find("based_on"); !excluded && basedOn != object.end() && basedOn->is_array()) {
    excluded = std::any_of(basedOn->begin(), basedOn->end(), [&](const Json& element) {
      return element.is_object() && hasKeyOutside(element, basisKeys_);
    });
  }
  return std::pair{std::move(home), excluded};
}

std::optional<HomeRecord> HomeCodec::decode(const space::SpaceRecordMetadata& metadata,
                                            platform::ByteView bytes) const {
  if (metadata.kind != encryption::wireValue(encryption::SpaceRecordKind::HOME) || metadata.parentId) {
    throw platform::IllegalStateError();
  }
  auto payload = decodePayload(bytes);
  if (!payload) return std::nullopt;
  return HomeRecord{metadata.objectId, metadata.revision, std::move(payload->first), payload->second};
}

platform::Bytes HomeCodec::encode(const HomeDoc& home) const {
  // The version is compared separately because valid() also admits later versions.
  if (home.version != 1 || !valid(home)) throw platform::IllegalArgumentError(kOutsideContract);
  const std::string text = homeFormat().encodeToString(home);
  return platform::Bytes(text.begin(), text.end());
}

bool HomeCodec::valid(const HomeDoc& home) const {
  // The length counts bytes, so exactly 65536 pass. An empty list of basis notes is accepted.
  if (home.version < 1 || platform::isBlank(home.doc) || home.doc.size() > MAX_DOC_BYTES) return false;
  return std::all_of(home.basedOn.begin(), home.basedOn.end(), [](const HomeBasis& basis) {
    return canonicalIdentifier(basis.spaceId) && canonicalIdentifier(basis.noteId) && basis.revision >= 1;
  });
}

}  // namespace vorla::note
