#include "platform/qt/quick/focus_chain.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/testing/ui_testing.hpp"

namespace platform::focus_chain_test {
namespace {

using uitest::findItem;
using uitest::waitUntil;

// A window as the application's are: buttons in a row; a list (one stop); a scrolling form
// whose rows run far below its bottom edge, under a pinned header (its top margin), and end in a
// row holding a switch above its description, to be shown whole; a card that
// covers the lower part of a column of buttons; a button clipped away by a holder that does not
// scroll; a hidden and a disabled button; and a modal sheet with two buttons.
constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
    id: root
    width: 800
    height: 600
    Row {
        Button { objectName: "first"; text: "First"; width: 80; height: 30 }
        ListView {
            objectName: "list"; width: 100; height: 60; activeFocusOnTab: true; model: 3
            delegate: Button { text: "Row " + index; width: 100; height: 20 }
        }
        Button { objectName: "hidden"; visible: false; width: 80; height: 30 }
        Button { objectName: "disabled"; enabled: false; width: 80; height: 30 }
        Item {
            width: 80; height: 30; clip: true
            Button { objectName: "clippedAway"; y: 40; width: 80; height: 30 }
        }
    }
    Flickable {
        objectName: "form"; x: 0; y: 100; width: 300; height: 200; clip: true
        topMargin: 40
        contentHeight: rows.height
        Column {
            id: rows
            Repeater {
                model: 12
                Button { objectName: "formRow" + index; text: "Row " + index; width: 300; height: 40 }
            }
            Item {
                objectName: "toggleRow"; width: 300; height: 100
                FocusChain.shownWhole: true
                Button { objectName: "rowSwitch"; x: 240; y: 10; width: 50; height: 30 }
                Text { y: 50; height: 50; text: "What the switch does, on two lines" }
            }
        }
    }
    Column {
        x: 400; y: 100
        Button { objectName: "aboveTheCard"; width: 100; height: 40 }
        Button { objectName: "underTheCard"; width: 100; height: 40 }
    }
    Rectangle {
        objectName: "card"; x: 380; y: 140; width: 300; height: 300; color: "white"
        FocusChain.covers: true
        Button { objectName: "onTheCard"; x: 20; y: 200; width: 100; height: 40 }
    }
    Popup {
        objectName: "sheet"; modal: true; x: 200; y: 200; width: 300; height: 200
        Column {
            Button { objectName: "sheetOne"; width: 100; height: 40 }
            Button { objectName: "sheetTwo"; width: 100; height: 40 }
        }
    }
}
)";

class FocusChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view.loadText(kScene)) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    FocusChain::install(view.window());
  }
  QQuickItem* item(const char* name) const { return findItem(view.root(), QString::fromLatin1(name)); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (QQuickItem* stop : FocusChain::stops(view.window())) out.push_back(stop->objectName().toStdString());
    return out;
  }
  // The named item the focus is on or in (a list's current row is the list's).
  std::string focusedName() const {
    for (QQuickItem* at = view.window()->activeFocusItem(); at != nullptr; at = at->parentItem()) {
      if (!at->objectName().isEmpty()) return at->objectName().toStdString();
    }
    return "";
  }

  uitest::QmlView view;
};

