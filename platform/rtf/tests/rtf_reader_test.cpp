/*
 * Checks rtfToPlainText from the outside, with small documents and the exact text each must give,
 * and with input it must refuse.
 */
#include "platform/rtf/rtf_reader.hpp"

#include <gtest/gtest.h>

namespace platform::rtf_reader_test {
namespace {

TEST(RtfReader, TextOfADocument) {
  // The byte E9 is decoded through windows-1252, while 239 is the code unit itself and its "?" is
  // dropped as the fallback.
  EXPECT_EQ(rtfToPlainText("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Helvetica;}}\\f0 Caf\\'e9 na\\u239?ve\\par Two}"),
            "Caf\u00E9 na\u00EFve\nTwo");
  struct Case {
    const char* rtf;
    const char* text;
  };
  // The surrogate cases come as a pair: two halves in a row join into one character, and a lone
  // high half becomes U+FFFD.
  for (const auto& c : {
           Case{"{\\rtf1{\\colortbl;\\red0;}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}A\\tab B\\line C}", "A\tB\nC"},
           Case{"{\\rtf1{\\*\\generator Writer;}\\{x\\}\\\\ \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet}",
                "{x}\\ \u2014\u2013\u2018\u2019\u201C\u201D\u2022"},
           Case{"{\\rtf1 \\u-10179?\\u-8704?!}", "\U0001F600!"},
           Case{"{\\rtf1 \\u-10179?x}", "\uFFFDx"},
           Case{"{\\rtf1\\uc2 \\u233\\'e9\\'e9z}", "\u00E9z"},
           Case{"{\\rtf1\\ansicpg1251 \\'c0}", "\u0410"},
           Case{"{\\rtf1 {\\pict 0102}a\r\nb}", "ab"},
           // A fallback the writer left out at the end of a group takes nothing after it.
           Case{"{\\rtf1 {\\b \\u233}x{\\i \\u233}{y}}", "\u00E9x\u00E9y"},
       }) {
    EXPECT_EQ(rtfToPlainText(c.rtf), std::optional<std::string>(c.text)) << c.rtf;
  }
}

TEST(RtfReader, RefusesOtherBytesAndDeepNesting) {
  EXPECT_EQ(rtfToPlainText("plain text"), std::nullopt);
  EXPECT_EQ(rtfToPlainText(""), std::nullopt);
  // Opens 100001 groups, so the depth limit stops the read long before the "x".
  std::string deep = "{\\rtf1 " + std::string(100000, '{') + "x";
  EXPECT_EQ(rtfToPlainText(deep), std::nullopt);
}

}  // namespace
}  // namespace platform::rtf_reader_test
