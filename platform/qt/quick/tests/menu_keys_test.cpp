#include "platform/qt/quick/menu_keys.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>
#include <QQuickWindow>
#include <QTest>

#include <vector>

#include "platform/qt/testing/ui_testing.hpp"

namespace platform::menu_keys_test {
namespace {

using uitest::findItem;
using uitest::waitUntil;

// A menu button and its menu, as the application's options buttons are: the first entry
// disabled, a hidden one, a separator, and the last entry; the button opens the menu on Space
// (or a click).
constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Controls
Item {
  width: 400; height: 400
  property alias menu: menu
  Button {
    id: button
    objectName: "optionsButton"
    text: "Options"
    focusPolicy: Qt.TabFocus
    onClicked: menu.popup(button, 0, button.height)
  }
  Menu {
    id: menu
    objectName: "options"
    MenuItem { objectName: "copy"; text: "Copy conversation"; enabled: false }
    MenuItem { objectName: "rename"; text: "Rename" }
    MenuItem { objectName: "regenerate"; text: "Regenerate title"; visible: false }
    MenuSeparator { }
    MenuItem { objectName: "delete"; text: "Delete" }
  }
}
)";

class MenuKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view_.loadText(kScene)) << view_.errors().toStdString();
    MenuKeys::install(view_.window());
    ASSERT_TRUE(uitest::activate(view_.window()));
    menu_ = view_.root()->property("menu").value<QObject*>();
    ASSERT_NE(menu_, nullptr);
  }
  QQuickWindow* window() const { return view_.window(); }
  int current() const { return menu_->property("currentIndex").toInt(); }
  bool isOpen() const { return menu_->property("opened").toBool(); }
  // The entry that holds the keyboard (what a screen reader reads as the focus), by its name.
  QString focusName() const {
    QQuickItem* focus = window()->activeFocusItem();
    return focus != nullptr && focus->inherits("QQuickMenuItem") ? focus->objectName() : QString();
  }
  void openByKeys() {
    findItem(view_.root(), "optionsButton")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return isOpen(); }));
  }

  uitest::QmlView view_;
  QObject* menu_ = nullptr;
};

// Opened from the keyboard, the menu starts on its first entry that can act, which holds the
// keyboard: a screen reader reads it at once.
TEST_F(MenuKeysTest, AMenuOpenedByKeysStartsOnItsFirstEntryThatActs) {
  openByKeys();
  EXPECT_TRUE(waitUntil([&] { return current() == 1; })) << current();
  EXPECT_EQ(focusName(), "rename");
}

// Up and Down move between the entries that act, round past the ends; the disabled, the hidden
// and the separator are passed over.
TEST_F(MenuKeysTest, UpAndDownMoveBetweenTheEntriesThatActAndGoRound) {
  openByKeys();
  ASSERT_TRUE(waitUntil([&] { return current() == 1; }));
  struct Step {
    Qt::Key key;
    int current;
    const char* focus;
  };
  const std::vector<Step> steps{
      {Qt::Key_Up, 4, "delete"},
      {Qt::Key_Down, 1, "rename"},
      {Qt::Key_Down, 4, "delete"},
      {Qt::Key_Down, 1, "rename"},
      {Qt::Key_Up, 4, "delete"},
      {Qt::Key_Up, 1, "rename"},
  };
  for (const Step& step : steps) {
    QTest::keyClick(window(), step.key);
    EXPECT_EQ(current(), step.current) << step.focus;
    EXPECT_EQ(focusName(), step.focus);
  }
  EXPECT_TRUE(isOpen());
}

// Opened with the pointer, no entry is current (as Qt's menus); Up then starts at the last.
TEST_F(MenuKeysTest, AMenuOpenedWithThePointerStartsOnNoEntry) {
  uitest::click(findItem(view_.root(), "optionsButton"));
  ASSERT_TRUE(waitUntil([&] { return isOpen(); }));
  uitest::nextMainTurns();
  EXPECT_EQ(current(), -1);
  QTest::keyClick(window(), Qt::Key_Up);
  EXPECT_EQ(current(), 4);
  EXPECT_EQ(focusName(), "delete");
}

// Opened from the keyboard under a pointer at rest over one of its entries (the pointer left where
// the menu shows): the keys' first entry keeps the keyboard and Down goes on from it; the entry
// under the pointer takes nothing until the pointer moves (Qt made it current as the menu showed,
// the keys then went on from there), and from its first move the entries follow the pointer again.
class MenuKeysHoverTest : public MenuKeysTest {
 protected:
  // The controls follow the pointer's hover, as on a desktop with a mouse (made so before the
  // scene's controls are).
  void SetUp() override {
    hoverBefore_ = QGuiApplication::styleHints()->useHoverEffects();
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    MenuKeysTest::SetUp();
  }
  void TearDown() override { QGuiApplication::styleHints()->setUseHoverEffects(hoverBefore_); }
  bool hoverBefore_ = false;
};

TEST_F(MenuKeysHoverTest, APointerAtRestWhereTheMenuOpensTakesNoEntryUntilItMoves) {
  openByKeys();
  QQuickItem* last = nullptr;
  QMetaObject::invokeMethod(menu_, "itemAt", Q_RETURN_ARG(QQuickItem*, last), Q_ARG(int, 4));
  ASSERT_NE(last, nullptr);
  ASSERT_TRUE(waitUntil([&] { return last->width() > 0; }));
  const QPoint overLast = last->mapToScene(QPointF(last->width() / 2, last->height() / 2)).toPoint();
  QTest::keyClick(window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !isOpen(); }));
  QTest::mouseMove(window(), overLast);
  uitest::nextMainTurns();

  openByKeys();
  // A few frames for the menu to show under the pointer.
  for (int frame = 0; frame < 4; ++frame) {
    window()->update();
    uitest::nextMainTurns();
    QTest::qWait(20);
  }
  EXPECT_EQ(focusName(), "rename") << "the entry under the resting pointer took the keyboard";
  QTest::keyClick(window(), Qt::Key_Down);
  EXPECT_EQ(focusName(), "delete");
  QTest::keyClick(window(), Qt::Key_Up);
  EXPECT_EQ(focusName(), "rename");
  // The pointer moves onto the last entry: it follows the pointer.
  QTest::mouseMove(window(), overLast + QPoint(2, 0));
  EXPECT_TRUE(waitUntil([&] { return current() == 4; })) << current();
  EXPECT_TRUE(isOpen());
}

}  // namespace
}  // namespace platform::menu_keys_test
