#pragma once
// Linear scanners for the Markdown rewrites whose expressions backtrack quadratically on long
// lines (a 32 KB line took seconds). Each gives exactly what its expression, replaced over the
// whole line left to right without overlaps, gives under the system's regex dialect: the same
// matches, the same backtracking choices, ill-formed bytes read as U+FFFD, and `.` stopping at
// the line terminators ICU knows (VT, FF, U+0085, U+2028 and U+2029 can sit inside a line).

#include <string>
#include <string_view>

namespace vorla::sharedviewmodel::markdown_scan {

// "^#{1,6}\s+(.*?)(\s+#+)?$" replaced by "$1".
std::string headingText(std::string_view line);
// "!?\[([^\]]*)]\([^)]*\)" replaced by "$1".
std::string linksAndImages(std::string_view line);
// "\*(\S(?:.*?\S)?)\*" replaced by "$1".
std::string asteriskEmphasis(std::string_view line);
// "(?<![\p{L}\p{N}])_(\S(?:.*?\S)?)_(?![\p{L}\p{N}])" replaced by "$1".
std::string underscoreEmphasis(std::string_view line);

}  // namespace vorla::sharedviewmodel::markdown_scan
