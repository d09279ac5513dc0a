// Construction, the queries and the download life cycle: start or resume, the storage check,
// progress, the final inventory check, pause, cancel and the restoration at start-up.

#include "shared/inference/model_library.hpp"

#include <algorithm>

#include "platform/async/flow.hpp"
#include "platform/core/errors.hpp"
#include "shared/desktop/app_facts.hpp"
#include "shared/desktop/app_group_storage.hpp"
#include "shared/inference/catalogue/recommendation.hpp"

namespace vorla::inference {

namespace {

template <class Member>
bool holds(const DownloadState& state) {
  return std::holds_alternative<Member>(state);
}

}  // namespace

ModelLibrary::ModelLibrary(Collaborators k)
    : readPhysicalMemoryBytes_(k.readPhysicalMemoryBytes ? std::move(k.readPhysicalMemoryBytes)
                                                       : std::function<std::int64_t()>(desktop::physicalMemoryBytes)),
      resolveStorageDirectory_(k.resolveStorageDirectory
                                   ? std::move(k.resolveStorageDirectory)
                                   : std::function<std::optional<std::string>()>(desktop::modelStorageDirectoryOrNull)),
      fileExists_(k.fileExists ? std::move(k.fileExists)
                             : std::function<bool(const std::string&)>(desktop::fileExistsAtPath)),
      resolveModelPackage_(k.resolveModelPackage
                               ? std::move(k.resolveModelPackage)
                               : PackageResolver([](const ModelVariant& variant) -> std::optional<services::ModelPackage> {
                                   return services::modelPackageForCurrentPlatform(variant);
                                 })),
      availableVariants_(std::move(k.availableVariants)),
      retiredVariants_(std::move(k.retiredVariants)),
      scope_(platform::Scope::child(k.scope.job(), platform::Job::Kind::Supervisor)),
      downloadServiceProvider_(std::move(k.downloadService)),
      generations_(std::make_shared<const Generations>()) {
  // Computed before either task starts, so the recommendation is ready when startOrResumeDownload
  // reads its compatible list without holding mutex_.
  recommendation_ = recommendModels(readPhysicalMemoryBytes_(), availableVariants_, k.platform);
  // Must be assigned before the restoration task is launched, because restore() begins by joining
  // validationJob_.
  validationJob_ = scope_.launch([this] { validateInstalledModels(); });
  restoreJob_ = scope_.launch([this] { restore(); });
}

ModelLibrary::~ModelLibrary() {
  // The tasks capture this, so they have to be over before any member is destroyed. The cancel
  // comes first so that the join does not wait for a whole download.
  scope_.cancel("The model library was destroyed");
  scope_.job()->joinNonCancellable();
}

desktop::IDownloadService& ModelLibrary::downloadService() {
  // The library's tasks and its callers can both arrive here first; the lock makes them share one
  // service. A null from the provider is not kept as a result: this call throws and the next one
  // asks the provider again.
  std::lock_guard lock(downloadServiceLock_);
  if (!downloadService_) downloadService_ = downloadServiceProvider_();
  if (!downloadService_) throw platform::IllegalStateError("No model download service");
  return *downloadService_;
}

std::optional<services::ModelPackage> ModelLibrary::packageOf(const ModelVariant& variant) {
  if (downloadManifestOf(variant) == nullptr) return std::nullopt;
  return resolveModelPackage_(variant);
}

bool ModelLibrary::isAvailable(const ModelVariant& variant) const {
  return std::find(availableVariants_.begin(), availableVariants_.end(), variant) != availableVariants_.end();
}

std::int64_t ModelLibrary::generation(const ModelVariant& variant) const {
  // Works on a snapshot without taking mutex_: a published map is const, and a change replaces the
  // whole map rather than editing it.
  auto map = generations_.load();
  auto entry = map->find(variant);
  return entry == map->end() ? 0 : entry->second;
}

void ModelLibrary::bumpGeneration(const ModelVariant& variant) {
  // Copy, change, publish. Two overlapping calls could start from the same map and lose one
  // increment, so the caller must hold mutex_, as cancelTask does.
  auto next = std::make_shared<Generations>(*generations_.load());
  (*next)[variant] += 1;
  generations_.store(std::move(next));
}

void ModelLibrary::bumpInventoryRevision() {
  inventoryRevision_.update([](std::int64_t revision) { return revision + 1; });
}

void ModelLibrary::joinValidation() { validationJob_->join(); }

void ModelLibrary::awaitValidation() {
  validationJob_->join();
  restoreJob_->join();
}

// ---- queries ----------------------------------------------------------------------------------

bool ModelLibrary::isVariantPresent(const ModelVariant& variant) {
  if (!isAvailable(variant)) return false;
  const auto* installed = variant.source.installed();
  // A variant whose source is not an installed one needs no files, so it counts as present without
  // a look at the storage folder.
  if (installed == nullptr) return true;
  auto dir = resolveStorageDirectory_();
  if (!dir) return false;
  // Receipt and files must both agree. A full set of files under an INSTALLING receipt, or under
  // the receipt of another revision or package version, is not present. requireDownloadPackage
  // throws when the manifest resolves to no package.
  if (installed->downloadManifest()) {
    auto package = requireDownloadPackage(variant);
    auto receipt = readReceipt(*dir, variant);
    return receipt && receipt->state == ModelInstallState::COMPLETE &&
           receipt->repositoryRevision == package.repositoryRevision &&
           receipt->packageVersion == package.packageVersion && inventoryMatches(*dir, package);
  }
  // Without a manifest there is no receipt or size to compare, so existence of each resource is
  // enough. An empty resource list counts as present.
  return std::all_of(installed->resources().begin(), installed->resources().end(),
                     [&](const ModelResourceDefinition& resource) {
                       return fileExists_(joinPath(*dir, resource.relativePath));
                     });
}

bool ModelLibrary::hasUpgradeableInstall(const ModelVariant& variant) {
  if (!isAvailable(variant)) return false;
  auto dir = resolveStorageDirectory_();
  if (!dir) return false;
  auto package = packageOf(variant);
  if (!package || !package->upgradeFrom) return false;
  auto receipt = readReceipt(*dir, variant);
  // The receipt must name the version being upgraded from. With a package at version 2 whose
  // upgradeFrom is version 1, a COMPLETE receipt for version 1 gives true here, while
  // isVariantPresent gives false for the same folder.
  return receipt && receipt->state == ModelInstallState::COMPLETE &&
         receipt->repositoryRevision == package->repositoryRevision &&
         receipt->packageVersion == package->upgradeFrom->packageVersion && retainedAssetsInstalled(*dir, *package);
}

std::int64_t ModelLibrary::variantSizeOnDiskBytes(const ModelVariant& variant) {
  auto dir = resolveStorageDirectory_();
  if (!dir) return 0;
  auto package = packageOf(variant);
  if (!package) return 0;
  std::int64_t total = 0;
  for (const auto& asset : package->assets) total += downloadService().fileSize(joinPath(*dir, asset.relativePath));
  return total;
}

std::int64_t ModelLibrary::variantExpectedBytes(const ModelVariant& variant) {
  auto package = packageOf(variant);
  return package ? package->totalBytes() : 0;
}

std::string ModelLibrary::modelFileName(const ModelVariant& variant) {
  const auto* manifest = downloadManifestOf(variant);
  return manifest ? manifest->displayFileName() : std::string();
}

// ---- start or resume --------------------------------------------------------------------------

void ModelLibrary::startOrResumeDownload(const ModelVariant& variant) {
  const auto& compatible = recommendation_.compatible;
  if (std::find(compatible.begin(), compatible.end(), variant) == compatible.end()) return;
  if (downloadManifestOf(variant) == nullptr) return;
  if (!resolveModelPackage_(variant)) return;
  // Identity and generation are captured at the moment of the call, before any wait for the lock.
  // The locked step compares them with the current values to tell whether a cancel or another
  // download came in between.
  auto request = std::make_shared<const DownloadStartRequest>(
      DownloadStartRequest{variant, identity_.load(), generation(variant)});
  // With the lock free, the start is decided on the caller's thread, and an accepted one has set
  // downloadingVariant before this returns. With the lock taken, a task does the waiting, so the
  // caller is not blocked behind a pause or cancel that is joining a download.
  if (mutex_.tryLock()) {
    platform::Mutex::Held held(mutex_);
    startOrResumeDownloadLocked(*request);
    return;
  }
  scope_.launch([this, request] {
    mutex_.lock();
    platform::Mutex::Held held(mutex_);
    startOrResumeDownloadLocked(*request);
  });
}

void ModelLibrary::startOrResumeDownloadLocked(const DownloadStartRequest& request) {
  const auto& variant = request.variant;
  const auto currentGeneration = generation(variant);
  const auto currentAttempt = attempt_.load();
  const bool running = currentAttempt && currentAttempt->job->isActive();
  const auto state = downloadState_.value();
  const auto current = identity_.load();
  const auto& requested = request.identity;
  const bool alreadyDone = holds<download_state::Completed>(state) && requested && requested->variant == variant;

  bool isCurrent = false;
  // Compares pointers, not variants: two downloads of the same variant are different identities.
  // Both being null also matches, which is the case of a first start.
  if (requested == current) {
    isCurrent = true;
  } else if (!requested) {
    // A download the restoration published after the request was made.
    isCurrent = current->variant == variant && !currentAttempt && holds<download_state::Paused>(state);
  } else if (!current) {
    // The download of another variant, current at request time, has since been cancelled or removed.
    isCurrent = requested->variant != variant;
  }
  // A start captured at generation 0 that waited behind a cancel finds generation 2 and is
  // dropped. A failed or paused download passes, since its job is no longer active and its state
  // is not Completed.
  if (!isCurrent || currentGeneration != request.generation || running || alreadyDone) return;

  // Resuming keeps the same identity object, so a cancel already queued for this download still
  // applies to it. Another variant gets a new object, which makes steps queued for the previous
  // one return early.
  auto identity = current && current->variant == variant ? current
                                                         : std::make_shared<const DownloadIdentity>(DownloadIdentity{variant});
  identity_.store(identity);
  // Started only once the attempt and the downloading variant are out, so that the task never
  // finds them stale.
  auto job = scope_.launch([this, variant] { runDownload(variant); }, platform::Start::Lazy);
  attempt_.store(std::make_shared<const DownloadAttempt>(DownloadAttempt{identity, job}));
  downloadingVariant_.set(variant);
  job->start();
}

// ---- the download task ------------------------------------------------------------------------

void ModelLibrary::runDownload(const ModelVariant& variant) {
  try {
    // Validation works on the same folder, so its changes must be over before the remaining bytes
    // are measured and files are written.
    joinValidation();
    auto dir = resolveStorageDirectory_();
    if (!dir) return;
    auto package = packageOf(variant);
    if (!package) return;
    const std::int64_t remaining = remainingBytes(*dir, *package);
    const std::int64_t free = downloadService().freeDiskSpace(*dir);
    const std::int64_t required = remaining + STORAGE_MARGIN_BYTES + package->estimatedRuntimeCacheBytes;
    // For example, 2,000,000,000 bytes remaining and a cache estimate of 100,000,000 require
    // 2,624,288,000 with the margin; exactly that much free is enough. A reading below 1 does not
    // stop the download.
    if (free >= 1 && free < required) {
      downloadState_.set(download_state::InsufficientStorage{required, free});
      return;
    }
    // An upgradeable earlier install keeps its COMPLETE receipt while the new files arrive.
    if (!hasUpgradeableInstall(variant)) writeReceipt(*dir, variant, *package, ModelInstallState::INSTALLING);
    // If the run ends anywhere from here to the COMPLETE receipt, the receipt on disk is either
    // INSTALLING or that of the earlier version, and isVariantPresent refuses both.
    downloadAssets(*dir, *package);
    if (!inventoryMatches(*dir, *package)) {
      throw platform::IllegalStateError("Downloaded package does not match the pinned file inventory");
    }
    // The receipt is written before the revision and the state are published, so an observer
    // reacting to either already finds the install present.
    writeReceipt(*dir, variant, *package, ModelInstallState::COMPLETE);
    bumpInventoryRevision();
    downloadState_.set(download_state::Completed{});
  } catch (...) {
    auto failure = std::current_exception();
    // A cancellation must leave the state alone: pauseLocked and cancelTask join this job and then
    // publish Paused, Completed or Idle themselves. Any other failure ends here as Failed, and the
    // job completes normally.
    if (platform::isCancellation(failure)) throw;
    downloadState_.set(download_state::Failed{platform::messageOf(failure).value_or("Download failed")});
  }
}

void ModelLibrary::downloadAssets(const std::string& dir, const services::ModelPackage& package) {
  const std::int64_t total = package.totalBytes();
  // Bytes of the assets already dealt with, the base for progress. With assets of 100 and 300
  // bytes and the first one installed, 40 bytes received of the second publish 140 of 400.
  std::int64_t completed = 0;
  for (const auto& asset : package.assets) {
    if (!assetInstalled(dir, asset)) {
      auto target = joinPath(dir, asset.relativePath);
      platform::collect(downloadService().download(asset.url, target, asset.expectedBytes),
                        [&](const lumar::DownloadProgress& progress) {
                          downloadState_.set(download_state::Downloading{completed + progress.received, total});
                        });
    }
    // Also runs for an asset that was skipped as installed, so a resumed download does not report
    // its progress from zero.
    completed += asset.expectedBytes;
  }
}

// ---- pause ------------------------------------------------------------------------------------

void ModelLibrary::pauseDownload() {
  auto identity = identity_.load();
  auto attempt = attempt_.load();
  // A download published by the restoration has an identity but no attempt: it is already paused
  // and there is nothing to stop.
  if (!identity || !attempt || attempt->identity != identity) return;
  scope_.launch([this, identity, attempt] {
    mutex_.lock();
    platform::Mutex::Held held(mutex_);
    pauseLocked(identity, attempt);
  });
}

void ModelLibrary::pauseLocked(const Identity& identity, const Attempt& attempt) {
  if (identity_.load() != identity || attempt_.load() != attempt || !attempt->job->isActive()) return;
  // Joins while mutex_ is held, so runDownload and whatever it calls must not take mutex_, or both
  // would wait forever.
  attempt->job->cancelAndJoin("The download was paused");
  if (identity_.load() != identity || attempt_.load() != attempt) return;
  const auto& variant = identity->variant;
  auto package = requireDownloadPackage(variant);
  // The files may have completed before the cancellation took effect.
  if (isVariantPresent(variant)) {
    downloadState_.set(download_state::Completed{});
  } else {
    downloadState_.set(download_state::Paused{downloadedBytes(variant), package.totalBytes()});
  }
}

// ---- cancel -----------------------------------------------------------------------------------

void ModelLibrary::cancelDownload() {
  auto identity = identity_.load();
  if (!identity) return;
  // The identity is fixed at the time of the call, so a download of another variant that becomes
  // current before the task runs is left alone.
  scope_.launch([this, identity] { cancelTask(identity); });
}

void ModelLibrary::cancelTask(const Identity& identity) {
  // Waited for before the lock is taken, so that starts and pauses are not held up behind the
  // validation.
  joinValidation();
  mutex_.lock();
  platform::Mutex::Held held(mutex_);
  if (identity_.load() != identity) return;
  const auto& variant = identity->variant;
  bumpGeneration(variant);
  // Declared after held, so it is destroyed first and its increment still happens under the lock
  // on an early return. From generation 0 the values go to 1 and then 2; a start requested while
  // files are being removed carries 1 and is dropped.
  GenerationBumpAtExit secondBump{*this, variant};

  auto attempt = attempt_.load();
  auto job = attempt && attempt->identity == identity ? attempt->job : nullptr;
  bool remove = false;
  if (job && job->isActive()) {
    job->cancelAndJoin("The download was cancelled");
    remove = true;
  } else if (holds<download_state::Paused>(downloadState_.value())) {
    // Covers a pause by the user as well as a restored download, which has no job at all.
    remove = true;
  } else if (job && job->isCompleted() && !isVariantPresent(variant)) {
    // Failed, or stopped for lack of space. A completed install is never removed by a cancel.
    remove = true;
  }
  // After a completed install nothing is removed: identity, attempt and the Completed state stay
  // as they are.
  if (!remove || identity_.load() != identity) return;
  removeCancelled(variant);
  attempt_.store(nullptr);
  identity_.store(nullptr);
  // Raised before Idle is published: a start made by someone who saw Idle is not stale.
  secondBump.now();
  downloadingVariant_.set(std::nullopt);
  downloadState_.set(download_state::Idle{});
}

void ModelLibrary::removeCancelled(const ModelVariant& variant) {
  auto dir = resolveStorageDirectory_();
  if (!dir) return;
  if (auto package = packageOf(variant)) {
    if (hasUpgradeableInstall(variant)) {
      // The earlier version stays installed: only what the upgrade adds goes.
      const auto& retained = package->upgradeFrom->retainedAssetPaths;
      auto& service = downloadService();
      for (const auto& asset : package->assets) {
        if (retained.contains(asset.relativePath)) continue;
        auto path = joinPath(*dir, asset.relativePath);
        // Both forms go, as an asset may be half transferred or already finished. The receipt is
        // not touched, so the earlier version still counts as an upgradeable install.
        service.discardPartial(path);
        service.deleteFinal(path);
      }
    } else {
      deleteInstalledFiles(*dir, variant, *package);
    }
  }
  bumpInventoryRevision();
}

// ---- restoration ------------------------------------------------------------------------------

void ModelLibrary::restore() {
  joinValidation();
  mutex_.lock();
  platform::Mutex::Held held(mutex_);
  // A start may have won the lock first. Its state can still be Idle until the first progress
  // arrives, so downloadingVariant_ is checked as well.
  if (!holds<download_state::Idle>(downloadState_.value()) || downloadingVariant_.value()) return;
  auto dir = resolveStorageDirectory_();
  if (!dir) return;
  for (const auto& variant : availableVariants_) {
    auto package = packageOf(variant);
    if (!package || isVariantPresent(variant)) continue;
    // One final or partial file of any asset is enough to treat the variant as an interrupted
    // download.
    bool somethingOnDisk = std::any_of(package->assets.begin(), package->assets.end(), [&](const ModelAsset& asset) {
      auto path = joinPath(*dir, asset.relativePath);
      return fileExists_(path) || downloadService().partialBytes(asset.url, path, asset.expectedBytes).has_value();
    });
    if (!somethingOnDisk) continue;
    auto restored = requireDownloadPackage(variant);
    // No attempt is stored with it. That absence, together with the Paused state below, is how
    // startOrResumeDownloadLocked recognises a restored download when the request was made before
    // it appeared.
    identity_.store(std::make_shared<const DownloadIdentity>(DownloadIdentity{variant}));
    downloadingVariant_.set(variant);
    downloadState_.set(download_state::Paused{downloadedBytes(variant), restored.totalBytes()});
    // There is a single current download, so the first match in catalogue order wins and later
    // variants with files on disk are not offered.
    return;
  }
}

}  // namespace vorla::inference
