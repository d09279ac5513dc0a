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

// Never destroyed: exit hooks (the analytics clients' closing) and the log lines written while
// the process exits still read the time, after static destruction would have ended it.
WallClock& systemWallClock() {
  static auto* clock = new SystemWallClock;
  return *clock;
}

MonotonicClock& systemMonotonicClock() {
  static auto* clock = new SystemMonotonicClock;
  return *clock;
}

}  // namespace platform
