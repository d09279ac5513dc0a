// Install receipts and the file inventory: the receipt line both ways, and the predicates,
// removal and byte counts, over the scripted service and the real model download service.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/http/http_client.hpp"
#include "shared/desktop/app_group_storage.hpp"
#include "shared/inference/tests/library_fixture.hpp"
#include "shared/lumar/downloads/download_metadata_store.hpp"

namespace vorla::inference::model_receipts_test {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The slash that ends the folder and the one that starts the relative path collapse into one, and
// an empty relative path still leaves a slash after the folder.
TEST(ModelReceiptPaths, JoinAndReceiptPath) {
  EXPECT_EQ(ModelLibrary::joinPath("/models/", "/a/b"), "/models/a/b");
  EXPECT_EQ(ModelLibrary::joinPath("/models", ""), "/models/");
  auto variant = installedVariant("gemma-4-e2b", {asset("a.gguf", 1)});
  // A run of trailing slashes is trimmed as well. The path ends in the name the variant was built
  // with, while the file the real store writes also carries a .meta suffix, as the last test
  // checks.
  EXPECT_EQ(ModelLibrary::receiptPath("/m//", variant), "/m/.model-receipts/gemma-4-e2b");
}

// The leading v1 or v2 marks the format of the line, not the package version: version 1 is left
// out of its line, and version 3 is written as v2 with 3 in the fourth field.
TEST(ModelReceiptCodec, EncodesVersionOneInThreeFieldsAndOthersInFour) {
  EXPECT_EQ(ModelLibrary::encodeReceipt({kRevision, ModelInstallState::COMPLETE, 1}), "v1|complete|" + kRevision);
  EXPECT_EQ(ModelLibrary::encodeReceipt({kRevision, ModelInstallState::INSTALLING, 3}),
            "v2|installing|" + kRevision + "|3");
  // Encoding does not check the range, so a negative version is written out as it is.
  EXPECT_EQ(ModelLibrary::encodeReceipt({kRevision, ModelInstallState::COMPLETE, -4}),
            "v2|complete|" + kRevision + "|-4");
  EXPECT_EQ(platform::toText(ModelInstallReceipt{kRevision, ModelInstallState::COMPLETE, 2}),
            "ModelInstallReceipt(repositoryRevision=" + kRevision + ", state=COMPLETE, packageVersion=2)");
}

TEST(ModelReceiptCodec, DecodesOnlyExactLines) {
  struct Case {
    std::optional<std::string> text;
    std::optional<ModelInstallReceipt> expected;
  };
  // Forty hex digits with A to F in capitals, to show that the letter case of a revision matters.
  const std::string upper = "0123456789ABCDEF0123456789abcdef01234567";
  // Version 1 has only the v1 form, so a v2 line that says 1 is refused, and so is 0. The fourth
  // field is read as a signed 32-bit number: +2 gives 2, while 2147483648, one above the largest
  // value, is refused instead of wrapping. Because +2 is accepted, decoding a line and encoding it
  // again need not give the same text.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"v1|complete|" + kRevision, ModelInstallReceipt{kRevision, ModelInstallState::COMPLETE, 1}},
      {"v1|installing|" + kRevision, ModelInstallReceipt{kRevision, ModelInstallState::INSTALLING, 1}},
      {"v2|complete|" + kRevision + "|3", ModelInstallReceipt{kRevision, ModelInstallState::COMPLETE, 3}},
      {"v2|complete|" + kRevision + "|+2", ModelInstallReceipt{kRevision, ModelInstallState::COMPLETE, 2}},
      {"v2|complete|" + kRevision + "|1", std::nullopt},
      {"v2|complete|" + kRevision + "|0", std::nullopt},
      {"v2|complete|" + kRevision + "|x", std::nullopt},
      {"v2|complete|" + kRevision + "|", std::nullopt},
      {"v2|complete|" + kRevision + "|2147483648", std::nullopt},
      {"v1|complete|" + kRevision + "|", std::nullopt},
      {"v1|complete|" + kRevision + "|1", std::nullopt},
      {"v2|complete|" + kRevision, std::nullopt},
      {"v3|complete|" + kRevision + "|3", std::nullopt},
      {"v1|Complete|" + kRevision, std::nullopt},
      {"v1|done|" + kRevision, std::nullopt},
      {"v1|complete|" + kRevision.substr(1), std::nullopt},
      {"v1|complete|" + kRevision + "0", std::nullopt},
      {"v1|complete|" + upper, std::nullopt},
      {"v1|complete|" + kRevision + "\n", std::nullopt},
      {"v1|complete|" + kRevision + " ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // The text is added to the failure message so that a failing row can be told from the others.
    EXPECT_EQ(ModelLibrary::decodeReceipt(c.text), c.expected) << c.text.value_or("<none>");
  }
}

class ModelInventoryTest : public LibraryTest {};

TEST_F(ModelInventoryTest, RemainingBytesCountsWhatIsMissingAndClampsAnOversizePartial) {
  auto variant = installedVariant("v", {asset("a.gguf", 100), asset("b.gguf", 50), asset("c.gguf", 30)});
  buildAndValidate({variant});
  auto package = library->requireDownloadPackage(variant);
  service->putFile(path("a.gguf"), 100);
  service->putPartial(path("b.gguf"), 80);
  // a.gguf is complete and leaves 0, the 80 bytes of b.gguf exceed its 50 and also leave 0 rather
  // than -30, and c.gguf has not begun and leaves 30.
  EXPECT_EQ(library->remainingBytes("/m", package), 30);
  service->putPartial(path("c.gguf"), 10);
  EXPECT_EQ(library->remainingBytes("/m", package), 20);
  // Downloaded bytes are not clamped: b.gguf counts with the 80 bytes present, so the sum of 190
  // is more than the 180 the variant declares.
  EXPECT_EQ(library->downloadedBytes(variant), 100 + 80 + 10);
  service->putFile(path("b.gguf"), 50);
  service->putFile(path("c.gguf"), 30);
  EXPECT_EQ(library->remainingBytes("/m", package), 0);
}

TEST_F(ModelInventoryTest, RetainedAssetsNeedAnUpgradeThatNamesInstalledAssets) {
  auto plain = installedVariant("plain", {asset("a.gguf", 10)});
  auto upgraded = installedVariant("up", {asset("a.gguf", 10), asset("b.gguf", 5)},
                                   {.version = 2, .upgradeFrom = ModelPackageUpgrade{1, {"a.gguf"}}});
  buildAndValidate({plain, upgraded});
  service->putFile(path("a.gguf"), 10);
  // The file a.gguf is there, but a package without an upgrade has nothing to retain, and the
  // answer is false rather than trivially true.
  EXPECT_FALSE(library->retainedAssetsInstalled("/m", library->requireDownloadPackage(plain)));
  auto package = library->requireDownloadPackage(upgraded);
  // Only the assets named by the upgrade count, so the absent b.gguf does not matter. The package
  // is a local copy, and the change below shows that the answer follows the package passed in.
  EXPECT_TRUE(library->retainedAssetsInstalled("/m", package));
  package.upgradeFrom = ModelPackageUpgrade{1, {"missing.gguf"}};
  EXPECT_FALSE(library->retainedAssetsInstalled("/m", package));
}

TEST_F(ModelInventoryTest, RequireDownloadPackageRefusesVariantsWithoutManifest) {
  // The library is built without variants; the hosted one is handed straight to the call.
  buildAndValidate({});
  try {
    library->requireDownloadPackage(remoteVariant("cloud"));
    FAIL() << "a hosted variant has no package";
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Hosted cloud does not have a download manifest.");
  }
}

// The real download service on a temporary folder.
class RealServiceInventoryTest : public ::testing::Test {
 protected:
  RealServiceInventoryTest() {
    // The process id and the test name keep tests that run at the same time in separate folders.
    // The folder is emptied first because a process id can come round again.
    root_ = fs::temp_directory_path() / ("model-inventory-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    service_ = std::make_shared<desktop::ModelDownloadService>(
        lumar::createHttpDownloadService(std::make_shared<platform::HttpClient>(platform::HttpClientConfig{}),
                                         lumar::DownloadConfiguration(8, 67108864, 1048576, 100)),
        lumar::createDownloadMetadataStore());
  }
  ~RealServiceInventoryTest() override {
    // The order matters: the library goes first, then the scope's jobs are cancelled and waited
    // for, and only then is the folder removed, so no job is left working in it.
    library_.reset();
    scope_.job()->cancelAndJoin();
    fs::remove_all(root_);
  }

