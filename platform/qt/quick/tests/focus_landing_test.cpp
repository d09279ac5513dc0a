// What a screen reader hears as the keyboard passes over a container on its way to a control: a
// page torn down in its loader hands the keyboard to the loader, and the control takes it a turn
// later (as a layer's first focus or a page's return does); a keyboard that stays on a container
// is told of once it has rested there.
#include "platform/qt/quick/focus_landing.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/menu_keys.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform {
namespace {

using uitest::findItem;
using uitest::waitUntil;

// A page in a loader, over an item seen by assistive technologies (as the window's background
// is), beside a button.
constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 400; height: 300
    property bool paged: true
    Accessible.role: Accessible.Client
    Accessible.name: "Pages"
    Button { objectName: "next"; text: "Next"; y: 200 }
    Loader {
        objectName: "pages"
        width: 400; height: 150
        focus: true
        active: parent.paged
        sourceComponent: Item {
            Button { objectName: "first"; text: "First"; focus: true }
        }
    }
}
)";

class FocusLandingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FocusLanding::install();
    ASSERT_TRUE(view.loadText(kScene)) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    QQuickItem* first = findItem(view.root(), "first");
    ASSERT_NE(first, nullptr);
    first->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first->hasActiveFocus());
  }
  std::string heard() const {
    std::string out;
    for (const uitest::FocusMove& move : reader.focusMoves()) out += uitest::describe(move) + "; ";
    return out;
  }
  uitest::QmlView view;
  uitest::ScreenReader reader;
};

TEST_F(FocusLandingTest, AContainerPassedOnTheWayToAControlIsNeverHeard) {
  reader.clear();
  QQuickItem* next = findItem(view.root(), "next");
  // The page goes holding the keyboard; the control takes it a turn later.
  view.root()->setProperty("paged", false);
  ASSERT_EQ(view.window()->activeFocusItem(), findItem(view.root(), "pages"));
  QTimer::singleShot(0, next, [next] { next->forceActiveFocus(Qt::OtherFocusReason); });
  ASSERT_TRUE(waitUntil([&] { return next->hasActiveFocus(); }));
  waitUntil([] { return false; }, FocusLanding::kHold + std::chrono::milliseconds(200));
  ASSERT_EQ(reader.focusMoves().size(), 1u) << heard();
  EXPECT_TRUE(uitest::landsOnANamedControl(reader.focusMoves().front())) << heard();
  EXPECT_EQ(reader.focusMoves().front().focused.name, QStringLiteral("Next")) << heard();
}

TEST_F(FocusLandingTest, AContainerTheKeyboardRestsOnIsHeardOnceItHasRested) {
  reader.clear();
  view.root()->setProperty("paged", false);
  ASSERT_EQ(view.window()->activeFocusItem(), findItem(view.root(), "pages"));
  EXPECT_TRUE(reader.focusMoves().empty()) << "heard at once: " << heard();
  // Told as Qt tells of it: the nearest item with an accessible side.
  ASSERT_TRUE(waitUntil([&] { return !reader.focusMoves().empty(); }, FocusLanding::kHold * 4)) << "never heard";
  EXPECT_EQ(reader.focusMoves().front().focused.role, QAccessible::Client) << heard();
  EXPECT_EQ(reader.focusMoves().front().focused.name, QStringLiteral("Pages")) << heard();
}

