#include "platform/core/shared_vector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

TEST(SharedVectorTest, CopiesShareOneListAndANewListComparesByValue) {
  const SharedVector<std::string> list(std::vector<std::string>{"a", "b"});
  const SharedVector<std::string> copy = list;
  EXPECT_TRUE(copy.sharesValuesWith(list));
  EXPECT_EQ(&copy[0], &list[0]);  // the same strings, not copies
  EXPECT_EQ(copy, list);

  const SharedVector<std::string> same(std::vector<std::string>{"a", "b"});
  EXPECT_FALSE(same.sharesValuesWith(list));
  EXPECT_EQ(same, list);
  EXPECT_NE(same, (SharedVector<std::string>{"a", "c"}));
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
  const std::vector<std::string>& asVector = list;
  EXPECT_EQ(asVector.size(), 2u);
  EXPECT_EQ(toText(list), "[a, b]");
}

TEST(SharedVectorTest, EmptyListsAreAllTheSame) {
  const SharedVector<int> none;
  const SharedVector<int> madeEmpty(std::vector<int>{});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0u);
  EXPECT_TRUE(none.sharesValuesWith(madeEmpty));
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(toText(none), "[]");
  EXPECT_NE(none, (SharedVector<int>{1}));
}

}  // namespace
}  // namespace platform
