#include "platform/time/time_mark.hpp"

#include "platform/core/errors.hpp"

namespace platform {
namespace {

using Nanos = std::chrono::nanoseconds;

// An end of the range absorbs every step, finite or not: it stands for "endless", not for a
// reading, so a mark once for ever stays for ever.
Nanos saturatingSum(Nanos a, Nanos b) {
  auto isEnd = [](Nanos v) { return v == Nanos::max() || v == Nanos::min(); };
  if (isEnd(a)) return a;
  if (isEnd(b)) return b;
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a.count(), b.count(), &sum)) return a.count() < 0 ? Nanos::min() : Nanos::max();
  return Nanos{sum};
}

Nanos negated(Nanos value) {
  if (value == Nanos::min()) return Nanos::max();
  if (value == Nanos::max()) return Nanos::min();
  return -value;
}

}  // namespace

TimeMark TimeMark::markNow(std::shared_ptr<const MonotonicClock> clock) {
  if (!clock) throw IllegalArgumentError("A time mark needs a clock");
  const Nanos now = clock->now();
  return TimeMark(std::move(clock), now);
}

TimeMark TimeMark::markNowOnSystemClock() {
  // The process's clock lives for ever; the mark only refers to it.
  static const std::shared_ptr<const MonotonicClock> system(&systemMonotonicClock(),
                                                            [](const MonotonicClock*) {});
  return markNow(system);
}

Nanos TimeMark::elapsedNow() const { return saturatingSum(clock_->now(), negated(at_)); }

TimeMark TimeMark::movedBy(Nanos by, bool backwards) const {
  return TimeMark(clock_, saturatingSum(at_, backwards ? negated(by) : by));
}

void TimeMark::requireSameClock(const TimeMark& other) const {
  if (clock_ != other.clock_) throw IllegalArgumentError("Time marks of different clocks cannot be compared");
}

Nanos TimeMark::operator-(const TimeMark& other) const {
  requireSameClock(other);
  if (at_ == other.at_) return Nanos::zero();
  return saturatingSum(at_, negated(other.at_));
}

std::strong_ordering TimeMark::operator<=>(const TimeMark& other) const {
  requireSameClock(other);
  return at_ <=> other.at_;
}

}  // namespace platform
