#pragma once
// The plain text of an RTF document.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Nesting deeper than this is refused rather than followed.
inline constexpr std::size_t RTF_MAX_GROUP_DEPTH = 1000;

// The document's text as UTF-8: paragraphs and line breaks as LF, tabs as tabs; font, colour
// and style tables, document information, pictures and "\*" destinations left out. None when
// the bytes do not start with "{\rtf" or nest groups deeper than RTF_MAX_GROUP_DEPTH.
std::optional<std::string> rtfToPlainText(std::string_view rtf);

}  // namespace platform
