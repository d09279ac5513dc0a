#pragma once
// 128-bit identifiers in their canonical text form: 32 lower-case hexadecimal digits in groups
// of 8-4-4-4-12 joined by "-", byte 0 giving the first two digits.

#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"

namespace platform {

// Lower-cases the text, drops every "-" wherever it stands and requires exactly 32 hex digits;
// returns them in the canonical grouping. Only the form is checked (any version, all-zero
// allowed). Throws IllegalArgumentError "value is not a 128-bit hexadecimal identifier".
std::string canonicalUuid(std::string_view value);

// The 16 bytes of an identifier text (made canonical first, with canonicalUuid's failure).
Bytes uuidToBytes(std::string_view value);

// The canonical text of 16 bytes. Throws IllegalArgumentError "UUID must contain exactly 16 bytes".
std::string uuidFromBytes(ByteView bytes);

}  // namespace platform
