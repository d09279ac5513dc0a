// The committed assets as the kit uses them: its typography's faces and its icons.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <string>
#include <utility>
#include <vector>

#include "lumar-ui/lumar_typography.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace lumar::ui {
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

}  // namespace
}  // namespace lumar::ui
