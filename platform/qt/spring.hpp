#pragma once
// Spring animations described as the original platform does: a response (the period of the
// undamped oscillation, seconds) and a damping ratio ζ (1 is critical: no overshoot; below 1
// it bounces). With unit mass the stiffness is (2π/response)² and the damping 4πζ/response;
// a spring given by a duration and a bounce b has response = duration and ζ = 1 − b.
// QML animations take it as a BezierSpline easing over the settling time.

#include <QEasingCurve>
#include <QVariantList>

namespace platform {

struct Spring {
  double response = 0.55;
  double dampingRatio = 0.825;

  static Spring withDurationAndBounce(double duration, double bounce) { return Spring{duration, 1.0 - bounce}; }

  double stiffness() const;
  double damping() const;

  // Where a move from 0 to 1 is after `t` seconds, having started with `initialVelocity`
  // (distances per second). A response of 0 or less jumps to 1 at once.
  double value(double t, double initialVelocity = 0) const;
  double velocity(double t, double initialVelocity = 0) const;

  // The time after which the move stays within `epsilon` of its target (as a fraction of the
  // distance). IllegalArgumentError for a damping ratio of 0 or less (it never settles) or a
  // non-positive epsilon.
  double settlingTime(double epsilon = 0.001, double initialVelocity = 0) const;

  bool operator==(const Spring&) const = default;
};

// The most cubic pieces a BezierSpline easing curve may hold: Qt 6.4's curve keeps room for ten
// and writes past its arrays on the heap for more.
inline constexpr int kMaxEasingSegments = 10;

// The spring as QML's Easing.BezierSpline control points ([c1x, c1y, c2x, c2y, x, y] per
// segment, time normalised to the settling time, ending at (1, 1)); `segments` cubic pieces
// (at most kMaxEasingSegments) matching the spring's value and slope at their ends. Use with a
// duration of settlingTime().
QVariantList springBezierCurve(const Spring& spring, int segments = kMaxEasingSegments);
QEasingCurve springEasingCurve(const Spring& spring, int segments = kMaxEasingSegments);

}  // namespace platform
