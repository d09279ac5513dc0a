/*
 * Checks how the cache and runtime directories are chosen from environment variables and the
 * application name. Each test sets the name first, because the override variable's name follows
 * from it, then changes variables in inner scopes, one for each step of the fallback order.
 * Variables and name are process-wide, so both are put back.
 */
#include "platform/core/app_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace platform::app_paths_test {
namespace {

// Sets a variable for the test and puts the old value back.
class ScopedVariable {
 public:
  // A null value unsets the variable, while "" leaves it set but empty. The old value is copied
  // before the change, since setenv and unsetenv may invalidate what getenv returned.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object, as string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(AppPathsTest, CacheHomeTakesTheOverrideThenXdgThenHome) {
  const auto name = applicationName();
  setApplicationName("cache-test");
  ScopedVariable home("HOME", "/home/someone");
  {
    ScopedVariable own("CACHE_TEST_CACHE_HOME", "/tmp/own-cache");
    ScopedVariable xdg("XDG_CACHE_HOME", "/tmp/xdg-cache");
    EXPECT_EQ(applicationCacheHome(), "/tmp/own-cache");
  }
  {
    // An empty override counts as absent. The XDG directory is shared between applications, so the
    // name is appended to it, unlike the override, which is taken as it stands.
    ScopedVariable own("CACHE_TEST_CACHE_HOME", "");
    ScopedVariable xdg("XDG_CACHE_HOME", "/tmp/xdg-cache");
    EXPECT_EQ(applicationCacheHome(), "/tmp/xdg-cache/cache-test");
  }
  {
    ScopedVariable own("CACHE_TEST_CACHE_HOME", nullptr);
    ScopedVariable xdg("XDG_CACHE_HOME", nullptr);
    EXPECT_EQ(applicationCacheHome(), "/home/someone/.cache/cache-test");
  }
  setApplicationName(name);
}

TEST(AppPathsTest, RuntimeHomeTakesTheOverrideThenTheRuntimeDirectoryThenTheCacheHome) {
  const auto name = applicationName();
  setApplicationName("runtime-test");
  ScopedVariable home("HOME", "/home/someone");
  ScopedVariable cache("RUNTIME_TEST_CACHE_HOME", "/tmp/own-cache");
  {
    ScopedVariable own("RUNTIME_TEST_RUNTIME_HOME", "/tmp/own-runtime");
    ScopedVariable xdg("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(applicationRuntimeHome(), "/tmp/own-runtime");
  }
  {
    ScopedVariable own("RUNTIME_TEST_RUNTIME_HOME", "");
    ScopedVariable xdg("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(applicationRuntimeHome(), "/run/user/1000/runtime-test");
  }
  {
    ScopedVariable own("RUNTIME_TEST_RUNTIME_HOME", nullptr);
    ScopedVariable xdg("XDG_RUNTIME_DIR", "");
    // The last fallback goes through the cache home, so its override applies here: /tmp/own-cache
    // plus tmp.
    EXPECT_EQ(applicationRuntimeHome(), "/tmp/own-cache/tmp");
  }
  setApplicationName(name);
}

}  // namespace
}  // namespace platform::app_paths_test
