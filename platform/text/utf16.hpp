#pragma once
// UTF-8 texts measured, indexed and sliced in UTF-16 code units, and converted to and from
// UTF-16. Lengths, limits and positions throughout the system count UTF-16 units; the texts
// themselves stay UTF-8 std::string.
//
// Ill-formed UTF-8 input counts as U+FFFD per maximal ill-formed subsequence (see
// code_points.hpp); slices copy the input's bytes as they are.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Number of UTF-16 code units of the text: a character above the basic plane (an emoji) counts 2.
std::size_t utf16Length(std::string_view text);

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms, nothing above
// U+10FFFF).
bool isValidUtf8(std::string_view text);

// Lenient decoding: each ill-formed subsequence becomes U+FFFD. Well-formed input comes back unchanged.
std::string toValidUtf8(std::string_view text);

// UTF-8 -> UTF-16. The lenient form writes U+FFFD for ill-formed bytes; the strict form throws
// CharacterCodingError.
std::u16string toUtf16(std::string_view text);
std::u16string toUtf16Strict(std::string_view text);

// UTF-16 -> UTF-8. The lenient form writes U+FFFD for an unpaired surrogate; the strict form
// throws CharacterCodingError.
std::string fromUtf16(std::u16string_view text);
std::string fromUtf16Strict(std::u16string_view text);

// The byte offset at which the UTF-16 unit `index` starts (`index == utf16Length` gives the
// byte size). Absent when the index is past the end or falls between the two halves of a
// surrogate pair.
std::optional<std::size_t> utf8OffsetOfUtf16Index(std::string_view text, std::size_t index);

// Both conversions above for many positions of one text: questions in ascending order cost
// linear time in all, where one call each would cost the text's length every time (a question
// before the last one starts again from the beginning). The text must outlive the cursor.
class Utf16Cursor {
 public:
  explicit Utf16Cursor(std::string_view text) : text_(text) {}
  std::optional<std::size_t> utf8OffsetOf(std::size_t utf16Index);
  std::optional<std::size_t> utf16IndexOf(std::size_t utf8Offset);

 private:
  std::string_view text_;
  std::size_t units_ = 0;   // UTF-16 units before offset_
  std::size_t offset_ = 0;  // always the start of a code point
};

// The UTF-16 index of the code point starting at byte `offset` (the byte size gives the
// UTF-16 length). Absent when the offset is past the end or inside a code point.
std::optional<std::size_t> utf16IndexOfUtf8Offset(std::string_view text, std::size_t offset);

// The units [start, end) of the text, like substring on a UTF-16 string. Throws
// IllegalArgumentError when start > end or end > utf16Length, and when start or end falls
// inside a surrogate pair: a UTF-8 text cannot hold half a character, and silently widening
// or narrowing the range would hide the caller's mistake. Use substringUtf16Lenient or the
// cutting helpers of truncation.hpp where such ranges are expected.
std::string substringUtf16(std::string_view text, std::size_t start, std::size_t end);
std::string substringUtf16(std::string_view text, std::size_t start);

// As substringUtf16, but a surrogate pair cut by start or end contributes U+FFFD for the half
// inside the range (what a UTF-16 string holding that lone half would encode to). Still
// throws IllegalArgumentError for a range out of bounds.
std::string substringUtf16Lenient(std::string_view text, std::size_t start, std::size_t end);

// Orders two texts by their UTF-16 code units, the order the system sorts texts by: negative
// when `a` comes first, zero when equal, positive when `b` comes first. It differs from byte
// (and code point) order only where a character above the basic plane (an emoji) meets one
// of U+E000...U+FFFF: its surrogates sort below those. Ill-formed bytes compare as U+FFFD.
int compareUtf16(std::string_view a, std::string_view b);

}  // namespace platform
