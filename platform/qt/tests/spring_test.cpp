/*
 * Checks the spring's motion from 0 to its target 1 against closed forms and dense samples. The
 * settling time links the parts: it bounds the move within epsilon, and the Bezier easing curve
 * maps its progress 0 to 1 onto that span.
 */
#include "platform/qt/spring.hpp"

#include <gtest/gtest.h>

#include <QPointF>

#include <cmath>
#include <numbers>

#include "platform/core/errors.hpp"

namespace platform::spring_test {
namespace {

// Takes the highest of 20001 samples over three responses, long enough to include the first
// overshoot of the springs tested here.
double peakOf(const Spring& spring) {
  double peak = 0;
  for (int i = 0; i <= 20000; ++i) peak = std::max(peak, spring.value(spring.response * 3 * i / 20000.0));
  return peak;
}

TEST(Spring, ParametersFollowResponseDampingAndBounce) {
  const Spring spring{0.5, 0.8};
  EXPECT_DOUBLE_EQ(spring.stiffness(), std::pow(2 * std::numbers::pi / 0.5, 2));
  EXPECT_DOUBLE_EQ(spring.damping(), 4 * std::numbers::pi * 0.8 / 0.5);
  const Spring bouncy = Spring::withDurationAndBounce(0.72, 0.18);
  EXPECT_DOUBLE_EQ(bouncy.response, 0.72);
  // The damping ratio is one minus the bounce: 1 − 0.18 = 0.82.
  EXPECT_DOUBLE_EQ(bouncy.dampingRatio, 0.82);
}

TEST(Spring, UnderdampedOvershootsAndCriticalNeverDoes) {
  // With ratio 0.5 the exponent is about −1.814, which gives 0.163. The second spring has the same
  // peak because the response only stretches time.
  EXPECT_NEAR(peakOf(Spring{0.35, 0.5}), 1.163, 0.001);  // e^(−πζ/√(1−ζ²)) above the target
  EXPECT_NEAR(peakOf(Spring{1.0, 0.5}), 1.163, 0.001);
  for (const Spring& spring : {Spring{0.35, 1.0}, Spring{0.25, 1.0}, Spring{0.5, 1.5}}) {
    EXPECT_LE(peakOf(spring), 1.0) << spring.dampingRatio;
    double previous = 0;
    for (int i = 0; i <= 1000; ++i) {  // and rises steadily
      const double value = spring.value(spring.response * 3 * i / 1000.0);
      // The slack absorbs rounding where the curve is nearly flat.
      EXPECT_GE(value, previous - 1e-12);
      previous = value;
    }
  }
  EXPECT_DOUBLE_EQ(Spring(0.35, 0.85).value(0), 0.0);
  EXPECT_NEAR(Spring(0.35, 0.85).value(10), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(Spring(0, 0.85).value(0), 1.0);  // no response: already there
  // An initial velocity carries the value forward at first.
  EXPECT_GT(Spring(0.5, 1.0).value(0.01, 20), Spring(0.5, 1.0).value(0.01));
  EXPECT_NEAR(Spring(0.5, 1.0).velocity(0, 20), 20, 1e-9);
}

TEST(Spring, SettlingTimeIsWhereTheMoveStaysWithinEpsilon) {
  for (const Spring& spring : {Spring{0.35, 0.5}, Spring{0.72, 0.82}, Spring{0.35, 1.0}, Spring{0.4, 2.0}, Spring{0.55, 0.6}}) {
    const double settle = spring.settlingTime();
    EXPECT_GT(settle, 0);
    // Just before, still outside; from then on never outside again.
    EXPECT_GE(std::abs(spring.value(settle - 1e-6) - 1), 0.001 * (1 - 1e-3)) << spring.dampingRatio;
    for (int i = 0; i <= 4000; ++i) {
      // Samples ten further responses, starting at the settling time itself, so a later swing back
      // out would be caught.
      const double t = settle + spring.response * 10 * i / 4000.0;
      ASSERT_LT(std::abs(spring.value(t) - 1), 0.001 + 1e-9) << spring.dampingRatio << " at " << t;
    }
  }
  // The underdamped case against its closed form: the envelope e^(−ζωt) meets epsilon close by.
  const Spring spring{0.5, 0.3};
  const double omega = 2 * std::numbers::pi / spring.response;
  // Here the amplitude is about 1.048 and the decay rate 3.77 per second, so the envelope reaches
  // 0.001 at about 1.845 s. The curve lies inside its envelope and so cannot settle later; the
  // next checks allow it at most one response earlier.
  const double envelopeEnd = std::log(std::hypot(1.0, 0.3 / std::sqrt(1 - 0.09)) / 0.001) / (0.3 * omega);
  EXPECT_LE(spring.settlingTime(), envelopeEnd);
  EXPECT_GT(spring.settlingTime(), envelopeEnd - spring.response);

  EXPECT_EQ(Spring(0, 0.5).settlingTime(), 0);
  // Without damping the swing never dies down, so there is no settling time to return; an epsilon
  // of zero is refused as well.
  EXPECT_THROW(Spring(0.5, 0).settlingTime(), IllegalArgumentError);
  EXPECT_THROW(Spring(0.5, 0.5).settlingTime(0), IllegalArgumentError);
}

TEST(Spring, TheBezierSplineFollowsTheSpringOverItsSettlingTime) {
  for (const Spring& spring : {Spring{0.35, 0.5}, Spring{0.22, 0.78}, Spring{0.35, 1.0}}) {
    const QVariantList points = springBezierCurve(spring);
    // Each piece takes six numbers: two control points and an end point, each as x and y.
    ASSERT_EQ(points.size() % 6, 0);
    // Qt's curve has room for ten pieces and overruns its heap arrays with more.
    EXPECT_LE(points.size() / 6, kMaxEasingSegments);
    EXPECT_EQ(springBezierCurve(spring, 40).size(), points.size());
    // The curve must end at exactly (1, 1), although the spring may still be up to epsilon away at
    // its settling time.
    EXPECT_EQ(points[points.size() - 2].toDouble(), 1.0);
    EXPECT_EQ(points.last().toDouble(), 1.0);
    const QEasingCurve curve = springEasingCurve(spring);
    const double settle = spring.settlingTime();
    for (int i = 0; i <= 100; ++i) {
      const double u = i / 100.0;
      EXPECT_NEAR(curve.valueForProgress(u), spring.value(u * settle), 0.01) << spring.dampingRatio << " at " << u;
    }
  }
}

}  // namespace
}  // namespace platform::spring_test
