/*
 * Table-driven checks of two PIN predicates: one judges the shape of the string, the other whether
 * it may be chosen as a new PIN. The second refuses malformed input as well.
 */
#include "shared/model/pin_policy.hpp"

#include <gtest/gtest.h>

namespace vorla::model::pin_policy_test {
namespace {

TEST(PinPolicyTest, WellFormedIsSixAsciiDigits) {
  struct Case {
    const char* pin;
    bool expected;
  };
  // The literals are split after the hex escapes because an escape would otherwise take in the
  // digits behind it.
  for (const Case& c : {Case{"123456", true}, Case{"000000", true}, Case{"12345", false}, Case{"1234567", false},
                        Case{" 123456", false}, Case{"123456 ", false}, Case{"12a456", false}, Case{"", false},
                        Case{"\xEF\xBC\x91" "23456", false},  // full-width one
                        Case{"\xD9\xA1" "2345", false}}) {         // Arabic-Indic one: 6 bytes, 5 characters
    EXPECT_EQ(PinPolicy::isWellFormed(c.pin), c.expected) << c.pin;
  }
}

TEST(PinPolicyTest, NewPinMayNotBeARepeatOrAStraightRun) {
  struct Case {
    const char* pin;
    bool expected;
  };
  // A run must go straight through all six digits to be refused: 789012 passes because it breaks
  // between 9 and 0.
  for (const Case& c : {Case{"111111", false}, Case{"123456", false}, Case{"654321", false}, Case{"789012", true},
                        Case{"121212", true}, Case{"112233", true}, Case{"135790", true}, Case{"12345", false},
                        Case{"12a456", false}}) {
    EXPECT_EQ(PinPolicy::isAllowedNew(c.pin), c.expected) << c.pin;
  }
}

}  // namespace
}  // namespace vorla::model::pin_policy_test
