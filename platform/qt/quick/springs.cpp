/*
 * Builds a fresh Spring from the arguments on each call and keeps no state, so the duration and
 * the curve match only when QML passes both the same pair.
 */
#include "platform/qt/quick/springs.hpp"

#include <cmath>

#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/spring.hpp"

namespace platform {

int Springs::duration(double response, double dampingRatio) const {
  // Rounding up keeps the animation from ending before the spring has settled: 0.4321 s is 432.1
  // ms and gives 433.
  return runGuarded([&] { return static_cast<int>(std::ceil(Spring{response, dampingRatio}.settlingTime() * 1000.0)); }, 0);
}

QVariantList Springs::bezierCurve(double response, double dampingRatio) const {
  // Control points on the diagonal at one third and two thirds, then the end point (1, 1), make
  // progress equal to time.
  const QVariantList straight{1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0, 1.0};
  return runGuarded([&] { return springBezierCurve(Spring{response, dampingRatio}); }, straight);
}

double Springs::value(double response, double dampingRatio, double seconds) const {
  return Spring{response, dampingRatio}.value(seconds);
}

}  // namespace platform
