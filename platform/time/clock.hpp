#pragma once
// Injectable clocks. Code that reads the time takes one of these; tests pass a manual one.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

using Millis = std::chrono::milliseconds;
// An instant of wall-clock time, milliseconds since the Unix epoch (UTC).
using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual Instant now() const = 0;
};

// Time since an arbitrary origin; never goes backwards.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::nanoseconds now() const = 0;
};

WallClock& systemWallClock();
MonotonicClock& systemMonotonicClock();

// A wall clock that stands still until told otherwise.
class ManualWallClock final : public WallClock {
 public:
  explicit ManualWallClock(Instant start = Instant{}) : millis_(start.time_since_epoch().count()) {}
  Instant now() const override { return Instant{Millis{millis_.load()}}; }
  void set(Instant instant) { millis_.store(instant.time_since_epoch().count()); }
  void advance(Millis by) { millis_.fetch_add(by.count()); }

 private:
  std::atomic<std::int64_t> millis_;
};

}  // namespace platform
