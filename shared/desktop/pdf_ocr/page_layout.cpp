/*
 * Cleans and measures page text, and turns positioned lines into the layout text given to the
 * model. Text is walked by grapheme cluster, with a shortcut for plain ASCII that has to give the
 * same answers. For layout, blocks with non-finite edges are dropped, the rest are sorted into
 * reading order, and neighbours are merged into horizontal bands. The grouping relies on that
 * sort, because it compares a block with the latest band only. The PDF path keeps bands of several
 * lines; the recognition path keeps all bands and splits them into candidate blocks at the left
 * margin.
 */
#include "shared/desktop/pdf_ocr/page_layout.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "platform/text/code_points.hpp"
#include "platform/text/graphemes.hpp"

namespace vorla::desktop {
namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr double kSameTop = 0.002;
constexpr double kBandFactor = 0.65;
// Left edges further right than this have no say in where the margin lies.
constexpr double kAnchorLimit = 0.45;
constexpr double kBucketWidth = 0.025;
constexpr double kAnchorReach = 0.03;
constexpr std::size_t kAnchorMembers = 3;

bool isWhiteSpaceScalar(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Calls fn(cluster, firstScalar) for each character of the text.
template <class Fn>
void forEachCharacter(std::string_view text, Fn&& fn) {
  // The boundaries include both the start and the end of the text, so n characters give n + 1
  // offsets.
  auto boundaries = platform::graphemeBoundaries(text);
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
    auto cluster = text.substr(boundaries[i], boundaries[i + 1] - boundaries[i]);
    fn(cluster, platform::decodeCodePoint(cluster, 0).value);
  }
}

// In such text each byte is one character, so callers can skip grapheme segmentation. Carriage
// return is excluded because CR LF is a single cluster of two bytes.
bool isAsciiWithoutCr(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

// The range from tab to carriage return also holds line feed, vertical tab and form feed, which
// makes this agree with White_Space for ASCII.
bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

struct TextCounts {
  std::size_t lettersAndNumbers = 0;
  std::size_t nonWhitespace = 0;
  std::size_t controls = 0;
};

// Counts in two units: controls by scalar, the others by character. A format scalar inside a
// cluster is therefore counted as a control even though the cluster is judged by its first scalar
// alone.
TextCounts countText(std::string_view text) {
  TextCounts counts;
  platform::forEachCodePoint(text, [&](const platform::DecodedCodePoint& decoded, std::size_t) {
    const char32_t c = decoded.value;
    if (c == '\t' || c == '\n') return;
    const auto type = u_charType(static_cast<UChar32>(c));
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) ++counts.controls;
  });
  auto countCharacter = [&](char32_t first) {
    if (!isWhiteSpaceScalar(first)) ++counts.nonWhitespace;
    // The numeric type also takes in characters such as a fraction sign, not just the decimal
    // digits.
    if (u_isUAlphabetic(static_cast<UChar32>(first)) ||
        u_getIntPropertyValue(static_cast<UChar32>(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
      ++counts.lettersAndNumbers;
    }
  };
  if (isAsciiWithoutCr(text)) {
    for (char c : text) countCharacter(static_cast<unsigned char>(c));
  } else {
    forEachCharacter(text, [&](std::string_view, char32_t first) { countCharacter(first); });
  }
  return counts;
}

std::string bounds(const char* label, double from, double to) {
  return std::string("[") + label + " " + percentage(from) + "-" + percentage(to) + "%]";
}

std::string bandTop(const std::vector<const PositionedLineGroup*>& groups) {
  double top = 0;
  double bottom = 0;
  bool first = true;
  for (const auto* group : groups) {
    for (const auto& block : group->blocks) {
      top = first ? block.top : std::min(top, block.top);
      bottom = first ? block.bottom : std::max(bottom, block.bottom);
      first = false;
    }
  }
  return bounds("top", top, bottom);
}

double leftEdge(const PositionedLineGroup& group) {
  // Needs a group with at least one block, which groupIntoBands guarantees by creating each band
  // around one.
  double edge = group.blocks.front().left;
  for (const auto& block : group.blocks) edge = std::min(edge, block.left);
  return edge;
}

// Finds the left margin that most bands share, one vote a band. Edges of 0.05, 0.052, 0.06 and
// 0.30 fall into buckets 2, 2, 2 and 12; bucket 2 wins with three members and the anchor is their
// mean, 0.054. With fewer than three in the best bucket there is no anchor.
std::optional<double> marginAnchor(const std::vector<PositionedLineGroup>& groups) {
  std::map<long, std::vector<double>> buckets;
  for (const auto& group : groups) {
    const double edge = leftEdge(group);
    if (edge <= kAnchorLimit) buckets[std::lround(edge / kBucketWidth)].push_back(edge);
  }
  const std::vector<double>* best = nullptr;
  for (const auto& [number, members] : buckets) {  // ascending numbers: the first of equal counts wins
    if (!best || members.size() > best->size()) best = &members;
  }
  if (!best || best->size() < kAnchorMembers) return std::nullopt;
  double sum = 0;
  for (double edge : *best) sum += edge;
  return sum / static_cast<double>(best->size());
}

// A NaN edge compares false with everything, which would leave the sort without a consistent order
// and spoil a band's running mean.
std::vector<PositionedTextBlock> finiteBlocks(std::vector<PositionedTextBlock> blocks) {
  std::erase_if(blocks, [](const PositionedTextBlock& b) {
    return !std::isfinite(b.left) || !std::isfinite(b.right) || !std::isfinite(b.top) || !std::isfinite(b.bottom);
  });
  return blocks;
}

}  // namespace

std::string normalizeWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  auto take = [&](std::string_view piece, bool whitespace) {
    if (whitespace) {
      // The space is only noted here and written before the next piece, so leading and trailing
      // whitespace never reach the output.
      pendingSpace = !out.empty();
      return;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += piece;
  };
  if (isAsciiWithoutCr(text)) {
    for (std::size_t i = 0; i < text.size(); ++i) take(text.substr(i, 1), isAsciiSpace(text[i]));
  } else {
    forEachCharacter(text, [&](std::string_view cluster, char32_t first) { take(cluster, isWhiteSpaceScalar(first)); });
  }
  return out;
}

// The limit must be at least 1 for a text that is not empty, as one place is kept for the
// ellipsis: "abcdef" with a limit of 4 becomes "abc" and the ellipsis.
std::string cutToCharacters(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;  // never more characters than bytes
  if (isAsciiWithoutCr(text)) {
    text.resize(limit - 1);
    return text + std::string(kEllipsis);
  }
  auto boundaries = platform::graphemeBoundaries(text);
  if (boundaries.size() - 1 <= limit) return text;
  // The cut falls on a cluster boundary, so a combining mark is never parted from its base.
  return text.substr(0, boundaries[limit - 1]) + std::string(kEllipsis);
}

std::string normalizeEmbeddedText(std::string_view pageText) {
  std::string lines;
  lines.reserve(pageText.size());
  std::size_t start = 0;
  std::size_t newlines = 0;  // line feeds written in a row at the end of `lines`
  auto endLine = [&](std::size_t end, bool last) {
    std::string line = normalizeWhitespace(pageText.substr(start, end - start));
    if (!line.empty()) {
      lines += line;
      newlines = 0;
    }
    // Two line feeds in a row make one blank line, and only a line with content resets the count.
    // So "a", three blank lines and "b" come out with a single blank line between them.
    if (!last && newlines < 2) {
      lines += '\n';
      ++newlines;
    }
  };
  for (std::size_t i = 0; i < pageText.size(); ++i) {
    if (pageText[i] != '\n' && pageText[i] != '\r') continue;
    endLine(i, false);
    // Steps over the line feed of a CR LF pair, which would otherwise count as an extra blank
    // line.
    if (pageText[i] == '\r' && i + 1 < pageText.size() && pageText[i + 1] == '\n') ++i;
    start = i + 1;
  }
  endLine(pageText.size(), true);
  // Each line is already trimmed, so only line feeds can be left over at either end.
  auto first = lines.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  auto last = lines.find_last_not_of('\n');
  return lines.substr(first, last - first + 1);
}

bool pageNeedsRecognition(std::string_view embeddedText) {
  const auto counts = countText(embeddedText);
  if (counts.lettersAndNumbers < 40) return true;
  // The tenth is tested by multiplying, which avoids rounding: with 200 visible characters, 20
  // controls pass and 21 ask for recognition.
  return counts.nonWhitespace < 10 * counts.controls;
}

std::int64_t pageVisualPriority(std::string_view embeddedText, bool requiresRecognition,
                                std::string_view structuredEvidence) {
  if (requiresRecognition) return 3;
  if (countText(embeddedText).nonWhitespace < 600) return 2;
  return structuredEvidence.empty() ? 0 : 1;
}

void sortInReadingOrder(std::vector<PositionedTextBlock>& blocks) {
  std::stable_sort(blocks.begin(), blocks.end(), [](const PositionedTextBlock& a, const PositionedTextBlock& b) {
    if (std::abs(a.top - b.top) > kSameTop) return a.top < b.top;
    return a.left < b.left;
  });
}

// The blocks must come in reading order. The centre follows the mean of its members, so a band can
// drift: at centre 0.10 with heights of 0.02 the reach is 0.013, a block centred at 0.112 joins,
// and the centre moves to 0.106.
std::vector<PositionedLineGroup> groupIntoBands(const std::vector<PositionedTextBlock>& sorted) {
  std::vector<PositionedLineGroup> groups;
  for (const auto& block : sorted) {
    const double center = (block.top + block.bottom) / 2;
    const double height = block.bottom - block.top;
    if (!groups.empty()) {
      auto& last = groups.back();
      if (std::abs(center - last.centerY) <= kBandFactor * std::max(height, last.maxHeight)) {
        // Taken before the block is added, because the mean below weighs the old centre by the old
        // count.
        const auto n = static_cast<double>(last.blocks.size());
        last.blocks.push_back(block);
        last.maxHeight = std::max(last.maxHeight, height);
        last.centerY = (last.centerY * n + center) / (n + 1);
        continue;
      }
    }
    groups.push_back(PositionedLineGroup{{block}, center, height});
  }
  return groups;
}

std::string percentage(double fraction) {
  const double scaled = fraction * 100;
  // Positive infinity gives 100; negative infinity and NaN both give 0.
  if (!std::isfinite(scaled)) return scaled > 0 ? "100" : "0";
  // Clamping before rounding keeps huge values within the range of long. The margin of one on each
  // side leaves the final clamp to settle the ends; 0.125 gives 12.5 and rounds to 13.
  const long value = std::lround(std::clamp(scaled, -1.0, 101.0));
  return std::to_string(std::clamp(value, 0L, 100L));
}

std::string lineGroupLine(std::size_t number, const PositionedLineGroup& group) {
  // Sorted again on a copy, because within a band the reading order may put a slightly higher
  // block before one further left.
  auto blocks = group.blocks;
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const PositionedTextBlock& a, const PositionedTextBlock& b) { return a.left < b.left; });
  std::string line = "- Line group " + std::to_string(number) + " " + bandTop({&group}) + ": ";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) line += " | ";
    line += bounds("left", blocks[i].left, blocks[i].right) + " " + blocks[i].value;
  }
  return line;
}

