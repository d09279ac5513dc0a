// The window's keyboard-focus mark: the control Tab or Shift+Tab reaches shows the accent ring
// around it, a text field shows none (its caret and ring are its own), a list clicked into is
// ringed on its current row from the first key that moves it, the pointer pressed anywhere takes
// the ring away, and the button holding the keyboard acts on Return as on Space, ringed or not.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::keyboard_focus_mark_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

constexpr const char* kControls = R"(
import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.DesignKit
Item {
  width: 600; height: 400
  property int circleActions: 0
  property int prominentActions: 0
  Environment.theme: AppTheme.theme
  Column {
    spacing: 12
    TextInput { objectName: "field"; width: 300; placeholder: "Name" }
    MacCircleIconButton { objectName: "circle"; icon: "ic_search"; title: "Close"; onAction: parent.parent.circleActions += 1 }
    ProminentButton { objectName: "prominent"; width: 300; title: "Continue"; onAction: parent.parent.prominentActions += 1 }
  }
  MacKeyboardFocusMark { }
}
)";

class KeyboardFocusMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view.loadText(kControls)) << view.errors().toStdString();
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    ring = findItem(view.window(), QStringLiteral("keyboardFocusRing"));
  }
  QQuickItem* focused() const { return view.window()->activeFocusItem(); }
  // The ring shows around `item`, drawn where it is: on its edge, or inset from it by at most
  // the ring's width where the ring would run off the window (the controls stand at its left).
  bool ringsAround(QQuickItem* item) const {
    if (ring == nullptr || item == nullptr || !ring->isVisible()) return false;
    const QRectF drawn = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    const QRectF wanted = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return wanted.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn) && drawn.adjusted(-3.5, -3.5, 3.5, 3.5).contains(wanted);
  }
  bool ringShown() const { return ring != nullptr && ring->isVisible(); }
  int count(const char* name) const { return view.root()->property(name).toInt(); }

  QmlView view;
  QQuickItem* ring = nullptr;
};

TEST_F(KeyboardFocusMarkTest, TheControlTabReachesIsRingedAndActsOnReturnAndSpace) {
  ASSERT_NE(ring, nullptr) << "the window has no focus mark";
  QQuickWindow* window = view.window();
  QQuickItem* field = findItem(view.root(), QStringLiteral("inputField"));
  ASSERT_NE(field, nullptr);
  platform::uitest::click(field);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  EXPECT_FALSE(ringShown()) << "a field clicked into is ringed";

  // Tab: the circle button, ringed where it is; Return and Space each act once.
  QTest::keyClick(window, Qt::Key_Tab);
  QQuickItem* circle = findItem(view.root(), QStringLiteral("macCircleIconButtonControl"));
  ASSERT_TRUE(waitUntil([&] { return focused() == circle; })) << "Tab did not reach the circle button";
  EXPECT_TRUE(waitUntil([&] { return ringsAround(circle); })) << "the button the keyboard reached shows no mark";
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return count("circleActions") == 1; })) << "Return did nothing";
  QTest::keyClick(window, Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return count("circleActions") == 2; })) << "Space did nothing";
  QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(waitUntil([&] { return count("circleActions") == 3; })) << "Enter did nothing";

  // Tab on: the prominent button, and the mark with it; Shift+Tab back.
  QTest::keyClick(window, Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return focused() != circle && focused() != nullptr; }));
  QQuickItem* prominent = focused();
  EXPECT_TRUE(waitUntil([&] { return ringsAround(prominent); })) << "the mark did not follow";
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return count("prominentActions") == 1; }));
  QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(waitUntil([&] { return focused() == circle; }));
  EXPECT_TRUE(waitUntil([&] { return ringsAround(circle); }));

  // A press of the pointer elsewhere takes the mark away; the keyboard stays on the button, which
  // acts on Return as on Space, the key bringing its ring back.
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(590, 390));
  EXPECT_TRUE(waitUntil([&] { return !ringShown(); })) << "the mark stayed after a click";
  ASSERT_EQ(focused(), circle);
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return count("circleActions") == 4; })) << "Return did nothing after a click elsewhere";
  EXPECT_TRUE(waitUntil([&] { return ringsAround(circle); })) << "Return did not ring the button";

  // Back into the field by Shift+Tab: no mark, the field shows its own.
  platform::uitest::click(circle);
  QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  EXPECT_FALSE(ringShown());
}

