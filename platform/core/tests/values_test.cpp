#include "platform/core/values.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace demo {
struct Point {
  int x = 0;
  std::optional<std::string> label;
  std::vector<int> tags;
  bool operator==(const Point&) const = default;
};
BOOST_DESCRIBE_STRUCT(Point, (), (x, label, tags))

struct Empty {
  bool operator==(const Empty&) const = default;
};
BOOST_DESCRIBE_STRUCT(Empty, (), ())

struct Key {
  using IsSecret = void;
  std::string bytes;
};

enum class Colour { RED, GREEN };
BOOST_DESCRIBE_ENUM(Colour, RED, GREEN)

struct Nested {
  Point point;
  Colour colour = Colour::RED;
  std::variant<Empty, Point> member;
  double ratio = 12;
};
BOOST_DESCRIBE_STRUCT(Nested, (), (point, colour, member, ratio))
}  // namespace demo

TEST(ValuesText, RecordsListsAbsentAndFamilies) {
  demo::Point p{3, std::nullopt, {1, 2}};
  EXPECT_EQ(platform::toText(p), "Point(x=3, label=null, tags=[1, 2])");
  EXPECT_EQ(platform::toText(demo::Empty{}), "Empty");
  EXPECT_EQ(platform::toText(demo::Key{"secret"}), "Key(REDACTED)");
  demo::Nested n{p, demo::Colour::GREEN, demo::Empty{}, 12};
  EXPECT_EQ(platform::toText(n),
            "Nested(point=Point(x=3, label=null, tags=[1, 2]), colour=GREEN, member=Empty, ratio=12.0)");
}

TEST(ValuesText, DoubleText) {
  EXPECT_EQ(platform::doubleText(12), "12.0");
  EXPECT_EQ(platform::doubleText(0.1), "0.1");
  EXPECT_EQ(platform::doubleText(-2.5), "-2.5");
  EXPECT_EQ(platform::floatText(0.3f), "0.3");
  EXPECT_EQ(platform::toText(0.3f), "0.3");
  EXPECT_EQ(platform::toText(std::set<int>{3, 1}), "[1, 3]");
}
