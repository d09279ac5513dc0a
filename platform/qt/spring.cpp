/*
 * Solves the motion of a damped spring from 0 to 1 in closed form and fits cubic pieces to it for
 * Qt's easing curves. The solver gives displacement and velocity at any time; the settling search
 * samples it and uses a decaying bound to know when it may stop. The curve functions then stretch
 * that settling time onto 0 to 1, so slopes per second have to be multiplied by it.
 */
#include "platform/qt/spring.hpp"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/errors.hpp"

namespace platform {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The displacement from the target (x − 1) and its velocity, for d(0) = −1, d'(0) = v0.
struct Motion {
  double displacement;
  double velocity;
};

Motion motionAt(const Spring& spring, double t, double v0) {
  if (spring.response <= 0) return {0, 0};
  const double omega = kTwoPi / spring.response;
  const double zeta = std::max(0.0, spring.dampingRatio);
  constexpr double d0 = -1.0;
  // Near ζ = 1 both w and r2 − r1 below go to 0 and would be divided by, so a narrow band around
  // it takes the critical formula.
  if (std::abs(zeta - 1.0) < 1e-9) {
    const double k = v0 + omega * d0;
    const double decay = std::exp(-omega * t);
    return {(d0 + k * t) * decay, (v0 - omega * k * t) * decay};
  }
  if (zeta < 1.0) {
    const double a = zeta * omega;
    const double w = omega * std::sqrt(1.0 - zeta * zeta);
    // Chosen so that the derivative at t = 0, b·w − a·d0, equals v0.
    const double b = (v0 + a * d0) / w;
    const double decay = std::exp(-a * t);
    const double c = std::cos(w * t);
    const double s = std::sin(w * t);
    return {decay * (d0 * c + b * s), decay * (v0 * c - (a * v0 + omega * omega * d0) / w * s)};
  }
  const double root = std::sqrt(zeta * zeta - 1.0);
  const double r1 = -omega * (zeta - root);
  const double r2 = -omega * (zeta + root);
  // c1 and c2 solve c1 + c2 = d0 and r1·c1 + r2·c2 = v0, the two starting conditions.
  const double c2 = (v0 - r1 * d0) / (r2 - r1);
  const double c1 = d0 - c2;
  const double e1 = std::exp(r1 * t);
  const double e2 = std::exp(r2 * t);
  return {c1 * e1 + c2 * e2, r1 * c1 * e1 + r2 * c2 * e2};
}

// An upper bound of |displacement| from `t` on, decreasing to 0.
double envelope(const Spring& spring, double t, double v0) {
  // Divides without a check: settlingTime has already turned away a response or damping ratio of 0
  // or less.
  const double omega = kTwoPi / spring.response;
  const double zeta = spring.dampingRatio;
  constexpr double d0 = -1.0;
  if (zeta < 1.0 - 1e-9) {
    const double a = zeta * omega;
    const double w = omega * std::sqrt(1.0 - zeta * zeta);
    const double b = (v0 + a * d0) / w;
    // d0·cos + b·sin swings with amplitude hypot(d0, b), so only the exponential shrinks the
    // bound.
    return std::hypot(d0, b) * std::exp(-a * t);
  }
  if (zeta <= 1.0 + 1e-9) {
    // f(t) = (|d0| + |k| t) e^(−ωt) bounds |displacement| and decreases once t > 1/ω − |d0|/|k|:
    // from any t the bound is f at the later of t and that point.
    const double k = std::abs(v0 + omega * d0);
    const double from = k > 0 ? std::max(t, 1.0 / omega - 1.0 / k) : t;
    return (1.0 + k * from) * std::exp(-omega * from);
  }
  const double root = std::sqrt(zeta * zeta - 1.0);
  const double r1 = -omega * (zeta - root);
  const double r2 = -omega * (zeta + root);
  const double c2 = (v0 - r1 * d0) / (r2 - r1);
  const double c1 = d0 - c2;
  // Both roots are negative and r1 is the nearer to 0, so e^(r1·t) decays slowest and bounds both
  // terms.
  return (std::abs(c1) + std::abs(c2)) * std::exp(r1 * t);
}

}  // namespace

