// The committed assets as the kit uses them: its typography's faces and its icons.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

#include "lumar-ui/lumar_typography.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace lumar::ui::lumar_assets_test {
namespace {

// The face table's weights pick the files' own styles.
TEST(LumarAssets, TheKitFacesResolveUnderTheirFamilyWithLatinExtended) {
  const LumarTypography typography;
  EXPECT_TRUE(QFontDatabase::families().contains("Nunito Sans"));
  const std::vector<std::pair<QFont, QString>> faces{{typography.flowDescription, "Medium"}, {typography.body, "Regular"},
                                                     {typography.title3, "SemiBold"}, {typography.title2, "Bold"},
                                                     {typography.headlineBold, "ExtraBold"}, {typography.title, "Black"}};
  for (const auto& [font, style] : faces) {
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), "Nunito Sans") << style.toStdString();
    EXPECT_EQ(info.styleName(), style);
    const QFontMetricsF metrics(font);
    EXPECT_TRUE(metrics.inFontUcs4(U'a')) << style.toStdString();
    EXPECT_TRUE(metrics.inFontUcs4(U'\u0142')) << style.toStdString();  // ł
  }
}

// The darkest pixel of `item`'s area in the window.
QColor darkestPixel(QQuickWindow* window, QQuickItem* item) {
  const QImage image = window->grabWindow();
  const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
  QColor darkest(Qt::white);
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.lightness() < darkest.lightness()) darkest = pixel;
    }
  }
  return darkest;
}

TEST(LumarAssets, TheIconButtonDrawsTheBundleIconInTheTextColour) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import LumarUI
Rectangle {
  width: 60; height: 60; color: "white"
  LumarIconButton { objectName: "close"; icon: "ic_x"; title: "Close" }
})")) << view.errors().toStdString();
  QQuickItem* icon = platform::uitest::findItem(view.root(), "iconImage");
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return icon->property("status").toInt() == 1; }));  // Image.Ready
  const QColor stroke = darkestPixel(view.window(), icon);
  EXPECT_NEAR(stroke.red(), 0x33, 12);
  EXPECT_NEAR(stroke.green(), 0x33, 12);
  EXPECT_NEAR(stroke.blue(), 0x33, 12);
}

// The icon button draws no plate of its own: in the dark scheme its light icon stands on the
// backdrop itself, and only the kit's press wash shades the button while it is held.
TEST(LumarAssets, TheIconButtonInTheDarkShowsTheBackdropAroundItsIconAndWashesOnlyWhilePressed) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import LumarUI
Rectangle {
  width: 80; height: 80; color: "#1c1c1e"
  Environment.colorScheme: Environment.Dark
  LumarIconButton { objectName: "close"; x: 10; y: 10; icon: "ic_x"; title: "Close" }
})")) << view.errors().toStdString();
  QQuickItem* close = platform::uitest::findItem(view.root(), "close");
  QQuickItem* icon = platform::uitest::findItem(view.root(), "iconImage");
  ASSERT_TRUE(close && icon);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return icon->property("status").toInt() == 1; }));  // Image.Ready
  const QColor backdrop(0x1c, 0x1c, 0x1e);
  // Inside the button, away from the icon: a corner, and the middle of each edge.
  const std::vector<QPointF> around{{3, 3}, {close->width() / 2, 4}, {4, close->height() / 2},
                                    {close->width() - 4, close->height() - 4}};
  const auto shade = [&](QPointF local) {
    const QPoint at = close->mapToScene(local).toPoint();
    return view.window()->grabWindow().pixelColor(at);
  };
  for (const QPointF& local : around) {
    EXPECT_EQ(shade(local), backdrop) << "a plate at " << local.x() << "," << local.y();
  }
  // The icon itself is drawn in the dark palette's light text colour.
  QColor lightest(Qt::black);
  const QImage image = view.window()->grabWindow();
  const QRect area = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height())).toRect();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y).lightness() > lightest.lightness()) lightest = image.pixelColor(x, y);
    }
  }
  EXPECT_GT(lightest.lightness(), 200);

  // Held: the wash lightens the button's area (inside its rounded corners); released and left,
  // the backdrop shows again.
  const QPointF edge = around[1];
  const QPoint middle = close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint();
  QTest::mousePress(view.window(), Qt::LeftButton, Qt::NoModifier, middle);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return shade(edge) != backdrop; }));
  EXPECT_GT(shade(edge).lightness(), backdrop.lightness());
  QTest::mouseRelease(view.window(), Qt::LeftButton, Qt::NoModifier, middle);
  QTest::mouseMove(view.window(), QPoint(78, 78));
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return shade(edge) == backdrop; }));
}

}  // namespace
}  // namespace lumar::ui::lumar_assets_test
