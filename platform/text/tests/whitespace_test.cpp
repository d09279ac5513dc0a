/*
 * Checks which code points count as whitespace and what isBlank and the trim functions make of
 * them at the ends of a text. The expected set is written out once as code point ranges; the first
 * test uses it in both directions, so an extra member fails as surely as a lost one. The second
 * test runs a table of texts, each with its blank flag and its three trimmed forms.
 */
#include "platform/text/whitespace.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/text/code_points.hpp"

namespace {

std::string utf8(char32_t codePoint) {
  std::string out;
  platform::appendUtf8(out, codePoint);
  return out;
}

// Holds 28 code points: 5 + 5 + 11 from the ranges and 7 single ones. The no-break spaces U+00A0,
// U+2007 and U+202F are in it.
const std::set<char32_t>& whitespaceSet() {
  static const std::set<char32_t> set = [] {
    std::set<char32_t> s;
    for (char32_t c = 0x09; c <= 0x0D; ++c) s.insert(c);
    for (char32_t c = 0x1C; c <= 0x20; ++c) s.insert(c);
    for (char32_t c = 0x2000; c <= 0x200A; ++c) s.insert(c);
    for (char32_t c : {0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) s.insert(c);
    return s;
  }();
  return set;
}

TEST(Whitespace, ExactlyTheDefinedSet) {
  for (char32_t c : whitespaceSet()) {
    EXPECT_TRUE(platform::isWhitespace(c)) << std::hex << static_cast<unsigned>(c);
    EXPECT_TRUE(platform::isBlank(utf8(c))) << std::hex << static_cast<unsigned>(c);
  }
  // Every other code point of the basic plane and a few astral ones are not whitespace.
  for (char32_t c = 0; c < 0x10000; ++c) {
    // This range takes in the surrogates, so the raw value is tested without encoding it as UTF-8.
    if (whitespaceSet().count(c) == 0) {
      ASSERT_FALSE(platform::isWhitespace(c)) << std::hex << static_cast<unsigned>(c);
    }
  }
  // U+0085 has Unicode's White_Space property yet is not whitespace here; U+200B, U+2060 and
  // U+FEFF are invisible but are no spaces either.
  for (char32_t c : {0x85, 0x200B, 0x2060, 0xFEFF, 0x180E, 0x1F600}) {
    EXPECT_FALSE(platform::isWhitespace(c)) << std::hex << static_cast<unsigned>(c);
    EXPECT_FALSE(platform::isBlank(utf8(c))) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Whitespace, BlankAndTrim) {
  const std::string nbsp = utf8(0xA0);
  const std::string ideographic = utf8(0x3000);
  const std::string zeroWidth = utf8(0x200B);
  struct Case {
    std::string text;
    bool blank;
    std::string trimmed, trimmedStart, trimmedEnd;
  } cases[] = {
      {"", true, "", "", ""},
      {" \t\r\n", true, "", "", ""},
      {nbsp + ideographic + "\x1C", true, "", "", ""},
      {"abc", false, "abc", "abc", "abc"},
      {" a b ", false, "a b", "a b ", " a b"},
      {ideographic + "x" + nbsp, false, "x", "x" + nbsp, ideographic + "x"},
      {zeroWidth, false, zeroWidth, zeroWidth, zeroWidth},
      {" " + zeroWidth + " ", false, zeroWidth, zeroWidth + " ", " " + zeroWidth},
      {"\x85", false, "\x85", "\x85", "\x85"},  // a lone ill-formed byte stays
      {utf8(0x85) + "a" + utf8(0x85), false, utf8(0x85) + "a" + utf8(0x85), utf8(0x85) + "a" + utf8(0x85),
       utf8(0x85) + "a" + utf8(0x85)},
      {" \xF0\x9F\x98\x80 ", false, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80 ", " \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::isBlank(c.text), c.blank) << c.text;
    EXPECT_EQ(platform::trim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(platform::trimStart(c.text), c.trimmedStart) << c.text;
    EXPECT_EQ(platform::trimEnd(c.text), c.trimmedEnd) << c.text;
  }
}

}  // namespace
