/*
 * Checks fillPlaceholders against a table: arguments go in from left to right, and whatever is no
 * placeholder stays as written.
 */
#include "platform/qt/fill_placeholders.hpp"

#include <gtest/gtest.h>

namespace platform::fill_placeholders_test {
namespace {

TEST(FillPlaceholders, OnePassInOrderNeverExpandingAnArgument) {
  struct Row {
    const char* format;
    QStringList arguments;
    const char* filled;
  };
  // Spare arguments are ignored, and a placeholder without one stays: "%@ then %@" with one
  // argument gives "only then %@". Inserted text is not scanned again, so an argument "%lld" stays
  // "%lld".
  const std::vector<Row> rows{
      {"%@, %@", {"50%@", "x"}, "50%@, x"},
      {"%lld of 6 digits entered", {"3"}, "3 of 6 digits entered"},
      {"%@ and %lld", {"%lld", "%1"}, "%lld and %1"},
      {"%@%@", {"a", "b"}, "ab"},
      {"no placeholders", {"unused"}, "no placeholders"},
      {"%@ then %@", {"only"}, "only then %@"},
      {"%d and %ll and 100%", {"x"}, "%d and %ll and 100%"},
      {"%lld%", {"7"}, "7%"},
      {"", {"x"}, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(fillPlaceholders(QString::fromUtf8(row.format), row.arguments), QString::fromUtf8(row.filled)) << row.format;
  }
}

}  // namespace
}  // namespace platform::fill_placeholders_test
