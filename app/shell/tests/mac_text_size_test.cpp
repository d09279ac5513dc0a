#include "app/shell/mac_text_size.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace vorla::app::mac_text_size_test {
namespace {
namespace fs = std::filesystem;

// A user-defaults suite of its own in a temporary folder.
class MacTextSizeTest : public ::testing::Test {
 protected:
  MacTextSizeTest()
      : folder_(fs::temp_directory_path() / ("text-size-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(folder_);
    defaults_ = platform::SettingsStore::openFile(folder_ / "suite.json");
  }
  ~MacTextSizeTest() override { fs::remove_all(folder_); }

  // The suite as a fresh reader (another launch) sees it.
  std::shared_ptr<platform::SettingsStore> reopened() const { return platform::SettingsStore::openFile(folder_ / "suite.json"); }

  fs::path folder_;
  std::shared_ptr<platform::SettingsStore> defaults_;
};

TEST_F(MacTextSizeTest, TheStoredValueSnapsToTheNearestStepAndIsNotWrittenBack) {
  struct Row {
    double stored;
    double scale;
  };
  // 1.075 and 1.375 are exact ties in double arithmetic: the smaller step wins.
  for (const Row& row : std::vector<Row>{{1.2, 1.15}, {1.23, 1.3}, {3.0, 1.6}, {0.5, 0.85}, {1.0, 1.0}, {1.45, 1.45},
                                         {1.075, 1.0}, {1.375, 1.3}, {-7, 0.85}}) {
    defaults_->putDouble(kTextSizeKey, row.stored);
    const MacTextSize textSize(defaults_);
    EXPECT_DOUBLE_EQ(textSize.scale(), row.scale) << row.stored;
    EXPECT_EQ(reopened()->getDouble(kTextSizeKey), row.stored);
  }
  defaults_->putString(kTextSizeKey, "x");
  EXPECT_DOUBLE_EQ(MacTextSize(defaults_).scale(), 1.0);
  EXPECT_EQ(reopened()->getString(kTextSizeKey), "x");
  defaults_->remove(kTextSizeKey);
  EXPECT_DOUBLE_EQ(MacTextSize(defaults_).scale(), 1.0);
  EXPECT_FALSE(reopened()->contains(kTextSizeKey));
}

TEST_F(MacTextSizeTest, BiggerSmallerAndSettingStoreEveryTime) {
  MacTextSize textSize(defaults_);
  QSignalSpy changes(&textSize, &MacTextSize::scaleChanged);
  textSize.bigger();
  EXPECT_DOUBLE_EQ(textSize.scale(), 1.15);
  EXPECT_EQ(reopened()->getDouble(kTextSizeKey), 1.15);
  EXPECT_EQ(changes.count(), 1);

  // Setting the current value writes again but does not notify.
  defaults_->remove(kTextSizeKey);
  textSize.setScale(1.15);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(reopened()->getDouble(kTextSizeKey), 1.15);

  // The normal size removes the key, also when it is already the value.
  textSize.setScale(1.0);
  EXPECT_FALSE(reopened()->contains(kTextSizeKey));
  EXPECT_EQ(changes.count(), 2);
  defaults_->putDouble(kTextSizeKey, 1.0);
  textSize.setScale(1.0);
  EXPECT_FALSE(reopened()->contains(kTextSizeKey));
  EXPECT_EQ(changes.count(), 2);

  for (int i = 0; i < 8; ++i) textSize.bigger();
  EXPECT_DOUBLE_EQ(textSize.scale(), 1.6);
  for (int i = 0; i < 8; ++i) textSize.smaller();
  EXPECT_DOUBLE_EQ(textSize.scale(), 0.85);
  EXPECT_EQ(reopened()->getDouble(kTextSizeKey), 0.85);
  // Off the steps (set directly): bigger and smaller go to the nearest step in their direction.
  textSize.setScale(0.5);
  textSize.bigger();
  EXPECT_DOUBLE_EQ(textSize.scale(), 0.85);
  textSize.setScale(2.0);
  textSize.smaller();
  EXPECT_DOUBLE_EQ(textSize.scale(), 1.6);
  textSize.setScale(1.2);
  textSize.smaller();
  EXPECT_DOUBLE_EQ(textSize.scale(), 1.15);
}

TEST_F(MacTextSizeTest, AFailedWriteKeepsTheSizeForTheSession) {
  MacTextSize textSize(defaults_);
  defaults_->setBeforeRenameHook([] { throw std::runtime_error("disk full"); });
  textSize.bigger();
  EXPECT_DOUBLE_EQ(textSize.scale(), 1.15);
  EXPECT_FALSE(reopened()->contains(kTextSizeKey));
}

}  // namespace
}  // namespace vorla::app::mac_text_size_test
