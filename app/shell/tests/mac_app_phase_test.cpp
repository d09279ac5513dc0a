/*
 * Checks the application phase object and the QML environment that hands it down. `MacAppPhase`
 * holds a phase and signals changes; `MacAppPhaseEnvironment` feeds it into
 * `Environment.scenePhase` for the items under the one it wraps, whether created in C++ with a
 * given phase or declared in QML with the shared one. The shared phase lasts for the whole
 * process, so a test that changes it affects those after it.
 */
#include "app/shell/mac_app_phase.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>

#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::mac_app_phase_test {
namespace {

using platform::ScenePhase;

TEST(MacAppPhase, StartsInactiveWhenTheApplicationIsNotActiveAndChangesOnlyOnADifference) {
  // The offscreen test application never becomes the active one.
  ASSERT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
  EXPECT_EQ(MacAppPhase::shared().phase(), ScenePhase::Inactive);

  // A separate instance, so the shared phase stays as it was.
  MacAppPhase phase(ScenePhase::Active);
  QSignalSpy changes(&phase, &MacAppPhase::phaseChanged);
  // Setting the current value again must not signal, or bindings would be re-evaluated for
  // nothing.
  phase.setPhase(ScenePhase::Active);
  EXPECT_EQ(changes.count(), 0);
  phase.setPhase(ScenePhase::Background);
  EXPECT_EQ(changes.count(), 1);
}

TEST(MacAppPhaseEnvironment, EveryItemUnderAWrappedRootReadsThePhase) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
Item {
  Item { objectName: "wrapped"
    Item { objectName: "child"; property int phase: Environment.scenePhase
      Item { objectName: "grandchild"; property int phase: Environment.scenePhase } }
  }
  Item { objectName: "outside"; property int phase: Environment.scenePhase }
})")) << view.errors().toStdString();
  QObject* root = view.root();
  MacAppPhase phase(ScenePhase::Inactive);
  new MacAppPhaseEnvironment(platform::uitest::findItem(root, "wrapped"), phase);
  // QML holds the phase as an int property, so it is cast back to the enum for comparison.
  auto phaseOf = [&](const char* name) {
    return static_cast<ScenePhase>(platform::uitest::findItem(root, name)->property("phase").toInt());
  };
  EXPECT_EQ(phaseOf("grandchild"), ScenePhase::Inactive);
  phase.setPhase(ScenePhase::Background);
  EXPECT_EQ(phaseOf("child"), ScenePhase::Background);
  EXPECT_EQ(phaseOf("grandchild"), ScenePhase::Background);
  // A sibling of the wrapped item keeps reading Active while the wrapped branch is in Background,
  // so the change does not leak out of the subtree.
  EXPECT_EQ(phaseOf("outside"), ScenePhase::Active);
  phase.setPhase(ScenePhase::Active);
  EXPECT_EQ(phaseOf("grandchild"), ScenePhase::Active);
}

TEST(MacAppPhaseEnvironment, DeclaredInQmlItWrapsItsParentWithTheSharedPhase) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import Vorla.Shell
Item {
  MacAppPhaseEnvironment {}
  Item { objectName: "inside"; property int phase: Environment.scenePhase }
  property int sharedPhase: MacAppPhase.phase
})")) << view.errors().toStdString();
  QObject* root = view.root();
  MacAppPhase::shared().setPhase(ScenePhase::Background);
  EXPECT_EQ(platform::uitest::findItem(root, "inside")->property("phase").toInt(), static_cast<int>(ScenePhase::Background));
  // Read through the QML singleton, which must be the same object as `shared()` in C++.
  EXPECT_EQ(root->property("sharedPhase").toInt(), static_cast<int>(ScenePhase::Background));
  // Shows that a second change arrives as well, and leaves the shared phase at Inactive, the value
  // the first test expects of it.
  MacAppPhase::shared().setPhase(ScenePhase::Inactive);
  EXPECT_EQ(platform::uitest::findItem(root, "inside")->property("phase").toInt(), static_cast<int>(ScenePhase::Inactive));
}

}  // namespace
}  // namespace vorla::app::mac_app_phase_test
