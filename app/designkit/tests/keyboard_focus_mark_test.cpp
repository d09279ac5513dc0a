// The window's keyboard-focus mark: the control Tab or Shift+Tab reaches shows the accent ring
// around it, a text field shows none (its caret and ring are its own), the pointer pressed
// anywhere takes the ring away, and the marked button acts on Return as on Space.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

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

  // A press of the pointer takes the mark away; Return then acts on nothing.
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(590, 390));
  EXPECT_TRUE(waitUntil([&] { return !ringShown(); })) << "the mark stayed after a click";
  QTest::keyClick(window, Qt::Key_Return);
  waitUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(count("circleActions"), 3);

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

}  // namespace
}  // namespace vorla::app::keyboard_focus_mark_test