// As this desktop shows the focus once keys are in use: a control a rule gives the keyboard to
// (a page made anew after Return gives its first control the keyboard; no Tab) while a key was
// the window's last input is ringed and acts on Return; after a press of the pointer it is not.
TEST_F(KeyboardFocusMarkTest, AControlARuleGivesTheKeyboardWhileKeysAreInUseIsRingedAndActsOnReturn) {
  ASSERT_NE(ring, nullptr) << "the window has no focus mark";
  QQuickWindow* window = view.window();
  QQuickItem* circle = findItem(view.root(), QStringLiteral("macCircleIconButtonControl"));
  QQuickItem* field = findItem(view.root(), QStringLiteral("inputField"));
  ASSERT_NE(circle, nullptr);
  ASSERT_NE(field, nullptr);
  struct Row {
    const char* name;
    bool byKeys;  // a key last, else a press
  };
  int actions = count("circleActions");
  for (const Row row : {Row{"a key last", true}, Row{"a press last", false}}) {
    SCOPED_TRACE(row.name);
    field->forceActiveFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    if (row.byKeys)
      QTest::keyClick(window, Qt::Key_A);
    else
      QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(590, 390));
    circle->forceActiveFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return focused() == circle; }));
    if (row.byKeys) {
      EXPECT_TRUE(waitUntil([&] { return ringsAround(circle); }))
          << "the control the rule gave the keyboard shows no mark";
      QTest::keyClick(window, Qt::Key_Return);
      EXPECT_TRUE(waitUntil([&] { return count("circleActions") == actions + 1; })) << "Return did nothing";
      actions = count("circleActions");
    } else {
      waitUntil([] { return false; }, std::chrono::milliseconds(50));
      EXPECT_FALSE(ringShown()) << "ringed after a press";
    }
  }
}

// The button that holds the keyboard acts on Return as on Space, however it got the keyboard
// after a press (a page giving its first control the keyboard as it came after a click on the
// page before, Tab then a click elsewhere), and the key rings it; a moving key rings it and
// presses nothing. A button holding the keyboard unseen (hidden, faded out) takes neither key and
// shows no ring.
TEST_F(KeyboardFocusMarkTest, TheButtonHoldingTheKeyboardActsOnReturnAsOnSpaceAfterAPress) {
  ASSERT_NE(ring, nullptr) << "the window has no focus mark";
  QQuickWindow* window = view.window();
  QQuickItem* circle = findItem(view.root(), QStringLiteral("macCircleIconButtonControl"));
  QQuickItem* field = findItem(view.root(), QStringLiteral("inputField"));
  ASSERT_NE(circle, nullptr);
  ASSERT_NE(field, nullptr);
  enum class Given { ByTheRule, ByTab };
  enum class Seen { Shown, Hidden, FadedOut };
  struct Row {
    const char* name;
    Given given;  // how the button got the keyboard, a press elsewhere after it or before it
    Seen seen;
    std::vector<Qt::Key> keys;  // pressed one after the other
    int acts;                   // what the keys did to the button
  };
  const Row rows[] = {
      {"given by the rule after a press, Return", Given::ByTheRule, Seen::Shown, {Qt::Key_Return}, 1},
      {"given by the rule after a press, Space", Given::ByTheRule, Seen::Shown, {Qt::Key_Space}, 1},
      {"reached by Tab, then a press elsewhere, Enter", Given::ByTab, Seen::Shown, {Qt::Key_Enter}, 1},
      {"given by the rule after a press, Down", Given::ByTheRule, Seen::Shown, {Qt::Key_Down}, 0},
      {"hidden, Return and Space", Given::ByTheRule, Seen::Hidden, {Qt::Key_Return, Qt::Key_Space}, 0},
      {"faded out, Space and Return", Given::ByTab, Seen::FadedOut, {Qt::Key_Space, Qt::Key_Return}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    circle->setVisible(true);
    circle->setOpacity(1);
    field->forceActiveFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    if (row.given == Given::ByTheRule) {
      QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(590, 390));
      circle->forceActiveFocus(Qt::OtherFocusReason);
    } else {
      QTest::keyClick(window, Qt::Key_Tab);
      ASSERT_TRUE(waitUntil([&] { return focused() == circle; })) << "Tab did not reach the button";
      QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(590, 390));
    }
    ASSERT_TRUE(waitUntil([&] { return focused() == circle && !ringShown(); }))
        << "not on the button unringed after the press";
    if (row.seen == Seen::Hidden) circle->setVisible(false);
    if (row.seen == Seen::FadedOut) circle->setOpacity(0);
    ASSERT_EQ(focused(), circle) << "the keyboard left the unseen button";
    const int before = count("circleActions");
    for (const Qt::Key key : row.keys)
      QTest::keyClick(window, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    if (row.acts > 0) EXPECT_TRUE(waitUntil([&] { return count("circleActions") == before + row.acts; }));
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(count("circleActions"), before + row.acts);
    if (row.seen == Seen::Shown)
      EXPECT_TRUE(ringsAround(circle)) << "the key did not ring the button";
    else
      EXPECT_FALSE(ringShown()) << "an unseen button is ringed";
  }
  circle->setVisible(true);
  circle->setOpacity(1);
}


