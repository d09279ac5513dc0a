// The feed's gallery as a person sees it, over the sample household: in both schemes the first
// note of the home document's first section drawn on its paper, the section's heading and the
// archive shown, the dark feed darker than the light one; and the waiting sheet asked for, open
// over the feed with the household's waiting notes.

#include <gtest/gtest.h>

#include <QImage>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include "app/notes/note_row_qml.hpp"
#include "app/notes/note_stickies_qml.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/di/fixtures/notes_fixture_preview.hpp"

namespace vorla::app::feed_gallery_test {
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

// The first section of the sample home document.
sharedviewmodel::FeedSection firstHomeSection() {
  for (const auto& section : di::NotesFixturePreview::shared().sections()) {
    if (section.heading && !section.rows.empty()) return section;
  }
  ADD_FAILURE() << "the sample home document has no section with a heading and notes";
  return {};
}

TEST(FeedGallery, TheFirstHomeNoteIsOnItsPaperUnderItsHeadingInBothSchemes) {
  const sharedviewmodel::FeedSection section = firstHomeSection();
  ASSERT_FALSE(section.rows.empty());
  const QString cellName = QStringLiteral("noteStickyCell:") + QString::fromStdString(section.rows.front().id());
  const QString paperName =
      noteRowQml(section.rows.front()).value("face").toMap().value("cover").toMap().value("color").toString();
  ASSERT_FALSE(paperName.isEmpty());
  platform::uitest::QmlView view;
  ASSERT_TRUE(view.load(QUrl::fromLocalFile(QStringLiteral(VORLA_SOURCE_DIR "/app/home/gallery/FeedGallery.qml"))))
      << view.errors().toStdString();
  QQuickItem* root = qobject_cast<QQuickItem*>(view.root());
  // The stickies come in with a short fade; the picture is taken once they are in.
  ASSERT_TRUE(platform::uitest::waitUntil([&] {
    QQuickItem* cell = findItem(findItem(root, "darkFeed_feed"), cellName);
    QQuickItem* sticky = cell != nullptr ? findItem(cell, "feedSticky") : nullptr;
    return sticky != nullptr && sticky->opacity() == 1.0;
  }));
  view.window()->grabWindow();
  const QImage picture = view.window()->grabWindow();
  ASSERT_FALSE(picture.isNull());
  NoteStickies stickies;
  for (const char* scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    QQuickItem* page = findItem(root, QStringLiteral("%1Feed_feed").arg(scheme));
    ASSERT_NE(page, nullptr);
    QQuickItem* cell = findItem(page, cellName);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isVisible());
    const bool dark = QLatin1String(scheme) == QLatin1String("dark");
    const QColor paper = stickies.paperColor(paperName,
                                             static_cast<int>(dark ? platform::ColorScheme::Dark : platform::ColorScheme::Light));
    // The paper's left edge, half-way down, beside the text.
    EXPECT_EQ(pixelAt(picture, cell, QPointF(6, cell->height() / 2)).rgb(), paper.rgb());
    QQuickItem* title =
        findItem(findItem(page, QStringLiteral("feedSection:") + QString::fromStdString(section.id)), "feedSectionTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->property("title").toString(), QString::fromStdString(*section.heading));
    EXPECT_TRUE(findItem(page, "feedArchive")->isVisible());
    EXPECT_TRUE(findItem(page, "homeWaitingPill")->isVisible());
  }
  const QColor light = pixelAt(picture, findItem(root, "lightFeed_feed"), QPointF(700, 880));
  const QColor dark = pixelAt(picture, findItem(root, "darkFeed_feed"), QPointF(700, 880));
  EXPECT_LT(dark.lightnessF(), light.lightnessF());
}

TEST(FeedGallery, TheSheetAskedForIsOpenOverTheFeedWithTheWaitingNotesInEachScheme) {
  const auto waiting = static_cast<qsizetype>(di::NotesFixturePreview::shared().waiting().size());
  ASSERT_GT(waiting, 1);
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
    EXPECT_EQ(lengthOf(sheet->property("waiting")), waiting);
  }
}

}  // namespace
}  // namespace vorla::app::feed_gallery_test
