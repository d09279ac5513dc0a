/*
 * Exercises the identifier functions from both directions: making random ids, normalising and
 * refusing text, and converting to and from 16 bytes. Randomness is tested in two ways, by drawing
 * from the default source and checking the shape of the results, and by passing fixed sources
 * whose exact output is known. The refusal tests compare the error message as well as the type, so
 * rewording a message in uuid.cpp breaks them.
 */
#include "shared/model/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/core/errors.hpp"

namespace vorla::model::uuid_test {
namespace {

TEST(UuidTest, RandomUuidHasVersionFourAndVariantBits) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = randomMessageId();
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t p = 0; p < id.size(); ++p) {
      // Groups of 8-4-4-4-12 put the hyphens at 8, 13, 18 and 23; the input digits they follow are
      // the 8th, 12th, 16th and 20th.
      if (p == 8 || p == 13 || p == 18 || p == 23) {
        EXPECT_EQ(id[p], '-');
      } else {
        EXPECT_NE(std::string("0123456789abcdef").find(id[p]), std::string::npos) << id;
      }
    }
    // Index 14 opens the third group and holds the version; index 19 opens the fourth, where the
    // two top bits 10 leave only 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(UuidTest, RandomUuidSetsOnlyVersionAndVariantBitsOfTheSource) {
  const RandomSource allOnes = [](std::span<std::uint8_t> out) {
    EXPECT_EQ(out.size(), 16u);
    for (auto& b : out) b = 0xFF;
  };
  // Byte 6 turns from ff to 4f and byte 8 from ff to bf; the other bits must come through as the
  // source gave them.
  EXPECT_EQ(randomUuid(allOnes), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  const RandomSource allZero = [](std::span<std::uint8_t> out) {
    for (auto& b : out) b = 0;
  };
  EXPECT_EQ(randomUuid(allZero), "00000000-0000-4000-8000-000000000000");
}

TEST(UuidTest, CanonicalUuidNormalisesCaseAndDashes) {
  EXPECT_EQ(canonicalUuid("0123456789ABCDEF0123456789ABCDEF"), "01234567-89ab-cdef-0123-456789abcdef");
  EXPECT_EQ(canonicalUuid("0123-456789ab-cdef0123-456789abcdef"), "01234567-89ab-cdef-0123-456789abcdef");
  EXPECT_EQ(canonicalUuid("00000000-0000-0000-0000-000000000000"), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(canonicalUuid("--0123456789abcdef0123456789abcdef--"), "01234567-89ab-cdef-0123-456789abcdef");
}

TEST(UuidTest, CanonicalUuidRefusesWhatIsNotAnIdentifier) {
  for (const char* bad : {"{01234567-89ab-cdef-0123-456789abcdef}", "0123456789abcdef0123456789abcde",
                          "0123456789abcdef0123456789abcdef0", "", "0123456789abcdeg0123456789abcdef",
                          "01234567 89ab-cdef-0123-456789abcdef"}) {
    try {
      canonicalUuid(bad);
      // FAIL returns from the test body, so the first text wrongly accepted ends the loop.
      FAIL() << bad;
    } catch (const platform::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "value is not a 128-bit hexadecimal identifier");
    }
    EXPECT_THROW(uuidToBytes(bad), platform::IllegalArgumentError);
  }
}

TEST(UuidTest, BytesRoundTripInTextOrder) {
  const platform::Bytes bytes = uuidToBytes("00112233-4455-6677-8899-AABBCCDDEEFF");
  ASSERT_EQ(bytes.size(), 16u);
  // Byte i is i * 0x11, for example 0xAA at index 10, so swapped bytes or swapped halves would
  // show.
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], static_cast<std::uint8_t>(i * 0x11));
  EXPECT_EQ(uuidFromBytes(bytes), "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(UuidTest, UuidFromBytesNeedsSixteenBytes) {
  for (std::size_t n : {0u, 15u, 17u}) {
    try {
      uuidFromBytes(platform::Bytes(n));
      FAIL() << n;
    } catch (const platform::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "UUID must contain exactly 16 bytes");
    }
  }
}

}  // namespace
}  // namespace vorla::model::uuid_test

namespace {

TEST(RequireCanonicalUuidTest, AcceptsOnlyTheCanonicalNonZeroForm) {
  using vorla::model::requireCanonicalUuid;
  EXPECT_NO_THROW(requireCanonicalUuid("01234567-89ab-cdef-0123-456789abcdef"));
  struct Case {
    const char* text;
    const char* message;
  };
  // The first four are valid 128-bit values and fail only on form or on being zero; "xyz" already
  // fails inside canonicalUuid and keeps that message.
  const Case cases[] = {
      {"01234567-89AB-CDEF-0123-456789ABCDEF", "Failed requirement."},
      {"0123456789abcdef0123456789abcdef", "Failed requirement."},
      {"0123-456789ab-cdef0123-456789abcdef", "Failed requirement."},
      {"00000000-0000-0000-0000-000000000000", "Failed requirement."},
      {"xyz", "value is not a 128-bit hexadecimal identifier"},
  };
  for (const auto& c : cases) {
    try {
      requireCanonicalUuid(c.text);
      ADD_FAILURE() << c.text << " passed";
    } catch (const platform::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

}  // namespace
