/*
 * Turns a catalogue variant into a package description: the assets to download, the file to load
 * and, where there is one, the pair of vision files. `ggufModelPackage` gathers this from the
 * variant's manifest and resources. Paths in the package stay relative; the path methods join them
 * to a storage folder given by the caller.
 */
#include "shared/services/inference/model_package.hpp"

#include <algorithm>

#include "platform/core/errors.hpp"

namespace vorla::services {

// Sums the expected sizes of the assets only; the runtime cache estimate is not included. No
// assets gives 0.
std::int64_t ModelPackage::totalBytes() const noexcept {
  std::int64_t total = 0;
  for (const auto& asset : assets) total += asset.expectedBytes;
  return total;
}

std::string ModelPackage::loadPath(std::string_view storageFolder) const {
  return joinModelPath(storageFolder, loadRelativePath);
}

std::string ModelPackage::assetPath(std::string_view storageFolder, const inference::ModelAsset& asset) const {
  return joinModelPath(storageFolder, asset.relativePath);
}

// The pair holds the model path first, then the projector path.
std::optional<std::pair<std::string, std::string>> ModelPackage::visionPaths(std::string_view storageFolder) const {
  if (!vision) return std::nullopt;
  return std::make_pair(joinModelPath(storageFolder, vision->modelRelativePath),
                        joinModelPath(storageFolder, vision->projectorRelativePath));
}

ModelPackage ggufModelPackage(const inference::ModelVariant& variant) {
  const auto* installed = variant.source.installed();
  auto languageModel = variant.model();
  // All three parts are checked together, because the manifest and the language model are
  // dereferenced below without further tests.
  if (installed == nullptr || !installed->downloadManifest() || !languageModel) {
    throw platform::IllegalStateError(variant.displayName + " is not available as a GGUF package");
  }
  const auto& manifest = *installed->downloadManifest();
  const auto& resources = installed->resources();

  // A declared companion wins. Otherwise the first resource with the projector role is paired with
  // the language model itself, and with neither the package has no vision.
  std::optional<inference::VisionPackagePaths> vision = installed->visionCompanion();
  if (!vision) {
    auto projector = std::find_if(resources.begin(), resources.end(), [](const auto& resource) {
      return resource.role == ModelResourceRoles::VISION_PROJECTOR;
    });
    if (projector != resources.end()) {
      vision = inference::VisionPackagePaths{languageModel->relativePath, projector->relativePath};
    }
  }

  return ModelPackage{
      .repositoryRevision = manifest.repositoryRevision(),
      .displayFileName = manifest.displayFileName(),
      .loadRelativePath = languageModel->relativePath,
      .assets = manifest.assets(),
      .estimatedRuntimeCacheBytes = manifest.estimatedRuntimeCacheBytes(),
      .vision = std::move(vision),
      .resources = resources,
      .packageVersion = manifest.packageVersion(),
      .upgradeFrom = manifest.upgradeFrom(),
      .retiredAssetPaths = manifest.retiredAssetPaths(),
  };
}

ModelPackage modelPackageForCurrentPlatform(const inference::ModelVariant& variant) {
  return ggufModelPackage(variant);
}

// Leaves exactly one slash at the join: "/models//" and "/a/b.gguf" give "/models/a/b.gguf". An
// empty folder still gets the slash, so "a.gguf" becomes "/a.gguf". Slashes inside either part are
// kept.
std::string joinModelPath(std::string_view folder, std::string_view relativePath) {
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  while (!relativePath.empty() && relativePath.front() == '/') relativePath.remove_prefix(1);
  std::string joined(folder);
  joined += '/';
  joined += relativePath;
  return joined;
}

}  // namespace vorla::services
