#pragma once
// The text forms every record codec of the notes shares: identifiers, toolkits, dates and
// instants, and the strict reading of a record body. Hand-written ASCII checks: the patterns
// are fixed and ASCII, so no regular-expression engine is needed.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "shared/model/codec/json_config.hpp"

namespace vorla::note {

// A calendar date of exactly ten characters, yyyy-mm-dd, that exists.
bool validDate(std::string_view value);
// yyyy-mm-ddThh:mm:ss, an optional fraction of digits, then "Z" or ±hh:mm; and it parses as an
// instant (at most nine fraction digits, offsets within ±18:00, real fields).
bool validInstant(std::string_view value);
// A value of ten characters is a date, any other an instant.
bool validWhen(std::string_view value);
// `end` is a time of the same kind as `start` (both dates or both instants) and not before it;
// instants compared with their offsets and full fractions. `start` must already be valid.
bool validEnd(std::string_view start, std::string_view end);
// Equal to its canonical lower-case 8-4-4-4-12 form and not all zeros.
bool canonicalIdentifier(std::string_view value);
// ^[a-z0-9_-]{1,64}$
bool isToolkitIdentifier(std::string_view value);
// 1 to maxChars characters, each from "!" to "~".
bool isPrintableIdentifier(std::string_view value, std::size_t maxChars);

// The strict reading of a decrypted record body: CharacterCodingError for bytes that are not
// UTF-8 (not converted); then exactly one JSON value, no key twice, nested at most
// NoteCodec::MAX_JSON_DEPTH deep, else an IllegalStateError with `failure`.
model::codec::Json parseRecordBody(platform::ByteView bytes, const char* failure);

// Runs `read`: a failure of the JSON layer (its own or nlohmann's) or an IllegalArgumentError
// raised in it becomes an IllegalStateError with `failure`; every other error passes unchanged.
template <class Read>
auto guardDecoding(const char* failure, Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const platform::JsonError&) {
    throw platform::IllegalStateError(failure);
  } catch (const nlohmann::json::exception&) {
    throw platform::IllegalStateError(failure);
  } catch (const platform::IllegalArgumentError&) {
    throw platform::IllegalStateError(failure);
  }
}

}  // namespace vorla::note
