// The model library over the real model download service and the local download origin.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/http/http_client.hpp"
#include "shared/inference/tests/library_fixture.hpp"
#include "shared/lumar/downloads/download_metadata_store.hpp"
#include "testing/download/download_origin.hpp"

namespace vorla::inference::model_library_origin_test {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;
namespace ds = download_state;

// Runs the library with a real download service and HTTP client against a local origin, writing to
// a temporary folder. rebuild() plays a restart: it replaces the library and the service, while
// the folder and the origin carry on. The tests start downloads through the library, then check
// the sizes on disk and the ranges the origin was asked for.
class ModelLibraryOriginTest : public ::testing::Test {
 protected:
  ModelLibraryOriginTest() {
    // The process id and the test name keep concurrent runs out of each other's folder.
    root_ = fs::temp_directory_path() / ("model-library-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so an earlier run may have left a folder of the same name.
    fs::remove_all(root_);
    fs::create_directories(root_);
    origin_.serve("/a.bin", 300);
    origin_.serve("/b.bin", 1000);
    // The expected sizes must equal what the origin serves, 300 and 1000 bytes, for a package of
    // 1300.
    variant_ = installedVariant("pair", {ModelAsset{origin_.url("/a.bin"), "a.bin", 300, "pair/a.bin", std::nullopt},
                                         ModelAsset{origin_.url("/b.bin"), "b.bin", 1000, "pair/b.bin", std::nullopt}});
  }
  ~ModelLibraryOriginTest() override {
    // The order matters: the library goes before the scope it works in, the scope's tasks are
    // joined before the folder is removed, and so nothing is still writing when the files are
    // deleted.
    library_.reset();
    scope_.job()->cancelAndJoin();
    origin_.server().release();
    fs::remove_all(root_);
  }

  // A new library over a new service, as after a restart.
  ModelLibrary& rebuild() {
    // The old library is destroyed first, so two of them never work on the folder at once.
    library_.reset();
    auto service = std::make_shared<desktop::ModelDownloadService>(
        lumar::createHttpDownloadService(std::make_shared<platform::HttpClient>(platform::HttpClientConfig{}),
                                         lumar::DownloadConfiguration(2, 100, 64, 100)),
        lumar::createDownloadMetadataStore());
    // Kept so that the tests can ask the library's own service for partial sizes and receipts.
    service_ = service;
    library_ = std::make_unique<ModelLibrary>(
        ModelLibrary::Collaborators{.downloadService = [service] { return service; },
                                    .readPhysicalMemoryBytes = [] { return kLargeMemory; },
                                    .resolveStorageDirectory = [dir = root_.string()]() -> std::optional<std::string> {
                                      return dir;
                                    },
                                    // No `fileExists` nor `resolveModelPackage`: the disk's files and the current
                                    // platform's package.
                                    .availableVariants = std::vector<ModelVariant>{variant_},
                                    .retiredVariants = std::vector<ModelVariant>{},
                                    .scope = scope_,
                                    .platform = ModelPlatform::MACOS});
    // Callers get a library whose validation is over, so a restored pause can be read at once. The
    // returned reference is good until the next rebuild() or reset.
    library_->awaitValidation();
    return *library_;
  }
  bool awaitState(const DownloadState& expected) {
    return eventually([&] { return library_->downloadState().value() == expected; });
  }
  std::string file(const std::string& relative) const { return (root_ / relative).string(); }

  localservices::DownloadOrigin origin_;
  fs::path root_;
  ModelVariant variant_;
  platform::Scope scope_ = platform::Scope::create();
  std::shared_ptr<desktop::ModelDownloadService> service_;
  std::unique_ptr<ModelLibrary> library_;
};

TEST_F(ModelLibraryOriginTest, DownloadsATwoAssetPackage) {
  auto& library = rebuild();
  library.startOrResumeDownload(variant_);
  ASSERT_TRUE(awaitState(ds::Completed{})) << toText(library.downloadState().value());
  EXPECT_EQ(fs::file_size(file("pair/a.bin")), 300u);
  EXPECT_EQ(fs::file_size(file("pair/b.bin")), 1000u);
  EXPECT_TRUE(library.isVariantPresent(variant_));
  EXPECT_EQ(library.variantSizeOnDiskBytes(variant_), 1300);
  // One raise from the validation in rebuild() and one from the completed download.
  EXPECT_EQ(library.inventoryRevision().value(), 2);
}

TEST_F(ModelLibraryOriginTest, ARestartRestoresThePauseAndResumesWithoutCompletedRanges) {
  // The second asset's range 300-399 stops after 50 bytes; the other worker does the rest.
  origin_.faultRange("/b.bin", "bytes=300-399", {.holdAfter = 50});
  {
    auto& library = rebuild();
    library.startOrResumeDownload(variant_);
    ASSERT_TRUE(origin_.server().waitHeld(1));
    ASSERT_TRUE(eventually([&] {
      // Every range but 300-399 is complete, so 900 of 1000 bytes count. The 50 bytes received of
      // the held range do not.
      return service_->partialBytes(origin_.url("/b.bin"), file("pair/b.bin"), 1000) == std::optional<std::int64_t>(900);
    }));
  }
  // Taken down while the range is still held; released first, the range could finish and leave
  // nothing to resume.
  library_.reset();
  origin_.server().release();
  // Counted once the old library is gone, so that later entries belong to the restart.
  const auto before = origin_.requests("/b.bin").size();

  auto& library = rebuild();
  // 300 bytes of the finished asset plus the 900 complete bytes of the second.
  EXPECT_EQ(library.downloadState().value(), DownloadState(ds::Paused{1200, 1300}));
  EXPECT_EQ(library.downloadingVariant().value(), variant_);
  EXPECT_EQ(service_->readMetadata(ModelLibrary::receiptPath(root_.string(), variant_)),
            receiptFor(ModelInstallState::INSTALLING));
  // An unchanged count after the resume shows that the finished asset is not requested again.
  const auto requestsOfA = origin_.requests("/a.bin").size();

  library.startOrResumeDownload(variant_);
  ASSERT_TRUE(awaitState(ds::Completed{})) << toText(library.downloadState().value());
  EXPECT_EQ(origin_.requests("/a.bin").size(), requestsOfA);
  auto requests = origin_.requests("/b.bin");
  std::vector<std::string> ranges;
  for (auto at = requests.begin() + static_cast<std::ptrdiff_t>(before); at != requests.end(); ++at) {
    ranges.push_back(at->range.value_or(""));
  }
  // A request for the first byte alone, then the one missing range. That range is fetched from its
  // beginning at 300, not from byte 350 where it broke off.
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-0", "bytes=300-399"}));
  EXPECT_TRUE(library.isVariantPresent(variant_));
}

}  // namespace
}  // namespace vorla::inference::model_library_origin_test
