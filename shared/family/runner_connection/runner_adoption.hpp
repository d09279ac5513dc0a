#pragma once
// What starts the adoption of an approved replacement runner, and the failure of a runner that
// is too old for signed recipient lists. The adopter and the connection code complete them.

#include <boost/describe/enum.hpp>

#include "platform/core/errors.hpp"

namespace vorla::family {

// In declaration order: a mutating command, warming a turn, the app's start, the return to
// the foreground.
enum class RunnerAdoptionTrigger { COMMAND, PREPARE, START, FOREGROUND };
BOOST_DESCRIBE_ENUM(RunnerAdoptionTrigger, COMMAND, PREPARE, START, FOREGROUND)

class RunnerNeedsUpdateException : public platform::IllegalStateError {
 public:
  RunnerNeedsUpdateException() : IllegalStateError("Runner needs an update for signed recipient lists") {}
};

}  // namespace vorla::family
