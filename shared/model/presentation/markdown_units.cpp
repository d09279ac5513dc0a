/*
 * Converts UTF-8 into UTF-16 units, finds ASCII in those units and writes units back as UTF-8.
 * Positions from the searches are unit indexes, so they serve directly to slice the converted text
 * before appendAsUtf8 puts a slice at the end of a string. Both conversions copy ASCII in blocks
 * of eight bytes and take other text one code point at a time. Nothing is kept between calls.
 */
#include "shared/model/presentation/markdown_units.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vorla::model::markdown_units {

std::u16string unitsOf(std::string_view text) {
  // UTF-16 never needs more units than UTF-8 has bytes.
  std::u16string out(text.size(), u'\0');
  char16_t* write = out.data();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at < size) {
    // Runs of ASCII eight bytes at a time.
    while (at + 8 <= size) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + at, sizeof word);
      // A set top bit marks a non-ASCII byte. The block is then left to the single steps below,
      // and blocks are tried again after each step.
      if ((word & 0x8080808080808080ULL) != 0) break;
      for (std::size_t k = 0; k < 8; ++k) write[k] = bytes[at + k];
      write += 8;
      at += 8;
    }
    // The block loop may have taken the last bytes, as with a text of 16; reading bytes[at] would
    // then run past the end.
    if (at == size) break;
    if (bytes[at] < 0x80) {
      *write++ = bytes[at++];
      continue;
    }
    // ICU's macro takes 32-bit lengths; a code point never needs more than four bytes. An
    // ill-formed subsequence reads as U+FFFD, as the lenient conversions read it.
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, size - at));
    std::int32_t length = 0;
    UChar32 c = 0;
    U8_NEXT(bytes + at, length, window, c);
    if (c < 0) c = 0xFFFD;
    if (c < 0x10000) {
      *write++ = static_cast<char16_t>(c);
    } else {
      *write++ = static_cast<char16_t>(U16_LEAD(c));
      *write++ = static_cast<char16_t>(U16_TRAIL(c));
    }
    at += static_cast<std::size_t>(length);
  }
  // Sized by bytes at first, so cut to the units written: U+00E9 took two bytes and gave one unit.
  out.resize(static_cast<std::size_t>(write - out.data()));
  return out;
}

std::size_t findAscii(std::u16string_view text, char16_t c, std::size_t from) {
  static_assert(std::endian::native == std::endian::little);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size() * 2;
  for (std::size_t at = from * 2; at < size;) {
    const void* found = std::memchr(bytes + at, c, size - at);
    if (found == nullptr) return std::u16string_view::npos;
    at = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes);
    // For '[' (0x5B), U+5B57 is stored as 57 5B and is refused for its odd offset, U+015B as 5B 01
    // for its high byte. The search then resumes one byte on.
    if (at % 2 == 0 && bytes[at + 1] == 0) return at / 2;
    ++at;
  }
  return std::u16string_view::npos;
}

// `part` must not be empty, as its first unit is read to find candidates. In "!![" the candidate
// at 0 fails for "![" and the one at 1 matches.
std::size_t findAscii(std::u16string_view text, std::u16string_view part, std::size_t from) {
  for (std::size_t at = findAscii(text, part[0], from); at != std::u16string_view::npos;
       at = findAscii(text, part[0], at + 1)) {
    if (text.substr(at).starts_with(part)) return at;
  }
  return std::u16string_view::npos;
}

void appendAsUtf8(std::u16string_view units, std::string& out) {
  const std::size_t size = units.size();
  std::size_t i = 0;
  while (i < size) {
    // A run of ASCII goes in at once, its end found four units at a time.
    std::size_t end = i;
    while (end + 4 <= size) {
      std::uint64_t word = 0;
      std::memcpy(&word, units.data() + end, sizeof word);
      // The mask covers bits 7 to 15 of four units, all clear when the four are ASCII.
      if ((word & 0xFF80FF80FF80FF80ULL) != 0) break;
      end += 4;
    }
    while (end < size && units[end] < 0x80) ++end;
    if (end > i) {
      const std::size_t at = out.size();
      out.resize(at + (end - i));
      char* write = out.data() + at;
      for (std::size_t k = i; k < end; ++k) *write++ = static_cast<char>(units[k]);
      i = end;
      if (i == size) break;
    }
    char32_t c = units[i++];
    if (U16_IS_LEAD(c) && i < size && U16_IS_TRAIL(units[i])) {
      c = U16_GET_SUPPLEMENTARY(c, units[i]);
      ++i;
    }
    // ASCII was taken above, so two bytes are the least needed. The final continuation byte is
    // common to the three lengths and is pushed after them: U+20AC gives E2 82, then AC.
    if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace vorla::model::markdown_units
