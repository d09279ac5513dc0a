// The real main window's keyboard-focus mark: from the home's composer, every control Tab stops
// on that is no text field or list shows the focus ring around it, and Shift+Tab walks back with
// the ring. The window is the chat window fixture's.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>
#include <vector>

#include "app/designkit/keyboard_focus_mark.hpp"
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
    return (drawn.topLeft() - wanted.topLeft()).manhattanLength() < 1 && std::abs(drawn.width() - wanted.width()) < 1;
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

}  // namespace
}  // namespace vorla::app::window_focus_mark_test
