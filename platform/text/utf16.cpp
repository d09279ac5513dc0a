/*
 * Converts between UTF-8 and UTF-16 and lets UTF-8 text be measured, sliced and compared by UTF-16
 * units without converting it. The walks over UTF-8 step by decodeCodePoint: byteLength moves the
 * byte offset and utf16Units() the unit count, so both describe the same boundary. Of the
 * conversions, the lenient ones put U+FFFD for ill-formed input and the strict ones throw
 * CharacterCodingError. Slicing locates both ends, checks the range, then cuts bytes. The free
 * functions start at offset zero on each call, while Utf16Cursor keeps its last boundary between
 * calls.
 */
#include "platform/text/utf16.hpp"

#include <unicode/utf16.h>

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "platform/core/errors.hpp"
#include "platform/text/code_points.hpp"

namespace platform {
namespace {

// The conversions below copy runs of ASCII straight across and write into storage sized once
// (UTF-16 never needs more units than UTF-8 has bytes; the UTF-8 size is counted first), so that the common case costs a load and a store per character.

std::u16string decodeToUtf16(std::string_view text, bool strict) {
  std::u16string out(text.size(), u'\0');
  char16_t* write = out.data();
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
      *write++ = byte;
      ++offset;
      continue;
    }
    const DecodedCodePoint decoded = decodeCodePoint(text, offset);
    if (strict && !decoded.isWellFormed) {
      throw CharacterCodingError(fmt::format("Input is not valid UTF-8 at byte {}", offset));
    }
    if (decoded.value < 0x10000) {
      *write++ = static_cast<char16_t>(decoded.value);
    } else {
      *write++ = static_cast<char16_t>(U16_LEAD(decoded.value));
      *write++ = static_cast<char16_t>(U16_TRAIL(decoded.value));
    }
    offset += decoded.byteLength;
  }
  // Drops the unused tail: "é" reserves two units for its two bytes but writes one.
  out.resize(static_cast<std::size_t>(write - out.data()));
  return out;
}

// The UTF-8 size of the lenient conversion of `text`.
std::size_t utf8Size(std::u16string_view text) {
  // Starts with one byte per unit, and the loop adds only what a unit needs beyond that. "é€😀" has
  // 4 units and adds 1, 2 and 2, which gives 9 = 2 + 3 + 4 bytes.
  std::size_t size = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) continue;
    if (unit < 0x800) {
      size += 1;
    } else if (U16_IS_SURROGATE_LEAD(unit) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
      size += 2;  // four bytes for the pair
      ++i;
    } else {
      size += 2;  // three bytes, also for U+FFFD in place of an unpaired surrogate
    }
  }
  return size;
}

// The writes go through a bare pointer with no bounds check, so the branches here must classify
// units just as utf8Size does. A case that wrote more bytes than were counted there would run past
// the buffer.
std::string encodeFromUtf16(std::u16string_view text, bool strict) {
  std::string out(utf8Size(text), '\0');
  char* write = out.data();
  // Takes code points from 0x80 up; ASCII is written by the loop below. The branches write all but
  // the last byte, which the shared final line adds: U+20AC becomes E2, 82, then AC.
  const auto put = [&](char32_t codePoint) {
    if (codePoint < 0x800) {
      *write++ = static_cast<char>(0xC0 | (codePoint >> 6));
    } else if (codePoint < 0x10000) {
      *write++ = static_cast<char>(0xE0 | (codePoint >> 12));
      *write++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    } else {
      *write++ = static_cast<char>(0xF0 | (codePoint >> 18));
      *write++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
      *write++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    }
    *write++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit < 0x80) {
      *write++ = static_cast<char>(unit);
    } else if (!U16_IS_SURROGATE(unit)) {
      put(unit);
    } else if (U16_IS_SURROGATE_LEAD(unit) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
      put(static_cast<char32_t>(U16_GET_SUPPLEMENTARY(unit, text[i + 1])));
      ++i;
    } else if (strict) {
      throw CharacterCodingError(fmt::format("Unpaired surrogate at UTF-16 index {}", i));
    } else {
      // Only the unpaired unit is consumed, so the unit after it is still examined by itself and
      // may begin a pair.
      put(kReplacementCharacter);
    }
  }
  out.resize(static_cast<std::size_t>(write - out.data()));
  return out;
}

// Where a UTF-16 index lands in the text.
struct Position {
  std::size_t byteOffset = 0;    // start of the code point holding the index (or the size)
  bool insidePair = false;       // the index is the second unit of a surrogate pair
  bool pastEnd = false;
};

