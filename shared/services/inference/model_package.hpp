#pragma once
// The on-device package of a model variant in the GGUF file format: its files, the roles they
// play for the runtime, and their paths below the model storage folder.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/ordered_set.hpp"
#include "shared/inference/catalogue/model_variant.hpp"

namespace vorla::services {

struct ModelResourceRoles {
  static constexpr std::string_view LANGUAGE_MODEL = inference::LANGUAGE_MODEL_ROLE;
  static constexpr std::string_view VISION_PROJECTOR = inference::VISION_PROJECTOR_ROLE;
  static constexpr std::string_view TOKENIZER = "tokenizer";
  static constexpr std::string_view ADAPTER = "adapter";
};

struct ModelPackage {
  std::string repositoryRevision;
  std::string displayFileName;
  // The language-model file, relative to the model storage folder.
  std::string loadRelativePath;
  std::vector<inference::ModelAsset> assets;
  std::int64_t estimatedRuntimeCacheBytes = 0;
  std::optional<inference::VisionPackagePaths> vision;
  std::vector<inference::ModelResourceDefinition> resources;
  std::int32_t packageVersion = 1;
  std::optional<inference::ModelPackageUpgrade> upgradeFrom;
  platform::OrderedSet<std::string> retiredAssetPaths;

  bool operator==(const ModelPackage&) const = default;

  std::int64_t totalBytes() const noexcept;
  std::string loadPath(std::string_view storageFolder) const;
  std::string assetPath(std::string_view storageFolder, const inference::ModelAsset& asset) const;
  // (model path, projector path) of the image-input pair, absent without one.
  std::optional<std::pair<std::string, std::string>> visionPaths(std::string_view storageFolder) const;
};
BOOST_DESCRIBE_STRUCT(ModelPackage, (),
                      (repositoryRevision, displayFileName, loadRelativePath, assets, estimatedRuntimeCacheBytes,
                       vision, resources, packageVersion, upgradeFrom, retiredAssetPaths))

// The package of an installed variant with a manifest and a language-model asset. Otherwise
// platform::IllegalStateError "<displayName> is not available as a GGUF package".
ModelPackage ggufModelPackage(const inference::ModelVariant& variant);

// The package format of the running platform: GGUF on the desktop.
ModelPackage modelPackageForCurrentPlatform(const inference::ModelVariant& variant);

// The folder without its trailing "/"s, one "/", the relative path without its leading "/"s.
std::string joinModelPath(std::string_view folder, std::string_view relativePath);

}  // namespace vorla::services
