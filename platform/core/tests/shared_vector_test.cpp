#include "platform/core/shared_vector.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::shared_vector_test {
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

// Edits of a long list (held in pieces) against a plain vector doing the same: after each edit
// the list reads as the vector does (by index, iteration, jumps of its iterators and elements()),
// every value the edit left alone is the very same object as before, and the copy taken before
// the edit still reads as it did.
TEST(SharedVectorTest, EditsOfALongListReadAsAPlainVectorAndLeaveEveryCopyAsItWas) {
  std::vector<std::string> plain;
  for (int i = 0; i < 700; ++i) plain.push_back("v" + std::to_string(i));
  SharedVector<std::string> list(plain);
  auto value = [](int n) { return std::make_shared<const std::string>("new" + std::to_string(n)); };
  struct Edit {
    char kind;  // 'r'eplace, 'i'nsert, 'e'rase
    std::size_t place;
  };
  std::vector<Edit> edits{{'r', 0}, {'r', 699}, {'r', 350}, {'i', 0}, {'i', 701}, {'e', 0}, {'e', 700}, {'i', 64}};
  // Moves of one value to the top, as a sorted list makes them, thin out and grow pieces.
  for (std::size_t n = 0; n < 300; ++n) {
    edits.push_back({'e', (n * 7919) % 690 + 5});
    edits.push_back({'i', 3});
  }
  for (std::size_t n = 0; n < 500; ++n) edits.push_back({'e', (n * 31) % (700 - n)});  // down to a few
  for (std::size_t n = 0; n < 200; ++n) edits.push_back({'i', n % 3 == 0 ? 0 : (n * 13) % (200 + n)});
  int made = 0;
  for (const auto& edit : edits) {
    const auto copy = list;
    const auto copied = plain;
    std::string what = std::string(1, edit.kind) + std::to_string(edit.place);
    switch (edit.kind) {
      case 'r':
        list.replace(edit.place, value(made));
        plain[edit.place] = "new" + std::to_string(made++);
        break;
      case 'i':
        list.insert(edit.place, value(made));
        plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(edit.place), "new" + std::to_string(made++));
        break;
      default:
        list.erase(edit.place);
        plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(edit.place));
    }
    ASSERT_EQ(list, plain) << what;
    ASSERT_EQ(copy, copied) << what;
    ASSERT_EQ(list.size(), plain.size()) << what;
    for (std::size_t i = 0; i < plain.size(); i += 37) {
      ASSERT_EQ(*(list.begin() + static_cast<std::ptrdiff_t>(i)), plain[i]) << what;
    }
    ASSERT_EQ(list.end() - list.begin(), static_cast<std::ptrdiff_t>(plain.size())) << what;
    const std::vector<std::string> backwards(std::make_reverse_iterator(list.end()),
                                             std::make_reverse_iterator(list.begin()));
    ASSERT_EQ(backwards, std::vector<std::string>(plain.rbegin(), plain.rend())) << what;
    // The values the edit left alone, by their places before and after it.
    const std::size_t at = edit.place;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (edit.kind == 'r' && i != at) ASSERT_TRUE(list.sharesValueAt(i, copy, i)) << what << " " << i;
      if (edit.kind == 'i' && i != at) ASSERT_TRUE(list.sharesValueAt(i, copy, i < at ? i : i - 1)) << what << " " << i;
      if (edit.kind == 'e') ASSERT_TRUE(list.sharesValueAt(i, copy, i < at ? i : i + 1)) << what << " " << i;
    }
    if (edit.place % 5 == 0) {
      ASSERT_EQ(list.elements().size(), plain.size()) << what;
      for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(*list.elements()[i], plain[i]) << what;
    }
  }
  while (!list.empty()) list.erase(list.size() / 2);
  EXPECT_TRUE(list.sharesValuesWith(SharedVector<std::string>()));
  list.insert(0, value(0));
  EXPECT_EQ(list, (std::vector<std::string>{"new0"}));
}

