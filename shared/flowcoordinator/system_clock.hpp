#pragma once
// The wall clock a flow stamps its stored times with when it is given no clock of its own.

#include <chrono>
#include <cstdint>

namespace vorla::flowcoordinator {

// Milliseconds since the Unix epoch by the system clock.
inline std::int64_t systemNowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace vorla::flowcoordinator
