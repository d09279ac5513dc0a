/*
 * Loads a small QML item whose properties call Springs for a duration, a value and a bezier curve,
 * then compares them with a C++ Spring built from the same numbers. The log sink goes in before
 * the QML loads, so that it captures the record the zero-argument call leaves.
 */
#include "platform/qt/quick/springs.hpp"

#include <gtest/gtest.h>

#include <QEasingCurve>

#include "platform/log/system_log.hpp"
#include "platform/qt/spring.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::springs_test {
namespace {

TEST(Springs, QmlAnimationsTakeTheSpringAsABezierSpline) {
  auto log = std::make_shared<CapturingLogSink>();
  ScopedLogSink scopedLog(log);
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
Item {
  property int duration: Springs.duration(0.35, 0.5)
  property int never: Springs.duration(0.35, 0)
  property real halfway: Springs.value(0.35, 0.5, 0.1)
  property NumberAnimation animation: NumberAnimation {
    duration: Springs.duration(0.35, 0.5)
    easing.type: Easing.BezierSpline
    easing.bezierCurve: Springs.bezierCurve(0.35, 0.5)
  }
}
)")) << view.errors().toStdString();
  const Spring spring{0.35, 0.5};
  const double settle = spring.settlingTime();
  // Seconds become whole milliseconds, rounded up: a settling time of 0.4321 s would give 433, not
  // 432.
  EXPECT_EQ(view.root()->property("duration").toInt(), static_cast<int>(std::ceil(settle * 1000)));
  EXPECT_EQ(view.root()->property("never").toInt(), 0);
  EXPECT_EQ(log->records().size(), 1u);  // the spring that never settles, logged
  EXPECT_DOUBLE_EQ(view.root()->property("halfway").toDouble(), spring.value(0.1));
  auto* animation = view.root()->property("animation").value<QObject*>();
  ASSERT_NE(animation, nullptr);
  const auto easing = animation->property("easing").value<QEasingCurve>();
  EXPECT_EQ(easing.type(), QEasingCurve::BezierSpline);
  // Easing progress covers the whole settling time, so 0.3 corresponds to 0.3 * settle seconds.
  // The spline approximates the spring, hence the tolerance.
  EXPECT_NEAR(easing.valueForProgress(0.3), spring.value(0.3 * settle), 0.01);
}

}  // namespace
}  // namespace platform::springs_test
