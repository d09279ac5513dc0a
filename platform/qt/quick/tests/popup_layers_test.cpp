#include "platform/qt/quick/popup_layers.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/testing/tool_tips.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace platform::popup_layers_test {
namespace {

using uitest::findItem;
using uitest::waitUntil;

// A window as the application's are: a button beneath everything that counts its clicks; a
// menu; a popover that closes on a press outside the button it belongs to; a popover holding a
// button that opens a menu of its own; a modal sheet with a button that opens a modal list of
// categories over it; a button with a tooltip that opens a menu.
constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Controls
Item {
    id: root
    width: 640
    height: 480
    property int beneathClicks: 0
    property int popoverButtonClicks: 0
    property int entryClicks: 0
    Button { objectName: "beneath"; x: 0; y: 380; width: 640; height: 100; onClicked: root.beneathClicks++ }
    Button {
        id: opener; objectName: "opener"; x: 20; y: 20; width: 80; height: 30
        ToolTip.text: "Share"
        ToolTip.visible: opener.hovered
        onClicked: openerMenu.popup(opener, 0, opener.height)
    }
    Menu { id: openerMenu; objectName: "openerMenu"; MenuItem { text: "Copy" } }
    Button {
        id: tabOnly; objectName: "tabOnly"; x: 120; y: 20; width: 80; height: 30
        focusPolicy: Qt.TabFocus
        onClicked: tabOnlyMenu.popup(tabOnly, 0, tabOnly.height)
    }
    Menu { id: tabOnlyMenu; objectName: "tabOnlyMenu"; MenuItem { text: "Rename" } }
    Button { objectName: "sheetOpener"; x: 20; y: 300; width: 60; height: 30; onClicked: sheet.open() }
    Button {
        id: hint; objectName: "hint"; x: 540; y: 20; width: 80; height: 30
        ToolTip.text: "Far from the popover"
        ToolTip.visible: hint.hovered
    }
    Menu {
        id: menu; objectName: "menu"; x: 300; y: 20
        MenuItem { objectName: "entry"; text: "Entry"; onTriggered: root.entryClicks++ }
    }
    Item {
        id: anchor; objectName: "anchor"; x: 200; y: 100; width: 40; height: 40
        Popup {
            id: popover; objectName: "popover"; modal: false; y: 40; width: 200; height: 150
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            Button {
                id: inPopover; objectName: "inPopover"; width: 100; height: 30
                onClicked: { root.popoverButtonClicks++; popoverMenu.popup(inPopover, 0, inPopover.height) }
            }
            Menu { id: popoverMenu; objectName: "popoverMenu"; MenuItem { text: "Nested" } }
        }
    }
    Popup {
        id: sheet; objectName: "sheet"; modal: true; closePolicy: Popup.CloseOnEscape
        x: 100; y: 40; width: 440; height: 320
        Button { id: filter; objectName: "filter"; width: 100; height: 30; onClicked: categories.open() }
        Button { objectName: "sheetClose"; x: 300; width: 100; height: 30; onClicked: sheet.close() }
        Menu { id: sheetMenu; objectName: "sheetMenu"; x: 200; y: 100; MenuItem { text: "Rename" } }
        Popup {
            id: categories; objectName: "categories"; modal: true; closePolicy: Popup.CloseOnEscape
            x: 20; y: 40; width: 200; height: 200
            ListView {
                objectName: "categoryList"; anchors.fill: parent; clip: true; model: 40
                boundsBehavior: Flickable.StopAtBounds
                delegate: Text { required property int index; text: "Category " + index; height: 30 }
            }
        }
    }
}
)";

