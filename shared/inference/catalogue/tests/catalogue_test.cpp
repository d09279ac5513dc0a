/*
 * Checks the real catalogue entries and the recommendation rule against literal expected values.
 * The first tests read variants through ModelVariant's accessors and compare ids, download URLs,
 * revisions, sizes and printed texts, so a change to the catalogue data has to be made here as
 * well. One test compares addresses across threads, and the last runs recommendModels over a table
 * of memory sizes, candidates and platforms. The helpers at the top reduce strings and variant
 * lists to simple checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "shared/inference/catalogue/catalogue_data.hpp"
#include "shared/inference/catalogue/model_variant.hpp"
#include "shared/inference/catalogue/recommendation.hpp"

namespace vorla::inference::catalogue_test {
namespace {

// The length is tested as well because the character search alone would accept an empty or
// shortened string.
bool isLowerHex(const std::string& text, std::size_t length) {
  return text.size() == length &&
         text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

using V = ModelVariant;
constexpr std::int64_t GiB = 1073741824;

// Comparing ids checks membership and order only; differences in other fields of a variant go
// unnoticed.
std::vector<std::string> idsOf(const std::vector<ModelVariant>& variants) {
  std::vector<std::string> ids;
  for (const auto& v : variants) ids.push_back(v.id);
  return ids;
}

TEST(CatalogueTest, EntriesByIdAndDisplayOrder) {
  // The list leaves out gemma-4-e2b, yet byId finds it below, so lookup covers more than the
  // listed entries.
  EXPECT_THAT(idsOf(V::entries()),
              ::testing::ElementsAre("gemma-4-e4b", "gemma-4-12b", "gemma-4-12b-8bit", "lfm2.5-2.6b-qad",
                                     "apple-system-language-model", "tinfoil-deepseek"));
  EXPECT_EQ(V::byId("gemma-4-e2b"), V::E2B());
  // Lookup is case-sensitive, and an id that matches nothing gives nullopt instead of throwing.
  EXPECT_EQ(V::byId("Gemma-4-E2B"), std::nullopt);
  EXPECT_EQ(V::byId(""), std::nullopt);
  EXPECT_EQ(V::byId("tinfoil-deepseek"), V::TINFOIL_DEEPSEEK());
  EXPECT_EQ(std::hash<ModelVariant>{}(*V::byId("gemma-4-e2b")), V::E2B().hashCode());

  // The three Gemma variants come out in the reverse of their catalogue order, so a sort that
  // merely kept its input would fail here.
  EXPECT_EQ(sortedForDisplay(V::entries()),
            (std::vector<ModelVariant>{V::LFM_2_5(), V::APPLE_FOUNDATION_MODELS(), V::GEMMA_4_12B_8BIT(),
                                       V::GEMMA_4_12B(), V::E4B(), V::TINFOIL_DEEPSEEK()}));
  EXPECT_EQ(currentModelPlatform(), ModelPlatform::MACOS);
  // Holds as long as every entry lists MACOS among its platforms; adding an entry for other
  // platforms only would make the two lists differ.
  EXPECT_EQ(modelVariantsForCurrentPlatform(), V::entries());
}

TEST(CatalogueTest, HubFilesAndPins) {
  const std::string c(catalogue_data::REVISION_C);
  // Both 12B variants fetch this one remote file but store it under different names, so neither
  // takes the other's path.
  const std::string projectorUrl =
      std::string(catalogue_data::HUB_HOST) + "/unsloth/gemma-4-12b-it-GGUF/resolve/" + c + "/mmproj-F16.gguf";
  EXPECT_EQ(V::GEMMA_4_12B().projector()->url, projectorUrl);
  EXPECT_EQ(V::GEMMA_4_12B().projector()->relativePath, "mmproj-12B-low-F16.gguf");
  EXPECT_EQ(V::GEMMA_4_12B_8BIT().projector()->url, projectorUrl);
  EXPECT_EQ(V::GEMMA_4_12B_8BIT().projector()->fileName, "mmproj-12B-high-F16.gguf");

  std::vector<std::string> revisions;
  int pinned = 0;
  for (const auto* variant : {&V::E2B(), &V::E4B(), &V::GEMMA_4_12B(), &V::GEMMA_4_12B_8BIT(), &V::LFM_2_5()}) {
    // The dereference needs a revision to be present. A remote variant has none, so it cannot join
    // this loop.
    EXPECT_TRUE(isLowerHex(*variant->repositoryRevision(), 40)) << variant->id;
    for (const auto& asset : variant->assets()) {
      EXPECT_EQ(asset.fileName, asset.relativePath);
      EXPECT_TRUE(asset.url.rfind(std::string(catalogue_data::HUB_HOST) + "/", 0) == 0) << asset.url;
      if (asset.sha256) {
        ++pinned;
        EXPECT_TRUE(isLowerHex(*asset.sha256, 64)) << asset.fileName;
      }
      // This has to be an ASSERT: npos + 9 wraps round to 8, and the substr below would then
      // quietly read from the wrong place.
      auto at = asset.url.find("/resolve/");
      ASSERT_NE(at, std::string::npos);
      // "/resolve/" is nine characters long, so at + 9 is the first of the 40 revision characters.
      std::string pin = asset.url.substr(at + 9, 40);
      EXPECT_TRUE(isLowerHex(pin, 40));
      if (std::find(revisions.begin(), revisions.end(), pin) == revisions.end()) revisions.push_back(pin);
    }
  }
  EXPECT_EQ(pinned, 7);
  // Six distinct revisions over five variants means that at least one variant draws its assets
  // from more than one revision.
  EXPECT_EQ(revisions.size(), 6u);

  const auto& lfm = V::LFM_2_5();
  EXPECT_EQ(lfm.assets()[1].url, std::string(catalogue_data::HUB_HOST) + "/LiquidAI/LFM2.5-2.6B/resolve/" +
                                     std::string(catalogue_data::REVISION_E) + "/LICENSE");
  // The LL suffix makes the whole sum 64-bit. The total is 2907922306, beyond the 2147483647 that
  // a 32-bit int can hold.
  EXPECT_EQ(lfm.totalBytes(), 1593894944LL + 10574 + 730896256 + 583109888 + 10644);
  EXPECT_EQ(lfm.model()->relativePath, "LFM2.5-2.6B-QAD-Q4_0.gguf");
  EXPECT_EQ(lfm.projector(), std::nullopt);
}

TEST(CatalogueTest, TextsAndOrderedSets) {
  EXPECT_EQ(V::APPLE_FOUNDATION_MODELS().summary,
            "Apple\u2019s simple on-device model, built into the operating system. Try Vorla without a download; "
            "answers and tool use are more limited than Liquid LFM 2.5.");
  // Comparing the printed text also fixes the order of the set's elements.
  EXPECT_EQ(platform::toText(V::APPLE_FOUNDATION_MODELS().capabilities),
            "[TEXT, STREAMING, SESSION_CONTINUITY, STRUCTURED_TOOL_CALLING, TOKEN_COUNTING]");
  EXPECT_EQ(platform::toText(V::TINFOIL_DEEPSEEK().capabilities),
            "[TEXT, IMAGE_INPUT, STREAMING, THINKING_STREAM, STRUCTURED_TOOL_CALLING, REQUIRED_TOOL_CALLING, "
            "TOKEN_COUNTING, METRICS]");
  EXPECT_EQ(platform::toText(V::TINFOIL_DEEPSEEK().source),
            "Remote(modelId=deepseek-v4-1-flash, contextTokens=1048576, providerLabel=Tinfoil Private Cloud)");
  auto text = platform::toText(V::LFM_2_5());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("ModelVariant(id=lfm2.5-2.6b-qad, displayName=Liquid LFM 2.5,", 0), 0u) << text;
  EXPECT_NE(text.find("samplingTemperature=0.1, reasoningFormat=THINK_TAGS, alwaysReasons=true, "
                      "systemContextCapacityTokens=null, effortLabel=null)"),
            std::string::npos)
      << text;
}

TEST(CatalogueTest, ConcurrentFirstUsesShareOneBuild) {
  std::vector<std::future<const ModelVariant*>> firstUsers;
  for (int i = 0; i < 8; ++i) {
    // The async policy makes each call run on a thread of its own; a deferred call would wait for
    // get() and run on the test's thread, with no overlap.
    firstUsers.push_back(std::async(std::launch::async, [] { return &V::LFM_2_5(); }));
  }
  const ModelVariant* expected = &V::LFM_2_5();
  // Equal addresses, not just equal values, show that every thread was given the same object.
  for (auto& user : firstUsers) EXPECT_EQ(user.get(), expected);
}

struct RecommendationCase {
  const char* name;
  std::int64_t memory;
  std::vector<ModelVariant> candidates;
  std::optional<ModelPlatform> platform;
  std::vector<ModelVariant> compatible;
  std::optional<ModelVariant> recommended;
};

TEST(RecommendModelsTest, Table) {
  // The three rows with E4B and GEMMA_4_12B trace the threshold rule. At 16 GiB both fit and the
  // larger threshold wins; at 12 GiB only E4B fits; at 8 GiB E4B fits but misses its 9 GiB
  // threshold and is taken as the first local stable variant.
  const std::vector<RecommendationCase> cases = {
      {"8 GiB", 8 * GiB, V::entries(), ModelPlatform::MACOS,
       {V::E4B(), V::LFM_2_5(), V::APPLE_FOUNDATION_MODELS(), V::TINFOIL_DEEPSEEK()}, V::LFM_2_5()},
      {"4 GiB: the system model is experimental", 4 * GiB, V::entries(), ModelPlatform::MACOS,
       {V::APPLE_FOUNDATION_MODELS(), V::TINFOIL_DEEPSEEK()}, V::TINFOIL_DEEPSEEK()},
      {"inclusive threshold", 4831838208, V::entries(), ModelPlatform::MACOS,
       {V::LFM_2_5(), V::APPLE_FOUNDATION_MODELS(), V::TINFOIL_DEEPSEEK()}, V::LFM_2_5()},
      {"system model alone", 64 * GiB, {V::APPLE_FOUNDATION_MODELS()}, ModelPlatform::MACOS,
       {V::APPLE_FOUNDATION_MODELS()}, std::nullopt},
      {"remote alone at 0", 0, {V::TINFOIL_DEEPSEEK()}, std::nullopt, {V::TINFOIL_DEEPSEEK()},
       V::TINFOIL_DEEPSEEK()},
      {"16 GiB: larger threshold", 16 * GiB, {V::E4B(), V::GEMMA_4_12B()}, ModelPlatform::MACOS,
       {V::E4B(), V::GEMMA_4_12B()}, V::GEMMA_4_12B()},
      {"12 GiB", 12 * GiB, {V::E4B(), V::GEMMA_4_12B()}, ModelPlatform::MACOS, {V::E4B()}, V::E4B()},
      {"8 GiB: threshold not met", 8 * GiB, {V::E4B(), V::GEMMA_4_12B()}, ModelPlatform::MACOS, {V::E4B()},
       V::E4B()},
      {"E2B on IOS", 10 * GiB, {V::E2B(), V::E4B()}, ModelPlatform::IOS, {V::E2B(), V::E4B()}, V::E2B()},
      {"E2B on MACOS", 10 * GiB, {V::E2B(), V::E4B()}, ModelPlatform::MACOS, {V::E2B(), V::E4B()}, V::E4B()},
      {"E2B without platform", 10 * GiB, {V::E2B(), V::E4B()}, std::nullopt, {V::E2B(), V::E4B()}, V::E4B()},
      {"no candidates", 64 * GiB, {}, ModelPlatform::MACOS, {}, std::nullopt},
      {"none fits", 1, {V::E4B()}, ModelPlatform::MACOS, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto answer = recommendModels(c.memory, c.candidates, c.platform);
    EXPECT_EQ(idsOf(answer.compatible), idsOf(c.compatible)) << c.name;
    EXPECT_EQ(answer.recommended, c.recommended) << c.name;
    // The flag follows the recommendation, not the compatible list: in the "system model alone"
    // row one variant is compatible, yet the answer is false.
    EXPECT_EQ(answer.isDeviceCompatible(), c.recommended.has_value()) << c.name;
  }
}

}  // namespace
}  // namespace vorla::inference::catalogue_test
