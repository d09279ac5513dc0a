// 1,000 download progress values of one of seven model variants, each set on the library and
// awaited in the models view model's published state, against building the same seven rows per
// value with a plain loop over a vector (the byte texts and the phase rule).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/shared_stream.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/inference/hosted_model_catalog_repo.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"

namespace vorla::sharedviewmodel {
namespace {

using inference::ModelVariant;
namespace ds = inference::download_state;

constexpr int kValues = 1000;
constexpr std::int64_t kTotal = 2'000'000'000;
constexpr std::int64_t kStep = kTotal / kValues;

const std::vector<ModelVariant>& variants() {
  static const std::vector<ModelVariant> all = {
      ModelVariant::E2B(),     ModelVariant::E4B(),     ModelVariant::GEMMA_4_12B(),       ModelVariant::GEMMA_4_12B_8BIT(),
      ModelVariant::LFM_2_5(), ModelVariant::APPLE_FOUNDATION_MODELS(), ModelVariant::TINFOIL_DEEPSEEK()};
  return all;
}
const ModelVariant& downloaded() { return ModelVariant::LFM_2_5(); }
std::int64_t expectedBytes(const ModelVariant& variant) { return 1'000'000'000 + 100'000'000 * std::ssize(variant.id); }

// A catalogue and library in one, all seven variants compatible, none on disk, every system or
// remote variant available.
class BenchCatalogue final : public inference::IModelCatalogRepo {
 public:
  BenchCatalogue() : recommendation_{variants(), downloaded()} {}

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

void BM_ModelsViewModelProgress(benchmark::State& state) {
  auto catalogue = std::make_shared<BenchCatalogue>();
  platform::MutableSharedStream<ModelsSharedViewModel::Tick> ticks{0, 16};
  ModelsSharedViewModel vm(catalogue, std::make_shared<lumar::testing::RecordingAnalytics>(), ticks.asFlow());
  const auto ui = vm.uiState();
  ui.waitUntil([](const ModelsUiState& s) { return s.phase != ModelReadinessPhase::CHECKING; });
  for (auto _ : state) {
    for (int value = 1; value <= kValues; ++value) {
      // Alternating runs and pauses make every value a new state.
      const std::int64_t received = kStep * value;
      catalogue->download.set(value % 2 ? inference::DownloadState{ds::Downloading{received, kTotal}}
                                        : inference::DownloadState{ds::Paused{received, kTotal}});
      const float fraction = static_cast<float>(received) / static_cast<float>(kTotal);
      const auto shown = ui.waitUntil([&](const ModelsUiState& s) { return s.downloadFraction == fraction; });
      benchmark::DoNotOptimize(shown.variants.data());
    }
    catalogue->download.set(ds::Idle{});
    ui.waitUntil([](const ModelsUiState& s) { return s.progressText.empty(); });
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ModelsViewModelProgress)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same seven rows per value, built directly.
void BM_PlainRowsPerProgressValue(benchmark::State& state) {
  const std::vector<ModelVariant>& all = variants();
  for (auto _ : state) {
    for (int value = 1; value <= kValues; ++value) {
      const std::int64_t received = kStep * value;
      const bool running = value % 2;
      std::vector<ModelVariantRow> rows;
      rows.reserve(all.size());
      for (const auto& variant : inference::sortedForDisplay(all)) {
        const bool isDownloading = variant == downloaded();
        ModelVariantRow row;
        row.id = variant.id;
        row.displayName = variant.displayName;
        row.summary = variant.summary;
        row.brand = variant.brand;
        row.isCompatible = true;
        row.isRecommended = isDownloading;
        row.isSystemProvided = variant.source.isSystem();
        row.isRemote = variant.source.remote() != nullptr;
        if (const auto* remote = variant.source.remote()) {
          row.sizeLabel = remote->providerLabel();
        } else if (row.isSystemProvided) {
          row.sizeLabel = "Built-in";
        } else {
          row.sizeLabel = model::formatBytes(expectedBytes(variant));
        }
        if (isDownloading) {
          row.phase = running ? ModelReadinessPhase::DOWNLOADING : ModelReadinessPhase::PAUSED;
          row.downloadFraction =
              std::clamp(static_cast<float>(received) / static_cast<float>(kTotal), 0.0f, 1.0f);
          row.progressText = model::formatBytes(received) + " / " + model::formatBytes(kTotal) + " (" +
                             std::to_string(static_cast<long>(row.downloadFraction * 100.0f)) + "%)";
        } else {
          row.phase = row.isSystemProvided || row.isRemote ? ModelReadinessPhase::READY : ModelReadinessPhase::MISSING;
        }
        row.isVisibleInPicker = variant.isVisibleInPicker(false, isDownloading, isDownloading);
        rows.push_back(std::move(row));
      }
      benchmark::DoNotOptimize(rows.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PlainRowsPerProgressValue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorla::sharedviewmodel
