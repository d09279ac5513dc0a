/*
 * Runs a real ModelLibrary against tables in memory in place of disk and network. LibraryTest
 * wires the library to one FakeDownloadService, whose tables a test fills and whose call log it
 * reads afterwards. Transfers follow a script found by url, and a Gate in that script stops one
 * midway so that the test can act and then release it. Background results are awaited by polling.
 * The service's tables share one mutex, which is not held while a hook runs or a Gate is waited
 * on.
 */
#pragma once
// A scripted model download service over an in-memory file table, gates that hold a task at a
// chosen step, test variants, and a fixture that builds a model library over them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "shared/desktop/model_download_service.hpp"
#include "shared/inference/model_library.hpp"

namespace vorla::inference::testing_support {

using namespace std::chrono_literals;

// Forty lowercase hex digits, the form decodeReceipt demands; any other text would make the
// receipts built from it unreadable.
inline const std::string kRevision = "0123456789abcdef0123456789abcdef01234567";
// 64 GiB, or 68719476736 bytes. The value is widened before the shift because the result does not
// fit in 32 bits.
inline constexpr std::int64_t kLargeMemory = std::int64_t(64) << 30;

// Polls with a real-time bound, for what no stream announces.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = 20s) {
  auto until = std::chrono::steady_clock::now() + bound;
  // The condition is asked before the clock, so it runs at least once even with a bound of zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Holds the tasks that pass it until released; a cancellation point while held.
class Gate {
 public:
  void pass() {
    // Counted before the wait, so an observed arrival means that the task has finished the steps
    // before the gate.
    arrived_.update([](int count) { return count + 1; });
    open_.waitUntil([](bool open) { return open; });
  }
  // The gate never closes again: later tasks are counted but pass straight through.
  void release() { open_.set(true); }
  // The count is the total since the gate was made, not the number now waiting, so a second
  // arrival is awaited with 2.
  bool awaitArrival(int count = 1) {
    return eventually([&] { return arrived_.value() >= count; });
  }
  int arrivals() const { return arrived_.value(); }

 private:
  platform::MutableStateStream<bool> open_{false};
  platform::MutableStateStream<int> arrived_{0};
};

// Files, partial downloads and metadata texts as tables; transfers scripted per url.
class FakeDownloadService : public desktop::IDownloadService {
 public:
  // The default value is what a url without a script gets: no progress, no hold, no failure, and a
  // file of the expected size.
  struct Transfer {
    // Bytes reported, in order, before the transfer ends.
    std::vector<std::int64_t> progress;
    // Passed after the progress values.
    std::shared_ptr<Gate> hold;
    // Thrown instead of finishing.
    std::exception_ptr failure;
    // The size of the file the transfer leaves (the expected size when unset).
    std::optional<std::int64_t> writtenBytes;
  };

