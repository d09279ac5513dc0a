#include "platform/core/shared_vector.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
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
  EXPECT_EQ(list.toVector(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(toText(list), "[a, b]");
}

struct Entry {
  std::string key;
  int value = 0;
  bool operator==(const Entry&) const = default;
};

// A new list made from the one before holds the previous objects for every unchanged entry,
// at its place or moved; a changed or new entry is a new object.
TEST(SharedVectorTest, ANewListSharesEveryUnchangedValueWithTheOneBefore) {
  const auto keyOf = [](const Entry& e) { return e.key; };
  const SharedVector<Entry> before(std::vector<Entry>{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
  struct Case {
    std::vector<Entry> next;
    // For each entry of `next`: the index of the previous entry it is, or -1 for a new object.
    std::vector<int> sharedWith;
  };
  const Case cases[] = {
      {{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}, {0, 1, 2, 3}},
      {{{"a", 1}, {"b", 20}, {"c", 3}, {"d", 4}}, {0, -1, 2, 3}},
      {{{"c", 3}, {"a", 1}, {"b", 2}, {"d", 4}}, {2, 0, 1, 3}},  // moved to the top
      {{{"c", 30}, {"a", 1}, {"b", 2}}, {-1, 0, 1}},             // changed, moved, one dropped
      {{{"x", 1}, {"a", 1}, {"d", 4}, {"e", 5}}, {-1, 0, 3, -1}},
      {{{"a", 1}, {"a", 1}}, {0, 0}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    const auto next = sharingUnchanged(before, c.next, keyOf);
    ASSERT_EQ(next, c.next);
    for (std::size_t i = 0; i < c.next.size(); ++i) {
      const int j = c.sharedWith[i];
      if (j < 0) {
        for (std::size_t k = 0; k < before.size(); ++k) EXPECT_FALSE(next.sharesValueAt(i, before, k)) << i;
      } else {
        EXPECT_TRUE(next.sharesValueAt(i, before, static_cast<std::size_t>(j))) << i;
      }
    }
  }
  const auto first = sharingUnchanged(SharedVector<Entry>(), std::vector<Entry>{{"a", 1}}, keyOf);
  EXPECT_EQ(first, (std::vector<Entry>{{"a", 1}}));
}

// Lists holding some of the same objects compare equal where the rest are equal by value.
TEST(SharedVectorTest, EqualityLooksAtValuesWherePointersDiffer) {
  const SharedVector<std::string> a(std::vector<std::string>{"x", "y", "z"});
  const auto keep = [](const std::string& s) { return s; };
  const auto b = sharingUnchanged(a, {"x", "y", "w"}, keep);
  EXPECT_NE(a, b);
  EXPECT_EQ(b, sharingUnchanged(SharedVector<std::string>(), {"x", "y", "w"}, keep));
  EXPECT_NE(a, (SharedVector<std::string>{"x", "y"}));
  EXPECT_NE(a, (std::vector<std::string>{"x", "y"}));
}

// An edit makes a new list that shares every value it leaves alone; an edit that changes nothing
// hands back the very same list.
TEST(SharedVectorTest, EditsShareWhatTheyLeaveAlone) {
  const SharedVector<Entry> before(std::vector<Entry>{{"a", 1}, {"b", 2}, {"c", 3}});
  const auto bump = [](const Entry& e) -> std::optional<Entry> {
    if (e.key != "b") return std::nullopt;
    return Entry{e.key, e.value + 1};
  };
  const auto bumped = replacedWhere(before, bump);
  EXPECT_EQ(bumped, (std::vector<Entry>{{"a", 1}, {"b", 3}, {"c", 3}}));
  EXPECT_TRUE(bumped.sharesValueAt(0, before, 0));
  EXPECT_FALSE(bumped.sharesValueAt(1, before, 1));
  EXPECT_TRUE(bumped.sharesValueAt(2, before, 2));
  EXPECT_EQ(before, (std::vector<Entry>{{"a", 1}, {"b", 2}, {"c", 3}})) << "the list edited stays as it was";
  const auto same = [](const Entry& e) -> std::optional<Entry> { return e; };
  EXPECT_TRUE(replacedWhere(before, same).sharesValuesWith(before));

  const auto dropped = erasedWhere(before, [](const Entry& e) { return e.key == "a"; });
  EXPECT_EQ(dropped, (std::vector<Entry>{{"b", 2}, {"c", 3}}));
  EXPECT_TRUE(dropped.sharesValueAt(0, before, 1));
  EXPECT_TRUE(dropped.sharesValueAt(1, before, 2));
  EXPECT_TRUE(erasedWhere(before, [](const Entry&) { return false; }).sharesValuesWith(before));
  EXPECT_TRUE(erasedWhere(before, [](const Entry&) { return true; }).empty());

  const auto longer = appended(before, Entry{"d", 4});
  EXPECT_EQ(longer, (std::vector<Entry>{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}));
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(longer.sharesValueAt(i, before, i));
  EXPECT_EQ(appended(SharedVector<Entry>(), Entry{"x", 0}), (std::vector<Entry>{{"x", 0}}));
}

// Replacing a value changes that list only: a list nobody else holds is changed in place (its
// other values and its pointer list stay where they are), a shared one is copied first.
TEST(SharedVectorTest, ReplacingAValueChangesThatListAlone) {
  SharedVector<std::string> list(std::vector<std::string>{"a", "b", "c"});
  const SharedVector<std::string> copy = list;
  list.replace(1, std::make_shared<const std::string>("x"));
  EXPECT_EQ(copy, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(list, (std::vector<std::string>{"a", "x", "c"}));
  EXPECT_FALSE(list.sharesValuesWith(copy));
  EXPECT_TRUE(list.sharesValueAt(0, copy, 0));
  EXPECT_TRUE(list.sharesValueAt(2, copy, 2));

  const auto* pointers = &list.elements();
  const std::string* kept = &list[0];
  list.replace(2, std::make_shared<const std::string>("y"));
  EXPECT_EQ(&list.elements(), pointers);
  EXPECT_EQ(&list[0], kept);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "x", "y"}));
  EXPECT_EQ(copy, (std::vector<std::string>{"a", "b", "c"}));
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
