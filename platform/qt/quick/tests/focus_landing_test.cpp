// What a screen reader hears as the keyboard passes over a container on its way to a control: a
// page torn down in its loader hands the keyboard to the loader, and the control takes it a turn
// later (as a layer's first focus or a page's return does); a keyboard that stays on a container
// is told of once it has rested there.
#include "platform/qt/quick/focus_landing.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace platform
