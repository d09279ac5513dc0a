// The waiting look's outline: the corners of each shape and a dashed stroke that leaves gaps.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/components/dashed_outline.hpp"

namespace vorla::app::dashed_outline_test {
namespace {

TEST(DashedOutline, EachShapeHasItsCornersCutToHalfTheShorterSide) {
  const QRectF pill(0, 0, 120, 30);
  EXPECT_EQ(outlineCorners("capsule", pill, 16, {}), (OutlineCorners{15, 15, 15, 15}));
  EXPECT_EQ(outlineCorners("rounded", pill, 16, {}), (OutlineCorners{16, 16, 16, 16}));
  EXPECT_EQ(outlineCorners("corners", pill, 16, {4, 4, 18, 4}), (OutlineCorners{4, 4, 18, 4}));
  EXPECT_EQ(outlineCorners("corners", pill, 16, {4, 4}), (OutlineCorners{0, 0, 0, 0}));
  // A radius beyond half the height is cut: the path stays inside its rectangle.
  const QPainterPath path = outlinePath(pill, {40, 40, 40, 40});
  EXPECT_TRUE(pill.adjusted(-0.01, -0.01, 0.01, 0.01).contains(path.boundingRect()));
  // The large bottom-right corner leaves its corner point outside; a small top-left one nearly not.
  const QPainterPath sticky = outlinePath(QRectF(0, 0, 100, 100), {4, 4, 18, 4});
  EXPECT_FALSE(sticky.contains(QPointF(97, 97)));
  EXPECT_TRUE(sticky.contains(QPointF(3, 3)));
  EXPECT_TRUE(sticky.contains(QPointF(90, 90)));
}

TEST(DashedOutline, TheDashedStrokeLeavesGapsAlongAnEdge) {
  DashedOutline outline;
  outline.setSize(QSizeF(200, 40));
  outline.setShape(QStringLiteral("rounded"));
  outline.setColor(Qt::black);
  QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  outline.paint(&painter);
  painter.end();
  // Along the top edge, between the corners: drawn and left-out runs alternate.
  int changes = 0;
  bool inked = qGray(image.pixel(20, 0)) < 128;
  for (int x = 21; x < 180; ++x) {
    const bool now = qGray(image.pixel(x, 0)) < 128;
    if (now != inked) ++changes;
    inked = now;
  }
  EXPECT_GE(changes, 20) << "5 on, 4 off over 160 points";
  EXPECT_EQ(qGray(image.pixel(100, 20)), 255) << "no fill by default";
}

}  // namespace
}  // namespace vorla::app::dashed_outline_test
