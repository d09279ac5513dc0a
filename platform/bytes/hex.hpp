#pragma once
// Hexadecimal text of byte strings: lower-case out, either case in.

#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"

namespace platform {

// Two lower-case digits per byte.
std::string toHex(ByteView bytes);

// Throws ByteFormatError on an odd length or a character that is not a hex digit; no
// whitespace or prefix is accepted.
Bytes fromHex(std::string_view text);

// As fromHex, but absent instead of throwing.
std::optional<Bytes> tryFromHex(std::string_view text);

}  // namespace platform
