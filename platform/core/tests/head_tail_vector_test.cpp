/*
 * Checks a list stored as a shared head followed by a tail. Reading, iterating and comparing must
 * not reveal where the split lies, while appending must leave the original list unchanged and
 * reuse its head.
 */
#include "platform/core/head_tail_vector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::head_tail_vector_test {
namespace {

using Words = HeadTailVector<std::string>;
using Part = SharedVector<std::string>;

TEST(HeadTailVectorTest, ReadsAsOneListInOrderAndReversed) {
  const Words list(Part{"a", "b"}, Part{"c"});
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.front(), "a");
  // Index 2 is past the two head values, so it lands on the tail's first.
  EXPECT_EQ(list[2], "c");
  EXPECT_EQ(list.back(), "c");
  EXPECT_EQ(list.at(1), "b");
  EXPECT_THROW(list.at(3), std::out_of_range);
  EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(std::vector<std::string>(list.rbegin(), list.rend()), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(list.end() - list.begin(), 3);
  // Subtracting iterators has to work across the split: "c" is in the tail, yet its distance from
  // the start is 2.
  EXPECT_EQ(std::find(list.begin(), list.end(), "c") - list.begin(), 2);
  EXPECT_EQ(toText(list), "[a, b, c]");

  const Words none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(toText(none), "[]");
}

TEST(HeadTailVectorTest, EqualityIsByValueWhateverTheSplit) {
  const Words split(Part{"a", "b"}, Part{"c"});
  struct Case {
    Words other;
    bool equal;
  };
  // The equal cases move the split of the same three values. The others differ in the tail, in the
  // head, in a value reached at different splits, or in length.
  const std::vector<Case> cases{
      {Words(std::vector<std::string>{"a", "b", "c"}), true},
      {Words(Part{"a"}, Part{"b", "c"}), true},
      {Words(Part{"a", "b"}, Part{"c"}), true},
      {Words(Part{"a", "b"}, Part{"d"}), false},
      {Words(Part{"a", "x"}, Part{"c"}), false},
      {Words(Part{"a"}, Part{"b", "x"}), false},
      {Words(Part{"a", "b"}, Part()), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split == c.other, c.equal) << toText(c.other);
    // Compared both ways round, since the two sides may be split differently and the result must
    // be symmetric.
    EXPECT_EQ(c.other == split, c.equal) << toText(c.other);
  }
  EXPECT_EQ(split, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_NE(split, (std::vector<std::string>{"a", "b"}));
}

TEST(HeadTailVectorTest, AListMadeFromAnotherKeepsItsHeadAndCopiesOnlyTheTail) {
  const Words settled(std::vector<std::string>{"a", "b"});
  // Each call returns a new list, so "d" is added to the result of the first call and settled
  // keeps two values.
  const Words grown = settled.withAppended("c").withAppended("d");
  EXPECT_TRUE(grown.head().sharesValuesWith(settled.head()));
  EXPECT_EQ(&grown[0], &settled[0]);  // the very same values, not copies
  EXPECT_EQ(grown, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(settled, (std::vector<std::string>{"a", "b"}));  // unchanged

  const Words copy = grown;
  // Index 3 is "d", a tail value: a plain copy shares the tail as well as the head.
  EXPECT_EQ(&copy[3], &grown[3]);
  EXPECT_EQ(grown.toVector(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

}  // namespace
}  // namespace platform::head_tail_vector_test