// A rule that finds the keyboard a place as what held it went (a layer's first focus) hands it to
// a control: a reader hears the control that takes it from there a moment later (a page made a
// moment after the old one went), alone, or the handed-off one once the keyboard has rested there.
TEST_F(FocusLandingTest, AControlARuleHandsTheKeyboardToIsHeardOnlyOnceItHasRested) {
  struct Row {
    const char* name;
    const char* takenBy;  // the control that takes the keyboard a moment later, or null
    const char* heard;
  };
  const std::vector<Row> rows = {
      {"a page's control takes it a moment later", "first", "First"},
      {"nothing takes it", nullptr, "Next"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view.root()->setProperty("paged", true);
    QQuickItem* first = findItem(view.root(), "first");
    ASSERT_NE(first, nullptr);
    first->forceActiveFocus(Qt::TabFocusReason);
    waitUntil([] { return false; }, FocusLanding::kHold + std::chrono::milliseconds(100));
    reader.clear();
    QQuickItem* next = findItem(view.root(), "next");
    FocusLanding::install().handOff(next, Qt::PopupFocusReason);
    ASSERT_TRUE(next->hasActiveFocus());
    if (row.takenBy != nullptr) {
      QQuickItem* taker = findItem(view.root(), row.takenBy);
      QTimer::singleShot(36, taker, [taker] { taker->forceActiveFocus(Qt::OtherFocusReason); });
      ASSERT_TRUE(waitUntil([&] { return taker->hasActiveFocus(); }));
    }
    waitUntil([] { return false; }, FocusLanding::kHold + std::chrono::milliseconds(200));
    ASSERT_EQ(reader.focusMoves().size(), 1u) << heard();
    EXPECT_EQ(reader.focusMoves().front().focused.name, QString::fromLatin1(row.heard)) << heard();
  }
}

// Code gives a control the keyboard on its way, as a page changes (a back button enabled again
// that held the keyboard in its scope, an old page's field reset as its page goes): a reader hears
// only the control where the keyboard rests once the moves are done.
TEST_F(FocusLandingTest, AControlCodeGivesTheKeyboardOnItsWayIsNeverHeard) {
  struct Row {
    const char* name;
    const char* passed;  // given the keyboard by code first
    bool pageGoes;       // the page goes right after
    const char* rests;   // given it a turn later
  };
  const std::vector<Row> rows = {
      {"a control a turn before the page's own", "next", false, "first"},
      {"an old page's field as its page goes", "first", true, "next"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view.root()->setProperty("paged", true);
    QQuickItem* start = findItem(view.root(), row.passed == std::string("next") ? "first" : "next");
    ASSERT_NE(start, nullptr);
    start->forceActiveFocus(Qt::TabFocusReason);
    waitUntil([] { return false; }, FocusLanding::kHold + std::chrono::milliseconds(100));
    reader.clear();
    findItem(view.root(), row.passed)->forceActiveFocus(Qt::OtherFocusReason);
    if (row.pageGoes) view.root()->setProperty("paged", false);
    QQuickItem* rests = findItem(view.root(), row.rests);
    ASSERT_NE(rests, nullptr);
    QTimer::singleShot(0, rests, [rests] { rests->forceActiveFocus(Qt::OtherFocusReason); });
    ASSERT_TRUE(waitUntil([&] { return rests->hasActiveFocus(); }));
    waitUntil([] { return false; }, FocusLanding::kHold + std::chrono::milliseconds(200));
    EXPECT_EQ(reader.focusMoves().size(), 1u) << heard();
    EXPECT_TRUE(!reader.focusMoves().empty() && reader.focusMoves().back().object == rests) << heard();
  }
}

// The keyboard given to the same control twice in one change, the first time held one way (a
// rule's hand-off, code's move settling) and the second another (code's, a hand-off, the person's
// Tab): a reader hears it once, as its latest focus-in says.
TEST_F(FocusLandingTest, AControlGivenTheKeyboardTwiceInOneChangeIsHeardOnce) {
  enum class Way { HandOff, Code, Tab };
  struct Row {
    const char* name;
    Way firstTime;
    Way secondTime;
  };
  const std::vector<Row> rows = {
      {"handed off, then given by code", Way::HandOff, Way::Code},
      {"given by code, then handed off", Way::Code, Way::HandOff},
      {"handed off, then the person's Tab", Way::HandOff, Way::Tab},
  };
  const auto give = [](QQuickItem* item, Way way) {
    switch (way) {
      case Way::HandOff: FocusLanding::install().handOff(item, Qt::PopupFocusReason); break;
      case Way::Code: item->forceActiveFocus(Qt::OtherFocusReason); break;
      case Way::Tab: item->forceActiveFocus(Qt::TabFocusReason); break;
    }
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view.root()->setProperty("paged", true);
    QQuickItem* first = findItem(view.root(), "first");
    QQuickItem* next = findItem(view.root(), "next");
    ASSERT_NE(first, nullptr);
    first->forceActiveFocus(Qt::TabFocusReason);
    waitUntil([] { return false; }, FocusLanding::kHold + std::chrono::milliseconds(100));
    reader.clear();
    give(next, row.firstTime);
    FocusLanding::install().handOff(first, Qt::PopupFocusReason);
    give(next, row.secondTime);
    ASSERT_TRUE(next->hasActiveFocus());
    waitUntil([] { return false; }, FocusLanding::kHold + std::chrono::milliseconds(200));
    std::string told;
    for (const uitest::FocusMove& move : reader.focusMoves()) told += uitest::describeWithTeller(move) + "; ";
    ASSERT_EQ(reader.focusMoves().size(), 1u) << told;
    EXPECT_EQ(reader.focusMoves().front().object, next) << told;
  }
}

// The keyboard resting on what a reader could not name: a bare item under the window's nameless
// root (as the keyboard goes back to the window's page after a menu opened by the pointer closes on
// the entry clicked, before the entry's dialog takes it). Qt tells of the nearest holder with an
// accessible side of its own (the nameless root: a filler); once the keyboard has rested a reader
// hears the nearest named holder (the page's pane) or nothing, never a nameless object.
constexpr const char* kNamelessScene = R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 400; height: 300
    Accessible.role: Accessible.Client
    Item { objectName: "bare"; width: 100; height: 40 }
    Item {
        y: 60; width: 400; height: 200
        Accessible.role: Accessible.Pane
        Accessible.name: "Step"
        Item { objectName: "inPane"; width: 100; height: 40 }
    }
    Button { objectName: "next"; text: "Next"; y: 260 }
}
)";

