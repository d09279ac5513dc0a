#include "platform/bundle/bundle_resources.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

namespace platform::bundle_resources_test {
namespace {

class BundleResources : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("bundle-resources-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "Notes.txt");  // a folder, never a resource
    std::ofstream(dir_ / "ThirdPartyNotices.txt") << "Notices\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(BundleResources, AResourceIsAFileOfTheFolderByNameAndExtensionAndNothingElse) {
  const ScopedBundleResourcesOverride folder(dir_);
  EXPECT_EQ(mainBundleResourcesFolder(), dir_);
  EXPECT_EQ(mainBundleResource("ThirdPartyNotices", "txt"), dir_ / "ThirdPartyNotices.txt");
  EXPECT_EQ(mainBundleResource("ThirdPartyNotices", "md"), std::nullopt);
  EXPECT_EQ(mainBundleResource("Notes", "txt"), std::nullopt);
  EXPECT_EQ(mainBundleResource("../ThirdPartyNotices", "txt"), std::nullopt);
  EXPECT_EQ(mainBundleResource("", "txt"), std::nullopt);
}

TEST_F(BundleResources, OverridesNestAndTheExecutablesFolderComesBack) {
  const auto plain = mainBundleResourcesFolder();
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->filename(), "Resources");
  {
    const ScopedBundleResourcesOverride outer(dir_);
    {
      const ScopedBundleResourcesOverride inner(dir_ / "inner");
      EXPECT_EQ(mainBundleResourcesFolder(), dir_ / "inner");
    }
    EXPECT_EQ(mainBundleResourcesFolder(), dir_);
  }
  EXPECT_EQ(mainBundleResourcesFolder(), plain);
}

}  // namespace
}  // namespace platform::bundle_resources_test
