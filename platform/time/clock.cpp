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

WallClock& systemWallClock() {
  static SystemWallClock clock;
  return clock;
}

MonotonicClock& systemMonotonicClock() {
  static SystemMonotonicClock clock;
  return clock;
}

}  // namespace platform
