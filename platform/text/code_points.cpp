/*
 * Converts between UTF-8 bytes and single code points, one per call. Decoding reports how many
 * bytes it took, which is how forEachCodePoint() moves on, and both directions fall back to U+FFFD
 * for what UTF-8 cannot represent.
 */
#include "platform/text/code_points.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace platform {

DecodedCodePoint decodeCodePoint(std::string_view text, std::size_t offset) {
  const auto byte = static_cast<unsigned char>(text[offset]);
  if (byte < 0x80) return {byte, 1, true};
  // ICU's macro takes 32-bit lengths; a code point never needs more than four bytes.
  const auto* window = reinterpret_cast<const std::uint8_t*>(text.data() + offset);
  // The minimum is taken in size_t before narrowing, so a huge remaining length cannot overflow
  // the 32-bit type.
  const auto windowLength = static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - offset));
  std::int32_t index = 0;
  UChar32 codePoint = 0;
  U8_NEXT(window, index, windowLength, codePoint);
  // The index stands just past the ill-formed part: for E2 82 41 it is 2, and the next call reads
  // 41 as "A".
  if (codePoint < 0) return {kReplacementCharacter, static_cast<std::size_t>(index), false};
  return {static_cast<char32_t>(codePoint), static_cast<std::size_t>(index), true};
}

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = kReplacementCharacter;
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    // U+20AC, for example, splits into 2, 02 and 2C (hex), giving E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace platform