class PopupLayersTest : public ::testing::Test {
 public:
  void SetUp() override {
    PopupPointerRule::install();
    (void)KeyHub::shared();
    hoverBefore_ = QGuiApplication::styleHints()->useHoverEffects();
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    ASSERT_TRUE(view_.loadText(kScene)) << view_.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view_.window()));
  }
  void TearDown() override { QGuiApplication::styleHints()->setUseHoverEffects(hoverBefore_); }

  QQuickWindow* window() const { return view_.window(); }
  QObject* object(const char* name) const { return view_.root()->findChild<QObject*>(QString::fromLatin1(name)); }
  QQuickItem* item(const char* name) const { return findItem(view_.root(), QString::fromLatin1(name)); }
  int count(const char* property) const { return view_.root()->property(property).toInt(); }
  static bool isOpen(QObject* popup) { return popup->property("opened").toBool(); }
  static bool isGone(QObject* popup) { return !popup->property("visible").toBool(); }
  void open(const char* name) {
    QObject* popup = object(name);
    QMetaObject::invokeMethod(popup, "open");
    ASSERT_TRUE(waitUntil([&] { return isOpen(popup); })) << name << " did not open";
  }
  QPoint middleOf(const char* name) const {
    QQuickItem* at = item(name);
    return at->mapToScene(QPointF(at->width() / 2, at->height() / 2)).toPoint();
  }
  void clickAt(QPoint point, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseMove(window(), point);
    QTest::mouseClick(window(), button, Qt::NoModifier, point);
  }
  // A finger put down at `point` and lifted there, as a touch screen reports it.
  void tapAt(QPoint point) {
    static QPointingDevice* const screen = QTest::createTouchDevice();
    QTest::touchEvent(window(), screen).press(0, point);
    QTest::touchEvent(window(), screen).release(0, point);
  }
  void wheelAt(QPoint point, int angle) {
    QWheelEvent wheel(point, window()->mapToGlobal(point), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window(), &wheel);
  }

  uitest::QmlView view_;
  bool hoverBefore_ = false;
};

// A press outside the open menus and popovers closes them and reaches nothing beneath, however
// it comes; the next press there is the control's again.
TEST_F(PopupLayersTest, APressOutsideAMenuOrPopoverClosesItAndReachesNothingBeneath) {
  struct Row {
    std::string name;
    std::function<void(PopupLayersTest&)> open;
    std::vector<const char*> closed;
    std::function<void(PopupLayersTest&)> press;
  };
  const auto leftClick = [](PopupLayersTest& test) { test.clickAt(test.middleOf("beneath")); };
  const std::vector<Row> rows{
      {"a menu, a left click", [](PopupLayersTest& test) { test.open("menu"); }, {"menu"}, leftClick},
      {"a menu, a right click", [](PopupLayersTest& test) { test.open("menu"); }, {"menu"},
       [](PopupLayersTest& test) { test.clickAt(test.middleOf("beneath"), Qt::RightButton); }},
      {"a popover", [](PopupLayersTest& test) { test.open("popover"); }, {"popover"}, leftClick},
      {"a menu over a popover, pressed beneath both",
       [](PopupLayersTest& test) {
         test.open("popover");
         test.clickAt(test.middleOf("inPopover"));
       },
       {"popoverMenu", "popover"}, leftClick},
      {"a menu opened by its button", [](PopupLayersTest& test) { test.clickAt(test.middleOf("opener")); },
       {"openerMenu"}, leftClick},
      {"a menu, a touch", [](PopupLayersTest& test) { test.open("menu"); }, {"menu"},
       [](PopupLayersTest& test) { test.tapAt(test.middleOf("beneath")); }},
      {"a menu over a popover, a touch beneath both",
       [](PopupLayersTest& test) {
         test.open("popover");
         test.clickAt(test.middleOf("inPopover"));
       },
       {"popoverMenu", "popover"}, [](PopupLayersTest& test) { test.tapAt(test.middleOf("beneath")); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.open(*this);
    for (const char* name : row.closed) ASSERT_TRUE(waitUntil([&] { return isOpen(object(name)); })) << name;
    const int clicksBefore = count("beneathClicks");
    row.press(*this);
    for (const char* name : row.closed) EXPECT_TRUE(waitUntil([&] { return isGone(object(name)); })) << name;
    uitest::nextMainTurns();
    EXPECT_EQ(count("beneathClicks"), clicksBefore) << "the press reached the button beneath";
    leftClick(*this);
    EXPECT_TRUE(waitUntil([&] { return count("beneathClicks") == clicksBefore + 1; }))
        << "the next press did not reach the button";
  }
}

// A menu in a sheet, then a press on a button of the sheet: the menu closes, the sheet stays, and
// its button is not pressed.
TEST_F(PopupLayersTest, APressInASheetOutsideItsMenuClosesTheMenuAlone) {
  open("sheet");
  open("sheetMenu");
  clickAt(middleOf("filter"));
  EXPECT_TRUE(waitUntil([&] { return isGone(object("sheetMenu")); }));
  uitest::nextMainTurns();
  EXPECT_TRUE(isGone(object("categories"))) << "the press that closed the menu pressed the sheet's button";
  EXPECT_TRUE(isOpen(object("sheet")));
}

// A press inside the layer is the layer's: an entry of the menu acts; a press in a popover
// outside the menu opened from it closes that menu alone and presses nothing in the popover.
TEST_F(PopupLayersTest, APressInsideALayerIsItsOwnAndOneOverItClosesAlone) {
  open("menu");
  clickAt(middleOf("entry"));
  EXPECT_TRUE(waitUntil([&] { return count("entryClicks") == 1; }));
  EXPECT_TRUE(waitUntil([&] { return isGone(object("menu")); }));

  open("popover");
  clickAt(middleOf("inPopover"));
  ASSERT_TRUE(waitUntil([&] { return isOpen(object("popoverMenu")); }));
  ASSERT_EQ(count("popoverButtonClicks"), 1);
  // Onto the popover's button again, outside its menu.
  QQuickItem* button = item("inPopover");
  const QPoint onButton = button->mapToScene(QPointF(button->width() - 4, 4)).toPoint();
  clickAt(onButton);
  EXPECT_TRUE(waitUntil([&] { return isGone(object("popoverMenu")); }));
  uitest::nextMainTurns();
  EXPECT_EQ(count("popoverButtonClicks"), 1) << "the press that closed the menu pressed the popover's button";
  EXPECT_TRUE(isOpen(object("popover")));
}

// Escape closes the topmost layer only, whether the keyboard is in it or in the layer beneath.
TEST_F(PopupLayersTest, EscapeClosesTheTopmostLayerOnly) {
  for (const bool keyboardInCategories : {false, true}) {
    SCOPED_TRACE(keyboardInCategories ? "the keyboard in the categories" : "the keyboard in the sheet");
    open("sheet");
    item("filter")->forceActiveFocus();
    clickAt(middleOf("filter"));
    ASSERT_TRUE(waitUntil([&] { return isOpen(object("categories")); }));
    if (keyboardInCategories) item("categoryList")->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return isGone(object("categories")); }));
    uitest::nextMainTurns();
    EXPECT_TRUE(isOpen(object("sheet"))) << "one Escape closed the sheet beneath too";
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return isGone(object("sheet")); })) << "a second Escape left the sheet open";
  }
}

