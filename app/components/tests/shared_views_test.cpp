// The shared small views on screen (offscreen): what a user clicks, sees and hears of the tick
// row, the legal and handoff cards, the settings row kit, the row options, the note label, the
// audience chip, the pulsing dot, the family avatars and the agents' logos.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/designkit/design_colors.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/haptics.hpp"
#include "platform/qt/testing/temporary_folder.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::shared_views_test {
namespace {

using platform::ColorScheme;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// The text size is stored in the user's settings: these tests keep theirs in a folder of their own.
const bool kPrivateSettings = platform::uitest::useTemporaryFolderFor("VORLA_CONFIG_HOME", "vorla-components-tests");

double drawnSize(const QFont& font) { return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0; }

// An item without an accessible interface gives a marker text, so the comparison fails with a
// readable reason instead of a null dereference.
QString accessibleText(QQuickItem* item, QAccessible::Text which) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  return accessible != nullptr ? accessible->text(which) : QStringLiteral("<no interface>");
}

// A property that is missing or holds no colour gives an invalid QColor, which equals no valid
// one.
QColor colorOf(QObject* object, const char* property = "color") { return object->property(property).value<QColor>(); }
QColor asset(const char* name) { return DesignColors::asset(name).light; }

// Each haptic played, with the number of actions the view had run when it was played.
class RecordingHapticPlayer final : public platform::IHapticPlayer {
 public:
  // `actions` is called at the moment a haptic plays, which lets a test tell whether it came
  // before or after the action: "soft 0.5 after 0 actions" means before the first one.
  explicit RecordingHapticPlayer(std::function<int()> actions) : actions_(std::move(actions)) {}
  void playNotification(platform::HapticNotification) override { events.push_back("notification"); }
  void playImpact(platform::HapticImpactFlexibility flexibility, double intensity) override {
    const bool soft = flexibility == platform::HapticImpactFlexibility::Soft;
    // std::to_string writes six decimals, so 0.5 becomes "0.500000" and its first three characters
    // "0.5".
    events.push_back(std::string(soft ? "soft " : "other ") + std::to_string(intensity).substr(0, 3) + " after " +
                     std::to_string(actions_()) + " actions");
  }
  void playSelection() override { events.push_back("selection"); }
  std::vector<std::string> events;

 private:
  std::function<int()> actions_;
};

// A QML body under a root that installs the application theme and counts actions.
QByteArray themed(const char* body) {
  // The body lands inside the root item, so it can write to `root.actions`, `root.otherActions`
  // and `root.values`, which the fixture reads back. The root's closing brace is added after it,
  // so the body's own braces must balance. The colour scheme is fixed to light, which is why
  // asset() compares light colours.
  return QByteArray(R"(
import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
Item {
  id: root
  width: 400; height: 600
  property int actions: 0
  property int otherActions: 0
  property var values: []
  property bool reduce: false
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  Environment.reduceMotion: root.reduce
)") + body + "\n}\n";
}

// Each test loads one themed scene into `view` and finds items in it by objectName. The text scale
// is shared between tests and is therefore reset before and after each one; without that, a scale
// of 1.6 would leak into the sizes the next test expects.
class SharedViews : public ::testing::Test {
 protected:
  void SetUp() override { MacTextSize::shared().setScale(1.0); }
  void TearDown() override {
    MacTextSize::shared().setScale(1.0);
    // The recording player's callback holds the fixture's `this`, so the player is uninstalled
    // before the fixture goes away.
    platform::installHapticPlayer(nullptr);
  }

  // Returns null after recording the QML errors as a failure, so callers assert on the result
  // before they look up any item.
  QQuickItem* load(const char* body) {
    if (!view.loadText(themed(body))) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
  QQuickItem* item(const char* name) { return findItem(view.root(), name); }
  // Searches below one named item only, for names that occur several times in a scene, such as the
  // button in each card.
  QQuickItem* itemIn(const char* parent, const char* name) { return findItem(item(parent), name); }
  int actions() const { return view.root()->property("actions").toInt(); }
  int otherActions() const { return view.root()->property("otherActions").toInt(); }
  QVariantList values() const { return view.root()->property("values").toList(); }
  std::shared_ptr<RecordingHapticPlayer> recordHaptics() {
    // The counter is read only when an impact plays, so recording may start before load() has made
    // the root.
    auto player = std::make_shared<RecordingHapticPlayer>([this] { return actions(); });
    platform::installHapticPlayer(player);
    return player;
  }
  // Lets the scene lay out (polish) and draw once.
  void settle() {
    // Grabbing forces the layout and drawing that an idle window may put off; the zero wait then
    // gives pending events a turn.
    view.window()->grabWindow();
    QTest::qWait(0);
  }

  QmlView view;
};

// The event goes to the window, so the local point is mapped to the scene and rounded to whole
// pixels. A point outside the item's bounds is allowed; the hover wash test clicks beside its pill
// that way.
void clickAt(QQuickItem* item, QPointF local) {
  QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, item->mapToScene(local).toPoint());
}
void hover(QQuickItem* item, QPointF local) { QTest::mouseMove(item->window(), item->mapToScene(local).toPoint()); }
void click(QQuickItem* item) { clickAt(item, QPointF(item->width() / 2, item->height() / 2)); }

// Calls the method by name, so no C++ type is needed here; if the call fails, the answer stays
// false.
bool pointingHand(QObject* cursorItem) {
  bool shows = false;
  QMetaObject::invokeMethod(cursorItem, "showsPointingHand", Q_RETURN_ARG(bool, shows));
  return shows;
}

// --- The tick row and the sign-in cards ---------------------------------------------------

