#pragma once
// The argument and state checks the chat repositories share, with the texts callers see.

#include "platform/core/errors.hpp"

namespace vorla::chat {

// IllegalStateError "Check failed." unless `condition`.
inline void check(bool condition) {
  if (!condition) throw platform::IllegalStateError();
}

[[noreturn]] inline void requiredValueWasNull() { throw platform::IllegalArgumentError("Required value was null."); }

}  // namespace vorla::chat