TEST(FocusLandingNamelessTest, TheKeyboardRestingWhereNoNameIsToldIsHeardOnItsNearestNamedHolderOrNotAtAll) {
  struct Row {
    const char* name;
    const char* rests;  // the item the keyboard rests on
    const char* heard;  // the name a reader hears once it has rested, or null for nothing
  };
  const std::vector<Row> rows = {
      {"a bare item under the window's nameless root", "bare", nullptr},
      {"a bare item in a named pane", "inPane", "Step"},
  };
  FocusLanding::install();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uitest::QmlView view;
    uitest::ScreenReader reader;
    ASSERT_TRUE(view.loadText(kNamelessScene)) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    findItem(view.root(), "next")->forceActiveFocus(Qt::TabFocusReason);
    uitest::nextMainTurns();
    QQuickItem* rests = findItem(view.root(), row.rests);
    ASSERT_NE(rests, nullptr);
    QSignalSpy landed(&FocusLanding::install(), &FocusLanding::landing);
    reader.clear();
    rests->forceActiveFocus(Qt::OtherFocusReason);
    // Told once it has rested: the landing is the rule's word that the hold is over.
    ASSERT_TRUE(waitUntil([&] { return landed.count() > 0; }, FocusLanding::kHold * 4)) << "never landed";
    uitest::nextMainTurns();
    ASSERT_TRUE(rests->hasActiveFocus());
    std::string heard;
    for (const uitest::FocusMove& move : reader.focusMoves()) heard += uitest::describe(move) + "; ";
    for (const uitest::FocusMove& move : reader.focusMoves()) {
      EXPECT_FALSE(move.focused.name.isEmpty()) << "a nameless object heard focused: " << heard;
    }
    if (row.heard == nullptr) {
      EXPECT_TRUE(reader.focusMoves().empty()) << heard;
    } else {
      ASSERT_EQ(reader.focusMoves().size(), 1u) << heard;
      EXPECT_EQ(reader.focusMoves().front().focused.name, QString::fromLatin1(row.heard)) << heard;
    }
  }
}

