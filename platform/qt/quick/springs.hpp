#pragma once
// Springs for QML (import PlatformUI):
//   NumberAnimation { duration: Springs.duration(0.35, 0.85)
//                     easing.type: Easing.BezierSpline; easing.bezierCurve: Springs.bezierCurve(0.35, 0.85) }
// A spring that cannot settle (damping ratio 0 or less) is logged and animates linearly in no time.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace platform {

class Springs : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The settling time in whole milliseconds (rounded up).
  Q_INVOKABLE int duration(double response, double dampingRatio) const;
  Q_INVOKABLE QVariantList bezierCurve(double response, double dampingRatio) const;
  // The value of a move from 0 to 1 after `seconds`.
  Q_INVOKABLE double value(double response, double dampingRatio, double seconds) const;
  // ζ = 1 − bounce.
  Q_INVOKABLE double dampingRatioForBounce(double bounce) const { return 1.0 - bounce; }
};

}  // namespace platform
