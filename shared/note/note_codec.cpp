/*
 * Turns note record bodies into checked payloads and back. Reading works on the JSON first:
 * unknown members are set aside or dropped, and lists, keys and choices are cut to what this build
 * reads. The result is then mapped to a payload and held against the contract. One Exclusion
 * passes through these steps, gathering the members set aside and the flag that something was
 * lost. Breaking the contract refuses a note, while exceeding a size limit in fits() only flags it
 * on reading. Writing demands both, then appends the preserved members.
 */
#include "shared/note/note_codec.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "platform/core/errors.hpp"
#include "platform/json/member_order.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "platform/time/calendar.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/encryption/protocol/space_record_kind.hpp"
#include "shared/model/uuid.hpp"
#include "shared/note/note_text_checks.hpp"

namespace vorla::note {

namespace {

using Keys = std::span<const std::string_view>;

// Decides which top-level members reach the mapping. A payload field whose key is absent here is
// set aside or dropped before it can be mapped, so this list must grow together with the payload's
// format.
constexpr std::array<std::string_view, 16> kPayloadKeys{
    "version", "text",   "wake",   "wake_basis",           "watches", "sources", "weight",      "size",
    "state",   "suggested_at", "pinned", "offer_move_to_family", "parts",   "cover",   "merged_into", "page"};
// Reading checks these two and erases them before the mapping, so they end up neither in the
// payload nor among the preserved members.
constexpr std::array<std::string_view, 2> kBodyKeys{"body", "more"};
constexpr std::array<std::string_view, 7> kPartKeys{"id", "text", "when", "state", "sources", "ask", "answer"};
constexpr std::array<std::string_view, 5> kSourceKeys{"conversation_id", "message_ids", "type", "toolkit", "id"};
constexpr std::array<std::string_view, 3> kWakeBasisKeys{"type", "toolkit", "id"};
constexpr std::array<std::string_view, 4> kCoverKeys{"emoji", "headline", "detail", "color"};

constexpr std::array<std::string_view, 1> kSourceKinds{"connector_record"};
constexpr std::array<std::string_view, 4> kBasisKinds{"message", "note", "setting", "connector_record"};
constexpr std::array<std::string_view, 3> kPartStates{"open", "done", "let_go"};
constexpr std::array<std::string_view, 5> kCoverColours{"yellow", "pink", "blue", "green", "purple"};

// 2^53 - 1: up to here a double holds every integer exactly. It is the upper bound for a wake.
constexpr std::int64_t kMaxSafeInteger = 9007199254740991;

bool contains(Keys set, std::string_view key) { return std::find(set.begin(), set.end(), key) != set.end(); }

using Exclusion = NoteCodec::Exclusion;

// Keeps the first n elements; a list of exactly n stays unflagged. A value that is not an array
// passes through untouched, leaving its type to the mapping.
void cutTo(Json& value, std::size_t n, Exclusion& exclusion) {
  if (value.is_array() && value.size() > n) {
    value.erase(value.begin() + static_cast<std::ptrdiff_t>(n), value.end());
    exclusion.excluded = true;
  }
}

// Keeps the listed members in their order. Unlike unknown members at the top level of a note,
// those removed here are not set aside, so writing the note again cannot restore them; the flag is
// the one trace they leave.
void stripTo(Json& value, Keys keys, Exclusion& exclusion) {
  if (!value.is_object()) return;
  Json kept = Json::object();
  auto& keptMembers = kept.get_ref<Json::object_t&>();
  for (auto& [key, inner] : value.get_ref<Json::object_t&>()) {
    if (contains(keys, key)) {
      keptMembers.emplace_back(key, std::move(inner));
    } else {
      exclusion.excluded = true;
    }
  }
  value = std::move(kept);
}

// Puts a known choice in place of an unknown one, so that one new value does not cost the whole
// note. A cover colour of "teal" becomes "yellow" and sets the flag.
void limitTo(Json& value, Keys values, std::string_view replacement, Exclusion& exclusion) {
  if (value.is_string() && !contains(values, value.get_ref<const std::string&>())) {
    value = std::string(replacement);
    exclusion.excluded = true;
  }
}

Json* member(Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Cuts the list before filtering it, so a dropped entry does not make room for a later one. With n
// = 2 and the kinds unknown, known, known, just the second entry remains. Elements that are not
// objects are kept, which leaves them to the mapping instead of hiding them.
template <class Step>
void entries(Json& array, std::size_t n, Keys kinds, Keys keys, Step&& step, Exclusion& exclusion) {
  cutTo(array, n, exclusion);
  if (!array.is_array()) return;
  Json kept = Json::array();
  for (Json& element : array) {
    if (element.is_object()) {
      Json* type = member(element, "type");
      // An entry without a type, or with one that is not text, is not dropped here. Sources rely
      // on this: one that names a conversation need not carry a type to get past this step.
      if (type != nullptr && type->is_string() && !contains(kinds, type->get_ref<const std::string&>())) {
        exclusion.excluded = true;
        continue;
      }
      stripTo(element, keys, exclusion);
      step(element);
    }
    kept.push_back(std::move(element));
  }
  array = std::move(kept);
}

// Serves the note's own sources and those of its parts, cutting both at MAX_SOURCES. The separate
// limit for parts, MAX_PART_SOURCES, is applied later by meetsContract().
void trimSourceList(Json& sources, Exclusion& exclusion) {
  entries(
      sources, NoteCodec::MAX_SOURCES, kSourceKinds, kSourceKeys,
      [&](Json& source) {
        if (Json* ids = member(source, "message_ids")) cutTo(*ids, NoteCodec::MAX_SOURCE_MESSAGES, exclusion);
      },
      exclusion);
}

void trimPart(Json& part, Exclusion& exclusion) {
  if (!part.is_object()) return;
  stripTo(part, kPartKeys, exclusion);
  if (Json* sources = member(part, "sources")) trimSourceList(*sources, exclusion);
  if (Json* state = member(part, "state")) limitTo(*state, kPartStates, "open", exclusion);
  if (Json* ask = member(part, "ask")) cutTo(*ask, NoteCodec::MAX_ASK_OPTIONS, exclusion);
}

// Expects the top-level members to be sorted already, so it trims inside them only. The note's own
// state, unlike the state of a part, is not replaced here and goes to the mapping as it stands.
void trimPayload(Json& body, Exclusion& exclusion) {
  if (Json* basis = member(body, "wake_basis")) {
    entries(*basis, NoteCodec::MAX_WAKE_BASIS, kBasisKinds, kWakeBasisKeys, [](Json&) {}, exclusion);
  }
  if (Json* watches = member(body, "watches")) cutTo(*watches, NoteCodec::MAX_WATCHES, exclusion);
  if (Json* sources = member(body, "sources")) trimSourceList(*sources, exclusion);
  if (Json* parts = member(body, "parts")) {
    cutTo(*parts, NoteCodec::MAX_PARTS, exclusion);
    if (parts->is_array()) {
      for (Json& part : *parts) trimPart(part, exclusion);
    }
  }
  if (Json* cover = member(body, "cover"); cover != nullptr && cover->is_object()) {
    stripTo(*cover, kCoverKeys, exclusion);
    if (Json* color = member(*cover, "color")) limitTo(*color, kCoverColours, "yellow", exclusion);
  }
}

// Works on the JSON, where an absent member and a null one still differ: absent is accepted, null
// refused. Because it runs after the trimming, a null in a part beyond MAX_PARTS is already gone
// and does not refuse the note.
void requireNoNulls(Json& body) {
  auto isNull = [&](Json& object, std::string_view key) {
    Json* value = member(object, key);
    return value != nullptr && value->is_null();
  };
  if (isNull(body, "page")) throw platform::IllegalStateError("Note page is null");
  if (isNull(body, "merged_into")) throw platform::IllegalStateError("Note merge pointer is null");
  if (isNull(body, "suggested_at")) throw platform::IllegalStateError("Note suggestion time is null");
  if (Json* parts = member(body, "parts"); parts != nullptr && parts->is_array()) {
    for (Json& part : *parts) {
      if (part.is_object() && (isNull(part, "ask") || isNull(part, "answer"))) {
        throw platform::IllegalStateError("Note part field is null");
      }
    }
  }
}

// Marked noreturn because the handlers in readBody() end with it and return no value.
[[noreturn]] void couldNotDecode() { throw platform::IllegalStateError("Note could not be decoded"); }

bool isBlank(const std::string& text) { return platform::isBlank(text); }

}  // namespace

// The event is kept among the preserved members and not in the payload, so each call reads it from
// there again.
std::optional<NoteEvent> NoteRecord::event() const { return NoteEvent::readPreserved(preserved); }

// Notes whose preserved members differ only in order count as equal.
bool NoteRecord::operator==(const NoteRecord& other) const {
  return spaceId == other.spaceId && objectId == other.objectId && revision == other.revision &&
         createdBy == other.createdBy && updatedBy == other.updatedBy && payload == other.payload &&
         excludedContent == other.excludedContent && platform::equalIgnoringMemberOrder(preserved, other.preserved);
}

std::string NoteRecord::toText() const { return fmt::format("NoteRecord({}, {}, {})", spaceId, objectId, revision); }

const NoteCodec& NoteCodec::shared() {
  static const NoteCodec codec;
  return codec;
}

// Refuses another kind, or any parent, before looking at the bytes. Unknown members are kept, so
// that passing the record's payload and preserved members to encode() writes them back.
NoteRecord NoteCodec::decode(const space::SpaceRecordMetadata& metadata, platform::ByteView bytes) const {
  if (metadata.kind != static_cast<std::int32_t>(encryption::SpaceRecordKind::NOTE) || metadata.parentId) {
    throw platform::IllegalStateError();
  }
  Json element = parseRecordBody(bytes, "Note could not be decoded");
  Read read = readBody(std::move(element), true);
  return NoteRecord{metadata.spaceId,         metadata.objectId,  metadata.revision,
                    metadata.createdBy,       metadata.updatedBy, std::move(read.payload),
                    read.excludedContent,     std::move(read.preserved)};
}

platform::Bytes NoteCodec::encode(const NotePayload& payload, const Json& preserved) const {
  if (!valid(payload)) throw platform::IllegalArgumentError("Note outside the record contract");
  // Nothing to preserve is expressed as an empty object; a null value is refused.
  if (!preserved.is_object()) throw platform::IllegalArgumentError();
  for (auto it = preserved.begin(); it != preserved.end(); ++it) {
    // Preserved members are appended below without looking for an existing key, so a preserved
    // "text" would appear twice in the body. "body" and "more" are refused too, as reading would
    // erase them.
    if (contains(kPayloadKeys, it.key()) || contains(kBodyKeys, it.key())) {
      throw platform::IllegalArgumentError("Preserved field this build reads");
    }
  }
  Json out = noteFormat().encodeToJson(payload);
  auto& members = out.get_ref<Json::object_t&>();
  for (auto it = preserved.begin(); it != preserved.end(); ++it) members.emplace_back(it.key(), it.value());
  std::string text = platform::toJsonText(out);
  return platform::Bytes(text.begin(), text.end());
}

// Demands the exact version and counts the payload's own wake basis. A note read with excluded
// content can therefore fail here: if all its basis entries were dropped, its wake stands without
// a basis and the note cannot be written.
bool NoteCodec::valid(const NotePayload& payload) const {
  return meetsContract(payload, false, payload.wakeBasis.size()) && fits(payload);
}

// Refuses a single combination, a suggested note in the family space.
bool NoteCodec::fitsSpace(const NotePayload& payload, bool family) const {
  return !family || payload.state != NoteState::SUGGESTED;
}

bool NoteCodec::validWhen(std::string_view value) const { return note::validWhen(value); }

bool NoteCodec::validInstant(std::string_view value) const { return note::validInstant(value); }

bool NoteCodec::uuid(std::string_view value) const { return canonicalIdentifier(value); }

NoteCodec::Read NoteCodec::readBody(Json element, bool keepUnknown) const {
  Exclusion exclusion{.keepUnknown = keepUnknown};
  try {
    bool hadBody = false;
    std::size_t wakeBasisCount = 0;
    if (element.is_object()) {
      // "more" may be null or text, whereas "body" must be text if present at all.
      if (Json* more = member(element, "more"); more != nullptr && !more->is_null() && !more->is_string()) {
        throw platform::IllegalStateError("Note fuller form is not text");
      }
      if (Json* body = member(element, "body")) {
        if (!body->is_string()) throw platform::IllegalStateError("Note body is not text");
        hadBody = true;
      }
      element.erase("more");
      element.erase("body");

      // Counted before trimming, since an entry of an unknown kind is about to be dropped. If it
      // was the sole entry, the count stays 1 and the note's wake is still accepted.
      if (Json* basis = member(element, "wake_basis"); basis != nullptr && basis->is_array()) {
        wakeBasisCount = basis->size();
      }

      Json known = Json::object();
      auto& knownMembers = known.get_ref<Json::object_t&>();
      auto& setAside = exclusion.setAside.get_ref<Json::object_t&>();
      for (auto& [key, value] : element.get_ref<Json::object_t&>()) {
        if (contains(kPayloadKeys, key)) {
          // Members set aside do not raise the flag because they can be written back; dropped ones
          // do.
          knownMembers.emplace_back(key, std::move(value));
        } else if (keepUnknown) {
          setAside.emplace_back(key, std::move(value));
        } else {
          exclusion.excluded = true;
        }
      }
      element = std::move(known);

      trimPayload(element, exclusion);
      requireNoNulls(element);
    }

    NotePayload payload = noteFormat().decodeFromJson<NotePayload>(element);
    if (hadBody) {
      // A note with a body may have no page, and its version must be the higher of
      // VERSION_WITH_BODY and what its content needs. The payload is then versioned again before
      // the contract check, which compares its version with neededVersion().
      if (payload.page || payload.version != std::max(NotePayload::VERSION_WITH_BODY, payload.neededVersion())) {
        throw platform::IllegalStateError("Note body outside its versions");
      }
      payload = payload.versioned();
    }
    // Trimming can remove the very content that called for a higher version, so an exact match is
    // no longer required once something was excluded. The same leniency covers versions beyond
    // VERSION_WITH_PAGE, and either case marks the note as holding excluded content.
    const bool atLeast = exclusion.excluded || payload.version > NotePayload::VERSION_WITH_PAGE;
    if (!meetsContract(payload, atLeast, wakeBasisCount)) {
      throw platform::IllegalStateError("Note outside the record contract");
    }
    const bool excludedContent = atLeast || !fits(payload);
    return Read{std::move(payload), std::move(exclusion.setAside), excludedContent};
  } catch (const platform::JsonError&) {
    // The handlers give parsing and mapping failures one common message. The illegal-state errors
    // thrown above are not caught, so their more specific messages reach the caller.
    couldNotDecode();
  } catch (const nlohmann::json::exception&) {
    couldNotDecode();
  } catch (const platform::IllegalArgumentError&) {
    couldNotDecode();
  }
}

// Applies the trimming rules of a note's sources to a list on its own and tells whether anything
// was dropped. A value that is not an array comes back unchanged, with false.
std::pair<Json, bool> NoteCodec::trimSources(Json element) const {
  Exclusion exclusion{.keepUnknown = false};
  trimSourceList(element, exclusion);
  return {std::move(element), exclusion.excluded};
}

// Accepts two shapes that may not be mixed: a connector record with toolkit and id, or a
// conversation with one to MAX_SOURCE_MESSAGES distinct message ids.
bool NoteCodec::validSource(const NoteSource& source) const {
  if (source.type == NoteSourceKind::CONNECTOR_RECORD) {
    return !source.conversationId && source.messageIds.empty() && validConnectorRecord(source.toolkit, source.id);
  }
  if (!source.conversationId || !uuid(*source.conversationId)) return false;
  if (source.toolkit || source.id) return false;
  if (source.messageIds.empty() || source.messageIds.size() > static_cast<std::size_t>(MAX_SOURCE_MESSAGES)) {
    return false;
  }
  // Holds views into the source's own strings, which outlive the set. A repeated id shows as an
  // insert that adds nothing.
  std::set<std::string_view> seen;
  for (const std::string& id : source.messageIds) {
    if (!uuid(id) || !seen.insert(id).second) return false;
  }
  return true;
}

bool NoteCodec::validConnectorRecord(const std::optional<std::string>& toolkit,
                                     const std::optional<std::string>& id) const {
  return toolkit && isToolkitIdentifier(*toolkit) && id && isPrintableIdentifier(*id, 128);
}

// With atLeast, the version may exceed what the content needs; no other rule is loosened.
// wakeBasisCount is passed separately because the payload's list may have been trimmed since it
// was counted.
bool NoteCodec::meetsContract(const NotePayload& payload, bool atLeast, std::size_t wakeBasisCount) const {
  // Parts.
  if (payload.parts.size() > static_cast<std::size_t>(MAX_PARTS)) return false;
  std::set<std::string_view> partIds;
  for (const NotePart& part : payload.parts) {
    if (!partIds.insert(part.id).second) return false;
    if (part.id.empty() || part.id.size() > 32) return false;
    if (!std::all_of(part.id.begin(), part.id.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); })) {
      return false;
    }
    if (isBlank(part.text)) return false;
    if (part.when && !validWhen(*part.when)) return false;
    if (part.sources.size() > static_cast<std::size_t>(MAX_PART_SOURCES)) return false;
    for (const NoteSource& source : part.sources) {
      if (!validSource(source)) return false;
    }
    if (part.ask) {
      const auto& options = *part.ask;
      if (options.size() > static_cast<std::size_t>(MAX_ASK_OPTIONS)) return false;
      for (std::size_t i = 0; i < options.size(); ++i) {
        if (isBlank(options[i])) return false;
        // Compares each option with those before it, so a repeat refuses the note. An empty list
        // of options passes.
        for (std::size_t j = 0; j < i; ++j) {
          if (options[j] == options[i]) return false;
        }
      }
    }
    // An answer requires an ask, but it need not equal one of the options.
    if (part.answer && (!part.ask || isBlank(*part.answer))) return false;
  }
  // Version.
  const std::int32_t needed = payload.neededVersion();
  // For content that needs version 2, a payload saying 3 passes with atLeast and fails without it;
  // one saying 1 fails both ways.
  if (atLeast ? payload.version < needed : payload.version != needed) return false;
  // Cover.
  if (payload.cover) {
    const NoteCover& cover = *payload.cover;
    if (isBlank(cover.emoji) || isBlank(cover.headline)) return false;
    if (cover.detail && isBlank(*cover.detail)) return false;
  }
  // Page, merge pointer, text.
  if (payload.page && isBlank(*payload.page)) return false;
  if (payload.mergedInto && !uuid(*payload.mergedInto)) return false;
  if (isBlank(payload.text)) return false;
  // Wake.
  if (payload.wake && (*payload.wake < 1 || *payload.wake > kMaxSafeInteger)) return false;
  // A wake and a basis come together or not at all.
  if (payload.wake.has_value() != (wakeBasisCount >= 1)) return false;
  // Wake basis.
  if (payload.wakeBasis.size() > static_cast<std::size_t>(MAX_WAKE_BASIS)) return false;
  for (const NoteWakeBasis& basis : payload.wakeBasis) {
    if (basis.type == NoteBasisKind::CONNECTOR_RECORD) {
      if (!validConnectorRecord(basis.toolkit, basis.id)) return false;
    } else if (basis.toolkit || isBlank(basis.id) || basis.id.size() > 128) {
      return false;
    }
  }
  // Watches.
  if (payload.watches.size() > static_cast<std::size_t>(MAX_WATCHES)) return false;
  for (const NoteWatch& watch : payload.watches) {
    // Only the type is checked here; the size of the watch as a whole is left to fits().
    std::optional<std::string> type = watch.type();
    if (!type || type->empty() || type->size() > 128) return false;
  }
  // Sources.
  if (payload.sources.size() > static_cast<std::size_t>(MAX_SOURCES)) return false;
  for (const NoteSource& source : payload.sources) {
    if (!validSource(source)) return false;
  }
  // Weight.
  if (!std::isfinite(payload.weight) || payload.weight < 0.0 || payload.weight > 1.0) return false;
  // Suggestion.
  const bool suggested = payload.state == NoteState::SUGGESTED;
  // A suggestion must rest on at least one connector record and has no wake, which by the earlier
  // wake rule also means no basis.
  if (suggested) {
    if (payload.wake) return false;
    if (std::none_of(payload.sources.begin(), payload.sources.end(),
                     [](const NoteSource& s) { return s.type == NoteSourceKind::CONNECTOR_RECORD; })) {
      return false;
    }
  }
  // The suggestion time is present exactly when the note is suggested, so a change of state must
  // set or clear it too.
  if (payload.suggestedAt.has_value() != suggested) return false;
  if (payload.suggestedAt && !validInstant(*payload.suggestedAt)) return false;
  return true;
}

