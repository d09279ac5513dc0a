#pragma once
// The one guard around everything Qt's loop calls into: posted tasks and every entry from QML
// into C++. An exception that reached Qt's loop would end the process; here a cancellation ends
// the task quietly and any other exception becomes one error record (its type name, never its
// message, which may hold user data). Nothing escapes.

#include <functional>
#include <utility>

namespace platform {

void runGuarded(const std::function<void()>& task) noexcept;

// The same for a callable with a result: the result, or `fallback` when it threw.
template <class F, class R = std::invoke_result_t<F&>>
R runGuarded(F&& fn, R fallback) noexcept {
  R result = std::move(fallback);
  runGuarded(std::function<void()>([&] { result = fn(); }));
  return result;
}

}  // namespace platform