// Closing the last layer (or one over another) gives the keyboard to the control that opened it,
// and tells that control as a keyboard's focus (for its focus mark) when a key closed it, however
// it opened and whatever was pressed in it before: a menu over the window, from a button that
// takes the keyboard on a click and from one that takes it only by Tab; a sheet over it; a modal
// list over the sheet. Closed by the pointer (a press outside that only closes it), the control
// gets the keyboard untold.
TEST_F(PopupLayersTest, TheControlALayerGivesTheKeyboardBackToIsToldWhenAKeyClosedIt) {
  enum class Close { Escape, PressOutside, SpaceOnItsButton };
  struct Row {
    const char* name;
    const char* control;  // opened it; gets the keyboard back
    const char* layer;    // opens by Space on the control, by a click on it, or by its own open() for "sheet"
    bool clickOpens = false;    // a click on the control opens it
    bool clickInside = false;   // a click inside the open layer, on nothing
    bool pressOutside = false;  // a press outside the layer (on the window's empty part) before it closes
    Close close = Close::Escape;
    bool told = true;
    const char* from = nullptr;  // has the keyboard (as after a Tab) before; none: the control
  };
  const std::vector<Row> rows = {
      {"a menu by Space, closed by Escape", "opener", "openerMenu"},
      {"a sheet opened from a key, closed by Escape", "beneath", "sheet"},
      {"a list over the sheet by Space, closed by Escape", "filter", "categories"},
      {"a menu opened by a click, closed by Escape", "opener", "openerMenu", true},
      {"a list over the sheet with a click in it, closed by Escape", "filter", "categories", false, true},
      {"a menu by Space, closed by a press outside", "opener", "openerMenu", false, false, false, Close::PressOutside,
       false},
      {"a sheet opened from a key, pressed on outside, closed by Escape", "beneath", "sheet", false, false, true},
      {"a menu opened by a click on a button a click gives no keyboard, closed by Escape", "tabOnly", "tabOnlyMenu",
       true, false, false, Close::Escape, true, "beneath"},
      {"a menu opened by a click on a button a click gives no keyboard, closed by a press outside", "tabOnly",
       "tabOnlyMenu", true, false, false, Close::PressOutside, false, "beneath"},
      {"a sheet opened by a click, closed by Space on its button", "sheetOpener", "sheet", true, false, false,
       Close::SpaceOnItsButton},
  };
  QSignalSpy told(&KeyboardReturns::shared(), &KeyboardReturns::returnedFromKeys);
  // The rule looks at the layers as the window's keyboard moves and on each frame.
  const auto frame = [&] {
    window()->update();
    ASSERT_TRUE(uitest::waitForSignal(window(), SIGNAL(afterAnimating())));
  };
  const auto toldControl = [&](QQuickItem* control) {
    return std::any_of(told.begin(), told.end(),
                       [&](const QList<QVariant>& call) { return call.value(0).value<QQuickItem*>() == control; });
  };
  const auto focusName = [&] {
    QQuickItem* focus = window()->activeFocusItem();
    return focus != nullptr ? focus->objectName().toStdString() : std::string("nothing");
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (std::string(row.layer) == "categories") open("sheet");
    QQuickItem* control = item(row.control);
    QQuickItem* from = item(row.from != nullptr ? row.from : row.control);
    from->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return from->hasActiveFocus(); }));
    frame();
    told.clear();
    QObject* layer = object(row.layer);
    if (row.clickOpens) {
      clickAt(middleOf(row.control));
    } else if (std::string(row.layer) == "sheet") {
      QMetaObject::invokeMethod(layer, "open");
    } else {
      QTest::keyClick(window(), Qt::Key_Space);
    }
    ASSERT_TRUE(waitUntil([&] { return isOpen(layer); })) << row.layer << " did not open";
    frame();
    if (row.clickInside) {
      auto* inside = layer->property("contentItem").value<QQuickItem*>();
      clickAt(inside->mapToScene(QPointF(inside->width() / 2, inside->height() - 4)).toPoint());
    }
    if (row.pressOutside || row.close == Close::PressOutside) clickAt(QPoint(620, 370));
    if (row.close == Close::SpaceOnItsButton) {
      item("sheetClose")->forceActiveFocus(Qt::TabFocusReason);
      QTest::keyClick(window(), Qt::Key_Space);
    }
    if (!isGone(layer)) QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return isGone(layer); })) << row.layer << " stayed open";
    frame();
    EXPECT_TRUE(waitUntil([&] { return control->hasActiveFocus(); }))
        << "the keyboard is not back on " << row.control << " but on " << focusName();
    if (row.told) {
      EXPECT_TRUE(waitUntil([&] { return toldControl(control); })) << "the control the keyboard is back on was not told";
    } else {
      frame();
      EXPECT_FALSE(toldControl(control)) << "told after the pointer closed it";
    }
    if (isOpen(object("sheet"))) {
      QMetaObject::invokeMethod(object("sheet"), "close");
      ASSERT_TRUE(waitUntil([&] { return isGone(object("sheet")); }));
      frame();
    }
  }
}

