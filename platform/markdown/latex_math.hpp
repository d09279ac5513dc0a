#pragma once
// LaTeX math in Markdown source: inline math between "\(" and "\)", display math between "$$"
// and "$$" or "\[" and "\]". Delimiters count outside code (backtick spans, fences: a run of
// three or more "`" or "~", or any run of "`", up to the next equal run) and only when not
// escaped (an odd run of backslashes before "\(" is one escape plus the delimiter). An opener
// stays open up to its own closer (or the end of the text); a span whose content is empty,
// holds a backtick or a blank line is no math and reads as the text it was written as.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct LatexMathSpan {
  std::size_t open = 0;                        // offset of the opening delimiter
  std::size_t close = std::string_view::npos;  // offset of the closing one; npos while open
  bool isDisplay = false;                      // "$$" or "\[" rather than "\("
  bool isMath = false;                         // closed, with content that can be math
};

// Every delimiter pair of `text`, in order, the last possibly still open.
std::vector<LatexMathSpan> latexMathSpans(std::string_view text);

// For each of `lineStarts` (ascending offsets), whether no math delimiter is open there.
std::vector<bool> mathNeutralLineStarts(std::string_view text, const std::vector<std::size_t>& lineStarts);

// The text with each math span's delimiters turned into marked code-span fences of the same
// length ("\(" into "`" + kInlineMathMark, "\)" into kInlineMathMark + "`", display spans with
// kDisplayMathMark), so that the parser keeps the content literal and every position stays.
// Nothing when the text has no math.
inline constexpr char kInlineMathMark = '\x01';
inline constexpr char kDisplayMathMark = '\x02';
bool withLatexMathMarked(std::string_view text, std::string& out);

}  // namespace platform
