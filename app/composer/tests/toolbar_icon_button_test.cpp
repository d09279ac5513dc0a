// Where the toolbar icon button draws its icon, notch and dot, with and without the dot.

#include <gtest/gtest.h>

#include <QImage>

#include "app/composer/toolbar_icon_button.hpp"

namespace vorla::app::toolbar_icon_button_test {
namespace {

TEST(ToolbarIconLayout, ThePlainIconFillsTwentyPoints) {
  const auto layout = ToolbarIconLayout::of(false);
  EXPECT_EQ(layout.side, 20);
  EXPECT_EQ(layout.icon, QRectF(0, 0, 20, 20));
  EXPECT_TRUE(layout.notch.isEmpty());
  EXPECT_TRUE(layout.dot.isEmpty());
}

TEST(ToolbarIconLayout, TheDotGrowsTheButtonAndSitsInsideTheNotch) {
  const auto layout = ToolbarIconLayout::of(true);
  EXPECT_EQ(layout.side, 24);
  EXPECT_EQ(layout.icon, QRectF(2, 2, 20, 20));
  // The icon's top-trailing 10-point corner square, moved 1 right and 1 up.
  EXPECT_EQ(layout.notch, QRectF(13, 1, 10, 10));
  EXPECT_EQ(layout.dot, QRectF(14, 2, 8, 8));
  // Both circles share a centre: about one point of clear space all round the dot.
  EXPECT_EQ(layout.notch.center(), layout.dot.center());
  EXPECT_TRUE(layout.notch.contains(layout.dot));
}

TEST(ToolbarIconLayout, TheNotchIsClearedOutOfTheIcon) {
  QImage icon(20, 20, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::black);
  const auto layout = ToolbarIconLayout::of(true);
  const QImage image = notchedIcon(icon, layout.side, layout.icon, layout.notch);
  ASSERT_EQ(image.size(), QSize(24, 24));
  EXPECT_EQ(image.pixelColor(18, 6).alpha(), 0);     // the notch's centre
  EXPECT_EQ(image.pixelColor(6, 18).alpha(), 255);   // the icon elsewhere
  EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);      // outside the icon
  EXPECT_EQ(image.pixelColor(12, 4).alpha(), 255);   // left of the notch
}

}  // namespace
}  // namespace vorla::app::toolbar_icon_button_test