// Walks from the start, so the cost grows with the index. In "a😀b", index 2 is reached at byte 1
// with one unit counted; the emoji raises the count to 3, past the index, so the result is byte 1
// with insidePair set.
Position locate(std::string_view text, std::size_t index) {
  std::size_t units = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    if (units == index) return {offset, false, false};
    DecodedCodePoint decoded = decodeCodePoint(text, offset);
    units += decoded.utf16Units();
    if (units > index) return {offset, true, false};
    offset += decoded.byteLength;
  }
  // An index equal to the length is a valid end position; only a larger one sets pastEnd.
  return {text.size(), false, units != index};
}

// Testing the end alone is enough: a start not above an end that lies within the text is within it
// too. The length is measured only for the message.
void checkRange(std::string_view text, std::size_t start, std::size_t end, const Position& endPos) {
  if (start > end || endPos.pastEnd) {
    throw IllegalArgumentError(fmt::format("UTF-16 range [{}, {}) is out of bounds for length {}", start, end,
                                           utf16Length(text)));
  }
}

}  // namespace

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    // Runs of ASCII count eight bytes at a time: a long draft is measured at every keystroke.
    while (text.size() - offset >= sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      // memcpy because the offset need not be aligned for a 64-bit load.
      std::memcpy(&word, text.data() + offset, sizeof(word));
      // The mask picks the top bit of each of the eight bytes, which is clear in ASCII, so byte
      // order does not matter. On a hit nothing is counted, and the code below takes the next
      // character singly.
      if ((word & 0x8080808080808080ULL) != 0) break;
      units += sizeof(word);
      offset += sizeof(word);
    }
    // The word loop may have consumed the whole text, and text[offset] would then read past its
    // end.
    if (offset == text.size()) break;
    if (static_cast<unsigned char>(text[offset]) < 0x80) {
      ++units;
      ++offset;
      continue;
    }
    DecodedCodePoint decoded = decodeCodePoint(text, offset);
    units += decoded.utf16Units();
    offset += decoded.byteLength;
  }
  return units;
}

bool isValidUtf8(std::string_view text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    if (static_cast<unsigned char>(text[offset]) < 0x80) {
      ++offset;
      continue;
    }
    DecodedCodePoint decoded = decodeCodePoint(text, offset);
    if (!decoded.isWellFormed) return false;
    offset += decoded.byteLength;
  }
  return true;
}

std::string toValidUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  // Sized exactly first, so that no partial copy is left behind by a reallocation: callers
  // pass opened plaintexts.
  std::size_t size = 0;
  forEachCodePoint(text, [&](const DecodedCodePoint& decoded, std::size_t) {
    // U+FFFD takes three bytes, whatever the length of the sequence it replaces. This count must
    // match what the second pass appends, or the reserve no longer prevents a reallocation.
    size += decoded.isWellFormed ? decoded.byteLength : 3;
  });
  std::string out;
  out.reserve(size);
  forEachCodePoint(text, [&](const DecodedCodePoint& decoded, std::size_t offset) {
    if (decoded.isWellFormed) {
      out.append(text.substr(offset, decoded.byteLength));
    } else {
      appendUtf8(out, kReplacementCharacter);
    }
  });
  return out;
}

std::u16string toUtf16(std::string_view text) { return decodeToUtf16(text, false); }
std::u16string toUtf16Strict(std::string_view text) { return decodeToUtf16(text, true); }
std::string fromUtf16(std::u16string_view text) { return encodeFromUtf16(text, false); }
std::string fromUtf16Strict(std::u16string_view text) { return encodeFromUtf16(text, true); }

std::optional<std::size_t> utf8OffsetOfUtf16Index(std::string_view text, std::size_t index) {
  Position position = locate(text, index);
  if (position.pastEnd || position.insidePair) return std::nullopt;
  return position.byteOffset;
}

std::optional<std::size_t> utf16IndexOfUtf8Offset(std::string_view text, std::size_t offset) {
  if (offset > text.size()) return std::nullopt;
  std::size_t units = 0;
  std::size_t current = 0;
  while (current < offset) {
    DecodedCodePoint decoded = decodeCodePoint(text, current);
    units += decoded.utf16Units();
    current += decoded.byteLength;
  }
  // The walk oversteps an offset inside a code point: for "a😀b" and offset 2 it goes from 1 to 5,
  // so there is no index to return.
  if (current != offset) return std::nullopt;
  return units;
}

