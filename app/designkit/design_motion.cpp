/*
 * Builds the animation values behind the motion tokens and converts them for QML. The two
 * factories fill one struct, and whichever optional they set decides how the spline is made, while
 * the duration is kept in seconds for both kinds. Each token accessor runs its factory once and
 * then hands out the same constant object by reference.
 */
#include "app/designkit/design_motion.hpp"

#include <cmath>

namespace vorla::app {

DesignAnimation DesignAnimation::spring(double response, double dampingFraction, double blendDuration) {
  DesignAnimation animation;
  animation.springParameters = platform::Spring{response, dampingFraction};
  animation.blendDuration = blendDuration;
  // Derived once, here: changing springParameters on a finished value would leave the duration
  // behind.
  animation.seconds = animation.springParameters->settlingTime();
  return animation;
}

DesignAnimation DesignAnimation::timing(CubicCurve curve, double seconds, double delaySeconds) {
  DesignAnimation animation;
  animation.curve = curve;
  animation.seconds = seconds;
  animation.delaySeconds = delaySeconds;
  return animation;
}

// Rounded, not truncated, so a product that lands just under a whole number does not lose a
// millisecond: 0.28 s gives 280.
int DesignAnimation::durationMs() const { return static_cast<int>(std::lround(seconds * 1000)); }

int DesignAnimation::delayMs() const { return static_cast<int>(std::lround(delaySeconds * 1000)); }

QVariantList DesignAnimation::bezierCurve() const {
  if (springParameters) return platform::springBezierCurve(*springParameters);
  // With neither a spring nor a curve set, the default control points (0, 0) and (1, 1) give a
  // straight line.
  const CubicCurve c = curve.value_or(CubicCurve{});
  return {c.x1, c.y1, c.x2, c.y2, 1.0, 1.0};
}

// The commas inside CubicCurve's braces do not split the macro's arguments only because the
// enclosing call's parentheses shield them.
#define VORLA_MOTION_TOKEN(name, value)        \
  const DesignAnimation& DesignMotion::name() { \
    static const DesignAnimation token = value; \
    return token;                               \
  }

VORLA_MOTION_TOKEN(quickSpring, DesignAnimation::spring(0.22, 0.78))
VORLA_MOTION_TOKEN(landingSpring, DesignAnimation::spring(0.45, 0.7))
VORLA_MOTION_TOKEN(snappySpring, DesignAnimation::spring(0.3, 0.85))
VORLA_MOTION_TOKEN(smoothSpring, DesignAnimation::spring(0.35, 0.85))
VORLA_MOTION_TOKEN(gentleSpring, DesignAnimation::spring(0.45, 0.7))
VORLA_MOTION_TOKEN(bouncySpring, DesignAnimation::spring(0.55, 0.6))
VORLA_MOTION_TOKEN(panelCurve, DesignAnimation::timing(CubicCurve{0.32, 0.72, 0, 1}, 0.45))
VORLA_MOTION_TOKEN(fadeEase, DesignAnimation::timing(kEaseInOut, 0.2))
VORLA_MOTION_TOKEN(settleEase, DesignAnimation::timing(kEaseInOut, 0.28))
VORLA_MOTION_TOKEN(hoverEase, DesignAnimation::timing(kEaseOut, 0.15))
VORLA_MOTION_TOKEN(briefEaseOut, DesignAnimation::timing(kEaseOut, 0.1))
VORLA_MOTION_TOKEN(delayedEaseIn, DesignAnimation::timing(kEaseIn, 0.06, 0.22))
VORLA_MOTION_TOKEN(chatCardOpenAnimation, DesignAnimation::timing(CubicCurve{0.32, 0.72, 0, 1}, 0.45))
VORLA_MOTION_TOKEN(chatCardCloseAnimation, DesignAnimation::timing(kEaseInOut, 0.28))
VORLA_MOTION_TOKEN(chatCardBackdropInAnimation, DesignAnimation::timing(kEaseOut, 0.1))
VORLA_MOTION_TOKEN(chatCardBackdropOutAnimation, DesignAnimation::timing(kEaseIn, 0.06, 0.22))

#undef VORLA_MOTION_TOKEN

}  // namespace vorla::app
