/*
 * Checks how a variant becomes a ModelPackage, from its files and vision pair to the full paths
 * below a storage folder, and which variants are refused. Most tests start from a built-in variant
 * and alter a copy to remove one precondition. The last two tests cover the app's model lists and
 * the messages and types of the inference exceptions.
 */
#include "shared/services/inference/model_package.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/errors.hpp"
#include "shared/services/inference/app_model_policy.hpp"
#include "shared/services/inference/inference_exception.hpp"

namespace vorla::services::model_package_test {
namespace {

using inference::ModelVariant;
using V = ModelVariant;

TEST(ModelPackageTest, GemmaPackagePairsItsModelAndProjector) {
  auto package = ggufModelPackage(V::GEMMA_4_12B());
  EXPECT_EQ(package.loadRelativePath, "gemma-4-12b-it-Q4_K_M.gguf");
  EXPECT_EQ(package.displayFileName, "gemma-4-12b-it-Q4_K_M.gguf");
  // The revision is dereferenced, so this variant must have one.
  EXPECT_EQ(package.repositoryRevision, *V::GEMMA_4_12B().repositoryRevision());
  EXPECT_EQ(package.vision, (inference::VisionPackagePaths{"gemma-4-12b-it-Q4_K_M.gguf", "mmproj-12B-low-F16.gguf"}));
  // Both files count: 7121861440 + 175115840 = 7296977280 bytes, more than 32 bits can hold.
  EXPECT_EQ(package.totalBytes(), 7121861440LL + 175115840);
  EXPECT_EQ(package.resources.size(), 2u);
  EXPECT_EQ(package.packageVersion, 1);
  EXPECT_EQ(package.upgradeFrom, std::nullopt);
  // The folder may end in a slash or not; this path and the next both get exactly one.
  EXPECT_EQ(package.loadPath("/models/"), "/models/gemma-4-12b-it-Q4_K_M.gguf");
  EXPECT_EQ(package.assetPath("/models", package.assets[1]), "/models/mmproj-12B-low-F16.gguf");
  EXPECT_EQ(package.visionPaths("/m"),
            std::make_pair(std::string("/m/gemma-4-12b-it-Q4_K_M.gguf"), std::string("/m/mmproj-12B-low-F16.gguf")));

  // Goes through the platform's choice of format instead of asking for GGUF directly.
  auto e2b = modelPackageForCurrentPlatform(V::E2B());
  EXPECT_EQ(e2b.retiredAssetPaths, (platform::OrderedSet<std::string>{"mmproj-E2B-F16.gguf", "gemma-4-E2B-it-Q4_K_M.gguf"}));
}

TEST(ModelPackageTest, LfmPackageUsesItsVisionCompanion) {
  auto package = ggufModelPackage(V::LFM_2_5());
  EXPECT_EQ(package.vision,
            (inference::VisionPackagePaths{"LFM2.5-VL-1.6B-Q4_K_M.gguf", "mmproj-LFM2.5-VL-1.6b-Q8_0.gguf"}));
  EXPECT_EQ(package.packageVersion, 2);
  ASSERT_TRUE(package.upgradeFrom.has_value());
  EXPECT_EQ(package.upgradeFrom->packageVersion, 1);
  EXPECT_EQ(package.assets.size(), 5u);
  EXPECT_EQ(package.totalBytes(), V::LFM_2_5().totalBytes());

  // Keeps the resources and manifest and drops only the third argument, the vision companion. The
  // pair then disappears, so for this model it is not rebuilt from the remaining resources.
  ModelVariant noVision = V::LFM_2_5();
  noVision.source = inference::ModelSource::Installed(V::LFM_2_5().source.installed()->resources(),
                                                      V::LFM_2_5().source.installed()->downloadManifest(),
                                                      std::nullopt);
  EXPECT_EQ(ggufModelPackage(noVision).vision, std::nullopt);
  EXPECT_EQ(ggufModelPackage(noVision).visionPaths("/m"), std::nullopt);
}

TEST(ModelPackageTest, OnlyDownloadedGgufModelsHavePackages) {
  // Returns the error text, or a marker when nothing was thrown, so a missing failure shows up as
  // a readable mismatch. An exception of another type is not caught and fails the test.
  auto failure = [](const ModelVariant& variant) -> std::string {
    try {
      ggufModelPackage(variant);
      return "no failure";
    } catch (const platform::IllegalStateError& error) {
      return error.what();
    }
  };
  EXPECT_EQ(failure(V::TINFOIL_DEEPSEEK()), "DeepSeek V4.1 Flash 1017 is not available as a GGUF package");
  EXPECT_EQ(failure(V::APPLE_FOUNDATION_MODELS()), "AFM 3 Core is not available as a GGUF package");
  ModelVariant withoutManifest = V::E4B();
  // Has the language-model resource but no manifest; both are needed.
  withoutManifest.source =
      inference::ModelSource::Installed({{"language-model", "gemma-4-E4B-it-Q4_K_M.gguf"}}, std::nullopt, std::nullopt);
  EXPECT_EQ(failure(withoutManifest), "Gemma 4 E4B is not available as a GGUF package");
  ModelVariant withoutModelRole = V::E4B();
  // The opposite case: the manifest stays, and the erased first entry must be the language-model
  // resource for this check to mean anything.
  withoutModelRole.source = V::E4B().source.installed()->copy([](auto& m) { m.resources.erase(m.resources.begin()); });
  EXPECT_EQ(failure(withoutModelRole), "Gemma 4 E4B is not available as a GGUF package");
}

TEST(ModelPackageTest, JoinModelPath) {
  EXPECT_EQ(joinModelPath("/a/b", "c.gguf"), "/a/b/c.gguf");
  // Only the slashes where the parts meet are collapsed; the folder's leading one stays.
  EXPECT_EQ(joinModelPath("/a/b///", "//c.gguf"), "/a/b/c.gguf");
  EXPECT_EQ(joinModelPath("a", "sub/c"), "a/sub/c");
}

TEST(AppModelPolicyTest, Lists) {
  // Vectors compare element by element, so the order of both lists is fixed here as well as their
  // content.
  EXPECT_EQ(AppModelPolicy::enabledVariants(), (std::vector<ModelVariant>{V::TINFOIL_DEEPSEEK()}));
  EXPECT_EQ(AppModelPolicy::retiredDownloads(),
            (std::vector<ModelVariant>{V::E4B(), V::GEMMA_4_12B(), V::GEMMA_4_12B_8BIT(), V::LFM_2_5(), V::E2B()}));
}

TEST(InferenceExceptionTest, Messages) {
  ContextWindowExceededException exceeded;
  EXPECT_STREQ(exceeded.what(), "The conversation exceeds the active context window.");
  EXPECT_EQ(exceeded.cause(), nullptr);
  EXPECT_STREQ(pageImagesTooLargeException().what(),
               "This document\u2019s page images are too large for one private AI request. Try a smaller document.");
  // Seen through its base type, the exception can still be told apart, as a handler that catches
  // the base needs.
  const InferenceException& base = exceeded;
  EXPECT_NE(dynamic_cast<const ContextWindowExceededException*>(&base), nullptr);
}

}  // namespace
}  // namespace vorla::services::model_package_test
