/*
 * Decodes UTF-8 to code points, derives UTF-16 units from those, and encodes code points back to
 * UTF-8.
 */
#include "shared/runner/unicode_units.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace vorla::runner {

std::u32string codePointsOf(std::string_view text) {
  std::u32string out;
  // The byte count is an upper bound, as each code point takes at least one byte.
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // The macro itself moves i past the bytes it read, which is what ends the loop.
    U8_NEXT_OR_FFFD(s, i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::u16string utf16UnitsOf(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : codePointsOf(text)) {
    // Above the 16-bit range a code point becomes two units: U+1F600 gives D83D, then DE00.
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string utf8Of(std::u32string_view codePoints) {
  std::string out;
  out.reserve(codePoints.size());
  for (char32_t c : codePoints) {
    std::array<std::uint8_t, 4> buffer{};
    std::int32_t n = 0;
    UBool error = false;
    // Advances n by the bytes written; a surrogate value leaves n at 0 and adds nothing.
    U8_APPEND(buffer.data(), n, 4, static_cast<UChar32>(c), error);
    (void)error;  // every code point from codePointsOf fits
    out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace vorla::runner
