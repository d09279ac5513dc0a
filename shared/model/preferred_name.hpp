#pragma once
// The one rule for the name a user wants to be called.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorla::model {

struct PreferredName {
  static constexpr std::size_t MAX_CODE_POINTS = 80;
  static constexpr std::string_view VALIDATION_MESSAGE =
      "Use 1–80 characters, including at least one letter or symbol, without control characters.";

  // The name trimmed of white space at both ends when it has 1 to 80 code points, no control,
  // bidirectional control, line or paragraph separator or unpaired surrogate, and at least one
  // letter, other symbol (So) or character outside the basic multilingual plane. Otherwise
  // IllegalArgumentError with VALIDATION_MESSAGE (also for text that is not valid UTF-8).
  static std::string normalize(std::string_view value);
};

}  // namespace vorla::model
