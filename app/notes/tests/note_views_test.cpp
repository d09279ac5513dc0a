// The note text pieces on screen (offscreen): what a user clicks and sees.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/links/quick/link_opening.hpp"
#include "app/notes/tests/note_view_testing.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/recording_url_opener.hpp"

namespace vorla::app::note_views_test {
namespace {

using notetest::asset;
using notetest::clickAt;
using RecordingOpener = platform::uitest::RecordingUrlOpener;
using platform::uitest::findItem;

using NoteViews = notetest::NoteViewTest;

// The option's own height is the area that takes clicks and the capsule is what gets drawn inside
// it, so the two are measured apart. The capsule follows the title's size, while the area keeps a
// floor of 44 points.
TEST_F(NoteViews, TheOptionCapsuleHugsItsTitleInsideA44PointAreaThatTakesClicksEverywhere) {
  QQuickItem* root = load(R"(NoteOptionButton { objectName: "option"; title: "Yes"; hint: "Sends this answer"
    onAction: root.actions += 1 })");
  ASSERT_NE(root, nullptr);
  QQuickItem* option = findItem(root, "option");
  QQuickItem* capsule = findItem(root, "noteOptionCapsule");
  QQuickItem* title = findItem(root, "noteOptionTitle");
  ASSERT_TRUE(option && capsule && title);
  EXPECT_DOUBLE_EQ(option->height(), 44);
  // The capsule's size comes from the title's implicit size, 24 points wider and 16 higher. A
  // title 17 points high would give a capsule of 33, which leaves 5.5 points of clickable area
  // above it and below it.
  EXPECT_DOUBLE_EQ(capsule->width(), title->implicitWidth() + 24);
  EXPECT_DOUBLE_EQ(capsule->height(), title->implicitHeight() + 16);
  const QPointF capsuleTop = capsule->mapToItem(option, QPointF(0, 0));
  // Half a point of slack allows for a centred capsule whose position is rounded to a whole pixel.
  EXPECT_NEAR(capsuleTop.y(), (44 - capsule->height()) / 2, 0.5);
  // The first click below lands at y = 1. With less room above the capsule it could hit the
  // capsule itself and would prove nothing about the area around it, so the test stops here.
  ASSERT_GT(capsuleTop.y(), 2);

  clickAt(option, QPointF(option->width() / 2, 1));
  EXPECT_EQ(actions(), 1);
  clickAt(option, QPointF(option->width() / 2, option->height() / 2));
  EXPECT_EQ(actions(), 2);

  // Kept before the scale changes, because the same title item is measured again afterwards.
  const double smallTitle = title->implicitHeight();
  // The scale is shared by the whole process. The fixture's TearDown puts it back to 1.0, so the
  // change does not reach the next test.
  MacTextSize::shared().setScale(2.0);
  // Grabbing the window renders a frame, so the layout has caught up with the new text size before
  // the heights are read.
  view.window()->grabWindow();
  EXPECT_GT(title->implicitHeight(), smallTitle);
  // Larger text may push the capsule past the floor, and then the area must grow with it: a
  // capsule of 40 keeps the area at 44, one of 50 makes it 50.
  EXPECT_DOUBLE_EQ(option->height(), std::max(44.0, capsule->height()));
}

TEST_F(NoteViews, AQuoteShowsItsSourceOnlyWhenThereIsOneAndIsReadOnceAsTheSpokenPhrase) {
  QQuickItem* root = load(R"(Column { width: 300
    NoteQuoteView { objectName: "plain"; width: 300; text: "<b>Be kind</b>" }
    NoteQuoteView { objectName: "sourced"; width: 300; text: "Be kind"; from: "Ann" } })");
  ASSERT_NE(root, nullptr);
  QQuickItem* plain = findItem(root, "plain");
  QQuickItem* sourced = findItem(root, "sourced");
  ASSERT_TRUE(plain && sourced);
  // The tags must arrive as plain characters, neither stripped nor escaped on the way to the text
  // item.
  EXPECT_EQ(findItem(plain, "noteQuoteText")->property("text").toString(), QStringLiteral("<b>Be kind</b>"));
  EXPECT_FALSE(findItem(plain, "noteQuoteFrom")->isVisible());
  EXPECT_EQ(findItem(sourced, "noteQuoteFrom")->property("text").toString(), QString::fromUtf8("\u2014 Ann"));
  EXPECT_TRUE(findItem(sourced, "noteQuoteText")->property("font").value<QFont>().italic());
  QQuickItem* bar = findItem(sourced, "noteQuoteBar");
  EXPECT_DOUBLE_EQ(bar->width(), 3);
  // The source line makes the second quote taller and the bar has to span it too. A bar sized to
  // the quoted words alone would come out no higher than the plain quote's.
  EXPECT_GT(bar->height(), findItem(plain, "noteQuoteBar")->height());
  // The name is asked of the whole quote, not of its two texts, so a reader gets one phrase with
  // "said" in place of the dash that is drawn.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(sourced);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Be kind, said Ann"));
}

