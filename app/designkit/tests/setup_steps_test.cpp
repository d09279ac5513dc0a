// The setup-step card: the spinner's angle from the wall clock, the spoken state, and the card
// on screen (offscreen), empty and with a failed step.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/designkit/setup_steps.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/time/clock.hpp"

namespace vorla::app::setup_steps_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;

// Where the spinner stands at 0, in Unix milliseconds. It is a whole number of seconds, so Unix
// time 0 is a whole number of turns away from it and must read 0 as well.
constexpr std::int64_t kReferenceMs = kReferenceDateUnixSeconds * 1000;

// One turn takes 1000 ms, so a millisecond is 0.36 degrees: 250 ms give 90, and 7500 ms are seven
// turns and a half, leaving 180. Before the reference the remainder stays negative, so 250 ms
// earlier reads -90 and not 270.
TEST(SetupSteps, TheSpinnerTurnsOnceASecondFromTheReferenceDateItsSignKept) {
  EXPECT_DOUBLE_EQ(stepSpinnerAngle(kReferenceMs), 0);
  EXPECT_DOUBLE_EQ(stepSpinnerAngle(kReferenceMs + 250), 90);
  EXPECT_DOUBLE_EQ(stepSpinnerAngle(kReferenceMs + 7'500), 180);
  EXPECT_DOUBLE_EQ(stepSpinnerAngle(kReferenceMs - 250), -90);  // before 2001
  EXPECT_DOUBLE_EQ(stepSpinnerAngle(0), 0);                      // whole seconds before the reference

  // 1,000,750 ms past the reference are 1000 whole turns and 750 ms, so 270 degrees are left.
  auto clock = std::make_shared<platform::ManualWallClock>(platform::Instant{platform::Millis{kReferenceMs + 1'000'750}});
  // The clock is set on the class, not on an instance, so it must be in place before the
  // SetupSteps below is made and be taken off again at the end, or later tests would read this
  // stopped time.
  SetupSteps::setClockForTesting(clock);
  EXPECT_DOUBLE_EQ(SetupSteps().spinnerAngle(), 270);
  SetupSteps::setClockForTesting(nullptr);
}

TEST(SetupSteps, EachStateHasItsSpokenValue) {
  EXPECT_EQ(setupStepAccessibleValue("DONE"), QStringLiteral("Done"));
  EXPECT_EQ(setupStepAccessibleValue("ACTIVE"), QStringLiteral("In progress"));
  EXPECT_EQ(setupStepAccessibleValue("WAITING"), QStringLiteral("Waiting"));
  EXPECT_EQ(setupStepAccessibleValue("FAILED"), QStringLiteral("Didn’t finish"));
}

// Splices `steps` in as a QML expression, so it must be a whole array literal such as "[]". The
// text after it closes the SetupStepList and then the root Item.
QByteArray card(const char* steps) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
Item {
  width: 360; height: 400
  Environment.theme: AppTheme.theme
  Environment.reduceMotion: true
  SetupStepList { objectName: "list"; width: 320; steps: )") + steps + " }\n}\n";
}

TEST(SetupStepsView, AnEmptyListKeepsItsCardAndAFailedStepReadsDidntFinish) {
  // The text scale is shared by the process, so it is set before a card loads and the heights do
  // not depend on an earlier test.
  MacTextSize::shared().setScale(1.0);
  QmlView empty;
  ASSERT_TRUE(empty.loadText(card("[]"))) << empty.errors().toStdString();
  auto* list = findItem(empty.root(), "list");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(findItem(list, "setupStepCard")->isVisible());
  EXPECT_DOUBLE_EQ(list->implicitHeight(), 28);  // the insets alone

  QmlView failed;
  ASSERT_TRUE(failed.loadText(card(R"([{title: "Loading your chats", detail: null, state: "FAILED"},
                                         {title: "Connecting", detail: "Retrying", state: "ACTIVE"}])")))
      << failed.errors().toStdString();
  auto* row = findItem(failed.root(), "setupStep_Loading your chats");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->property("spokenValue").toString(), QStringLiteral("Didn’t finish"));
  auto* running = findItem(failed.root(), "setupStep_Connecting");
  ASSERT_NE(running, nullptr);
  EXPECT_NE(findItem(running, "stepSpinner"), nullptr);
  EXPECT_EQ(running->property("spokenValue").toString(), QStringLiteral("In progress"));
  // With a null detail the line is still in the row, only hidden: findItem has to find it for this
  // check to run at all.
  EXPECT_FALSE(findItem(row, "setupStepDetail")->isVisible());
  EXPECT_TRUE(findItem(running, "setupStepDetail")->isVisible());
}

TEST(SetupStepsView, TheArcTurnsWithTheClockAndStandsStillUnderReduceMotion) {
  auto clock = std::make_shared<platform::ManualWallClock>(platform::Instant{platform::Millis{kReferenceMs}});
  SetupSteps::setClockForTesting(clock);
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
Item {
  width: 200; height: 100
  Environment.theme: AppTheme.theme
  StepSpinner { objectName: "turning"; x: 0 }
  StepSpinner { objectName: "still"; x: 40; Environment.reduceMotion: true }
}
)")) << view.errors().toStdString();
  auto* turning = findItem(view.root(), "turning");
  auto* still = findItem(view.root(), "still");
  EXPECT_DOUBLE_EQ(still->property("angle").toDouble(), 0);
  clock->advance(platform::Millis{250});
  // The angle may follow the clock a little later, hence the wait. Comparing with exactly 90 works
  // because the manual clock stays at 250 ms until it is advanced again.
  EXPECT_TRUE(platform::uitest::waitUntil([&] { return turning->property("angle").toDouble() == 90; }));
  // Read after the other spinner has turned, so this one has had the same clock change to react
  // to.
  EXPECT_DOUBLE_EQ(still->property("angle").toDouble(), 0);
  SetupSteps::setClockForTesting(nullptr);
}

}  // namespace
}  // namespace vorla::app::setup_steps_test
