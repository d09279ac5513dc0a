#pragma once
// The last line for work nobody waits on (a bare dispatched task, a timer's callback).

#include <functional>

namespace platform {

// Runs `task`; a failure is written to stderr as "Uncaught failure in <where>: Type: message"
// and goes no further, so the thread that ran it goes on.
void runCatchingUncaught(const std::function<void()>& task, const char* where) noexcept;

}  // namespace platform