// A list that keeps the keyboard itself and tells its current row (as the sidebar's): a click
// gives it the keyboard, its arrows, Home and End move its current row. A text field beside it.
constexpr const char* kList = R"(
import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit
Item {
  width: 600; height: 400
  Environment.theme: AppTheme.theme
  TextInput { objectName: "field"; x: 320; y: 20; width: 200; placeholder: "Name" }
  FocusScope {
    id: list; objectName: "list"
    x: 20; y: 20; width: 240; height: 200
    activeFocusOnTab: true
    AccessibleFocus.tellsRows: true
    property int current: 0
    Keys.onPressed: (event) => {
      if (event.key === Qt.Key_Down) list.current = Math.min(list.current + 1, 4)
      else if (event.key === Qt.Key_Up) list.current = Math.max(list.current - 1, 0)
      else if (event.key === Qt.Key_Home) list.current = 0
      else if (event.key === Qt.Key_End) list.current = 4
      else return
      event.accepted = true
    }
    Column {
      Repeater {
        model: 5
        delegate: Rectangle {
          required property int index
          objectName: "row" + index
          width: 240; height: 36; radius: 8
          color: "transparent"
          Accessible.role: Accessible.ListItem
          Accessible.name: "Row " + index
          AccessibleFocus.isCurrent: list.current === index && list.activeFocus
          TapHandler { onTapped: { list.current = parent.index; list.forceActiveFocus() } }
        }
      }
    }
  }
  MacKeyboardFocusMark { }
}
)";

class KeyboardFocusMarkListTest : public KeyboardFocusMarkTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view.loadText(kList)) << view.errors().toStdString();
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    ring = findItem(view.window(), QStringLiteral("keyboardFocusRing"));
  }
  QQuickItem* row(int index) const { return findItem(view.root(), QStringLiteral("row%1").arg(index)); }
};

