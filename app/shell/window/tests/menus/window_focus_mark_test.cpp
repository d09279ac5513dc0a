// The real main window's keyboard-focus mark: from the home's composer, every control Tab stops
// on that is no text field or list shows the focus ring around it, and Shift+Tab walks back with
// the ring; in every alert with buttons (of the window and of the quick chat's panel), Return and
// Space act on the button the ring is on, not on the alert's default button. The window is the
// chat window fixture's.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "app/designkit/keyboard_focus_mark.hpp"
#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "app/shell/quickchat/mac_quick_chat_panel.hpp"
#include "app/shell/window/tests/keys/alerts_and_sheets.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::window_focus_mark_test {
namespace {

using platform::uitest::waitUntil;

class WindowFocusMarkTest : public chat_window_fixture::ChatWindowTest {
 protected:
  QQuickItem* ring() const { return window()->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing")); }
  // The ring shows, drawn around `item`.
  bool ringsAround(QQuickItem* item) const {
    QQuickItem* shown = ring();
    if (shown == nullptr || item == nullptr || !shown->isVisible()) return false;
    const QRectF drawn = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
    const QRectF wanted = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // On its edge, or inset by at most the ring's width where it would run off the window (the
    // sidebar's list along the window's left edge).
    return wanted.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn) && drawn.adjusted(-3.5, -3.5, 3.5, 3.5).contains(wanted);
  }
};

TEST_F(WindowFocusMarkTest, EveryControlTabReachesFromTheHomesComposerShowsTheRing) {
  QQuickWindow* window = openOnMain();
  ASSERT_NE(window, nullptr);
  QQuickItem* composer = homeBarField();
  ASSERT_NE(composer, nullptr);
  platform::uitest::click(composer);
  ASSERT_TRUE(waitUntil([&] { return composer->hasActiveFocus(); })) << focusPath();

  std::vector<QQuickItem*> marked;
  for (int stop = 0; stop < 8; ++stop) {
    QQuickItem* before = focused();
    QTest::keyClick(window, Qt::Key_Tab);
    waitUntil([&] { return focused() != before; }, std::chrono::milliseconds(500));
    QQuickItem* now = focused();
    if (now == nullptr || now == before) break;
    SCOPED_TRACE("stop " + std::to_string(stop + 1) + ": " + focusPath());
    if (marksItsOwnFocus(now)) {
      EXPECT_FALSE(ring() != nullptr && ring()->isVisible()) << "a field or list ringed";
      continue;
    }
    EXPECT_TRUE(waitUntil([&] { return ringsAround(now); })) << "a control the keyboard reached shows no mark";
    marked.push_back(now);
  }
  EXPECT_GE(marked.size(), 5u) << "Tab reached fewer controls than the home shows";
  // Shift+Tab back: the ring with the keyboard.
  if (marked.size() >= 2) {
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return focused() != nullptr && !marksItsOwnFocus(focused()) ? ringsAround(focused()) : true; }))
        << focusPath();
  }
}

// An alert's button the ring is on, Return or Space.
struct RingedButton {
  alerts_and_sheets::ModalLayer layer;
  bool onCancel;  // the ring on Cancel, else on the confirming (default) button
  Qt::Key key;
  std::string name;
  friend void PrintTo(const RingedButton& row, std::ostream* out) { *out << row.name; }
};

std::vector<RingedButton> ringedButtons() {
  std::vector<RingedButton> rows;
  for (const alerts_and_sheets::ModalLayer& layer : alerts_and_sheets::modalLayers()) {
    if (*layer.cancel == 0) continue;
    for (const auto& [key, keyName] : {std::pair{Qt::Key_Return, "Return"}, std::pair{Qt::Key_Space, "Space"}}) {
      rows.push_back({layer, true, key, layer.name + "RingOnCancel" + keyName});
      // A confirming button that deletes is left alone: the chats are the process's.
      if (*layer.confirm != 0) rows.push_back({layer, false, key, layer.name + "RingOnItsDefaultButton" + keyName});
    }
  }
  return rows;
}

class AlertRingTest : public WindowFocusMarkTest, public ::testing::WithParamInterface<RingedButton> {
 protected:
  void TearDown() override {
    MacQuickChat::shared().resetForTesting();
    WindowFocusMarkTest::TearDown();
  }
  QQuickWindow* quickChatPanel() const {
    for (QWindow* each : QGuiApplication::topLevelWindows()) {
      if (auto* panel = qobject_cast<MacQuickChatPanel*>(each)) return panel;
    }
    return nullptr;
  }
};

// From the first chat's card, the alert opened through its menu; Tab walks from its field (or its
// first button) until the keyboard and the ring are on the button; Return or Space then presses
// that button alone.
TEST_P(AlertRingTest, ReturnAndSpaceActOnTheRingedButton) {
  using namespace alerts_and_sheets;
  const RingedButton& row = GetParam();
  QQuickWindow* window = openOnMain();
  ASSERT_NE(window, nullptr);
  platform::uitest::click(rows()[0]);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
  QQuickWindow* in = window;
  if (row.layer.in == In::QuickChatPanel) {
    MacQuickChat::shared().toggle();
    ASSERT_TRUE(waitUntil([&] { return panelCardHoldsKeyboard(in = quickChatPanel()); }))
        << "the quick chat did not open over the card";
  }
  settle();
  row.layer.open(in);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return isUp(in, row.layer); })) << row.layer.popup << " did not open";
  settle();
  QObject* popup = popupOf(in, row.layer);
  QSignalSpy cancelled(popup, SIGNAL(cancelled()));
  QSignalSpy confirmed(popup, SIGNAL(confirmed()));
  QQuickItem* button = inPopup(in, row.layer, row.onCancel ? row.layer.cancel : row.layer.confirm);
  ASSERT_NE(button, nullptr);
  const auto keyboardOnButton = [&] {
    for (QQuickItem* at = in->activeFocusItem(); at != nullptr; at = at->parentItem()) {
      if (at == button) return true;
    }
    return false;
  };
  for (int tab = 0; tab < 4 && !keyboardOnButton(); ++tab) {
    QTest::keyClick(in, Qt::Key_Tab);
    waitUntil(keyboardOnButton, std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(keyboardOnButton()) << "Tab did not reach the button";
  QQuickItem* ringed = in->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing"));
  ASSERT_NE(ringed, nullptr);
  EXPECT_TRUE(waitUntil([&] {
    if (!ringed->isVisible()) return false;
    const QRectF drawn = ringed->mapRectToScene(QRectF(0, 0, ringed->width(), ringed->height()));
    const QRectF around = in->activeFocusItem()->mapRectToScene(in->activeFocusItem()->boundingRect());
    return drawn.intersects(around);
  })) << "the ring is not on the button";
  QTest::keyClick(in, row.key);
  EXPECT_TRUE(waitUntil([&] { return cancelled.size() + confirmed.size() > 0; })) << "the key pressed nothing";
  settle();
  EXPECT_EQ(cancelled.size(), row.onCancel ? 1 : 0);
  EXPECT_EQ(confirmed.size(), row.onCancel ? 0 : 1) << "the default button acted, not the ringed one";
  EXPECT_TRUE(waitUntil([&] { return isGone(in, row.layer); })) << "the alert stayed open";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Alerts, AlertRingTest, ::testing::ValuesIn(ringedButtons()),
                         [](const ::testing::TestParamInfo<RingedButton>& info) { return info.param.name; });

}  // namespace
}  // namespace vorla::app::window_focus_mark_test
