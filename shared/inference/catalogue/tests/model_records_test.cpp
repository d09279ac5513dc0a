/*
 * Exercises the checks and derived values of the model records with small made-up data instead of
 * the catalogue. The helpers build a valid manifest or variant, and each test alters one aspect
 * and compares the resulting message, text or value. Manifests come first, then sources, then
 * variants that combine the two, and last the recommendation and the token statistics. Exact
 * messages and printed texts are compared, so rewording one in the records breaks a test here.
 */
#include "shared/inference/catalogue/inference_stats.hpp"
#include "shared/inference/catalogue/model_records.hpp"
#include "shared/inference/catalogue/model_variant.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/errors.hpp"

namespace vorla::inference::model_records_test {
namespace {

// The path doubles as file name and as the end of the URL. No checksum is given, which prints as
// sha256=null.
ModelAsset asset(std::string path, std::int64_t bytes = 10) {
  return ModelAsset{"https://hub.example/" + path, path, bytes, path, std::nullopt};
}

// The baseline passes every manifest check, so a case that changes it fails through its own change
// alone. The asset sizes 7 and 5 give the total of 12 expected further down.
ModelDownloadManifest::Members validMembers() {
  return {"rev", "a.gguf", {asset("a.gguf", 7), asset("b.gguf", 5)}, 0, 1, std::nullopt, {}};
}

// Record is named by the caller and Members is deduced. Success returns a text that matches no
// expected message, and an exception of another type passes through and fails the test.
template <class Record, class Members>
std::string failureOf(Members members) {
  try {
    Record record(std::move(members));
    return "no failure";
  } catch (const platform::IllegalArgumentError& error) {
    return error.what();
  }
}

TEST(ModelDownloadManifestTest, ChecksInOrderFirstViolationWins) {
  struct Case {
    const char* name;
    std::function<void(ModelDownloadManifest::Members&)> change;
    std::string message;
  };
  const std::string earlier = "An upgrade must come from an earlier package version.";
  const std::string additive = "An additive upgrade must declare existing assets in the new package.";
  const std::vector<Case> cases = {
      {"negative estimate and version 0",
       [](auto& m) {
         // Two rules are broken at once; getting the estimate's message proves that the estimate
         // is checked before the version.
         m.estimatedRuntimeCacheBytes = -1;
         m.packageVersion = 0;
       },
       "Runtime cache estimate cannot be negative."},
      {"version 0", [](auto& m) { m.packageVersion = 0; }, "Package versions must be positive."},
      {"version 1 with an upgrade", [](auto& m) { m.upgradeFrom = ModelPackageUpgrade{1, {"a.gguf"}}; }, earlier},
      {"upgrade from 0",
       [](auto& m) {
         // The package version is raised so that 0 is indeed earlier than 2. The rejection shows
         // that the source version must also be positive.
         m.packageVersion = 2;
         m.upgradeFrom = ModelPackageUpgrade{0, {"a.gguf"}};
       },
       earlier},
      {"upgrade from its own version",
       [](auto& m) {
         // The boundary case: a version equal to the package's own does not count as earlier.
         m.packageVersion = 2;
         m.upgradeFrom = ModelPackageUpgrade{2, {"a.gguf"}};
       },
       earlier},
      {"empty retained set",
       [](auto& m) {
         m.packageVersion = 2;
         m.upgradeFrom = ModelPackageUpgrade{1, {}};
       },
       additive},
      {"unknown retained path",
       [](auto& m) {
         // One known path does not make up for an unknown one; every retained path has to be among
         // the assets.
         m.packageVersion = 2;
         m.upgradeFrom = ModelPackageUpgrade{1, {"a.gguf", "gone.gguf"}};
       },
       additive},
      {"retired current asset that the upgrade retains",
       [](auto& m) {
         // The upgrade itself is valid, so checking gets as far as the retired paths. There
         // old.gguf is allowed and a.gguf, a current asset, is not.
         m.packageVersion = 2;
         m.upgradeFrom = ModelPackageUpgrade{1, {"a.gguf"}};
         m.retiredAssetPaths = {"old.gguf", "a.gguf"};
       },
       "Current assets cannot be retired."},
  };
  for (const auto& c : cases) {
    // The change edits the members in place, so each case needs a fresh baseline.
    auto members = validMembers();
    c.change(members);
    EXPECT_EQ(failureOf<ModelDownloadManifest>(members), c.message) << c.name;
  }
}

TEST(ModelDownloadManifestTest, ValidManifestsAndCheckedCopies) {
  // A manifest may have no assets at all, and its display name need not match one.
  ModelDownloadManifest empty("rev", "x", {}, 0, 1, std::nullopt, {});
  EXPECT_EQ(empty.totalBytes(), 0);

  ModelDownloadManifest manifest(validMembers());
  EXPECT_EQ(manifest.totalBytes(), 12);
  // copy lets the function edit the members and builds a new manifest from them. All three edits
  // have to be made together, as an upgrade from 2 would be refused while the version is still 1.
  auto upgraded = manifest.copy([](auto& m) {
    m.packageVersion = 3;
    m.upgradeFrom = ModelPackageUpgrade{2, {"b.gguf", "a.gguf"}};
    m.retiredAssetPaths = {"old.gguf"};
  });
  EXPECT_EQ(upgraded.packageVersion(), 3);
  EXPECT_NE(upgraded, manifest);
  // A copy goes through the same checks as a new manifest. The failed one leaves the original
  // alone, as the printed estimate of 0 below confirms.
  EXPECT_THROW(manifest.copy([](auto& m) { m.estimatedRuntimeCacheBytes = -5; }), platform::IllegalArgumentError);
  EXPECT_EQ(manifest.toText(),
            "ModelDownloadManifest(repositoryRevision=rev, displayFileName=a.gguf, assets=[ModelAsset(url=https://"
            "hub.example/a.gguf, fileName=a.gguf, expectedBytes=7, relativePath=a.gguf, sha256=null), "
            "ModelAsset(url=https://hub.example/b.gguf, fileName=b.gguf, expectedBytes=5, relativePath=b.gguf, "
            "sha256=null)], estimatedRuntimeCacheBytes=0, packageVersion=1, upgradeFrom=null, retiredAssetPaths=[])");
}

TEST(ModelSourceTest, RemoteAndInstalledChecks) {
  // The id consists of a space, an ideographic space and a tab. It counts as blank, so the check
  // has to know more than ASCII white space.
  EXPECT_EQ(failureOf<ModelSource::Remote>(ModelSource::Remote::Members{" \u3000\t", 10, "p"}), "Failed requirement.");
  EXPECT_EQ(failureOf<ModelSource::Remote>(ModelSource::Remote::Members{"m", 0, "p"}), "Failed requirement.");
  EXPECT_EQ(failureOf<ModelSource::Remote>(ModelSource::Remote::Members{"m", -1, "p"}), "Failed requirement.");
  // The smallest token count that passes, together with an empty provider label, which is allowed.
  ModelSource::Remote remote("m", 1, "");
  EXPECT_THROW(remote.copy([](auto& m) { m.modelId = ""; }), platform::IllegalArgumentError);
  EXPECT_EQ(remote.copy([](auto& m) { m.contextTokens = 5; }).contextTokens(), 5);

  EXPECT_EQ(failureOf<ModelSource::Installed>(ModelSource::Installed::Members{}),
            "An installed model source must declare at least one resource.");
  ModelSource::Installed installed({{"language-model", "a.gguf"}}, std::nullopt, std::nullopt);
  EXPECT_EQ(ModelSource(installed).toText(),
            "Installed(resources=[ModelResourceDefinition(role=language-model, relativePath=a.gguf)], "
            "downloadManifest=null, visionCompanion=null)");
  // Copies share their members, yet sources compare by value, and a changed copy leaves the
  // original as it was.
  EXPECT_EQ(installed, ModelSource::Installed({{"language-model", "a.gguf"}}, std::nullopt, std::nullopt));
  // Editing a nested element is the telling case: if the copy still shared its resources with the
  // original, both would now say b.gguf.
  const auto changed = installed.copy([](auto& m) { m.resources.front().relativePath = "b.gguf"; });
  EXPECT_NE(changed, installed);
  EXPECT_EQ(installed.resources().front().relativePath, "a.gguf");
  auto assigned = changed;
  assigned = installed;
  EXPECT_EQ(assigned, installed);
  EXPECT_EQ(ModelSource(ModelSource::System{}).toText(), "System");
  EXPECT_EQ(ModelSource(remote).toText(), "Remote(modelId=m, contextTokens=1, providerLabel=)");
  EXPECT_EQ(ModelSource(ModelSource::System{}), ModelSource(ModelSource::System{}));
  EXPECT_NE(ModelSource(remote), ModelSource(ModelSource::System{}));
}

// Sets only the id and an installed source without a vision companion; everything else keeps its
// default.
ModelVariant installedVariant(std::vector<ModelResourceDefinition> resources,
                              std::optional<ModelDownloadManifest> manifest) {
  ModelVariant variant;
  variant.id = "v";
  variant.source = ModelSource::Installed(std::move(resources), std::move(manifest), std::nullopt);
  return variant;
}

TEST(ModelVariantTest, AssetForRole) {
  ModelVariant system;
  EXPECT_EQ(system.model(), std::nullopt);
  EXPECT_TRUE(system.assets().empty());
  EXPECT_EQ(system.repositoryRevision(), std::nullopt);
  ModelVariant remote;
  remote.source = ModelSource::Remote("m", 10, "p");
  EXPECT_EQ(remote.projector(), std::nullopt);

  // A resource alone is not enough: assets come from the manifest, so without one the role
  // resolves to nothing and the size is 0.
  auto noManifest = installedVariant({{"language-model", "a.gguf"}}, std::nullopt);
  EXPECT_EQ(noManifest.model(), std::nullopt);
  EXPECT_EQ(noManifest.totalBytes(), 0);

  ModelDownloadManifest manifest(validMembers());
  // b.gguf serves two roles, and language-model is declared twice. The first declaration wins,
  // giving a.gguf, and the total counts each asset once: 7 + 5 = 12, not 17.
  auto variant = installedVariant({{"vision-projector", "b.gguf"},
                                   {"language-model", "a.gguf"},
                                   {"language-model", "b.gguf"}},
                                  manifest);
  EXPECT_EQ(variant.model()->relativePath, "a.gguf");
  EXPECT_EQ(variant.projector()->relativePath, "b.gguf");
  EXPECT_EQ(variant.assetForRole("tokenizer"), std::nullopt);
  // Roles are matched exactly, including case.
  EXPECT_EQ(variant.assetForRole("Language-Model"), std::nullopt);
  EXPECT_EQ(variant.totalBytes(), 12);
  EXPECT_EQ(variant.repositoryRevision(), "rev");

  // A resource whose path names no asset finds nothing, even when a later one would.
  auto dangling = installedVariant({{"language-model", "missing.gguf"}, {"language-model", "a.gguf"}}, manifest);
  EXPECT_EQ(dangling.model(), std::nullopt);
}

TEST(ModelVariantTest, PickerVisibilityAndThinkingFormat) {
  ModelVariant google;
  google.brand = ModelBrand::GOOGLE;
  // A Google variant stays hidden until at least one of the three flags is set; each flag is tried
  // alone to show that it suffices. The other brands tried here, and no brand, need none.
  EXPECT_FALSE(google.isVisibleInPicker(false, false, false));
  EXPECT_TRUE(google.isVisibleInPicker(true, false, false));
  EXPECT_TRUE(google.isVisibleInPicker(false, true, false));
  EXPECT_TRUE(google.isVisibleInPicker(false, false, true));
  ModelVariant other;
  EXPECT_TRUE(other.isVisibleInPicker(false, false, false));
  other.brand = ModelBrand::APPLE;
  EXPECT_TRUE(other.isVisibleInPicker(false, false, false));

  ModelVariant reasoning;
  reasoning.reasoningFormat = model::ThinkingStreamFormat::THINK_TAGS;
  reasoning.alwaysReasons = true;
  // alwaysReasons overrides the argument; without it the argument decides between the variant's
  // own format and NONE.
  EXPECT_EQ(reasoning.thinkingFormat(false), model::ThinkingStreamFormat::THINK_TAGS);
  reasoning.alwaysReasons = false;
  EXPECT_EQ(reasoning.thinkingFormat(false), model::ThinkingStreamFormat::NONE);
  EXPECT_EQ(reasoning.thinkingFormat(true), model::ThinkingStreamFormat::THINK_TAGS);
}

TEST(ModelVariantTest, SortedForDisplayIsStable) {
  // The size goes into a single asset, because the display order reads a variant's total bytes
  // from its manifest.
  auto make = [](std::string id, std::optional<ModelBrand> brand, std::int64_t bytes) {
    auto variant = installedVariant({{"language-model", "a"}},
                                    ModelDownloadManifest("r", "a", {asset("a", bytes)}, 0, 1, std::nullopt, {}));
    variant.id = std::move(id);
    variant.brand = brand;
    return variant;
  };
  EXPECT_TRUE(sortedForDisplay({}).empty());
  // Without a manifest plainA and plainB both total 0 bytes and share a brand, so only a stable
  // sort is sure to keep them in input order.
  ModelVariant plainA;
  plainA.id = "plainA";
  plainA.brand = ModelBrand::GOOGLE;
  ModelVariant plainB = plainA;
  plainB.id = "plainB";
  std::vector<ModelVariant> input{make("none", std::nullopt, 99), plainA, make("small", ModelBrand::GOOGLE, 5),
                                  plainB, make("big", ModelBrand::GOOGLE, 50), make("deep", ModelBrand::DEEPSEEK, 1),
                                  make("liquid", ModelBrand::LIQUID_AI, 1)};
  std::vector<std::string> ids;
  for (const auto& v : sortedForDisplay(input)) ids.push_back(v.id);
  // Brand outranks size: "none" has 99 bytes but no brand and comes last. Within Google the larger
  // size leads: 50, 5, then the two at 0.
  EXPECT_THAT(ids, ::testing::ElementsAre("liquid", "big", "small", "plainA", "plainB", "deep", "none"));
  EXPECT_EQ(input[0].id, "none");
  // The same order as pointers into the list itself.
  std::vector<const ModelVariant*> inPlace;
  // The pointers are compared by address, so displayOrder must point into input and not at copies.
  // Dereferencing the search result is sound because each id was taken from input.
  for (const auto& id : ids) {
    inPlace.push_back(&*std::find_if(input.begin(), input.end(), [&](const ModelVariant& v) { return v.id == id; }));
  }
  EXPECT_EQ(displayOrder(input), inPlace);
}

TEST(ModelRecommendationAndStatsTest, DerivedMembers) {
  ModelVariant variant;
  // The extra parentheses keep the preprocessor from splitting the braces at their comma into two
  // macro arguments.
  EXPECT_FALSE((ModelRecommendation{{variant}, std::nullopt}).isDeviceCompatible());
  EXPECT_TRUE((ModelRecommendation{{variant}, variant}).isDeviceCompatible());

  InferenceStats stats;
  stats.outputTokens = 40;
  // Without a prompt count the result is 0, even though 40 output tokens are known.
  EXPECT_EQ(stats.completedContextTokens(), 0);
  stats.fullPromptTokens = 100;
  EXPECT_EQ(stats.completedContextTokens(), 140);
  // Adding 40 would overflow 32 bits; the result stops at the maximum instead.
  stats.fullPromptTokens = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(stats.completedContextTokens(), 2147483647);
  // The sum is far below zero here, and the result is held at 0.
  stats.fullPromptTokens = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(stats.completedContextTokens(), 0);
}

}  // namespace
}  // namespace vorla::inference::model_records_test
