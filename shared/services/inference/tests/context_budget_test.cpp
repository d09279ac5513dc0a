/*
 * Checks how contextWindowFor turns a variant, the memory figures, a platform and a cloud policy
 * into a ContextBudget, and what the budget derives from its own numbers. Hosted variants take the
 * window from their capacity, and the reserve and compaction target follow the policy. Downloaded
 * ones get a window from available memory, held between 4,096 tokens and the limit of
 * maximumContextTokensFor, with a reserve of 512 and no target. Two helpers build a hosted variant
 * of a chosen size and reduce a budget to its window.
 */
#include "shared/services/inference/context_budget.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"

namespace vorla::services::context_budget_test {
namespace {

using inference::ModelPlatform;
using inference::ModelSource;
using inference::ModelVariant;
using V = ModelVariant;
// 2^30 bytes, typed as 64-bit so that products such as 64 * GiB (68,719,476,736) do not overflow
// an int.
constexpr std::int64_t GiB = 1073741824;

// Changes a copy, so the built-in variant that other tests read keeps its own source.
ModelVariant remoteWithCapacity(std::int32_t capacity) {
  ModelVariant variant = V::TINFOIL_DEEPSEEK();
  variant.source = ModelSource::Remote("hosted", capacity, "Host");
  return variant;
}

// Keeps just the window. The defaults describe a machine with 64 GiB and no side pass, under the
// chat policy.
std::int32_t windowOf(const ModelVariant& variant, std::int64_t available, ModelPlatform platform,
                      std::int64_t physical = 64 * GiB, bool sidePass = false) {
  return contextWindowFor(&variant, available, platform, physical, sidePass, CloudExecutionPolicy::Chat()).maxTokens;
}

TEST(ContextBudgetTest, FallbackAndDerivedValues) {
  // With no variant the window stays at 4,096 despite 64 GiB of memory, although
  // maximumContextTokensFor(nullptr, ...) allows 32,768.
  auto budget = contextWindowFor(nullptr, 64 * GiB, ModelPlatform::MACOS, 64 * GiB, true, CloudExecutionPolicy::Chat());
  EXPECT_EQ(budget, (ContextBudget{4096, 512, 2048, std::nullopt}));
  // 4096 - 512 = 3584. Without a compaction target the threshold equals the prompt budget and the
  // working context equals the whole window.
  EXPECT_EQ(budget.promptBudget(), 3584);
  EXPECT_EQ(budget.compactionThresholdTokens(), 3584);
  EXPECT_EQ(budget.workingContextTokens(), 4096);
  EXPECT_EQ(platform::toText(budget),
            "ContextBudget(maxTokens=4096, reserveTokens=512, maxReplyTokens=2048, compactionTargetTokens=null)");

  // A reserve larger than the window gives 0, not -200.
  EXPECT_EQ((ContextBudget{100, 300, 0, std::nullopt}).promptBudget(), 0);
  // A negative reserve would overflow a 32-bit difference.
  EXPECT_EQ((ContextBudget{std::numeric_limits<std::int32_t>::max(), -10, 0, std::nullopt}).promptBudget(),
            std::numeric_limits<std::int32_t>::max());
  // The target of 900 lies above the prompt budget of 1000 - 200 = 800. The threshold takes the
  // smaller value, while the working context follows the target.
  ContextBudget withTarget{1000, 200, 200, 900};
  EXPECT_EQ(withTarget.compactionThresholdTokens(), 800);
  EXPECT_EQ(withTarget.workingContextTokens(), 900);
}

// Memory is passed as 0 throughout because it plays no part for a hosted model. The target is the
// capacity less the completion tokens, capped at the policy's context: 131072 - 8192 = 122880 for
// chat and 131072 - 32768 = 98304 for research.
TEST(ContextBudgetTest, RemoteBudgetsFollowThePolicy) {
  auto remote = remoteWithCapacity(131072);
  EXPECT_EQ(contextWindowFor(&remote, 0, ModelPlatform::MACOS, 0, false, CloudExecutionPolicy::Chat()),
            (ContextBudget{131072, 8192, 8192, 122880}));
  EXPECT_EQ(contextWindowFor(&remote, 0, ModelPlatform::MACOS, 0, false, CloudExecutionPolicy::Research()),
            (ContextBudget{131072, 32768, 32768, 98304}));
  // The policy does not shrink the window itself. It caps the target: 1048576 - 8192 = 1040384 is
  // cut to 262144.
  EXPECT_EQ(windowOf(V::TINFOIL_DEEPSEEK(), 0, ModelPlatform::IOS), 1048576);
  EXPECT_EQ(contextWindowFor(&V::TINFOIL_DEEPSEEK(), 0, ModelPlatform::IOS, 0, false, CloudExecutionPolicy::Chat())
                .compactionTargetTokens,
            262144);

  // A capacity equal to the 8,192 completion tokens leaves no room for a prompt, so it is refused.
  auto small = remoteWithCapacity(8192);
  EXPECT_THROW(contextWindowFor(&small, 0, ModelPlatform::MACOS, 0, false, CloudExecutionPolicy::Chat()),
               platform::IllegalArgumentError);
}

TEST(ContextBudgetTest, CloudPolicyChecks) {
  // Each pair breaks a rule: completion must lie in 1..32768 and context must be larger than
  // completion.
  for (auto [context, completion] : {std::pair{32768, 32768}, std::pair{262144, 0}, std::pair{262144, 32769},
                                     std::pair{100, 200}, std::pair{0, -1}}) {
    try {
      CloudExecutionPolicy policy(context, completion);
      // Reached only when the constructor accepts a bad pair. It records the failure without
      // leaving the loop, so the remaining pairs still run.
      ADD_FAILURE() << context << ", " << completion;
    } catch (const platform::IllegalArgumentError& error) {
      EXPECT_STREQ(error.what(), "Failed requirement.");
    }
  }
  // The smallest context that the largest completion allows, one token above it.
  EXPECT_EQ(CloudExecutionPolicy(32769, 32768).completionTokens(), 32768);
  // The fields combine in order with factor 31: 262144 * 31 + 8192 = 8134656.
  EXPECT_EQ(CloudExecutionPolicy::Chat().hashCode(), 262144u * 31u + 8192u);
  EXPECT_EQ(CloudExecutionPolicy::Research().toText(),
            "CloudExecutionPolicy(contextTokens=262144, completionTokens=32768)");
  EXPECT_THROW(CloudExecutionPolicy::Chat().contextBudget(8192), platform::IllegalArgumentError);
  // One token more than the refused 8,192 is enough, and leaves a target of 1.
  EXPECT_EQ(CloudExecutionPolicy::Chat().contextBudget(8193), (ContextBudget{8193, 8192, 8192, 1}));
}

TEST(ContextBudgetTest, MaximumContextTokens) {
  EXPECT_EQ(maximumContextTokensFor(nullptr, ModelPlatform::IOS), 32768);
  EXPECT_EQ(maximumContextTokensFor(&V::LFM_2_5(), ModelPlatform::MACOS), 128000);
  EXPECT_EQ(maximumContextTokensFor(&V::LFM_2_5(), ModelPlatform::ANDROID), 65536);
  EXPECT_EQ(maximumContextTokensFor(&V::LFM_2_5(), ModelPlatform::IOS), 65536);
  EXPECT_EQ(maximumContextTokensFor(&V::E4B(), ModelPlatform::MACOS), 32768);
  EXPECT_EQ(maximumContextTokensFor(&V::APPLE_FOUNDATION_MODELS(), ModelPlatform::MACOS), 4096);
  // A declared system capacity replaces the 4,096 used without one. It also becomes the window as
  // it stands, even with no memory reported and the side pass on.
  ModelVariant declared = V::APPLE_FOUNDATION_MODELS();
  declared.systemContextCapacityTokens = 9000;
  EXPECT_EQ(maximumContextTokensFor(&declared, ModelPlatform::MACOS), 9000);
  EXPECT_EQ(contextWindowFor(&declared, 0, ModelPlatform::MACOS, 0, true, CloudExecutionPolicy::Chat()),
            (ContextBudget{9000, 512, 2048, std::nullopt}));
}

TEST(ContextBudgetTest, OnDeviceWindowsFromMemory) {
  struct Case {
    const char* name;
    // A reference, so the table holds no copy of the variant; the loop passes its address on.
    const ModelVariant& variant;
    std::int64_t available;
    ModelPlatform platform;
    std::int64_t physical;
    bool sidePass;
    std::int32_t window;
  };
  // The rows sit at the edges: the 4,096 floor, the cap per model and platform, and the step just
  // above 6 GiB of physical memory on IOS. The two rows with the extreme 64-bit values require
  // that the memory arithmetic does not wrap around.
  const Case cases[] = {
      {"12B at 16 GiB", V::GEMMA_4_12B(), 16 * GiB, ModelPlatform::MACOS, 64 * GiB, false, 4096},
      {"12B at 24 GiB", V::GEMMA_4_12B(), 24 * GiB, ModelPlatform::MACOS, 64 * GiB, false, 8192},
      {"12B at 20 GiB", V::GEMMA_4_12B_8BIT(), 20 * GiB, ModelPlatform::MACOS, 64 * GiB, false, 8192},
      {"12B at 64 GiB: 94,777 tokens capped", V::GEMMA_4_12B(), 64 * GiB, ModelPlatform::MACOS, 64 * GiB, false,
       32768},
      {"LFM on IOS with 6 GiB", V::LFM_2_5(), 64 * GiB, ModelPlatform::IOS, 6 * GiB, false, 32768},
      {"LFM on IOS one byte more", V::LFM_2_5(), 64 * GiB, ModelPlatform::IOS, 6 * GiB + 1, false, 65536},
      {"LFM on MACOS", V::LFM_2_5(), 64 * GiB, ModelPlatform::MACOS, 64 * GiB, false, 128000},
      {"E2B at 4 GiB", V::E2B(), 4 * GiB, ModelPlatform::MACOS, 64 * GiB, false, 17408},
      {"E2B at 4 GiB with the side pass", V::E2B(), 4 * GiB, ModelPlatform::MACOS, 64 * GiB, true, 9216},
      {"12B side pass costs nothing", V::GEMMA_4_12B(), 20 * GiB, ModelPlatform::MACOS, 64 * GiB, true, 8192},
      {"never below 4096", V::E2B(), 3 * GiB, ModelPlatform::MACOS, 64 * GiB, true, 4096},
      {"no usable memory", V::E4B(), 2 * GiB + 550 * 1048576LL, ModelPlatform::MACOS, 64 * GiB, false, 4096},
      {"negative memory", V::E4B(), std::numeric_limits<std::int64_t>::min(), ModelPlatform::MACOS, 0, false, 4096},
      {"huge memory", V::LFM_2_5(), std::numeric_limits<std::int64_t>::max(), ModelPlatform::ANDROID, 0, false,
       65536},
  };
  // The whole budget is compared, so the reserve, reply limit and absent target are checked for
  // every row too.
  for (const auto& c : cases) {
    auto budget = contextWindowFor(&c.variant, c.available, c.platform, c.physical, c.sidePass,
                                   CloudExecutionPolicy::Chat());
    EXPECT_EQ(budget, (ContextBudget{c.window, 512, 2048, std::nullopt})) << c.name;
  }
  // The side pass costs E2B exactly 8,192 memory tokens.
  EXPECT_EQ(windowOf(V::E2B(), 4 * GiB, ModelPlatform::MACOS, 64 * GiB, false) -
                windowOf(V::E2B(), 4 * GiB, ModelPlatform::MACOS, 64 * GiB, true),
            8192);
}

}  // namespace
}  // namespace vorla::services::context_budget_test