std::optional<std::size_t> Utf16Cursor::utf8OffsetOf(std::size_t utf16Index) {
  // The cursor only moves forward, so an earlier index restarts it from the beginning. Ascending
  // queries share one pass over the text.
  if (utf16Index < units_) units_ = offset_ = 0;
  while (offset_ < text_.size() && units_ < utf16Index) {
    DecodedCodePoint decoded = decodeCodePoint(text_, offset_);
    // Returns before either member changes, which leaves the cursor on a code point boundary for
    // the next query.
    if (units_ + decoded.utf16Units() > utf16Index) return std::nullopt;  // between a pair's halves
    units_ += decoded.utf16Units();
    offset_ += decoded.byteLength;
  }
  // Reached with fewer units when the text ended before the index.
  if (units_ != utf16Index) return std::nullopt;
  return offset_;
}

std::optional<std::size_t> Utf16Cursor::utf16IndexOf(std::size_t utf8Offset) {
  if (utf8Offset > text_.size()) return std::nullopt;
  if (utf8Offset < offset_) units_ = offset_ = 0;
  while (offset_ < utf8Offset) {
    DecodedCodePoint decoded = decodeCodePoint(text_, offset_);
    if (offset_ + decoded.byteLength > utf8Offset) return std::nullopt;  // inside a code point
    units_ += decoded.utf16Units();
    offset_ += decoded.byteLength;
  }
  return units_;
}

std::string substringUtf16(std::string_view text, std::size_t start, std::size_t end) {
  Position startPos = locate(text, start);
  Position endPos = locate(text, end);
  checkRange(text, start, end, endPos);
  if (startPos.insidePair || endPos.insidePair) {
    throw IllegalArgumentError(fmt::format("UTF-16 range [{}, {}) splits a surrogate pair", start, end));
  }
  return std::string(text.substr(startPos.byteOffset, endPos.byteOffset - startPos.byteOffset));
}

std::string substringUtf16(std::string_view text, std::size_t start) {
  // A start beyond the length makes start > end, which checkRange rejects.
  return substringUtf16(text, start, utf16Length(text));
}

std::string substringUtf16Lenient(std::string_view text, std::size_t start, std::size_t end) {
  Position startPos = locate(text, start);
  Position endPos = locate(text, end);
  checkRange(text, start, end, endPos);
  std::string out;
  // Without this case, from would step past the pair while the end still points at its first byte,
  // and the subtraction below would wrap around.
  if (startPos.insidePair && endPos.insidePair && startPos.byteOffset == endPos.byteOffset) {
    return out;  // start == end inside one pair: empty
  }
  std::size_t from = startPos.byteOffset;
  if (startPos.insidePair) {
    appendUtf8(out, kReplacementCharacter);  // the trailing half
    from += decodeCodePoint(text, from).byteLength;
  }
  // May append nothing: units 1 to 3 of two emoji give from = 4 and an end offset of 4, so the
  // result is just the two replacement characters.
  out.append(text.substr(from, endPos.byteOffset - from));
  if (endPos.insidePair) appendUtf8(out, kReplacementCharacter);  // the leading half
  return out;
}

namespace {
// The code point's UTF-16 units as one number that orders like them: the first unit in the
// high half, the second (if any) in the low half.
std::uint32_t utf16SortKey(char32_t codePoint) {
  // U+FF5E gives FF5E0000 and U+1F600 gives D83DDE00, so the emoji sorts first although its code
  // point is larger.
  if (codePoint < 0x10000) return static_cast<std::uint32_t>(codePoint) << 16;
  const std::uint32_t offset = static_cast<std::uint32_t>(codePoint) - 0x10000;
  return ((0xD800 + (offset >> 10)) << 16) | (0xDC00 + (offset & 0x3FF));
}
}  // namespace

int compareUtf16(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // Equal bytes are skipped only when ASCII. "é" and "è" share their first byte, and stepping
    // over it would start the next decode in the middle of a character.
    if (a[i] == b[j] && static_cast<unsigned char>(a[i]) < 0x80) {
      ++i;
      ++j;
      continue;
    }
    const DecodedCodePoint left = decodeCodePoint(a, i);
    const DecodedCodePoint right = decodeCodePoint(b, j);
    if (left.value != right.value) return utf16SortKey(left.value) < utf16SortKey(right.value) ? -1 : 1;
    // The two offsets advance separately, since equal values can differ in length: a stray FF byte
    // equals a three-byte U+FFFD.
    i += left.byteLength;
    j += right.byteLength;
  }
  // One text is a prefix of the other by code points, and the longer one sorts after it.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace platform
