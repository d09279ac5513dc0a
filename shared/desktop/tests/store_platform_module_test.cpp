/*
 * Checks that the container built from the database module gives the same macOS store platform on
 * two requests, and that this platform lists the files in the Databases folder under the root it
 * was given.
 */
#include "shared/desktop/store_platform.hpp"

#include <gtest/gtest.h>

#include "shared/desktop/tests/store_test_support.hpp"

namespace vorla::desktop::testing::store_platform_module_test {
namespace {

TEST(VorlaDatabaseModuleTest, GivesOneStorePlatformOverTheRootItWasGiven) {
  TempRoot root;
  touch(root.path() / "Databases" / "vorla-space-cache-a.db");
  auto container = platform::Container::create({vorlaDatabaseModule(root.path())});
  auto first = container->get<persistence::IStorePlatform>();
  EXPECT_EQ(container->get<persistence::IStorePlatform>(), first);
  ASSERT_NE(std::dynamic_pointer_cast<MacOSStorePlatform>(first), nullptr);
  EXPECT_EQ(first->databaseFileNames(), std::vector<std::string>{"vorla-space-cache-a.db"});
}

}  // namespace
}  // namespace vorla::desktop::testing::store_platform_module_test
