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

// Appends well-formed UTF-16 `units` as UTF-8.
void appendAsUtf8(std::u16string_view units, std::string& out);

// Every image outside "```" fences rewritten in place as stripMarkdownImages rewrites the
// UTF-8 form of `units`.
void stripImagesInPlace(std::u16string& units);

}  // namespace vorla::model::markdown_units
