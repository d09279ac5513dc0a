#pragma once
// The argument and state checks the space records share, with the texts callers see.

#include "platform/core/errors.hpp"

namespace vorla::space {

// IllegalArgumentError "Failed requirement." unless `condition`.
inline void require(bool condition) {
  if (!condition) throw platform::IllegalArgumentError();
}

// IllegalStateError "Check failed." unless `condition`.
inline void check(bool condition) {
  if (!condition) throw platform::IllegalStateError();
}

}  // namespace vorla::space
