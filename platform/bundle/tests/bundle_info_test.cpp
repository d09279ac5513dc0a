#include "platform/bundle/bundle_info.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace platform::bundle_info_test {
namespace {

using testing::HasSubstr;

class BundleFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("bundle-test-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& text) {
    auto file = dir_ / "Info.json";
    std::ofstream(file) << text;
    return file;
  }
  std::filesystem::path dir_;
};

TEST_F(BundleFile, FileValuesOverrideTheBuiltInOnesByKey) {
  auto info = loadBundleInfo(write(R"({"CFBundleShortVersionString":"2.1","CFBundleVersion":57,"Other":[1]})"));
  EXPECT_EQ(info.text(kBundleShortVersionKey), "2.1");
  // A number is a value but not a text.
  EXPECT_EQ(info.text(kBundleVersionKey), std::nullopt);
  EXPECT_EQ(info.value(kBundleVersionKey), OrderedJson(57));
  EXPECT_EQ(info.value("Other"), OrderedJson::parse("[1]"));
  EXPECT_EQ(info.value("Missing"), std::nullopt);
}

TEST_F(BundleFile, AMissingFileGivesTheBuiltInValues) {
  EXPECT_EQ(loadBundleInfo(dir_ / "absent.json").values(), builtInBundleInfo().values());
}

// Every build is stamped: the version with the project's, the build number with the count of
// commits the tree was configured from (a build without git history has none, and says so).
TEST(BuiltInBundle, CarriesTheProjectsVersionAndTheBuildNumber) {
  const BundleInfo info = builtInBundleInfo();
  EXPECT_EQ(info.text(kBundleShortVersionKey), VORLA_STAMPED_VERSION);
  EXPECT_FALSE(std::string(VORLA_STAMPED_VERSION).empty());
#ifdef VORLA_STAMPED_BUILD_NUMBER
  EXPECT_EQ(info.text(kBundleVersionKey), VORLA_STAMPED_BUILD_NUMBER);
  EXPECT_THAT(std::string(VORLA_STAMPED_BUILD_NUMBER), testing::MatchesRegex("[1-9][0-9]*"));
#else
  EXPECT_EQ(info.text(kBundleVersionKey), std::nullopt);
#endif
}

TEST_F(BundleFile, AnyOtherFileIsRefusedNamingIt) {
  for (const std::string text : {"[1,2]", "\"2.1\"", "{\"a\":1", "{\"a\":1,\"a\":2}", "", "{} {}"}) {
    auto file = write(text);
    try {
      loadBundleInfo(file);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const BundleInfoFileError& e) {
      EXPECT_THAT(e.what(), HasSubstr(file.string())) << text;
    }
  }
}

TEST(BundleOverride, ReplacesTheMainBundleWhileItLivesAndNests) {
  auto before = mainBundle()->values();
  {
    ScopedBundleOverride outer(BundleInfo(OrderedJson{{"CFBundleVersion", "7"}}));
    EXPECT_EQ(mainBundle()->text(kBundleVersionKey), "7");
    {
      ScopedBundleOverride inner(BundleInfo{});
      EXPECT_EQ(mainBundle()->value(kBundleVersionKey), std::nullopt);
    }
    EXPECT_EQ(mainBundle()->text(kBundleVersionKey), "7");
  }
  EXPECT_EQ(mainBundle()->values(), before);
}

TEST(BundleInfoValues, RefusesANonObject) {
  EXPECT_THROW(BundleInfo(OrderedJson::array()), IllegalArgumentError);
}

}  // namespace
}  // namespace platform::bundle_info_test