TEST_F(FocusChainTest, TheLoopHoldsWhatAPersonCanReachOnceAndShiftTabIsItsReverse) {
  std::vector<std::string> expected{"first", "list"};
  for (int row = 0; row < 12; ++row) expected.push_back("formRow" + std::to_string(row));
  expected.insert(expected.end(), {"rowSwitch", "aboveTheCard", "onTheCard"});
  EXPECT_EQ(names(), expected);

  std::vector<std::string> tabs;
  for (std::size_t press = 0; press < expected.size(); ++press) {
    QTest::keyClick(view.window(), Qt::Key_Tab);
    tabs.push_back(focusedName());
  }
  EXPECT_EQ(tabs, expected);
  // Round again, and back by Shift+Tab (Back Tab, and Shift+Tab as some keyboards send it).
  QTest::keyClick(view.window(), Qt::Key_Tab);
  EXPECT_EQ(focusedName(), "first");
  QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusedName(), "onTheCard");
  QTest::keyClick(view.window(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(focusedName(), "aboveTheCard");
  // Ctrl+Tab goes on as Tab does.
  QTest::keyClick(view.window(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(focusedName(), "onTheCard");
}

TEST_F(FocusChainTest, TheRowReachedScrollsIntoViewBelowThePinnedHeader) {
  QQuickItem* form = item("form");
  item("formRow1")->forceActiveFocus();
  const qreal start = form->property("contentY").toReal();
  for (int row = 2; row <= 9; ++row) {
    SCOPED_TRACE(row);
    QTest::keyClick(view.window(), Qt::Key_Tab);
    QQuickItem* reached = item(("formRow" + std::to_string(row)).c_str());
    ASSERT_TRUE(reached->hasActiveFocus());
    const QRectF at = reached->mapRectToItem(form, QRectF(0, 0, reached->width(), reached->height()));
    // With room for the ring around it.
    EXPECT_GE(at.top(), 40 + FocusChain::kRevealMargin - 0.5) << "under the header";
    EXPECT_LE(at.bottom(), form->height() - FocusChain::kRevealMargin + 0.5) << "its ring below the bottom edge";
  }
  EXPECT_GT(form->property("contentY").toReal(), start);
  // Back up to the first row: the form scrolls back to it.
  for (int row = 8; row >= 0; --row) QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
  QQuickItem* first = item("formRow0");
  ASSERT_TRUE(first->hasActiveFocus());
  EXPECT_GE(first->mapRectToItem(form, QRectF(0, 0, 1, 1)).top(), 40 - 0.5);
  // The clip a ring may show in: the form's bounds.
  EXPECT_EQ(FocusChain::clipRect(first), QRectF(0, 100, 300, 200));
}

// A control given the keyboard by code (FocusChain::give, a control handing it on as it hides)
// shows as one reached by a key: scrolled into view below the pinned header, down and back up.
TEST_F(FocusChainTest, AControlGivenTheKeyboardByCodeScrollsIntoViewAsByAKey) {
  QQuickItem* form = item("form");
  item("formRow0")->forceActiveFocus();
  for (const char* name : {"formRow9", "formRow1"}) {
    SCOPED_TRACE(name);
    QQuickItem* given = item(name);
    FocusChain::give(given);
    ASSERT_TRUE(given->hasActiveFocus());
    const QRectF at = given->mapRectToItem(form, QRectF(0, 0, given->width(), given->height()));
    EXPECT_GE(at.top(), 40 + FocusChain::kRevealMargin - 0.5) << "under the header";
    EXPECT_LE(at.bottom(), form->height() - FocusChain::kRevealMargin + 0.5) << "its ring below the bottom edge";
  }
}

// The switch of a row shown whole brings the row's description into view with it, below the
// form's bottom edge as it was; a control alone shows with no more than its ring's room.
TEST_F(FocusChainTest, ASwitchReachedShowsItsWholeRow) {
  QQuickItem* form = item("form");
  item("formRow11")->forceActiveFocus();
  FocusChain::reveal(item("formRow11"));
  QQuickItem* row = item("toggleRow");
  ASSERT_GT(row->mapRectToItem(form, QRectF(0, 0, 1, row->height())).bottom(), form->height()) << "in view at the start";
  QTest::keyClick(view.window(), Qt::Key_Tab);
  ASSERT_TRUE(item("rowSwitch")->hasActiveFocus());
  const QRectF at = row->mapRectToItem(form, QRectF(0, 0, row->width(), row->height()));
  EXPECT_GE(at.top(), 40 - 0.5) << "under the header";
  EXPECT_LE(at.bottom(), form->height() + 0.5) << "the description below the bottom edge";
}

// A list that leads into the card: the card's stops come right after the list, Tab goes from the
// list into the card and on after it where the loop went on from the list; Shift+Tab back.
TEST_F(FocusChainTest, AStopThatLeadsIntoAPartIsFollowedByItsStopsBothWays) {
  auto* attached = qobject_cast<FocusChainAttached*>(qmlAttachedPropertiesObject<FocusChain>(item("list"), true));
  ASSERT_NE(attached, nullptr);
  attached->setLeadsInto(item("card"));
  std::vector<std::string> expected{"first", "list", "onTheCard"};
  for (int row = 0; row < 12; ++row) expected.push_back("formRow" + std::to_string(row));
  expected.insert(expected.end(), {"rowSwitch", "aboveTheCard"});
  EXPECT_EQ(names(), expected);
  item("list")->forceActiveFocus();
  QTest::keyClick(view.window(), Qt::Key_Tab);
  EXPECT_EQ(focusedName(), "onTheCard");
  QTest::keyClick(view.window(), Qt::Key_Tab);
  EXPECT_EQ(focusedName(), "formRow0");
  QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusedName(), "onTheCard");
  QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusedName(), "list");
  // The part without stops (hidden): the loop is as before.
  item("card")->setVisible(false);
  QTest::keyClick(view.window(), Qt::Key_Tab);
  EXPECT_EQ(focusedName(), "formRow0");
}

// A control that hid while it held the keyboard (a mascot moving on to a new reply) keeps it, off
// the loop: Tab and Shift+Tab go on from where it stood, though it stands in a part a list leads
// into and a stop after that list in the window's order comes after the part in the loop (they
// went to that stop, "Search chats" beside the conversation, or round past it).
TEST(FocusChainOffTheLoop, FromAControlThatHidWithTheKeyboardTheKeysGoOnFromWhereItStood) {
  struct Row {
    const char* key;
    bool forward;
    const char* reached;
  };
  for (const Row& row : {Row{"Tab", true, "afterIt"}, Row{"Shift+Tab", false, "beforeIt"}}) {
    SCOPED_TRACE(row.key);
    uitest::QmlView view;
    ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
    width: 800
    height: 600
    Column {
        Button { objectName: "top"; width: 80; height: 30 }
        ListView {
            objectName: "list"; width: 100; height: 60; activeFocusOnTab: true; model: 3
            delegate: Button { text: "Row " + index; width: 100; height: 20 }
            FocusChain.leadsInto: part
        }
        Button { objectName: "search"; width: 80; height: 30 }
    }
    Column {
        id: part
        x: 200
        Button { objectName: "beforeIt"; width: 80; height: 30 }
        Button { objectName: "hides"; width: 80; height: 30 }
        Button { objectName: "afterIt"; width: 80; height: 30 }
    }
}
)")) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    FocusChain::install(view.window());
    std::vector<std::string> loop;
    for (QQuickItem* stop : FocusChain::stops(view.window())) loop.push_back(stop->objectName().toStdString());
    ASSERT_EQ(loop, (std::vector<std::string>{"top", "list", "beforeIt", "hides", "afterIt", "search"}));
    QQuickItem* hides = findItem(view.root(), QStringLiteral("hides"));
    hides->forceActiveFocus(Qt::TabFocusReason);
    hides->setVisible(false);
    ASSERT_TRUE(hides->hasActiveFocus()) << "the hidden control let the keyboard go";
    if (row.forward)
      QTest::keyClick(view.window(), Qt::Key_Tab);
    else
      QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    QQuickItem* focus = view.window()->activeFocusItem();
    EXPECT_EQ(focus != nullptr ? focus->objectName().toStdString() : "", row.reached);
  }
}

