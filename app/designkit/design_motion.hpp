#pragma once
// The application's animation curves: six springs and ten timing curves, each built once on
// first use (from any thread) and never changed. None has a reduced-motion variant: a caller
// that honours reduce motion uses a plain curve of its own instead.
//
// QML (import Vorla.DesignKit):
//   NumberAnimation { duration: DesignMotion.fadeEase.duration
//                     easing.type: Easing.BezierSpline; easing.bezierCurve: DesignMotion.fadeEase.bezierCurve }
// `delay` is to be waited (a PauseAnimation) before the move.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "platform/qt/spring.hpp"

namespace vorla::app {

// A cubic timing curve through (0, 0), the two control points and (1, 1).
struct CubicCurve {
  double x1 = 0;
  double y1 = 0;
  double x2 = 1;
  double y2 = 1;
  bool operator==(const CubicCurve&) const = default;
};

inline constexpr CubicCurve kEaseInOut{0.42, 0, 0.58, 1};
inline constexpr CubicCurve kEaseOut{0, 0, 0.58, 1};
inline constexpr CubicCurve kEaseIn{0.42, 0, 1, 1};

struct DesignAnimation {
  Q_GADGET
  QML_VALUE_TYPE(designAnimation)
  // Milliseconds: a spring's settling time, a curve's duration.
  Q_PROPERTY(int duration READ durationMs CONSTANT)
  Q_PROPERTY(int delay READ delayMs CONSTANT)
  // Easing.BezierSpline points ([c1x, c1y, c2x, c2y, x, y] per segment).
  Q_PROPERTY(QVariantList bezierCurve READ bezierCurve CONSTANT)

 public:
  static DesignAnimation spring(double response, double dampingFraction, double blendDuration = 0);
  static DesignAnimation timing(CubicCurve curve, double seconds, double delaySeconds = 0);

  // Either a spring or a curve.
  std::optional<platform::Spring> springParameters;
  double blendDuration = 0;
  std::optional<CubicCurve> curve;
  // Seconds: the curve's duration, or the spring's settling time.
  double seconds = 0;
  double delaySeconds = 0;

  int durationMs() const;
  int delayMs() const;
  QVariantList bezierCurve() const;

  bool operator==(const DesignAnimation&) const = default;
};

struct DesignMotion {
  static const DesignAnimation& quickSpring();
  // A note coming to rest where it belongs: response 0.45 s, damping 0.7.
  static const DesignAnimation& landingSpring();
  static const DesignAnimation& snappySpring();
  static const DesignAnimation& smoothSpring();
  static const DesignAnimation& gentleSpring();
  static const DesignAnimation& bouncySpring();
  static const DesignAnimation& panelCurve();
  static const DesignAnimation& fadeEase();
  static const DesignAnimation& settleEase();
  static const DesignAnimation& hoverEase();
  static const DesignAnimation& briefEaseOut();
  static const DesignAnimation& delayedEaseIn();
  // The home chat card: rising (0.32, 0.72, 0, 1) over 0.45 s, leaving ease-in-out over 0.28 s,
  // its panel fading in ease-out over 0.1 s and out ease-in over 0.06 s after 0.22 s.
  static const DesignAnimation& chatCardOpenAnimation();
  static const DesignAnimation& chatCardCloseAnimation();
  static const DesignAnimation& chatCardBackdropInAnimation();
  static const DesignAnimation& chatCardBackdropOutAnimation();
};

class DesignMotionQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(DesignMotion)
  QML_SINGLETON
  Q_PROPERTY(vorla::app::DesignAnimation quickSpring READ quickSpring CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation landingSpring READ landingSpring CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation snappySpring READ snappySpring CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation smoothSpring READ smoothSpring CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation gentleSpring READ gentleSpring CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation bouncySpring READ bouncySpring CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation panelCurve READ panelCurve CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation fadeEase READ fadeEase CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation settleEase READ settleEase CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation hoverEase READ hoverEase CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation briefEaseOut READ briefEaseOut CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation delayedEaseIn READ delayedEaseIn CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation chatCardOpenAnimation READ chatCardOpenAnimation CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation chatCardCloseAnimation READ chatCardCloseAnimation CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation chatCardBackdropInAnimation READ chatCardBackdropInAnimation CONSTANT)
  Q_PROPERTY(vorla::app::DesignAnimation chatCardBackdropOutAnimation READ chatCardBackdropOutAnimation CONSTANT)

 public:
  using QObject::QObject;
  DesignAnimation quickSpring() const { return DesignMotion::quickSpring(); }
  DesignAnimation landingSpring() const { return DesignMotion::landingSpring(); }
  DesignAnimation snappySpring() const { return DesignMotion::snappySpring(); }
  DesignAnimation smoothSpring() const { return DesignMotion::smoothSpring(); }
  DesignAnimation gentleSpring() const { return DesignMotion::gentleSpring(); }
  DesignAnimation bouncySpring() const { return DesignMotion::bouncySpring(); }
  DesignAnimation panelCurve() const { return DesignMotion::panelCurve(); }
  DesignAnimation fadeEase() const { return DesignMotion::fadeEase(); }
  DesignAnimation settleEase() const { return DesignMotion::settleEase(); }
  DesignAnimation hoverEase() const { return DesignMotion::hoverEase(); }
  DesignAnimation briefEaseOut() const { return DesignMotion::briefEaseOut(); }
  DesignAnimation delayedEaseIn() const { return DesignMotion::delayedEaseIn(); }
  DesignAnimation chatCardOpenAnimation() const { return DesignMotion::chatCardOpenAnimation(); }
  DesignAnimation chatCardCloseAnimation() const { return DesignMotion::chatCardCloseAnimation(); }
  DesignAnimation chatCardBackdropInAnimation() const { return DesignMotion::chatCardBackdropInAnimation(); }
  DesignAnimation chatCardBackdropOutAnimation() const { return DesignMotion::chatCardBackdropOutAnimation(); }
};

}  // namespace vorla::app
