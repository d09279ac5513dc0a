// The connectors gallery as a person sees it (offscreen): the light and dark halves on their own
// backgrounds, the dark one darker, and the selected row ringed in the accent colour where the
// other rows are not.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <cstdlib>

#include "app/designkit/design_colors.hpp"
#include "platform/qt/testing/render_check.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app {
namespace {

using platform::uitest::findItem;

QRect sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect(); }

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 && std::abs(a.blue() - b.blue()) <= 24;
}

TEST(ConnectorsGallery, TheHalvesDifferAsTheSchemesAndTheSelectedRowIsRingedInTheAccent) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.load(QUrl::fromLocalFile(QStringLiteral(VORLA_CONNECTORS_GALLERY)))) << view.errors().toStdString();
  platform::uitest::nextMainTurns();
  const QImage shot = view.window()->grabWindow();
  ASSERT_FALSE(shot.isNull());

  const QColor light = platform::uitest::backgroundColor(shot, sceneRect(findItem(view.root(), "lightHalf")));
  const QColor dark = platform::uitest::backgroundColor(shot, sceneRect(findItem(view.root(), "darkHalf")));
  EXPECT_NE(light, dark);
  EXPECT_LT(qGray(dark.rgb()), qGray(light.rgb()));

  const struct {
    const char* prefix;
    int scheme;
  } halves[] = {{"light", 0}, {"dark", 1}};
  for (const auto& half : halves) {
    const QColor accent = DesignColorsQml().asset("accent", half.scheme);
    // One point in from the left edge, halfway down: on the ring's line.
    const auto edge = [&](const char* row) {
      const QRect rect = sceneRect(findItem(view.root(), QString::fromLatin1(half.prefix) + row));
      return QColor(shot.pixel(rect.left() + 1, rect.center().y()));
    };
    EXPECT_TRUE(near(edge("SelectedRow"), accent)) << half.prefix << " " << edge("SelectedRow").name().toStdString()
                                                   << " vs " << accent.name().toStdString();
    EXPECT_FALSE(near(edge("PlainRow"), accent)) << half.prefix;
  }
}

}  // namespace
}  // namespace vorla::app
