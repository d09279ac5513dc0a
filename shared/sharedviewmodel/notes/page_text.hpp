#pragma once
// The Markdown text between whole-line tags, as note pages and the home document both read it:
// tags inside a text line are removed, and the pending text lines join into one text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/regex.hpp"

namespace vorla::sharedviewmodel {

// Any tag inside a line of text, opening, closing or self-closing.
const platform::Regex& inlineTagPattern();

// The line begins with "<" or "</" and an ASCII letter.
bool beginsWithTag(std::string_view line);

// Adds one text line to `pending`. A line that begins with a tag leaves what its tags leave,
// trimmed, as a paragraph of its own (an empty line, the rest, an empty line); any other line
// loses its tags and keeps its indentation. When the engine gives up, the line keeps its tags.
void addTextLine(std::vector<std::string>& pending, std::string_view line);

// The pending lines as one text: a run of blank lines becomes one, blank lines at both ends go;
// none when nothing is left.
std::optional<std::string> joinPendingText(const std::vector<std::string>& pending);

}  // namespace vorla::sharedviewmodel
