#pragma once
// The UTF-16 form the Markdown rewrites run their patterns over (the engine's own form, where
// match positions need no mapping), and the way back to UTF-8. Shared by the image strip and
// the linkifier, so that a reply rewritten by both is checked and converted once.

#include <string>
#include <string_view>

namespace vorla::model::markdown_units {

// `text` as UTF-16 units, each ill-formed subsequence as U+FFFD (as toValidUtf8 reads it).
// The check and the conversion are one pass over well-formed text.
std::u16string unitsOf(std::string_view text);

// The first place at or after `from` of the ASCII unit `c`, or of the ASCII `part`, or npos.
// Searched as bytes with memchr: in little-endian UTF-16 an ASCII unit is its byte followed by
// a zero, and a byte at an odd offset is the high half of a unit, never an ASCII one.
std::size_t findAscii(std::u16string_view text, char16_t c, std::size_t from = 0);
std::size_t findAscii(std::u16string_view text, std::u16string_view part, std::size_t from = 0);

// Appends well-formed UTF-16 `units` as UTF-8.
void appendAsUtf8(std::u16string_view units, std::string& out);

// Every image outside "```" fences rewritten in place as stripMarkdownImages rewrites the
// UTF-8 form of `units`.
void stripImagesInPlace(std::u16string& units);

}  // namespace vorla::model::markdown_units
