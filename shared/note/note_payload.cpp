/*
 * Derives the record version from a payload's content and makes edited copies, leaving the
 * original untouched; also gives the JSON format and the form of watches. Replacing the parts or
 * the page ends in versioned, so content and version stay in step.
 */
#include "shared/note/note_payload.hpp"

#include <algorithm>
#include <utility>

#include "platform/json/member_order.hpp"
#include "platform/json/readers.hpp"
#include "shared/model/codec/value_codecs.hpp"

namespace vorla::note {

std::optional<std::string> NoteWatch::type() const { return platform::stringOrNull(fields, "type"); }

bool NoteWatch::operator==(const NoteWatch& other) const {
  return platform::equalIgnoringMemberOrder(fields, other.fields);
}

std::string NoteWatch::toText() const { return "NoteWatch(fields=" + platform::toJsonText(fields) + ")"; }

std::string NotePart::toText() const {
  return "NotePart(" + id + ", " + boost::describe::enum_to_string(state, "?") + ")";
}

// Tested from the highest version down, as the first match wins: a payload with a page and a cover
// gets 6, not 4. A test for a newer version belongs above these.
std::int32_t NotePayload::neededVersion() const {
  if (page || mergedInto) return VERSION_WITH_PAGE;
  if (std::any_of(parts.begin(), parts.end(), [](const NotePart& part) { return part.isQuestion(); })) {
    return VERSION_WITH_QUESTIONS;
  }
  if (cover) return VERSION_WITH_COVER;
  if (!parts.empty()) return VERSION_WITH_PARTS;
  return VERSION;
}

NotePayload NotePayload::versioned() const {
  NotePayload copy = *this;
  copy.version = neededVersion();
  return copy;
}

NotePayload NotePayload::withParts(std::vector<NotePart> newParts) const {
  NotePayload copy = *this;
  copy.parts = std::move(newParts);
  return copy.versioned();
}

NotePayload NotePayload::withPage(std::optional<std::string> newPage) const {
  NotePayload copy = *this;
  copy.page = std::move(newPage);
  return copy.versioned();
}

// A part's state has no say in neededVersion, so the version can stay. An unknown id gives an
// unchanged copy.
NotePayload NotePayload::withPartState(const std::string& partId, NotePartState newState) const {
  NotePayload copy = *this;
  for (NotePart& part : copy.parts) {
    if (part.id == partId) part.state = newState;
  }
  return copy;
}

const model::codec::RecordJson& noteFormat() {
  static const model::codec::RecordJson format(
      model::codec::JsonConfig{.ignoreUnknownKeys = false, .encodeDefaults = true, .explicitNulls = false});
  return format;
}

// Sorting keeps the member order a watch was read in out of the written text.
Json NoteWatchCodec::encode(const NoteWatch& watch, const model::codec::JsonConfig&) {
  return platform::sortedByUtf16Keys(watch.fields);
}

NoteWatch NoteWatchCodec::decode(const Json& json, const model::codec::JsonConfig&) {
  if (!json.is_object()) model::codec::detail::throwUnexpectedType("an object", json);
  return NoteWatch{json};
}

}  // namespace vorla::note