double Spring::stiffness() const { return std::pow(kTwoPi / response, 2); }
double Spring::damping() const { return 2.0 * kTwoPi * dampingRatio / response; }

double Spring::value(double t, double initialVelocity) const { return 1.0 + motionAt(*this, t, initialVelocity).displacement; }
double Spring::velocity(double t, double initialVelocity) const { return motionAt(*this, t, initialVelocity).velocity; }

double Spring::settlingTime(double epsilon, double initialVelocity) const {
  // Written as a negated comparison so that NaN is refused too.
  if (!(epsilon > 0)) throw IllegalArgumentError();
  if (response <= 0) return 0;
  if (!(dampingRatio > 0)) throw IllegalArgumentError();
  // Walk forward in small steps to where no later point can be farther than epsilon, keeping
  // the last step that still was; then narrow that crossing down.
  const double step = response / 2000.0;
  // Stays −1 when no sample is outside. With epsilon 2 and no initial velocity the displacement, 1
  // in size at the start, never gets there and the result is 0.
  double lastOutside = -1;
  double t = 0;
  // Time is computed as i * step, not summed, so rounding does not build up. The cap ends the walk
  // after 5,000 responses.
  for (int i = 0; i < 10'000'000; ++i, t = i * step) {
    if (std::abs(motionAt(*this, t, initialVelocity).displacement) >= epsilon) lastOutside = t;
    if (envelope(*this, t, initialVelocity) < epsilon) break;
  }
  if (lastOutside < 0) return 0;
  double low = lastOutside;
  double high = lastOutside + step;
  // Halving keeps low outside epsilon and moves high only to times inside it, which is why high is
  // the one returned.
  for (int i = 0; i < 60; ++i) {
    const double middle = (low + high) / 2;
    if (std::abs(motionAt(*this, middle, initialVelocity).displacement) >= epsilon) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return high;
}

QVariantList springBezierCurve(const Spring& spring, int segments) {
  // A count of 0 becomes 1 and 25 becomes 10, so the division by segments and the curve's capacity
  // both hold.
  segments = std::clamp(segments, 1, kMaxEasingSegments);
  const double total = spring.settlingTime();
  QVariantList points;
  if (total <= 0) {
    // Already there: a straight line that ends at (1, 1).
    points << 1.0 / 3 << 1.0 << 2.0 / 3 << 1.0 << 1.0 << 1.0;
    return points;
  }
  auto valueAt = [&](double u) { return spring.value(u * total); };
  auto slopeAt = [&](double u) { return spring.velocity(u * total) * total; };  // d value / d u
  for (int i = 0; i < segments; ++i) {
    const double u0 = static_cast<double>(i) / segments;
    const double u1 = static_cast<double>(i + 1) / segments;
    const double h = u1 - u0;
    const bool last = i == segments - 1;
    const double y0 = valueAt(u0);
    // The last piece ends at exactly 1 with slope 0, although the spring itself may still be up to
    // epsilon away, so the animation finishes at rest on its target.
    const double y1 = last ? 1.0 : valueAt(u1);
    // A cubic with given end slopes has its inner control points a third of the way in, along
    // those slopes. With ten pieces the first one is (0.033, 0), as the spring starts at rest.
    points << u0 + h / 3 << y0 + slopeAt(u0) * h / 3;
    points << u1 - h / 3 << y1 - (last ? 0.0 : slopeAt(u1)) * h / 3;
    points << (last ? 1.0 : u1) << y1;
  }
  return points;
}

QEasingCurve springEasingCurve(const Spring& spring, int segments) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  const QVariantList points = springBezierCurve(spring, segments);
  auto point = [&](qsizetype at) { return QPointF(points[at].toDouble(), points[at + 1].toDouble()); };
  // Six numbers make one piece, so ten pieces read 60 numbers.
  for (qsizetype i = 0; i + 5 < points.size(); i += 6) curve.addCubicBezierSegment(point(i), point(i + 2), point(i + 4));
  return curve;
}

}  // namespace platform
