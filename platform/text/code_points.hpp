#pragma once
// Reading and writing single code points of UTF-8 text.
//
// Every text helper reads ill-formed UTF-8 the same way: each maximal ill-formed
// subsequence (as the Unicode standard defines it) stands for one U+FFFD, one UTF-16 unit.
// So lengths and positions stay defined for any bytes, and agree with lenient decoding.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct DecodedCodePoint {
  char32_t value = 0;          // U+FFFD for an ill-formed sequence
  std::size_t byteLength = 0;  // bytes taken, at least 1 unless at the end
  bool isWellFormed = true;

  // UTF-16 units the code point takes: 2 above the basic plane, else 1.
  std::size_t utf16Units() const { return value >= 0x10000 ? 2 : 1; }
};

// Decodes the code point starting at `offset` (which must be < text.size()).
DecodedCodePoint decodeCodePoint(std::string_view text, std::size_t offset);

// Appends the UTF-8 form of `codePoint`; a surrogate or a value above U+10FFFF appends U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

// Calls fn(DecodedCodePoint, byteOffset) for each code point in order.
template <class Fn>
void forEachCodePoint(std::string_view text, Fn&& fn) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    DecodedCodePoint decoded = decodeCodePoint(text, offset);
    fn(decoded, offset);
    offset += decoded.byteLength;
  }
}

}  // namespace platform
