/*
 * Checks on a real temporary folder how preview copies are laid out, kept private and cleared.
 * Each test builds its files object over a fresh base_, makes copies, and inspects the disk
 * through read() and modeOf(). The handle that makeFile() returns stands for its copy, so the
 * tests hold or drop it to say how long the copy should live.
 */
#include "app/composer/attachment_preview_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/composer/intake_files.hpp"
#include "platform/core/errors.hpp"

namespace vorla::app::attachment_preview_files_test {
namespace {

namespace fs = std::filesystem;

class AttachmentPreviewFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the chosen name over the X's in place, so `pattern` is the real path
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "previews-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // A test may stop while the base is read-only; without write permission its entries could not
    // be removed.
    fs::permissions(base_, fs::perms::owner_all, ignored);
    fs::remove_all(base_, ignored);
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static mode_t modeOf(const fs::path& path) {
    // lstat() judges the entry itself, so a link would not pass with its target's mode. The mask
    // drops the file-type bits.
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  }
  static platform::Bytes bytes(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

  fs::path base_;
};

TEST_F(AttachmentPreviewFilesTest, EachCopyGetsAPrivateFolderOfItsOwnInsideATaggedRunFolder) {
  AttachmentPreviewFiles files(base_);
  auto first = files.makeFile(bytes("first"), "report.pdf");
  auto second = files.makeFile(bytes("second"), "report.pdf");
  EXPECT_NE(first->directory(), second->directory());
  EXPECT_EQ(first->url().filename(), "report.pdf");
  EXPECT_EQ(read(first->url()), "first");
  EXPECT_EQ(read(second->url()), "second");

  const auto run = files.sessionDirectory();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->parent_path(), base_ / "VorlaAttachmentPreviews");
  EXPECT_EQ(first->directory().parent_path(), *run);
  EXPECT_EQ(run->filename().string().size(), 36u);
  for (const auto& folder : {base_ / "VorlaAttachmentPreviews", *run, first->directory()}) EXPECT_EQ(modeOf(folder), 0700u) << folder;
  EXPECT_EQ(modeOf(first->url()), 0600u);
  // rfind() from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(read(*run / "CACHEDIR.TAG").rfind("Signature: 8a477f597d28d172789f06886806bc55", 0), 0u);
}

TEST_F(AttachmentPreviewFilesTest, OnlyTheLastComponentOfANameIsUsed) {
  AttachmentPreviewFiles files(base_);
  struct Case {
    std::string name;
    std::string fileName;
  };
  // Names that end in no usable component fall back to "attachment". The long one is 251 + 4 = 255
  // bytes.
  for (const auto& [name, fileName] : {Case{"notes/plan.txt", "plan.txt"}, Case{"../../escape.txt", "escape.txt"},
                                       Case{"..", "attachment"}, Case{".", "attachment"}, Case{"", "attachment"},
                                       Case{"folder/", "attachment"},
                                       // As long as a name can be: no room left for a temporary suffix.
                                       Case{std::string(251, 'n') + ".pdf", std::string(251, 'n') + ".pdf"}}) {
    auto file = files.makeFile(bytes("x"), name);
    EXPECT_EQ(file->url(), file->directory() / fileName) << name;
    EXPECT_TRUE(fs::is_regular_file(file->url())) << name;
    // Exactly one entry means no temporary file was left beside the copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(file->directory()), fs::directory_iterator()), 1) << name;
  }
}

TEST_F(AttachmentPreviewFilesTest, ReleasingACopyRemovesOnlyItsFolderAndRemoveAllKeepsThisRunsCopies) {
  AttachmentPreviewFiles files(base_);
  auto kept = files.makeFile(bytes("kept"), "a.txt");
  auto released = files.makeFile(bytes("released"), "b.txt");
  const auto releasedFolder = released->directory();
  // Dropping the handle is what deletes the copy and its folder.
  released.reset();
  EXPECT_FALSE(fs::exists(releasedFolder));
  EXPECT_TRUE(fs::exists(kept->url()));
  files.removeAll();
  EXPECT_EQ(read(kept->url()), "kept");
}

TEST_F(AttachmentPreviewFilesTest, WhatAnEarlierRunLeftIsClearedAtStartAndBeforeTheFirstCopy) {
  const auto leftover = base_ / "VorlaAttachmentPreviews" / "EARLIER-RUN" / "FILE";
  fs::create_directories(leftover);
  AttachmentPreviewFiles files(base_);
  files.removeAll();
  EXPECT_FALSE(fs::exists(base_ / "VorlaAttachmentPreviews"));

  // The leftover is planted again after removeAll() has run, so it is makeFile() itself that has
  // to clear it.
  fs::create_directories(leftover);
  auto copy = files.makeFile(bytes("x"), "a.txt");
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(copy->url()));
}

TEST_F(AttachmentPreviewFilesTest, AnUnusableBaseFailsAndTheNextCallTriesAgain) {
  AttachmentPreviewFiles files(base_);
  // Without write permission no folder can be created in the base.
  fs::permissions(base_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(files.makeFile(bytes("x"), "a.txt"), platform::IoError);
  // A failed attempt must leave no run folder on record, or the retry below would build on one
  // that is not there.
  EXPECT_FALSE(files.sessionDirectory());
  fs::permissions(base_, fs::perms::owner_all);
  auto copy = files.makeFile(bytes("x"), "a.txt");
  EXPECT_TRUE(fs::exists(copy->url()));
  EXPECT_TRUE(files.sessionDirectory());
}

TEST_F(AttachmentPreviewFilesTest, ALinkedOrForeignBaseIsRefusedAndNeverCleared) {
  const auto real = base_ / "real";
  fs::create_directory(real);
  fs::permissions(real, fs::perms::owner_all);
  // Planted under the very name the class clears, so following the link would delete it.
  const auto planted = real / "VorlaAttachmentPreviews" / "someone's";
  fs::create_directories(planted);
  const auto link = base_ / "link";
  fs::create_directory_symlink(real, link);

  AttachmentPreviewFiles linked(link);
  linked.removeAll();
  EXPECT_TRUE(fs::exists(planted));
  EXPECT_THROW(linked.makeFile(bytes("x"), "a.txt"), platform::IoError);
  EXPECT_TRUE(fs::exists(planted));

  // Changing a folder's owner needs root, so this half runs only there.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
    AttachmentPreviewFiles foreign(real);
    foreign.removeAll();
    EXPECT_TRUE(fs::exists(planted));
    EXPECT_THROW(foreign.makeFile(bytes("x"), "a.txt"), platform::IoError);
  }
}

}  // namespace
}  // namespace vorla::app::attachment_preview_files_test
