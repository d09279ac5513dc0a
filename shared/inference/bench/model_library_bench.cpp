// A two-asset package of 1 GiB from the local download origin through the model library (each
// progress published as a download state, the receipts, the inventory checks) against the same
// assets through the downloader directly, both with the wiring's configuration. The ratio of
// bytes per second is the library's cost. VORLA_BENCH_PACKAGE_BYTES sets another package size.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/async/scope.hpp"
#include "platform/http/http_client.hpp"
#include "shared/inference/model_library.hpp"
#include "shared/lumar/downloads/download_metadata_store.hpp"
#include "testing/download/download_origin.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vorla::inference;

// Read once, when the shared fixture is built. Text that does not start with a number gives 0,
// because atoll reports no error.
std::int64_t packageBytes() {
  if (const char* text = std::getenv("VORLA_BENCH_PACKAGE_BYTES")) return std::atoll(text);
  return std::int64_t(1) << 30;
}

lumar::DownloadConfiguration wiringConfiguration() { return lumar::DownloadConfiguration(8, 67108864, 1048576, 100); }

struct Fixture {
  // The second asset takes `size - size / 2`, so the two add up to `size` for odd values too: 5
  // bytes become 2 and 3. The byte counts declared in the assets below repeat the same expressions
  // and must match what the origin serves.
  Fixture() : size(packageBytes()) {
    origin.serve("/first.bin", size / 2);
    origin.serve("/second.bin", size - size / 2);
    // The process id keeps benchmark processes that run side by side out of each other's files,
    // and lets the destructor remove the whole directory.
    directory = fs::temp_directory_path() / ("model-library-bench-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    std::vector<ModelAsset> assets{
        ModelAsset{origin.url("/first.bin"), "first.bin", size / 2, "bench/first.bin", std::nullopt},
        ModelAsset{origin.url("/second.bin"), "second.bin", size - size / 2, "bench/second.bin", std::nullopt}};
    // The resource names its asset by relative path, so this text must equal the first asset's
    // "bench/first.bin". The second asset is only downloaded.
    std::vector<ModelResourceDefinition> resources{{std::string(LANGUAGE_MODEL_ROLE), "bench/first.bin"}};
    variant.id = "bench";
    variant.displayName = "Bench";
    variant.source = ModelSource::Installed(
        resources,
        ModelDownloadManifest(ModelDownloadManifest::Members{"0123456789abcdef0123456789abcdef01234567", "bench.gguf",
                                                             assets, 0, 1, std::nullopt, {}}),
        std::nullopt);
  }
  ~Fixture() { fs::remove_all(directory); }

  std::int64_t size;
  vorla::localservices::DownloadOrigin origin;
  fs::path directory;
  ModelVariant variant;
};

// Built by the first benchmark that asks and destroyed at normal process exit, so the origin stays
// up and the directory stays in place across both benchmarks.
Fixture& fixture() {
  static Fixture shared;
  return shared;
}

// Each call creates an HTTP client of its own, so neither benchmark starts with a client the other
// has used.
std::shared_ptr<vorla::desktop::ModelDownloadService> modelDownloadService() {
  return std::make_shared<vorla::desktop::ModelDownloadService>(
      lumar::createHttpDownloadService(std::make_shared<platform::HttpClient>(platform::HttpClientConfig{}),
                                       wiringConfiguration()),
      lumar::createDownloadMetadataStore());
}

void throughModelLibrary(benchmark::State& state) {
  auto& shared = fixture();
  auto service = modelDownloadService();
  auto scope = platform::Scope::create();
  {
    // The inner block destroys the library before its scope is cancelled and joined. Physical
    // memory is reported as a fixed 64 GiB, so the host's real memory does not enter through this
    // collaborator.
    ModelLibrary library(ModelLibrary::Collaborators{
        .downloadService = [service] { return service; },
        .readPhysicalMemoryBytes = [] { return std::int64_t(64) << 30; },
        .resolveStorageDirectory = [dir = shared.directory.string()]() -> std::optional<std::string> {
          return dir;
        },
        // No `fileExists`, `resolveModelPackage` nor `retiredVariants`: the disk's files, the current platform's
        // package and nothing retired.
        .availableVariants = {shared.variant},
        .scope = scope,
        .platform = ModelPlatform::MACOS});
    // Timing starts with the loop, so the initial validation is finished here and not counted as
    // download cost.
    library.awaitValidation();
    for (auto _ : state) {
      library.startOrResumeDownload(shared.variant);
      // Idle is skipped along with Downloading because the state may not have changed yet when the
      // wait begins. The first other state ends the wait, and anything but Completed marks the
      // benchmark as failed.
      auto end = library.downloadState().waitUntil([](const DownloadState& value) {
        return !std::holds_alternative<download_state::Idle>(value) &&
               !std::holds_alternative<download_state::Downloading>(value);
      });
      if (!std::holds_alternative<download_state::Completed>(end)) state.SkipWithError(toText(end).c_str());
      state.PauseTiming();
      library.deleteVariant(shared.variant);
      state.ResumeTiming();
    }
  }
  scope.job()->cancelAndJoin();
  state.SetBytesProcessed(state.iterations() * shared.size);
}

void throughDownloaderDirectly(benchmark::State& state) {
  auto& shared = fixture();
  auto service = modelDownloadService();
  const auto& assets = downloadManifestOf(shared.variant)->assets();
  for (auto _ : state) {
    auto scope = platform::Scope::create();
    // The assets are fetched one after the other in a single task, and progress values are
    // dropped. A failure in the task surfaces at await(), where it becomes a benchmark error.
    auto run = scope.async([&] {
      for (const auto& asset : assets) {
        auto target = ModelLibrary::joinPath(shared.directory.string(), asset.relativePath);
        platform::collect(service->download(asset.url, target, asset.expectedBytes), [](const auto&) {});
      }
    });
    try {
      run.await();
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
    // Removing the files is kept out of the measured time, as in the library benchmark, so the two
    // rates cover comparable work.
    state.PauseTiming();
    for (const auto& asset : assets) service->deleteFinal(ModelLibrary::joinPath(shared.directory.string(), asset.relativePath));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * shared.size);
}

// Wall-clock time is used because the transfer does not run wholly on the benchmark's own thread,
// whose CPU time would leave out the waiting.
BENCHMARK(throughDownloaderDirectly)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(throughModelLibrary)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
