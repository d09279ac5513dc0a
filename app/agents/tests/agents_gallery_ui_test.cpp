// The agents gallery as a person sees it (offscreen): the light and dark halves on their own
// backgrounds, the dark one darker, the open agent's row ringed in the accent colour where the
// other row is not, and the screens' words on screen.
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

namespace vorla::app::agents_gallery_ui_test {
namespace {

using platform::uitest::findItem;

QRect sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect(); }

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 && std::abs(a.blue() - b.blue()) <= 24;
}

TEST(AgentsGallery, TheHalvesDifferAsTheSchemesAndTheOpenAgentIsRingedInTheAccent) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.load(QUrl::fromLocalFile(QStringLiteral(VORLA_AGENTS_GALLERY)))) << view.errors().toStdString();
  platform::uitest::nextMainTurns();
  const QImage shot = view.window()->grabWindow();
  ASSERT_FALSE(shot.isNull());

  QQuickItem* lightHalf = findItem(view.root(), "lightHalf");
  QQuickItem* darkHalf = findItem(view.root(), "darkHalf");
  const QColor light = platform::uitest::backgroundColor(shot, sceneRect(lightHalf));
  const QColor dark = platform::uitest::backgroundColor(shot, sceneRect(darkHalf));
  EXPECT_NE(light, dark);
  EXPECT_LT(qGray(dark.rgb()), qGray(light.rgb()));

  const struct {
    QQuickItem* half;
    int scheme;
  } halves[] = {{lightHalf, 0}, {darkHalf, 1}};
  for (const auto& half : halves) {
    const QColor accent = DesignColorsQml().asset("accent", half.scheme);
    // One point in from the left edge, halfway down: on the ring's line.
    const auto edge = [&](const char* row) {
      QQuickItem* found = findItem(half.half, QString::fromLatin1(row));
      if (!found) return QColor();
      const QRect rect = sceneRect(found);
      return QColor(shot.pixel(rect.left() + 1, rect.center().y()));
    };
    EXPECT_TRUE(near(edge("agentLinkRow_l1"), accent)) << half.scheme << " " << edge("agentLinkRow_l1").name().toStdString()
                                                       << " vs " << accent.name().toStdString();
    EXPECT_FALSE(near(edge("agentLinkRow_l2"), accent)) << half.scheme;
    EXPECT_EQ(findItem(half.half, "agentLinkDetailStatus")->property("text").toString(), "Linked");
  }
}

}  // namespace
}  // namespace vorla::app::agents_gallery_ui_test
