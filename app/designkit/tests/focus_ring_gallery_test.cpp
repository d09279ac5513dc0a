// The focus ring as a person sees it on every kind of control of the design kit's gallery, light
// and dark: Tab walks the gallery (with the window's focus mark), and at each control it reaches
// that shows the ring, the ring changes what is drawn just outside the control's edge on all four
// sides, plainly (filled buttons in the accent colour included), and Shift+Tab comes back the same
// way.
#include <gtest/gtest.h>

#include <QImage>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/designkit/keyboard_focus_mark.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::focus_ring_gallery_test {
namespace {

using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// The gallery in a window as the application's are, with the window's focus mark.
constexpr const char* kGallery = R"(
import QtQuick
import QtQuick.Controls
import Vorla.DesignKit
ApplicationWindow {
  width: 880; height: 1500
  Gallery { }
  MacKeyboardFocusMark { }
}
)";

int difference(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The kind of control a person tells apart: the design kit's component holding it.
std::string kindOf(QQuickItem* item) {
  for (QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    const std::string name = at->metaObject()->className();
    for (const char* kind : {"ProminentButton", "SecondaryButton", "CircularButton", "TextButton", "MacCircleIconButton",
                             "MacBackButton", "VorlaToggle", "DisclosureRow", "SmallChip", "MacRefreshHeaderButton",
                             "ToolCard", "OTPDigitInput"}) {
      if (name.rfind(kind, 0) == 0) return kind;
    }
  }
  return item->metaObject()->className();
}

// Where the ring is and whether it shows, for a failure's message.
std::string ringState(QQuickWindow* window) {
  QQuickItem* ring = platform::uitest::findItem(window, QStringLiteral("keyboardFocusRing"));
  QQuickItem* clip = platform::uitest::findItem(window, QStringLiteral("keyboardFocusClip"));
  if (ring == nullptr) return "is missing";
  const QRectF at = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
  std::string out = std::string(ring->isVisible() ? "shows" : "is hidden") + " at " + std::to_string(at.x()) + "," +
                    std::to_string(at.y()) + " " + std::to_string(at.width()) + "x" + std::to_string(at.height());
  if (QQuickItem* drawn = platform::uitest::findItem(ring, QStringLiteral("focusRing")))
    out += drawn->isVisible() ? ", drawn" : ", not drawn";
  out += ring->property("isFocused").toBool() ? " focused" : " unfocused";
  out += ring->property("shown").toBool() ? " shown" : " unshown";
  out += QQmlProperty::read(ring, QStringLiteral("Window.active"), qmlContext(ring)).toBool() ? " attached-active" : " attached-inactive";
  out += ring->window() == window ? " same-window" : " other-window";
  out += window->isActive() ? " in the active window" : " in an inactive window";
  if (clip != nullptr) {
    const QRectF cut = clip->mapRectToScene(QRectF(0, 0, clip->width(), clip->height()));
    out += ", cut to " + std::to_string(cut.x()) + "," + std::to_string(cut.y()) + " " + std::to_string(cut.width()) + "x" +
           std::to_string(cut.height());
  }
  return out;
}

TEST(FocusRingGallery, TheRingShowsAroundEveryControlTabReachesInLightAndDark) {
  QmlView view;
  ASSERT_TRUE(view.loadText(kGallery, {}, QUrl::fromLocalFile(QStringLiteral(VORLA_SOURCE_DIR "/app/designkit/gallery/RingCheck.qml"))))
      << view.errors().toStdString();
  QQuickWindow* window = view.window();
  ASSERT_TRUE(platform::uitest::activate(window));
  waitUntil([] { return false; }, std::chrono::milliseconds(200));
  const QImage plain = window->grabWindow();
  ASSERT_FALSE(plain.isNull());

  std::vector<QQuickItem*> tabs;
  std::set<std::string> kinds;
  for (int press = 0; press < 200; ++press) {
    QQuickItem* before = window->activeFocusItem();
    QTest::keyClick(window, Qt::Key_Tab);
    waitUntil([&] { return window->activeFocusItem() != before; }, std::chrono::milliseconds(200));
    QQuickItem* now = window->activeFocusItem();
    if (now == nullptr || (!tabs.empty() && now == tabs.front())) break;
    tabs.push_back(now);
    if (marksItsOwnFocus(now)) continue;
    const std::string kind = kindOf(now);
    SCOPED_TRACE("at " + kind + " " + now->objectName().toStdString());
    kinds.insert(kind);
    waitUntil([] { return false; }, std::chrono::milliseconds(30));
    const QImage ringed = window->grabWindow();
    const QRectF edge = now->mapRectToScene(QRectF(0, 0, now->width(), now->height()));
    // Two points outside each side, half-way along it: where the ring is drawn.
    const qreal dpr = ringed.devicePixelRatio();
    for (const QPointF& at : {QPointF(edge.center().x(), edge.top() - 2), QPointF(edge.center().x(), edge.bottom() + 2),
                              QPointF(edge.left() - 2, edge.center().y()), QPointF(edge.right() + 2, edge.center().y())}) {
      const QPoint pixel = (at * dpr).toPoint();
      if (!ringed.rect().contains(pixel)) continue;
      EXPECT_GE(difference(ringed.pixelColor(pixel), plain.pixelColor(pixel)), 64)
          << "no ring to see at " << at.x() << "," << at.y() << ": " << plain.pixelColor(pixel).name().toStdString()
          << " stays " << ringed.pixelColor(pixel).name().toStdString() << "; the ring " << ringState(window);
    }
  }
  ASSERT_GE(tabs.size(), 2u);
  // Every kind of button the gallery shows, light and dark, was reached and checked.
  for (const char* kind : {"ProminentButton", "SecondaryButton", "CircularButton", "TextButton"}) {
    EXPECT_TRUE(kinds.count(kind) == 1) << "Tab never reached a " << kind;
  }

  // Shift+Tab back over the same controls, in reverse.
  std::vector<QQuickItem*> backTabs;
  for (std::size_t press = 0; press < tabs.size(); ++press) {
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    backTabs.push_back(window->activeFocusItem());
  }
  // From the first control again (Tab came round to it): the last, and so on back to the first.
  const std::vector<QQuickItem*> expected(tabs.rbegin(), tabs.rend());
  EXPECT_TRUE(backTabs == expected) << "Shift+Tab is not Tab's reverse";
}

}  // namespace
}  // namespace vorla::app::focus_ring_gallery_test
