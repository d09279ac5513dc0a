#pragma once
// One word as it is stored and as it is typed, written another way: composed and decomposed,
// with and without accents, in other case, Turkish i's, CJK and right-to-left scripts. Every
// search a person types into runs this one table.

#include <string>
#include <vector>

namespace platform::testing {

struct SearchSpelling {
  const char* name;
  std::string stored;
  std::string typed;
  bool found;
  // Where the match lies in `stored`, in UTF-16 units (meaningful when found).
  std::size_t start = 0;
  std::size_t end = 0;
};

inline const std::vector<SearchSpelling>& searchSpellings() {
  static const std::vector<SearchSpelling> spellings = {
      {"decomposed stored, composed typed", "Cafe\u0301 au lait", "caf\u00E9", true, 0, 5},
      {"composed stored, decomposed typed", "Un caf\u00E9 noir", "CAFE\u0301", true, 3, 7},
      {"accent stored, none typed", "a na\u00EFve plan", "naive", true, 2, 7},
      {"accent typed, none stored", "NAIVE plans", "na\u00EFve", true, 0, 5},
      {"case only", "Hello WORLD", "world", true, 6, 11},
      {"capital dotted I stored", "\u0130stanbul trip", "istanbul", true, 0, 8},
      {"dotless i stored", "\u0131\u015F\u0131k", "isik", true, 0, 4},
      {"dotless i typed, capital I stored", "IŞIK", "\u0131\u015F\u0131k", true, 0, 4},
      {"CJK", "\u6771\u4EAC\u30BF\u30EF\u30FC\u3078", "\u30BF\u30EF\u30FC", true, 2, 5},
      {"CJK compatibility ideograph", "\uF900\u5B57", "\u8C48", true, 0, 1},
      {"Hangul syllables and their jamo", "\uD55C\uAD6D\uC5B4", "\u1112\u1161\u11AB\u1100\u116E\u11A8", true, 0, 2},
      {"Arabic with vowel marks stored", "\u0645\u064E\u0631\u0652\u062D\u064E\u0628\u064B\u0627 \u0628\u0643",
       "\u0645\u0631\u062D\u0628\u0627", true, 0, 9},
      {"Hebrew with points stored", "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD", "\u05E9\u05DC\u05D5\u05DD", true, 0, 7},
      {"another word", "Hello there", "help", false},
      {"more letters than stored", "cafe", "caf\u00E9s", false},
      {"sharp s is no ss", "Stra\u00DFe", "strasse", false},
  };
  return spellings;
}

}  // namespace platform::testing