  void deleteFinal(const std::string& path) override {
    record("deleteFinal " + path);
    std::lock_guard lock(mutex_);
    files_.erase(path);
  }
  void discardPartial(const std::string& path) override {
    record("discardPartial " + path);
    // Runs before the partial is erased, so the hook still finds it. The lock is not held yet, so
    // the hook may call this service.
    if (onDiscardPartial) onDiscardPartial(path);
    std::lock_guard lock(mutex_);
    partials_.erase(path);
  }
  platform::Flow<lumar::DownloadProgress> download(const std::string& url, const std::string& target,
                                                   std::int64_t expectedBytes) override {
    record("download " + target);
    // The url and target are copied because the body may run after download has returned. The
    // service is held by a bare pointer and must outlive the flow.
    return platform::Flow<lumar::DownloadProgress>([this, url, target, expectedBytes](const auto& emit) {
      Transfer transfer;
      {
        std::lock_guard lock(mutex_);
        // The script is copied out under the lock, so a later call to script does not change a
        // transfer that has begun.
        if (auto found = transfers.find(url); found != transfers.end()) transfer = found->second;
      }
      for (auto received : transfer.progress) emit(lumar::DownloadProgress{received, expectedBytes});
      if (transfer.hold) transfer.hold->pass();
      // Leaves before the tables are touched, so a failed transfer writes no file and keeps an
      // existing partial. Progress values do not create a partial either; a test that needs one
      // calls putPartial.
      if (transfer.failure) std::rethrow_exception(transfer.failure);
      {
        std::lock_guard lock(mutex_);
        // A scripted size other than the expected one leaves a file that assetInstalled refuses.
        // The last progress value still reports the expected size.
        files_[target] = transfer.writtenBytes.value_or(expectedBytes);
        partials_.erase(target);
      }
      emit(lumar::DownloadProgress{expectedBytes, expectedBytes});
    });
  }
  // A missing file and an empty one both give 0; exists tells them apart.
  std::int64_t fileSize(const std::string& path) override {
    std::lock_guard lock(mutex_);
    auto found = files_.find(path);
    return found == files_.end() ? 0 : found->second;
  }
  std::int64_t freeDiskSpace(const std::string&) override { return freeBytes.load(); }
  // Goes by path alone. A partial of zero bytes is still a value, and validation counts it as a
  // trace of the asset.
  std::optional<std::int64_t> partialBytes(const std::string&, const std::string& path, std::int64_t) override {
    std::lock_guard lock(mutex_);
    auto found = partials_.find(path);
    if (found == partials_.end()) return std::nullopt;
    return found->second;
  }
  // Only reports the count; nothing in the tables is changed, so the call shows neither there nor
  // in the log.
  std::optional<std::int64_t> reconcilePartialBytes(const std::string& url, const std::string& path,
                                                    std::int64_t expected) override {
    return partialBytes(url, path, expected);
  }
  void deleteMetadata(const std::string& path) override {
    record("deleteMetadata " + path);
    // Thrown after logging but before the erase, so the log shows the attempt while the receipt
    // stays readable.
    if (failDeleteMetadata) throw platform::IllegalStateError("Could not delete " + path + ".meta");
    std::lock_guard lock(mutex_);
    metadata_.erase(path);
  }
  std::optional<std::string> readMetadata(const std::string& path) override {
    std::lock_guard lock(mutex_);
    auto found = metadata_.find(path);
    if (found == metadata_.end()) return std::nullopt;
    return found->second;
  }
  void writeMetadata(const std::string& path, const std::string& value) override {
    record("writeMetadata " + path + " " + value);
    {
      std::lock_guard lock(mutex_);
      metadata_[path] = value;
    }
    // Runs once the text is stored and the lock released, so the hook can read the new receipt or
    // stop the writer at a known step.
    if (onWriteMetadata) onWriteMetadata(path, value);
  }

