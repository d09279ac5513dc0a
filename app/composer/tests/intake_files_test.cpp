/*
 * Checks the two names an intake needs: a file name reduced to its last path component, and a new
 * folder name for each call.
 */
#include "app/composer/intake_files.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace vorla::app::intake_files_test {
namespace {

TEST(IntakeFiles, FileNamesAreTheLastComponentAndNeverNameAFolder) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // A trailing slash leaves an empty component, so "dir/" falls back to "attachment" just as ""
  // does.
  for (const auto& [name, expected] : {Case{"plan.txt", "plan.txt"}, Case{"notes/plan.txt", "plan.txt"},
                                       Case{"/abs/path/IMG_0001.jpg", "IMG_0001.jpg"}, Case{"", "attachment"},
                                       Case{".", "attachment"}, Case{"..", "attachment"}, Case{"a/..", "attachment"},
                                       Case{"dir/", "attachment"}, Case{".hidden", ".hidden"}}) {
    EXPECT_EQ(attachmentFileName(name), expected) << name;
  }
}

TEST(IntakeFiles, FolderNamesAreFreshUpperCaseUuids) {
  const auto first = newFolderName();
  // The fixed 4 marks a random UUID, and 8, 9, A or B its standard variant.
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"))) << first;
  EXPECT_NE(first, newFolderName());
}

}  // namespace
}  // namespace vorla::app::intake_files_test
