/*
 * Runs a QML scene against a mock player to check that haptic calls arrive in order with their
 * values sanitised, and that a no-op player stands in before installation and after removal.
 */
#include "platform/qt/quick/haptics_qml.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/qt/testing/ui_testing.hpp"

namespace platform::haptics_test {
namespace {

class MockHapticPlayer : public IHapticPlayer {
 public:
  MOCK_METHOD(void, playNotification, (HapticNotification kind), (override));
  MOCK_METHOD(void, playImpact, (HapticImpactFlexibility flexibility, double intensity), (override));
  MOCK_METHOD(void, playSelection, (), (override));
};

TEST(Haptics, QmlPlaysThroughTheInstalledPlayerAndNothingByDefault) {
  // Nothing installed: the no-op player takes it.
  hapticPlayer().playImpact(HapticImpactFlexibility::Solid, 0.5);
  hapticPlayer().playSelection();

  // Strict, so a call with no expectation fails the test: that is how notify(42) is shown to stop
  // before the player.
  auto player = std::make_shared<::testing::StrictMock<MockHapticPlayer>>();
  installHapticPlayer(player);
  {
    ::testing::InSequence order;
    // Expectations come before the scene loads, since its Component.onCompleted makes the calls.
    EXPECT_CALL(*player, playImpact(HapticImpactFlexibility::Solid, 0.5));
    EXPECT_CALL(*player, playNotification(HapticNotification::Error));
    // The scene passes 7; the player must get 1.0.
    EXPECT_CALL(*player, playImpact(HapticImpactFlexibility::Rigid, 1.0));
    EXPECT_CALL(*player, playSelection());
  }
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
Item {
  Component.onCompleted: {
    Haptics.impact(Haptics.Solid, 0.5)
    Haptics.notify(Haptics.Error)
    Haptics.impact(Haptics.Rigid, 7)   // clamped
    Haptics.notify(42)                 // not a kind: nothing
    Haptics.selection()
  }
}
)")) << view.errors().toStdString();
  // Null brings back the no-op player, so the mock doesn't stay installed past this test.
  installHapticPlayer(nullptr);
  EXPECT_NE(dynamic_cast<NoHapticPlayer*>(&hapticPlayer()), nullptr);
}

}  // namespace
}  // namespace platform::haptics_test
