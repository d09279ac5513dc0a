/*
 * Finds LaTeX math delimiters in one pass over the source and disguises the math as code spans for
 * the Markdown parser. latexMathSpans does the scan, stepping over code and escapes, and judges
 * each closed span's content once the scan is done. The other two functions build on its ascending
 * spans: one tells which line starts lie outside any span, the other overwrites delimiters in a
 * copy of the text. Both rely on a delimiter being exactly two bytes long.
 */
#include "platform/markdown/latex_math.hpp"

namespace platform {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::size_t runEnd(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && text[end] == text[at]) ++end;
  return end;
}

// The end of the code region a run of `length` `c` starting at `at` opens (after its closing
// run), the end of the text when unmatched.
std::size_t codeRegionEnd(std::string_view text, std::size_t at, std::size_t length) {
  const char c = text[at];
  // A run of another length is content and is skipped whole: in "`a``b`" the double run at 2
  // closes nothing, and the single one at 5 ends the region at 6.
  for (std::size_t i = at + length; i < text.size();) {
    if (text[i] != c) {
      ++i;
      continue;
    }
    const std::size_t end = runEnd(text, i);
    if (end - i == length) return end;
    i = end;
  }
  return text.size();
}

bool hasBlankLine(std::string_view content) {
  std::size_t lf = content.find('\n');
  while (lf != kNone) {
    std::size_t i = lf + 1;
    while (i < content.size() && (content[i] == ' ' || content[i] == '\t' || content[i] == '\r')) ++i;
    if (i < content.size() && content[i] == '\n') return true;
    lf = content.find('\n', lf + 1);
  }
  return false;
}

bool canBeMath(std::string_view content) {
  if (content.find_first_not_of(" \t\r\n") == kNone) return false;
  // A backtick would close the one-backtick fence early, and the two mark bytes are reserved for
  // the fences themselves.
  if (content.find_first_of(std::string_view("`\x01\x02", 3)) != kNone) return false;
  return !hasBlankLine(content);
}

}  // namespace

std::vector<LatexMathSpan> latexMathSpans(std::string_view text) {
  std::vector<LatexMathSpan> spans;
  // The closer the open span waits for: ")" or "]" after a backslash, or "$$".
  char awaited = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '`' || c == '~') {
      const std::size_t end = runEnd(text, i);
      const std::size_t length = end - i;
      // One or two "~" are plain text. While a span is open no code region starts, so a backtick
      // there ends up in the content, which canBeMath then refuses.
      if (awaited == 0 && (c == '`' || length >= 3)) {
        i = codeRegionEnd(text, i, length);
        continue;
      }
      i = end;
      continue;
    }
    if (c == '\\') {
      const std::size_t end = runEnd(text, i);
      // Backslashes pair up from the left, so an odd run leaves its last one to act on the next
      // character: in "\\\(" the delimiter starts at the third backslash.
      if ((end - i) % 2 == 1 && end < text.size()) {
        const char next = text[end];
        const std::size_t delimiter = end - 1;
        if (awaited == 0 && (next == '(' || next == '[')) {
          spans.push_back({delimiter, kNone, next == '[', false});
          awaited = next == '(' ? ')' : ']';
          i = end + 1;
          continue;
        }
        if (awaited != 0 && awaited == next) {
          spans.back().close = delimiter;
          awaited = 0;
          i = end + 1;
          continue;
        }
        // Any other escaped character is passed over with its backslash.
        i = end + 1;
        continue;
      }
      i = end;
      continue;
    }
    // Inside "\(" or "\[" a "$$" is ordinary content.
    if (c == '$' && i + 1 < text.size() && text[i + 1] == '$' && (awaited == 0 || awaited == '$')) {
      if (awaited == 0) {
        spans.push_back({i, kNone, true, false});
        awaited = '$';
      } else {
        spans.back().close = i;
        awaited = 0;
      }
      i += 2;
      continue;
    }
    ++i;
  }
  for (LatexMathSpan& span : spans) {
    if (span.close != kNone) span.isMath = canBeMath(text.substr(span.open + 2, span.close - span.open - 2));
  }
  return spans;
}

std::vector<bool> mathNeutralLineStarts(std::string_view text, const std::vector<std::size_t>& lineStarts) {
  std::vector<bool> neutral(lineStarts.size(), true);
  const std::vector<LatexMathSpan> spans = latexMathSpans(text);
  std::size_t next = 0;
  for (const LatexMathSpan& span : spans) {
    // The closing delimiter still belongs to the span: with open 3 and close 10, line starts 4 to
    // 11 are not neutral, while 3 and 12 are. An unclosed span covers all later lines. Both lists
    // ascend, so `next` never moves back.
    const std::size_t end = span.close == kNone ? kNone : span.close + 2;
    while (next < lineStarts.size() && lineStarts[next] <= span.open) ++next;
    while (next < lineStarts.size() && lineStarts[next] < end) neutral[next++] = false;
  }
  return neutral;
}

bool withLatexMathMarked(std::string_view text, std::string& out) {
  if (text.find('$') == kNone && text.find('\\') == kNone) return false;
  const std::vector<LatexMathSpan> spans = latexMathSpans(text);
  bool any = false;
  for (const LatexMathSpan& span : spans) {
    if (!span.isMath) continue;
    // A backtick right outside would join the fence's run.
    if ((span.open > 0 && text[span.open - 1] == '`') || (span.close + 2 < text.size() && text[span.close + 2] == '`')) {
      continue;
    }
    if (!any) out.assign(text);
    any = true;
    const char mark = span.isDisplay ? kDisplayMathMark : kInlineMathMark;
    // Two bytes replace two bytes: "\(x\)" becomes a backtick, the mark, "x", the mark and a
    // backtick, five bytes as before.
    out[span.open] = '`';
    out[span.open + 1] = mark;
    out[span.close] = mark;
    out[span.close + 1] = '`';
  }
  return any;
}

}  // namespace platform
