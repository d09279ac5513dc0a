/*
 * Checks that differently written identifiers reach one canonical text, that other input is
 * refused with the exact message, and that text and bytes keep the same order.
 */
#include "platform/bytes/uuid.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(UuidTest, CanonicalFormAcceptsCaseAndDashesAnywhere) {
  const std::pair<const char*, const char*> cases[] = {
      {"0123456789ABCDEF0123456789ABCDEF", "01234567-89ab-cdef-0123-456789abcdef"},
      {"0123-456789ab-cdef0123-456789abcdef", "01234567-89ab-cdef-0123-456789abcdef"},
      {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(canonicalUuid(in), out) << in;
}

TEST(UuidTest, RefusesWhatIsNotThirtyTwoHexDigits) {
  // In turn: braces, 31 digits, 33 digits, no digits, and 32 characters of which the last is not a
  // hex digit.
  for (const char* bad : {"{01234567-89ab-cdef-0123-456789abcdef}", "0123456789abcdef0123456789abcde",
                          "0123456789abcdef0123456789abcdef0", "", "0123456789abcdef0123456789abcdeg"}) {
    try {
      canonicalUuid(bad);
      ADD_FAILURE() << bad;
    } catch (const IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "value is not a 128-bit hexadecimal identifier");
    }
  }
}

TEST(UuidTest, BytesRoundTrip) {
  Bytes bytes = uuidToBytes("00112233-4455-6677-8899-AABBCCDDEEFF");
  ASSERT_EQ(bytes.size(), 16u);
  // Each byte repeats its index in both digits, so byte 10 is 10 * 0x11 = 0xaa and any reordering
  // shows.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], i * 0x11);
  EXPECT_EQ(uuidFromBytes(bytes), "00112233-4455-6677-8899-aabbccddeeff");
  for (std::size_t n : {15u, 17u}) {
    try {
      uuidFromBytes(Bytes(n, 0));
      ADD_FAILURE() << n;
    } catch (const IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "UUID must contain exactly 16 bytes");
    }
  }
}

}  // namespace
}  // namespace platform
