/*
 * Checks the hex and base64 codecs from both sides. Fixed vectors pin the exact text, tables of
 * malformed input pin what the decoders must refuse, and seeded random data confirms that decoding
 * undoes encoding. Decoders come in two forms, one throwing ByteFormatError and one returning an
 * empty optional, and both are exercised on bad input.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"

namespace platform::encoding_test {
namespace {

TEST(HexTest, EncodesLowerCaseAndDecodesEitherCase) {
  const Bytes bytes{0x00, 0x01, 0x7f, 0x80, 0xab, 0xff};
  EXPECT_EQ(toHex(bytes), "00017f80abff");
  EXPECT_EQ(fromHex("00017f80abff"), bytes);
  EXPECT_EQ(fromHex("00017F80ABFF"), bytes);
  EXPECT_EQ(toHex(Bytes{}), "");
  EXPECT_EQ(fromHex(""), Bytes{});
}

TEST(HexTest, RejectsMalformedTextWithClearMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Messages give the offending character's code and its position, so 'g' appears as 0x67. The
  // last text is built with an explicit length because a plain literal would end at the embedded
  // NUL; with four characters its length is even, so the digit check is what refuses it.
  const Case cases[] = {
      {"abc", "Hex text has an odd length (3)"},
      {"0g", "Invalid hex digit 0x67 at index 1"},
      {"zz00", "Invalid hex digit 0x7a at index 0"},
      {"00 1", "Invalid hex digit 0x20 at index 2"},
      {"0x00", "Invalid hex digit 0x78 at index 1"},
      {std::string("00\0a", 4), "Invalid hex digit 0x00 at index 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      fromHex(c.text);
      // Reached only if nothing was thrown. The failure is non-fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const ByteFormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_FALSE(tryFromHex(c.text).has_value());
  }
  EXPECT_EQ(tryFromHex("ff"), Bytes{0xff});
}

TEST(Base64Test, KnownVectors) {
  // The RFC 4648 test vectors.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(toBase64(bytesOf(plain)), encoded);
    EXPECT_EQ(fromBase64(encoded), bytesOf(plain));
    // None of these encodings contains '+' or '/', so the URL-safe text, padded by default, must
    // equal the standard one.
    EXPECT_EQ(toBase64Url(bytesOf(plain)), encoded);
    // Without '=' find returns npos and substr keeps the whole text: "Zg==" becomes "Zg", while
    // "Zm9v" stays as it is.
    std::string unpadded = encoded.substr(0, encoded.find('='));
    EXPECT_EQ(toBase64Url(bytesOf(plain), Base64Padding::Without), unpadded);
    EXPECT_EQ(fromBase64Url(unpadded, Base64Padding::Without), bytesOf(plain));
  }
}

TEST(Base64Test, AlphabetsDiffer) {
  // These bits split into the six-bit values 62, 63, 62, 63, the only two values on which the
  // alphabets differ.
  const Bytes bytes{0xfb, 0xff, 0xbf};
  EXPECT_EQ(toBase64(bytes), "+/+/");
  EXPECT_EQ(toBase64Url(bytes), "-_-_");
  const Bytes two{0xfb, 0xff};
  EXPECT_EQ(toBase64(two), "+/8=");
  EXPECT_EQ(toBase64Url(two), "-_8=");
  EXPECT_EQ(toBase64Url(two, Base64Padding::Without), "-_8");
  EXPECT_EQ(fromBase64Url("-_8="), two);
}

TEST(Base64Test, DecodingIsStrict) {
  struct Case {
    const char* text;
    bool standard;   // accepted as standard base64 with padding
    bool url;        // accepted as URL-safe with padding
    bool urlNoPad;   // accepted as URL-safe without padding
  };
  // One byte fills 8 of the 12 bits in two characters. 'g' is 32 (100000), leaving four zero bits,
  // while 'h' is 33 (100001) and leaves a stray one, so "Zh==" is refused rather than read as a
  // second spelling of "Zg==".
  const Case cases[] = {
      {"Zg==", true, true, false},
      {"Zg", false, false, true},
      {"Zg=", false, false, false},
      {"Zh==", false, false, false},   // non-zero unused bits
      {"Zh", false, false, false},
      {"Z", false, false, false},
      {"Z===", false, false, false},
      {" Zg==", false, false, false},
      {"Zg==\n", false, false, false},
      {"Zm9v\nYmFy", false, false, false},
      {"Zg==Zg==", false, false, false},
      {"+/8=", true, false, false},
      {"-_8=", false, true, false},
      {"-_8", false, false, true},
      {"Zm9v!", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tryFromBase64(c.text).has_value(), c.standard);
    EXPECT_EQ(tryFromBase64Url(c.text).has_value(), c.url);
    EXPECT_EQ(tryFromBase64Url(c.text, Base64Padding::Without).has_value(), c.urlNoPad);
  }
  try {
    fromBase64("Zg=");
    ADD_FAILURE() << "accepted";
  } catch (const ByteFormatError& e) {
    EXPECT_STREQ(e.what(), "Text is not valid standard base64");
  }
  EXPECT_THROW(fromBase64Url("Zg", Base64Padding::With), ByteFormatError);
}

TEST(Base64Test, RoundTripsRandomBytes) {
  std::mt19937 random(7);
  // Lengths 0 to 69 cover the empty input and every remainder modulo 3, hence each amount of
  // padding. The fixed seed makes a failure repeatable.
  for (int length = 0; length < 70; ++length) {
    Bytes bytes(length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    EXPECT_EQ(fromBase64(toBase64(bytes)), bytes);
    EXPECT_EQ(fromBase64Url(toBase64Url(bytes)), bytes);
    EXPECT_EQ(fromBase64Url(toBase64Url(bytes, Base64Padding::Without), Base64Padding::Without), bytes);
    EXPECT_EQ(fromHex(toHex(bytes)), bytes);
  }
}

}  // namespace
}  // namespace platform::encoding_test
