#include "platform/text/utf16.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/errors.hpp"

namespace {

using platform::utf16Length;

// "a😀b": the emoji is a surrogate pair in UTF-16 (units 1 and 2), four bytes in UTF-8.
const std::string kEmojiText = "a\xF0\x9F\x98\x80" "b";

TEST(Utf16, LengthCountsCodeUnits) {
  struct Case {
    std::string text;
    std::size_t units;
  } cases[] = {
      {"", 0},
      {"hello", 5},
      {"\xC3\xA9", 1},                        // é
      {"\xE2\x82\xAC", 1},                    // €
      {"\xF0\x9F\x98\x80", 2},                // 😀
      {kEmojiText, 4},
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 4},  // 👍🏽: two astral code points
      {"\xFF", 1},                            // ill-formed byte reads as one U+FFFD
      {"\xE2\x82", 1},                        // truncated sequence: one maximal subpart
      {"\xED\xA0\x80", 3},                    // encoded surrogate: three ill-formed bytes
  };
  for (const auto& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

TEST(Utf16, Validation) {
  EXPECT_TRUE(platform::isValidUtf8(""));
  EXPECT_TRUE(platform::isValidUtf8(kEmojiText));
  EXPECT_TRUE(platform::isValidUtf8("\xF4\x8F\xBF\xBF"));      // U+10FFFF
  EXPECT_FALSE(platform::isValidUtf8("\xF4\x90\x80\x80"));     // above U+10FFFF
  EXPECT_FALSE(platform::isValidUtf8("\xC0\xAF"));             // overlong "/"
  EXPECT_FALSE(platform::isValidUtf8("\xED\xA0\x80"));         // surrogate
  EXPECT_FALSE(platform::isValidUtf8("abc\xF0\x9F\x98"));      // cut short
  EXPECT_FALSE(platform::isValidUtf8("\x80"));                 // stray continuation
}

TEST(Utf16, LenientDecodingReplacesEachMaximalSubpart) {
  EXPECT_EQ(platform::toValidUtf8(kEmojiText), kEmojiText);
  EXPECT_EQ(platform::toValidUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(platform::toValidUtf8("a\xF0\x9F\x98" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(platform::toValidUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(platform::toUtf16("a\xFF"), u"a\uFFFD");
  EXPECT_THROW(platform::toUtf16Strict("a\xFF"), platform::CharacterCodingError);
}

TEST(Utf16, ConvertsBothWays) {
  EXPECT_EQ(platform::toUtf16(kEmojiText), u"a\U0001F600b");
  EXPECT_EQ(platform::toUtf16Strict(kEmojiText), u"a\U0001F600b");
  EXPECT_EQ(platform::fromUtf16(u"a\U0001F600b"), kEmojiText);
  EXPECT_EQ(platform::fromUtf16Strict(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");

  std::u16string loneLead = u"x";
  loneLead.push_back(char16_t(0xD83D));
  std::u16string loneTrail(1, char16_t(0xDE00));
  loneTrail += u"y";
  EXPECT_EQ(platform::fromUtf16(loneLead), "x\xEF\xBF\xBD");
  EXPECT_EQ(platform::fromUtf16(loneTrail), "\xEF\xBF\xBDy");
  EXPECT_THROW(platform::fromUtf16Strict(loneLead), platform::CharacterCodingError);
  EXPECT_THROW(platform::fromUtf16Strict(loneTrail), platform::CharacterCodingError);
}

TEST(Utf16, IndexAndByteOffsetConversion) {
  // Units: a=0, 😀=1..2, b=3, end=4. Bytes: a=0, 😀=1..4, b=5, end=6.
  EXPECT_EQ(platform::utf8OffsetOfUtf16Index(kEmojiText, 0), 0u);
  EXPECT_EQ(platform::utf8OffsetOfUtf16Index(kEmojiText, 1), 1u);
  EXPECT_EQ(platform::utf8OffsetOfUtf16Index(kEmojiText, 2), std::nullopt);  // inside the pair
  EXPECT_EQ(platform::utf8OffsetOfUtf16Index(kEmojiText, 3), 5u);
  EXPECT_EQ(platform::utf8OffsetOfUtf16Index(kEmojiText, 4), 6u);
  EXPECT_EQ(platform::utf8OffsetOfUtf16Index(kEmojiText, 5), std::nullopt);

  EXPECT_EQ(platform::utf16IndexOfUtf8Offset(kEmojiText, 0), 0u);
  EXPECT_EQ(platform::utf16IndexOfUtf8Offset(kEmojiText, 1), 1u);
  EXPECT_EQ(platform::utf16IndexOfUtf8Offset(kEmojiText, 2), std::nullopt);  // inside the code point
  EXPECT_EQ(platform::utf16IndexOfUtf8Offset(kEmojiText, 5), 3u);
  EXPECT_EQ(platform::utf16IndexOfUtf8Offset(kEmojiText, 6), 4u);
  EXPECT_EQ(platform::utf16IndexOfUtf8Offset(kEmojiText, 7), std::nullopt);
}

TEST(Utf16, CursorAgreesWithOneShotConversionsInAnyOrder) {
  // Each length of character, a surrogate pair, an encoded surrogate and a cut emoji.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC" + kEmojiText + "\xED\xA0\x80\xF0\x9F" "z\xF0\x9F\x98\x80";
  const std::size_t last = text.size() + 2;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i <= last; ++i) order.push_back(i);
  // Ascending, then jumping back and forth.
  for (std::size_t i = 0; i <= last; ++i) order.push_back((i * 7) % (last + 1));
  platform::Utf16Cursor cursor(text);
  for (std::size_t at : order) {
    ASSERT_EQ(cursor.utf8OffsetOf(at), platform::utf8OffsetOfUtf16Index(text, at)) << at;
    ASSERT_EQ(cursor.utf16IndexOf(at), platform::utf16IndexOfUtf8Offset(text, at)) << at;
  }
}

TEST(Utf16, SubstringBehavesLikeUtf16Substring) {
  const std::string text = "h\xC3\xA9llo";  // héllo
  EXPECT_EQ(platform::substringUtf16(text, 0, 0), "");
  EXPECT_EQ(platform::substringUtf16(text, 1, 2), "\xC3\xA9");
  EXPECT_EQ(platform::substringUtf16(text, 1), "\xC3\xA9llo");
  EXPECT_EQ(platform::substringUtf16(text, 5, 5), "");
  EXPECT_EQ(platform::substringUtf16(kEmojiText, 1, 3), "\xF0\x9F\x98\x80");
  EXPECT_EQ(platform::substringUtf16(kEmojiText, 3), "b");
  EXPECT_THROW(platform::substringUtf16(text, 0, 6), platform::IllegalArgumentError);
  EXPECT_THROW(platform::substringUtf16(text, 3, 2), platform::IllegalArgumentError);
  EXPECT_THROW(platform::substringUtf16(text, 6), platform::IllegalArgumentError);
}

TEST(Utf16, SlicingNeverSplitsASurrogatePairSilently) {
  // Strict slicing refuses a boundary between the halves of a pair.
  EXPECT_THROW(platform::substringUtf16(kEmojiText, 0, 2), platform::IllegalArgumentError);
  EXPECT_THROW(platform::substringUtf16(kEmojiText, 2, 4), platform::IllegalArgumentError);
  EXPECT_THROW(platform::substringUtf16(kEmojiText, 2), platform::IllegalArgumentError);
  try {
    platform::substringUtf16(kEmojiText, 0, 2);
  } catch (const platform::IllegalArgumentError& e) {
    EXPECT_NE(std::string(e.what()).find("surrogate pair"), std::string::npos);
  }

  // Lenient slicing shows each cut half as U+FFFD, never as broken bytes.
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(platform::substringUtf16Lenient(kEmojiText, 0, 2), "a" + replacement);
  EXPECT_EQ(platform::substringUtf16Lenient(kEmojiText, 2, 4), replacement + "b");
  EXPECT_EQ(platform::substringUtf16Lenient(kEmojiText, 2, 2), "");
  EXPECT_EQ(platform::substringUtf16Lenient(kEmojiText, 1, 3), "\xF0\x9F\x98\x80");
  const std::string twoEmoji = "\xF0\x9F\x98\x80\xF0\x9F\x98\x81";
  EXPECT_EQ(platform::substringUtf16Lenient(twoEmoji, 1, 3), replacement + replacement);
  EXPECT_THROW(platform::substringUtf16Lenient(kEmojiText, 0, 5), platform::IllegalArgumentError);
  for (std::size_t start = 0; start <= 4; ++start) {
    for (std::size_t end = start; end <= 4; ++end) {
      EXPECT_TRUE(platform::isValidUtf8(platform::substringUtf16Lenient(kEmojiText, start, end)));
    }
  }
}

}  // namespace

namespace {

// On arbitrary bytes the UTF-8 measures agree with a UTF-16 conversion of the same text.
TEST(Utf16, AgreesWithConversionOnArbitraryBytes) {
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0xFF;
  };
  // Well-formed characters of each length, an encoded surrogate, a cut emoji, and random bytes.
  const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xF0\x9F"};
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) {
      unsigned pick = next() % 8;
      text += pick < 6 ? pieces[pick] : std::string(1, static_cast<char>(next()));
    }
    std::u16string utf16 = platform::toUtf16(text);
    ASSERT_EQ(platform::utf16Length(text), utf16.size());
    ASSERT_EQ(platform::fromUtf16(utf16), platform::toValidUtf8(text));
    for (std::size_t start = 0; start <= utf16.size(); ++start) {
      std::string lenient = platform::substringUtf16Lenient(text, start, utf16.size());
      ASSERT_EQ(platform::toUtf16(lenient), platform::toUtf16(platform::fromUtf16(utf16.substr(start))));
    }
  }
}

}  // namespace

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

TEST(CompareUtf16, OrdersByCodeUnits) {
  const std::string grin = "\xF0\x9F\x98\x80";       // U+1F600, units D83D DE00
  const std::string wideTilde = "\xEF\xBD\x9E";      // U+FF5E
  const std::string privateUse = "\xEE\x80\x80";     // U+E000
  const std::string hangul = "\xED\x9F\xBB";         // U+D7FB, just below the surrogates
  const std::string smile = "\xF0\x9F\x98\x81";      // U+1F601
  struct Case {
    std::string a, b;
    int expected;
  } cases[] = {
      // Byte order says the opposite for these: the emoji's surrogates come before U+E000.
      {grin, wideTilde, -1},
      {grin, privateUse, -1},
      {"x" + grin + "1", "x" + wideTilde, -1},
      // Elsewhere UTF-16 order is code point order.
      {hangul, grin, -1},
      {grin, smile, -1},
      {"abc", "abd", -1},
      {"ab", "abc", -1},
      {"", "", 0},
      {"", "a", -1},
      {"Z", "a", -1},
      {"\xC3\xA9", "e", 1},
      {grin + "a", grin + "a", 0},
      // An ill-formed byte counts as U+FFFD, like a lenient conversion.
      {"\xFF", "\xEF\xBF\xBD", 0},
      {"\xFF", grin, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(platform::compareUtf16(c.a, c.b)), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(sign(platform::compareUtf16(c.b, c.a)), -c.expected) << c.b << " / " << c.a;
  }
}

// On arbitrary mixes the order is that of the converted UTF-16 strings.
TEST(CompareUtf16, AgreesWithUtf16Strings) {
  const std::string pieces[] = {"a", "b", "\xC3\xA9", "\xEF\xBD\x9E", "\xEE\x80\x80", "\xF0\x9F\x98\x80",
                                "\xF0\x9F\x98\x81", "\xF4\x8F\xBF\xBF", "\xFF"};
  std::uint32_t state = 99;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % std::size(pieces);
  };
  for (int round = 0; round < 2000; ++round) {
    std::string a, b;
    for (int i = 0, n = static_cast<int>(next() % 5); i < n; ++i) a += pieces[next()];
    for (int i = 0, n = static_cast<int>(next() % 5); i < n; ++i) b += pieces[next()];
    const int expected = sign(platform::toUtf16(a).compare(platform::toUtf16(b)));
    ASSERT_EQ(sign(platform::compareUtf16(a, b)), expected) << a << " / " << b;
  }
}

}  // namespace
