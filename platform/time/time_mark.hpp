#pragma once
// A point on a monotonic clock that can be read against that clock's present, compared with
// another point of the same clock and moved by a duration.
//
// Offsets saturate: a mark moved past either end of the nanosecond range sticks there and
// stands for an endless future (or past), so `mark + milliseconds::max()` is "for ever" and
// never wraps round into the past. Moving such a mark by a finite duration keeps it there.
//
// In tasks, mark on the task's clock (`TimeMark::markNow(currentClock())`), so that tests on a
// virtual clock see the marks move with it.

#include <chrono>
#include <compare>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

#include "platform/time/clock.hpp"

namespace platform {

namespace detail {

// `duration` in nanoseconds, clamped to the nanosecond range instead of overflowing.
template <class Rep, class Period>
std::chrono::nanoseconds saturatingNanoseconds(std::chrono::duration<Rep, Period> duration) {
  using Nanos = std::chrono::nanoseconds;
  using Wide = std::chrono::duration<long double, std::nano>;
  if constexpr (std::is_floating_point_v<Rep>) {
    if (duration.count() != duration.count()) return Nanos::zero();  // NaN moves nothing
  }
  const long double wide = std::chrono::duration_cast<Wide>(duration).count();
  if (wide >= static_cast<long double>(Nanos::max().count())) return Nanos::max();
  if (wide <= static_cast<long double>(Nanos::min().count())) return Nanos::min();
  return std::chrono::duration_cast<Nanos>(duration);
}

}  // namespace detail

class TimeMark {
 public:
  // The present moment of `clock`, which the mark keeps alive. Throws IllegalArgumentError
  // for a null clock.
  static TimeMark markNow(std::shared_ptr<const MonotonicClock> clock);
  // The present moment of the process's monotonic clock.
  static TimeMark markNowOnSystemClock();

  // The time from this mark to the clock's present: negative while the mark lies ahead.
  // A mark at an end of the range reads as that end (minimum for "for ever", maximum for an
  // endless past).
  std::chrono::nanoseconds elapsedNow() const;
  bool hasPassedNow() const { return elapsedNow() >= std::chrono::nanoseconds::zero(); }
  bool hasNotPassedNow() const { return !hasPassedNow(); }

  bool isInfinite() const { return isEnd(at_); }

  template <class Rep, class Period>
  TimeMark operator+(std::chrono::duration<Rep, Period> by) const {
    return movedBy(detail::saturatingNanoseconds(by), false);
  }
  template <class Rep, class Period>
  TimeMark operator-(std::chrono::duration<Rep, Period> by) const {
    return movedBy(detail::saturatingNanoseconds(by), true);
  }
  template <class Rep, class Period>
  TimeMark& operator+=(std::chrono::duration<Rep, Period> by) {
    return *this = *this + by;
  }
  template <class Rep, class Period>
  TimeMark& operator-=(std::chrono::duration<Rep, Period> by) {
    return *this = *this - by;
  }

  // The time from `other` to this mark, saturating. Both marks must come from the same clock:
  // IllegalArgumentError otherwise.
  std::chrono::nanoseconds operator-(const TimeMark& other) const;

  // Earlier marks order first. Marks of different clocks cannot be compared:
  // IllegalArgumentError.
  std::strong_ordering operator<=>(const TimeMark& other) const;
  bool operator==(const TimeMark& other) const { return (*this <=> other) == 0; }

  // The clock's reading this mark stands for (an end of the range when infinite).
  std::chrono::nanoseconds reading() const { return at_; }
  const std::shared_ptr<const MonotonicClock>& clock() const { return clock_; }

 private:
  TimeMark(std::shared_ptr<const MonotonicClock> clock, std::chrono::nanoseconds at)
      : clock_(std::move(clock)), at_(at) {}
  static bool isEnd(std::chrono::nanoseconds at) {
    return at == std::chrono::nanoseconds::max() || at == std::chrono::nanoseconds::min();
  }
  TimeMark movedBy(std::chrono::nanoseconds by, bool backwards) const;
  void requireSameClock(const TimeMark& other) const;

  std::shared_ptr<const MonotonicClock> clock_;
  std::chrono::nanoseconds at_;
};

}  // namespace platform
