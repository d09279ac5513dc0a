// The gallery of the note pieces as a person sees it: both schemes drawn, the dark one darker,
// the countdown boxes filled with their subtle border colour and reading the sample page's
// countdown, the bodies and parts lists there; the sticky gallery's sample notes on their paper.

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QAbstractListModel>
#include <QUrl>

#include "app/designkit/design_colors.hpp"
#include "app/notes/tests/note_view_testing.hpp"

namespace vorla::app::note_gallery_test {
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
  // The page opens on a Markdown heading, parsed off the main thread: the picture is taken once
  // its segments are in.
  QQuickItem* heading = findItem(findItem(root, "lightBody"), "noteMarkdown");
  ASSERT_NE(heading, nullptr);
  auto* textState = heading->property("textState").value<QObject*>();
  ASSERT_NE(textState, nullptr);
  auto* segments = textState->property("segments").value<QAbstractListModel*>();
  ASSERT_NE(segments, nullptr);
  ASSERT_TRUE(platform::uitest::waitUntil([&] { return segments->rowCount() > 0; }));
  // Not one flat colour: the page's heading is drawn in ink, away from the page colour, once its
  // segments are laid out.
  QImage picture;
  const auto inked = [&] {
    const QColor page = pixelAt(picture, findItem(root, "lightBody"), QPointF(-8, 2));
    for (int x = 0; x < static_cast<int>(heading->width()); ++x) {
      for (int y = 0; y < static_cast<int>(heading->height()); ++y) {
        if (lightness(pixelAt(picture, heading, QPointF(x, y))) < lightness(page) - 0.4) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(platform::uitest::waitUntil([&] {
    picture = view.window()->grabWindow();
    return !picture.isNull() && inked();
  }));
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
  // The countdown is the lake weekend page's.
  for (const char* name : {"lightCountdown", "darkCountdown"}) {
    EXPECT_EQ(findItem(root, name)->property("label").toString(), QStringLiteral("Until we leave")) << name;
  }
  const QColor lightPage = pixelAt(picture, findItem(root, "lightBody"), QPointF(-8, 2));
  const QColor darkPage = pixelAt(picture, findItem(root, "darkBody"), QPointF(-8, 2));
  EXPECT_LT(lightness(darkPage), lightness(lightPage));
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
  for (const char* name : {"lightTaken0", "darkTaken0", "lightSuggested2", "lightGrid", "darkGrid", "lightExpanded",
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
}  // namespace vorla::app::note_gallery_test
