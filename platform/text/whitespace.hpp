#pragma once
// Whitespace exactly as the system defines it, and the blank test and trimming built on it.
//
// The set: U+0009-U+000D, U+001C-U+0020, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000. Not U+0085 (next line) and not U+200B (zero width space).
// Ill-formed bytes are never whitespace.

#include <string>
#include <string_view>

namespace platform {

constexpr bool isWhitespace(char32_t codePoint) {
  return (codePoint >= 0x09 && codePoint <= 0x0D) || (codePoint >= 0x1C && codePoint <= 0x20) ||
         codePoint == 0xA0 || codePoint == 0x1680 || (codePoint >= 0x2000 && codePoint <= 0x200A) ||
         codePoint == 0x2028 || codePoint == 0x2029 || codePoint == 0x202F || codePoint == 0x205F ||
         codePoint == 0x3000;
}

// Empty, or made only of whitespace.
bool isBlank(std::string_view text);

// The text without leading and/or trailing whitespace.
std::string trim(std::string_view text);
std::string trimStart(std::string_view text);
std::string trimEnd(std::string_view text);

}  // namespace platform
