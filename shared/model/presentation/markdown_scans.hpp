#pragma once
// Finders for the fixed patterns of the Markdown rewrites, written out by hand: each gives the
// matches the named pattern's find-all gives over the same UTF-16 units (leftmost first, each
// search going on where the last match ended, the engine's order of trying alternatives), as
// RegexSpan lists in the same shape. They cost one look at each unit or a few, with no engine
// to set up per text, and never fail. "\d" is an ASCII digit and "\s" ASCII white space.

#include <string_view>
#include <vector>

#include "platform/text/regex.hpp"

namespace vorla::model::markdown_scans {

// !\[([^\]]*)]\([^)]*\)   two spans per image: the whole of it, then its alternative text.
std::vector<platform::RegexSpan> images(std::u16string_view text);

// \[[^\]]*]\([^)]*\)
void appendMarkdownLinks(std::u16string_view text, std::vector<platform::RegexSpan>& spans);

// <[^>\s]*>
void appendAngleSpans(std::u16string_view text, std::vector<platform::RegexSpan>& spans);

// \\?\[[^\]\n]+\\?\]\s*\\?\((?:https?://|mailto:|tel:|www\.)[^\s\\)]+\\?\)
std::vector<platform::RegexSpan> escapedLinks(std::u16string_view text);

// \+\d{1,3}(?:[ .-]?\(?\d{1,4}\)?){2,5}
void appendInternationalPhones(std::u16string_view text, std::vector<platform::RegexSpan>& spans);

// (?:\(\d{3}\)[ .-]?|\d{3}[ .-])\d{3}[ .-]\d{4}
void appendNorthAmericanPhones(std::u16string_view text, std::vector<platform::RegexSpan>& spans);

}  // namespace vorla::model::markdown_scans
