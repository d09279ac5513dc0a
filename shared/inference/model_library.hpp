#pragma once
// The one owner of on-device model files in the model storage folder: install receipts and
// file inventory, one download at a time (start or resume, pause, cancel, progress, a storage
// check), the start-up validation of the folder against the receipts, and removal. Every file
// and transfer goes through the model download service.

#include <boost/describe.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/desktop/model_download_service.hpp"
#include "shared/inference/catalogue/model_variant.hpp"
#include "shared/inference/download_state.hpp"
#include "shared/services/inference/model_package.hpp"

namespace vorla::inference {

enum class ModelInstallState { INSTALLING, COMPLETE };
BOOST_DESCRIBE_ENUM(ModelInstallState, INSTALLING, COMPLETE)
// The receipt's text of the state: "installing", "complete".
std::string_view receiptText(ModelInstallState state);

// What a variant's files were installed for, and whether the install finished.
struct ModelInstallReceipt {
  // 40 lower-case hexadecimal characters.
  std::string repositoryRevision;
  ModelInstallState state = ModelInstallState::INSTALLING;
  std::int32_t packageVersion = 1;
  bool operator==(const ModelInstallReceipt&) const = default;
};
BOOST_DESCRIBE_STRUCT(ModelInstallReceipt, (), (repositoryRevision, state, packageVersion))

// The manifest of a variant whose source is Installed with a download manifest; else null.
const ModelDownloadManifest* downloadManifestOf(const ModelVariant& variant);

class IModelLibrary {
 public:
  virtual ~IModelLibrary() = default;

  // The variants this platform offers, in catalogue order.
  virtual const std::vector<ModelVariant>& availableVariants() const = 0;
  virtual platform::StateStream<DownloadState> downloadState() const = 0;
  // The variant the download state refers to.
  virtual platform::StateStream<std::optional<ModelVariant>> downloadingVariant() const = 0;
  // Raised by one whenever the installed files change.
  virtual platform::StateStream<std::int64_t> inventoryRevision() const = 0;
  virtual const ModelRecommendation& recommendation() const = 0;
  // The model storage folder, asked anew at each read.
  virtual std::optional<std::string> storageDirectory() const = 0;
  // Blocking: returns once the start-up validation and restoration have ended, however.
  virtual void awaitValidation() = 0;
  // Returns at once; the work runs as a task.
  virtual void cancelDownload() = 0;
  // Blocking: removes an installed-source variant's files and receipt, cancelling its download.
  virtual void deleteVariant(const ModelVariant& variant) = 0;
  virtual bool hasUpgradeableInstall(const ModelVariant& variant) = 0;
  virtual bool isVariantPresent(const ModelVariant& variant) = 0;
  // The manifest's display file name, "" without one.
  virtual std::string modelFileName(const ModelVariant& variant) = 0;
  // Returns at once; the work runs as a task.
  virtual void pauseDownload() = 0;
  // Returns at once (may be called on the main thread); dropped silently when it cannot be
  // honoured.
  virtual void startOrResumeDownload(const ModelVariant& variant) = 0;
  virtual std::int64_t variantExpectedBytes(const ModelVariant& variant) = 0;
  virtual std::int64_t variantSizeOnDiskBytes(const ModelVariant& variant) = 0;
};

class ModelLibrary final : public IModelLibrary {
 public:
  using DownloadServiceProvider = std::function<std::shared_ptr<desktop::IDownloadService>()>;
  using PackageResolver = std::function<std::optional<services::ModelPackage>(const ModelVariant&)>;

  // Free space kept beyond what a download still needs: 500 MiB.
  static constexpr std::int64_t STORAGE_MARGIN_BYTES = 524288000;

  // Everything it is built from, by name.
  struct Collaborators {
    DownloadServiceProvider downloadService;
    std::function<std::int64_t()> readPhysicalMemoryBytes;
    std::function<std::optional<std::string>()> resolveStorageDirectory;
    std::function<bool(const std::string&)> fileExists;
    PackageResolver resolveModelPackage;
    std::vector<ModelVariant> availableVariants;
    std::vector<ModelVariant> retiredVariants;
    ::platform::Scope scope{std::shared_ptr<::platform::Job>()};
    ModelPlatform platform;
  };

  // The download service is asked for on first use, then kept. An empty function stands for
  // its default: desktop::physicalMemoryBytes, desktop::modelStorageDirectoryOrNull,
  // desktop::fileExistsAtPath and services::modelPackageForCurrentPlatform. The tasks run in a
  // child of `scope`; destroying the library cancels and joins them. Starts the validation
  // task, then the restoration task.
  explicit ModelLibrary(Collaborators collaborators);
  ~ModelLibrary() override;
  ModelLibrary(const ModelLibrary&) = delete;
  ModelLibrary& operator=(const ModelLibrary&) = delete;

  const std::vector<ModelVariant>& availableVariants() const override { return availableVariants_; }
  platform::StateStream<DownloadState> downloadState() const override { return downloadState_.asStateStream(); }
  platform::StateStream<std::optional<ModelVariant>> downloadingVariant() const override {
    return downloadingVariant_.asStateStream();
  }
  platform::StateStream<std::int64_t> inventoryRevision() const override {
    return inventoryRevision_.asStateStream();
  }
  const ModelRecommendation& recommendation() const override { return recommendation_; }
  std::optional<std::string> storageDirectory() const override { return resolveStorageDirectory_(); }
  void awaitValidation() override;
  void cancelDownload() override;
  void deleteVariant(const ModelVariant& variant) override;
  bool hasUpgradeableInstall(const ModelVariant& variant) override;
  bool isVariantPresent(const ModelVariant& variant) override;
  std::string modelFileName(const ModelVariant& variant) override;
  void pauseDownload() override;
  void startOrResumeDownload(const ModelVariant& variant) override;
  std::int64_t variantExpectedBytes(const ModelVariant& variant) override;
  std::int64_t variantSizeOnDiskBytes(const ModelVariant& variant) override;