// A sheet whose page is replaced in place (a step's next screen in the same page), the keyboard on
// the old screen's control: it falls on a container, and the sheet's rule gives it on. A reader
// hears one focus move, on the new screen's control, as soon as it is there: the page's own first
// focus (a field) at once, a control the screen's view model makes a moment later once it comes,
// and the page's own Back when it is the sheet's first stop (a settings page with no back row of
// the sheet's) at once too. A control its page disables while it works (an address field as its
// invite is made) lets the keyboard go too: the page's Back it rests on meanwhile is not heard,
// only the next screen's control once it comes.
constexpr const char* kSheetScene = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
    id: root
    width: 400; height: 400
    property int screen: 0
    property bool ready: true
    property bool sheetBack: true
    property bool busy: false
    Accessible.role: Accessible.Client
    Popup {
        objectName: "sheet"
        modal: true
        focus: true
        width: 380; height: 380
        closePolicy: Popup.NoAutoClose
        contentItem: Item {
            Button { objectName: "back"; text: "Back"; visible: root.sheetBack }
            Item {
                y: 60; width: 380; height: 300
                Accessible.role: Accessible.Pane
                Accessible.name: "Step"
                Loader {
                    width: 380; height: 300
                    focus: true
                    sourceComponent: root.screen === 0 ? one : root.screen === 1 ? field
                                     : root.screen === 2 ? later : ownBack
                }
            }
        }
    }
    Component {
        id: one
        Item {
            Button { objectName: "oneBack"; text: "Back"; visible: !root.sheetBack }
            Button { y: 60; objectName: "start"; text: "Start"; enabled: !root.busy }
        }
    }
    Component {
        id: field
        Item {
            TextField {
                objectName: "name"
                width: 200
                placeholderText: "Name"
                Accessible.name: "Name"
                FocusChain.takesFirstFocus: true
            }
        }
    }
    Component { id: later; Item { Button { objectName: "continue"; text: "Continue"; visible: root.ready } } }
    Component {
        id: ownBack
        Item {
            Button { objectName: "pageBack"; text: "Back" }
            Button { y: 60; objectName: "invite"; text: "Invite someone" }
        }
    }
}
)";

TEST(FocusLandingSheetTest, TheKeyboardFallingOffAScreenLandsOnTheNextScreensControlHeardOnce) {
  struct Row {
    const char* name;
    int screen;
    bool later;  // the control comes a moment after the screen
    const char* lands;
    bool sheetBack = true;  // the sheet has a back row of its own, its first stop
    bool busy = false;      // the control is disabled as its page works, the next screen a moment later
  };
  const std::vector<Row> rows = {
      {"the page's own field", 1, false, "name"},
      {"a control that comes a moment later", 2, true, "continue"},
      {"the page's own Back, the sheet's first stop", 3, false, "pageBack", false},
      {"a control its page disables as it works, the next screen a moment later", 2, true, "continue", false, true},
  };
  FocusLanding::install();
  PopupPointerRule::install();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kSheetScene)) << view.errors().toStdString();
    view.root()->setProperty("sheetBack", row.sheetBack);
    ASSERT_TRUE(uitest::activate(view.window()));
    FocusChain::install(view.window());
    QObject* sheet = view.root()->findChild<QObject*>(QStringLiteral("sheet"));
    ASSERT_NE(sheet, nullptr);
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    QQuickItem* start = findItem(view.root(), "start");
    ASSERT_NE(start, nullptr);
    // A key of the person's in the window, as the sheet's rules follow it from there.
    QTest::keyClick(view.window(), Qt::Key_Shift);
    start->forceActiveFocus(Qt::TabFocusReason);
    waitUntil([] { return false; }, FocusLanding::kHold + std::chrono::milliseconds(100));
    uitest::ScreenReader reader;
    const auto heard = [&] {
      std::string out;
      for (const uitest::FocusMove& move : reader.focusMoves()) out += uitest::describe(move) + "; ";
      return out;
    };
    if (row.busy) {
      view.root()->setProperty("busy", true);
      QTimer::singleShot(100, view.root(), [&] { view.root()->setProperty("screen", row.screen); });
    } else {
      view.root()->setProperty("ready", !row.later);
      view.root()->setProperty("screen", row.screen);
      if (row.later) QTimer::singleShot(100, view.root(), [&] { view.root()->setProperty("ready", true); });
    }
    QQuickItem* lands = nullptr;
    const auto landed = [&] {
      lands = findItem(view.root(), row.lands);
      return lands != nullptr && lands->hasActiveFocus() && !reader.focusMoves().empty() &&
             reader.focusMoves().back().object != nullptr;
    };
    // Heard before a container's hold is over.
    const std::chrono::milliseconds comes{row.later ? 100 : 0};
    EXPECT_TRUE(waitUntil(landed, FocusLanding::kHold / 2 + comes))
        << "not heard on the new screen's control in time: " << heard();
    ASSERT_TRUE(waitUntil([&] {
      lands = findItem(view.root(), row.lands);
      return lands != nullptr && lands->hasActiveFocus();
    }))
        << "the keyboard is on "
        << (view.window()->activeFocusItem() ? view.window()->activeFocusItem()->metaObject()->className() : "nothing");
    waitUntil([] { return false; }, FocusLanding::kHold + std::chrono::milliseconds(200));
    ASSERT_EQ(reader.focusMoves().size(), 1u) << heard();
    EXPECT_EQ(reader.focusMoves().front().object, lands) << heard();
  }
}


