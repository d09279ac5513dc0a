/*
 * Derives the short texts for a block of thinking: whether to show it, a preview, a title and a
 * duration label. hasMeaningfulThinkingText is the shared judge, used by the render test on the
 * whole text and by the preview on single sentences. The preview strips marks, splits into
 * sentences and searches from the end, while the title searches lines from the start; both cut
 * their result with shortened. Apart from the shared patterns, nothing is kept between calls.
 */
#include "shared/model/presentation/thinking_text.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "platform/text/case_and_normalization.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/regex.hpp"
#include "platform/text/truncation.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "platform/core/process_static.hpp"

namespace vorla::model {

namespace {

// Compared with the whole normalised text, so entries must be lower case and without marks at
// their ends. "Thinking about tests" is not caught by "thinking".
constexpr std::array<std::string_view, 8> kPlaceholderWords = {"action", "actions",  "analysis", "answer",
                                                               "final",  "response", "thought",  "thinking"};

// Testing single bytes suits UTF-8: the bytes of a multi-byte character lie outside ASCII and
// cannot match.
bool isMarkChar(char c) {
  return c == '*' || c == '`' || c == '#' || c == ':' || c == '.' || c == '-' || c == ' ';
}

std::string collapseWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  platform::forEachCodePoint(text, [&](const platform::DecodedCodePoint& cp, std::size_t offset) {
    // Ill-formed bytes are copied through unchanged and end a run of white space.
    if (cp.isWellFormed && platform::isWhitespace(cp.value)) {
      if (!inRun) out += ' ';
      inRun = true;
    } else {
      out.append(text.substr(offset, cp.byteLength));
      inRun = false;
    }
  });
  return out;
}

}  // namespace

bool hasMeaningfulThinkingText(std::string_view text) {
  std::string trimmed = platform::trim(text);
  std::string_view core = trimmed;
  while (!core.empty() && isMarkChar(core.front())) core.remove_prefix(1);
  while (!core.empty() && isMarkChar(core.back())) core.remove_suffix(1);
  // For "## Thinking..." the stripping leaves "Thinking" and lower-casing gives "thinking", a
  // placeholder, so the answer is false. A text of marks alone, such as "***", ends up empty here.
  std::string normalized = platform::toLowerCase(collapseWhitespace(core));
  if (platform::isBlank(normalized)) return false;
  for (auto word : kPlaceholderWords) {
    if (normalized == word) return false;
  }
  return true;
}

}  // namespace vorla::model