  // Replaces the library of an earlier call, so a reference is good only until the next call or
  // the end of the test. Validation is awaited before returning, which means that files written by
  // the test come after it.
  ModelLibrary& library(std::vector<ModelVariant> available) {
    library_ = std::make_unique<ModelLibrary>(ModelLibrary::Collaborators{
        .downloadService = [service = service_] { return service; },
        .readPhysicalMemoryBytes = [] { return kLargeMemory; },
        .resolveStorageDirectory = [dir = dir()]() -> std::optional<std::string> { return dir; },
        // No `fileExists` nor `resolveModelPackage`: the disk's files and the current platform's package.
        .availableVariants = std::move(available),
        .retiredVariants = std::vector<ModelVariant>{},
        .scope = scope_,
        .platform = ModelPlatform::MACOS});
    library_->awaitValidation();
    return *library_;
  }
  std::string dir() const { return root_.string(); }
  // Only the size matters, so the content is filler. The stream is a temporary that closes at the
  // end of its statement, so the bytes are written out before the caller looks at the file.
  void writeFile(const std::string& relative, std::size_t size) {
    auto file = root_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(size, 'x');
  }

  fs::path root_;
  std::shared_ptr<desktop::ModelDownloadService> service_;
  platform::Scope scope_ = platform::Scope::create();
  std::unique_ptr<ModelLibrary> library_;
};

// Asset a.gguf has its declared 10 bytes, while b.gguf has 5 instead of 4. One wrong size is
// enough to make the whole inventory fail.
TEST_F(RealServiceInventoryTest, JudgesFilesByExactSizeAndRemovesOnlyThePackage) {
  auto variant = installedVariant("v", {asset("m/a.gguf", 10), asset("m/b.gguf", 4)}, {.retired = {"m/old.gguf"}});
  auto& lib = library({variant});
  auto package = lib.requireDownloadPackage(variant);
  writeFile("m/a.gguf", 10);
  writeFile("m/b.gguf", 5);
  writeFile("m/old.gguf", 3);
  EXPECT_TRUE(lib.assetInstalled(dir(), package.assets[0]));
  EXPECT_FALSE(lib.assetInstalled(dir(), package.assets[1]));
  EXPECT_FALSE(lib.inventoryMatches(dir(), package));
  // A package without assets matches any folder, since no file can contradict it.
  EXPECT_TRUE(lib.inventoryMatches(dir(), services::ModelPackage{}));

  lib.writeReceipt(dir(), variant, package, ModelInstallState::COMPLETE);
  EXPECT_TRUE(fs::exists(root_ / ".model-receipts" / "v.meta"));
  EXPECT_EQ(lib.readReceipt(dir(), variant), (ModelInstallReceipt{kRevision, ModelInstallState::COMPLETE, 1}));

  // Removal does not depend on size: b.gguf goes although it never counted as installed, and the
  // receipt goes with the assets. The retired m/old.gguf stays, so clearing retired files is not
  // part of this call.
  lib.deleteInstalledFiles(dir(), variant, package);
  EXPECT_FALSE(fs::exists(root_ / "m" / "a.gguf"));
  EXPECT_FALSE(fs::exists(root_ / "m" / "b.gguf"));
  EXPECT_FALSE(fs::exists(root_ / ".model-receipts" / "v.meta"));
  EXPECT_TRUE(fs::exists(root_ / "m" / "old.gguf"));
  EXPECT_EQ(lib.readReceipt(dir(), variant), std::nullopt);
}

}  // namespace
}  // namespace vorla::inference::model_receipts_test