// The keyboard goes back to what opened a window's layers as the last of them closes on a choice,
// and what was chosen takes it on a moment later: a sheet done with its work (a family ended), the
// field it goes back to given way to a card ("Set up"); a menu's entry that opens a page (a member's
// "Remove", its check box); an alert's confirm that removes the row it was opened from ("Cancel
// invite": the row in its place). A reader hears only where the keyboard rests, not the control it
// went back to first (heard 11–100 ms before).
constexpr const char* kChoiceScene = R"(
import QtQuick
import QtQuick.Controls
Item {
    id: root
    width: 600; height: 500
    property bool ended: false
    Accessible.role: Accessible.Client
    // A sheet that closes once its work is done; the field it gives the keyboard back to then
    // gives way to a card.
    TextField { objectName: "field"; width: 200; visible: !root.ended; Accessible.name: "Message" }
    Button { id: setUp; objectName: "setUp"; x: 220; text: "Set up"; visible: root.ended }
    Popup {
        id: sheet
        objectName: "sheet"
        modal: true
        x: 100; y: 100; width: 300; height: 200
        Button {
            objectName: "endFamily"; text: "End family"
            onClicked: sheetDone.start()
        }
        Timer {
            id: sheetDone; interval: 20
            onTriggered: { sheet.close(); cardComes.start() }
        }
        Timer {
            id: cardComes; interval: 30
            onTriggered: { root.ended = true; Qt.callLater(() => setUp.forceActiveFocus(Qt.OtherFocusReason)) }
        }
    }
    // A menu whose entry opens a page, and rows each with an alert whose confirm removes the row;
    // in the window's content, and in a sheet as the family's page in Settings.
    component Choices: Item {
        id: choices
        width: 500; height: 300
        property bool paged: false
        property int removing: -1
        Button { id: options; objectName: "options"; text: "Options for Sam"; onClicked: menu.open() }
        Menu {
            id: menu
            y: 40
            MenuItem { text: "Remove"; onTriggered: pageComes.start() }
        }
        Timer {
            id: pageComes; interval: 30
            onTriggered: { choices.paged = true; understand.forceActiveFocus(Qt.OtherFocusReason) }
        }
        CheckBox { id: understand; objectName: "understand"; x: 220; text: "I understand"; visible: choices.paged }
        Column {
            y: 60
            Repeater {
                model: ListModel { id: rows; ListElement { who: "Ann" } ListElement { who: "Lee" } }
                delegate: Button {
                    required property int index
                    required property string who
                    objectName: "row_" + who
                    text: "Options for " + who
                    onClicked: { choices.removing = index; alert.open() }
                }
            }
        }
        Popup {
            id: alert
            modal: true
            width: 300; height: 150
            Button {
                objectName: "confirm"; text: "Cancel invite"
                onClicked: { alert.close(); rowGoes.start() }
            }
        }
        Timer { id: rowGoes; interval: 30; onTriggered: rows.remove(choices.removing) }
    }
    Choices { objectName: "content"; y: 60 }
    Popup {
        objectName: "settings"
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        x: 20; y: 20; width: 560; height: 460
        Choices { objectName: "inSheet" }
    }
}
)";

