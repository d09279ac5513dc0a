// The model screens' view model over the real model library, its download service and the local
// download origin: a download shows its progress, pauses, resumes to a ready model with its size
// on disk, and a discarded partial download leaves the model missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/async/shared_stream.hpp"
#include "platform/http/http_client.hpp"
#include "shared/desktop/model_download_service.hpp"
#include "shared/inference/model_library.hpp"
#include "shared/lumar/downloads/download_metadata_store.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/model_catalogue_fakes.hpp"
#include "testing/download/download_origin.hpp"

namespace vorla::sharedviewmodel::models_library_end_to_end_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using inference::ModelVariant;
using testing_support::TestCatalogue;
using Phase = ModelReadinessPhase;
namespace ds = inference::download_state;

// Fetched in ranges of 100 bytes this makes ten of them, so each finished range is worth 10% of
// the progress.
constexpr std::int64_t kSize = 1000;

// Built at run time because the address of the origin is known only once the fixture has one. The
// file it names is not the model's own file name, so a test can tell the two apart.
ModelVariant originVariant(const std::string& url) {
  using namespace inference;
  ModelVariant variant;
  variant.id = "origin-model";
  variant.displayName = "Origin Model";
  ModelAsset asset{url, "m.bin", kSize, "origin/m.bin", std::nullopt};
  ModelDownloadManifest manifest(ModelDownloadManifest::Members{"0123456789abcdef0123456789abcdef01234567",
                                                                "origin-model.gguf", {asset}, 0, 1, std::nullopt, {}});
  // The role points at the same relative path the asset is stored under, so the downloaded file is
  // the one the installed model consists of.
  variant.source = ModelSource::Installed({{std::string(LANGUAGE_MODEL_ROLE), asset.relativePath}}, std::move(manifest),
                                          std::nullopt);
  // Matches the platform the fixture passes to the library, whatever machine runs the test.
  variant.eligibility.platforms = {ModelPlatform::MACOS};
  return variant;
}

