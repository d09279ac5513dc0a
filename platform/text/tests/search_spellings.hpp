#pragma once
// One word as it is stored and as it is typed, written another way: composed and decomposed,
// with and without accents, in other case (the sharp s as ss), Turkish i's, CJK and right-to-left
// scripts; and words of scripts whose marks are part of the spelling (Devanagari and Thai vowel
// signs, Thai tone marks, kana voicing marks), which another word must not find. Every search a
// person types into runs this one table.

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
      {"accented Greek stored", "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1", "\u03BA\u03B1\u03BB\u03B7\u03BC\u03B5\u03C1\u03B1",
       true, 0, 8},
      {"Cyrillic yo stored, ye typed", "\u0451\u043B\u043A\u0430", "\u0415\u041B\u041A\u0410", true, 0, 4},
      {"sharp s typed as ss", "Stra\u00DFe", "strasse", true, 0, 6},
      {"sharp s typed in capitals", "Die Stra\u00DFe", "STRASSE", true, 4, 10},
      {"ss stored, sharp s typed", "STRASSE", "stra\u00DFe", true, 0, 7},
      // Hindi: "काम" (work) is no "कम" (less), whichever is stored.
      {"Devanagari word with its vowel sign", "\u0906\u091C \u0915\u093E\u092E", "\u0915\u093E\u092E", true, 3, 6},
      {"Devanagari vowel sign typed, none stored", "\u092F\u0939 \u0915\u092E \u0939\u0948", "\u0915\u093E\u092E", false},
      {"Devanagari vowel sign stored, none typed", "\u0906\u091C \u0915\u093E\u092E", "\u0915\u092E", false},
      {"Devanagari nukta composed stored, decomposed typed", "\u0958\u093F\u0932\u093E",
       "\u0915\u093C\u093F\u0932\u093E", true, 0, 4},
      // Thai: "ข้าว" (rice) is no "ขาว" (white), "ดี" (good) no "ดู" (look).
      {"Thai word with its tone mark", "\u0E01\u0E34\u0E19\u0E02\u0E49\u0E32\u0E27", "\u0E02\u0E49\u0E32\u0E27", true, 3,
       7},
      {"Thai tone mark stored, none typed", "\u0E02\u0E49\u0E32\u0E27", "\u0E02\u0E32\u0E27", false},
      {"Thai tone mark typed, none stored", "\u0E02\u0E32\u0E27", "\u0E02\u0E49\u0E32\u0E27", false},
      {"Thai other vowel sign", "\u0E14\u0E39", "\u0E14\u0E35", false},
      // Japanese: "がっこう" (school) is no "かっこう" (cuckoo); composed and decomposed meet.
      {"kana voicing mark stored, none typed", "\u304C\u3063\u3053\u3046", "\u304B\u3063\u3053\u3046", false},
      {"kana voicing mark decomposed stored, composed typed", "\u304B\u3099\u3063\u3053\u3046", "\u304C", true, 0, 2},
  };
  return spellings;
}

}  // namespace platform::testing
