#pragma once
// The two refusals the runner parts share: a caller's argument that breaks a rule, and a
// runner reply that breaks the protocol. The names live in a namespace of their own; a file
// takes the ones it uses with using-declarations.

#include "platform/core/errors.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::runner::checks {

// IllegalArgumentError "Failed requirement." unless `condition`.
inline void require(bool condition) {
  if (!condition) throw platform::IllegalArgumentError();
}

// RunnerClientException PROTOCOL.
[[noreturn]] inline void protocolFailure() { throw RunnerClientException(RunnerClientFailure::PROTOCOL); }

}  // namespace vorla::runner::checks