// The wheel scrolls a list in a modal layer over another modal layer.
TEST_F(PopupLayersTest, TheWheelScrollsAListInALayerOverAnother) {
  open("sheet");
  open("categories");
  QObject* list = object("categoryList");
  wheelAt(middleOf("categoryList"), -120);
  EXPECT_TRUE(waitUntil([&] { return list->property("contentY").toDouble() > 0; })) << "the list did not scroll";
}

// The wheel turn handed to a list of the topmost modal layer is where it was: at its point in the
// list, and at the turn's own point in the window's scene and on the screen.
TEST_F(PopupLayersTest, TheWheelHandedToAListInALayerOverAnotherKeepsItsScenePosition) {
  open("sheet");
  open("categories");
  QQuickItem* list = item("categoryList");
  struct Seen : QObject {
    std::vector<std::array<QPointF, 3>> turns;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Wheel) {
        const auto& wheel = static_cast<const QWheelEvent&>(*event);
        turns.push_back({wheel.position(), wheel.scenePosition(), wheel.globalPosition()});
      }
      return false;
    }
  } seen;
  list->installEventFilter(&seen);
  const QPoint at = middleOf("categoryList") + QPoint(7, 11);
  wheelAt(at, -120);
  list->removeEventFilter(&seen);
  ASSERT_EQ(seen.turns.size(), 1u);
  EXPECT_EQ(seen.turns[0][0], list->mapFromScene(QPointF(at)));
  EXPECT_EQ(seen.turns[0][1], QPointF(at));
  EXPECT_EQ(seen.turns[0][2], QPointF(window()->mapToGlobal(at)));
}

QObject* shownTip(QQuickWindow* window) { return uitest::shownToolTip(window); }

