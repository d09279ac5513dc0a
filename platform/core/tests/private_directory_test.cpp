/*
 * Checks on a real file system that ensurePrivateDirectory makes a missing folder with mode 0700,
 * accepts it again, and throws IoError for paths that isPrivateDirectory rejects. Each case works
 * in its own temporary folder, created before the body and removed after it, so no case sees
 * another's files. Modes are read back from disk rather than taken from the functions under test.
 */
#include "platform/core/private_directory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/errors.hpp"

namespace platform::private_directory_test {
namespace {

namespace fs = std::filesystem;

class PrivateDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "private-dir-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so afterwards pattern holds the real folder name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  static mode_t modeOf(const fs::path& path) {
    struct stat status {};
    // lstat reports on a link itself, not on what it points to.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }

  fs::path base_;
};

TEST_F(PrivateDirectoryTest, AMissingFolderIsMadeOwnerOnlyEvenUnderAWideUmask) {
  // With a umask of 0 no permission bits are masked off, so 0700 has to come from the function
  // itself. The umask belongs to the whole process and is put back before the checks.
  const auto old = ::umask(0);
  const auto folder = base_ / "made";
  ensurePrivateDirectory(folder);
  ::umask(old);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_TRUE(isPrivateDirectory(folder));
  // A second call accepts what the first made.
  EXPECT_NO_THROW(ensurePrivateDirectory(folder));
}

TEST_F(PrivateDirectoryTest, WhatIsNotAPrivateFolderIsRefusedAndLeftAsItIs) {
  const auto wide = base_ / "wide";
  fs::create_directory(wide);
  fs::permissions(wide, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const auto file = base_ / "file";
  { std::FILE* f = std::fopen(file.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  const auto target = base_ / "target";
  ensurePrivateDirectory(target);
  // The target passes on its own, so only being a link can get this path refused.
  const auto link = base_ / "link";
  fs::create_directory_symlink(target, link);
  const auto dangling = base_ / "dangling";
  fs::create_directory_symlink(base_ / "nowhere", dangling);

  for (const auto& path : {wide, file, link, dangling}) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(isPrivateDirectory(path));
    EXPECT_THROW(ensurePrivateDirectory(path), IoError);
  }
  EXPECT_EQ(modeOf(wide), 0750u);
  // Creating through the dangling link would have made this folder.
  EXPECT_FALSE(fs::exists(base_ / "nowhere"));
  EXPECT_THROW(ensurePrivateDirectory(base_ / "missing" / "child"), IoError);
}

TEST_F(PrivateDirectoryTest, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a folder to another user";
  const auto foreign = base_ / "foreign";
  fs::create_directory(foreign);
  fs::permissions(foreign, fs::perms::owner_all);
  // The mode is already 0700, which leaves the owner as the only ground for refusal.
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(isPrivateDirectory(foreign));
  EXPECT_THROW(ensurePrivateDirectory(foreign), IoError);
}

}  // namespace
}  // namespace platform::private_directory_test
