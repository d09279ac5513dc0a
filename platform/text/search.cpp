#include "platform/text/search.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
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

bool isMark(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

// Whether the marks that follow a letter of `script` are its accents or its optional pointing,
// which the loose search ignores: Latin, Greek and Cyrillic accents, and the vowel points of
// Arabic and Hebrew, which are mostly left unwritten. Marks after no letter (a digit, a space,
// the text's start) go too. Elsewhere a mark is part of the spelling (the vowel signs of
// Devanagari and Thai, Thai tone marks, the voicing marks of kana) and is kept.
bool marksAreAccentsAfter(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  switch (uscript_getScript(c, &status)) {
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_ARABIC:
    case USCRIPT_HEBREW:
      return true;
    default:
      return false;
  }
}

const icu::Normalizer2* nfdInstance() {
  UErrorCode status = U_ZERO_ERROR;
  static const icu::Normalizer2* const nfd = icu::Normalizer2::getNFDInstance(status);
  return nfd;
}

// The loose form of a text, one code point after another: each decomposed (NFD), fully case
// folded (ß as ss, the ligature ﬁ as fi), decomposed again, without the marks that are accents
// (marksAreAccentsAfter the letter they follow); the dotless ı is an i (its missing dot is an
// accent as the dot of İ is).
class LooseFolder {
 public:
  // Calls out(char32_t) for each code point of the loose form of `c`.
  template <class Out>
  void add(char32_t c, Out&& out) {
    if (c < 0x80) {
      accents_ = true;
      out(c >= U'A' && c <= U'Z' ? c + 32 : c);
      return;
    }
    if (c == 0x0131) {
      accents_ = true;
      out(U'i');
      return;
    }
    forEachPart(static_cast<UChar32>(c), [&](UChar32 part) {
      if (isMark(part)) {
        if (!accents_) out(static_cast<char32_t>(part));
        return;
      }
      UChar source[2];
      int32_t length = 0;
      U16_APPEND_UNSAFE(source, length, part);
      UChar folded[16];
      UErrorCode status = U_ZERO_ERROR;
      const int32_t n = u_strFoldCase(folded, 16, source, length, U_FOLD_CASE_DEFAULT, &status);
      if (U_FAILURE(status)) {
        base(part, out);
        return;
      }
      for (int32_t i = 0; i < n;) {
        UChar32 each = 0;
        U16_NEXT_UNSAFE(folded, i, each);
        forEachPart(each, [&](UChar32 piece) {
          if (!isMark(piece)) {
            base(piece, out);
          } else if (!accents_) {
            out(static_cast<char32_t>(piece));
          }
        });
      }
    });
  }

 private:
  template <class Out>
  void base(UChar32 c, Out& out) {
    accents_ = c < 0x80 || marksAreAccentsAfter(c);
    out(static_cast<char32_t>(c));
  }
  // Calls fn for each code point of the canonical decomposition of `c` (c itself when none).
  template <class Fn>
  static void forEachPart(UChar32 c, Fn&& fn) {
    icu::UnicodeString decomposition;
    const icu::Normalizer2* nfd = nfdInstance();
    if (nfd == nullptr || !nfd->getDecomposition(c, decomposition)) {
      fn(c);
      return;
    }
    for (int32_t i = 0; i < decomposition.length();) {
      const UChar32 part = decomposition.char32At(i);
      fn(part);
      i += U16_LENGTH(part);
    }
  }

  // Whether marks from here on are accents: they are after no letter yet.
  bool accents_ = true;
};

// The loose form, each folded code point knowing the original code point it came from.
struct LooseText {
  std::vector<char32_t> codePoints;
  std::vector<std::size_t> origin;
  std::vector<std::size_t> utf16Starts;  // per original code point, then the end
  // Per original code point: whether it is a mark, or its loose form is empty.
  std::vector<bool> endsNoMatch;
};

LooseText looseFold(std::string_view text) {
  LooseText loose;
  LooseFolder folder;
  std::size_t units = 0;
  forEachCodePoint(text, [&](const DecodedCodePoint& decoded, std::size_t) {
    const std::size_t index = loose.utf16Starts.size();
    loose.utf16Starts.push_back(units);
    units += decoded.utf16Units();
    const std::size_t before = loose.codePoints.size();
    folder.add(decoded.value, [&](char32_t c) {
      loose.codePoints.push_back(c);
      loose.origin.push_back(index);
    });
    const auto first = static_cast<UChar32>(decoded.value);
    icu::UnicodeString decomposition;
    const icu::Normalizer2* nfd = nfdInstance();
    const UChar32 lead = nfd != nullptr && nfd->getDecomposition(first, decomposition) ? decomposition.char32At(0) : first;
    loose.endsNoMatch.push_back(loose.codePoints.size() == before || isMark(lead));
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
  // The marks after the last code point matched belong to it.
  std::size_t end = loose.origin[first + word.codePoints.size() - 1] + 1;
  while (end < loose.endsNoMatch.size() && loose.endsNoMatch[end]) ++end;
  return Utf16Range{loose.utf16Starts[loose.origin[first]], loose.utf16Starts[end]};
}

bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view needle) {
  return looseFormContains(looseSearchForm(text), looseSearchForm(needle));
}

std::string looseSearchForm(std::string_view text) {
  std::string form;
  form.reserve(text.size());
  LooseFolder folder;
  const auto append = [&](char32_t c) { appendUtf8(form, c); };
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
      folder.add(byte, [&](char32_t c) { form.push_back(static_cast<char>(c)); });
      ++offset;
      continue;
    }
    const DecodedCodePoint decoded = decodeCodePoint(text, offset);
    folder.add(decoded.value, append);
    offset += decoded.byteLength;
  }
  return form;
}

bool looseFormContains(std::string_view form, std::string_view needleForm) {
  return !needleForm.empty() && form.find(needleForm) != std::string_view::npos;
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