// A tooltip stays while a popover opens away from its control, and goes once a modal sheet
// covers the window.
TEST_F(PopupLayersTest, ATooltipStaysUnderAPopoverElsewhereAndGoesUnderASheet) {
  QTest::mouseMove(window(), middleOf("hint"));
  QObject* tip = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tip = shownTip(window())) != nullptr; })) << "no tooltip showed";
  open("popover");
  // A few frames, and a key pressed (each looks again at what the layers cover).
  QTest::keyClick(window(), Qt::Key_Shift);
  for (int frame = 0; frame < 5; ++frame) {
    window()->update();
    uitest::nextMainTurns();
  }
  EXPECT_TRUE(tip->property("visible").toBool()) << "the popover hid a tooltip it does not cover";
  open("sheet");
  EXPECT_TRUE(waitUntil([&] { return !tip->property("visible").toBool(); })) << "the tooltip stayed over the sheet";
}

// A tooltip goes once its button opened a menu over it.
TEST_F(PopupLayersTest, ATooltipGoesWhenItsButtonOpensAMenu) {
  QTest::mouseMove(window(), middleOf("opener"));
  const auto shownTip = [&] { return popup_layers_test::shownTip(window()); };
  QObject* tip = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tip = shownTip()) != nullptr; })) << "no tooltip showed";
  QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, middleOf("opener"));
  ASSERT_TRUE(waitUntil([&] { return isOpen(object("openerMenu")); }));
  EXPECT_TRUE(waitUntil([&] { return !tip->property("visible").toBool(); })) << "the tooltip stayed over the menu";
}

// The application's buttons that carry a tooltip and open a layer, each as it is built: a button
// whose tooltip is its own and which opens a menu (the chat's "Conversation options", the
// composer's "+"); a row's, a note's or a reply's "…", whose tooltip is on the square holding the
// button and followed by a hover handler; a toolbar button that opens a sheet; one that opens a
// popover. Each tooltip waits as the application's do before it shows.
constexpr const char* kOpenersScene = R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 640
    height: 480
    Button {
        id: own; objectName: "own"; x: 20; y: 20; width: 80; height: 30
        ToolTip.text: "Conversation options"; ToolTip.visible: own.hovered; ToolTip.delay: 600
        onClicked: ownMenu.popup(own, 0, own.height)
        Menu { id: ownMenu; objectName: "ownLayer"; MenuItem { text: "Rename" } }
    }
    Item {
        id: square; objectName: "square"; x: 140; y: 20; width: 28; height: 28
        ToolTip.text: "Note options"; ToolTip.visible: squareHover.hovered; ToolTip.delay: 600
        HoverHandler { id: squareHover; objectName: "squareHover" }
        Button { id: ellipsis; anchors.fill: parent; onClicked: squareMenu.popup(ellipsis, 0, ellipsis.height) }
        Menu { id: squareMenu; objectName: "squareLayer"; MenuItem { text: "Delete" } }
    }
    Button {
        id: tool; objectName: "tool"; x: 220; y: 20; width: 80; height: 30
        ToolTip.text: "Settings"; ToolTip.visible: tool.hovered; ToolTip.delay: 500
        onClicked: sheet.open()
    }
    Popup { id: sheet; objectName: "toolLayer"; modal: true; x: 100; y: 100; width: 400; height: 300 }
    Button {
        id: chip; objectName: "chip"; x: 340; y: 20; width: 80; height: 30
        ToolTip.text: "Secure chain"; ToolTip.visible: chip.hovered; ToolTip.delay: 600
        onClicked: popover.open()
        Popup {
            id: popover; objectName: "chipLayer"; y: chip.height; width: 200; height: 120
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        }
    }
}
)";

struct OpenerRow {
  const char* control;
  // What follows the pointer's hover for the tooltip (the control, or a hover handler).
  const char* hover;
  const char* layer;
  friend void PrintTo(const OpenerRow& row, std::ostream* out) { *out << row.control; }
};

class PopupLayersOpenerTest : public PopupLayersTest, public ::testing::WithParamInterface<OpenerRow> {
 public:
  void SetUp() override {
    PopupPointerRule::install();
    hoverBefore_ = QGuiApplication::styleHints()->useHoverEffects();
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    ASSERT_TRUE(openers_.loadText(kOpenersScene)) << openers_.errors().toStdString();
    ASSERT_TRUE(uitest::activate(openers_.window()));
  }
  QQuickWindow* window() const { return openers_.window(); }
  QPoint middleOf(const char* name) const {
    QQuickItem* at = findItem(openers_.root(), QString::fromLatin1(name));
    return at->mapToScene(QPointF(at->width() / 2, at->height() / 2)).toPoint();
  }
  QObject* layer(const char* name) const { return openers_.root()->findChild<QObject*>(QString::fromLatin1(name)); }

 private:
  uitest::QmlView openers_;
};