TEST_F(SharedViews, ATapAnywhereOnTheTickRowReportsTheNegationAndChangesNothing) {
  // The handler only collects what is reported and leaves `isOn` alone, as a caller that ignores
  // the request would.
  ASSERT_NE(load(R"(
  FlowAcknowledgment {
    objectName: "row"; width: 400; label: "I am 18 or older"
    onChange: value => root.values = root.values.concat([value])
  })"), nullptr);
  QQuickItem* row = item("row");
  settle();
  // The padding right of the short label, and the padding left of the box.
  clickAt(row, QPointF(row->width() - 6, row->height() / 2));
  clickAt(row, QPointF(4, 4));
  // isOn is still false after the first tap, so the second reports true again; a row that flipped
  // itself would report false.
  EXPECT_EQ(values(), (QVariantList{true, true}));
  EXPECT_FALSE(row->property("isOn").toBool());
  EXPECT_FALSE(item("acknowledgmentCheck")->isVisible());
  // Read as a check box named by its label, checked as the caller's value is.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->role(), QAccessible::CheckBox);
  EXPECT_EQ(accessibleText(row, QAccessible::Name), "I am 18 or older");
  EXPECT_EQ(accessibleText(row, QAccessible::Description), "");
  EXPECT_TRUE(face->state().checkable);
  EXPECT_FALSE(face->state().checked);
  // The test plays the caller here: it sets isOn itself, and the accessible state and the check
  // mark must follow without another settle().
  row->setProperty("isOn", true);
  EXPECT_TRUE(face->state().checked);
  EXPECT_TRUE(item("acknowledgmentCheck")->isVisible());
  clickAt(row, QPointF(row->width() / 2, row->height() / 2));
  EXPECT_EQ(values(), (QVariantList{true, true, false}));
  // The tap changed nothing: the value is still the caller's, and so is what is read.
  EXPECT_TRUE(row->property("isOn").toBool());
  EXPECT_TRUE(face->state().checked);
  row->setProperty("isOn", false);
  EXPECT_FALSE(face->state().checked);
  // Space asks too, as a check box's key.
  row->forceActiveFocus();
  QTest::keyClick(row->window(), Qt::Key_Space);
  // isOn was put back to false, so the key asks for true and, like the taps, leaves the checked
  // state as it was.
  EXPECT_EQ(values(), (QVariantList{true, true, false, true}));
  EXPECT_FALSE(face->state().checked);
}

TEST_F(SharedViews, TheTickRowsLooksFollowDisabledAndDestructive) {
  // The disabled row is on and has a handler, so a click that got through would raise `actions`;
  // the plain row shows the colours without a tint.
  ASSERT_NE(load(R"(
  Column {
    width: 400
    FlowAcknowledgment { objectName: "disabled"; label: "Off"; isOn: true; isDisabled: true; onChange: root.actions += 1 }
    FlowAcknowledgment { objectName: "destructive"; label: "Deletes everything"; isDestructive: true; tint: "#ff0000" }
    FlowAcknowledgment { objectName: "plain"; label: "Plain" }
  })"), nullptr);
  settle();
  QQuickItem* disabled = item("disabled");
  click(disabled);
  EXPECT_EQ(actions(), 0);
  EXPECT_DOUBLE_EQ(disabled->opacity(), 0.5);
  EXPECT_TRUE(findItem(disabled, "acknowledgmentCheck")->isVisible());
  QQuickItem* destructiveBox = itemIn("destructive", "acknowledgmentBox");
  EXPECT_EQ(destructiveBox->property("border").value<QObject*>()->property("color").value<QColor>(), QColor("#ff0000"));
  EXPECT_EQ(colorOf(itemIn("destructive", "acknowledgmentLabel")), QColor("#ff0000"));
  EXPECT_EQ(colorOf(destructiveBox), QColor(Qt::transparent));
  EXPECT_EQ(itemIn("plain", "acknowledgmentBox")->property("border").value<QObject*>()->property("color").value<QColor>(),
            asset("secondaryTextColor"));
  EXPECT_EQ(colorOf(itemIn("plain", "acknowledgmentLabel")), asset("primaryTextColor"));
  // The box grows with the text size; the paddings stay.
  MacTextSize::shared().setScale(1.3);
  // 24 × 1.3 = 31.2 for the box, while the 12 to its left is not multiplied.
  EXPECT_NEAR(destructiveBox->width(), 31.2, 1e-9);
  EXPECT_EQ(destructiveBox->x(), 12);
}

TEST_F(SharedViews, EachLegalRowRunsItsOwnActionOnceAndShowsOnlyAChevron) {
  // Each row feeds a counter of its own, so a click wired to the wrong row shows in the other
  // number.
  ASSERT_NE(load(R"(
  LegalDocumentsCard {
    objectName: "card"; width: 400
    onOpenPrivacy: root.actions += 1
    onOpenTerms: root.otherActions += 1
  })"), nullptr);
  settle();
  click(itemIn("privacyRow", "settingsCardButton"));
  EXPECT_EQ(actions(), 1);
  EXPECT_EQ(otherActions(), 0);
  click(itemIn("termsRow", "settingsCardButton"));
  EXPECT_EQ(actions(), 1);
  EXPECT_EQ(otherActions(), 1);
  for (const char* row : {"privacyRow", "termsRow"}) {
    EXPECT_TRUE(itemIn(row, "settingsChevron")->isVisible()) << row;
    EXPECT_FALSE(itemIn(row, "settingsCardTrailingText")->isVisible()) << row;
    EXPECT_FALSE(itemIn(row, "attentionDot")->isVisible()) << row;
  }
  EXPECT_EQ(itemIn("privacyRow", "settingsCard_title")->property("text").toString(), "Privacy Policy");
  EXPECT_EQ(itemIn("termsRow", "settingsCard_subtitle")->property("text").toString(),
            "The agreement that governs your use of Vorla.");
  QQuickItem* divider = item("legalDivider");
  EXPECT_EQ(divider->x(), 14);
  // The divider is inset by 14 on both sides: 400 - 28 = 372.
  EXPECT_EQ(divider->width(), 400 - 28);
}

TEST_F(SharedViews, AHandoffCardWrapsItsValueCentredAndAnEmptyActionLeavesTheTwoLines) {
  ASSERT_NE(load(R"(
  Column {
    width: 240
    HandoffCard { objectName: "bare"; label: "We sent a link to"; value: "a.very.long.address.that.wraps@example.com with words" }
  })"), nullptr);
  settle();
  QQuickItem* value = itemIn("bare", "handoffValue");
  // The column's width of 240 makes the long value wrap; centring shows only once there are
  // several lines.
  EXPECT_GT(value->property("lineCount").toInt(), 1);
  EXPECT_EQ(value->property("horizontalAlignment").toInt(), Qt::AlignHCenter);
  EXPECT_FALSE(itemIn("bare", "handoffAction")->isVisible());
  QQuickItem* texts = itemIn("bare", "handoffTexts");
  // The texts and 40 of padding make up the whole height; a hidden action that still took room
  // would break the sum.
  EXPECT_DOUBLE_EQ(item("bare")->height(), texts->height() + 40);
  // Read as the one sentence it shows: the label leads into the value.
  EXPECT_EQ(accessibleText(texts, QAccessible::Name).toStdString(),
            "We sent a link to a.very.long.address.that.wraps@example.com with words");
}

// --- The settings row kit ------------------------------------------------------------------

TEST_F(SharedViews, TrailingValueLayoutKeepsTheValueBesideUntilAWordWouldNotFit) {
  // The third child's implicit width stands for the widest word, 120. At 200 the texts get 200 - 8
  // - 60 = 132, so the value stays beside them; at 170 they would get 102, so it moves below.
  // "free" has no width, and "two" lacks the third child.
  ASSERT_NE(load(R"(
  Column {
    TrailingValueLayout {
      objectName: "wide"; width: 200
      Text { text: "words"; textFormat: Text.PlainText; wrapMode: Text.Wrap }
      Item { implicitWidth: 60; implicitHeight: 20 }
      Item { implicitWidth: 120 }
    }
    TrailingValueLayout {
      objectName: "narrow"; width: 170
      Text { text: "words"; textFormat: Text.PlainText; wrapMode: Text.Wrap }
      Item { implicitWidth: 60; implicitHeight: 20 }
      Item { implicitWidth: 120 }
    }
    TrailingValueLayout {
      objectName: "free"
      Text { id: freeText; text: "words"; textFormat: Text.PlainText }
      Item { implicitWidth: 60; implicitHeight: 20 }
      Item { implicitWidth: 120 }
    }
    TrailingValueLayout {
      objectName: "two"; width: 200
      Item { implicitWidth: 10; implicitHeight: 10 }
      Item { implicitWidth: 10; implicitHeight: 10 }
    }
  })"), nullptr);
  settle();
  QQuickItem* wide = item("wide");
  EXPECT_FALSE(wide->property("stacked").toBool());
  QQuickItem* wideValue = wide->childItems()[1];
  // The value sits against the right edge: 200 - 60 = 140.
  EXPECT_EQ(wideValue->x(), 140);
  QQuickItem* narrow = item("narrow");
  EXPECT_TRUE(narrow->property("stacked").toBool());
  QQuickItem* narrowTexts = narrow->childItems()[0];
  QQuickItem* narrowValue = narrow->childItems()[1];
  EXPECT_EQ(narrowValue->x(), 0);
  EXPECT_DOUBLE_EQ(narrowValue->y(), narrowTexts->height() + 4);
  EXPECT_DOUBLE_EQ(narrow->implicitHeight(), narrowTexts->height() + 4 + 20);
  QQuickItem* free = item("free");
  const double textWidth = free->childItems()[0]->implicitWidth();
  // Without a width the layout takes its ideal one: the unwrapped text, the gap of 8 and the
  // value's 60.
  EXPECT_DOUBLE_EQ(free->implicitWidth(), textWidth + 8 + 60);
  EXPECT_DOUBLE_EQ(free->width(), textWidth + 8 + 60);
  // With two children instead of three the layout reports no size.
  EXPECT_EQ(item("two")->implicitWidth(), 0);
  EXPECT_EQ(item("two")->implicitHeight(), 0);
}

TEST_F(SharedViews, ASettingsCardShowsTheBadgeOverTheIconAndTheSpinnerAfterTheChevron) {
  // Both a badge and an icon are given, to show that the badge wins. The action is set too, so the
  // click further down shows that loading holds it back.
  ASSERT_NE(load(R"(
  Column {
    width: 400
    SettingsCard {
      objectName: "loading"; title: "Model"; leadingBadge: "ic_bot"; leadingIcon: "ic_blocks"
      showsChevron: true; isLoading: true; action: () => root.actions += 1
    }
    SettingsCard { objectName: "empty" }
  })"), nullptr);
  settle();
  QQuickItem* loading = item("loading");
  EXPECT_TRUE(findItem(loading, "settingsIconBadge")->isVisible());
  EXPECT_FALSE(findItem(loading, "settingsCardIcon")->isVisible());
  QQuickItem* chevron = findItem(loading, "settingsChevron");
  QQuickItem* spinner = findItem(loading, "settingsCardSpinner");
  EXPECT_TRUE(spinner->isVisible());
  // Compared in scene coordinates, since the x of items with different parents can't be compared
  // directly.
  EXPECT_GT(spinner->mapToScene(QPointF()).x(), chevron->mapToScene(QPointF()).x());
  click(findItem(loading, "settingsCardButton"));
  EXPECT_EQ(actions(), 0);
  // While loading, the card gives no sign of being clickable, neither the hand nor the wash,
  // although it has an action.
  EXPECT_FALSE(pointingHand(findItem(loading, "macRowHoverCursor")));
  hover(loading, QPointF(100, loading->height() / 2));
  EXPECT_FALSE(findItem(loading, "macRowHoverWash")->isVisible());
  // No texts: the padding and nothing else.
  EXPECT_EQ(item("empty")->height(), 24);
}

TEST_F(SharedViews, AClickOnASettingsCardPlaysOneHapticThenRunsTheActionOnce) {
  const auto haptics = recordHaptics();
  ASSERT_NE(load(R"(
  Column {
    width: 400
    SettingsCard { objectName: "card"; title: "Devices"; showsChevron: true; action: () => root.actions += 1 }
    SettingsCard { objectName: "plain"; title: "Version"; trailingText: "1.0" }
    SettingsRow { objectName: "row"; title: "Ada"; action: () => root.otherActions += 1 }
  })"), nullptr);
  settle();
  QQuickItem* card = item("card");
  click(findItem(card, "settingsCardButton"));
  EXPECT_EQ(actions(), 1);
  // The 0 proves the order: the haptic plays while `actions` is still unchanged, and the action
  // runs after it.
  EXPECT_EQ(haptics->events, (std::vector<std::string>{"soft 0.5 after 0 actions"}));
  click(findItem(card, "settingsCardButton"));
  EXPECT_EQ(actions(), 2);
  EXPECT_EQ(haptics->events.size(), 2u);
  // The row calls its action with no haptic.
  click(findItem(item("row"), "settingsRowButton"));
  EXPECT_EQ(otherActions(), 1);
  EXPECT_EQ(haptics->events.size(), 2u);
  EXPECT_TRUE(pointingHand(findItem(card, "macRowHoverCursor")));
  // Hovering an actionable card washes it; a card without an action never.
  hover(card, QPointF(100, card->height() / 2));
  EXPECT_TRUE(waitUntil([&] { return findItem(card, "macRowHoverWash")->isVisible(); }));
  QQuickItem* plain = item("plain");
  hover(plain, QPointF(100, plain->height() / 2));
  EXPECT_FALSE(findItem(plain, "macRowHoverWash")->isVisible());
}

TEST_F(SharedViews, TheBadgeGrowsWithTheTextSizeAndTheDotDoesNot) {
  ASSERT_NE(load(R"(
  Column {
    width: 400
    SettingsCard { objectName: "card"; title: "Alerts"; leadingBadge: "ic_sparkles"; showsAttentionDot: true }
  })"), nullptr);
  // Set after loading, so the sizes must follow a change in a live scene: 36 × 1.6 = 57.6 for the
  // badge and 20 × 1.6 = 32 for its image. A dot that scaled as well would be 12.8 wide.
  MacTextSize::shared().setScale(1.6);
  settle();
  QQuickItem* badge = itemIn("card", "settingsIconBadge");
  EXPECT_NEAR(badge->width(), 57.6, 1e-9);
  EXPECT_NEAR(badge->height(), 57.6, 1e-9);
  EXPECT_NEAR(findItem(badge, "settingsIconBadgeImage")->width(), 32, 1e-9);
  QQuickItem* dot = itemIn("card", "attentionDot");
  EXPECT_EQ(dot->width(), 8);
  EXPECT_EQ(colorOf(dot), asset("errorColor"));
  EXPECT_NEAR(drawnSize(itemIn("card", "settingsCard_title")->property("font").value<QFont>()), 17 * 1.6, 1e-9);
}

TEST_F(SharedViews, ALongWordMovesTheTrailingValueUnderTheTexts) {
  // Both cards have the same width and trailing value. The short words can wrap beside the value;
  // the single long word can't be broken, so its value has to move.
  ASSERT_NE(load(R"(
  Column {
    width: 320
    SettingsCard { objectName: "short"; title: "Text size and other words"; trailingText: "Larger" }
    SettingsCard { objectName: "long"; title: "Supercalifragilisticexpialidocious"; trailingText: "Larger" }
  })"), nullptr);
  settle();
  EXPECT_FALSE(itemIn("short", "settingsCardTrailingLayout")->property("stacked").toBool());
  QQuickItem* layout = itemIn("long", "settingsCardTrailingLayout");
  EXPECT_TRUE(layout->property("stacked").toBool());
  QQuickItem* value = layout->childItems()[1];
  EXPECT_EQ(value->x(), 0);
  EXPECT_DOUBLE_EQ(value->y(), layout->childItems()[0]->height() + 4);
}

TEST_F(SharedViews, AnUnbrokenValueKeepsOneWordOnOneLineUnlessTheTextHasALimitOfItsOwn) {
  // Both modifiers are told the value is one word, but targetHasOwnLimit makes the second leave
  // `own` alone, with its limit of 3 and no eliding.
  ASSERT_NE(load(R"(
  Column {
    Text { id: value; objectName: "value"; width: 40; text: "Unbreakable"; textFormat: Text.PlainText; wrapMode: Text.Wrap }
    Text { id: own; objectName: "own"; width: 40; text: "Unbreakable"; textFormat: Text.PlainText; maximumLineCount: 3 }
    MacUnbrokenValue { objectName: "modifier"; target: value; isOneWord: Components.isOneWord(value.text) }
    MacUnbrokenValue { target: own; isOneWord: true; targetHasOwnLimit: true }
  })"), nullptr);
  // The modifier is a plain QObject and not an item, so it is found with findChild instead of the
  // item search.
  QObject* modifier = view.root()->findChild<QObject*>("modifier");
  QQuickItem* value = item("value");
  EXPECT_EQ(value->property("maximumLineCount").toInt(), 1);
  EXPECT_EQ(value->property("elide").toInt(), Qt::ElideMiddle);
  modifier->setProperty("isOneWord", false);
  // Only checks that the limit of 1 is gone: what comes back is whatever the text had before.
  EXPECT_NE(value->property("maximumLineCount").toInt(), 1);
  EXPECT_EQ(value->property("elide").toInt(), Qt::ElideNone);
  EXPECT_EQ(item("own")->property("maximumLineCount").toInt(), 3);
  EXPECT_EQ(item("own")->property("elide").toInt(), Qt::ElideNone);
}

// --- Row options -------------------------------------------------------------------------

TEST_F(SharedViews, TheOptionsMenuListsEntriesInOrderWithDestructiveOnesInTheErrorColour) {
  // The options count into different counters, so the click at the end shows which of them ran.
  ASSERT_NE(load(R"(
  RowOptionsMenu {
    objectName: "menu"; accessibilityLabel: "Invitation options"
    options: [
      RowOption { title: "Share link"; icon: "ic_mail"; onAction: root.otherActions += 1 },
      RowOption { title: "Cancel invite"; icon: "ic_x"; isDestructive: true; onAction: root.actions += 1 }
    ]
  })"), nullptr);
  settle();
  QQuickItem* button = item("rowOptionsButton");
  click(button);
  ASSERT_TRUE(waitUntil([&] { return item("menu")->property("menuOpen").toBool(); }));
  std::vector<QQuickItem*> titles;
  // Walks depth first in child order, so `titles` follows the order of the entries. It starts from
  // the window's content item, which finds them even if the open menu is no child of "menu".
  // std::function lets the lambda call itself.
  std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
    if (at->objectName() == "rowOptionTitle") titles.push_back(at);
    for (QQuickItem* child : at->childItems()) collect(child);
  };
  collect(view.window()->contentItem());
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0]->property("text").toString(), "Share link");
  EXPECT_EQ(colorOf(titles[0]), asset("primaryTextColor"));
  EXPECT_EQ(titles[1]->property("text").toString(), "Cancel invite");
  EXPECT_EQ(colorOf(titles[1]), asset("errorColor"));
  click(titles[1]);
  EXPECT_TRUE(waitUntil([&] { return actions() == 1; }));
  EXPECT_EQ(otherActions(), 0);
}

TEST_F(SharedViews, ADisabledOptionsButtonOpensNothingShowsNoHighlightAndKeepsItsLabel) {
  // The disabled menu has an option, so it is isDisabled and not an empty list that keeps it
  // closed; the other one is enabled but has no options.
  ASSERT_NE(load(R"(
  Row {
    RowOptionsMenu { objectName: "disabled"; accessibilityLabel: "Device options"; isDisabled: true
                     options: [RowOption { title: "Remove device" }] }
    RowOptionsMenu { objectName: "empty"; accessibilityLabel: "Nothing" }
  })"), nullptr);
  settle();
  QQuickItem* disabled = item("disabled");
  QQuickItem* button = findItem(disabled, "rowOptionsButton");
  click(button);
  // That nothing happens can't be waited for, so a fixed pause gives a wrongly opened menu time to
  // show.
  QTest::qWait(50);
  EXPECT_FALSE(disabled->property("menuOpen").toBool());
  hover(button, QPointF(button->width() / 2, button->height() / 2));
  QTest::qWait(20);
  EXPECT_FALSE(findItem(disabled, "macMenuButtonHighlight")->isVisible());
  EXPECT_EQ(accessibleText(button, QAccessible::Name), "Device options");
  EXPECT_EQ(disabled->property("toolTip").toString(), "Device options");
  // Disabling takes away the menu and the highlight but not the tooltip; the pointer still rests
  // on the button from the hover above.
  EXPECT_TRUE(waitUntil([&] { return disabled->property("showsToolTip").toBool(); }));
  // An empty list still shows the button; hovering it shows the circle over the whole square.
  QQuickItem* empty = item("empty");
  QQuickItem* emptyButton = findItem(empty, "rowOptionsButton");
  EXPECT_TRUE(emptyButton->isVisible());
  // (2, 2) lies in the square's corner, outside the circle drawn in it, so the whole square has to
  // react to the pointer.
  hover(emptyButton, QPointF(2, 2));
  EXPECT_TRUE(waitUntil([&] { return findItem(empty, "macMenuButtonHighlight")->isVisible(); }));
  EXPECT_EQ(findItem(empty, "macMenuButtonHighlight")->width(), empty->width());
}

TEST_F(SharedViews, TheEllipsisAndItsSquareFollowTheTextSize) {
  ASSERT_NE(load(R"(RowOptionsMenu { objectName: "menu"; accessibilityLabel: "Options" })"), nullptr);
  MacTextSize::shared().setScale(1.3);
  settle();
  // The image is 20 × 1.3 = 26 wide, and the square is 8 larger in both directions, 34.
  EXPECT_NEAR(item("rowOptionsImage")->width(), 26, 1e-9);
  EXPECT_NEAR(item("menu")->width(), 34, 1e-9);
  EXPECT_NEAR(item("menu")->height(), 34, 1e-9);
}

// --- Chat label, audience chip, pulsing dot ----------------------------------------------------

TEST_F(SharedViews, TheAudienceChipOnlyReportsTheOppositeOfWhatItShows) {
  const auto haptics = recordHaptics();
  ASSERT_NE(load(R"(
  Column {
    ComposerAudienceChip { objectName: "chip"; onChoose: isFamily => root.values = root.values.concat([isFamily]) }
    ComposerAudienceChip { objectName: "off"; isEnabled: false; onChoose: root.actions += 1 }
  })"), nullptr);
  settle();
  QQuickItem* chip = item("chip");
  click(chip);
  click(chip);
  // Both clicks report true, the opposite of an isFamily that stays false; a chip that flipped
  // itself would report true and then false.
  EXPECT_EQ(values(), (QVariantList{true, true}));
  EXPECT_FALSE(chip->property("isFamily").toBool());
  EXPECT_EQ(chip->property("accessibilityLabel").toString(), "Send to");
  EXPECT_EQ(chip->property("accessibilityValue").toString(), "Private");
  EXPECT_EQ(chip->property("accessibilityHint").toString(), "Switches this chat to your family");
  // Asking plays nothing. The tick belongs to the change of the value, so a caller that ignores
  // the request causes no feedback.
  EXPECT_TRUE(haptics->events.empty());
  // The caller's new value changes the look and plays the selection tick.
  chip->setProperty("isFamily", true);
  EXPECT_EQ(itemIn("chip", "audienceWord")->property("text").toString(), "Family");
  EXPECT_EQ(chip->property("accessibilityHint").toString(), "Switches this chat to private");
  EXPECT_EQ(haptics->events, (std::vector<std::string>{"selection"}));
  QQuickItem* off = item("off");
  click(off);
  EXPECT_EQ(actions(), 0);
  EXPECT_DOUBLE_EQ(off->opacity(), 0.6);
  EXPECT_EQ(off->property("accessibilityHint").toString(), "");
}

TEST_F(SharedViews, ReduceMotionSwapsThePushAndTheScaleOfTheAudienceChipForFades) {
  // The attached reduceMotion on "calm" overrides the root's false for that chip alone, so both
  // kinds of motion run side by side in one scene.
  ASSERT_NE(load(R"(
  Column {
    ComposerAudienceChip { objectName: "moving" }
    ComposerAudienceChip { objectName: "calm"; Environment.reduceMotion: true }
  })"), nullptr);
  settle();
  // No settle() between these changes and the checks that follow: they have to catch the
  // animations at their start.
  item("moving")->setProperty("isFamily", true);
  item("calm")->setProperty("isFamily", true);
  // Right after the change the new word is still below its place, or fading in where it belongs.
  QQuickItem* movingWord = itemIn("moving", "audienceWord");
  QQuickItem* calmWord = itemIn("calm", "audienceWord");
  EXPECT_GT(movingWord->y(), 0);
  EXPECT_LT(itemIn("moving", "audienceIcon")->scale(), 1);
  // With reduced motion the word is in place from the start and only its opacity moves, while the
  // icon keeps its full scale.
  EXPECT_EQ(calmWord->y(), 0);
  EXPECT_LT(calmWord->opacity(), 1);
  EXPECT_EQ(itemIn("calm", "audienceIcon")->scale(), 1);
  EXPECT_EQ(item("calm")->property("motionDuration").toInt(), 350);
  // Both settle with the new word in place.
  EXPECT_TRUE(waitUntil([&] { return movingWord->y() == 0 && calmWord->opacity() == 1; }));
  EXPECT_EQ(movingWord->property("text").toString(), "Family");
}

TEST_F(SharedViews, TheAudienceChipStopsGrowingAt44WhileItsWordKeepsGrowing) {
  ASSERT_NE(load(R"(ComposerAudienceChip { objectName: "chip" })"), nullptr);
  settle();
  EXPECT_NEAR(item("audienceGlass")->height(), 36, 1e-9);
  MacTextSize::shared().setScale(1.6);
  settle();
  // 36 × 1.6 would be 57.6, but the glass is held at 44; the chip is 8 taller, 52.
  EXPECT_NEAR(item("audienceGlass")->height(), 44, 1e-9);
  EXPECT_NEAR(item("chip")->height(), 52, 1e-9);
  // The word is not held back, 12 × 1.6 = 19.2, while the icon keeps its width of 12.
  EXPECT_NEAR(drawnSize(item("audienceWord")->property("font").value<QFont>()), 12 * 1.6, 1e-9);
  EXPECT_EQ(item("audienceIcon")->width(), 12);
}

TEST_F(SharedViews, UnderReduceMotionThePulsingDotKeepsItsScaleWhileItsOpacityPulses) {
  ASSERT_NE(load(R"(
  PulsingDot { objectName: "dot"; isAnimated: true; size: 10; color: "gray"; Environment.reduceMotion: true })"), nullptr);
  QQuickItem* dot = item("dot");
  QQuickItem* circle = item("pulsingDotCircle");
  EXPECT_EQ(dot->width(), 10);
  // Down, up, down again, with the scale at 0.6 at every look.
  bool scaleHeld = true;
  const auto opacityReaches = [&](const std::function<bool(double)>& wanted) {
    return waitUntil([&] {
      // Sampled at each poll and never set back to true, so one look at another scale fails the
      // test at the end, even if the opacity waits succeed.
      scaleHeld = scaleHeld && circle->scale() == 0.6;
      return wanted(circle->opacity());
    }, std::chrono::seconds(3));
  };
  // Below 0.5 and above 0.9, twice each: a single fade down and up would not get through all four
  // waits.
  EXPECT_TRUE(opacityReaches([](double opacity) { return opacity < 0.5; }));
  EXPECT_TRUE(opacityReaches([](double opacity) { return opacity > 0.9; }));
  EXPECT_TRUE(opacityReaches([](double opacity) { return opacity < 0.5; }));
  EXPECT_TRUE(opacityReaches([](double opacity) { return opacity > 0.9; }));
  EXPECT_TRUE(scaleHeld);
  // The scene gives the dot no label, and it is then read as "Untitled".
  EXPECT_EQ(accessibleText(dot, QAccessible::Name), "Untitled");
  // Turned off: a still dot at 0.6 and full opacity.
  dot->setProperty("isAnimated", false);
  EXPECT_TRUE(waitUntil([&] { return circle->opacity() == 1.0 && circle->scale() == 0.6; }));
}

TEST_F(SharedViews, AnAnimatedDotGrowsAndFadesWithoutEnd) {
  ASSERT_NE(load(R"(PulsingDot { objectName: "dot"; isAnimated: true; size: 10; color: "gray" })"), nullptr);
  QQuickItem* circle = item("pulsingDotCircle");
  EXPECT_TRUE(waitUntil([&] { return circle->scale() > 0.95; }, std::chrono::seconds(3)));
  // Small and faint must come at the same moment, so both are tested in one condition. The third
  // wait needs the dot to grow again, which a single run would fail.
  EXPECT_TRUE(waitUntil([&] { return circle->scale() < 0.65 && circle->opacity() < 0.5; }, std::chrono::seconds(3)));
  EXPECT_TRUE(waitUntil([&] { return circle->scale() > 0.95; }, std::chrono::seconds(3)));
}

TEST_F(SharedViews, ANoteLabelShowsItsIconEvenWithoutTextAndReadsAsOne) {
  ASSERT_NE(load(R"(
  Column {
    width: 200
    ChatNoteLabel { objectName: "empty"; text: "" }
    ChatNoteLabel { objectName: "long"; width: 200; text: "A very long note label that could never fit on one line here" }
  })"), nullptr);
  settle();
  EXPECT_TRUE(itemIn("empty", "chatNoteIcon")->isVisible());
  EXPECT_EQ(accessibleText(item("empty"), QAccessible::Name), "About the note: ");
  QQuickItem* longTitle = itemIn("long", "chatNoteTitle");
  EXPECT_EQ(longTitle->property("lineCount").toInt(), 1);
  // The visible text is cut to one line, while the accessible name checked next still carries all
  // of it.
  EXPECT_TRUE(longTitle->property("truncated").toBool());
  EXPECT_EQ(accessibleText(item("long"), QAccessible::Name),
            "About the note: A very long note label that could never fit on one line here");
  MacTextSize::shared().setScale(1.6);
  EXPECT_NEAR(itemIn("empty", "chatNoteIcon")->width(), 25.6, 1e-9);
}

TEST_F(SharedViews, QmlReachesThePhrasesWithNullAsAnAbsentText) {
  // This fixture sets no locale of its own, so US English is made the default around the load,
  // when the bindings fill in their texts.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  ASSERT_NE(load(R"(
  Column {
    Text { objectName: "labelled"; textFormat: Text.PlainText; text: Components.labelledCountdownText(-1, "Trip") }
    Text { objectName: "unlabelled"; textFormat: Text.PlainText; text: Components.labelledCountdownText(12, null) }
    Text { objectName: "dot"; textFormat: Text.PlainText; text: Components.joinedWithMiddleDot("Tomorrow", undefined) }
    Text { objectName: "said"; textFormat: Text.PlainText; text: Components.joinedPhrase("Hi", "Ann", ", said ") }
    Text { objectName: "initial"; textFormat: Text.PlainText; text: Components.memberInitial(undefined) }
  })"), nullptr);
  QLocale::setDefault(QLocale::c());
  struct Case {
    const char* name;
    const char* expected;
  };
  // null and undefined both count as an absent text: no ", " before "12 days left", no dot beside
  // "Tomorrow", and "?" as the initial.
  for (const Case& c : {Case{"labelled", "Trip, 1 day ago"}, Case{"unlabelled", "12 days left"}, Case{"dot", "Tomorrow"},
                        Case{"said", "Hi, said Ann"}, Case{"initial", "?"}}) {
    EXPECT_EQ(item(c.name)->property("text").toString(), c.expected) << c.name;
  }
}

// --- Avatars and logos ---------------------------------------------------------------------

TEST_F(SharedViews, AvatarGlyphsGrowWithTheTextSizeWhileTheCallersFramesStay) {
  // Index 6 wraps to palette entry 0, and the space before the name is trimmed. "unknown" has
  // neither name nor index, and "invitee" is given no size, unlike the others.
  ASSERT_NE(load(R"(
  Row {
    MemberAvatar { objectName: "member"; name: " anna"; colorIndex: 6; size: 40 }
    MemberAvatar { objectName: "unknown"; size: 40 }
    AddPersonAvatar { objectName: "add"; size: 40; isEnabled: false }
    InviteeAvatar { objectName: "invitee" }
  })"), nullptr);
  MacTextSize::shared().setScale(1.6);
  settle();
  QQuickItem* initial = itemIn("member", "memberAvatarInitial");
  EXPECT_EQ(initial->property("text").toString(), "A");
  // 17 × 1.6 = 27.2, inside a frame that stays at the caller's 40.
  EXPECT_NEAR(drawnSize(initial->property("font").value<QFont>()), 27.2, 1e-9);
  EXPECT_EQ(colorOf(initial), DesignColors::avatarColor(0).light);
  EXPECT_EQ(item("member")->width(), 40);
  EXPECT_EQ(item("add")->width(), 40);
  EXPECT_NEAR(itemIn("add", "addPersonPlus")->width(), 25.6, 1e-9);
  EXPECT_NEAR(itemIn("invitee", "inviteeAvatarIcon")->width(), 25.6, 1e-9);
  // Without a caller's size the frame follows the text scale as well: 36 × 1.6 = 57.6.
  EXPECT_NEAR(item("invitee")->width(), 57.6, 1e-9);
  // No index: grey text and disc.
  const QColor gray = asset("secondaryTextColor");
  EXPECT_EQ(itemIn("unknown", "memberAvatarInitial")->property("text").toString(), "?");
  EXPECT_EQ(colorOf(itemIn("unknown", "memberAvatarInitial")), gray);
  QColor disc = gray;
  // Multiplied by the grey's own alpha, because a plain 0.18 would be wrong for a grey that is
  // already translucent.
  disc.setAlphaF(gray.alphaF() * 0.18);
  EXPECT_EQ(colorOf(itemIn("unknown", "memberAvatarDisc")), disc);
  // Disabled: plus and ring grey, the ring dashed 4 on and 4 off at width 2.
  QQuickItem* ring = itemIn("add", "addPersonRing");
  EXPECT_EQ(colorOf(ring), gray);
  EXPECT_EQ(ring->property("lineWidth").toDouble(), 2);
  EXPECT_EQ(ring->property("dashPattern").toList(), (QVariantList{2, 2}));
  // The plus carries its tint as hex digits in its source URL; mid(1) drops the "#" that name()
  // puts in front.
  EXPECT_TRUE(itemIn("add", "addPersonPlus")->property("source").toUrl().toString().contains(
      QString(gray.name(QColor::HexArgb)).mid(1)));
  // The drawn ring: something at the top edge, nothing at the centre but the plus.
  const QImage shot = view.window()->grabWindow();
  // The middle of the top edge of the 40 wide ring, at half the depth of its stroke of 2.
  const QPointF top = ring->mapToScene(QPointF(20, 1));
  bool drawn = false;
  // Nine neighbouring pixels are more than a gap of 4, so wherever the dashes happen to fall, one
  // of them has ink.
  for (int dx = -4; dx <= 4 && !drawn; ++dx) drawn = shot.pixelColor(int(top.x()) + dx, int(top.y())).alpha() > 0 &&
                                                   shot.pixelColor(int(top.x()) + dx, int(top.y())) != QColor(Qt::white);
  EXPECT_TRUE(drawn);
}

TEST_F(SharedViews, AgentLogosKeepTheCallersSizeOrFollowTheTextSize) {
  // The hero logos are given a size and must keep it at scale 1.3; the badges are given none and
  // must grow. The icons cover a drawn logo, the generic one, a picture and a name without
  // artwork.
  ASSERT_NE(load(R"(
  Row {
    AgentHeroLogo { objectName: "hero"; icon: "agent_logo_grok"; size: 64 }
    AgentHeroLogo { objectName: "generic"; icon: "ic_bot"; size: 44 }
    AgentHeroLogo { objectName: "claude"; icon: "agent_logo_claude"; size: 44 }
    AgentLogoBadge { objectName: "grok"; icon: "agent_logo_grok" }
    AgentLogoBadge { objectName: "bot"; icon: "ic_bot" }
    AgentLogoBadge { objectName: "unknown"; icon: "agent_logo_unheard_of" }
  })"), nullptr);
  MacTextSize::shared().setScale(1.3);
  settle();
  EXPECT_EQ(item("hero")->width(), 64);
  EXPECT_EQ(itemIn("hero", "agentHeroImage")->width(), 64);
  EXPECT_FALSE(itemIn("hero", "agentHeroPlate")->isVisible());
  // Half of 44, as the generic icon sits on a plate; the logo above has no plate and fills its
  // full 64.
  EXPECT_EQ(itemIn("generic", "agentHeroImage")->width(), 22);
  EXPECT_TRUE(itemIn("generic", "agentHeroPlate")->isVisible());
  QQuickItem* claude = itemIn("claude", "agentHeroPicture");
  EXPECT_TRUE(claude->isVisible());
  EXPECT_TRUE(claude->property("source").toUrl().toString().endsWith("artwork/agent_logo_claude.svg"));
  // True only when the source is a local file that parses as SVG, so this also shows that the
  // artwork was found.
  EXPECT_TRUE(claude->property("isLoaded").toBool());
  EXPECT_EQ(claude->property("radius").toDouble(), 12);
  EXPECT_EQ(claude->width(), 44);
  // 36 × 1.3 = 46.8 for the badge and 20 × 1.3 = 26 for its image.
  EXPECT_NEAR(item("grok")->width(), 46.8, 1e-9);
  EXPECT_NEAR(itemIn("grok", "agentBadgeImage")->width(), 26, 1e-9);
  EXPECT_TRUE(itemIn("bot", "settingsIconBadge")->isVisible());
  // A name of no picture: a full-colour picture of that name is asked for, and nothing drawn.
  QQuickItem* unknown = itemIn("unknown", "agentBadgePicture");
  EXPECT_TRUE(unknown->isVisible());
  EXPECT_FALSE(unknown->property("isLoaded").toBool());
  EXPECT_NEAR(unknown->width(), 46.8, 1e-9);
}

TEST_F(SharedViews, ALongAgentsMessageWrapsAndGrowsTheRow) {
  ASSERT_NE(load(R"(
  Column {
    width: 240
    AgentsCardMessage { objectName: "short"; text: "None yet." }
    AgentsCardMessage { objectName: "long"; text: "No agents are linked to this account yet, so nothing can reach your spaces." }
  })"), nullptr);
  settle();
  EXPECT_EQ(item("short")->height(), 44);
  // The text has to wrap within 240 and push the row past the 44 of a short message, not be cut to
  // fit.
  EXPECT_GT(item("long")->height(), 44);
  EXPECT_GT(itemIn("long", "agentsCardMessageText")->property("lineCount").toInt(), 1);
}

TEST_F(SharedViews, TheModelCardChromeDrawsOnlyWhatItsStyleSelects) {
  ASSERT_NE(load(R"(
  Row {
    ModelCardChrome { objectName: "card"; style: ModelCardStyle.Card; width: 100; height: 50 }
    ModelCardChrome { objectName: "glass"; style: ModelCardStyle.Glass; width: 100; height: 50 }
    ModelCardChrome { objectName: "embedded"; style: ModelCardStyle.Embedded; width: 100; height: 50 }
  })"), nullptr);
  struct Case {
    const char* name;
    bool raised;
    bool glass;
    bool clipped;
  };
  // Card is raised and clips its content, Glass shows only the glass, and Embedded shows neither;
  // the last two leave their content unclipped.
  for (const Case& c : {Case{"card", true, false, true}, Case{"glass", false, true, false}, Case{"embedded", false, false, false}}) {
    EXPECT_EQ(itemIn(c.name, "modelCardRaised")->isVisible(), c.raised) << c.name;
    EXPECT_EQ(itemIn(c.name, "modelCardGlass")->isVisible(), c.glass) << c.name;
    EXPECT_EQ(itemIn(c.name, "modelCardContent")->clip(), c.clipped) << c.name;
  }
}

// --- The hover wash and the pin menu ------------------------------------------------------

TEST_F(SharedViews, TheHoverWashShowsOnlyWhileHoveredAndEnabledAndLetsClicksThroughItsOutset) {
  // "below" runs from -8 to 308, under the wash's 0 to 300 and the pill's 8 to 292, so a click let
  // through by the outset lands on it. The root's `reduce` doubles here as the pill's enabled
  // switch.
  ASSERT_NE(load(R"(
  Item {
    x: 40; y: 40; width: 300; height: 100
    MouseArea { objectName: "below"; x: -8; width: parent.width + 16; height: parent.height
                onClicked: root.otherActions += 1 }
    Item {
      id: pill
      objectName: "pill"
      x: 8; width: 284; height: 40
      enabled: root.reduce === false
      HoverWash { objectName: "wash"; anchors.fill: parent; shape: "capsule"; outset: 8 }
    }
  })"), nullptr);
  settle();
  QQuickItem* wash = item("wash");
  QQuickItem* fill = findItem(wash, "hoverWashFill");
  QQuickItem* pill = item("pill");
  // The wash reaches 8 beyond the pill on each side and never changes the pill's size.
  EXPECT_EQ(fill->x(), -8);
  EXPECT_EQ(fill->width(), pill->width() + 16);
  // A capsule's radius is half its height: 40 / 2 = 20.
  EXPECT_EQ(fill->property("radius").toDouble(), 20);
  EXPECT_EQ(pill->width(), 284);
  EXPECT_EQ(fill->opacity(), 0) << "no wash before the pointer comes";
  EXPECT_EQ(fill->property("color").value<QColor>(), asset("primaryTextColor"));

  hover(pill, QPointF(100, 20));
  // Polled with a tolerance, as the wash need not reach its full opacity of 0.1 in the first
  // frame.
  EXPECT_TRUE(waitUntil([&] { return std::abs(fill->opacity() - 0.1) < 1e-6; }));
  EXPECT_TRUE(pointingHand(findItem(wash, "hoverWashCursor")));

  // Disabled under the pointer: the hover is seen, yet no wash and the default pointer.
  view.root()->setProperty("reduce", true);
  EXPECT_TRUE(wash->property("isHovered").toBool());
  EXPECT_TRUE(waitUntil([&] { return fill->opacity() == 0; }));
  EXPECT_FALSE(pointingHand(findItem(wash, "hoverWashCursor")));
  // No mouse event follows: the pointer still rests on the pill, so enabling it has to be enough
  // to bring the wash back.
  view.root()->setProperty("reduce", false);
  EXPECT_TRUE(waitUntil([&] { return std::abs(fill->opacity() - 0.1) < 1e-6; })) << "enabled again, it shows";

  // A click in the outset strip, on the wash but beside the pill, reaches what lies below.
  clickAt(pill, QPointF(-4, 20));
  // 4 past the right end is halfway into the outset of 8, as -4 is on the left.
  clickAt(pill, QPointF(pill->width() + 4, 20));
  EXPECT_EQ(otherActions(), 2);
}

TEST_F(SharedViews, ThePinMenuIsOfferedOnlyWhenAskedAndHoldsExactlyOneItem) {
  ASSERT_NE(load(R"(
  Column {
    Rectangle { width: 200; height: 80
      PinMenu { objectName: "offered"; anchors.fill: parent; isOffered: true; title: "Unpin"
                toggle: () => root.actions += 1 } }
    Rectangle { width: 200; height: 80
      PinMenu { objectName: "notOffered"; anchors.fill: parent; isOffered: false; title: "Pin to the top"
                toggle: () => root.otherActions += 1 } }
  })"), nullptr);
  settle();
  auto rightClick = [&](QQuickItem* target) {
    // Both targets are 200 by 80, so (50, 40) lies inside either; the settle() after it lets a
    // menu react before it is looked at.
    QTest::mouseClick(view.window(), Qt::RightButton, Qt::NoModifier, target->mapToScene(QPointF(50, 40)).toPoint());
    settle();
  };
  QQuickItem* notOffered = item("notOffered");
  // Comes first, while no other menu is open that could take the click.
  rightClick(notOffered);
  EXPECT_FALSE(notOffered->property("menu").value<QObject*>()->property("opened").toBool()) << "no context menu";

  QQuickItem* offered = item("offered");
  rightClick(offered);
  QObject* menu = offered->property("menu").value<QObject*>();
  ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
  EXPECT_EQ(menu->property("count").toInt(), 1);
  QQuickItem* entry = nullptr;
  // Called by name, so the menu's C++ type isn't needed; `entry` stays null if the call fails,
  // which the next line catches.
  QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, 0));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->property("text").toString(), "Unpin");
  // Emits the entry's signal directly instead of clicking it, so this covers the link from the
  // entry to `toggle`, not the pointer handling.
  QMetaObject::invokeMethod(entry, "triggered");
  EXPECT_EQ(actions(), 1);
  EXPECT_EQ(otherActions(), 0);
}

}  // namespace
}  // namespace vorla::app::shared_views_test