TEST(FocusLandingChoiceTest, TheWayBackFromALayerClosedOnAChoiceIsNotHeardWhenWhatWasChosenTakesTheKeyboardOn) {
  struct Row {
    const char* name;
    const char* place;             // where the opener is: the window's content, or a sheet
    const char* opener;            // holds the keyboard, opens the layer (by Space)
    std::vector<Qt::Key> inLayer;  // the keys that choose in the layer
    const char* rests;             // where what was chosen puts the keyboard
  };
  const std::vector<Row> rows = {
      {"a sheet done with its work, the field given way to a card", "", "field", {Qt::Key_Space}, "setUp"},
      {"a menu's entry opening a page", "content", "options", {Qt::Key_Down, Qt::Key_Return}, "understand"},
      {"an alert's confirm removing its row", "content", "row_Ann", {Qt::Key_Space}, "row_Lee"},
      {"a menu's entry opening a page, in a sheet", "inSheet", "options", {Qt::Key_Down, Qt::Key_Return}, "understand"},
      {"an alert's confirm removing its row, in a sheet", "inSheet", "row_Ann", {Qt::Key_Space}, "row_Lee"},
  };
  FocusLanding::install();
  PopupPointerRule::install();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kChoiceScene)) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    FocusChain::install(view.window());
    // The window's whole tree, the overlay that holds the popups included.
    QQuickItem* top = view.window()->contentItem();
    while (top->parentItem() != nullptr) top = top->parentItem();
    if (row.place == std::string("inSheet")) {
      QObject* settings = view.root()->findChild<QObject*>(QStringLiteral("settings"));
      ASSERT_NE(settings, nullptr);
      QMetaObject::invokeMethod(settings, "open");
      ASSERT_TRUE(waitUntil([&] { return settings->property("opened").toBool(); }));
    }
    QQuickItem* place = *row.place != 0 ? findItem(top, row.place) : qobject_cast<QQuickItem*>(view.root());
    ASSERT_NE(place, nullptr);
    QQuickItem* opener = findItem(place, row.opener);
    ASSERT_NE(opener, nullptr);
    opener->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(opener->hasActiveFocus());
    // The sheet opens over the field from a shortcut; the menu and the alert from their buttons.
    if (row.opener == std::string("field")) {
      QObject* sheet = view.root()->findChild<QObject*>(QStringLiteral("sheet"));
      ASSERT_NE(sheet, nullptr);
      QTest::keyClick(view.window(), Qt::Key_Shift);
      QMetaObject::invokeMethod(sheet, "open");
    } else {
      QTest::keyClick(view.window(), Qt::Key_Space);
    }
    const auto inALayer = [&] {
      QQuickItem* focus = view.window()->activeFocusItem();
      for (QQuickItem* at = focus; at != nullptr && at != place; at = at->parentItem()) {
        if (at->inherits("QQuickPopupItem")) return true;
      }
      return false;
    };
    ASSERT_TRUE(waitUntil(inALayer)) << "the layer did not take the keyboard";
    // A sheet's or an alert's first focus, its button (a menu's entries come by Down).
    if (row.opener != std::string("options"))
      ASSERT_TRUE(waitUntil([&] { return FocusChain::isOnAControl(view.window()->activeFocusItem()); }));
    uitest::ScreenReader reader;
    const auto heard = [&] {
      std::string out;
      for (const uitest::FocusMove& move : reader.focusMoves()) out += uitest::describe(move) + "; ";
      return out;
    };
    for (Qt::Key key : row.inLayer) QTest::keyClick(view.window(), key);
    QQuickItem* rests = nullptr;
    const auto restsThere = [&] {
      rests = findItem(place, row.rests);
      return rests != nullptr && rests->hasActiveFocus() && !reader.focusMoves().empty() &&
             reader.focusMoves().back().object == rests;
    };
    ASSERT_TRUE(waitUntil(restsThere)) << "not heard where the keyboard rests: " << heard();
    // What a reader heard after the choice: the menu's entry moved to, then only where it rests.
    std::vector<std::string> outside;
    for (const uitest::FocusMove& move : reader.focusMoves()) {
      if (move.focused.role != QAccessible::MenuItem) outside.push_back(uitest::describe(move));
    }
    EXPECT_EQ(outside.size(), 1u) << heard();
  }
}