// Each button has a counter of its own: archiving adds to the scene's `actions`, keeping adds to
// `kept` on the offer. A click that reached the wrong button would show up in the numbers.
TEST_F(NoteViews, TheCancelledEventOfferArchivesOrKeepsAndNeitherReactsWhileWorking) {
  QQuickItem* root = load(R"(CancelledEventOffer { objectName: "offer"; width: 360
    property int kept: 0
    onArchive: root.actions += 1
    onKeep: kept += 1 })");
  ASSERT_NE(root, nullptr);
  QQuickItem* offer = findItem(root, "offer");
  QQuickItem* archive = findItem(offer, "cancelledEventArchive");
  QQuickItem* keep = findItem(offer, "cancelledEventKeep");
  ASSERT_TRUE(archive && keep);
  EXPECT_EQ(findItem(offer, "cancelledEventQuestion")->property("text").toString(),
            QStringLiteral("The event this note is about was cancelled. Archive the note?"));
  clickAt(archive, QPointF(archive->width() / 2, archive->height() / 2));
  clickAt(keep, QPointF(keep->width() / 2, keep->height() / 2));
  EXPECT_EQ(actions(), 1);
  EXPECT_EQ(offer->property("kept").toInt(), 1);

  // The same two clicks are repeated while working. Both counters already stand at 1 from the
  // first round, so a button that still reacted would bring its counter to 2.
  offer->setProperty("isWorking", true);
  view.window()->grabWindow();
  clickAt(archive, QPointF(archive->width() / 2, archive->height() / 2));
  clickAt(keep, QPointF(keep->width() / 2, keep->height() / 2));
  EXPECT_EQ(actions(), 1);
  EXPECT_EQ(offer->property("kept").toInt(), 1);
  // The archive button shows the progress, which it learns from the offer's `isWorking`; nothing
  // sets it on the button directly.
  EXPECT_TRUE(archive->property("isLoading").toBool());
}

// The first countdown is given no days, label or moment, so it also pins what the defaults look
// like: "Today" and nothing else.
TEST_F(NoteViews, ACountdownReadsTodayInAccentWithoutDaysAndPastDaysInTheSecondaryColour) {
  QQuickItem* root = load(R"(Column { width: 300
    NoteCountdownView { objectName: "today"; width: 300 }
    NoteCountdownView { objectName: "past"; width: 300; daysLeft: -3; label: "Trip"
      moment: ({ year: 2026, month: 2, day: 30 }) } })");
  ASSERT_NE(root, nullptr);
  QQuickItem* today = findItem(root, "today");
  QQuickItem* past = findItem(root, "past");
  ASSERT_TRUE(today && past);
  QQuickItem* todayDays = findItem(today, "noteCountdownDays");
  EXPECT_EQ(todayDays->property("text").toString(), QStringLiteral("Today"));
  EXPECT_EQ(todayDays->property("color").value<QColor>(), asset("accent"));
  EXPECT_FALSE(findItem(today, "noteCountdownLabel")->isVisible());
  EXPECT_FALSE(findItem(today, "noteCountdownMoment")->isVisible());
  // The hidden label and moment must not leave gaps behind. The height is the days text plus 24
  // points, so a text of 20 gives a box of 44.
  EXPECT_DOUBLE_EQ(today->height(), todayDays->height() + 24);
  // `asset` returns the light variant of a colour, which matches because the themed scene is set
  // to the light scheme.
  EXPECT_EQ(findItem(today, "noteCountdownBox")->property("color").value<QColor>(), asset("borderColorSubtle"));

  QQuickItem* pastDays = findItem(past, "noteCountdownDays");
  // The sign of `daysLeft` picks the wording and its size the number: -3 becomes "3 days ago",
  // without a minus.
  EXPECT_EQ(pastDays->property("text").toString(), QStringLiteral("3 days ago"));
  EXPECT_EQ(pastDays->property("color").value<QColor>(), asset("secondaryTextColor"));
  EXPECT_EQ(findItem(past, "noteCountdownLabel")->property("text").toString(), QStringLiteral("Trip"));
  // A date the calendar cannot form shows no moment text.
  EXPECT_EQ(findItem(past, "noteCountdownMoment")->property("text").toString(), QString());
  // The spoken name joins the label and the days. The moment is empty here and adds no stray comma
  // or pause.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(past);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Trip, 3 days ago"));
}

