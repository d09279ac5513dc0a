// A process-wide object is destroyed at exit only when the installed end says the background
// work has ended; the end is asked once, whatever the number of objects. Each case runs in a
// child process that exits, and its standard error shows what was destroyed.
#include "platform/core/process_static.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform::process_static_test {
namespace {

struct Announced {
  explicit Announced(std::string name) : name(std::move(name)) {}
  ~Announced() { std::fprintf(stderr, "destroyed %s\n", name.c_str()); }
  std::string name;
};

int endsAsked = 0;

void exitWithTwoObjects(bool (*end)()) {
  if (end) setBackgroundWorkEnd(end);
  static ProcessStatic<Announced> first("first");
  static ProcessStatic<Announced> second("second");
  EXPECT_EQ(first->name, "first");
  EXPECT_EQ((*second).name, "second");
  std::exit(0);
}

TEST(ProcessStaticDeathTest, ObjectsAreDestroyedNewestFirstOnceTheWorkHasEnded) {
  EXPECT_EXIT(exitWithTwoObjects([] {
                std::fprintf(stderr, "end asked %d\n", ++endsAsked);
                return true;
              }),
              testing::ExitedWithCode(0), "^end asked 1\ndestroyed second\ndestroyed first\n$");
}

TEST(ProcessStaticDeathTest, ObjectsAreKeptWhenTheWorkCannotEnd) {
  EXPECT_EXIT(exitWithTwoObjects([] {
                std::fprintf(stderr, "end asked %d\n", ++endsAsked);
                return false;
              }),
              testing::ExitedWithCode(0), "^end asked 1\n$");
}

TEST(ProcessStaticDeathTest, WithoutAnEndTheObjectsAreDestroyed) {
  EXPECT_EXIT(exitWithTwoObjects(nullptr), testing::ExitedWithCode(0), "^destroyed second\ndestroyed first\n$");
}

}  // namespace
}  // namespace platform::process_static_test
