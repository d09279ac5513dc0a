/*
 * Checks that the set keeps first-insertion order for iteration and text, while equality and hash
 * ignore it.
 */
#include "platform/core/ordered_set.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform::ordered_set_test {
namespace {

TEST(OrderedSetTest, KeepsInsertionOrderAndIgnoresRepeats) {
  OrderedSet<std::string> set{"c", "a", "b", "a"};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(set.toText(), "[c, a, b]");
  // insert and erase return whether the set changed, so a repeat gives false.
  EXPECT_FALSE(set.insert("c"));
  EXPECT_TRUE(set.insert("d"));
  EXPECT_TRUE(set.erase("a"));
  EXPECT_FALSE(set.erase("a"));
  EXPECT_EQ(toText(set), "[c, b, d]");
  EXPECT_TRUE(set.contains("b"));
  EXPECT_FALSE(set.contains("a"));
}

TEST(OrderedSetTest, ComparesAsSetsWithOrderFreeHash) {
  OrderedSet<int> a{1, 2, 3};
  OrderedSet<int> b{3, 1, 2};
  EXPECT_EQ(a, b);
  // Equal sets must hash alike, so the hash cannot depend on the order that toText shows.
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_NE(a.toText(), b.toText());
  EXPECT_NE(a, (OrderedSet<int>{1, 2}));
  EXPECT_NE(a, (OrderedSet<int>{1, 2, 4}));
  EXPECT_EQ(OrderedSet<int>{}, OrderedSet<int>{});
  EXPECT_EQ(OrderedSet<int>{}.toText(), "[]");
}

}  // namespace
}  // namespace platform::ordered_set_test