// A list clicked into shows no ring, as this desktop's lists show none after a click; its first
// key that moves the current row rings that row, and the ring follows the row; a press takes it
// away again. A text field clicked into and moved in by the same keys shows none.
TEST_F(KeyboardFocusMarkListTest, AListClickedIntoIsRingedOnItsRowFromTheFirstKeyThatMovesIt) {
  ASSERT_NE(ring, nullptr) << "the window has no focus mark";
  QQuickWindow* window = view.window();
  QQuickItem* list = findItem(view.root(), QStringLiteral("list"));
  ASSERT_NE(list, nullptr);
  struct Key {
    const char* name;
    Qt::Key key;
    int clicked;  // the row clicked first
    int current;  // the row current after the key
  };
  for (const Key row : {Key{"Down", Qt::Key_Down, 1, 2}, Key{"Up", Qt::Key_Up, 2, 1},
                        Key{"Home", Qt::Key_Home, 3, 0}, Key{"End", Qt::Key_End, 0, 4}}) {
    SCOPED_TRACE(row.name);
    platform::uitest::click(this->row(row.clicked));
    ASSERT_TRUE(waitUntil([&] { return list->hasActiveFocus(); })) << "the click did not give the list the keyboard";
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(ringShown()) << "a list clicked into is ringed";
    QTest::keyClick(window, row.key);
    EXPECT_TRUE(waitUntil([&] { return ringsAround(this->row(row.current)); }))
        << "the row the key made current shows no ring";
    QTest::keyClick(window, Qt::Key_Up);
    const int above = std::max(row.current - 1, 0);
    EXPECT_TRUE(waitUntil([&] { return ringsAround(this->row(above)); })) << "the ring did not follow the row";
  }
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(590, 390));
  EXPECT_TRUE(waitUntil([&] { return !ringShown(); })) << "the ring stayed after a press";

  QQuickItem* field = findItem(view.root(), QStringLiteral("inputField"));
  ASSERT_NE(field, nullptr);
  platform::uitest::click(field);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  QTest::keyClick(window, Qt::Key_Left);
  QTest::keyClick(window, Qt::Key_End);
  waitUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_FALSE(ringShown()) << "a field moved in by the keys is ringed";
}

// A button that opens a layer: a menu, an alert (a modal popup with its button) or a sheet (a
// modal popup with its own Done), each closing on Escape; an empty part of the window below.
constexpr const char* kLayers = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.DesignKit
Item {
  id: root
  width: 640; height: 480
  property string kind: "menu"
  property int presses: 0
  Environment.theme: AppTheme.theme
  Button {
    id: opener; objectName: "opener"; x: 20; y: 20; width: 160; height: 30; text: "Options"
    onClicked: {
      root.presses += 1
      if (root.kind === "menu") menu.popup(opener, 0, opener.height)
      else if (root.kind === "alert") alert.open()
      else sheet.open()
    }
  }
  Menu { id: menu; objectName: "menu"; MenuItem { text: "Copy" } MenuItem { text: "Remove" } }
  Popup {
    id: alert; objectName: "alert"; modal: true; focus: true; closePolicy: Popup.CloseOnEscape
    x: 200; y: 120; width: 240; height: 120
    Button { objectName: "alertButton"; focus: true; width: 100; height: 30; text: "OK"; onClicked: alert.close() }
    // Its Return, as an alert's default button takes it before the window sees the key.
    DefaultButtonKeys { active: alert.visible; onTriggered: alert.close() }
  }
  Popup {
    id: sheet; objectName: "sheet"; modal: true; focus: true; closePolicy: Popup.CloseOnEscape
    x: 100; y: 60; width: 440; height: 300
    Column {
      TextField { objectName: "sheetField"; width: 200 }
      Button { objectName: "sheetDone"; focus: true; width: 100; height: 30; text: "Done"; onClicked: sheet.close() }
    }
    ListView {
      objectName: "sheetList"; y: 90; width: 400; height: 180; clip: true; model: 60
      boundsBehavior: Flickable.StopAtBounds
      delegate: Text { required property int index; text: "Row " + index; height: 30 }
    }
  }
  MacKeyboardFocusMark { }
}
)";

class KeyboardFocusMarkLayersTest : public KeyboardFocusMarkTest {
 protected:
  void SetUp() override {
    platform::PopupPointerRule::install();
    ASSERT_TRUE(view.loadText(kLayers)) << view.errors().toStdString();
    ASSERT_TRUE(platform::uitest::activate(view.window()));
    ring = findItem(view.window(), QStringLiteral("keyboardFocusRing"));
  }
};