// The pointer rests on the control and a press opens its layer before the tooltip's delay has run
// out: as the delay runs out no tooltip shows (nor is told) while the layer is open. Once the
// layer closes and the pointer moves and rests on the control anew, its tooltip shows.
TEST_P(PopupLayersOpenerTest, ATooltipShowsNotWhileTheLayerItsControlOpenedIsOpen) {
  const OpenerRow& row = GetParam();
  uitest::ToolTipWatch watch;
  const QPoint at = middleOf(row.control);
  QTest::mouseMove(window(), at);
  QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at);
  QObject* opened = layer(row.layer);
  ASSERT_TRUE(waitUntil([&] { return isOpen(opened); })) << "the layer did not open";
  // The delay runs out, or the control lost the pointer's hover beneath a modal layer (which ends
  // its tooltip's delay).
  QObject* hover = layer(row.hover);
  ASSERT_NE(hover, nullptr);
  ASSERT_TRUE(waitUntil([&] { return watch.timers() > 0 || !hover->property("hovered").toBool(); }))
      << "the tooltip's delay never ran out";
  for (int frame = 0; frame < 5; ++frame) {
    window()->update();
    uitest::nextMainTurns();
  }
  EXPECT_EQ(watch.shown(), 0) << "the tooltip showed over the open layer";
  EXPECT_EQ(shownTip(window()), nullptr) << "a tooltip is shown over the open layer";
  QMetaObject::invokeMethod(opened, "close");
  ASSERT_TRUE(waitUntil([&] { return isGone(opened); }));
  QTest::mouseMove(window(), at + QPoint(2, 1));
  EXPECT_TRUE(waitUntil([&] { return shownTip(window()) != nullptr; })) << "the tooltip did not show again";
}

INSTANTIATE_TEST_SUITE_P(Openers, PopupLayersOpenerTest,
                         ::testing::Values(OpenerRow{"own", "own", "ownLayer"},
                                           OpenerRow{"square", "squareHover", "squareLayer"},
                                           OpenerRow{"tool", "tool", "toolLayer"},
                                           OpenerRow{"chip", "chip", "chipLayer"}),
                         [](const ::testing::TestParamInfo<OpenerRow>& info) {
                           return std::string(info.param.control);
                         });

// A button with a tooltip beneath Qt Quick's own file picker, as the composer's "+" and its
// Photos… picker are.
// A sheet as the application's flow sheets are: it takes the keyboard as it opens, onto a page
// holding a container that takes it first; the page may be swapped for another, and a step may
// tag its default button or hold a field that takes typing without being a stop.
constexpr const char* kSheetScene = R"(
import QtQuick
import QtQuick.Controls
import PlatformUI
Item {
    id: root
    width: 640
    height: 480
    property bool tagsDefault: false
    property bool withField: false
    property bool takesKeyboard: true
    property int page: 0
    Button { objectName: "beneath"; x: 0; y: 400; width: 100; height: 30 }
    Popup {
        id: sheet; objectName: "sheet"; modal: true; focus: root.takesKeyboard; closePolicy: Popup.CloseOnEscape
        x: 100; y: 40; width: 440; height: 320
        Loader {
            anchors.fill: parent
            focus: true
            sourceComponent: root.page === 0 ? first : root.page === 1 ? second : loading
        }
        Component {
            id: first
            FocusScope {
                objectName: "firstPage"
                focus: true
                Item { objectName: "filler"; focus: !root.withField; width: 10; height: 10 }
                Button { objectName: "back"; y: 20; width: 100; height: 30 }
                TextInput { objectName: "code"; y: 60; width: 100; height: 30; focus: root.withField; activeFocusOnTab: false }
                Button { objectName: "next"; y: 100; width: 100; height: 30; FocusChain.takesFirstFocus: root.tagsDefault }
            }
        }
        Component {
            id: second
            Item {
                objectName: "secondPage"
                Button { objectName: "done"; y: 140; width: 100; height: 30 }
            }
        }
        Component {
            id: loading
            Item {
                Item { objectName: "loading"; anchors.fill: parent; Accessible.role: Accessible.Pane; Accessible.name: "Loading" }
            }
        }
    }
}
)";

