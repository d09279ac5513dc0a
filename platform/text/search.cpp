#include "platform/text/search.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "platform/text/code_points.hpp"

namespace platform {
namespace {

struct FoldedText {
  std::vector<char32_t> codePoints;
  std::vector<std::size_t> utf16Starts;  // one more than codePoints: the end comes last
};

FoldedText fold(std::string_view text) {
  FoldedText folded;
  folded.codePoints.reserve(text.size());
  folded.utf16Starts.reserve(text.size() + 1);
  std::size_t units = 0;
  forEachCodePoint(text, [&](const DecodedCodePoint& decoded, std::size_t) {
    folded.codePoints.push_back(static_cast<char32_t>(u_foldCase(static_cast<UChar32>(decoded.value), U_FOLD_CASE_DEFAULT)));
    folded.utf16Starts.push_back(units);
    units += decoded.utf16Units();
  });
  folded.utf16Starts.push_back(units);
  return folded;
}

// Index of the first code point starting at or after UTF-16 index `from`.
std::size_t firstCodePointAtOrAfter(const FoldedText& text, std::size_t from) {
  return static_cast<std::size_t>(
      std::lower_bound(text.utf16Starts.begin(), text.utf16Starts.end(), from) - text.utf16Starts.begin());
}

std::optional<Utf16Range> findFrom(const FoldedText& text, const FoldedText& needle, std::size_t fromCodePoint) {
  auto begin = text.codePoints.begin() + static_cast<std::ptrdiff_t>(fromCodePoint);
  auto found = std::search(begin, text.codePoints.end(), needle.codePoints.begin(), needle.codePoints.end());
  if (found == text.codePoints.end() && !needle.codePoints.empty()) return std::nullopt;
  auto first = static_cast<std::size_t>(found - text.codePoints.begin());
  return Utf16Range{text.utf16Starts[first], text.utf16Starts[first + needle.codePoints.size()]};
}

}  // namespace

std::optional<Utf16Range> findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
  FoldedText foldedText = fold(text);
  if (from > foldedText.utf16Starts.back()) return std::nullopt;
  if (needle.empty()) return Utf16Range{from, from};
  return findFrom(foldedText, fold(needle), firstCodePointAtOrAfter(foldedText, from));
}

std::vector<Utf16Range> findAllIgnoringCase(std::string_view text, std::string_view needle) {
  std::vector<Utf16Range> ranges;
  if (needle.empty()) return ranges;
  FoldedText foldedText = fold(text);
  FoldedText foldedNeedle = fold(needle);
  std::size_t fromCodePoint = 0;
  while (auto range = findFrom(foldedText, foldedNeedle, fromCodePoint)) {
    ranges.push_back(*range);
    fromCodePoint = firstCodePointAtOrAfter(foldedText, range->end);
  }
  return ranges;
}

bool containsIgnoringCase(std::string_view text, std::string_view needle) {
  return findIgnoringCase(text, needle).has_value();
}

}  // namespace platform
