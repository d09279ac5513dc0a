#pragma once
// Cutting a text to a budget without breaking a character: the result is the longest prefix
// that fits and ends on a code point boundary (UTF-8) or outside a surrogate pair (UTF-16).
// An ill-formed UTF-8 sequence is kept or dropped whole, like a code point.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// At most `maxBytes` bytes.
std::string truncateToBytes(std::string_view text, std::size_t maxBytes);

// At most `maxUnits` UTF-16 code units (of the UTF-8 text, or of a UTF-16 text).
std::string truncateToUtf16Units(std::string_view text, std::size_t maxUnits);
std::u16string truncateToUtf16Units(std::u16string_view text, std::size_t maxUnits);

}  // namespace platform
