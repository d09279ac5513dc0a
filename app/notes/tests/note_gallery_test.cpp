// The gallery of the note pieces as a person sees it: both schemes drawn, the dark one darker,
// the countdown boxes filled with their subtle border colour, the bodies and parts lists there.

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include "app/designkit/design_colors.hpp"
#include "app/notes/tests/note_view_testing.hpp"

namespace vorla::app {
namespace {

using platform::uitest::findItem;

QColor pixelAt(const QImage& image, QQuickItem* item, QPointF local) {
  const QPointF scene = item->mapToScene(local) * image.devicePixelRatio();
  return image.pixelColor(scene.toPoint());
}

double lightness(const QColor& color) { return color.lightnessF(); }

TEST(NoteGallery, BothSchemesShowTheirCountdownBoxesBodiesAndPartsTheDarkOneDarker) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.load(QUrl::fromLocalFile(QStringLiteral(VORLA_SOURCE_DIR "/app/notes/gallery/Gallery.qml"))))
      << view.errors().toStdString();
  QQuickItem* root = qobject_cast<QQuickItem*>(view.root());
  view.window()->grabWindow();
  const QImage picture = view.window()->grabWindow();
  ASSERT_FALSE(picture.isNull());
  for (const char* name : {"lightCountdown", "darkCountdown", "lightBody", "darkBody", "lightParts", "darkParts"}) {
    QQuickItem* item = findItem(root, name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_TRUE(item->isVisible()) << name;
    EXPECT_GT(item->height(), 20) << name;
    const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    EXPECT_TRUE(QRectF(0, 0, root->width(), root->height()).contains(shown)) << name;
  }
  const QColor lightBox = pixelAt(picture, findItem(root, "lightCountdown"), QPointF(4, 6));
  const QColor darkBox = pixelAt(picture, findItem(root, "darkCountdown"), QPointF(4, 6));
  const auto subtle = DesignColors::asset("borderColorSubtle");
  EXPECT_EQ(lightBox.rgb(), subtle.light.rgb());
  EXPECT_EQ(darkBox.rgb(), subtle.dark.rgb());
  const QColor lightPage = pixelAt(picture, findItem(root, "lightBody"), QPointF(-8, 2));
  const QColor darkPage = pixelAt(picture, findItem(root, "darkBody"), QPointF(-8, 2));
  EXPECT_LT(lightness(darkPage), lightness(lightPage));
  // Not one flat colour: the body's heading is drawn in ink, away from the page colour.
  QQuickItem* heading = findItem(findItem(root, "lightBody"), "noteParagraph");
  ASSERT_NE(heading, nullptr);
  bool inked = false;
  for (int x = 0; x < static_cast<int>(heading->width()) && !inked; ++x) {
    for (int y = 0; y < static_cast<int>(heading->height()) && !inked; ++y) {
      inked = lightness(pixelAt(picture, heading, QPointF(x, y))) < lightness(lightPage) - 0.4;
    }
  }
  EXPECT_TRUE(inked);
}

TEST(StickyGallery, TheYellowPaperIsItsLightAndDarkColourAndEveryPieceIsShown) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(
      view.load(QUrl::fromLocalFile(QStringLiteral(VORLA_SOURCE_DIR "/app/notes/gallery/StickyGallery.qml"))))
      << view.errors().toStdString();
  QQuickItem* root = qobject_cast<QQuickItem*>(view.root());
  view.window()->grabWindow();
  const QImage picture = view.window()->grabWindow();
  ASSERT_FALSE(picture.isNull());
  for (const char* name : {"lightTaken0", "darkTaken0", "lightSuggested4", "lightGrid", "darkGrid", "lightExpanded",
                           "darkExpanded", "lightPill", "lightChip", "lightSuggestedCard", "lightUpdateCard",
                           "lightProposalCard", "lightFailedCard", "lightChatCard", "lightSheet", "darkSheet"}) {
    QQuickItem* item = findItem(root, name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_TRUE(item->isVisible()) << name;
    EXPECT_GT(item->height(), 20) << name;
    const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    EXPECT_TRUE(QRectF(0, 0, root->width(), root->height()).contains(shown)) << name;
  }
  // Low on the sticky, clear of its texts and its when line's icon: the paper alone.
  const auto paper = [&](const char* name) {
    QQuickItem* sticky = findItem(root, name);
    return pixelAt(picture, sticky, QPointF(sticky->width() - 30, sticky->height() - 30)).rgb();
  };
  EXPECT_EQ(paper("lightTaken0"), QColor("#FBE38A").rgb());
  EXPECT_EQ(paper("darkTaken0"), QColor("#4A3F1E").rgb());
}

}  // namespace
}  // namespace vorla::app
