#pragma once
// Work handed to the main thread from the clock's and the core's threads.
#include <functional>
#include <utility>

#include "platform/async/dispatcher.hpp"

namespace vorla::app {

// Runs `task` on a later main turn; dropped when there is no main dispatcher (the application
// is ending).
inline void onMain(std::function<void()> task) {
  if (auto main = platform::Dispatchers::main()) main->dispatch(std::move(task));
}

}  // namespace vorla::app
