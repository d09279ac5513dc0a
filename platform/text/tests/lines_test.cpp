/*
 * Pins how splitLines cuts: \n, \r and \r\n each end one line, and what follows the last break
 * counts as a line even when empty.
 */
#include "platform/text/lines.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace platform::lines_test {
namespace {

using ::testing::ElementsAre;

TEST(SplitLines, EveryBreakKindAndTheEmptyLastLine) {
  EXPECT_THAT(splitLines(""), ElementsAre(""));
  EXPECT_THAT(splitLines("a"), ElementsAre("a"));
  EXPECT_THAT(splitLines("a\r\nb\nc\rd"), ElementsAre("a", "b", "c", "d"));
  EXPECT_THAT(splitLines("a\n"), ElementsAre("a", ""));
  // Three breaks, \r then \r\n then \n, leave four empty lines.
  EXPECT_THAT(splitLines("\r\r\n\n"), ElementsAre("", "", "", ""));
  EXPECT_THAT(splitLines("a\n\r"), ElementsAre("a", "", ""));
}

}  // namespace
}  // namespace platform::lines_test
