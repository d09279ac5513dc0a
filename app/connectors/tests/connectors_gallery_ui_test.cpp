// The connectors gallery as a person sees it (offscreen): the light and dark halves on their own
// backgrounds, the dark one darker, the selected row ringed in the accent colour where the
// other rows are not, the proactive box on its accent wash and the unconnected tile's dashed
// outline.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

#include "app/designkit/design_colors.hpp"
#include "platform/qt/testing/render_check.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::connectors_gallery_ui_test {
namespace {

using platform::uitest::findItem;

QRect sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect(); }

int distance(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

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

    // The proactive box stands on the accent washed over the background at 10 %.
    QQuickItem* box = findItem(view.root(), QString::fromLatin1(half.prefix) + "ProactiveBox");
    ASSERT_NE(box, nullptr) << half.prefix;
    const QRect boxRect = sceneRect(box);
    const QColor background = DesignColorsQml().asset("backgroundColor", half.scheme);
    const QColor wash = QColor::fromRgbF(accent.redF() * 0.1 + background.redF() * 0.9,
                                         accent.greenF() * 0.1 + background.greenF() * 0.9,
                                         accent.blueF() * 0.1 + background.blueF() * 0.9);
    const QColor inside(shot.pixel(boxRect.left() + 6, boxRect.bottom() - 6));
    EXPECT_TRUE(near(inside, wash)) << half.prefix << " " << inside.name().toStdString() << " vs "
                                    << wash.name().toStdString();
    // The wash is faint: nearer to it than to the bare background.
    EXPECT_LT(distance(inside, wash), distance(inside, background)) << half.prefix;

    // The unconnected tile's outline is dashed: along its left edge, line and gaps alternate.
    QQuickItem* tile = findItem(box, "proactiveTile_calendar");
    ASSERT_NE(tile, nullptr) << half.prefix;
    const QRect tileRect = sceneRect(tile);
    int lined = 0;
    int open = 0;
    for (int y = tileRect.top() + 20; y < tileRect.bottom() - 20; ++y) {
      (distance(QColor(shot.pixel(tileRect.left(), y)), wash) <= 4 ? open : lined) += 1;
    }
    EXPECT_GT(lined, 4) << half.prefix;
    EXPECT_GT(open, 4) << half.prefix;
    // The connected one beside it has no such outline: its edge is glass, never the bare wash.
    QQuickItem* connected = findItem(box, "proactiveTile_mail");
    ASSERT_NE(connected, nullptr) << half.prefix;
    EXPECT_FALSE(findItem(connected, "proactiveTileOutline")->isVisible());
  }
}

}  // namespace
}  // namespace vorla::app::connectors_gallery_ui_test