// A menu opened from its button by a click, after it was opened by the keys once and closed:
// Qt hands the keyboard from the menu's popup straight to its list, which held it the last time,
// and tells of the nearest object up the list's holders with an accessible side, the button when
// the menu is declared in it (the input bar's add button). A reader heard the button, not the
// menu that holds the keyboard. Each button's menu is heard as itself, by its name, once it has
// rested there, and the button is not heard after the click: one rule for a menu held by its
// button or declared beside it.
constexpr const char* kMenuButtonsScene = R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 400; height: 300
    Accessible.role: Accessible.Client
    Button {
        id: held
        objectName: "held"
        text: "Add attachment"
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.ButtonMenu
        onClicked: { held.forceActiveFocus(); heldMenu.open() }
        Menu {
            id: heldMenu
            objectName: "heldMenu"
            y: held.height
            MenuItem { text: "Photos…" }
            MenuItem { text: "Files…" }
        }
    }
    Button {
        id: beside
        objectName: "beside"
        x: 200
        text: "Conversation options"
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.ButtonMenu
        onClicked: besideMenu.popup(beside, 0, beside.height)
    }
    Menu {
        id: besideMenu
        objectName: "besideMenu"
        MenuItem { text: "Copy conversation" }
        MenuItem { text: "Rename" }
    }
    TextField { objectName: "field"; y: 250; width: 200 }
}
)";

TEST(FocusLandingMenuTest, AMenuOpenedByAClickIsHeardAsItselfAlsoWhenItsListHadTheKeyboardBefore) {
  struct Row {
    const char* button;
    const char* menu;
    const char* heard;
  };
  const std::vector<Row> rows = {
      {"held", "heldMenu", "Add attachment"},
      {"beside", "besideMenu", "Conversation options"},
  };
  FocusLanding::install();
  PopupPointerRule::install();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button);
    uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kMenuButtonsScene)) << view.errors().toStdString();
    MenuKeys::install(view.window());
    ASSERT_TRUE(uitest::activate(view.window()));
    QQuickItem* button = findItem(view.root(), row.button);
    QObject* menu = view.root()->findChild<QObject*>(QString::fromLatin1(row.menu));
    QQuickItem* field = findItem(view.root(), "field");
    ASSERT_TRUE(button && menu && field);
    uitest::ScreenReader reader;
    const auto heard = [&] {
      std::string out;
      for (const uitest::FocusMove& move : reader.focusMoves()) out += uitest::describe(move) + "; ";
      return out;
    };
    // By the keys: the menu's first entry takes the keyboard; Escape closes it.
    button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view.window(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
      QQuickItem* focus = view.window()->activeFocusItem();
      return focus != nullptr && focus->inherits("QQuickMenuItem");
    })) << "no entry took the keyboard";
    QTest::keyClick(view.window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    field->forceActiveFocus(Qt::MouseFocusReason);
    uitest::nextMainTurns();
    reader.clear();

    // By a click.
    uitest::click(button);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); })) << "the click opened no menu";
    ASSERT_NE(MenuKeys::menuHolding(view.window()->activeFocusItem()), nullptr) << "the menu does not hold the keyboard";
    EXPECT_TRUE(waitUntil([&] {
      for (const uitest::FocusMove& move : reader.focusMoves()) {
        if (move.focused.role == QAccessible::PopupMenu) return true;
      }
      return false;
    }, FocusLanding::kHold * 4)) << "the menu was never heard: " << heard();
    uitest::nextMainTurns();
    ASSERT_FALSE(reader.focusMoves().empty());
    const uitest::FocusMove& last = reader.focusMoves().back();
    EXPECT_EQ(last.focused.role, QAccessible::PopupMenu) << heard();
    EXPECT_EQ(last.focused.name, QString::fromUtf8(row.heard)) << heard();
    for (const uitest::FocusMove& move : reader.focusMoves()) {
      EXPECT_NE(move.object, button) << "the button was heard: " << heard();
    }
    QTest::keyClick(view.window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
  }
}

}  // namespace
}  // namespace platform
