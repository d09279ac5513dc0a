// The note screen's gallery as a person sees it: each sample drawn in both schemes, the yellow
// note's paper in its light and its dark colour, the dark scheme darker than the light one.

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <map>
#include <string>

#include "app/notes/note_stickies_qml.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::note_focus_gallery_test {
namespace {

using platform::uitest::findItem;

// Maps a point in the item's own coordinates to the window, then to the grabbed picture, which is
// in device pixels: at a ratio of 2, scene point (10, 20) reads pixel (20, 40). The image must be
// a grab of the item's own window. The point may lie outside the item, with negative coordinates,
// but must land inside the picture, since QImage gives an invalid colour beyond it.
QColor pixelAt(const QImage& image, QQuickItem* item, QPointF local) {
  return image.pixelColor((item->mapToScene(local) * image.devicePixelRatio()).toPoint());
}

TEST(NoteFocusGallery, TheYellowPaperIsItsLightAndDarkColourAndEverySampleIsShown) {
  platform::uitest::QmlView view;
  // The gallery is loaded from the source tree, so the tree must be present when the test runs.
  ASSERT_TRUE(view.load(QUrl::fromLocalFile(QStringLiteral(VORLA_SOURCE_DIR "/app/home/gallery/NoteFocusGallery.qml"))))
      << view.errors().toStdString();
  QQuickItem* root = qobject_cast<QQuickItem*>(view.root());
  view.window()->grabWindow();
  // Only this second grab is read; the first one's picture is dropped.
  const QImage picture = view.window()->grabWindow();
  ASSERT_FALSE(picture.isNull());
  NoteStickies stickies;
  for (const char* scheme : {"light", "dark"}) {
    for (const char* sample : {"chats", "suggested", "archived", "missing"}) {
      // "light" and "chats" make "lightSample_chats", so the QML object names must keep this
      // pattern.
      QQuickItem* cell = findItem(root, QStringLiteral("%1Sample_%2").arg(scheme, sample));
      ASSERT_NE(cell, nullptr) << scheme << sample;
      EXPECT_TRUE(cell->isVisible());
    }
    // Not null here, as the loop above has already asserted this sample for the same scheme.
    QQuickItem* chats = findItem(root, QStringLiteral("%1Sample_chats").arg(scheme));
    EXPECT_TRUE(findItem(chats, "noteFocusManageCard")->isVisible());
    EXPECT_TRUE(findItem(chats, "noteFocusChatsCard")->isVisible());
    EXPECT_TRUE(findItem(findItem(root, QStringLiteral("%1Sample_missing").arg(scheme)), "noteFocusMissingTitle")
                    ->isVisible());
    // Compared as text, because == on two const char pointers would compare addresses.
    const bool dark = QLatin1String(scheme) == QLatin1String("dark");
    const QColor paper = stickies.paperColor(QStringLiteral("yellow"),
                                             static_cast<int>(dark ? platform::ColorScheme::Dark : platform::ColorScheme::Light));
    // The paper lies behind the whole screen: a corner beside the column shows it.
    EXPECT_EQ(pixelAt(picture, chats, QPointF(3, chats->height() - 3)).rgb(), paper.rgb()) << scheme;
  }
  // The paper checks above would also pass if both schemes shared one colour; this strict
  // comparison would not.
  const QColor light = pixelAt(picture, findItem(root, "lightSample_missing"), QPointF(3, 3));
  const QColor dark = pixelAt(picture, findItem(root, "darkSample_missing"), QPointF(3, 3));
  EXPECT_LT(dark.lightnessF(), light.lightnessF());
}

// Each confirmation's picture, light and dark: the alert open over the note screen with its
// title, message and buttons, its card drawn in the scheme's colour.
TEST(NoteFocusGallery, EachConfirmationIsDrawnOpenWithItsTextsInBothSchemes) {
  const QString kMoveMessage = QStringLiteral(
      "Your family will see it, and you can’t make it private again. Moving its chats shows your family "
      "every message in them.");
  // The buttons are listed in the order of their index in the alert, and the file is only the stem
  // of the gallery's name.
  const struct {
    const char* file;
    const char* title;
    QString message;
    QStringList buttons;
  } pages[] = {
      {"NoteMoveAlert", "Move this note to your family?", kMoveMessage,
       {"Move note and its 2 chats", "Move note only", "Cancel"}},
      {"NoteArchiveAlert", "Archive this note?",
       QStringLiteral("It moves to the archive at the foot of home, and you can bring it back any time."),
       {"Archive", "Cancel"}},
  };
  for (const auto& page : pages) {
    // Made anew for each page, so a light card is compared only with the dark card of the same
    // alert.
    std::map<QString, double> cardLightness;
    for (const char* scheme : {"Light", "Dark"}) {
      SCOPED_TRACE(std::string(page.file) + scheme);
      platform::uitest::QmlView view;
      // "NoteMoveAlert" with "Light" loads NoteMoveAlertLightGallery.qml; each page needs one such
      // file per scheme.
      ASSERT_TRUE(view.load(QUrl::fromLocalFile(
          QStringLiteral(VORLA_SOURCE_DIR "/app/home/gallery/%1%2Gallery.qml").arg(page.file, scheme))))
          << view.errors().toStdString();
      QObject* alert = view.root()->findChild<QObject*>(QStringLiteral("noteFocusAlert"));
      ASSERT_NE(alert, nullptr);
      // A Qt Quick popup counts as opened only once its enter transition has ended, so the picture
      // below doesn't catch a half-faded card.
      ASSERT_TRUE(platform::uitest::waitUntil([&] { return alert->property("opened").toBool(); }));
      auto* content = qobject_cast<QQuickItem*>(alert->property("contentItem").value<QObject*>());
      ASSERT_NE(content, nullptr);
      EXPECT_EQ(findItem(content, "errorAlertTitle")->property("text").toString(), QString::fromUtf8(page.title));
      EXPECT_EQ(findItem(content, "errorAlertMessage")->property("text").toString(), page.message);
      // For the move alert i runs from 0 to 2, and errorAlertButton2 must read "Cancel".
      for (int i = 0; i < page.buttons.size(); ++i) {
        QQuickItem* button = findItem(content, QStringLiteral("errorAlertButton%1").arg(i));
        ASSERT_NE(button, nullptr) << i;
        EXPECT_TRUE(button->isVisible()) << i;
        EXPECT_EQ(button->property("title").toString(), page.buttons[i]);
      }
      view.window()->grabWindow();
      const QImage picture = view.window()->grabWindow();
      ASSERT_FALSE(picture.isNull());
      // The card's padding, just inside its top edge beside the title.
      cardLightness[QString::fromLatin1(scheme)] = pixelAt(picture, content, QPointF(-10, -10)).lightnessF();
    }
    // Both keys are set by now, since a failed ASSERT leaves the whole test; otherwise operator[]
    // would insert 0.0 for the absent one.
    EXPECT_LT(cardLightness[QStringLiteral("Dark")], cardLightness[QStringLiteral("Light")]) << page.file;
  }
}

}  // namespace
}  // namespace vorla::app::note_focus_gallery_test