TEST_F(FocusChainTest, AnOpenSheetHoldsTheLoopAndNothingBeneathTakesTheFocus) {
  auto* sheet = view.root()->findChild<QObject*>(QStringLiteral("sheet"));
  ASSERT_NE(sheet, nullptr);
  item("first")->forceActiveFocus();
  QMetaObject::invokeMethod(sheet, "open");
  ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
  EXPECT_EQ(names(), (std::vector<std::string>{"sheetOne", "sheetTwo"}));
  std::vector<std::string> tabs;
  for (int press = 0; press < 4; ++press) {
    QTest::keyClick(view.window(), Qt::Key_Tab);
    tabs.push_back(focusedName());
  }
  EXPECT_EQ(tabs, (std::vector<std::string>{"sheetOne", "sheetTwo", "sheetOne", "sheetTwo"}));
  QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusedName(), "sheetOne");
  QTest::keyClick(view.window(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusedName(), "sheetTwo");
}

// What leaves the loop and where a ring may show, by where a control stands: any part of it under
// a covering card leaves it out (even with its middle above the card, as "partlyUnder"'s is); the
// clip a ring may show in is cut by the sheet and the scrolling views that hold the control, not
// by a group that clips its rounded corners.
TEST(FocusChainPlaces, APartUnderACoverLeavesTheLoopAndOnlyLayersAndScrollingViewsCutTheClip) {
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
    width: 800
    height: 600
    Button { objectName: "clear"; x: 400; y: 20; width: 100; height: 40 }
    Button { objectName: "touching"; x: 520; y: 60; width: 100; height: 40 }
    Button { objectName: "partlyUnder"; x: 400; y: 75; width: 100; height: 40 }
    Rectangle {
        x: 380; y: 100; width: 300; height: 300; color: "white"
        FocusChain.covers: true
    }
    Flickable {
        x: 20; y: 20; width: 300; height: 400; clip: true
        contentHeight: 800
        Rectangle {
            x: 16; y: 16; width: 268; height: 100; radius: 16; clip: true
            Button { objectName: "inAGroup"; width: 268; height: 50 }
        }
    }
    Popup {
        objectName: "sheet"; x: 100; y: 100; width: 300; height: 200
        Item {
            anchors.fill: parent
            clip: true
            Button { objectName: "inTheSheet"; width: 100; height: 40 }
        }
    }
}
)")) << view.errors().toStdString();
  ASSERT_TRUE(uitest::activate(view.window()));
  const auto item = [&](const char* name) { return findItem(view.root(), QString::fromLatin1(name)); };
  struct Row {
    const char* name;
    bool covered;
  };
  for (const Row& row : {Row{"clear", false}, Row{"touching", false}, Row{"partlyUnder", true}, Row{"inAGroup", false}}) {
    EXPECT_EQ(FocusChain::isCovered(item(row.name)), row.covered) << row.name;
  }
  // The group's rounded clip does not cut it: the scrolling view's bounds do.
  EXPECT_EQ(FocusChain::clipRect(item("inAGroup")), QRectF(20, 20, 300, 400));
  auto* sheet = view.root()->findChild<QObject*>(QStringLiteral("sheet"));
  ASSERT_NE(sheet, nullptr);
  QMetaObject::invokeMethod(sheet, "open");
  ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
  // Inside the sheet: its own bounds, whatever clips for its looks within it.
  QQuickItem* inTheSheet = item("inTheSheet");
  ASSERT_NE(inTheSheet, nullptr);
  auto* content = sheet->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(content, nullptr);
  QQuickItem* sheetItem = content->parentItem();
  EXPECT_EQ(FocusChain::clipRect(inTheSheet), sheetItem->mapRectToScene(QRectF(0, 0, sheetItem->width(), sheetItem->height())));
}