// The keyboard never rests on what is no control in a sheet: as the sheet opens on a page that
// puts it on a container, it goes to the page's default button or, untagged, its first stop; a
// field that takes typing keeps it; a page swapped in for the one that had it gives it its own
// first stop. A sheet that does not take the keyboard itself as it opens (the keys would act
// beneath it) gets it the same way. A page with no control (a loading view alone) gives it to its
// named panel, which a reader hears by its name (it stayed on the nameless loader, a "filler").
TEST_F(PopupLayersTest, TheKeyboardInASheetRestsOnAControl) {
  struct Row {
    const char* name;
    bool tagsDefault;
    bool withField;
    const char* lands;
    bool takesKeyboard = true;
  };
  const std::vector<Row> rows = {
      {"the first stop", false, false, "back"},
      {"the default button", true, false, "next"},
      {"a field that takes typing", true, true, "code"},
      {"the first stop of a sheet that leaves the keyboard beneath", false, false, "back", false},
      {"the default button of a sheet that leaves the keyboard beneath", true, false, "next", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uitest::QmlView view;
    ASSERT_TRUE(view.loadText(kSheetScene, {{"tagsDefault", row.tagsDefault},
                                            {"withField", row.withField},
                                            {"takesKeyboard", row.takesKeyboard}}))
        << view.errors().toStdString();
    ASSERT_TRUE(uitest::activate(view.window()));
    findItem(view.root(), QStringLiteral("beneath"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view.window(), Qt::Key_Shift);  // the window is followed from its first key
    QObject* sheet = view.root()->findChild<QObject*>(QStringLiteral("sheet"));
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    const auto focusedName = [&] {
      QQuickItem* focus = view.window()->activeFocusItem();
      return focus != nullptr ? focus->objectName().toStdString() : std::string("nothing");
    };
    EXPECT_TRUE(waitUntil([&] { return focusedName() == row.lands; })) << "the keyboard is on " << focusedName();
    if (row.withField) continue;
    // Another page in place of the one that had the keyboard.
    view.root()->setProperty("page", 1);
    EXPECT_TRUE(waitUntil([&] { return focusedName() == "done"; })) << "the keyboard is on " << focusedName();
    view.root()->setProperty("page", 2);
    EXPECT_TRUE(waitUntil([&] { return focusedName() == "loading"; })) << "the keyboard is on " << focusedName();
    view.root()->setProperty("page", 1);
    EXPECT_TRUE(waitUntil([&] { return focusedName() == "done"; })) << "the keyboard is on " << focusedName();
  }
}

constexpr const char* kPickerScene = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
Window {
    width: 1200
    height: 900
    visible: true
    Button {
        id: add; objectName: "add"; x: 10; y: 850; width: 40; height: 40
        ToolTip.text: "Add attachment"
        ToolTip.visible: add.hovered
    }
    FileDialog { objectName: "picker"; title: "Add Photos"; fileMode: FileDialog.OpenFiles }
}
)";

// A tooltip goes once Qt Quick's own file picker (a dialog of its own kind) opens over the
// window, and shows no more while the pointer rests on its control beneath the picker.
TEST_F(PopupLayersTest, ATooltipGoesUnderQtsOwnFilePicker) {
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(kPickerScene)) << view.errors().toStdString();
  QQuickWindow* window = view.window();
  ASSERT_TRUE(uitest::activate(window));
  QQuickItem* add = findItem(window->contentItem(), QStringLiteral("add"));
  const QPoint at = add->mapToScene(QPointF(add->width() / 2, add->height() / 2)).toPoint();
  QTest::mouseMove(window, at);
  QObject* tip = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tip = shownTip(window)) != nullptr; })) << "no tooltip showed";
  QObject* picker = view.root()->findChild<QObject*>(QStringLiteral("picker"));
  QMetaObject::invokeMethod(picker, "open");
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<PopupLayer> layers = openPopupLayers(window);
    return !layers.empty() && layers.back().popup->inherits("QQuickFileDialogImpl") &&
           layers.back().popup->property("opened").toBool();
  })) << "the picker did not open in the window";
  EXPECT_TRUE(hasModalLayer(window)) << "the picker is no modal layer";
  EXPECT_TRUE(waitUntil([&] { return !tip->property("visible").toBool(); })) << "the tooltip stayed over the picker";
  // The pointer moving on the control beneath shows it no more.
  QTest::mouseMove(window, at + QPoint(2, 0));
  for (int frame = 0; frame < 5; ++frame) {
    window->update();
    uitest::nextMainTurns();
  }
  EXPECT_EQ(shownTip(window), nullptr) << "a tooltip showed over the picker";
  QMetaObject::invokeMethod(picker, "close");
}


