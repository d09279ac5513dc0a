#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text/search.hpp"
#include "platform/text/tests/search_spellings.hpp"

namespace platform::loose_search_test {
namespace {

TEST(LooseSearch, IgnoresCaseAndDiacriticsWithPositionsOfTheOriginal) {
  struct Case {
    std::string text, needle;
    std::size_t from;
    std::optional<Utf16Range> found;
  };
  const std::vector<Case> cases = {
      {"Café crème", "cafe", 0, Utf16Range{0, 4}},
      {"Café crème", "CREME", 0, Utf16Range{5, 10}},
      {"CAFE", "café", 0, Utf16Range{0, 4}},
      // Decomposed text: the mark after the last letter belongs to the match.
      {"Cafe\u0301!", "cafe", 0, Utf16Range{0, 5}},
      {"x \xF0\x9D\x90\x80 na\u00EFve", "naive", 0, Utf16Range{5, 10}},  // after a surrogate pair
      {"aaa", "aa", 0, Utf16Range{0, 2}},
      {"aaa", "aa", 2, std::nullopt},
      {"abc", "c", 3, std::nullopt},
      {"abc", "", 0, std::nullopt},
      {"abc\u0301", "\u0301", 0, std::nullopt},     // a needle of marks folds to nothing
      {"Stra\u00DFe", "strasse", 0, Utf16Range{0, 6}},  // full case folding
      {"Stra\u00DFe", "stras", 0, Utf16Range{0, 5}},    // part of what ß folds to: the ß
      // A vowel sign kept in the comparison still belongs to the match of its letter.
      {"\u0906\u091C \u0915\u093E\u092E", "\u0915", 0, Utf16Range{3, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.needle);
    EXPECT_EQ(findIgnoringCaseAndDiacritics(c.text, c.needle, c.from), c.found);
  }
}

// The same word written another way is found, and the range is where it stands in the stored
// text as it is shown.
TEST(LooseSearch, FindsTheSameWordWrittenAnotherWay) {
  for (const auto& spelling : testing::searchSpellings()) {
    SCOPED_TRACE(spelling.name);
    EXPECT_EQ(containsIgnoringCaseAndDiacritics(spelling.stored, spelling.typed), spelling.found);
    const auto range = findIgnoringCaseAndDiacritics(spelling.stored, spelling.typed);
    if (spelling.found) {
      EXPECT_EQ(range, (Utf16Range{spelling.start, spelling.end}));
    } else {
      EXPECT_EQ(range, std::nullopt);
    }
  }
}

TEST(LooseSearch, WordsSplitAtEveryUnicodeWhiteSpace) {
  EXPECT_EQ(splitAtUnicodeWhiteSpace("  one\u00A0two\n\u0085three\u3000 "),
            (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_TRUE(splitAtUnicodeWhiteSpace(" \t\u2028").empty());
  EXPECT_EQ(splitAtUnicodeWhiteSpace("a\u200Bb"), (std::vector<std::string>{"a\u200Bb"}));
}

}  // namespace
}  // namespace platform::loose_search_test
