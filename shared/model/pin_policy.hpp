#pragma once
// The rules a PIN typed by the user must meet. A PIN is six ASCII digits; a new PIN may in
// addition not be one digit six times nor a straight run up or down by one.

#include <string_view>

namespace vorla::model {

struct PinPolicy {
  // Exactly six characters, each "0" to "9". Never fails.
  static bool isWellFormed(std::string_view pin);
  // Well formed, and the steps between neighbouring digits are not all 0, all +1 or all -1
  // (no wrap-around: 9 to 0 is a step of -9).
  static bool isAllowedNew(std::string_view pin);
};

}  // namespace vorla::model
