#pragma once
// Where the view models deliver the states of the flows they follow.

#include <memory>

#include "platform/async/dispatcher.hpp"
#include "platform/core/errors.hpp"

namespace vorla::sharedviewmodel {

// `given`, else the installed main dispatcher in its immediate form; IllegalStateError when
// neither is there.
inline std::shared_ptr<platform::Dispatcher> followerDispatcher(std::shared_ptr<platform::Dispatcher> given) {
  if (given) return given;
  if (auto main = platform::Dispatchers::mainImmediate()) return main;
  throw platform::IllegalStateError("No main dispatcher is installed");
}

}  // namespace vorla::sharedviewmodel