// Under a modal layer, Alt with a letter or a digit of any script is a mnemonic the layer drops:
// Qt names a Cyrillic, Greek or Hebrew layout's letter key by that letter (and it types it); Alt
// with what is no letter, or a letter without Alt alone, is left to the layer's field. Without a
// modal layer none is taken.
TEST_F(PopupLayersTest, AltWithALetterOfAnyScriptIsAMnemonicUnderAModalLayer) {
  struct Key {
    const char* name;
    int key;
    QString text;
    Qt::KeyboardModifiers modifiers;
    bool mnemonic;
  };
  const std::vector<Key> keys{
      {"Alt+A", Qt::Key_A, QStringLiteral("a"), Qt::AltModifier, true},
      {"Alt+7", Qt::Key_7, QStringLiteral("7"), Qt::AltModifier, true},
      {"Alt+Cyrillic ef", 0x0424, QStringLiteral("\u0444"), Qt::AltModifier, true},
      {"Alt+Shift+Cyrillic ef", 0x0424, QStringLiteral("\u0424"), Qt::AltModifier | Qt::ShiftModifier, true},
      {"Alt+Greek alpha", 0x0391, QStringLiteral("\u03B1"), Qt::AltModifier, true},
      {"Alt+Hebrew shin", 0x05E9, QStringLiteral("\u05E9"), Qt::AltModifier, true},
      {"Alt+Arabic-Indic digit", 0x0663, QStringLiteral("\u0663"), Qt::AltModifier, true},
      {"Alt+comma", Qt::Key_Comma, QStringLiteral(","), Qt::AltModifier, false},
      {"Alt+F4", Qt::Key_F4, QString(), Qt::AltModifier, false},
      {"Ctrl+Cyrillic ef", 0x0424, QString(), Qt::ControlModifier, false},
      {"Cyrillic ef", 0x0424, QStringLiteral("\u0444"), Qt::NoModifier, false},
  };
  for (const bool sheet : {false, true}) {
    SCOPED_TRACE(sheet ? "under the sheet" : "no layer");
    if (sheet) open("sheet");
    if (HasFatalFailure()) return;
    for (const Key& key : keys) {
      const QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers, key.text);
      EXPECT_EQ(isMnemonicUnderModalLayer(window(), event), sheet && key.mnemonic) << key.name;
    }
  }
}

// An application shortcut of one window (a menu entry's) acts on nothing beneath that window's
// modal layer, even with the keyboard in another window; one of the other window acts there, and
// the first acts again once its layer has closed.
TEST(PopupLayersAcrossWindows, AShortcutBeneathAnotherWindowsModalLayerDoesNothing) {
  (void)KeyHub::shared();
  uitest::QmlView main;
  ASSERT_TRUE(main.loadText(R"(
import QtQuick
import QtQuick.Controls
Item {
    id: root
    width: 400
    height: 300
    property int newChats: 0
    Shortcut { sequences: ["Ctrl+N"]; context: Qt.ApplicationShortcut; onActivated: root.newChats++ }
    Popup {
        objectName: "alert"; modal: true; closePolicy: Popup.CloseOnEscape; x: 50; y: 50; width: 300; height: 200
        TextField { objectName: "field"; width: 200 }
    }
}
)")) << main.errors().toStdString();
  uitest::QmlView panel;
  ASSERT_TRUE(panel.loadText(R"(
import QtQuick
import QtQuick.Controls
Item {
    id: root
    width: 300
    height: 200
    property int panelKeys: 0
    Shortcut { sequences: ["Ctrl+K"]; onActivated: root.panelKeys++ }
    TextField { objectName: "composer"; width: 200; focus: true }
}
)")) << panel.errors().toStdString();
  main.window()->show();
  QObject* alert = main.root()->findChild<QObject*>(QStringLiteral("alert"));
  ASSERT_NE(alert, nullptr);
  QMetaObject::invokeMethod(alert, "open");
  ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
  ASSERT_TRUE(uitest::activate(panel.window()));
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == panel.window(); }));

  QTest::keyClick(panel.window(), Qt::Key_N, Qt::ControlModifier);
  QTest::keyClick(panel.window(), Qt::Key_K, Qt::ControlModifier);
  uitest::nextMainTurns();
  EXPECT_EQ(main.root()->property("newChats").toInt(), 0) << "the shortcut beneath the other window's alert acted";
  EXPECT_EQ(panel.root()->property("panelKeys").toInt(), 1) << "the panel's own shortcut did not act";
  EXPECT_TRUE(alert->property("opened").toBool());

  QMetaObject::invokeMethod(alert, "close");
  ASSERT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
  ASSERT_TRUE(uitest::activate(panel.window()));
  QTest::keyClick(panel.window(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return main.root()->property("newChats").toInt() == 1; }))
      << "the shortcut did not act once the alert had closed";
}

}  // namespace
}  // namespace platform::popup_layers_test