namespace vorla::model {

namespace {

// The regular-expression white-space class is ASCII: Unicode spaces inside a thought do not
// break sentences.
const platform::Regex& boldSpanPattern() {
  // The lazy group stops at the nearest closing marks: "**a** and **b**" gives "a", not "a** and
  // **b".
  static const platform::ProcessStatic<platform::Regex> pattern(R"(\*\*(.+?)\*\*)");
  return *pattern;
}

const platform::Regex& sentenceBreakPattern() {
  // The look-behind keeps the closing mark with its sentence. A full stop without white space
  // after it, as in "3.14", is no break, while a line feed is one whatever stands before it.
  static const platform::ProcessStatic<platform::Regex> pattern("(?<=[.!?\u2026])[\\t\\n\\x0B\\f\\r ]+|\\n+");
  return *pattern;
}

const platform::Regex& markdownMarkPattern() {
  // Multiline lets ^ match at line starts, where heading signs and list markers are removed.
  // Numbered markers have to go before sentences are split, or "2. Check" would break after "2.".
  static const platform::ProcessStatic<platform::Regex> pattern(
      R"(\*\*|__|`|^#+[\t\n\x0B\f\r ]*|^[\t\n\x0B\f\r ]*(?:[-*+]|[0-9]+[.)])[\t\n\x0B\f\r ]+)",
      platform::RegexOptions{.multiline = true});
  return *pattern;
}

constexpr std::size_t kPreviewLimit = 180;
constexpr std::size_t kTitleLimit = 60;

// `characters` is a set of bytes, not a suffix, and must be ASCII: a multi-byte character in it
// would be matched byte by byte.
std::string withoutTrailing(std::string text, std::string_view characters) {
  while (!text.empty() && characters.find(text.back()) != std::string_view::npos) text.pop_back();
  return text;
}

std::string withoutSurrounding(std::string text, std::string_view characters) {
  std::size_t start = 0;
  while (start < text.size() && characters.find(text[start]) != std::string_view::npos) ++start;
  text.erase(0, start);
  return withoutTrailing(std::move(text), characters);
}

// Cut to the limit without leaving half of a surrogate pair before the ellipsis.
std::string shortened(std::string text, std::size_t limit) {
  if (platform::utf16Length(text) <= limit) return text;
  // The ellipsis comes on top of the limit, so a 200-unit text cut at 180 can give 181 units.
  // Trimming first keeps white space from standing before it.
  return platform::trimEnd(platform::truncateToUtf16Units(text, limit)) + "\u2026";
}

std::vector<std::string> nonEmptyTrimmedLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  auto take = [&](std::size_t end) {
    std::string line = platform::trim(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      take(i);
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  take(text.size());
  return lines;
}

}  // namespace

bool shouldRenderThinkingBlock(std::string_view text, bool isStreaming) {
  // Streaming matters just for a blank text. A block shown while blank can disappear when its
  // first word is a placeholder, and return when more follows.
  if (platform::isBlank(text)) return isStreaming;
  return hasMeaningfulThinkingText(text);
}

std::optional<std::string> thinkingPreview(std::string_view text) {
  // Marks go before the split: in "**Plan.** Next" the asterisks stand between the full stop and
  // the blank and would hide the break.
  std::string plain = markdownMarkPattern().replace(text, "");
  std::vector<std::string> pieces = sentenceBreakPattern().split(plain);
  if (!pieces.empty()) pieces.pop_back();
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    std::string piece = platform::trim(withoutTrailing(platform::trim(*it), ":"));
    if (!piece.empty() && hasMeaningfulThinkingText(piece)) return shortened(std::move(piece), kPreviewLimit);
  }
  return std::nullopt;
}

std::optional<std::string> thinkingTitle(std::string_view text) {
  if (platform::isBlank(text)) return std::nullopt;
  std::vector<std::string> lines = nonEmptyTrimmedLines(text);
  if (lines.empty()) return std::nullopt;
  for (const auto& line : lines) {
    if (line.starts_with("# ")) {
      std::string heading = withoutSurrounding(platform::trim(std::string_view(line).substr(2)), "# ");
      if (!heading.empty()) return shortened(std::move(heading), kTitleLimit);
      // Just the first heading is tried. If nothing is left of it, as with "# #", the search moves
      // on to bold spans, not to later headings.
      break;
    }
  }
  for (const auto& line : lines) {
    if (auto match = boldSpanPattern().find(line)) {
      // Turns "**Checking files:**" into "Checking files".
      std::string span = platform::trim(withoutTrailing(platform::trim(match->groups[1]->value), ":. "));
      if (!span.empty()) return shortened(std::move(span), kTitleLimit);
      break;
    }
  }
  return shortened(lines.front(), kTitleLimit);
}

std::string thoughtForLabel(std::optional<std::int64_t> durationMs) {
  if (!durationMs) return "Thoughts";
  // Rounded to whole seconds; a duration too large for the sum or for 32 bits saturates
  // instead of wrapping round to a negative count.
  std::int64_t rounded = *durationMs > std::numeric_limits<std::int64_t>::max() - 500
                             ? std::numeric_limits<std::int64_t>::max() / 1000
                             : (*durationMs + 500) / 1000;
  std::int32_t seconds = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(rounded, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  // Through the 500 added above, 499 ms gives 0 and lands here, as negative durations do; 500 ms
  // gives 1 and 1500 ms gives 2.
  if (seconds < 1) return "Thought for a moment";
  if (seconds == 1) return "Thought for 1 second";
  return "Thought for " + std::to_string(seconds) + " seconds";
}

}  // namespace vorla::model
