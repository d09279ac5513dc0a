// Where the runner library keeps its folder on this machine.
#include <gtest/gtest.h>

#include "platform/core/app_paths.hpp"
#include "shared/di/runner_native_call.hpp"
#include "shared/di/tests/container_start_fixture.hpp"

namespace vorla::di::runner_library_folder_test {
namespace {

using testing_support::ScopedEnv;

// Sets the base-directory variables for the test's duration and checks that the folder is the
// application's name under the data home, or nullopt when no base directory is given.
TEST(RunnerLibraryFolder, IsTheDataHomeAndNoneWithoutAnyBaseDirectory) {
  platform::setApplicationName("vorla");
  {
    ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    ScopedEnv over("VORLA_DATA_HOME", "");
    EXPECT_EQ(runnerLibraryDataHome(), std::filesystem::path("/srv/data/vorla"));
  }
  // Empty values count as unset: with all three empty there is nothing to derive a folder from.
  ScopedEnv data("XDG_DATA_HOME", "");
  ScopedEnv over("VORLA_DATA_HOME", "");
  ScopedEnv home("HOME", "");
  EXPECT_EQ(runnerLibraryDataHome(), std::nullopt);
}

}  // namespace
}  // namespace vorla::di::runner_library_folder_test
