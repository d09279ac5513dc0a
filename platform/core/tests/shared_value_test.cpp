/*
 * Checks that SharedValue compares by content while sharesWith and holds tell whether the very
 * same object is held, and that it prints exactly as the value inside.
 */
#include "platform/core/shared_value.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::shared_value_test {
namespace {

struct Note {
  std::string text;
  std::vector<int> marks;
  bool operator==(const Note&) const = default;
};
// toText finds the fields through this description; the printing test would not compile without
// it.
BOOST_DESCRIBE_STRUCT(Note, (), (text, marks))

TEST(SharedValue, ComparesByValueWhetherOrNotTheObjectIsShared) {
  // a and b hold this one object; copy has equal content in an object of its own, and other
  // differs only in its last mark, 3 instead of 2.
  const auto held = std::make_shared<const Note>(Note{"long text", {1, 2}});
  const SharedValue<Note> a(held);
  const SharedValue<Note> b(held);
  const SharedValue<Note> copy(Note{"long text", {1, 2}});
  const SharedValue<Note> other(Note{"long text", {1, 3}});
  EXPECT_TRUE(a.sharesWith(b));
  EXPECT_EQ(&*a, held.get());  // the very object, not a copy
  EXPECT_TRUE(a.holds(*held));
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a.sharesWith(copy));
  EXPECT_EQ(a, copy);
  EXPECT_NE(a, other);
  EXPECT_EQ(a, *held);
  EXPECT_NE(other, *held);
  // A copy shares its object.
  const SharedValue<Note> copied = copy;
  EXPECT_TRUE(copied.sharesWith(copy));
  // A default value is a default Note.
  EXPECT_EQ(SharedValue<Note>(), Note{});
  EXPECT_EQ(SharedValue<Note>()->text, "");
}

TEST(SharedValue, PrintsAsItsValue) {
  const Note note{"hi", {4}};
  EXPECT_EQ(toText(SharedValue<Note>(note)), toText(note));
}

}  // namespace
}  // namespace platform::shared_value_test
