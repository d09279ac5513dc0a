#include "platform/text/search.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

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

// The text decomposed, without marks and folded, each folded code point knowing the original
// code point it came from.
struct LooseText {
  std::vector<char32_t> codePoints;
  std::vector<std::size_t> origin;
  std::vector<std::size_t> utf16Starts;  // per original code point, then the end
  std::vector<bool> foldsToNothing;      // per original code point
};

bool isMark(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

LooseText looseFold(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  LooseText loose;
  std::size_t units = 0;
  forEachCodePoint(text, [&](const DecodedCodePoint& decoded, std::size_t) {
    const std::size_t index = loose.utf16Starts.size();
    loose.utf16Starts.push_back(units);
    units += decoded.utf16Units();
    const std::size_t before = loose.codePoints.size();
    auto add = [&](UChar32 c) {
      if (isMark(c)) return;
      if (c == 0x0131) c = u'i';  // ı: decomposes to nothing, yet is an i without its dot
      loose.codePoints.push_back(static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)));
      loose.origin.push_back(index);
    };
    icu::UnicodeString decomposition;
    const auto c = static_cast<UChar32>(decoded.value);
    if (U_SUCCESS(status) && nfd->getDecomposition(c, decomposition)) {
      for (int32_t i = 0; i < decomposition.length();) {
        const UChar32 part = decomposition.char32At(i);
        add(part);
        i += U16_LENGTH(part);
      }
    } else {
      add(c);
    }
    loose.foldsToNothing.push_back(loose.codePoints.size() == before);
  });
  loose.utf16Starts.push_back(units);
  return loose;
}

}  // namespace

std::optional<Utf16Range> findIgnoringCaseAndDiacritics(std::string_view text, std::string_view needle,
                                                        std::size_t from) {
  const LooseText loose = looseFold(text);
  const LooseText word = looseFold(needle);
  if (word.codePoints.empty() || from > loose.utf16Starts.back()) return std::nullopt;
  const auto firstOriginal = static_cast<std::size_t>(
      std::lower_bound(loose.utf16Starts.begin(), loose.utf16Starts.end(), from) - loose.utf16Starts.begin());
  const auto begin = std::lower_bound(loose.origin.begin(), loose.origin.end(), firstOriginal) - loose.origin.begin();
  const auto found = std::search(loose.codePoints.begin() + begin, loose.codePoints.end(), word.codePoints.begin(),
                                 word.codePoints.end());
  if (found == loose.codePoints.end()) return std::nullopt;
  const auto first = static_cast<std::size_t>(found - loose.codePoints.begin());
  std::size_t end = loose.origin[first + word.codePoints.size() - 1] + 1;
  while (end < loose.foldsToNothing.size() && loose.foldsToNothing[end]) ++end;
  return Utf16Range{loose.utf16Starts[loose.origin[first]], loose.utf16Starts[end]};
}

bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view needle) {
  return findIgnoringCaseAndDiacritics(text, needle).has_value();
}

std::vector<std::string> splitAtUnicodeWhiteSpace(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  forEachCodePoint(text, [&](const DecodedCodePoint& decoded, std::size_t offset) {
    if (u_isUWhiteSpace(static_cast<UChar32>(decoded.value))) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(text.substr(offset, decoded.byteLength));
    }
  });
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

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