// Rows of an item view reached by Tab as they stand on screen, whatever order the view made them
// in: a list filled from its end and scrolled back up (the rows above made last), one laid out
// from the bottom up (its first row made first, at the bottom), a grid that fills its rows, and a
// horizontal list laid out right to left. Tab from the first row shown walks them in the order
// read on screen, Shift+Tab in its reverse.
TEST(FocusChainInItemViews, RowsAreWalkedAsTheyStandOnScreen) {
  struct Case {
    const char* name;
    const char* view;   // the view's own properties
    bool acrossFirst;   // its rows read left to right first
    bool rightToLeft;
    bool scrollBack;    // filled from its end, then scrolled back up row by row
  };
  for (const Case& c : {
           Case{"scrolled back up", "ListView { cacheBuffer: 0; height: 200; width: 200", false, false, true},
           Case{"bottom to top", "ListView { verticalLayoutDirection: ListView.BottomToTop; height: 200; width: 200",
                false, false, false},
           Case{"a grid", "GridView { cellWidth: 100; cellHeight: 40; height: 200; width: 200; cacheBuffer: 0", false,
                false, true},
           Case{"right to left", "ListView { orientation: ListView.Horizontal; layoutDirection: Qt.RightToLeft; "
                                 "height: 40; width: 400",
                true, true, false},
       }) {
    SCOPED_TRACE(c.name);
    uitest::QmlView view;
    const QByteArray qml = QByteArray(R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 800
    height: 600
    )") + c.view + R"(
        objectName: "view"
        clip: true
        currentIndex: -1
        model: 40
        delegate: Button { objectName: "row" + index; text: "Row " + index; width: 100; height: 40 }
    }
}
)";
    ASSERT_TRUE(view.loadText(qml)) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    FocusChain::install(view.window());
    QQuickItem* list = findItem(view.root(), QStringLiteral("view"));
    ASSERT_NE(list, nullptr);
    if (c.scrollBack) {
      QMetaObject::invokeMethod(list, "positionViewAtEnd");
      const qreal end = list->property("contentY").toReal();
      for (qreal y = end; y > end - 300; y -= 20) {
        list->setProperty("contentY", y);
        uitest::nextMainTurns();
      }
    }
    QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    const auto at = [&](const QQuickItem* row) {
      const QPointF p = row->mapToItem(content, QPointF(0, 0));
      const qreal x = c.rightToLeft ? -p.x() : p.x();
      return c.acrossFirst ? std::pair(x, p.y()) : std::pair(p.y(), x);
    };
    // The stops in the loop's order, and as they read on screen.
    const auto onScreen = [&] {
      std::vector<QQuickItem*> read = FocusChain::stops(view.window());
      std::stable_sort(read.begin(), read.end(), [&](QQuickItem* a, QQuickItem* b) { return at(a) < at(b); });
      return read;
    };
    const auto names = [](const std::vector<QQuickItem*>& items) {
      std::vector<std::string> out;
      for (QQuickItem* item : items) out.push_back(item->objectName().toStdString());
      return out;
    };
    ASSERT_GE(FocusChain::stops(view.window()).size(), 4u);
    EXPECT_EQ(names(FocusChain::stops(view.window())), names(onScreen()));
    // Each Tab goes to the row after the one it leaves as they stand then, each Shift+Tab to the
    // row before.
    onScreen().front()->forceActiveFocus();
    for (const bool forward : {true, false}) {
      for (int press = 0; press < 5; ++press) {
        const std::vector<QQuickItem*> read = onScreen();
        QQuickItem* from = view.window()->activeFocusItem();
        const auto left = std::find(read.begin(), read.end(), from);
        ASSERT_NE(left, read.end());
        if (forward ? left + 1 == read.end() : left == read.begin()) break;
        const std::string expected = (*(forward ? left + 1 : left - 1))->objectName().toStdString();
        const std::string leaving = from->objectName().toStdString();
        QTest::keyClick(view.window(), forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        EXPECT_EQ(view.window()->activeFocusItem()->objectName().toStdString(), expected)
            << (forward ? "Tab" : "Shift+Tab") << " from " << leaving << "; on screen: " << ::testing::PrintToString(names(read));
      }
    }
  }
}