// elements() of a list in pieces stays in step with the edits of the list that alone holds it.
TEST(SharedVectorTest, ElementsFollowTheEditsOfAListHeldAlone) {
  std::vector<std::string> plain(300, "x");
  SharedVector<std::string> list(plain);
  {
    const auto copy = list;
    list.replace(10, std::make_shared<const std::string>("a"));  // now in pieces
  }
  EXPECT_EQ(*list.elements()[10], "a");
  list.replace(200, std::make_shared<const std::string>("b"));  // in place
  EXPECT_EQ(*list.elements()[200], "b");
  list.insert(0, std::make_shared<const std::string>("c"));
  list.erase(299);
  ASSERT_EQ(list.elements().size(), 300u);
  EXPECT_EQ(*list.elements()[0], "c");
  EXPECT_EQ(*list.elements()[11], "a");
  EXPECT_EQ(*list.elements()[201], "b");
}

// The places two lists of the same length hold different objects, passed over whole where they
// share pieces; nothing beyond the limit or for lists of different lengths.
TEST(SharedVectorTest, PlacesNotSharedAreThoseAnEditChanged) {
  const SharedVector<std::string> before(std::vector<std::string>(500, "x"));
  auto after = before;
  for (std::size_t place : {3u, 250u, 499u}) after.replace(place, std::make_shared<const std::string>("x"));
  EXPECT_EQ(after.placesNotShared(before, 3), (std::vector<std::size_t>{3, 250, 499}));
  EXPECT_EQ(after.placesNotShared(before, 2), std::nullopt);
  EXPECT_EQ(before.placesNotShared(before, 0), std::vector<std::size_t>{});
  EXPECT_EQ(SharedVector<std::string>(std::vector<std::string>(500, "x")).placesNotShared(before, 499), std::nullopt);
  EXPECT_EQ(appended(before, std::string("y")).placesNotShared(before, 500), std::nullopt);
  EXPECT_EQ(after, before) << "equal by value";
}

// Copies of one long list edited on several threads at once, each thread now and then handing
// its list to the others and reading what another handed over: every list reads as the edits
// made to it, and the list all of them started from stays as it was (a piece another list holds
// is copied, never written).
TEST(SharedVectorThreads, CopiesEditedOnThreadsReadAsTheirOwnEdits) {
  std::vector<std::string> plain;
  for (int i = 0; i < 400; ++i) plain.push_back("v" + std::to_string(i));
  const SharedVector<std::string> start(plain);
  std::mutex mutex;
  SharedVector<std::string> handed = start;
  std::vector<std::string> handedPlain = plain;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      SharedVector<std::string> mine = start;
      std::vector<std::string> model = plain;
      for (int n = 0; n < 300; ++n) {
        const std::size_t place = static_cast<std::size_t>(n * 37 + t * 11) % model.size();
        const std::string text = "t" + std::to_string(t) + "." + std::to_string(n);
        const auto at = model.begin() + static_cast<std::ptrdiff_t>(place);
        if (n % 3 == 0) {
          mine.replace(place, std::make_shared<const std::string>(text));
          *at = text;
        } else if (n % 3 == 1) {
          mine.insert(place, std::make_shared<const std::string>(text));
          model.insert(at, text);
        } else {
          mine.erase(place);
          model.erase(at);
        }
        if (n % 7 == 0) {
          std::lock_guard lock(mutex);
          handed = mine;
          handedPlain = model;
        }
        if (n % 5 == 0) {
          SharedVector<std::string> theirs;
          std::vector<std::string> theirPlain;
          {
            std::lock_guard lock(mutex);
            theirs = handed;
            theirPlain = handedPlain;
          }
          if (!(theirs == theirPlain)) ++wrong;
        }
        if (!(mine == model)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(start, plain);
}

}  // namespace
}  // namespace platform::shared_vector_test
