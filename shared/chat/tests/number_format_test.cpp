/*
 * Checks how numbers become display text, by tables of value and expected string: rounding at
 * ties, limits of the 32-bit range, the switch to exponent form, and the refusal of NaN.
 */
#include "shared/chat/number_format.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/core/errors.hpp"

namespace vorla::chat::number_format_test {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(NumberFormatTest, Decimal) {
  // The value is rounded in hundredths held to the 32-bit range, so 3e10 stops at 2147483647
  // hundredths, which prints as 2.147483647E7.
  const std::pair<double, const char*> cases[] = {
      {2, "2.00"},          {0.1, "0.10"},           {1.005, "1.00"},         {12.345, "12.35"},
      {-0.004, "0.00"},     {12345678.9, "1.23456789E7"}, {3e10, "2.147483647E7"}, {21474836.48, "2.147483647E7"},
      {-3e10, "-2.147483648E7"}, {infinity, "2.147483647E7"}, {-1.5, "-1.50"},   {100000, "100000.00"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(formatDecimal(value), text) << value;
}

TEST(NumberFormatTest, SingleDecimalAndInteger) {
  EXPECT_EQ(formatSingleDecimal(3), "3.0");
  EXPECT_EQ(formatSingleDecimal(2.25), "2.3");
  EXPECT_EQ(formatSingleDecimal(-0.04), "0.0");
  EXPECT_EQ(formatSingleDecimal(1e7), "1.0E7");
  // Ties go towards positive infinity: 2.5 gives 3 but -2.5 gives -2. The value just under 0.5
  // must give 0, which adding 0.5 and rounding down would miss because the sum rounds to 1.
  const std::pair<double, const char*> integers[] = {
      {2.5, "3"},
      {-2.5, "-2"},
      {0.49999999999999994, "0"},
      {-0.5, "0"},
      {-0.50000000000000011, "-1"},
      {infinity, "2147483647"},
      {-infinity, "-2147483648"},
      {2147483646.5, "2147483647"},
      {1e300, "2147483647"},
  };
  for (auto [value, text] : integers) EXPECT_EQ(formatInteger(value), text) << value;
}

TEST(NumberFormatTest, NaNFails) {
  for (auto format : {&formatDecimal, &formatSingleDecimal, &formatInteger}) {
    try {
      format(std::numeric_limits<double>::quiet_NaN());
      ADD_FAILURE() << "no failure";
    } catch (const platform::IllegalArgumentError& error) {
      EXPECT_STREQ(error.what(), "Cannot round NaN value.");
    }
  }
}

}  // namespace
}  // namespace vorla::chat::number_format_test
