// The render tests' check of a picture, on pictures made here: what a person would call blank,
// and light and dark parts the wrong way round.
#include "platform/qt/testing/render_check.hpp"

#include <gtest/gtest.h>

#include <QPainter>

namespace platform::uitest::render_check_test {
namespace {

// Light on the left, dark on the right, each with a line of "text" on it.
QImage sideBySide(QColor light, QColor dark) {
  QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.fillRect(0, 0, 100, 100, light);
  painter.fillRect(100, 0, 100, 100, dark);
  painter.fillRect(10, 40, 80, 8, Qt::black);
  painter.fillRect(110, 40, 80, 8, Qt::white);
  return image;
}

const std::vector<SchemeRegion> kHalves{{QRect(0, 0, 100, 100), ColorScheme::Light},
                                        {QRect(100, 0, 100, 100), ColorScheme::Dark}};

TEST(RenderCheck, APictureWithLightAndDarkPartsTheRightWayRoundPasses) {
  EXPECT_EQ(pictureFaults(sideBySide(QColor("#f4f4f6"), QColor("#1c1c1e")), kHalves), QStringList{});
  EXPECT_EQ(backgroundColor(sideBySide(QColor("#f4f4f6"), QColor("#1c1c1e")), QRect(100, 0, 100, 100)),
            QColor("#1c1c1e").rgb());
  // No scheme regions: only the flat-colour check applies.
  EXPECT_EQ(pictureFaults(sideBySide(QColor("#f4f4f6"), QColor("#1c1c1e")), {}), QStringList{});
}

TEST(RenderCheck, FlatOrEmptyPicturesAndSwappedSchemesAreFaults) {
  QImage flat(200, 100, QImage::Format_ARGB32_Premultiplied);
  flat.fill(Qt::white);
  const QStringList flatFaults = pictureFaults(flat, {});
  ASSERT_EQ(flatFaults.size(), 1);
  EXPECT_TRUE(flatFaults[0].startsWith("the picture is one flat colour (#ffffff")) << flatFaults[0].toStdString();
  // A few stray pixels are still nothing a person would notice.
  for (int x = 0; x < 20; ++x) flat.setPixel(x, 0, qRgb(0, 0, 0));
  EXPECT_EQ(pictureFaults(flat, {}).size(), 1);

  EXPECT_EQ(pictureFaults(QImage(), {}), QStringList{"the picture is empty"});

  // The dark scheme drawn with the light palette (or the same one): a fault naming both parts.
  for (const QColor& dark : {QColor("#ffffff"), QColor("#f4f4f6")}) {
    const QStringList faults = pictureFaults(sideBySide(QColor("#f4f4f6"), dark), kHalves);
    ASSERT_EQ(faults.size(), 1) << dark.name().toStdString();
    EXPECT_EQ(faults[0], QString("the dark scheme is not darker than the light one: dark region at 100,0 (100x100) "
                                 "has background %1, light region at 0,0 (100x100) has background #f4f4f6")
                             .arg(dark.name()));
  }
}

}  // namespace
}  // namespace platform::uitest::render_check_test