class ModelsLibraryEndToEndThreads : public ::testing::Test {
 protected:
  ModelsLibraryEndToEndThreads() {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folder.
    root_ = fs::temp_directory_path() / ("models-view-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused; files left by an earlier run could make the model look installed or
    // partly downloaded.
    fs::remove_all(root_);
    fs::create_directories(root_);
    origin_.serve("/m.bin", kSize);
    // The fourth range stalls half way, the first time it is asked for.
    origin_.faultRange("/m.bin", "bytes=300-399", {.holdAfter = 50});
    variant_ = originVariant(origin_.url("/m.bin"));
    auto service = std::make_shared<desktop::ModelDownloadService>(
        lumar::createHttpDownloadService(std::make_shared<platform::HttpClient>(platform::HttpClientConfig{}),
                                         lumar::DownloadConfiguration(2, 100, 64, 100)),
        lumar::createDownloadMetadataStore());
    library_ = std::make_shared<inference::ModelLibrary>(inference::ModelLibrary::Collaborators{
        .downloadService = [service] { return service; },
        .readPhysicalMemoryBytes = [] { return std::int64_t(64) << 30; },
        .resolveStorageDirectory = [dir = root_.string()]() -> std::optional<std::string> {
          return dir;
        },
        // No `fileExists` nor `resolveModelPackage`: the disk's files and the current platform's package.
        .availableVariants = std::vector<ModelVariant>{variant_},
        .retiredVariants = std::vector<ModelVariant>{},
        .scope = scope_,
        .platform = inference::ModelPlatform::MACOS});
    // Comes before the view model is built, so its first state is not computed while the library
    // is still validating.
    library_->awaitValidation();
    catalogue_ = std::make_shared<TestCatalogue>(library_);
    // This catalogue picks no active variant by itself, and the screen's own phase, progress and
    // file name are those of the active row.
    catalogue_->active.set(variant_);
    vm_ = std::make_unique<ModelsSharedViewModel>(catalogue_, std::make_shared<lumar::NoOpAnalyticsService>(),
                                                  ticks_.asFlow());
  }
  ~ModelsLibraryEndToEndThreads() override {
    // Taken down from the reader to what it reads: view model, catalogue, library. The scope is
    // then cancelled and joined, so its work has ended before the folder is removed.
    vm_.reset();
    catalogue_.reset();
    library_.reset();
    scope_.job()->cancelAndJoin();
    origin_.server().release();
    fs::remove_all(root_);
  }

  bool shows(const std::function<bool(const ModelsUiState&)>& done) {
    // False means that 20 seconds passed without a matching state.
    return platform::withTimeoutOrNull(20s, [&] { return vm_->uiState().waitUntil(done); }).has_value();
  }
  static std::function<bool(const ModelsUiState&)> phaseIs(Phase phase) {
    return [phase](const ModelsUiState& s) { return s.phase == phase; };
  }
  // The stalled range is held at the origin and the other nine are in.
  void downloadUntilStalled() {
    // Waiting for MISSING makes sure the first state has been computed before the install is asked
    // for.
    ASSERT_TRUE(shows(phaseIs(Phase::MISSING)));
    vm_->installVariant(variant_.id);
    ASSERT_TRUE(origin_.server().waitHeld(1));
    // Nine full ranges are 900 of 1000 bytes. The part already sent of the held range does not
    // show in the progress.
    ASSERT_TRUE(shows([](const ModelsUiState& s) { return s.progressText == "900 B / 1.0 KB (90%)"; }))
        << vm_->uiState().value().progressText;
  }

  localservices::DownloadOrigin origin_;
  fs::path root_;
  ModelVariant variant_;
  platform::Scope scope_ = platform::Scope::create();
  std::shared_ptr<inference::ModelLibrary> library_;
  std::shared_ptr<TestCatalogue> catalogue_;
  platform::MutableSharedStream<ModelsSharedViewModel::Tick> ticks_{0, 16};
  std::unique_ptr<ModelsSharedViewModel> vm_;
};

TEST_F(ModelsLibraryEndToEndThreads, ADownloadPausesAndResumesToAReadyModel) {
  downloadUntilStalled();
  auto s = vm_->uiState().value();
  EXPECT_EQ(s.phase, Phase::DOWNLOADING);
  EXPECT_TRUE(s.isDownloading());
  EXPECT_FLOAT_EQ(s.downloadFraction, 0.9f);
  EXPECT_EQ(s.downloadingVariantId, variant_.id);
  // The manifest's name for the model, not the asset's m.bin.
  EXPECT_EQ(s.fileName, "origin-model.gguf");

  // One range is still held, so the download cannot finish before the pause reaches it.
  vm_->pause();
  ASSERT_TRUE(shows(phaseIs(Phase::PAUSED)));
  EXPECT_FALSE(vm_->uiState().value().isDownloading());
  // Released only after PAUSED has been seen; an earlier release could let the last range complete
  // the download. The range stalls just once, so the resumed request for it gets all its bytes.
  origin_.server().release();

  vm_->resume();
  ASSERT_TRUE(shows(phaseIs(Phase::READY))) << inference::toText(library_->downloadState().value());
  s = vm_->uiState().value();
  EXPECT_EQ(s.sizeOnDiskLabel, "1.0 KB");
  EXPECT_EQ(s.progressText, "");
  EXPECT_TRUE(s.variants.at(0).isActive);
  // 1000 bytes on the disk show that the resumed range was filled in and that the file did not
  // grow past its size.
  EXPECT_EQ(fs::file_size(root_ / "origin/m.bin"), static_cast<std::uintmax_t>(kSize));
}

TEST_F(ModelsLibraryEndToEndThreads, ADiscardedPartialDownloadLeavesTheModelMissing) {
  downloadUntilStalled();
  // Discarded at 90% with a range still held, so what is thrown away is certainly a partial
  // download.
  vm_->discardDownload(variant_.id);
  origin_.server().release();
  // The library leaves the download (its downloading variant, then its state) and the page follows.
  ASSERT_TRUE(platform::withTimeoutOrNull(20s, [&] {
                return library_->downloadState().waitUntil(
                    [](const inference::DownloadState& d) { return d == inference::DownloadState(ds::Idle{}); });
              }).has_value());
  // Both conditions are asked of one state, because the library clears its variant and its state
  // in two steps and the page may show the point between them.
  ASSERT_TRUE(shows([](const ModelsUiState& s) { return s.phase == Phase::MISSING && !s.downloadingVariantId; }));
  const auto s = vm_->uiState().value();
  EXPECT_EQ(s.progressText, "");
  // A missing model has no size label, although its manifest states how large it would be.
  EXPECT_EQ(s.sizeOnDiskLabel, std::nullopt);
  EXPECT_FALSE(s.variants.at(0).isInstalled);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::models_library_end_to_end_test