// A control given the keyboard back as a layer opened from the keys closes acts on Return and
// Space however the layer closed, and is ringed once a key closed it: Escape, a choice made from
// the keys, or Escape after a press outside a modal layer (which lands on its dim). A press
// outside a menu closes it and reaches nothing; the press was the last input, so, as after any
// press, the button is not ringed until a key.
TEST_F(KeyboardFocusMarkLayersTest, TheControlGivenBackAfterALayerOpenedFromTheKeysActsOnItsKeysHoweverItClosed) {
  ASSERT_NE(ring, nullptr) << "the window has no focus mark";
  QQuickWindow* window = view.window();
  QQuickItem* opener = findItem(view.root(), QStringLiteral("opener"));
  ASSERT_NE(opener, nullptr);
  enum class Close { Escape, Choice, PressOutside };
  struct Row {
    const char* name;
    const char* layer;
    Close close;
  };
  const Row rows[] = {
      {"a menu closed by Escape", "menu", Close::Escape},
      {"a menu closed by a choice", "menu", Close::Choice},
      {"a menu closed by a press outside", "menu", Close::PressOutside},
      {"an alert closed by Escape", "alert", Close::Escape},
      {"an alert closed by its button", "alert", Close::Choice},
      {"an alert pressed outside, then closed by Escape", "alert", Close::PressOutside},
      {"a sheet closed by Escape", "sheet", Close::Escape},
      {"a sheet closed by its Done", "sheet", Close::Choice},
      {"a sheet pressed outside, then closed by Escape", "sheet", Close::PressOutside},
  };
  // Tab reaches the button, the window's one stop.
  QTest::keyClick(window, Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return focused() == opener; })) << "Tab did not reach the button";
  QObject* layerObject = nullptr;
  const auto layerOpen = [&] { return layerObject->property("opened").toBool(); };
  const auto layerGone = [&] { return !layerObject->property("visible").toBool(); };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view.root()->setProperty("kind", QString::fromLatin1(row.layer));
    layerObject = view.root()->findChild<QObject*>(QString::fromLatin1(row.layer));
    ASSERT_NE(layerObject, nullptr);
    ASSERT_TRUE(waitUntil([&] { return focused() == opener && ringsAround(opener); }));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil(layerOpen)) << "Return did not open the " << row.layer;
    ASSERT_TRUE(waitUntil([&] { return focused() != opener && focused() != nullptr; }))
        << "the " << row.layer << " did not take the keyboard";
    switch (row.close) {
      case Close::Escape:
        QTest::keyClick(window, Qt::Key_Escape);
        break;
      case Close::Choice:
        QTest::keyClick(window, Qt::Key_Space);
        break;
      case Close::PressOutside:
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(600, 450));
        if (std::string(row.layer) != "menu") {
          waitUntil([] { return false; }, std::chrono::milliseconds(50));
          ASSERT_TRUE(layerOpen()) << "a press outside closed a modal layer";
          QTest::keyClick(window, Qt::Key_Escape);
        }
        break;
    }
    ASSERT_TRUE(waitUntil(layerGone)) << "the " << row.layer << " stayed open";
    ASSERT_TRUE(waitUntil([&] { return focused() == opener; }))
        << "the keyboard is not back on the button but on "
        << (focused() != nullptr ? focused()->metaObject()->className() : "nothing");
    if (row.close == Close::PressOutside && std::string(row.layer) == "menu") {
      // The press was the last input: as after any press, no mark until a key; Return and Space
      // act all the same.
      waitUntil([] { return false; }, std::chrono::milliseconds(50));
      EXPECT_FALSE(ringsAround(opener)) << "ringed though a press closed the menu";
    } else {
      EXPECT_TRUE(waitUntil([&] { return ringsAround(opener); })) << "the button given the keyboard back shows no mark";
    }
    const int before = count("presses");
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return count("presses") == before + 1; })) << "Return did nothing";
    if (waitUntil(layerOpen)) {
      QTest::keyClick(window, Qt::Key_Escape);
      ASSERT_TRUE(waitUntil(layerGone));
      ASSERT_TRUE(waitUntil([&] { return focused() == opener; }));
    }
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return count("presses") == before + 2; })) << "Space did nothing";
    if (waitUntil(layerOpen)) {
      QTest::keyClick(window, Qt::Key_Escape);
      ASSERT_TRUE(waitUntil(layerGone));
    }
  }
}

