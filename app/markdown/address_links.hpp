#pragma once
// Postal addresses written as plain text become Markdown links to Apple Maps, so that the
// rendered address opens the maps chooser. Code, links and autolinks are left alone, and so is
// an address over more than one line or holding a Markdown character.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/datadetector/data_detector.hpp"

namespace vorla::app {

// The pass with the process's detector; the text unchanged when there is none.
std::string linkedAddresses(std::string_view text);
// The pass with `detector` (none: the text unchanged).
std::string linkedAddresses(std::string_view text, const platform::DataDetector* detector);

// The protected spans of `text` as byte ranges [start, end), in order: fences of three or more
// "`" or "~" up to the same run or the end, code spans within a line, "[...](...)" links or
// images, "<...>" autolinks. The matches of the pattern
// "(`{3,}|~{3,})[\s\S]*?(?:\1|$)|`[^`\n]*`|\[[^\]]*\]\([^)]*\)|<[^>\s]*>", found in linear time.
std::vector<std::pair<std::size_t, std::size_t>> protectedSpans(std::string_view text);

}  // namespace vorla::app