// Rows a list has not made (beyond its cache) are in the loop in their order: Shift+Tab from the
// first row it holds goes to the row above, which the list then makes, and Tab from the last
// to the row below; past the list's first row, Shift+Tab leaves it for what stands before it;
// coming into the list from outside, Tab reaches its first row and Shift+Tab its last, made
// though the view stands far from them. A list that keeps its own scroll state (a scroller: the
// conversation, which follows its newest end) goes the same way, and hears each move as the
// person's own, where the view stands after it.
TEST(FocusChainInItemViews, RowsTheListHasNotMadeAreReachedInTheirOrder) {
  struct Case {
    const char* name;
    const char* scroller;  // the list's FocusChain.scroller, or none
  };
  for (const Case& c : {Case{"a list", ""},
                        Case{"a list with its own scroll state",
                             "FocusChain.scroller: y => { heard.push(y); contentY = originY + y }"}}) {
    SCOPED_TRACE(c.name);
    uitest::QmlView view;
    ASSERT_TRUE(view.loadText(QByteArray(R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
    width: 400
    height: 400
    Button { objectName: "before"; width: 100; height: 30 }
    ListView {
        objectName: "view"; y: 40; width: 200; height: 200; clip: true; cacheBuffer: 0; currentIndex: -1; spacing: 10
        property var heard: []
        model: 40
        delegate: Button { objectName: "row" + index; text: "Row " + index; width: 200; height: 40 }
        )") + c.scroller + R"(
    }
    Button { objectName: "after"; y: 250; width: 100; height: 30 }
}
)")) << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    FocusChain::install(view.window());
    QQuickItem* list = findItem(view.root(), QStringLiteral("view"));
    ASSERT_NE(list, nullptr);
    const auto made = [&](int index) {
      QQuickItem* row = nullptr;
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
      return row;
    };
    const auto positionAt = [&](int index, int mode) {
      QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, mode));
      uitest::nextMainTurns();
    };
    const auto focusedName = [&] { return view.window()->activeFocusItem()->objectName().toStdString(); };
    const auto presses = [&](bool forward, int count) {
      std::vector<std::string> met;
      for (int press = 0; press < count; ++press) {
        QTest::keyClick(view.window(), forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        met.push_back(focusedName());
      }
      return met;
    };
    // Where the view stands, as its scroller hears it (the geometry's offset).
    const auto offset = [&] { return list->property("contentY").toReal() - list->property("originY").toReal(); };
    // A list with a scroller hears where the keys took its view, as the view stands.
    const auto toldWhereItStands = [&](qreal from) {
      if (*c.scroller == 0 || offset() == from) return ::testing::AssertionSuccess();
      const QVariantList heard = list->property("heard").toList();
      if (!heard.isEmpty() && heard.back().toReal() == offset()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "the view moved from " << from << " to " << offset() << ", its scroller heard "
                                           << (heard.isEmpty() ? std::string("nothing") : std::to_string(heard.back().toReal()));
    };
    positionAt(20, 1 /* Beginning */);
    ASSERT_EQ(made(15), nullptr) << "the list holds rows far above its view";
    made(20)->forceActiveFocus();
    qreal from = offset();
    EXPECT_EQ(presses(false, 6), (std::vector<std::string>{"row19", "row18", "row17", "row16", "row15", "row14"}));
    EXPECT_TRUE(toldWhereItStands(from));
    positionAt(35, 2 /* End */);
    made(35)->forceActiveFocus();
    EXPECT_EQ(presses(true, 5), (std::vector<std::string>{"row36", "row37", "row38", "row39", "after"}));
    // From the list's first row, back to what stands before it.
    positionAt(0, 1);
    made(0)->forceActiveFocus();
    EXPECT_EQ(presses(false, 1), std::vector<std::string>{"before"});
    // Into the list from before it and after it, the view far from the row reached.
    for (const int at : {0, 20, 39}) {
      SCOPED_TRACE("the view at row " + std::to_string(at));
      positionAt(at, 1);
      findItem(view.root(), QStringLiteral("before"))->forceActiveFocus();
      from = offset();
      EXPECT_EQ(presses(true, 2), (std::vector<std::string>{"row0", "row1"}));
      EXPECT_TRUE(toldWhereItStands(from));
      positionAt(at, 1);
      findItem(view.root(), QStringLiteral("after"))->forceActiveFocus();
      from = offset();
      EXPECT_EQ(presses(false, 2), (std::vector<std::string>{"row39", "row38"}));
      EXPECT_TRUE(toldWhereItStands(from));
    }
  }
}

}  // namespace
}  // namespace platform::focus_chain_test
