/*
 * Loads toggle rows, section headings and toasts in small QML scenes and compares what they
 * report, draw and tell a screen reader. A toggle does not own its value: a click emits toggled,
 * the caller may store the new value, and the binding then moves the switch. Toasts likewise call
 * back on a press and stay visible afterwards. Several tests share a scene but load it afresh, so
 * changes made in one do not reach another. Distances are measured in the coordinates of the row
 * itself, which keeps them independent of its place in the column.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "lumar-ui/lumar_theme.hpp"
#include "lumar-ui/tests/kit_test_support.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace lumar::ui::lumar_rows_test {
namespace {

using kittest::accessibleText;
using kittest::drawnOpacity;
using platform::uitest::click;
using platform::uitest::findItem;

// The first row is wired to syncOn in both directions, while "unrouted" has neither a value nor a
// handler. The alias lets a test set the first row's own flag from C++. The last row is not
// disabled itself but sits in a disabled container, which is a different case.
constexpr char kToggles[] = R"(
import QtQuick
import PlatformUI
import LumarUI
Column {
  width: 360
  height: 480
  property bool syncOn: false
  property alias disabled: synced.isDisabled
  LumarToggle {
    id: synced
    objectName: "synced"; title: "Sync"; subtitle: "Across your devices"; isOn: parent.syncOn
    onToggled: (isOn) => parent.syncOn = isOn
  }
  LumarToggle { objectName: "unrouted"; title: "Unrouted" }
  LumarToggle {
    objectName: "long"; title: "Long"
    subtitle: "A subtitle long enough to need several lines in a row only three hundred and sixty wide, and then some more."
  }
  Item {
    width: parent.width; height: 70
    enabled: false
    LumarToggle { objectName: "contained"; width: parent.width; title: "Inside" }
  }
}
)";

// Follows a flip around the whole loop: the click emits toggled(true), the handler writes syncOn,
// and the binding sets the switch. The haptics recorder comes first so that it is in place for the
// clicks.
TEST(LumarToggle, TheSwitchShowsTheCallersValueAndReportsFlips) {
  kittest::RecordedHaptics haptics;
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kToggles)) << view.errors().toStdString();
  QObject* root = view.root();
  QQuickItem* synced = findItem(root, "synced");
  QQuickItem* control = findItem(synced, "toggleSwitch");
  QSignalSpy flips(synced, SIGNAL(toggled(bool)));
  click(synced);
  // Has to stop the test on failure, because the next line reads the first recorded signal.
  ASSERT_EQ(flips.count(), 1);
  EXPECT_TRUE(flips.at(0).at(0).toBool());
  EXPECT_TRUE(root->property("syncOn").toBool());
  EXPECT_TRUE(control->property("checked").toBool());
  // The caller's value moves the switch.
  root->setProperty("syncOn", false);
  // This comes after a click on purpose. Had the click written to the switch directly, it could
  // have broken the binding, and the caller's later false would no longer arrive.
  EXPECT_FALSE(control->property("checked").toBool());
  EXPECT_TRUE(haptics.log->events.empty()) << "the toggle plays no haptic";

  // A flip the caller ignores leaves the switch at the caller's value.
  QQuickItem* unrouted = findItem(root, "unrouted");
  QSignalSpy unroutedFlips(unrouted, SIGNAL(toggled(bool)));
  click(unrouted);
  EXPECT_EQ(unroutedFlips.count(), 1);
  // The signal was sent once, yet nobody stored the value, so the switch must not stay flipped by
  // itself.
  EXPECT_FALSE(findItem(unrouted, "toggleSwitch")->property("checked").toBool());

  EXPECT_EQ(accessibleText(control, QAccessible::Name), "Sync");
  EXPECT_EQ(accessibleText(control, QAccessible::Description), "Across your devices");
  EXPECT_EQ(accessibleText(findItem(unrouted, "toggleSwitch"), QAccessible::Description), "");
  root->setProperty("syncOn", true);
  EXPECT_EQ(findItem(synced, "toggleTrack")->property("color").value<QColor>(), LumarPalette::light().accent);
  // Title at `large` from the leading edge and `medium` from the top of the row.
  QQuickItem* title = findItem(synced, "toggleTitle");
  EXPECT_EQ(title->mapToItem(synced, QPointF()), QPointF(14, 12));
  EXPECT_EQ(title->property("font").value<QFont>(), LumarTheme::defaultTheme().typography.headlineBold);
  // A row with only a title is still at least 44 high, which keeps it large enough to press.
  EXPECT_GE(unrouted->height(), 44);
  EXPECT_EQ(synced->width(), 360);
}

TEST(LumarToggle, ALongSubtitleWrapsAndTheRowGrows) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kToggles)) << view.errors().toStdString();
  QQuickItem* longRow = findItem(view.root(), "long");
  QQuickItem* subtitle = findItem(longRow, "toggleSubtitle");
  QQuickItem* title = findItem(longRow, "toggleTitle");
  const double line = title->height();
  EXPECT_GT(subtitle->height(), 2 * 15) << "several lines";
  // The row has 360 - 28 = 332 inside its margins of 14. The subtitle must be narrower still,
  // because the switch shares that width.
  EXPECT_LT(subtitle->width(), 360 - 28);
  // From top to bottom: 12, the title, 4, the subtitle and 12. The 24 is the two outer margins
  // together.
  EXPECT_DOUBLE_EQ(longRow->height(), title->height() + 4 + subtitle->height() + 24);
  EXPECT_GT(longRow->height(), line + 24 + 40);
  EXPECT_DOUBLE_EQ(subtitle->mapToItem(longRow, QPointF()).y(), 12 + title->height() + 4);
}

// Separates two ways of being disabled. The row's own flag blocks the click and dims to 0.6. A
// disabled container also blocks the click, since Qt passes that state on to children, but the row
// keeps full opacity.
TEST(LumarToggle, DimsByItsOwnFlagAloneAndNeverFlipsWhenDisabled) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kToggles)) << view.errors().toStdString();
  QObject* root = view.root();
  root->setProperty("disabled", true);
  QQuickItem* synced = findItem(root, "synced");
  QSignalSpy flips(synced, SIGNAL(toggled(bool)));
  click(synced);
  EXPECT_EQ(flips.count(), 0);
  EXPECT_FALSE(root->property("syncOn").toBool());
  EXPECT_DOUBLE_EQ(drawnOpacity(findItem(synced, "toggleTrack")), 0.6);
  EXPECT_DOUBLE_EQ(drawnOpacity(findItem(synced, "toggleTitle")), 0.6);

  QQuickItem* contained = findItem(root, "contained");
  QSignalSpy containedFlips(contained, SIGNAL(toggled(bool)));
  click(contained);
  EXPECT_EQ(containedFlips.count(), 0);
  EXPECT_DOUBLE_EQ(drawnOpacity(findItem(contained, "toggleTitle")), 1.0);
}

TEST(LumarSectionHeader, AHeadingWithItsExplanationBelow) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import LumarUI
Column {
  width: 300
  LumarSectionHeader { objectName: "both"; title: "Devices"; subtitle: "Where you are <b>signed in</b>" }
  LumarSectionHeader { objectName: "titleOnly"; title: "Account" }
  LumarSectionHeader {
    objectName: "dark"; title: "A title long enough to wrap onto a second line here"; subtitle: "Dark"
    Environment.colorScheme: Environment.Dark
  }
})")) << view.errors().toStdString();
  QObject* root = view.root();
  QQuickItem* both = findItem(root, "both");
  QQuickItem* title = findItem(both, "sectionTitle");
  QQuickItem* subtitle = findItem(both, "sectionSubtitle");
  EXPECT_EQ(both->width(), 300);
  EXPECT_EQ(title->mapToItem(both, QPointF()), QPointF(0, 12));
  // The subtitle starts 4 below the foot of the title, measured from the title's real height, so
  // the rule also holds when a long title wraps.
  EXPECT_DOUBLE_EQ(subtitle->mapToItem(both, QPointF()).y(), 12 + title->height() + 4);
  EXPECT_EQ(subtitle->property("text").toString(), "Where you are <b>signed in</b>");
  EXPECT_EQ(subtitle->property("color").value<QColor>(), LumarPalette::light().secondaryText);
  EXPECT_EQ(subtitle->property("font").value<QFont>(), LumarTheme::defaultTheme().typography.subheadline);
  EXPECT_EQ(title->property("color").value<QColor>(), LumarPalette::light().text);
  EXPECT_EQ(title->property("font").value<QFont>(), LumarTheme::defaultTheme().typography.title3);
  QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(title);
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->role(), QAccessible::Heading);
  // Only the title has the heading role, so a reader that moves by headings stops once per section
  // and not again at the explanation.
  EXPECT_NE(QAccessible::queryAccessibleInterface(subtitle)->role(), QAccessible::Heading);

  QQuickItem* titleOnly = findItem(root, "titleOnly");
  EXPECT_FALSE(findItem(titleOnly, "sectionSubtitle")->isVisible());
  // Without a subtitle the height is just 12 plus the title, so the gap of 4 goes away together
  // with the hidden text.
  EXPECT_DOUBLE_EQ(titleOnly->height(), 12 + findItem(titleOnly, "sectionTitle")->height());
  QQuickItem* dark = findItem(root, "dark");
  QQuickItem* darkTitle = findItem(dark, "sectionTitle");
  EXPECT_EQ(darkTitle->property("color").value<QColor>(), LumarPalette::dark().text);
  EXPECT_EQ(findItem(dark, "sectionSubtitle")->property("color").value<QColor>(), LumarPalette::dark().secondaryText);
  // A second line roughly doubles the height. The factor 1.5 lies between one line and two, so it
  // tells them apart without relying on exact font metrics.
  EXPECT_GT(darkTitle->height(), findItem(both, "sectionTitle")->height() * 1.5) << "the long title wraps";
  EXPECT_EQ(darkTitle->mapToItem(dark, QPointF()).x(), 0);
}

// The callbacks add different amounts, 1 for the complete toast and 100 for the one without a
// title, so the final count reveals which of them ran.
constexpr char kToasts[] = R"(
import QtQuick
import PlatformUI
import LumarUI
Column {
  spacing: 8
  property int undos: 0
  LumarToast { objectName: "withAction"; message: "Deleted <i>3</i> chats"; icon: "ic_x"; actionTitle: "Undo"; action: () => parent.undos += 1 }
  LumarToast { objectName: "noAction"; message: "Copied"; icon: "ic_x"; actionTitle: "Undo" }
  LumarToast { objectName: "noTitle"; message: "Saved"; icon: "ic_x"; action: () => parent.undos += 100 }
  LumarToast { objectName: "dark"; message: "Offline"; icon: "ic_x"; Environment.colorScheme: Environment.Dark }
}
)";

// The button needs both a title and an action. With one of them missing it is hidden, and the
// toast closes up around the message.
TEST(LumarToast, IconMessageAndAnActionOnlyWithBothItsParts) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kToasts)) << view.errors().toStdString();
  QObject* root = view.root();
  QQuickItem* withAction = findItem(root, "withAction");
  QQuickItem* message = findItem(withAction, "toastMessage");
  EXPECT_EQ(message->property("text").toString(), "Deleted <i>3</i> chats");
  const QFont font = message->property("font").value<QFont>();
  EXPECT_EQ(font.families(), QStringList{"Nunito Sans"});
  EXPECT_EQ(font.weight(), QFont::ExtraBold);
  EXPECT_NEAR(kittest::pixelSize(font), 15, 1e-9);
  QQuickItem* icon = findItem(withAction, "toastIcon");
  EXPECT_EQ(icon->size(), QSizeF(20, 20));
  // The colour travels in the image address, where %23 is the encoded # sign and the leading ff is
  // full opacity. The rest is the same 087f72 that the button title is expected to have.
  EXPECT_TRUE(icon->property("source").toUrl().toString().contains("color=%23ff087f72"));
  EXPECT_EQ(icon->mapToItem(withAction, QPointF()).x(), 16);
  QQuickItem* action = findItem(withAction, "toastAction");
  EXPECT_TRUE(action->isVisible());
  EXPECT_EQ(findItem(withAction, "toastActionTitle")->property("color").value<QColor>(), QColor(0x087F72));
  EXPECT_EQ(withAction->width(), action->mapToItem(withAction, QPointF(action->width(), 0)).x() + 16);

  for (const char* name : {"noAction", "noTitle"}) {
    QQuickItem* toast = findItem(root, name);
    EXPECT_FALSE(findItem(toast, "toastAction")->isVisible()) << name;
    QQuickItem* onlyMessage = findItem(toast, "toastMessage");
    // The right margin of 16 follows the message directly, so the hidden button leaves no space
    // behind.
    EXPECT_DOUBLE_EQ(toast->width(), onlyMessage->mapToItem(toast, QPointF(onlyMessage->width(), 0)).x() + 16) << name;
    // A press on a toast without a button must do nothing. If this one reached the action without
    // a title, the count below would be 101 and not 1.
    click(toast);
  }
  click(action);
  EXPECT_EQ(root->property("undos").toInt(), 1);
  EXPECT_TRUE(withAction->isVisible()) << "the toast stays until its presenter closes it";

  QQuickItem* dark = findItem(root, "dark");
  EXPECT_EQ(findItem(dark, "toastMessage")->property("color").value<QColor>(), QColor(0xE0E0E0));
  EXPECT_TRUE(findItem(dark, "toastIcon")->property("source").toUrl().toString().contains("color=%23ff14b8a6"));
  QQuickItem* glass = findItem(dark, "toastGlass");
  const QColor surface = glass->property("color").value<QColor>();
  // rgb() leaves the opacity out, so the base colour is compared here and the transparency on the
  // next line.
  EXPECT_EQ(surface.rgb(), LumarPalette::dark().surface.rgb());
  // The tolerance allows for opacity stored in 8 bits: 0.9 * 255 = 229.5 becomes 230, which reads
  // back as about 0.902.
  EXPECT_NEAR(surface.alphaF(), 0.9, 0.005);
  // The border of a Rectangle is a grouped property with an object of its own, so it is fetched
  // first and its colour is read from it.
  EXPECT_EQ(glass->property("border").value<QObject*>()->property("color").value<QColor>(), LumarPalette::dark().border);
  // Half the height as radius gives fully round ends whatever the height of the toast.
  EXPECT_EQ(glass->property("radius").toDouble(), dark->height() / 2);

  // One group named by the message, holding the message and the button; the icon is not
  // reachable.
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(withAction);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_EQ(group->text(QAccessible::Name), "Deleted <i>3</i> chats");
  QStringList reachable;
  // Collects the names in child order, so the comparison below covers the reading order as well,
  // with the message before the button, and would show an extra child such as the icon.
  for (int i = 0; i < group->childCount(); ++i) reachable << group->child(i)->text(QAccessible::Name);
  EXPECT_EQ(reachable, (QStringList{"Deleted <i>3</i> chats", "Undo"}));
}

}  // namespace
}  // namespace lumar::ui::lumar_rows_test
