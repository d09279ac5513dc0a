#pragma once
// The state of one line of a list of setup steps, as the screens draw it.

#include <boost/describe.hpp>

namespace vorla::sharedviewmodel {

enum class SetupStepState {
  DONE,     // complete
  ACTIVE,   // running now
  WAITING,  // not started yet
  FAILED,   // failed
};
BOOST_DESCRIBE_ENUM(SetupStepState, DONE, ACTIVE, WAITING, FAILED)

}  // namespace vorla::sharedviewmodel
