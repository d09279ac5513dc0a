/*
 * Fixes the exact text that toText, doubleText and floatText produce for records, enums, variants,
 * secrets, numbers and sets. The demo records get their field names and order from their
 * Boost.Describe lines, while Key relies on its IsSecret marker alone. The double table is also
 * parsed back, to show that the text loses nothing.
 */
#include "platform/core/values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <variant>

namespace demo {
struct Point {
  int x = 0;
  std::optional<std::string> label;
  std::vector<int> tags;
  bool operator==(const Point&) const = default;
};
// The order listed here is the order printed, and the line must stay in the type's own namespace
// to be found.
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
  // Prints as the alternative it holds, with no mark of the variant: member=Empty.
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
  // The form follows the decimal exponent: 9999999.0 has exponent 6 and stays plain, 12345678.9
  // has 7 and becomes 1.23456789E7, and 0.0009 has -4 and becomes 9.0E-4.
  const std::pair<double, const char*> cases[] = {
      {12, "12.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {42.75, "42.75"},
      {0.1 + 0.2, "0.30000000000000004"},
      {9'999'999.0, "9999999.0"},
      {9'999'999.999999998, "9999999.999999998"},
      {10'000'000, "1.0E7"},
      {-10'000'000, "-1.0E7"},
      {12'345'678.9, "1.23456789E7"},
      {21'474'836.47, "2.147483647E7"},
      {1e16, "1.0E16"},
      {1e21, "1.0E21"},
      {123'456.0, "123456.0"},
      {100, "100.0"},
      {0.001, "0.001"},
      {0.0012, "0.0012"},
      {0.0009, "9.0E-4"},
      {-0.0009, "-9.0E-4"},
      {0.00012345, "1.2345E-4"},
      // One digit would read back; of the texts with the point's second digit the closest.
      {5e-324, "4.9E-324"},
      {1e-323, "9.9E-324"},
      {1e23, "1.0E23"},
      {1.7976931348623157e308, "1.7976931348623157E308"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::nan(""), "NaN"},
      {HUGE_VAL, "Infinity"},
      {-HUGE_VAL, "-Infinity"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(platform::doubleText(value), text) << text;
    // The text reads back as the same value.
    if (!std::isnan(value)) {
      // Since -0.0 equals 0.0 here, only the text comparison above checks the sign of zero.
      EXPECT_EQ(std::strtod(text, nullptr), value) << text;
    }
  }

  // Digits are chosen at float precision; 0.3f widened to double would need many more than "0.3".
  const std::pair<float, const char*> floats[] = {
      {0.3f, "0.3"}, {1e10f, "1.0E10"}, {1.1f, "1.1"}, {16'777'216.0f, "1.6777216E7"},
      {0.0001f, "1.0E-4"}, {3.4028235e38f, "3.4028235E38"}, {1.0f, "1.0"}, {1.4e-45f, "1.4E-45"},
  };
  for (const auto& [value, text] : floats) EXPECT_EQ(platform::floatText(value), text) << text;
  EXPECT_EQ(platform::toText(0.3f), "0.3");
  // A std::set iterates in ascending order, so 3, 1 prints as 1, 3.
  EXPECT_EQ(platform::toText(std::set<int>{3, 1}), "[1, 3]");
}
