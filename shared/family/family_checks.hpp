#pragma once
// The argument and state checks the family procedures share, with the texts callers see.

#include "platform/core/errors.hpp"

namespace vorla::family {

// IllegalStateError "Check failed." unless `condition`.
inline void check(bool condition) {
  if (!condition) throw platform::IllegalStateError();
}

[[noreturn]] inline void failedRequirement() { throw platform::IllegalArgumentError("Failed requirement."); }
[[noreturn]] inline void checkFailed() { throw platform::IllegalStateError("Check failed."); }

}  // namespace vorla::family
