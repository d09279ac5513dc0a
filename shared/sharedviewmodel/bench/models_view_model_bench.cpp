// 1,000 download progress values of one of seven model variants, each set on the library and
// waited for until the models view model's published state shows it, so every value is delivered
// and counted (none is conflated away). The baseline does the same work the plainest way: a worker
// thread takes each value from a mutex-guarded slot, builds the seven rows into a std::vector with
// formatBytes and the phase rule, and the producer waits on a condition variable until the worker
// has published them. A third run builds the rows alone, on the producer's thread, as the floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/values.hpp"
#include "shared/inference/hosted_model_catalog_repo.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"

namespace vorla::sharedviewmodel::models_view_model_bench_test {
namespace {

using inference::ModelVariant;
namespace ds = inference::download_state;

constexpr int kValues = 1000;
constexpr std::int64_t kTotal = 2'000'000'000;
// One value moves the download by 2,000,000 bytes, a thousandth of the total, so no two values of
// a run share a fraction.
constexpr std::int64_t kStep = kTotal / kValues;

const std::vector<ModelVariant>& variants() {
  static const std::vector<ModelVariant> all = {
      ModelVariant::E2B(),     ModelVariant::E4B(),     ModelVariant::GEMMA_4_12B(),       ModelVariant::GEMMA_4_12B_8BIT(),
      ModelVariant::LFM_2_5(), ModelVariant::APPLE_FOUNDATION_MODELS(), ModelVariant::TINFOIL_DEEPSEEK()};
  return all;
}
const ModelVariant& downloaded() { return ModelVariant::LFM_2_5(); }
// Gives variants sizes that depend on the length of their id: 7 characters make 1,700,000,000
// bytes. The catalogue and the plain rows both call this, which keeps their size labels equal.
std::int64_t expectedBytes(const ModelVariant& variant) { return 1'000'000'000 + 100'000'000 * std::ssize(variant.id); }

// A catalogue and library in one, all seven variants compatible, none on disk, every system or
// remote variant available.
class BenchCatalogue final : public inference::IModelCatalogRepo {
 public:
  // `plainRows` marks the same variant as recommended and all variants as compatible, so a change
  // here has to be made there too.
  BenchCatalogue() : recommendation_{variants(), downloaded()} {}

  // The benchmark sets this stream directly. The download methods below do nothing, so no progress
  // arrives except what the benchmark sends.
  platform::MutableStateStream<inference::DownloadState> download{inference::download_state::Idle{}};
  platform::MutableStateStream<std::optional<ModelVariant>> downloading{downloaded()};
  platform::MutableStateStream<std::optional<ModelVariant>> active{downloaded()};

  platform::StateStream<std::optional<ModelVariant>> activeVariant() const override { return active.asStateStream(); }
  platform::StateStream<platform::OrderedSet<inference::ModelCapability>> activeCapabilities() const override {
    return capabilities_.asStateStream();
  }
  std::string modelFileName() override { return downloaded().id + ".gguf"; }
  inference::ModelAvailability availability(const ModelVariant&) override {
    return inference::model_availability::Available{};
  }
  void setActiveVariant(const ModelVariant& variant) override { active.set(variant); }
  bool supports(inference::ModelCapability) const override { return false; }
  bool isModelPresent() override { return false; }
  std::int64_t modelSizeOnDiskBytes() override { return 0; }
  void startOrResumeDownload() override {}
  void deleteModel() override {}
  void deleteModel(const ModelVariant&) override {}

  const std::vector<ModelVariant>& availableVariants() const override { return variants(); }
  platform::StateStream<inference::DownloadState> downloadState() const override { return download.asStateStream(); }
  platform::StateStream<std::optional<ModelVariant>> downloadingVariant() const override {
    return downloading.asStateStream();
  }
  platform::StateStream<std::int64_t> inventoryRevision() const override { return inventory_.asStateStream(); }
  const inference::ModelRecommendation& recommendation() const override { return recommendation_; }
  std::optional<std::string> storageDirectory() const override { return "/models"; }
  void awaitValidation() override {}
  void cancelDownload() override {}
  void deleteVariant(const ModelVariant&) override {}
  bool hasUpgradeableInstall(const ModelVariant&) override { return false; }
  // `plainRows` relies on this answer: with nothing present, a variant that is neither remote nor
  // downloading is shown as MISSING.
  bool isVariantPresent(const ModelVariant&) override { return false; }
  std::string modelFileName(const ModelVariant& variant) override { return variant.id + ".gguf"; }
  void pauseDownload() override {}
  void startOrResumeDownload(const ModelVariant&) override {}
  std::int64_t variantExpectedBytes(const ModelVariant& variant) override { return expectedBytes(variant); }
  std::int64_t variantSizeOnDiskBytes(const ModelVariant&) override { return 0; }

 private:
  const inference::ModelRecommendation recommendation_;
  platform::MutableStateStream<platform::OrderedSet<inference::ModelCapability>> capabilities_{{}};
  platform::MutableStateStream<std::int64_t> inventory_{0};
};

struct Progress {
  std::int64_t received = 0;
  bool running = true;
  // The view model's published fraction is compared with this one for exact equality, so both have
  // to come out as the same float.
  float fraction() const { return static_cast<float>(received) / static_cast<float>(kTotal); }
};
// Alternating runs and pauses make every value a new state.
Progress progressAt(int value) { return {kStep * value, value % 2 == 1}; }

// The seven rows of one progress value, the plainest way.
std::vector<ModelVariantRow> plainRows(const Progress& progress) {
  const std::vector<ModelVariant>& all = variants();
  std::vector<ModelVariantRow> rows;
  rows.reserve(all.size());
  for (const auto& variant : inference::sortedForDisplay(all)) {
    // One variant is the recommended and the downloading one at once, so this flag decides the
    // recommendation, the phase and the progress fields of its row.
    const bool isDownloading = variant == downloaded();
    ModelVariantRow row;
    row.id = variant.id;
    row.displayName = variant.displayName;
    row.summary = variant.summary;
    row.brand = variant.brand;
    row.isExperimental = variant.experimental;
    row.isCompatible = true;
    row.isRecommended = isDownloading;
    row.isSystemProvided = variant.source.isSystem();
    row.isRemote = variant.source.remote() != nullptr;
    // The remote test comes first, so a provider's label wins over "Built-in", and only variants
    // that are neither remote nor system-provided show a byte size.
    if (const auto* remote = variant.source.remote()) {
      row.sizeLabel = remote->providerLabel();
    } else if (row.isSystemProvided) {
      row.sizeLabel = "Built-in";
    } else {
      row.sizeLabel = model::formatBytes(expectedBytes(variant));
    }
    if (isDownloading) {
      row.phase = progress.running ? ModelReadinessPhase::DOWNLOADING : ModelReadinessPhase::PAUSED;
      row.downloadFraction = std::clamp(progress.fraction(), 0.0f, 1.0f);
      // The cast cuts the percentage off instead of rounding it: value 999 has the fraction 0.999
      // and shows 99%, and only value 1000 shows 100%.
      row.progressText = model::formatBytes(progress.received) + " / " + model::formatBytes(kTotal) + " (" +
                         std::to_string(static_cast<long>(row.downloadFraction * 100.0f)) + "%)";
    } else {
      // Nothing is on disk, the system model included; a remote one needs only to be available.
      row.phase = row.isRemote ? ModelReadinessPhase::READY : ModelReadinessPhase::MISSING;
    }
    row.isVisibleInPicker = variant.isVisibleInPicker(false, isDownloading, isDownloading);
    rows.push_back(std::move(row));
  }
  return rows;
}

void BM_ModelsViewModelProgress(benchmark::State& state) {
  auto catalogue = std::make_shared<BenchCatalogue>();
  // Nothing is emitted on this stream, so the view model's states change through the catalogue
  // alone. It is declared before the view model and therefore outlives it.
  platform::MutableSharedStream<ModelsSharedViewModel::Tick> ticks{0, 16};
  ModelsSharedViewModel vm(catalogue, std::make_shared<lumar::testing::RecordingAnalytics>(), ticks.asFlow());
  const auto ui = vm.uiState();
  // Sets one value and returns the state that shows it. Since the caller gets no further until
  // then, there is never more than one value under way. The time limit keeps a value that is never
  // shown from blocking the run for good.
  const auto showing = [&](const Progress& progress) {
    // Both branches are wrapped in `DownloadState` because the conditional operator needs a common
    // type, which `Downloading` and `Paused` alone do not give it.
    catalogue->download.set(progress.running ? inference::DownloadState{ds::Downloading{progress.received, kTotal}}
                                             : inference::DownloadState{ds::Paused{progress.received, kTotal}});
    const float fraction = progress.fraction();
    return platform::withTimeout(std::chrono::seconds(60), [&] {
      // The fraction is enough to recognise the value, as it differs from that of the value
      // before: 0.001 for value 1, 0.002 for value 2. The state still showing the previous value
      // cannot end the wait.
      return ui.waitUntil([&](const ModelsUiState& s) { return s.downloadFraction == fraction; });
    });
  };
  // The same rows as the baseline's, or the two do not do the same work.
  for (const int value : {1, 2}) {
    // Value 1 is running and value 2 is paused, so the comparison covers both phases of the
    // downloading row before any time is measured.
    const auto ours = showing(progressAt(value)).variants;
    const auto plain = plainRows(progressAt(value));
    if (ours != plain) {
      const auto text = "the view model's rows differ from the plain ones: " + platform::toText(ours) + " against " +
                        platform::toText(plain);
      // The return has to follow, as `SkipWithError` only marks the run as failed and does not
      // leave the function.
      state.SkipWithError(text.c_str());
      return;
    }
  }
  std::int64_t delivered = 0;
  for (auto _ : state) {
    for (int value = 1; value <= kValues; ++value) {
      const auto shown = showing(progressAt(value));
      benchmark::DoNotOptimize(shown.variants.data());
      ++delivered;
    }
    // Back to the start, so the next run's first value is a change again.
    catalogue->download.set(ds::Idle{});
    // Waits for the idle state to be shown as well, so it cannot be merged with the next run's
    // first value. This step is part of the measured time but is not counted in `delivered`.
    ui.waitUntil([](const ModelsUiState& s) { return s.progressText.empty(); });
  }
  state.counters["delivered"] = static_cast<double>(delivered);
  state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_ModelsViewModelProgress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRowsOnAWorkerThread(benchmark::State& state) {
  std::mutex mutex;
  // Serves both directions: the producer announces a value and the worker announces its rows. Each
  // side tests its own condition under the mutex, so a wake-up meant for the other does no harm.
  std::condition_variable wake;
  std::optional<Progress> pending;
  std::vector<ModelVariantRow> shown;
  bool done = false;
  std::thread worker([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return pending || done; });
      if (done) return;
      const Progress next = *pending;
      // Emptied before the lock is released; otherwise the worker's next wait would end at once on
      // the value it has already taken.
      pending.reset();
      // The rows are built without the lock, as `plainRows` touches nothing the two threads share.
      // Only the hand-over of the value and of the finished rows is guarded.
      lock.unlock();
      auto rows = plainRows(next);
      lock.lock();
      shown = std::move(rows);
      wake.notify_all();
    }
  });
  std::int64_t delivered = 0;
  for (auto _ : state) {
    for (int value = 1; value <= kValues; ++value) {
      const Progress progress = progressAt(value);
      const float fraction = progress.fraction();
      std::unique_lock lock(mutex);
      pending = progress;
      wake.notify_all();
      // Looks for the fraction among the rows, as the downloading variant's place depends on the
      // display order. No reset is needed between runs: `shown` still holds 1.0 from value 1000
      // when value 1 waits for 0.001. With `kValues` at 1 the old rows would end the wait at once.
      wake.wait(lock, [&] {
        return std::any_of(shown.begin(), shown.end(),
                           [&](const ModelVariantRow& row) { return row.downloadFraction == fraction; });
      });
      // Copied while the lock is held, so the producer ends up with rows of its own, like the
      // state that `showing` returns.
      const auto rows = shown;
      lock.unlock();
      benchmark::DoNotOptimize(rows.data());
      ++delivered;
    }
  }
  {
    // Set under the mutex, or the worker could test its condition, miss the notification and sleep
    // on, and the join would never return. No value is lost by stopping, as the producer has
    // waited for each one.
    std::lock_guard lock(mutex);
    done = true;
  }
  wake.notify_all();
  worker.join();
  state.counters["delivered"] = static_cast<double>(delivered);
  state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_PlainRowsOnAWorkerThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows alone, with no hand-over between threads.
void BM_PlainRowsInPlace(benchmark::State& state) {
  // Builds the same 1,000 values per run as the other two benchmarks, so their items per second
  // can be compared directly.
  for (auto _ : state) {
    for (int value = 1; value <= kValues; ++value) {
      auto rows = plainRows(progressAt(value));
      benchmark::DoNotOptimize(rows.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PlainRowsInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorla::sharedviewmodel::models_view_model_bench_test
