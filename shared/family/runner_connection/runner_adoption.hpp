#pragma once
// What starts the adoption of an approved replacement runner, and the two failures of a runner
// on the signed recipient lists: too old to know the list commands, or proving another
// enrollment than the attested one. Adoption lets both pass through.

#include <boost/describe/enum.hpp>
#include <boost/describe/enum_to_string.hpp>

#include <cctype>
#include <string>

#include "platform/core/enum_names.hpp"
#include "platform/core/errors.hpp"

namespace vorla::family {

// In declaration order: a mutating command, warming a turn, the app's start, the return to
// the foreground.
enum class RunnerAdoptionTrigger { COMMAND, PREPARE, START, FOREGROUND };
BOOST_DESCRIBE_ENUM(RunnerAdoptionTrigger, COMMAND, PREPARE, START, FOREGROUND)
// The trigger's name in lower case, as the adoption lines carry it ("foreground").
inline std::string lowerName(RunnerAdoptionTrigger trigger) { return platform::lowerName(trigger); }

class RunnerNeedsUpdateException : public platform::IllegalStateError {
 public:
  RunnerNeedsUpdateException() : IllegalStateError("Runner needs an update for signed recipient lists") {}
};

class RunnerProofMismatchException : public platform::IllegalStateError {
 public:
  RunnerProofMismatchException() : IllegalStateError("Runner proof does not match the attested runner") {}
};

}  // namespace vorla::family
