// The built-in variants: four Gemma 4 sizes and LFM 2.5 run on the device from hub files, the
// operating system's own model, and DeepSeek on Tinfoil's private cloud. Built once, on first
// use, behind the function-local static's initialisation guard; immutable afterwards.

#include <string>
#include <utility>
#include <vector>

#include "shared/inference/catalogue/catalogue_data.hpp"
#include "shared/inference/catalogue/model_variant.hpp"
#include "shared/inference/catalogue/recommendation.hpp"

namespace vorla::inference {
namespace {

namespace data = catalogue_data;
using model::ThinkingStreamFormat;

struct GgufNames {
  std::string id;
  std::string displayName;
  std::string shortLabel;
  std::string summary;
};

// Holds exactly one model and one projector. LFM has five assets and therefore builds its manifest
// and variant by hand.
struct GgufDownload {
  std::string repositoryRevision;
  ModelAsset model;
  ModelAsset projector;
  platform::OrderedSet<std::string> retiredAssetPaths;
};

// A hub file: "<host>/<repository>/resolve/<revision>/<file in the repository>", stored under
// `localName`.
ModelAsset hubAsset(std::string_view repository, std::string_view revision, std::string_view fileInRepository,
                    std::string localName, std::int64_t expectedBytes,
                    std::optional<std::string_view> sha256 = std::nullopt) {
  // For the E2B model this gives HUB_HOST, then "/google/gemma-4-E2B-it-qat-q4_0-gguf/resolve/",
  // then REVISION_A, then "/gemma-4-E2B_q4_0-it.gguf". The revision is part of the address, so a
  // new revision constant changes what is fetched, and the sizes and digests have to follow it.
  std::string url = std::string(data::HUB_HOST) + "/" + std::string(repository) + "/resolve/" +
                    std::string(revision) + "/" + std::string(fileInRepository);
  std::optional<std::string> digest;
  if (sha256) digest = std::string(*sha256);
  // `localName` serves as both file name and relative path, so it is copied and not moved.
  return ModelAsset{std::move(url), localName, expectedBytes, localName, std::move(digest)};
}

// For files stored under their hub name. The fourth argument selects the overload: a byte count
// means this one, a local name the one above.
ModelAsset hubAsset(std::string_view repository, std::string_view revision, std::string localName,
                    std::int64_t expectedBytes, std::optional<std::string_view> sha256 = std::nullopt) {
  // The copy is needed because the call below passes the repository name as a view while moving
  // `localName` away; a view of `localName` itself could end up reading a moved-from string.
  std::string file = localName;
  return hubAsset(repository, revision, file, std::move(localName), expectedBytes, sha256);
}

ModelVariant ggufVariant(GgufNames names, GgufDownload download, ModelEligibility eligibility,
                         ModelContextProfile contextProfile, const platform::OrderedSet<ModelCapability>& capabilities) {
  // Resources point at assets by relative path, so both are taken from the same `download` fields
  // and cannot drift apart.
  std::vector<ModelResourceDefinition> resources{
      {std::string(LANGUAGE_MODEL_ROLE), download.model.relativePath},
      {std::string(VISION_PROJECTOR_ROLE), download.projector.relativePath},
  };
  std::string displayFileName = download.model.fileName;
  // The braced list copies the two assets; only the revision, display name and retired paths are
  // moved out. The arguments 1 and nullopt mean package version 1 without an upgrade, where LFM
  // passes 2 with an upgrade from 1.
  ModelDownloadManifest manifest(std::move(download.repositoryRevision), std::move(displayFileName),
                                 {download.model, download.projector}, 0, 1, std::nullopt,
                                 std::move(download.retiredAssetPaths));
  // Brand and reasoning format are fixed to Google and the Gemma channel, so despite its general
  // name this function suits only Gemma variants. Designated initializers must follow the order in
  // which ModelVariant declares its fields.
  return ModelVariant{
      .id = std::move(names.id),
      .displayName = std::move(names.displayName),
      .shortLabel = std::move(names.shortLabel),
      .summary = std::move(names.summary),
      .providerId = "llamatik",
      .source = ModelSource::Installed(std::move(resources), std::move(manifest), std::nullopt),
      .capabilities = capabilities,
      .eligibility = std::move(eligibility),
      .contextProfile = contextProfile,
      .brand = ModelBrand::GOOGLE,
      .experimental = false,
      .samplingTemperature = std::nullopt,
      .reasoningFormat = ThinkingStreamFormat::GEMMA_CHANNEL,
      .alwaysReasons = false,
      .systemContextCapacityTokens = std::nullopt,
      .effortLabel = std::nullopt,
  };
}

// The accessors at the end read `allVariants` by position, so its order is part of the contract.
// `entries` holds copies of the variants that are offered for listing.
struct Catalogue {
  std::vector<ModelVariant> allVariants;  // E2B, E4B, 12B, 12B 8-bit, LFM, system, remote
  std::vector<ModelVariant> entries;
};

Catalogue build() {
  const platform::OrderedSet<ModelPlatform> allPlatforms{ModelPlatform::ANDROID, ModelPlatform::IOS,
                                                          ModelPlatform::MACOS};
  // Shared by the four Gemma variants and LFM. It leaves out THINKING_STREAM,
  // REQUIRED_TOOL_CALLING and TOKEN_COUNTING, which the Tinfoil variant lists.
  const platform::OrderedSet<ModelCapability> ggufCapabilities{
      ModelCapability::TEXT,           ModelCapability::IMAGE_INPUT,
      ModelCapability::STREAMING,      ModelCapability::SESSION_CONTINUITY,
      ModelCapability::PREFIX_PREFILL, ModelCapability::STRUCTURED_TOOL_CALLING,
      ModelCapability::METRICS};

  constexpr std::string_view e2bRepository = "google/gemma-4-E2B-it-qat-q4_0-gguf";
  // Both assets carry a digest. The last set names two retired files, and neither name may be one
  // that a current asset uses. The minimum and recommended memory are the same constant, so the
  // two thresholds coincide.
  ModelVariant e2b = ggufVariant(
      {"gemma-4-e2b", "Gemma 4 E2B", "E2B", "Compact Google model with image understanding."},
      {std::string(data::REVISION_A),
       hubAsset(e2bRepository, data::REVISION_A, "gemma-4-E2B_q4_0-it.gguf", 3349516256, data::SHA256_E2B_MODEL),
       hubAsset(e2bRepository, data::REVISION_A, "gemma-4-E2B-it-mmproj.gguf", 986833664,
                data::SHA256_E2B_PROJECTOR),
       {"gemma-4-E2B-it-Q4_K_M.gguf", "mmproj-E2B-F16.gguf"}},
      {allPlatforms, E2B_MIN_RAM_BYTES, E2B_MIN_RAM_BYTES}, ModelContextProfile::GEMMA_E2B, ggufCapabilities);

  constexpr std::string_view e4bRepository = "unsloth/gemma-4-E4B-it-GGUF";
  // No digests are passed, so these assets carry only an expected size. The projector keeps its
  // hub name "mmproj-F16.gguf" as its relative path, which other packages must therefore not use.
  ModelVariant e4b = ggufVariant(
      {"gemma-4-e4b", "Gemma 4 E4B", "E4B", "Larger, more capable model for mobile phones."},
      {std::string(data::REVISION_B),
       hubAsset(e4bRepository, data::REVISION_B, "gemma-4-E4B-it-Q4_K_M.gguf", 4977171584),
       hubAsset(e4bRepository, data::REVISION_B, "mmproj-F16.gguf", 990372672),
       {}},
      {allPlatforms, E4B_MIN_RAM_BYTES, E4B_RECOMMEND_RAM_BYTES}, ModelContextProfile::GEMMA_E4B,
      ggufCapabilities);

  // Both 12B variants fetch the same projector but store it under names of their own, so each
  // package owns its copy.
  constexpr std::string_view twelveBRepository = "unsloth/gemma-4-12b-it-GGUF";
  // Offered on macOS only. The package is 7121861440 + 175115840 = 7296977280 bytes.
  ModelVariant gemma12b = ggufVariant(
      {"gemma-4-12b", "Gemma 4 12B Low", "12B Low", "Medium model for modern computers."},
      {std::string(data::REVISION_C),
       hubAsset(twelveBRepository, data::REVISION_C, "gemma-4-12b-it-Q4_K_M.gguf", 7121861440),
       hubAsset(twelveBRepository, data::REVISION_C, "mmproj-F16.gguf", "mmproj-12B-low-F16.gguf", 175115840),
       {}},
      {{ModelPlatform::MACOS}, GEMMA_4_12B_MIN_RAM_BYTES, GEMMA_4_12B_RECOMMEND_RAM_BYTES},
      ModelContextProfile::GEMMA_12B, ggufCapabilities);

  // Shares repository, revision and projector content with the variant above; the model file
  // differs, 12669647680 bytes against 7121861440. The 36 GB in the summary is plain text and does
  // not follow the memory constants.
  ModelVariant gemma12b8bit = ggufVariant(
      {"gemma-4-12b-8bit", "Gemma 4 12B High", "12B High", "Highest-quality model for computers with 36 GB or more."},
      {std::string(data::REVISION_C),
       hubAsset(twelveBRepository, data::REVISION_C, "gemma-4-12b-it-Q8_0.gguf", 12669647680),
       hubAsset(twelveBRepository, data::REVISION_C, "mmproj-F16.gguf", "mmproj-12B-high-F16.gguf", 175115840),
       {}},
      {{ModelPlatform::MACOS}, GEMMA_4_12B_8BIT_MIN_RAM_BYTES, GEMMA_4_12B_8BIT_RECOMMEND_RAM_BYTES},
      ModelContextProfile::GEMMA_12B, ggufCapabilities);

  // Version 2 adds the vision companion and its licence; an installed version 1 keeps its
  // language model and licence.
  constexpr std::string_view lfmRepository = "LiquidAI/LFM2.5-2.6B-GGUF";
  // The package draws on three repositories, each pinned to its own revision: D for the language
  // model, E for its licence, F for the vision files. Moving one revision affects only the sizes
  // and digests of that repository's files.
  constexpr std::string_view lfmLicenceRepository = "LiquidAI/LFM2.5-2.6B";
  constexpr std::string_view lfmVisionRepository = "LiquidAI/LFM2.5-VL-1.6B-GGUF";
  // These two names appear in the asset list and again in the upgrade, and the model path also in
  // the variant's resource. Sharing one constant keeps them identical, since the parts are matched
  // by relative path.
  const std::string lfmModelPath = "LFM2.5-2.6B-QAD-Q4_0.gguf";
  const std::string lfmLicencePath = "LFM2.5-2.6B-LICENSE.txt";
  // The upgrade from version 1 keeps the first two files and leaves the three vision files to
  // fetch: 730896256 + 583109888 + 10644 = 1314016788 of 2907922306 bytes in all. Two hub files
  // are both called "LICENSE", so each gets a local name of its own.
  ModelDownloadManifest lfmManifest(
      std::string(data::REVISION_D), lfmModelPath,
      {
          hubAsset(lfmRepository, data::REVISION_D, lfmModelPath, 1593894944, data::SHA256_LFM_MODEL),
          hubAsset(lfmLicenceRepository, data::REVISION_E, "LICENSE", lfmLicencePath, 10574, data::SHA256_LFM_LICENSE),
          hubAsset(lfmVisionRepository, data::REVISION_F, "LFM2.5-VL-1.6B-Q4_K_M.gguf", 730896256,
                   data::SHA256_LFM_VISION_MODEL),
          hubAsset(lfmVisionRepository, data::REVISION_F, "mmproj-LFM2.5-VL-1.6b-Q8_0.gguf", 583109888,
                   data::SHA256_LFM_VISION_PROJECTOR),
          hubAsset(lfmVisionRepository, data::REVISION_F, "LICENSE", "LFM2.5-VL-1.6B-LICENSE.txt", 10644,
                   data::SHA256_LFM_VISION_LICENSE),
      },
      0, 2, ModelPackageUpgrade{1, {lfmModelPath, lfmLicencePath}}, {});
  // The vision files are handed over as VisionPackagePaths and not as a projector resource, and
  // both texts must equal the local names in the manifest. Eligibility reuses the E2B memory
  // constant, so changing that constant moves this variant too. Fields left out, such as
  // `effortLabel`, take their defaults.
  ModelVariant lfm{
      .id = "lfm2.5-2.6b-qad",
      .displayName = "Liquid LFM 2.5",
      .shortLabel = "Liquid LFM 2.5",
      .summary = "Liquid AI\u2019s LFM2.5-2.6B on-device model for Vorla\u2019s full experience: better answers, "
                 "reasoning, and tool use.",
      .providerId = "llamatik",
      .source = ModelSource::Installed({{std::string(LANGUAGE_MODEL_ROLE), lfmModelPath}}, std::move(lfmManifest),
                                       VisionPackagePaths{"LFM2.5-VL-1.6B-Q4_K_M.gguf",
                                                          "mmproj-LFM2.5-VL-1.6b-Q8_0.gguf"}),
      .capabilities = ggufCapabilities,
      .eligibility = {allPlatforms, E2B_MIN_RAM_BYTES, E2B_MIN_RAM_BYTES},
      .contextProfile = ModelContextProfile::LFM_2_5,
      .brand = ModelBrand::LIQUID_AI,
      .experimental = false,
      .samplingTemperature = 0.1f,
      .reasoningFormat = ThinkingStreamFormat::THINK_TAGS,
      .alwaysReasons = true,
  };

  // The system source has no manifest, so there is nothing to download. Both memory thresholds are
  // 0, which leaves the platform list, without Android, as the eligibility limit set here.
  ModelVariant apple{
      .id = "apple-system-language-model",
      .displayName = "AFM 3 Core",
      .shortLabel = "AFM 3 Core",
      .summary = std::string("Apple\u2019s simple on-device model, built into the operating system. ") +
                 "Try Vorla without a download; answers and tool use are more limited than Liquid LFM 2.5.",
      .providerId = "apple-foundation-models",
      .source = ModelSource::System{},
      .capabilities = {ModelCapability::TEXT, ModelCapability::STREAMING, ModelCapability::SESSION_CONTINUITY,
                       ModelCapability::STRUCTURED_TOOL_CALLING, ModelCapability::TOKEN_COUNTING},
      .eligibility = {{ModelPlatform::IOS, ModelPlatform::MACOS}, 0, 0},
      .contextProfile = ModelContextProfile::SYSTEM,
      .brand = ModelBrand::APPLE,
      .experimental = true,
      .reasoningFormat = ThinkingStreamFormat::NONE,
      .alwaysReasons = false,
  };

  // Inference runs remotely, so memory thresholds are 0 and every platform in `allPlatforms`
  // qualifies. This is the one variant here with a native reasoning format, THINKING_STREAM and an
  // effort label.
  ModelVariant tinfoil{
      .id = "tinfoil-deepseek",
      .displayName = "DeepSeek V4.1 Flash 1017",
      .shortLabel = "DeepSeek Flash",
      .summary = "Experimental private cloud model hosted by Tinfoil. Selected conversation context and tool results "
                 "leave your device encrypted for inference. Requires internet and a signed-in account. Tools "
                 "continue to use their existing service relays.",
      .providerId = "tinfoil",
      .source = ModelSource::Remote("deepseek-v4-1-flash", 1048576, "Tinfoil Private Cloud"),
      .capabilities = {ModelCapability::TEXT, ModelCapability::IMAGE_INPUT, ModelCapability::STREAMING,
                       ModelCapability::THINKING_STREAM, ModelCapability::STRUCTURED_TOOL_CALLING,
                       ModelCapability::REQUIRED_TOOL_CALLING, ModelCapability::TOKEN_COUNTING,
                       ModelCapability::METRICS},
      .eligibility = {allPlatforms, 0, 0},
      .contextProfile = ModelContextProfile::REMOTE,
      .brand = ModelBrand::DEEPSEEK,
      .experimental = true,
      .reasoningFormat = ThinkingStreamFormat::NATIVE,
      .alwaysReasons = true,
      .effortLabel = "High",
  };

  Catalogue catalogue;
  // The order must match the indices in the accessors below. The local variants are moved from
  // here on and must not be read again.
  catalogue.allVariants = {std::move(e2b), std::move(e4b), std::move(gemma12b), std::move(gemma12b8bit),
                           std::move(lfm), std::move(apple), std::move(tinfoil)};
  // Leaves E2B out of the listed entries while it stays in `allVariants`, so seven variants give
  // six entries. The comparison is by value, so it works on the copies and needs no separate flag.
  for (const auto& variant : catalogue.allVariants) {
    if (!(variant == catalogue.allVariants[0])) catalogue.entries.push_back(variant);
  }
  return catalogue;
}

const Catalogue& catalogue() {
  // If build() throws, the static stays uninitialised and the next call tries again. Once built,
  // references into it stay valid until static destruction.
  static const Catalogue built = build();
  return built;
}

}  // namespace

// The indices are unchecked and follow the order set in build(): inserting a variant anywhere but
// at the end shifts every accessor after it.
const ModelVariant& ModelVariant::E2B() { return catalogue().allVariants[0]; }
const ModelVariant& ModelVariant::E4B() { return catalogue().allVariants[1]; }
const ModelVariant& ModelVariant::GEMMA_4_12B() { return catalogue().allVariants[2]; }
const ModelVariant& ModelVariant::GEMMA_4_12B_8BIT() { return catalogue().allVariants[3]; }
const ModelVariant& ModelVariant::LFM_2_5() { return catalogue().allVariants[4]; }
const ModelVariant& ModelVariant::APPLE_FOUNDATION_MODELS() { return catalogue().allVariants[5]; }
const ModelVariant& ModelVariant::TINFOIL_DEEPSEEK() { return catalogue().allVariants[6]; }

// Without E2B, so code that must also recognise that variant should use byId() or E2B().
const std::vector<ModelVariant>& ModelVariant::entries() { return catalogue().entries; }

// Searches `allVariants` and not `entries`, so "gemma-4-e2b" still resolves although it is not
// listed. The match is exact and case-sensitive, the first hit wins, and an unknown id gives
// nullopt. The result is a copy, so changing it leaves the catalogue as it is.
std::optional<ModelVariant> ModelVariant::byId(std::string_view id) {
  for (const auto& variant : catalogue().allVariants) {
    if (variant.id == id) return variant;
  }
  return std::nullopt;
}

}  // namespace vorla::inference