  // Receipts and the file inventory. File operations fail by throwing; none is caught here.

  // The base without trailing "/"s, one "/", the relative path without leading "/"s.
  static std::string joinPath(std::string_view base, std::string_view relative);
  // dir without trailing "/"s + "/.model-receipts/" + the variant's id; the file on disk adds
  // ".meta".
  static std::string receiptPath(std::string_view dir, const ModelVariant& variant);
  // "v1|state|revision" for package version 1, else "v2|state|revision|version".
  static std::string encodeReceipt(const ModelInstallReceipt& receipt);
  // Never fails: anything but an exact receipt line is absent.
  static std::optional<ModelInstallReceipt> decodeReceipt(const std::optional<std::string>& text);
  std::optional<ModelInstallReceipt> readReceipt(const std::string& dir, const ModelVariant& variant);
  void writeReceipt(const std::string& dir, const ModelVariant& variant, const services::ModelPackage& package,
                    ModelInstallState state);
  // A file at the asset's path with exactly its expected size; no digest is computed.
  bool assetInstalled(const std::string& dir, const ModelAsset& asset);
  bool inventoryMatches(const std::string& dir, const services::ModelPackage& package);
  bool retainedAssetsInstalled(const std::string& dir, const services::ModelPackage& package);
  // Every asset's partial and final files, then the receipt; retired paths stay.
  void deleteInstalledFiles(const std::string& dir, const ModelVariant& variant,
                            const services::ModelPackage& package);
  // IllegalStateError "<displayName> does not have a download manifest." without a package.
  services::ModelPackage requireDownloadPackage(const ModelVariant& variant);
  std::int64_t downloadedBytes(const ModelVariant& variant);
  // Blocking: waits for a running transfer of the downloader.
  std::int64_t remainingBytes(const std::string& dir, const services::ModelPackage& package);

  // The variant's removal counter (0 when it never changed): raised twice by every cancel of
  // the current download and every removal.
  std::int64_t generation(const ModelVariant& variant) const;

 private:
  // Tests read the lock's queue through it, to know that a start waits behind another step.
  friend struct ModelLibraryTestProbe;

  // The current download; compared by identity.
  struct DownloadIdentity {
    ModelVariant variant;
  };
  using Identity = std::shared_ptr<const DownloadIdentity>;
  struct DownloadAttempt {
    Identity identity;
    std::shared_ptr<platform::Job> job;
  };
  using Attempt = std::shared_ptr<const DownloadAttempt>;
  struct DownloadStartRequest {
    ModelVariant variant;
    Identity identity;
    std::int64_t generation = 0;
  };
  using Generations = std::unordered_map<ModelVariant, std::int64_t>;

  desktop::IDownloadService& downloadService();
  std::optional<services::ModelPackage> packageOf(const ModelVariant& variant);
  bool isAvailable(const ModelVariant& variant) const;

  void startOrResumeDownloadLocked(const DownloadStartRequest& request);
  void runDownload(const ModelVariant& variant);
  void downloadAssets(const std::string& dir, const services::ModelPackage& package);
  void pauseLocked(const Identity& identity, const Attempt& attempt);
  void cancelTask(const Identity& identity);
  void removeCancelled(const ModelVariant& variant);
  void restore();
  void bumpGeneration(const ModelVariant& variant);
  // Raises the variant's generation again when it leaves scope, so every start captured before
  // a cancel or a removal is stale, also when that step fails or is cancelled part way.
  // `now` raises it early, before a state is published that would let a caller start again.
  struct GenerationBumpAtExit {
    ModelLibrary& library;
    const ModelVariant& variant;
    bool done = false;
    void now() {
      if (!done) library.bumpGeneration(variant);
      done = true;
    }
    ~GenerationBumpAtExit() { now(); }
  };
  void bumpInventoryRevision();
  // Waits for the validation task to end, without its failure.
  void joinValidation();

  void validateInstalledModels();
  void validateInstalledPackage(const std::string& dir, const ModelVariant& variant,
                                const services::ModelPackage& package);
  void reconcilePackagePartials(const std::string& dir, const services::ModelPackage& package);
  void discardMismatchedAssets(const std::string& dir, const services::ModelPackage& package);
  void deleteRetiredAssets(const std::string& dir, const services::ModelPackage& package);

  std::function<std::int64_t()> readPhysicalMemoryBytes_;
  std::function<std::optional<std::string>()> resolveStorageDirectory_;
  std::function<bool(const std::string&)> fileExists_;
  PackageResolver resolveModelPackage_;
  const std::vector<ModelVariant> availableVariants_;
  const std::vector<ModelVariant> retiredVariants_;
  platform::Scope scope_;

  DownloadServiceProvider downloadServiceProvider_;
  std::mutex downloadServiceLock_;
  std::shared_ptr<desktop::IDownloadService> downloadService_;

  platform::SharedCell<const DownloadAttempt> attempt_;
  platform::SharedCell<const DownloadIdentity> identity_;
  platform::SharedCell<const Generations> generations_;
  // Serialises every step that changes identity_, attempt_ or generations_.
  platform::Mutex mutex_;
  ModelRecommendation recommendation_;
  platform::MutableStateStream<DownloadState> downloadState_{download_state::Idle{}};
  platform::MutableStateStream<std::optional<ModelVariant>> downloadingVariant_{std::nullopt};
  platform::MutableStateStream<std::int64_t> inventoryRevision_{0};
  std::shared_ptr<platform::Job> validationJob_;
  std::shared_ptr<platform::Job> restoreJob_;
};

}  // namespace vorla::inference
