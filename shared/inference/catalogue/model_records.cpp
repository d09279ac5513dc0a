/*
 * Enforces the rules of the download manifest and of the remote and installed sources, and renders
 * all three as text. The constructor that takes separate values packs them into a Members record
 * and delegates to the checking one, which the header's copy templates also call, so every edited
 * copy passes the same checks. A failed check throws out of the constructor, so no object with
 * those members comes into being.
 */
#include "shared/inference/catalogue/model_records.hpp"

#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::inference {
namespace {

// "Name(member=value, ...)" from the described members of a checked record.
template <class Members>
std::string recordText(std::string_view name, const Members& members) {
  // The record's own type name is cut off at the first '(' and replaced by the given name. The
  // rendered text must contain a '(', since substr would throw on npos.
  std::string text = platform::toText(members);
  return std::string(name) + text.substr(text.find('('));
}

bool isAssetPath(const std::vector<ModelAsset>& assets, const std::string& path) {
  for (const auto& asset : assets) {
    if (asset.relativePath == path) return true;
  }
  return false;
}

}  // namespace

// The argument is moved from here, so the checks must read members_, not members.
ModelDownloadManifest::ModelDownloadManifest(Members members) : members_(std::move(members)) {
  if (members_.estimatedRuntimeCacheBytes < 0) {
    throw platform::IllegalArgumentError("Runtime cache estimate cannot be negative.");
  }
  if (members_.packageVersion <= 0) throw platform::IllegalArgumentError("Package versions must be positive.");
  // A path may be current or retired, not both; the comparison is on the exact relative path.
  for (const auto& asset : members_.assets) {
    if (members_.retiredAssetPaths.contains(asset.relativePath)) {
      throw platform::IllegalArgumentError("Current assets cannot be retired.");
    }
  }
  if (members_.upgradeFrom) {
    const auto& upgrade = *members_.upgradeFrom;
    // Version 3 accepts an upgrade from 1 or 2; version 1 accepts none, as the range 1 to 0 is
    // empty. The subtraction cannot overflow because the version was found positive above.
    if (upgrade.packageVersion < 1 || upgrade.packageVersion > members_.packageVersion - 1) {
      throw platform::IllegalArgumentError("An upgrade must come from an earlier package version.");
    }
    // Starts false for an empty list, so an upgrade that retains nothing fails just like one
    // naming a path absent from the assets.
    bool declared = !upgrade.retainedAssetPaths.empty();
    for (const auto& path : upgrade.retainedAssetPaths) {
      if (!isAssetPath(members_.assets, path)) declared = false;
    }
    if (!declared) {
      throw platform::IllegalArgumentError("An additive upgrade must declare existing assets in the new package.");
    }
  }
}

// Members is filled by position, so this order must follow the field order declared there.
ModelDownloadManifest::ModelDownloadManifest(std::string repositoryRevision, std::string displayFileName,
                                             std::vector<ModelAsset> assets, std::int64_t estimatedRuntimeCacheBytes,
                                             std::int32_t packageVersion, std::optional<ModelPackageUpgrade> upgradeFrom,
                                             platform::OrderedSet<std::string> retiredAssetPaths)
    : ModelDownloadManifest(Members{std::move(repositoryRevision), std::move(displayFileName), std::move(assets),
                                    estimatedRuntimeCacheBytes, packageVersion, std::move(upgradeFrom),
                                    std::move(retiredAssetPaths)}) {}

std::int64_t ModelDownloadManifest::totalBytes() const noexcept {
  std::int64_t total = 0;
  for (const auto& asset : members_.assets) total += asset.expectedBytes;
  return total;
}

std::string ModelDownloadManifest::toText() const { return recordText("ModelDownloadManifest", members_); }

ModelSource::Remote::Remote(Members members) : members_(std::move(members)) {
  // The provider label is not checked and may be empty.
  if (platform::isBlank(members_.modelId) || members_.contextTokens <= 0) throw platform::IllegalArgumentError();
}

ModelSource::Remote::Remote(std::string modelId, std::int32_t contextTokens, std::string providerLabel)
    : Remote(Members{std::move(modelId), contextTokens, std::move(providerLabel)}) {}

std::string ModelSource::Remote::toText() const { return recordText("Remote", members_); }

// The members go into shared storage first and are checked through the pointer; if the check
// throws, the storage is released with it.
ModelSource::Installed::Installed(Members members) : members_(std::make_shared<const Members>(std::move(members))) {
  if (members_->resources.empty()) {
    throw platform::IllegalArgumentError("An installed model source must declare at least one resource.");
  }
}

ModelSource::Installed::Installed(std::vector<ModelResourceDefinition> resources,
                                  std::optional<ModelDownloadManifest> downloadManifest,
                                  std::optional<VisionPackagePaths> visionCompanion)
    : Installed(Members{std::move(resources), std::move(downloadManifest), std::move(visionCompanion)}) {}

std::string ModelSource::Installed::toText() const { return recordText("Installed", *members_); }

}  // namespace vorla::inference
