#pragma once
// How the chat presentation reads single values out of stored event payloads and generation
// facts. Unlike the agent event reader, these never fail: a JSON null reads as the text "null"
// and an object or array where a single value belongs reads as absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/codec/json_config.hpp"

namespace vorla::model::stored {

// The member under `key`, or null when the object has no such key (or is no object).
const codec::Json* member(const codec::Json& object, std::string_view key);

// A string's content or the literal of a number, boolean or null; absent for a missing key
// and for an object or array.
std::optional<std::string> text(const codec::Json& object, std::string_view key);
// text, counted as absent when it is blank.
std::optional<std::string> nonBlankText(const codec::Json& object, std::string_view key);
// text read as a decimal integer: an optional sign and decimal digits, nothing else, within
// the type's range.
std::optional<std::int64_t> decimal64(const codec::Json& object, std::string_view key);
std::optional<std::int32_t> decimal32(const codec::Json& object, std::string_view key);
// The same rule for a text already read.
std::optional<std::int64_t> parseDecimal64(std::string_view text);
// The text of a JSON primitive read by JSON's number rules as a 32-bit integer (an optional
// minus sign and digits; no fraction, no exponent); absent otherwise.
std::optional<std::int32_t> wholeNumber32(const codec::Json& object, std::string_view key);
// text read as a finite decimal floating-point number.
std::optional<double> floatingPoint(const codec::Json& object, std::string_view key);
// true for exactly "true", false for exactly "false", absent otherwise.
std::optional<bool> exactFlag(const codec::Json& object, std::string_view key);
// True only for exactly "true".
bool strictFlag(const codec::Json& object, std::string_view key);
// The texts of an array's primitive elements, in order, without blank ones; empty when the
// value is no array.
std::vector<std::string> textList(const codec::Json& object, std::string_view key);

}  // namespace vorla::model::stored
