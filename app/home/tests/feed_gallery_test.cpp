// The feed's gallery as a person sees it: in both schemes the "Dentist" sticky drawn on its blue
// paper, the section's heading and the archive shown, the dark feed darker than the light one;
// and the waiting sheet asked for, open over the feed with its one waiting note.

#include <gtest/gtest.h>

#include <QImage>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include "app/notes/note_stickies_qml.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app {
namespace {

using platform::uitest::findItem;

// The length of a QML list value, a JavaScript array or a list.
qsizetype lengthOf(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<QJSValue>()) return value.value<QJSValue>().property("length").toInt();
  return value.toList().size();
}

QColor pixelAt(const QImage& image, QQuickItem* item, QPointF local) {
  return image.pixelColor((item->mapToScene(local) * image.devicePixelRatio()).toPoint());
}

TEST(FeedGallery, TheDentistStickyIsOnItsBluePaperInBothSchemes) {
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.load(QUrl::fromLocalFile(QStringLiteral(VORLA_SOURCE_DIR "/app/home/gallery/FeedGallery.qml"))))
      << view.errors().toStdString();
  QQuickItem* root = qobject_cast<QQuickItem*>(view.root());
  // The stickies come in with a short fade; the picture is taken once they are in.
  ASSERT_TRUE(platform::uitest::waitUntil([&] {
    QQuickItem* cell = findItem(findItem(root, "darkFeed_feed"), "feedStickyCell:personal/dentist");
    return cell != nullptr && cell->opacity() == 1.0;
  }));
  view.window()->grabWindow();
  const QImage picture = view.window()->grabWindow();
  ASSERT_FALSE(picture.isNull());
  NoteStickies stickies;
  for (const char* scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    QQuickItem* page = findItem(root, QStringLiteral("%1Feed_feed").arg(scheme));
    ASSERT_NE(page, nullptr);
    QQuickItem* cell = findItem(page, "feedStickyCell:personal/dentist");
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isVisible());
    const bool dark = QLatin1String(scheme) == QLatin1String("dark");
    const QColor blue = stickies.paperColor(QStringLiteral("blue"),
                                            static_cast<int>(dark ? platform::ColorScheme::Dark : platform::ColorScheme::Light));
    // The paper's left edge, half-way down, beside the text.
    EXPECT_EQ(pixelAt(picture, cell, QPointF(6, cell->height() / 2)).rgb(), blue.rgb());
    QQuickItem* title = findItem(findItem(page, "feedSection:home-0"), "feedSectionTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->property("title").toString(), QStringLiteral("This week"));
    EXPECT_TRUE(findItem(page, "feedArchive")->isVisible());
    EXPECT_TRUE(findItem(page, "homeWaitingPill")->isVisible());
  }
  const QColor light = pixelAt(picture, findItem(root, "lightFeed_feed"), QPointF(700, 880));
  const QColor dark = pixelAt(picture, findItem(root, "darkFeed_feed"), QPointF(700, 880));
  EXPECT_LT(dark.lightnessF(), light.lightnessF());
}

TEST(FeedGallery, TheSheetAskedForIsOpenOverTheFeedInEachScheme) {
  for (const char* scheme : {"Light", "Dark"}) {
    SCOPED_TRACE(scheme);
    platform::uitest::QmlView view;
    ASSERT_TRUE(view.load(QUrl::fromLocalFile(
        QStringLiteral(VORLA_SOURCE_DIR "/app/home/gallery/FeedSheet%1Gallery.qml").arg(QLatin1String(scheme)))))
        << view.errors().toStdString();
    QObject* popup = view.root()->findChild<QObject*>(QStringLiteral("homeWaitingPopup"));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(platform::uitest::waitUntil([&] { return popup->property("opened").toBool(); }));
    auto* content = qobject_cast<QQuickItem*>(popup->property("contentItem").value<QObject*>());
    ASSERT_NE(content, nullptr);
    QQuickItem* sheet = findItem(content, "waitingSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(lengthOf(sheet->property("waiting")), 1);
  }
}

}  // namespace
}  // namespace vorla::app