  // The library's file-existence test.
  bool exists(const std::string& path) {
    std::lock_guard lock(mutex_);
    return files_.contains(path);
  }
  void putFile(const std::string& path, std::int64_t size) {
    std::lock_guard lock(mutex_);
    files_[path] = size;
  }
  void putPartial(const std::string& path, std::int64_t bytes) {
    std::lock_guard lock(mutex_);
    partials_[path] = bytes;
  }
  void putMetadata(const std::string& path, const std::string& text) {
    std::lock_guard lock(mutex_);
    metadata_[path] = text;
  }
  bool hasPartial(const std::string& path) {
    std::lock_guard lock(mutex_);
    return partials_.contains(path);
  }
  // Returns a copy, so a test can walk through it while other threads go on recording.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Matches by prefix: "delete" is met by deleteFinal and deleteMetadata alike, so a test names
  // the path when it matters.
  bool called(const std::string& prefix) {
    auto all = calls();
    return std::any_of(all.begin(), all.end(), [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
  }
  void clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  // Replaces an earlier script for the same url.
  void script(const std::string& url, Transfer transfer) {
    std::lock_guard lock(mutex_);
    transfers[url] = std::move(transfer);
  }

  // Starts with no free space, so a test whose download needs room has to set it.
  std::atomic<std::int64_t> freeBytes{0};
  std::atomic<bool> failDeleteMetadata{false};
  // Set before the library is built.
  std::function<void(const std::string&, const std::string&)> onWriteMetadata;
  std::function<void(const std::string&)> onDiscardPartial;

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  std::mutex mutex_;
  std::map<std::string, Transfer> transfers;
  std::map<std::string, std::int64_t> files_;
  std::map<std::string, std::int64_t> partials_;
  std::map<std::string, std::string> metadata_;
  std::vector<std::string> calls_;
};

// The url is made from the path, so assets with different paths can be scripted separately through
// asset.url.
inline ModelAsset asset(const std::string& path, std::int64_t size) {
  return ModelAsset{"https://hub.test/" + path, path, size, path, std::nullopt};
}

// The defaults describe a first version with nothing to upgrade or retire. The revision equals the
// default of receiptFor, so a default receipt fits a default package.
struct PackageShape {
  std::int32_t version = 1;
  std::optional<ModelPackageUpgrade> upgradeFrom;
  platform::OrderedSet<std::string> retired;
  std::int64_t runtimeCacheBytes = 0;
  std::string revision = kRevision;
};

// Needs at least one asset, because the first one names the language model resource.
inline ModelVariant installedVariant(const std::string& id, std::vector<ModelAsset> assets, PackageShape shape = {}) {
  ModelVariant variant;
  variant.id = id;
  variant.displayName = "Model " + id;
  // Built before the manifest, which takes the asset list by move.
  std::vector<ModelResourceDefinition> resources{{std::string(LANGUAGE_MODEL_ROLE), assets.front().relativePath}};
  ModelDownloadManifest manifest(ModelDownloadManifest::Members{shape.revision, id + ".gguf", std::move(assets),
                                                                shape.runtimeCacheBytes, shape.version,
                                                                shape.upgradeFrom, shape.retired});
  variant.source = ModelSource::Installed(std::move(resources), std::move(manifest), std::nullopt);
  // The same platform that LibraryTest::build gives the library.
  variant.eligibility.platforms = {ModelPlatform::MACOS};
  return variant;
}

inline ModelVariant remoteVariant(const std::string& id, platform::OrderedSet<ModelCapability> capabilities = {}) {
  ModelVariant variant;
  variant.id = id;
  variant.displayName = "Hosted " + id;
  variant.source = ModelSource::Remote(id + "-model", 32768, "Provider");
  variant.capabilities = std::move(capabilities);
  return variant;
}

// Uses the library's own encoder, so tests need not repeat the receipt format.
inline std::string receiptFor(ModelInstallState state, std::int32_t version = 1, const std::string& revision = kRevision) {
  return ModelLibrary::encodeReceipt(ModelInstallReceipt{revision, state, version});
}

class LibraryTest : public ::testing::Test {
 protected:
  ~LibraryTest() override {
    // The library goes before its scope is cancelled and joined; the join ends remaining tasks
    // while the other members still exist.
    library.reset();
    scope.job()->cancelAndJoin();
  }

  void build(std::vector<ModelVariant> available, std::vector<ModelVariant> retired = {},
             std::int64_t memory = kLargeMemory) {
    library = std::make_unique<ModelLibrary>(ModelLibrary::Collaborators{
        .downloadService = [service = service] { return service; },
        .readPhysicalMemoryBytes = [memory] { return memory; },
        .resolveStorageDirectory = [this]() -> std::optional<std::string> {
          // Calls are numbered from 1. The hook runs before the folder is read, so it can change
          // or clear the folder for that very call.
          int call = ++directoryCalls;
          if (onResolveDirectory) onResolveDirectory(call);
          return directory;
        },
        .fileExists = [service = service](
                          const std::string& path) { return service->exists(path); },
                          // No `resolveModelPackage`: the current platform's package.
        .availableVariants = std::move(available),
        .retiredVariants = std::move(retired),
        .scope = scope,
        .platform = ModelPlatform::MACOS});
  }
  // Returns once validation is over; build alone does not wait for it.
  void buildAndValidate(std::vector<ModelVariant> available, std::vector<ModelVariant> retired = {}) {
    build(std::move(available), std::move(retired));
    library->awaitValidation();
  }

  DownloadState state() const { return library->downloadState().value(); }
  std::string stateText() const { return toText(state()); }
  // Polling can miss a state that passes quickly, so a transient state is best held in place with
  // a Gate first.
  bool awaitState(const DownloadState& expected) {
    return eventually([&] { return state() == expected; });
  }
  // Fixed to "/m", the default folder; it does not follow a test that changes directory.
  std::string path(const std::string& relative) const { return "/m/" + relative; }
  std::string receipt(const ModelVariant& variant) const { return ModelLibrary::receiptPath("/m", variant); }

  std::shared_ptr<FakeDownloadService> service = std::make_shared<FakeDownloadService>();
  platform::Scope scope = platform::Scope::create();
  std::optional<std::string> directory = "/m";
  std::function<void(int)> onResolveDirectory;
  std::atomic<int> directoryCalls{0};
  std::unique_ptr<ModelLibrary> library;
};

}  // namespace vorla::inference::testing_support

namespace vorla::inference {
struct ModelLibraryTestProbe {
  // Lets a test poll until another thread is queued on the library's lock, a moment that no stream
  // announces.
  static std::size_t queuedForLock(const ModelLibrary& library) { return library.mutex_.queueLength(); }
};
}  // namespace vorla::inference