// The wheel scrolls a list in a modal sheet while one of the sheet's controls is ringed, as it does
// with no ring: the ring lies over the sheet and takes no part in where the pointer's turn goes.
TEST_F(KeyboardFocusMarkLayersTest, TheWheelScrollsAListInASheetWhoseControlIsRinged) {
  QQuickWindow* window = view.window();
  view.root()->setProperty("kind", QStringLiteral("sheet"));
  QQuickItem* opener = findItem(view.root(), QStringLiteral("opener"));
  QQuickItem* done = findItem(view.root(), QStringLiteral("sheetDone"));
  ASSERT_NE(opener, nullptr);
  ASSERT_NE(done, nullptr);
  QTest::keyClick(window, Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return focused() == opener; })) << "Tab did not reach the button";
  QTest::keyClick(window, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return focused() == done && ringsAround(done); })) << "the sheet's Done is not ringed";
  QQuickItem* list = findItem(view.root(), QStringLiteral("sheetList"));
  ASSERT_NE(list, nullptr);
  const QPoint at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
  for (int turn = 0; turn < 3; ++turn) {
    QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &wheel);
  }
  EXPECT_TRUE(waitUntil([&] { return list->property("contentY").toDouble() > 0; }))
      << "the wheel did not scroll the sheet's list";
  EXPECT_TRUE(ringsAround(done)) << "the ring left Done";
}

// A menu opened from the keys starts on its first entry, also when the keys before it never
// reached the window itself: after a press on an alert's dim (which chooses nothing), the
// alert's Return is taken by its default button's keys and the Return on the button given the
// keyboard back by its ring, each before the window sees it; the menu opened on no entry, heard
// as a nameless filler.
struct OpenedAfterAPress {
  const char* name;
  Qt::Key closes;  // the key that closes the alert after the press on its dim
  Qt::Key opens;   // the key on the button given the keyboard back
};

class MenuAfterAlertTest : public KeyboardFocusMarkLayersTest, public ::testing::WithParamInterface<OpenedAfterAPress> {};

TEST_P(MenuAfterAlertTest, TheMenuOpenedByAKeyStartsOnItsFirstEntry) {
  const OpenedAfterAPress& row = GetParam();
  QQuickWindow* window = view.window();
  QQuickItem* opener = findItem(view.root(), QStringLiteral("opener"));
  ASSERT_NE(opener, nullptr);
  QObject* alert = view.root()->findChild<QObject*>(QStringLiteral("alert"));
  QObject* menu = view.root()->findChild<QObject*>(QStringLiteral("menu"));
  ASSERT_TRUE(alert != nullptr && menu != nullptr);
  QTest::keyClick(window, Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return focused() == opener; })) << "Tab did not reach the button";
  view.root()->setProperty("kind", QStringLiteral("alert"));
  QTest::keyClick(window, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool() && focused() != opener; }));
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(600, 450));
  QTest::keyClick(window, row.closes);
  ASSERT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); })) << "the alert stayed open";
  ASSERT_TRUE(waitUntil([&] { return focused() == opener && ringsAround(opener); })) << "the button given back is not ringed";

  view.root()->setProperty("kind", QStringLiteral("menu"));
  QTest::keyClick(window, row.opens);
  ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); })) << "the key did not open the menu";
  QQuickItem* first = nullptr;
  QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
  EXPECT_TRUE(waitUntil([&] { return focused() == first && first != nullptr; }))
      << "the menu starts on entry " << menu->property("currentIndex").toInt() << ", the keyboard on "
      << (focused() != nullptr ? focused()->metaObject()->className() : "nothing");
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuAfterAlertTest,
                         ::testing::Values(OpenedAfterAPress{"ReturnOnTheAlertThenReturn", Qt::Key_Return, Qt::Key_Return},
                                           OpenedAfterAPress{"ReturnOnTheAlertThenSpace", Qt::Key_Return, Qt::Key_Space},
                                           OpenedAfterAPress{"EscapeThenReturn", Qt::Key_Escape, Qt::Key_Return}),
                         [](const ::testing::TestParamInfo<OpenedAfterAPress>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::keyboard_focus_mark_test
