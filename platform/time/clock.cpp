#include "platform/time/clock.hpp"

namespace platform {
namespace {
class SystemWallClock final : public WallClock {
 public:
  Instant now() const override {
    return std::chrono::time_point_cast<Millis>(std::chrono::system_clock::now());
  }
};
class SystemMonotonicClock final : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() const override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
};
}  // namespace

// Never destroyed: threads that outlive main's return (a pool still draining at exit) may still
// read the time.
WallClock& systemWallClock() {
  static auto* clock = new SystemWallClock;
  return *clock;
}

MonotonicClock& systemMonotonicClock() {
  static auto* clock = new SystemMonotonicClock;
  return *clock;
}

}  // namespace platform
