// The note screen's gallery as a person sees it: each sample drawn in both schemes, the yellow
// note's paper in its light and its dark colour, the dark scheme darker than the light one.

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include "app/notes/note_stickies_qml.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app {
namespace {

using platform::uitest::findItem;

QColor pixelAt(const QImage& image, QQuickItem* item, QPointF local) {
  return image.pixelColor((item->mapToScene(local) * image.devicePixelRatio()).toPoint());
}

TEST(NoteFocusGallery, TheYellowPaperIsItsLightAndDarkColourAndEverySampleIsShown) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.load(QUrl::fromLocalFile(QStringLiteral(VORLA_SOURCE_DIR "/app/home/gallery/NoteFocusGallery.qml"))))
      << view.errors().toStdString();
  QQuickItem* root = qobject_cast<QQuickItem*>(view.root());
  view.window()->grabWindow();
  const QImage picture = view.window()->grabWindow();
  ASSERT_FALSE(picture.isNull());
  NoteStickies stickies;
  for (const char* scheme : {"light", "dark"}) {
    for (const char* sample : {"chats", "suggested", "archived", "missing"}) {
      QQuickItem* cell = findItem(root, QStringLiteral("%1Sample_%2").arg(scheme, sample));
      ASSERT_NE(cell, nullptr) << scheme << sample;
      EXPECT_TRUE(cell->isVisible());
    }
    QQuickItem* chats = findItem(root, QStringLiteral("%1Sample_chats").arg(scheme));
    EXPECT_TRUE(findItem(chats, "noteFocusManageCard")->isVisible());
    EXPECT_TRUE(findItem(chats, "noteFocusChatsCard")->isVisible());
    EXPECT_TRUE(findItem(findItem(root, QStringLiteral("%1Sample_missing").arg(scheme)), "noteFocusMissingTitle")
                    ->isVisible());
    const bool dark = QLatin1String(scheme) == QLatin1String("dark");
    const QColor paper = stickies.paperColor(QStringLiteral("yellow"),
                                             static_cast<int>(dark ? platform::ColorScheme::Dark : platform::ColorScheme::Light));
    // The paper lies behind the whole screen: a corner beside the column shows it.
    EXPECT_EQ(pixelAt(picture, chats, QPointF(3, chats->height() - 3)).rgb(), paper.rgb()) << scheme;
  }
  const QColor light = pixelAt(picture, findItem(root, "lightSample_missing"), QPointF(3, 3));
  const QColor dark = pixelAt(picture, findItem(root, "darkSample_missing"), QPointF(3, 3));
  EXPECT_LT(dark.lightnessF(), light.lightnessF());
}

}  // namespace
}  // namespace vorla::app
