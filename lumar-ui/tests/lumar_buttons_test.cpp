/*
 * Exercises the kit's buttons and their spinner, first as plain arithmetic and then as QML drawn
 * in a window. Most window tests load a small QML text, find items in it by objectName, drive them
 * with clicks, keys or property writes, and compare what was drawn, spoken or recorded. In the
 * prominent and secondary samples the action handler calls a haptic of its own, which the recorder
 * logs as "action", so one event list shows both that a tap acted and that its impact came first.
 * The spinner reads a process-wide clock that a test may replace, and the fixture undoes that
 * after each test.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <limits>
#include <stdexcept>

#include "lumar-ui/lumar_button_spinner.hpp"
#include "lumar-ui/lumar_theme.hpp"
#include "lumar-ui/tests/kit_test_support.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/time/iso8601.hpp"

namespace lumar::ui::lumar_buttons_test {
namespace {

using kittest::accessibleText;
using kittest::drawnOpacity;
using kittest::pixelAt;
using platform::uitest::click;
using platform::uitest::findItem;
using Events = std::vector<std::string>;

// The head is the whole number of spoke steps since the reference date, modulo the spokes: 10.3 s
// at 8 spokes per 1.0 s turn is 82.4 steps, so 82, and 82 modulo 8 is 2.
TEST(LumarButtonSpinner, HeadAndFadeFollowTheClock) {
  const LumarSpinnerTiming timing(8, 1.0);
  EXPECT_EQ(timing.head(10.3), 2);
  // Opacity drops by 0.0875 (0.7 / 8) for each spoke behind the head, so the last one, seven
  // behind, still has 1 - 7 × 0.0875 = 0.3875 and never vanishes.
  const std::vector<double> fromHeadBackwards{1, 0.9125, 0.825, 0.7375, 0.65, 0.5625, 0.475, 0.3875};
  for (int behind = 0; behind < 8; ++behind) {
    EXPECT_NEAR(timing.spokeOpacity(2, (2 - behind + 8) % 8), fromHeadBackwards[static_cast<size_t>(behind)], 1e-12)
        << behind;
  }
  // Before the reference date the head is still one of the spokes.
  for (double seconds : {-0.01, -10.3, -1e9, -123456.789, -978307200.0}) {
    // The remainder operator in C++ takes the sign of its left side, so a bare remainder of a
    // negative step count could give a negative spoke: -10.3 s is -82.4 steps. The last value in
    // the list is the Unix epoch counted from the reference date.
    const int head = timing.head(seconds);
    EXPECT_GE(head, 0) << seconds;
    EXPECT_LT(head, 8) << seconds;
  }
  EXPECT_EQ(LumarSpinnerTiming(3, 2.0).head(5.0), 1);  // 7.5 steps: 7, modulo 3
  // About 8e301 steps is a finite double but fits no integer type, and converting it to one would
  // be undefined behaviour; the head is expected to fall back to spoke 0.
  EXPECT_EQ(LumarSpinnerTiming(8, 1e-300).head(10.3), 0) << "beyond any number of steps";
  EXPECT_NEAR(secondsSinceReferenceDate(platform::parseInstant("2001-01-01T00:00:10.300Z")), 10.3, 1e-9);
  // The reference date is the start of 2001 in UTC. The Unix epoch lies 11323 days of 86400
  // seconds before it, hence -978307200.
  EXPECT_NEAR(secondsSinceReferenceDate(platform::parseInstant("1970-01-01T00:00:00Z")), -978307200, 1e-9);
}

TEST(LumarButtonSpinner, RefusesTimingsThatWouldDivideByZero) {
  EXPECT_THROW(LumarSpinnerTiming(0, 1.0), std::invalid_argument);
  EXPECT_THROW(LumarSpinnerTiming(-3, 1.0), std::invalid_argument);
  EXPECT_THROW(LumarSpinnerTiming(8, 0.0), std::invalid_argument);
  EXPECT_THROW(LumarSpinnerTiming(8, -1.0), std::invalid_argument);
  // NaN needs its own row because every ordered comparison with it is false: a test for "zero or
  // less" alone would let it through.
  EXPECT_THROW(LumarSpinnerTiming(8, std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
  // The smallest spoke count and a tiny positive revolution are still accepted; only zero,
  // negative and NaN values are refused.
  EXPECT_NO_THROW(LumarSpinnerTiming(1, 1e-9));

  // QML's face keeps the timing it had.
  LumarSpinnerClock clock;
  // Unlike the constructor above, these setters drop a bad value without throwing. The clock is
  // newly made, so the 8 spokes and 1.0 second read back below are its defaults.
  clock.setSpokes(0);
  clock.setRevolution(std::numeric_limits<double>::quiet_NaN());
  clock.setRevolution(0);
  EXPECT_EQ(clock.spokes(), 8);
  EXPECT_EQ(clock.revolution(), 1.0);
}

// The lightest pixel within a pixel of `local`: a thin spoke's middle, whatever the rounding.
int brightestAround(QQuickItem* item, QPointF local) {
  // The whole window is rendered and read back, so the result includes whatever lies under the
  // item and the opacity of its parents. The item must already be in a window.
  const QImage image = item->window()->grabWindow();
  // Scene coordinates are used directly as image pixels, which holds at a device pixel ratio of 1.
  const QPoint centre = item->mapToScene(local).toPoint();
  int brightest = 0;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) brightest = std::max(brightest, image.pixelColor(centre + QPoint(dx, dy)).lightness());
  }
  return brightest;
}

// Shared by all the window tests here. A new fixture is built for each test, so each has its own
// haptics recorder.
class KitButtons : public ::testing::Test {
 protected:
  // A test may install a clock that is a local of its body. Without this reset the process-wide
  // pointer would outlast that clock and reach the next test.
  void TearDown() override { setKitWallClockForProcess(nullptr); }
  kittest::RecordedHaptics haptics;
};

// The root aliases let a test switch the main button's inputs from outside. The "contained" button
// sets no flag of its own: it is disabled only through its parent's enabled, which QML passes down
// to children.
constexpr char kProminent[] = R"(
import QtQuick
import PlatformUI
import LumarUI
Column {
  id: root
  width: 400
  property alias loading: main.isLoading
  property alias disabled: main.isDisabled
  LumarProminentButton { id: main; objectName: "main"; title: "Continue"; onAction: Haptics.notify(Haptics.Success) }
  Item {
    width: parent.width; height: 60
    enabled: false
    LumarProminentButton { objectName: "contained"; title: "Inside"; onAction: Haptics.notify(Haptics.Success) }
  }
  LumarProminentButton { objectName: "destructive"; title: "Delete"; isDestructive: true }
}
)";

TEST_F(KitButtons, AProminentTapPlaysOneImpactThenActs) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kProminent)) << view.errors().toStdString();
  QQuickItem* button = findItem(view.root(), "main");
  ASSERT_NE(button, nullptr);
  click(button);
  click(button);
  // Comparing the whole list checks order and count at once: one impact before each action, and
  // nothing extra from the second tap.
  EXPECT_EQ(haptics.log->events, (Events{"haptic solid 0.5", "action", "haptic solid 0.5", "action"}));
  EXPECT_DOUBLE_EQ(drawnOpacity(findItem(button, "primaryFill")), 1.0);
  // Fills the width offered; never lower than the control height.
  EXPECT_EQ(button->width(), 400);
  EXPECT_GE(button->height(), 44);
  EXPECT_EQ(accessibleText(findItem(button, "prominentButton"), QAccessible::Name), "Continue");
  EXPECT_EQ(accessibleText(findItem(button, "prominentButton"), QAccessible::Description), "");
}

TEST_F(KitButtons, AProminentButtonLoadingShowsOnlyTheSpinnerAndTakesNoTaps) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kProminent)) << view.errors().toStdString();
  QObject* root = view.root();
  QQuickItem* button = findItem(root, "main");
  root->setProperty("loading", true);
  EXPECT_TRUE(findItem(button, "prominentSpinner")->isVisible());
  EXPECT_FALSE(findItem(button, "prominentTitle")->isVisible());
  click(button);
  EXPECT_TRUE(haptics.log->events.empty());
  EXPECT_DOUBLE_EQ(drawnOpacity(findItem(button, "primaryFill")), 0.6);
  EXPECT_EQ(accessibleText(findItem(button, "prominentButton"), QAccessible::Description), "Loading");

  // Loading is switched off before disabled is switched on, so the 0.6 and the silent description
  // below come from the disabled flag alone.
  root->setProperty("loading", false);
  root->setProperty("disabled", true);
  EXPECT_FALSE(findItem(button, "prominentSpinner")->isVisible());
  EXPECT_TRUE(findItem(button, "prominentTitle")->isVisible());
  EXPECT_EQ(accessibleText(findItem(button, "prominentButton"), QAccessible::Description), "");
  click(button);
  EXPECT_TRUE(haptics.log->events.empty());
  EXPECT_DOUBLE_EQ(drawnOpacity(findItem(button, "primaryFill")), 0.6);

  // A disabled container dims it too.
  QQuickItem* contained = findItem(root, "contained");
  click(contained);
  EXPECT_TRUE(haptics.log->events.empty());
  EXPECT_DOUBLE_EQ(drawnOpacity(findItem(contained, "primaryFill")), 0.6);
}

// A button that goes to work (loading, or disabled by its own input) while it holds the keyboard:
// with `keepsKeyboard` it keeps it, drawn disabled and taking no key, until it is at rest again
// (then Space acts) or the keyboard leaves (then it is out of reach until at rest); without, it lets
// it go, as a disabled control does. The prominent button and the text button (Decline, whose press
// begins work and disables it) alike: the text button let the keyboard go as it worked.
struct AtWork {
  // Becomes the last part of the test's name, so it must be unique among the rows and hold only
  // letters, digits and underscores.
  const char* name;
  const char* kind;   // the kit's button: "LumarProminentButton" or "LumarTextButton"
  const char* input;  // "isLoading" or "isDisabled"
  // Used twice: written to the button's keepsKeyboard, and taken as the expected answer to whether
  // focus stays.
  bool keeps;
};

// KitButtons already derives from the gtest base class, so only the parameter interface is added;
// that keeps the haptics recorder and the clock reset for these tests too.
class KitButtonAtWork : public KitButtons, public ::testing::WithParamInterface<AtWork> {};

TEST_P(KitButtonAtWork, KeepsTheKeyboardOnlyWhenAsked) {
  const AtWork& row = GetParam();
  const bool prominent = std::string(row.kind) == "LumarProminentButton";
  platform::uitest::QmlView view;
  // Both %1 markers are replaced by the one argument, so the two buttons are of the same kind. The
  // second exists to give the keyboard somewhere to go.
  ASSERT_TRUE(view.loadText(QString(R"(
import QtQuick
import PlatformUI
import LumarUI
Column {
  width: 400
  %1 { objectName: "main"; title: "Decline"; onAction: Haptics.notify(Haptics.Success) }
  %1 { objectName: "other"; title: "Other" }
}
)").arg(QLatin1String(row.kind)).toUtf8()))
      << view.errors().toStdString();
  // Items gain active focus only in a window that has the focus itself, so the focus checks below
  // depend on this.
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  const char* inner = prominent ? "prominentButton" : "textButton";
  QQuickItem* button = findItem(view.root(), "main");
  QQuickItem* kit = findItem(button, inner);
  // What the button is drawn in: the fill's strength, the title's colour.
  const auto drawn = [&] {
    // Both branches give a QVariant, so one comparison serves an opacity for the prominent button
    // and a colour for the text button.
    return prominent ? QVariant(drawnOpacity(findItem(button, "primaryFill")))
                     : findItem(button, "textButtonLabel")->property("color");
  };
  const QVariant atRest = drawn();
  button->setProperty("keepsKeyboard", row.keeps);
  kit->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(kit->hasActiveFocus());

  // setProperty returns false for a property the item does not declare, and merely attaches a
  // dynamic one. The assertion stops a misspelt input from leaving the button at rest unnoticed.
  ASSERT_TRUE(button->setProperty(row.input, true)) << row.kind << " has no " << row.input;
  EXPECT_EQ(kit->hasActiveFocus(), row.keeps) << "the keyboard " << (row.keeps ? "went" : "stayed");
  // At work by its own loading, a reader is told so (the resend button said nothing of it).
  if (std::string(row.input) == "isLoading") EXPECT_EQ(accessibleText(kit, QAccessible::Description), "Loading");
  EXPECT_NE(drawn(), atRest) << "drawn as at rest while at work";
  if (prominent) EXPECT_DOUBLE_EQ(drawnOpacity(findItem(button, "primaryFill")), 0.6);
  QTest::keyClick(view.window(), Qt::Key_Space);
  EXPECT_TRUE(haptics.log->events.empty()) << "a key acted on the button at work";

  button->setProperty(row.input, false);
  EXPECT_EQ(drawn(), atRest);
  EXPECT_EQ(accessibleText(kit, QAccessible::Description), "");
  if (row.keeps) {
    EXPECT_TRUE(kit->hasActiveFocus());
    QTest::keyClick(view.window(), Qt::Key_Space);
    // The same key press gives two events for the prominent button but one for the text button,
    // which plays no impact.
    EXPECT_EQ(haptics.log->events, prominent ? (Events{"haptic solid 0.5", "action"}) : (Events{"action"}));
    // At work again, the keyboard moved away: out of reach until at rest (a text button lets go
    // a turn later, once the keyboard has not come straight back, as a layout that moves it does).
    button->setProperty(row.input, true);
    findItem(findItem(view.root(), "other"), inner)->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(platform::uitest::waitUntil([&] { return !kit->isEnabled(); }));
  }
}

// The eight rows are the full product of two button kinds, two inputs and two keepsKeyboard
// values.
INSTANTIATE_TEST_SUITE_P(Ways, KitButtonAtWork,
                         ::testing::Values(AtWork{"LoadingKeeps", "LumarProminentButton", "isLoading", true},
                                           AtWork{"DisabledKeeps", "LumarProminentButton", "isDisabled", true},
                                           AtWork{"LoadingLetsGo", "LumarProminentButton", "isLoading", false},
                                           AtWork{"DisabledLetsGo", "LumarProminentButton", "isDisabled", false},
                                           AtWork{"TextDisabledKeeps", "LumarTextButton", "isDisabled", true},
                                           AtWork{"TextDisabledLetsGo", "LumarTextButton", "isDisabled", false},
                                           AtWork{"TextLoadingKeeps", "LumarTextButton", "isLoading", true},
                                           AtWork{"TextLoadingLetsGo", "LumarTextButton", "isLoading", false}),
                         [](const ::testing::TestParamInfo<AtWork>& info) { return std::string(info.param.name); });

TEST_F(KitButtons, TheSpinnerFollowsTheKitClockOnScreen) {
  // Declared before the view so that it is destroyed after it: the spinner in the view reads this
  // clock. The instant is 10.3 s past the reference date, which puts the head at spoke 2.
  platform::ManualWallClock clock(platform::parseInstant("2001-01-01T00:00:10.300Z"));
  setKitWallClockForProcess(&clock);
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kProminent)) << view.errors().toStdString();
  view.root()->setProperty("loading", true);
  QQuickItem* spinner = findItem(view.root(), "prominentSpinner");
  ASSERT_NE(spinner, nullptr);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return spinner->property("head").toInt() == 2; }));
  // Indexed by spoke, not by distance from the head: spoke 2 is the head at 1, spoke 1 is one
  // behind at 0.9125, and spoke 3 is seven behind at 0.3875.
  const std::vector<double> expected{0.825, 0.9125, 1, 0.3875, 0.475, 0.5625, 0.65, 0.7375};
  for (int i = 0; i < 8; ++i) {
    QQuickItem* spoke = findItem(spinner, QString("spoke%1").arg(i));
    ASSERT_NE(spoke, nullptr) << i;
    EXPECT_NEAR(spoke->opacity(), expected[static_cast<size_t>(i)], 1e-9) << i;
    EXPECT_EQ(spoke->property("color").value<QColor>(), LumarPalette::light().onPrimaryButton);
  }
  EXPECT_EQ(spinner->size(), QSizeF(20, 20));
  // Spoke 2 points right (a quarter turn): its capsule is drawn there at full strength, while
  // spoke 6, pointing left, is faded. The loading button is drawn at 0.6 over the window's
  // white, so a full white spoke shows as 0.6 × 255 + 0.4 × (0.6 × 29 + 0.4 × 255) ≈ 200.
  const int right = brightestAround(spinner, QPointF(10 + 0.34 * 20, 10));
  const int left = brightestAround(spinner, QPointF(10 - 0.34 * 20, 10));
  EXPECT_NEAR(right, 200, 2);
  // Spoke 6 is four behind the head, at 0.65, so the same sum with 0.6 × 0.65 = 0.39 of white
  // gives about 172, below the limit of about 180.
  EXPECT_LT(left, right - 20);
  // A quarter of a second later the head has moved on two places.
  clock.advance(std::chrono::milliseconds(250));
  // 10.55 s is 84.4 steps, and 84 modulo 8 is 4.
  EXPECT_TRUE(platform::uitest::waitUntil([&] { return spinner->property("head").toInt() == 4; }));
}

TEST_F(KitButtons, TheDestructiveFillStaysInAnInactiveWindow) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kProminent)) << view.errors().toStdString();
  QQuickItem* destructive = findItem(view.root(), "destructive");
  // The sampled point must hit bare fill rather than the title's letters, so it lies near the left
  // end at half height.
  const QPointF inside(30, destructive->height() / 2);
  EXPECT_EQ(pixelAt(destructive, inside), QColor(0xC94B4B));
  EXPECT_EQ(findItem(destructive, "prominentTitle")->property("color").value<QColor>(), QColor(Qt::white));
  kittest::OtherWindow other;
  // Activation changes arrive through the event loop. Sampling without this wait could read the
  // window while it is still active, and the check would prove nothing.
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return !view.window()->isActive(); }));
  EXPECT_EQ(pixelAt(destructive, inside), QColor(0xC94B4B));
}

constexpr char kSecondary[] = R"(
import QtQuick
import PlatformUI
import LumarUI
Column {
  width: 400
  property alias disabled: main.isDisabled
  LumarSecondaryButton { id: main; objectName: "main"; title: "Add a device"; onAction: Haptics.notify(Haptics.Success) }
  Item {
    width: parent.width; height: 60
    enabled: false
    LumarSecondaryButton { objectName: "contained"; title: "Inside"; onAction: Haptics.notify(Haptics.Success) }
  }
  LumarSecondaryButton { objectName: "withIcon"; title: "Add"; icon: "ic_x" }
}
)";

TEST_F(KitButtons, ASecondaryButtonIsAnOutlinedCapsuleAroundItsTitle) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kSecondary)) << view.errors().toStdString();
  QQuickItem* button = findItem(view.root(), "main");
  QQuickItem* title = findItem(button, "secondaryTitle");
  // The width follows the title plus 28 in all, where the prominent button takes the full 400 of
  // the column.
  EXPECT_DOUBLE_EQ(button->width(), title->width() + 28);
  EXPECT_GE(button->height(), 44);
  const QColor accent = LumarPalette::light().accent;
  const QColor fill = findItem(button, "secondaryFill")->property("color").value<QColor>();
  // rgb() reports an opaque colour whatever the alpha, so this compares the hue only; the 10%
  // strength is checked on the next line, with room for rounding to steps of 1/255.
  EXPECT_EQ(fill.rgb(), accent.rgb());
  EXPECT_NEAR(fill.alphaF(), 0.1, 0.005);
  QQuickItem* outline = findItem(button, "secondaryOutline");
  EXPECT_EQ(outline->property("border").value<QObject*>()->property("color").value<QColor>(), accent);
  EXPECT_EQ(outline->property("border").value<QObject*>()->property("width").toDouble(), 1);
  EXPECT_EQ(title->property("color").value<QColor>(), LumarPalette::light().actionText);
  EXPECT_EQ(title->property("font").value<QFont>(), LumarTheme::defaultTheme().typography.headline);
  // An icon sits `small` before the title.
  QQuickItem* withIcon = findItem(view.root(), "withIcon");
  QQuickItem* icon = findItem(withIcon, "secondaryIcon");
  EXPECT_EQ(icon->size(), QSizeF(20, 20));
  // Measured from the icon's left edge: its width of 20 plus a gap of 8.
  EXPECT_DOUBLE_EQ(findItem(withIcon, "secondaryTitle")->mapToItem(withIcon, QPointF()).x(),
                   icon->mapToItem(withIcon, QPointF()).x() + 28);

  click(button);
  EXPECT_EQ(haptics.log->events, (Events{"haptic solid 0.5", "action"}));
}

// The prominent button dims inside a disabled container, but this one stays at full strength
// there. It still takes no tap, which the empty log at the end shows for both clicks.
TEST_F(KitButtons, ASecondaryButtonDimsByItsOwnFlagAlone) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kSecondary)) << view.errors().toStdString();
  QObject* root = view.root();
  root->setProperty("disabled", true);
  QQuickItem* button = findItem(root, "main");
  click(button);
  EXPECT_DOUBLE_EQ(drawnOpacity(findItem(button, "secondaryTitle")), 0.6);
  EXPECT_DOUBLE_EQ(drawnOpacity(findItem(button, "secondaryOutline")), 0.6);
  QQuickItem* contained = findItem(root, "contained");
  click(contained);
  EXPECT_DOUBLE_EQ(drawnOpacity(findItem(contained, "secondaryTitle")), 1.0);
  EXPECT_TRUE(haptics.log->events.empty());
}

// The handlers add 1, 10 and 100, so the total tells which buttons acted. shortTheme is a required
// property, so loading this text needs a value for it.
constexpr char kTextButtons[] = R"(
import QtQuick
import PlatformUI
import LumarUI
Column {
  property int actions: 0
  required property lumarTheme shortTheme
  LumarTextButton { objectName: "light"; title: "Use another e-mail"; onAction: parent.actions += 1 }
  LumarTextButton { objectName: "dark"; title: "Resend"; Environment.colorScheme: Environment.Dark }
  LumarTextButton { objectName: "short"; title: "Remove"; Environment.theme: shortTheme }
  LumarTextButton { objectName: "empty"; title: "" }
  LumarTextButton { objectName: "disabled"; title: "Later"; isDisabled: true; onAction: parent.actions += 10 }
  Item {
    width: 200; height: 50
    enabled: false
    LumarTextButton { objectName: "contained"; title: "Inside"; onAction: parent.parent.actions += 100 }
  }
}
)";

TEST_F(KitButtons, ATextButtonIsItsTitleInTheActionColour) {
  LumarTheme shortTheme = LumarTheme::defaultTheme();
  // Changes a copy of the default theme, which only the "short" button receives; the others keep
  // the height of 44.
  shortTheme.layout.controlMinHeight = 34;
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kTextButtons, {{"shortTheme", QVariant::fromValue(shortTheme)}}))
      << view.errors().toStdString();
  QObject* root = view.root();
  QQuickItem* light = findItem(root, "light");
  QQuickItem* label = findItem(light, "textButtonLabel");
  const QFont font = label->property("font").value<QFont>();
  EXPECT_EQ(font.families(), QStringList{"Nunito Sans"});
  EXPECT_EQ(font.weight(), QFont::DemiBold);
  EXPECT_NEAR(kittest::pixelSize(font), 20, 1e-9);
  EXPECT_EQ(label->property("color").value<QColor>(), QColor(0x087F72));
  EXPECT_EQ(findItem(findItem(root, "dark"), "textButtonLabel")->property("color").value<QColor>(), QColor(0x14B8A6));
  EXPECT_DOUBLE_EQ(label->mapToItem(light, QPointF()).x(), 4);
  // The label starts 4 in from the left, and the 8 added here leaves the same 4 on the right.
  EXPECT_DOUBLE_EQ(light->width(), label->implicitWidth() + 8);
  EXPECT_EQ(light->height(), 44);
  EXPECT_EQ(findItem(root, "short")->height(), 34);
  EXPECT_EQ(findItem(root, "empty")->height(), 44);
  EXPECT_EQ(accessibleText(findItem(light, "textButton"), QAccessible::Name), "Use another e-mail");

  click(light);
  EXPECT_EQ(root->property("actions").toInt(), 1);
  for (const char* name : {"disabled", "contained"}) {
    QQuickItem* button = findItem(root, name);
    click(button);
    // A disabled text button keeps full opacity; its disabled look is a change of the title's
    // colour.
    EXPECT_DOUBLE_EQ(drawnOpacity(findItem(button, "textButtonLabel")), 1.0) << name;
  }
  // Still 1 after the two further clicks: a tap getting through would have made it 11 or 101.
  EXPECT_EQ(root->property("actions").toInt(), 1);
  EXPECT_TRUE(haptics.log->events.empty()) << "the text button plays no haptic";
}

}  // namespace
}  // namespace lumar::ui::lumar_buttons_test
