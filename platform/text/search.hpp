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

// The first occurrence starting at or after UTF-16 index `from`, ignoring case and diacritics,
// with no locale: each code point is decomposed (NFD), its marks (categories Mn, Mc, Me) are
// dropped and the rest is simply case folded, on both sides; the dotless i counts as an i (its
// missing dot is an accent as the dot of İ is). Canonically equivalent texts (composed or
// decomposed) therefore meet. Positions are UTF-16 units of the original text; a match covers
// whole code points of it, with the marks that follow its last one. A needle that folds to
// nothing (empty, or marks only) is never found.
std::optional<Utf16Range> findIgnoringCaseAndDiacritics(std::string_view text, std::string_view needle,
                                                        std::size_t from = 0);

// Whether findIgnoringCaseAndDiacritics finds the needle: the test of a search a person types.
bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view needle);

// The words of a query: split at every character of the Unicode White_Space property (line
// breaks and U+0085 included), empty words dropped.
std::vector<std::string> splitAtUnicodeWhiteSpace(std::string_view text);

}  // namespace platform
