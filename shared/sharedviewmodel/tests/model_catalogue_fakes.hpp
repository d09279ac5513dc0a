/*
 * Replaces the model library and the catalogue above it, so a test can put a view model in a
 * chosen state without a download. The library answers from values the test has set and logs the
 * commands it gets. The catalogue keeps its own active variant, availability answers, gates and
 * log, and passes the other questions on to the library it was given. Scripted values sit behind a
 * mutex because the view model asks while the test thread changes them, and gates are waited on
 * outside that lock. What a test sets in a stream is a signal to its collectors; what it sets
 * through a setter stays unnoticed until somebody asks.
 */
#pragma once
// A model library whose state the test scripts, and a catalogue over any model library (the
// scripted one or the real one) whose active variant and availability answers the test sets.
// Any one availability call (the n-th for a variant) may wait at a gate of its own.

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/inference/hosted_model_catalog_repo.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::testing_support {

// Commands change nothing here but the log: after deleteVariant the variant still counts as
// present, and after startOrResumeDownload the download stream still holds its old value. A test
// that needs the effect as well plays it through setPresent or the streams.
class FakeModelLibrary final : public inference::IModelLibrary {
 public:
  explicit FakeModelLibrary(std::vector<inference::ModelVariant> variants) : variants_(std::move(variants)) {}

  // These three streams are not tied together. To show a running download a test sets both the
  // variant in `downloading` and the state in `download`.
  platform::MutableStateStream<inference::DownloadState> download{inference::download_state::Idle{}};
  platform::MutableStateStream<std::optional<inference::ModelVariant>> downloading{std::nullopt};
  platform::MutableStateStream<std::int64_t> inventory{0};
  // Set before the view model is built.
  inference::ModelRecommendation recommended;

  // Without a value there is no storage folder. The change emits nothing, so a view model sees it
  // only at its next recomputation.
  void setStorage(std::optional<std::string> dir) { with([&] { storage_ = std::move(dir); }); }
  void setPresent(const std::string& id, bool present) {
    with([&] {
      if (present) {
        present_.insert(id);
      } else {
        present_.erase(id);
      }
    });
  }
  // Both numbers change under one lock. A variant that was never given sizes reads 0 for either.
  void setSizes(const std::string& id, std::int64_t onDisk, std::int64_t expected) {
    with([&] {
      onDisk_[id] = onDisk;
      expected_[id] = expected;
    });
  }
  // Returns a copy made under the lock, so the caller can walk through it while other threads go
  // on recording.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  const std::vector<inference::ModelVariant>& availableVariants() const override { return variants_; }
  platform::StateStream<inference::DownloadState> downloadState() const override { return download.asStateStream(); }
  platform::StateStream<std::optional<inference::ModelVariant>> downloadingVariant() const override {
    return downloading.asStateStream();
  }
  platform::StateStream<std::int64_t> inventoryRevision() const override { return inventory.asStateStream(); }
  // Handed out by reference and without the lock, unlike the scripted values below, which is why
  // it has to be in place before anything reads it.
  const inference::ModelRecommendation& recommendation() const override { return recommended; }
  std::optional<std::string> storageDirectory() const override {
    std::lock_guard lock(mutex_);
    return storage_;
  }
  void awaitValidation() override {}
  void cancelDownload() override { record("cancelDownload"); }
  void deleteVariant(const inference::ModelVariant& variant) override { record("deleteVariant " + variant.id); }
  bool hasUpgradeableInstall(const inference::ModelVariant&) override { return false; }
  bool isVariantPresent(const inference::ModelVariant& variant) override {
    std::lock_guard lock(mutex_);
    return present_.contains(variant.id);
  }
  std::string modelFileName(const inference::ModelVariant& variant) override { return variant.id + ".gguf"; }
  void pauseDownload() override { record("pauseDownload"); }
  void startOrResumeDownload(const inference::ModelVariant& variant) override {
    record("startOrResumeDownload " + variant.id);
  }
  std::int64_t variantExpectedBytes(const inference::ModelVariant& variant) override {
    std::lock_guard lock(mutex_);
    // Looks the id up without the index operator, which would add an entry for each unknown
    // variant.
    return expected_.contains(variant.id) ? expected_.at(variant.id) : 0;
  }
  std::int64_t variantSizeOnDiskBytes(const inference::ModelVariant& variant) override {
    std::lock_guard lock(mutex_);
    return onDisk_.contains(variant.id) ? onDisk_.at(variant.id) : 0;
  }

 private:
  template <class F>
  void with(F&& change) {
    // The mutex is not recursive, so `change` must not call a member that locks it again.
    std::lock_guard lock(mutex_);
    change();
  }
  void record(std::string call) { with([&] { calls_.push_back(std::move(call)); }); }

  // Const from construction on, so availableVariants can return a reference without locking.
  const std::vector<inference::ModelVariant> variants_;
  mutable std::mutex mutex_;
  // A folder is there from the start; a test calls setStorage only to take it away or to change
  // it.
  std::optional<std::string> storage_ = "/models";
  std::set<std::string> present_;
  std::map<std::string, std::int64_t> onDisk_;
  std::map<std::string, std::int64_t> expected_;
  std::vector<std::string> calls_;
};

// The catalogue's own members scripted; every library member goes to `library`.
class TestCatalogue final : public inference::IModelCatalogRepo {
 public:
  explicit TestCatalogue(std::shared_ptr<inference::IModelLibrary> library) : library_(std::move(library)) {}

  // A test that sets this directly leaves no trace in the log, whereas setActiveVariant records
  // the call too.
  platform::MutableStateStream<std::optional<inference::ModelVariant>> active{std::nullopt};

  // Answers by variant id; Available when none is set.
  void answer(const std::string& id, inference::ModelAvailability availability) {
    std::lock_guard lock(mutex_);
    answers_[id] = std::move(availability);
  }
  // The `call`-th availability call for the variant (counting every call, from 1) waits at it.
  void holdAvailabilityCall(const std::string& id, int call, std::shared_ptr<Gate> gate) {
    std::lock_guard lock(mutex_);
    // The count runs from the construction of the catalogue, not from this call, so a number that
    // has already gone by is never held. Since each number comes up once per variant, a hold takes
    // effect at most once.
    holds_[{id, call}] = std::move(gate);
  }
  // The next availability call fails with it.
  void failNextAvailability(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    // Not bound to a variant: whichever one is asked about next takes the failure.
    availabilityFailure_ = std::move(failure);
  }
  // The next deletion waits at it.
  void holdNextDelete(std::shared_ptr<Gate> gate) {
    std::lock_guard lock(mutex_);
    deleteHold_ = std::move(gate);
  }
  std::vector<std::string> calls() const { return calls_.value(); }
  // Waits (at most 10 s) until `call` has been made `count` times.
  bool awaitCall(const std::string& call, long count) const {
    // Counts the calls since construction, so calls made before the wait count as well and may end
    // it at once. A timeout gives an empty optional and therefore false.
    return platform::withTimeoutOrNull(std::chrono::seconds(10), [&] {
             return calls_.asStateStream().waitUntil([&](const std::vector<std::string>& calls) {
               return std::count(calls.begin(), calls.end(), call) >= count;
             });
           }).has_value();
  }

  platform::StateStream<std::optional<inference::ModelVariant>> activeVariant() const override {
    return active.asStateStream();
  }
  platform::StateStream<platform::OrderedSet<inference::ModelCapability>> activeCapabilities() const override {
    return capabilities_.asStateStream();
  }
  std::string modelFileName() override {
    // The active variant is read once into a local, so the check and the use see the same variant
    // even if it changes in between.
    const auto variant = active.value();
    return variant ? library_->modelFileName(*variant) : "";
  }
  inference::ModelAvailability availability(const inference::ModelVariant& variant) override {
    std::shared_ptr<Gate> hold;
    std::exception_ptr failure;
    inference::ModelAvailability answer = inference::model_availability::Available{};
    {
      // The gate, the failure and the answer are all picked here, before any waiting. A call held
      // at its gate therefore returns the answer that was set when it came in, whatever the test
      // scripts meanwhile.
      std::lock_guard lock(mutex_);
      // A new entry starts at 0 and is raised before use, so the first call is number 1. The third
      // call for an id looks for a hold under that id and 3.
      const int call = ++availabilityCalls_[variant.id];
      if (auto found = holds_.find({variant.id, call}); found != holds_.end()) hold = found->second;
      // Taking the failure out clears it, so exactly one call throws.
      failure = std::exchange(availabilityFailure_, nullptr);
      if (auto found = answers_.find(variant.id); found != answers_.end()) answer = found->second;
    }
    // Waits with the lock released. Otherwise a second availability call, or the test scripting
    // the next answer, would block until this gate opens.
    if (hold) hold->pass();
    if (failure) std::rethrow_exception(failure);
    return answer;
  }
  void setActiveVariant(const inference::ModelVariant& variant) override {
    // Recorded before the stream changes, so a test woken by the new active variant already finds
    // the call in the log.
    record("setActiveVariant " + variant.id);
    active.set(variant);
  }
  // Agrees with activeCapabilities, whose set is never filled.
  bool supports(inference::ModelCapability) const override { return false; }
  bool isModelPresent() override {
    const auto variant = active.value();
    return variant && library_->isVariantPresent(*variant);
  }
  std::int64_t modelSizeOnDiskBytes() override {
    const auto variant = active.value();
    return variant ? library_->variantSizeOnDiskBytes(*variant) : 0;
  }
  void startOrResumeDownload() override {
    // Logged even without an active variant; only the library's call depends on there being one.
    record("startOrResumeDownload");
    if (const auto variant = active.value()) library_->startOrResumeDownload(*variant);
  }
  void deleteModel() override {
    // Without an active variant nothing is deleted and nothing is logged.
    if (const auto variant = active.value()) deleteModel(*variant);
  }
  void deleteModel(const inference::ModelVariant& variant) override {
    std::shared_ptr<Gate> hold;
    {
      std::lock_guard lock(mutex_);
      // Taking the gate out leaves the next deletion free to run while this one is still held.
      hold = std::exchange(deleteHold_, nullptr);
    }
    if (hold) hold->pass();
    // Only a variant with an installed source reaches the library; for the others the log entry is
    // all that happens.
    if (variant.source.installed()) library_->deleteVariant(variant);
    // Recorded last, so once awaitCall has seen this entry the library's deleteVariant has already
    // returned.
    record("deleteModel " + variant.id);
  }

  const std::vector<inference::ModelVariant>& availableVariants() const override {
    return library_->availableVariants();
  }
  platform::StateStream<inference::DownloadState> downloadState() const override { return library_->downloadState(); }
  platform::StateStream<std::optional<inference::ModelVariant>> downloadingVariant() const override {
    return library_->downloadingVariant();
  }
  platform::StateStream<std::int64_t> inventoryRevision() const override { return library_->inventoryRevision(); }
  const inference::ModelRecommendation& recommendation() const override { return library_->recommendation(); }
  std::optional<std::string> storageDirectory() const override { return library_->storageDirectory(); }
  void awaitValidation() override { library_->awaitValidation(); }
  void cancelDownload() override { library_->cancelDownload(); }
  void deleteVariant(const inference::ModelVariant& variant) override { library_->deleteVariant(variant); }
  bool hasUpgradeableInstall(const inference::ModelVariant& v) override { return library_->hasUpgradeableInstall(v); }
  bool isVariantPresent(const inference::ModelVariant& variant) override { return library_->isVariantPresent(variant); }
  std::string modelFileName(const inference::ModelVariant& variant) override { return library_->modelFileName(variant); }
  void pauseDownload() override { library_->pauseDownload(); }
  void startOrResumeDownload(const inference::ModelVariant& variant) override {
    library_->startOrResumeDownload(variant);
  }
  std::int64_t variantExpectedBytes(const inference::ModelVariant& v) override { return library_->variantExpectedBytes(v); }
  std::int64_t variantSizeOnDiskBytes(const inference::ModelVariant& v) override {
    return library_->variantSizeOnDiskBytes(v);
  }

 private:
  void record(const std::string& call) {
    // The log is a stream and not a vector behind the mutex, so that awaitCall can wait for it to
    // change. Each update puts a longer copy in place of the old list.
    calls_.update([&](std::vector<std::string> calls) {
      calls.push_back(call);
      return calls;
    });
  }

  // Shared ownership keeps the library alive for as long as the catalogue, which hands out
  // references into it.
  std::shared_ptr<inference::IModelLibrary> library_;
  platform::MutableStateStream<platform::OrderedSet<inference::ModelCapability>> capabilities_{{}};
  // Guards the answers, the call counts, the holds, the pending failure and the delete gate. The
  // streams are used without it.
  mutable std::mutex mutex_;
  std::map<std::string, inference::ModelAvailability> answers_;
  std::map<std::string, int> availabilityCalls_;
  std::map<std::pair<std::string, int>, std::shared_ptr<Gate>> holds_;
  std::exception_ptr availabilityFailure_;
  std::shared_ptr<Gate> deleteHold_;
  platform::MutableStateStream<std::vector<std::string>> calls_{{}};
};

}  // namespace vorla::sharedviewmodel::testing_support
