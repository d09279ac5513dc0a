/*
 * Checks constant-time comparison, wiping, the SecretBytes container and the random sources. The
 * wipe tests keep raw pointers into the storage, so they see the memory itself and not just a
 * container that reports itself empty. The UUID tests pair real random output, where only the
 * shape is predictable, with an injected source that makes the whole text predictable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/bytes/random.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/values.hpp"

namespace platform::secure_test {
namespace {

TEST(ConstantTimeEqualsTest, ComparesContentsAndLength) {
  EXPECT_TRUE(constantTimeEquals(Bytes{}, Bytes{}));
  EXPECT_TRUE(constantTimeEquals(Bytes{1, 2, 3}, Bytes{1, 2, 3}));
  EXPECT_FALSE(constantTimeEquals(Bytes{1, 2, 3}, Bytes{1, 2, 4}));
  EXPECT_FALSE(constantTimeEquals(Bytes{1, 2, 3}, Bytes{1, 2}));
  EXPECT_FALSE(constantTimeEquals(Bytes{}, Bytes{0}));
}

TEST(WipeTest, ZeroesAndEmpties) {
  Bytes bytes{1, 2, 3, 4};
  const std::uint8_t* storage = bytes.data();
  wipe(bytes);
  EXPECT_TRUE(bytes.empty());
  // The allocation is still ours: the old contents must be gone.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(storage[i], 0);

  std::array<std::uint8_t, 3> fixed{9, 9, 9};
  wipe(std::span<std::uint8_t>(fixed));
  EXPECT_EQ(fixed, (std::array<std::uint8_t, 3>{0, 0, 0}));

  // The text exceeds the small-string buffer of the common standard libraries, so its characters
  // live in a heap block.
  std::string secret = "a password long enough to live on the heap";
  const char* chars = secret.data();
  wipe(secret);
  EXPECT_TRUE(secret.empty());
  // Index 0 would prove nothing, because emptying a string writes its terminator there. Index 5
  // held an 's' and is zero only if the contents were overwritten.
  EXPECT_EQ(chars[5], '\0');
}

TEST(SecretBytesTest, MovesWithoutCopiesAndHidesItsText) {
  SecretBytes secret(Bytes{1, 2, 3});
  EXPECT_EQ(secret.size(), 3u);
  SecretBytes moved = std::move(secret);
  EXPECT_TRUE(secret.empty());  // NOLINT(bugprone-use-after-move): moved-from state is specified
  EXPECT_EQ(moved, SecretBytes::copyOf(Bytes{1, 2, 3}));
  EXPECT_FALSE(moved == SecretBytes::copyOf(Bytes{1, 2, 4}));
  // A clone has its own storage: writing 7 to it leaves the source at 1, until the move assignment
  // below brings the 7 over.
  SecretBytes copy = moved.clone();
  copy.span()[0] = 7;
  EXPECT_EQ(moved.view()[0], 1);
  moved = std::move(copy);
  EXPECT_EQ(moved.view()[0], 7);
  EXPECT_EQ(toText(moved), "SecretBytes(REDACTED)");
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

TEST(RandomUuidTest, IsCanonicalVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string uuid = randomUuidV4();
    ASSERT_EQ(uuid.size(), 36u) << uuid;
    for (std::size_t at = 0; at < uuid.size(); ++at) {
      // Groups of 8-4-4-4-12 put the dashes at 8, 13, 18 and 23.
      if (at == 8 || at == 13 || at == 18 || at == 23) {
        ASSERT_EQ(uuid[at], '-') << uuid;
      } else {
        ASSERT_TRUE(isLowerHex(uuid[at])) << uuid;
      }
    }
    EXPECT_EQ(uuid[14], '4') << uuid;
    // The variant fixes the top two bits of this digit to 10, which leaves 1000 to 1011, that is
    // 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(RandomUuidTest, ChangesOnlyVersionAndVariantBitsOfTheSource) {
  // All-ones and all-zero sources expose each forced bit: 0xff turns into 0x4f and 0xbf, 0x00 into
  // 0x40 and 0x80, and the other bytes pass through.
  for (const auto& [fill, expected] : std::vector<std::pair<std::uint8_t, std::string>>{
           {0xFF, "ffffffff-ffff-4fff-bfff-ffffffffffff"}, {0x00, "00000000-0000-4000-8000-000000000000"}}) {
    EXPECT_EQ(randomUuidV4([&](std::span<std::uint8_t> out) {
                ASSERT_EQ(out.size(), 16u);
                std::fill(out.begin(), out.end(), fill);
              }),
              expected);
  }
}

TEST(RandomBytesTest, FillsRequestedLength) {
  EXPECT_TRUE(randomBytes(0).empty());
  const Bytes a = randomBytes(32);
  const Bytes b = randomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace platform::secure_test