TEST_F(NoteViews, AnEventLineOpensOnlyItsHttpsLinkThroughTheOpenUrlAction) {
  auto opener = std::make_shared<RecordingOpener>();
  // Must come before the click: it routes followed links to the recorder, so the test can read
  // what was asked for and no browser starts.
  installLinkOpening(opener);
  QQuickItem* root = load(R"(Column { width: 360
    NoteEventLineView { objectName: "plain"; width: 360; ink: "black"; mutedInk: "gray"
      line: ({ startMillis: 0, isAllDay: true, isCancelled: true, link: "http://x",
               movedFrom: { startMillis: 0, isAllDay: true } }) }
    NoteEventLineView { objectName: "linked"; width: 360; ink: "black"; mutedInk: "gray"
      line: ({ startMillis: 0, title: "Dentist", isCancelled: true, link: "HTTPS://cal.example/e/1" }) } })");
  ASSERT_NE(root, nullptr);
  QQuickItem* plain = findItem(root, "plain");
  QQuickItem* linked = findItem(root, "linked");
  ASSERT_TRUE(plain && linked);
  // Without a title the line falls back to "This event", where the linked one below says
  // "Dentist".
  EXPECT_EQ(findItem(plain, "noteEventLineText")->property("text").toString(), QStringLiteral("This event was cancelled"));
  // An earlier time is given, yet no moved text shows: the event is cancelled, and its old start
  // equals its current one.
  EXPECT_FALSE(findItem(plain, "noteEventMovedText")->isVisible());
  EXPECT_FALSE(findItem(plain, "noteEventLineArrow")->isVisible());
  QQuickItem* plainButton = findItem(plain, "noteEventLineButton");
  clickAt(plainButton, QPointF(plainButton->width() / 2, plainButton->height() / 2));
  // The click hits the middle of the button, so an empty record means the http link was turned
  // down, not that the click missed.
  EXPECT_TRUE(opener->opened.empty());

  EXPECT_TRUE(findItem(linked, "noteEventLineArrow")->isVisible());
  QQuickItem* button = findItem(linked, "noteEventLineButton");
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(accessible, nullptr);
  // The name tells a reader that the line leads somewhere, as the arrow does for the eye.
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Dentist was cancelled, opens in your calendar"));
  clickAt(button, QPointF(button->width() / 2, button->height() / 2));
  ASSERT_EQ(opener->opened.size(), 1u);
  // The link's scheme is written in capitals to show that the https check ignores case. Comparing
  // in lower case leaves open which spelling the opener receives.
  EXPECT_EQ(QString::fromStdString(opener->opened[0]).toLower(), QStringLiteral("https://cal.example/e/1"));
  // The default outlives this test's scene, so it is cleared to keep later tests from sending
  // links to this recorder.
  platform::EnvironmentValues::setDefault(platform::EnvironmentKey::OpenUrl, QVariant());
}

TEST_F(NoteViews, APlaceChipOpensTheMapsChooserOnlyWhenOpenableAndItsQueryIsNotBlank) {
  auto opener = std::make_shared<RecordingOpener>();
  installLinkOpening(opener);
  QQuickItem* root = load(R"(Column { width: 360
    NoteBodyChip { objectName: "full"; isOpenable: true; block: ({ kind: "place", text: "Caf\u00e9", address: "1 Main St" }) }
    NoteBodyChip { objectName: "compact"; block: ({ kind: "place", text: "Caf\u00e9", address: "1 Main St" }) }
    NoteBodyChip { objectName: "blank"; isOpenable: true; block: ({ kind: "place", text: " " }) }
    NoteBodyChip { objectName: "when"; isOpenable: true; block: ({ kind: "when", label: "Dinner" }) } })");
  ASSERT_NE(root, nullptr);
  QQuickItem* full = findItem(root, "full");
  EXPECT_EQ(findItem(full, "noteBodyChipText")->property("text").toString(), QString::fromUtf8("Caf\u00e9 \u00b7 1 Main St"));
  EXPECT_EQ(findItem(findItem(root, "when"), "noteBodyChipText")->property("text").toString(),
            QString::fromUtf8("Dinner \u00b7 "));
  // One chip for each reason to stay inert: not marked openable, a text of blanks with no address,
  // and a block that is no place. They are clicked while no chooser is open, so nothing lies over
  // them.
  for (const char* inert : {"compact", "blank", "when"}) {
    QQuickItem* chip = findItem(root, inert);
    clickAt(chip, QPointF(chip->width() / 2, chip->height() / 2));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(chip);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Description), QString()) << inert;
  }
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(full);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8("Caf\u00e9, 1 Main St"));
  EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Opens in Maps"));
  QObject* dialog = full->findChild<QObject*>("mapsChooserDialog");
  ASSERT_NE(dialog, nullptr);
  // Checked before the click, so that the visible dialog afterwards can be put down to the click.
  EXPECT_FALSE(dialog->property("visible").toBool());
  clickAt(full, QPointF(full->width() / 2, full->height() / 2));
  EXPECT_TRUE(dialog->property("visible").toBool());
  // Showing the chooser opens no link by itself.
  EXPECT_TRUE(opener->opened.empty());
  // These two chips hold a chooser of their own, so it can be looked up and must have stayed
  // closed through the earlier clicks.
  for (const char* inert : {"compact", "blank"}) {
    EXPECT_FALSE(findItem(root, inert)->findChild<QObject*>("mapsChooserDialog")->property("visible").toBool()) << inert;
  }
  platform::EnvironmentValues::setDefault(platform::EnvironmentKey::OpenUrl, QVariant());
}

}  // namespace
}  // namespace vorla::app::note_views_test
