#pragma once
// Case-insensitive search with positions in UTF-16 units of the text as given, so that a
// caller can highlight or cut the original. Code points are compared after Unicode simple
// case folding, one for one ("Σ", "σ" and "ς" meet; "ß" does not match "ss").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Utf16Range {
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive
  bool operator==(const Utf16Range&) const = default;
};

// The first occurrence starting at or after UTF-16 index `from`. An empty needle is found at
// `from` (when `from` is within the text).
std::optional<Utf16Range> findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from = 0);

// Every non-overlapping occurrence, in order; none for an empty needle.
std::vector<Utf16Range> findAllIgnoringCase(std::string_view text, std::string_view needle);

bool containsIgnoringCase(std::string_view text, std::string_view needle);

// The first occurrence starting at or after UTF-16 index `from`, ignoring case and accents,
// with no locale. Both sides are compared in their loose form (looseSearchForm): each code point
// decomposed (NFD), fully case folded ("ß" meets "ss", "ﬁ" meets "fi", "Σ", "σ" and "ς" meet),
// and without its accents: the marks that follow a Latin, Greek or Cyrillic letter (or no letter
// at all), and the vowel points of Arabic and Hebrew, mostly left unwritten. Marks that are part
// of the spelling stay: the vowel signs of Devanagari and other Indic scripts, Thai vowels and
// tone marks, the voicing marks of kana ("काम" does not meet "कम", nor "ดี" "ดู"). The dotless i
// counts as an i (its missing dot is an accent as the dot of İ is). Canonically equivalent texts
// (composed or decomposed) therefore meet. Positions are UTF-16 units of the original text; a
// match covers whole code points of it, with the marks that follow its last one. A needle that
// folds to nothing (empty, or accents only) is never found.
std::optional<Utf16Range> findIgnoringCaseAndDiacritics(std::string_view text, std::string_view needle,
                                                        std::size_t from = 0);

// Whether findIgnoringCaseAndDiacritics finds the needle: the test of a search a person types.
bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view needle);

// The loose form of a text, in UTF-8: what findIgnoringCaseAndDiacritics compares. A text
// searched again and again keeps its form, made once, and a query's words are made theirs once:
// looseFormContains(looseSearchForm(text), looseSearchForm(word)) is
// containsIgnoringCaseAndDiacritics(text, word) at the cost of a plain substring search.
std::string looseSearchForm(std::string_view text);

// Whether a text's loose form holds a needle's; never for an empty needle form.
bool looseFormContains(std::string_view form, std::string_view needleForm);

// The words of a query: split at every character of the Unicode White_Space property (line
// breaks and U+0085 included), empty words dropped.
std::vector<std::string> splitAtUnicodeWhiteSpace(std::string_view text);

}  // namespace platform