std::string pdfLayoutEvidence(std::vector<PositionedTextBlock> lines) {
  lines = finiteBlocks(std::move(lines));
  sortInReadingOrder(lines);
  std::string evidence;
  std::size_t kept = 0;
  for (const auto& group : groupIntoBands(lines)) {
    // A band of one line says nothing about what sits side by side. It uses up neither a number
    // nor a place under the limit.
    if (group.blocks.size() < 2) continue;
    if (kept == PDF_GROUP_LIMIT) break;
    evidence += '\n';
    evidence += lineGroupLine(++kept, group);
  }
  if (kept == 0) return {};
  return "Positioned PDF line groups (percentage bounds from the page's top-left; items in one group share a "
         "horizontal band and retain their left-to-right relationship):" +
         evidence;
}

std::string recognitionLayoutEvidence(std::vector<PositionedTextBlock> paragraphs) {
  paragraphs = finiteBlocks(std::move(paragraphs));
  std::erase_if(paragraphs, [](const PositionedTextBlock& b) { return b.value.empty(); });
  if (paragraphs.empty()) return {};
  sortInReadingOrder(paragraphs);
  const auto groups = groupIntoBands(paragraphs);
  const auto anchor = marginAnchor(groups);
  std::vector<std::vector<std::size_t>> candidates;  // group indexes
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // The first band always opens a block, so back() below has something to refer to even without
    // an anchor. With the anchor at 0.054, bands at 0.05, 0.30, 0.052 and 0.06 form the blocks {1,
    // 2}, {3} and {4}.
    const bool opens = i == 0 || (anchor && std::abs(leftEdge(groups[i]) - *anchor) <= kAnchorReach);
    if (opens) candidates.emplace_back();
    candidates.back().push_back(i);
  }
  std::string section =
      "Positioned OCR line groups (percentage bounds from the image's top-left; items in one group occupy the "
      "same horizontal band but are not automatically one semantic row; text is a short anchor and the full "
      "transcript is supplied separately):";
  for (std::size_t n = 0; n < candidates.size(); ++n) {
    std::vector<const PositionedLineGroup*> members;
    // These pointers stay valid because the groups are not changed after this point.
    for (auto index : candidates[n]) members.push_back(&groups[index]);
    section += "\n- Candidate block " + std::to_string(n + 1) + " " + bandTop(members) + ":";
    // Line group numbers run on across candidate blocks and do not restart in each.
    for (auto index : candidates[n]) section += "\n  " + lineGroupLine(index + 1, groups[index]);
  }
  return "Structured document layout:\n\n" + section;
}

}  // namespace vorla::desktop