// Texts, answers and pages are measured in bytes, cover fields and ask options in UTF-16 units. An
// emoji outside the basic plane takes 4 bytes but 2 units, so the limit of 8 admits four of them.
bool NoteCodec::fits(const NotePayload& payload) const {
  if (payload.text.size() > static_cast<std::size_t>(MAX_TEXT_BYTES)) return false;
  if (payload.page && payload.page->size() > static_cast<std::size_t>(MAX_PAGE_BYTES)) return false;
  if (payload.cover) {
    const NoteCover& cover = *payload.cover;
    if (platform::utf16Length(cover.emoji) > 8) return false;
    if (platform::utf16Length(cover.headline) > static_cast<std::size_t>(MAX_COVER_HEADLINE_CHARS)) return false;
    if (cover.detail && platform::utf16Length(*cover.detail) > static_cast<std::size_t>(MAX_COVER_DETAIL_CHARS)) {
      return false;
    }
  }
  for (const NotePart& part : payload.parts) {
    if (part.text.size() > static_cast<std::size_t>(MAX_PART_TEXT_BYTES)) return false;
    if (part.answer && part.answer->size() > static_cast<std::size_t>(MAX_PART_TEXT_BYTES)) return false;
    if (part.ask) {
      for (const std::string& option : *part.ask) {
        if (platform::utf16Length(option) > static_cast<std::size_t>(MAX_ASK_OPTION_CHARS)) return false;
      }
    }
  }
  for (const NoteWatch& watch : payload.watches) {
    // Measures the watch as JSON text, so key names, quotes and punctuation count towards the
    // limit.
    if (platform::toJsonText(watch.fields).size() > static_cast<std::size_t>(MAX_WATCH_BYTES)) return false;
  }
  return true;
}

}  // namespace vorla::note
