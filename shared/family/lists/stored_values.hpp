#pragma once
// The small readers the list records and replies share: a 64-bit integer read from a JSON
// primitive's text, and the members of a stored JSON record with their fixed failures.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"
#include "platform/json/json.hpp"

namespace vorla::family::stored {

// A decimal integer with an optional sign; anything else (a fraction, "null", out of range)
// is a NumberFormatError.
std::int64_t parseLongText(const std::string& text);

// The member, else NoSuchElementError "Key <key> is missing in the map.".
const platform::OrderedJson& member(const platform::OrderedJson& object, std::string_view key);
// A primitive's text content (an object or array is the JSON layer's WrongType).
std::string text(const platform::OrderedJson& object, std::string_view key);
// A primitive whose content is an integer.
std::int64_t number(const platform::OrderedJson& object, std::string_view key);
const platform::OrderedJson& object(const platform::OrderedJson& object, std::string_view key);
const platform::OrderedJson& array(const platform::OrderedJson& object, std::string_view key);
// Parses one JSON value; an object with "format" 1, else "Check failed.".
platform::OrderedJson parseRecord(const std::string& text);

// Pairs of hex digits of either case; an odd length is "Check failed.", any other
// character a NumberFormatError.
platform::Bytes decodeHex(const std::string& text);

}  // namespace vorla::family::stored
