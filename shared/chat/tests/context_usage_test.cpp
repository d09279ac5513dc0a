/*
 * Checks the arithmetic that fits a chat into a model's context window, from token labels and fill
 * levels to fallback sizes and per-model budgets. The cases share no state and compare results at
 * the edges where rounding, clamping or a refusal sets in. Budget cases go through one helper that
 * holds an argument at 64 GiB, so they differ only in model, available memory, platform, ceiling
 * and side pass. An empty budget means that the model gets no window.
 */
#include "shared/chat/context_usage.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "platform/core/values.hpp"

namespace vorla::chat::context_usage_test {
namespace {

using inference::ModelPlatform;
using inference::ModelSource;
using inference::ModelVariant;
using services::ContextBudget;
using V = ModelVariant;
constexpr std::int64_t GiB = 1073741824;

TEST(ContextUsageTest, TokenCountLabels) {
  // Counts below 1024 are shown as they are, larger ones to the nearest 1024: 1535 is 1.499 and
  // gives 1k, 1536 is 1.5 and gives 2k. The largest value checks that rounding up does not
  // overflow 32 bits.
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"},        {-5, "-5"},      {1023, "1023"},   {1024, "1k"},
      {1535, "1k"},    {1536, "2k"},    {128000, "125k"}, {131072, "128k"},
      {std::numeric_limits<std::int32_t>::max(), "2097152k"},
  };
  for (auto [count, label] : cases) EXPECT_EQ(tokenCountLabel(count), label) << count;
}

TEST(ContextUsageTest, DerivedValues) {
  // A maximum of zero means the window is unknown. The fraction is then 0 instead of a division by
  // zero.
  ContextUsage unknown{100, 0, 0, 0, 0, 0};
  EXPECT_EQ(unknown.fraction(), 0.0f);
  EXPECT_FALSE(unknown.isKnown());
  EXPECT_EQ(unknown.maxTokensLabel(), "0");

  // 5000 / 4096 is about 1.22, held at 1 for display. The overflow flag still reports the excess.
  ContextUsage over{5000, 4096, 0, 1, 2, 3};
  EXPECT_EQ(over.fraction(), 1.0f);
  EXPECT_TRUE(over.wouldOverflow());
  EXPECT_EQ(over.usedTokensLabel(), "5k");
  EXPECT_EQ(platform::toText(over),
            "ContextUsage(usedTokens=5000, maxTokens=4096, reserveTokens=0, systemTokens=1, historyTokens=2, "
            "draftTokens=3)");

  // 100 - 300 would be negative, so the prompt budget stops at 0 and even one used token
  // overflows.
  ContextUsage reserved{1, 100, 300, 0, 0, 0};
  EXPECT_EQ(reserved.promptBudget(), 0);
  EXPECT_TRUE(reserved.wouldOverflow());

  ContextUsage negative{-10, 100, 0, 0, 0, 0};
  EXPECT_EQ(negative.fraction(), 0.0f);
  EXPECT_FALSE(negative.isMeasured());
  EXPECT_EQ(negative.usedTokensLabel(), "-10");

  // The fraction is taken of the whole window, 1024 / 4096, and not of the 3584 left after the
  // reserve.
  ContextUsage half{1024, 4096, 512, 0, 0, 0};
  EXPECT_FLOAT_EQ(half.fraction(), 0.25f);
  EXPECT_EQ(half.promptBudget(), 3584);
  EXPECT_FALSE(half.wouldOverflow());
  EXPECT_TRUE(half.isMeasured());

  // A negative reserve would push the budget past the 32-bit maximum, so the result is held there.
  ContextUsage wide{0, std::numeric_limits<std::int32_t>::max(), -5, 0, 0, 0};
  EXPECT_EQ(wide.promptBudget(), std::numeric_limits<std::int32_t>::max());
}

TEST(ContextUsageTest, FallbackCandidates) {
  using ::testing::ElementsAre;
  // 10000 is first rounded down to a multiple of 1024, 9216. Steps of 4096 follow, and the list
  // ends with 4096 itself: 9216, 5120, 4096.
  EXPECT_THAT(contextFallbackCandidates(10000), ElementsAre(9216, 5120, 4096));
  EXPECT_THAT(contextFallbackCandidates(32768), ElementsAre(32768, 28672, 24576, 20480, 16384, 12288, 8192, 4096));
  for (std::int32_t alone : {0, -7, 4096, 4097, 5000, 5119, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_THAT(contextFallbackCandidates(alone), ElementsAre(4096)) << alone;
  }
  EXPECT_THAT(contextFallbackCandidates(6144), ElementsAre(6144, 4096));
  // The start is capped at 128000. From there 30 steps of 4096 lead to 5120, which makes 31 sizes,
  // and the final 4096 is the 32nd.
  auto largest = contextFallbackCandidates(200000);
  EXPECT_EQ(largest.size(), 32u);
  EXPECT_EQ(largest.front(), 128000);
  EXPECT_EQ(largest[1], 123904);
  EXPECT_EQ(largest[largest.size() - 2], 5120);
  EXPECT_EQ(largest.back(), 4096);
  EXPECT_EQ(contextFallbackCandidates(std::numeric_limits<std::int32_t>::max()), largest);
}

std::optional<ContextBudget> budget(const ModelVariant& variant, std::int64_t available, ModelPlatform platform,
                                    std::int32_t ceiling, bool sidePass = false) {
  return contextBudgetFor(variant, available, 64 * GiB, platform, ceiling, sidePass);
}

TEST(ContextBudgetForTest, CeilingAndFloor) {
  // The 12B at 20 GiB gets an 8,192 window on MACOS.
  EXPECT_EQ(budget(V::GEMMA_4_12B(), 20 * GiB, ModelPlatform::MACOS, 100000),
            (ContextBudget{8192, 512, 2048, std::nullopt}));
  // A ceiling one below the 4,096 floor gives no budget at all, not a smaller window.
  EXPECT_EQ(budget(V::GEMMA_4_12B(), 20 * GiB, ModelPlatform::MACOS, 4095), std::nullopt);
  EXPECT_EQ(budget(V::GEMMA_4_12B(), 20 * GiB, ModelPlatform::MACOS, 4096),
            (ContextBudget{4096, 512, 2048, std::nullopt}));
}

TEST(ContextBudgetForTest, MemoryCheckOnIosOnly) {
  // (4,096 + 8,192) × 87,040 + 2,724,200,448 bytes: the window fits exactly.
  constexpr std::int64_t exact = 3793747968;
  EXPECT_EQ(budget(V::E4B(), exact, ModelPlatform::IOS, 100000, true), (ContextBudget{4096, 512, 2048, std::nullopt}));
  // One byte less: the 4,096 floor lifts the window above what memory holds.
  EXPECT_EQ(budget(V::E4B(), exact - 1, ModelPlatform::IOS, 100000, true), std::nullopt);
  // The same shortage does not matter on MACOS, where the floored window is granted.
  EXPECT_EQ(budget(V::E4B(), exact - 1, ModelPlatform::MACOS, 100000, true),
            (ContextBudget{4096, 512, 2048, std::nullopt}));

  // The 12B counts its bytes per token twice and ignores the side pass: 4,096 × 696,320 +
  // 2,724,200,448 bytes is exactly enough; a byte less sizes a smaller window, floored to 4,096.
  constexpr std::int64_t twelveB = 4096LL * 696320 + 2724200448;
  EXPECT_EQ(budget(V::GEMMA_4_12B(), twelveB, ModelPlatform::IOS, 100000, true),
            (ContextBudget{4096, 512, 2048, std::nullopt}));
  EXPECT_EQ(budget(V::GEMMA_4_12B(), twelveB - 1, ModelPlatform::IOS, 100000, false), std::nullopt);

  // Models that are not installed are never checked against memory.
  EXPECT_EQ(budget(V::APPLE_FOUNDATION_MODELS(), 0, ModelPlatform::IOS, 100000, true),
            (ContextBudget{4096, 512, 2048, std::nullopt}));
}

TEST(ContextBudgetForTest, RemoteModels) {
  // No memory is available here, yet the hosted model gets the full ceiling.
  EXPECT_EQ(budget(V::TINFOIL_DEEPSEEK(), 0, ModelPlatform::IOS, 100000),
            (ContextBudget{100000, 8192, 8192, 262144}));
  // A copy, so giving it another source leaves the catalogue's variant alone.
  ModelVariant small = V::TINFOIL_DEEPSEEK();
  small.source = ModelSource::Remote("hosted", 8192, "Host");
  // The window must exceed the 8192 set aside: 8192 leaves nothing and gives no budget, while 8193
  // leaves 1, the last field below.
  EXPECT_EQ(budget(small, 64 * GiB, ModelPlatform::MACOS, 100000), std::nullopt);
  small.source = ModelSource::Remote("hosted", 8193, "Host");
  EXPECT_EQ(budget(small, 64 * GiB, ModelPlatform::MACOS, 100000), (ContextBudget{8193, 8192, 8192, 1}));
}

}  // namespace
}  // namespace vorla::chat::context_usage_test
