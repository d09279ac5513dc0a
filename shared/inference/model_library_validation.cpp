// The start-up validation of the model storage folder against the receipts, and removal of an
// installed variant.

#include <algorithm>

#include "platform/core/errors.hpp"
#include "shared/inference/model_library.hpp"

namespace vorla::inference {

// Touches only files that exist with the wrong size. A missing file's partial is left alone, so
// its download can go on from there.
void ModelLibrary::discardMismatchedAssets(const std::string& dir, const services::ModelPackage& package) {
  auto& service = downloadService();
  for (const auto& asset : package.assets) {
    auto path = joinPath(dir, asset.relativePath);
    if (fileExists_(path) && service.fileSize(path) != asset.expectedBytes) {
      service.discardPartial(path);
      service.deleteFinal(path);
    }
  }
}

void ModelLibrary::deleteRetiredAssets(const std::string& dir, const services::ModelPackage& package) {
  auto& service = downloadService();
  for (const auto& retired : package.retiredAssetPaths) {
    auto path = joinPath(dir, retired);
    service.discardPartial(path);
    // Either sign of a file is enough to delete it; with neither, no delete call is made.
    if (fileExists_(path) || service.fileSize(path) >= 1) service.deleteFinal(path);
  }
}

// The returned counts are dropped; the call is made for its effect on the partials.
void ModelLibrary::reconcilePackagePartials(const std::string& dir, const services::ModelPackage& package) {
  for (const auto& asset : package.assets) {
    downloadService().reconcilePartialBytes(asset.url, joinPath(dir, asset.relativePath), asset.expectedBytes);
  }
}

void ModelLibrary::validateInstalledModels() {
  auto dir = resolveStorageDirectory_();
  if (!dir) {
    bumpInventoryRevision();
    return;
  }
  // Retired variants go first. If one shares a path with an available variant, the file is already
  // gone when the available one is checked, so no complete receipt is left standing over it.
  for (const auto& variant : retiredVariants_) {
    auto package = packageOf(variant);
    if (!package) continue;
    deleteRetiredAssets(*dir, *package);
    deleteInstalledFiles(*dir, variant, *package);
  }
  for (const auto& variant : availableVariants_) {
    auto package = packageOf(variant);
    if (!package) continue;
    validateInstalledPackage(*dir, variant, *package);
  }
  bumpInventoryRevision();
}

// The receipt decides the outcome. A missing, unreadable or foreign one leads to removal, one from
// the upgradeable version starts or continues an upgrade, and one of the current version is
// checked against the files.
void ModelLibrary::validateInstalledPackage(const std::string& dir, const ModelVariant& variant,
                                            const services::ModelPackage& package) {
  auto& service = downloadService();
  deleteRetiredAssets(dir, package);
  reconcilePackagePartials(dir, package);
  // The raw text is kept beside the decoded receipt because no text and unreadable text take
  // different branches below.
  auto text = service.readMetadata(receiptPath(dir, variant));
  auto receipt = decodeReceipt(text);

  auto removeAll = [&] { deleteInstalledFiles(dir, variant, package); };
  if (!text) {
    // Without a receipt, any trace of an asset, even a partial of zero bytes, leads to removal. If
    // there is none, no delete call is made.
    bool present = std::any_of(package.assets.begin(), package.assets.end(), [&](const ModelAsset& asset) {
      auto path = joinPath(dir, asset.relativePath);
      return fileExists_(path) || service.fileSize(path) > 0 ||
             service.partialBytes(asset.url, path, asset.expectedBytes).has_value();
    });
    if (present) removeAll();
    return;
  }
  if (!receipt || receipt->repositoryRevision != package.repositoryRevision) {
    removeAll();
    return;
  }
  if (package.upgradeFrom && receipt->packageVersion == package.upgradeFrom->packageVersion) {
    // For a package of version 2 that upgrades from 1, this handles a version 1 receipt. Files
    // whose size differs in version 2 go first; a complete receipt then stays at version 1 as long
    // as the retained assets are in place.
    discardMismatchedAssets(dir, package);
    if (inventoryMatches(dir, package)) {
      writeReceipt(dir, variant, package, ModelInstallState::COMPLETE);
    } else if (receipt->state == ModelInstallState::INSTALLING) {
      // The unfinished install goes on as an install of the new package version.
      writeReceipt(dir, variant, package, ModelInstallState::INSTALLING);
    } else if (!retainedAssetsInstalled(dir, package)) {
      removeAll();
    }
    return;
  }
  if (receipt->packageVersion != package.packageVersion) {
    removeAll();
    return;
  }
  if (receipt->state == ModelInstallState::INSTALLING) {
    discardMismatchedAssets(dir, package);
    // Covers an install that stopped after its last file but before its final receipt. With assets
    // still missing, the receipt stays at INSTALLING and the files are kept.
    if (inventoryMatches(dir, package)) writeReceipt(dir, variant, package, ModelInstallState::COMPLETE);
    return;
  }
  if (inventoryMatches(dir, package)) return;
  if (package.upgradeFrom && retainedAssetsInstalled(dir, package)) {
    // Falls back to the previous package version, which can be upgraded in place.
    discardMismatchedAssets(dir, package);
    // Written directly because writeReceipt would store the package's own version. Only the
    // version number steps back; revision and state stay as they were.
    service.writeMetadata(receiptPath(dir, variant),
                          encodeReceipt(ModelInstallReceipt{receipt->repositoryRevision, receipt->state,
                                                            package.upgradeFrom->packageVersion}));
    return;
  }
  removeAll();
}

void ModelLibrary::deleteVariant(const ModelVariant& variant) {
  if (variant.source.installed() == nullptr) return;
  // Joined before the lock is taken, so the mutex is not held during the wait.
  joinValidation();
  mutex_.lock();
  platform::Mutex::Held held(mutex_);
  bumpGeneration(variant);
  // Declared after the lock holder, so it is destroyed first, while that holder still exists. This
  // also applies to the early return without a folder.
  GenerationBumpAtExit secondBump{*this, variant};

  auto identity = identity_.load();
  if (identity && identity->variant == variant) {
    auto attempt = attempt_.load();
    // The job is joined before any file is deleted, so it cannot write a file again after the
    // removal.
    if (attempt && attempt->identity == identity) attempt->job->cancelAndJoin("The model was removed");
    // Read again because the identity may have changed during the join; only the state that still
    // belongs to this download is reset.
    if (identity_.load() == identity) {
      attempt_.store(nullptr);
      identity_.store(nullptr);
      downloadingVariant_.set(std::nullopt);
      downloadState_.set(download_state::Idle{});
    }
  }
  auto dir = resolveStorageDirectory_();
  if (!dir) return;
  if (auto package = packageOf(variant)) deleteInstalledFiles(*dir, variant, *package);
  bumpInventoryRevision();
}

}  // namespace vorla::inference
