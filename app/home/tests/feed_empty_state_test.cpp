// The empty home as a person sees it, on a virtual clock: the example card's story step by step
// (the bubble, the sticky that is on the card and the caption at each change), the still card
// under reduce motion and the restart when it changes or the card comes back, the texts, and
// the offer row whose blank middle runs the connect action once. Logos load from a stand-in
// host that refuses every connection, so each shows its placeholder and the story goes on.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QAccessible>
#include <QImage>
#include <QQuickWindow>
#include <QUrl>
#include <QTest>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "app/connectors/connector_logo_provider.hpp"
#include "app/connectors/connector_logo_store.hpp"
#include "app/home/feed_empty_demo.hpp"
#include "app/notes/note_stickies_qml.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/http/http_client.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::feed_empty_state_test {
namespace {

using namespace std::chrono_literals;
using platform::uitest::findItem;
namespace ui = platform::uitest;

// The root's properties are the tests' handles: they write reduce, offers and cardShown to change
// the card while it is up, and read connects to count how often the connect action ran.
const char* kEmptyHome = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Home
Rectangle {
  id: root
  property bool reduce: false
  property bool offers: true
  property bool cardShown: true
  property int connects: 0
  width: 640; height: 900
  Environment.theme: AppTheme.theme
  Environment.reduceMotion: root.reduce
  FeedEmptyState {
    objectName: "emptyHome"
    x: 0; y: 0; width: 640
    visible: root.cardShown
    offersMailAndCalendar: root.offers
    onConnect: root.connects += 1
  }
}
)";

// What the card shows: which bubble, which sticky (its headline, paper and look) and the caption.
struct Seen {
  std::string bubble;  // "said" or "calendar"
  std::string sticky;  // the shown sticky's headline, "" for none
  std::string paper;
  bool suggested = false;
  std::string caption;
  bool captionShown = false;
  // Compares every field, so a wait for an expected value ends only when bubble, sticky, paper,
  // look and caption all agree.
  bool operator==(const Seen&) const = default;
};

// Lets a failed comparison print the card in words; gtest finds it because it sits in the same
// namespace as Seen.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << "{" << seen.bubble << ", sticky \"" << seen.sticky << "\" " << seen.paper
             << (seen.suggested ? " suggested" : "") << ", caption \"" << seen.caption << "\""
             << (seen.captionShown ? " shown" : " hidden") << "}";
}

// The states of one round, in order. A beat ends with its sticky gone and its caption hidden,
// while the bubble and the caption's text stay. The next beat then swaps bubble and text while the
// caption is still hidden, and last brings in sticky and caption together. The hidden states of
// one bubble look the same whether the beat is leaving or coming, so only the time tells them
// apart.
const Seen kSaid{"said", "Dentist", "blue", false, "Vorla reminds you the evening before.", true};
const Seen kSaidLeft{"said", "", "", false, "Vorla reminds you the evening before.", false};
const Seen kCalendarComing{"calendar", "", "", false, "From your calendar, waiting for your okay.", false};
const Seen kCalendar{"calendar", "Soccer practice", "green", true, "From your calendar, waiting for your okay.", true};
const Seen kCalendarLeft{"calendar", "", "", false, "From your calendar, waiting for your okay.", false};
const Seen kSaidComing{"said", "", "", false, "Vorla reminds you the evening before.", false};

// Holds the clock, the logo store and the view for one test. Members are destroyed in reverse
// order, so the view with its QML engine goes before the store and the clock it was given.
class EmptyHome : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text scale is shared by the whole process. Setting it here keeps a test that changed it
    // and stopped early from spoiling the next one.
    MacTextSize::shared().setScale(1.0);
    // Has to come before load(), so that the script takes its first wait from the virtual clock
    // and not from real time.
    FeedEmptyDemoScript::setClockForTesting(clock);
    platform::HttpClientConfig config;
    // Nothing listens on port 1: every logo fails to load at once.
    config.testConnectTo = {"logos.test:443:127.0.0.1:1"};
    // The process id in the folder's name keeps test processes running side by side out of each
    // other's cache.
    store = std::make_shared<ConnectorLogoStore>(ConnectorLogoStoreOptions{
        .hosts = {.logoServiceHost = "logos.test", .assetHost = "assets.test"},
        .cacheFolder = std::filesystem::temp_directory_path() / ("empty-home-logos-" + std::to_string(::getpid())),
        .http = std::make_shared<platform::HttpClient>(std::move(config))});
    installConnectorLogos(view.engine(), store);
  }
  void TearDown() override {
    FeedEmptyDemoScript::setClockForTesting(nullptr);
    store->awaitIdle();
  }

  // Gives null when the QML does not load. ASSERT macros cannot be used in a function that returns
  // a value, so the failure is recorded here and the callers stop on the null. The reduce value
  // goes in with the load, so the card does not have to be switched over afterwards.
  QQuickItem* load(bool reduce = false) {
    if (!view.loadText(kEmptyHome, {{"reduce", reduce}})) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    root = qobject_cast<QQuickItem*>(view.root());
    return root;
  }
  QObject* script() const { return root->findChild<QObject*>(QStringLiteral("feedEmptyDemoScript")); }

  // Reads the card as it stands now. It goes by the "shown" properties and not by opacity, so a
  // change counts as soon as it is decided, even while a fade is still running. Polling it also
  // runs its expectations: a moment with two bubbles or two stickies fails the test even if the
  // awaited state follows.
  Seen seen() const {
    Seen s;
    const bool saidBubble = findItem(root, "feedEmptyDemoSaidBubble")->property("shown").toBool();
    const bool calendarBubble = findItem(root, "feedEmptyDemoCalendarBubble")->property("shown").toBool();
    // Two equal flags fail, so this catches both bubbles being shown as well as neither.
    EXPECT_NE(saidBubble, calendarBubble) << "one bubble at a time";
    s.bubble = saidBubble ? "said" : "calendar";
    int stickies = 0;
    for (const char* beat : {"said", "calendar"}) {
      QQuickItem* place = findItem(root, QStringLiteral("feedEmptyDemoSticky_%1").arg(QLatin1String(beat)));
      // With no sticky shown, the sticky's fields keep the defaults of Seen, which is what the
      // expected values without a sticky hold.
      if (!place->property("shown").toBool()) continue;
      ++stickies;
      QQuickItem* sticky = findItem(place, "demoSticky");
      s.sticky = findItem(sticky, "demoStickyHeadline")->property("text").toString().toStdString();
      s.paper = sticky->property("color").toString().toStdString();
      s.suggested = sticky->property("isSuggested").toBool();
    }
    EXPECT_LE(stickies, 1) << "one sticky at a time";
    QQuickItem* caption = findItem(root, "feedEmptyDemoCaption");
    s.caption = caption->property("text").toString().toStdString();
    s.captionShown = caption->property("shown").toBool();
    return s;
  }
  // Lets the script reach its next wait, moves the clock to `at` and waits for what it shows.
  bool shownAt(std::chrono::milliseconds at, const Seen& expected) {
    // The wait must be armed before time moves. If the clock jumped first, the script would count
    // its wait from the later time and the change would come late. False means that either this
    // wait or the one for the expected state ran out.
    if (!clock->awaitPendingTimers(1)) return false;
    clock->advanceTo(at);
    return ui::waitUntil([&] { return seen() == expected; });
  }
  // Nothing changes until just before `at`.
  void stillUntil(std::chrono::milliseconds at, const Seen& expected) {
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    clock->advanceTo(at - 1ms);
    // Gives queued main thread work a chance to run, so that a change coming too early would be
    // seen.
    ui::nextMainTurns();
    EXPECT_EQ(seen(), expected) << "at " << (at - 1ms).count() << " ms";
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<ConnectorLogoStore> store;
  ui::QmlView view;
  QQuickItem* root = nullptr;
};

// A round is two beats of 4300 ms: 3600 ms with the sticky on the card, 350 ms after it has left,
// and 350 ms with the next bubble before the next sticky lands. The second round starts at 8600
// ms, so its first change is due at 8600 + 3600 = 12200 ms.
TEST_F(EmptyHome, TheStoryChangesAtItsTimesAndRepeatsEveryEightPointSixSeconds) {
  ASSERT_NE(load(), nullptr);
  EXPECT_EQ(seen(), kSaid);
  const struct {
    std::chrono::milliseconds at;
    Seen shows;
  } steps[] = {
      {3600ms, kSaidLeft},    {3950ms, kCalendarComing}, {4300ms, kCalendar},   {7900ms, kCalendarLeft},
      {8250ms, kSaidComing},  {8600ms, kSaid},           {12200ms, kSaidLeft},  {12550ms, kCalendarComing},
  };
  // What a reader is told of the card stays as it plays: told again at every beat, a screen left
  // alone would keep speaking.
  QAccessibleInterface* card = QAccessible::queryAccessibleInterface(findItem(root, "feedEmptyDemo"));
  ASSERT_NE(card, nullptr);
  // Taken before the first change and compared after each step below.
  const QString described = card->text(QAccessible::Description);
  EXPECT_TRUE(described.contains(QStringLiteral("Dentist")) && described.contains(QStringLiteral("Soccer")))
      << described.toStdString();
  // The state each step starts from, which must hold right up to that step's time.
  Seen previous = kSaid;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at.count());
    stillUntil(step.at, previous);
    EXPECT_TRUE(shownAt(step.at, step.shows)) << seen();
    EXPECT_EQ(card->text(QAccessible::Description).toStdString(), described.toStdString());
    previous = step.shows;
  }
  // Each change eases with the kit's springs; the landing with the landing spring.
  EXPECT_EQ(script()->property("motion").toString(), QStringLiteral("quick"));
  // The second round's calendar sticky lands at 8600 + 4300 = 12900 ms. Waiting for it first makes
  // sure the motion is read after the landing and not before.
  ASSERT_TRUE(shownAt(12900ms, kCalendar));
  EXPECT_EQ(script()->property("motion").toString(), QStringLiteral("landing"));
}

TEST_F(EmptyHome, UnderReduceMotionTheCardStaysOnTheTypedMessageAndStartsOverWhenItChanges) {
  ASSERT_NE(load(true), nullptr);
  EXPECT_EQ(seen(), kSaid);
  // Read without waiting: under reduce motion no wait may have been armed by the time the card is
  // loaded.
  EXPECT_EQ(clock->pendingTimers(), 0U) << "no script runs";
  clock->advanceBy(20s);
  ui::nextMainTurns();
  EXPECT_EQ(seen(), kSaid);

  // Turned off: the first change comes 3.6 s later.
  const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(clock->now());
  root->setProperty("reduce", false);
  stillUntil(start + 3600ms, kSaid);
  EXPECT_TRUE(shownAt(start + 3600ms, kSaidLeft)) << seen();
  ASSERT_TRUE(shownAt(start + 3950ms, kCalendarComing));
  ASSERT_TRUE(shownAt(start + 4300ms, kCalendar));

  // Turned on in the middle: the still card at once, the calendar sticky gone without a fade.
  root->setProperty("reduce", true);
  // Read straight after the property is set, with no wait between, so the card has to change
  // within that call.
  EXPECT_EQ(seen(), kSaid);
  EXPECT_EQ(script()->property("motion").toString(), QStringLiteral("none"));
  // The "shown" flags would flip even if a fade were running. The opacities being at their end
  // values already is what proves there is none.
  EXPECT_EQ(findItem(root, "feedEmptyDemoSticky_said")->opacity(), 1.0);
  EXPECT_EQ(findItem(root, "feedEmptyDemoSticky_calendar")->opacity(), 0.0);
  // The cancelled wait may take a moment to leave the clock, so this waits for the count to fall.
  EXPECT_TRUE(clock->awaitPendingTimersAtMost(0)) << "the running wait is cancelled";
  clock->advanceBy(10s);
  ui::nextMainTurns();
  EXPECT_EQ(seen(), kSaid);
}

TEST_F(EmptyHome, LeavingInTheCalendarBeatAndComingBackStartsOverFromTheTypedMessage) {
  ASSERT_NE(load(), nullptr);
  ASSERT_TRUE(shownAt(3600ms, kSaidLeft));
  ASSERT_TRUE(shownAt(3950ms, kCalendarComing));
  ASSERT_TRUE(shownAt(4300ms, kCalendar));
  root->setProperty("cardShown", false);
  EXPECT_TRUE(clock->awaitPendingTimersAtMost(0)) << "the script stops with the card";
  // Moves time on while nothing is waiting. The restarted story counts from here, which puts its
  // first change at 20000 + 3600 = 23600 ms.
  clock->advanceTo(20s);
  ui::nextMainTurns();
  EXPECT_EQ(seen(), kCalendar) << "a stopped script leaves the card alone";
  root->setProperty("cardShown", true);
  // The card goes back to the typed message when it is shown again, not when it is hidden, and
  // does so before setProperty returns.
  EXPECT_EQ(seen(), kSaid);
  stillUntil(23600ms, kSaid);
  EXPECT_TRUE(shownAt(23600ms, kSaidLeft)) << seen();
}

TEST_F(EmptyHome, TheTextsTheExampleLabelAndTheOfferRowThatConnectsFromItsBlankMiddle) {
  // The still card is enough here: the calendar sticky's items exist while it is not shown, so its
  // texts can be read without playing the story.
  ASSERT_NE(load(true), nullptr);
  EXPECT_EQ(findItem(root, "feedEmptyHeadline")->property("text").toString(),
            QStringLiteral("Tell Vorla once. It keeps track."));
  EXPECT_EQ(findItem(root, "feedEmptyExplanation")->property("text").toString(),
            QString::fromUtf8("Mention a date, a plan or anything you don’t want to forget. Vorla makes it a note "
                              "here, reminds you when it matters and updates it when plans change."));
  EXPECT_EQ(findItem(root, "feedEmptyDemoSaidText")->property("text").toString(), QStringLiteral("Dentist Thursday at 3"));
  EXPECT_EQ(findItem(root, "feedEmptyDemoEventTitle")->property("text").toString(), QStringLiteral("Soccer practice"));
  EXPECT_EQ(findItem(root, "feedEmptyDemoEventDetail")->property("text").toString(),
            QString::fromUtf8("Your calendar · Sat 9:00 AM"));
  // Both stickies use the same object names inside, so each is looked up within its own place.
  QQuickItem* said = findItem(findItem(root, "feedEmptyDemoSticky_said"), "demoSticky");
  EXPECT_EQ(findItem(said, "demoStickyEmoji")->property("text").toString(), QString::fromUtf8("\U0001F9B7"));
  EXPECT_EQ(findItem(said, "demoStickyDetail")->property("text").toString(), QStringLiteral("Thursday, 3:00 PM"));
  // The evening before the Thursday appointment, as the caption promises. The calendar sticky's
  // time below, 8:15, is 45 minutes ahead of the 9:00 event.
  EXPECT_EQ(findItem(said, "noteStickyWhenText")->property("text").toString(), QStringLiteral("Wed, 6:00 PM"));
  QQuickItem* calendar = findItem(findItem(root, "feedEmptyDemoSticky_calendar"), "demoSticky");
  EXPECT_EQ(findItem(calendar, "demoStickyEmoji")->property("text").toString(), QString::fromUtf8("\u26BD\uFE0F"));
  EXPECT_EQ(findItem(calendar, "demoStickyDetail")->property("text").toString(), QStringLiteral("Bring the cleats"));
  EXPECT_EQ(findItem(calendar, "noteStickyWhenText")->property("text").toString(), QStringLiteral("Sat, 8:15 AM"));
  // The sticky slot keeps its height while empty; the card is read as one element, its example.
  EXPECT_GE(findItem(root, "feedEmptyDemoStickySlot")->height(), 140);
  QAccessibleInterface* card = QAccessible::queryAccessibleInterface(findItem(root, "feedEmptyDemo"));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->text(QAccessible::Name),
            QString::fromUtf8("Example: you write “Dentist Thursday at 3” and it becomes a note that reminds you the "
                              "evening before. An event on your calendar becomes a suggested note for you to okay."));
  // The calendar logo cannot load: its placeholder shows in the bubble.
  EXPECT_TRUE(ui::waitUntil([&] {
    return findItem(findItem(root, "feedEmptyDemoCalendarLogo"), "connectorLogoPlaceholder")->isVisible();
  }));

  QQuickItem* row = findItem(root, "mailAndCalendarRow");
  ASSERT_TRUE(row->isVisible());
  EXPECT_EQ(findItem(row, "mailAndCalendarTitle")->property("text").toString(), QStringLiteral("Calendar and email"));
  EXPECT_EQ(findItem(row, "mailAndCalendarDescription")->property("text").toString(),
            QStringLiteral("Connect Google Calendar and Gmail, and Vorla suggests notes as things come in."));
  EXPECT_EQ(findItem(row, "mailAndCalendarCalendarLogo")->width(), 32);
  QAccessibleInterface* offer = QAccessible::queryAccessibleInterface(row);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->role(), QAccessible::Button);
  // The row is read as a single button whose name is the title and the description joined by a
  // comma, so a change to either text changes this one too.
  EXPECT_EQ(offer->text(QAccessible::Name),
            QStringLiteral("Calendar and email, Connect Google Calendar and Gmail, and Vorla suggests notes as things come in."));
  EXPECT_EQ(offer->text(QAccessible::Description), QStringLiteral("Opens Connectors"));
  // 14 below the explanation.
  QQuickItem* texts = findItem(root, "feedEmptyTexts");
  EXPECT_EQ(row->y(), texts->y() + texts->height() + 14);

  QQuickItem* blank = findItem(row, "mailAndCalendarSpace");
  // Makes sure there is a real gap to hit; otherwise the click at its centre could land on a
  // neighbour and prove nothing about the blank part.
  ASSERT_GE(blank->width(), 8);
  QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier,
                    blank->mapToScene(QPointF(blank->width() / 2, blank->height() / 2)).toPoint());
  // Exactly one, so a click handled both by the row and by something inside it would fail.
  EXPECT_EQ(root->property("connects").toInt(), 1);

  // The row is only hidden and not destroyed, so the pointer found above can still be asked.
  root->setProperty("offers", false);
  EXPECT_FALSE(row->isVisible()) << "without the offer the explanation ends the empty home";
}

// The sizes that follow the text are their plain size times 1.6: 24 gives 38.4, 20 gives 32 and 16
// gives 25.6. The offer's logo has the same 32 that the test above finds at scale 1.0.
TEST_F(EmptyHome, AtTextScaleOnePointSixTheTextsAndGlyphsGrowButTheOfferLogosStay) {
  // Set before the load, so the card is laid out at this scale from the start.
  MacTextSize::shared().setScale(1.6);
  ASSERT_NE(load(true), nullptr);
  EXPECT_DOUBLE_EQ(findItem(root, "feedEmptyDemoCalendarLogo")->width(), 38.4);
  EXPECT_DOUBLE_EQ(findItem(findItem(root, "feedEmptyDemoSticky_said"), "demoStickyQuib")->width(), 32);
  EXPECT_DOUBLE_EQ(findItem(root, "mailAndCalendarChevron")->width(), 25.6);
  EXPECT_EQ(findItem(root, "mailAndCalendarMailLogo")->width(), 32);
  MacTextSize::shared().setScale(1.0);
}

// The gallery's picture: in each scheme the "Dentist" sticky lies on the blue paper of that
// scheme, the card and the chips are drawn, and the dark page is darker than the light one.
TEST_F(EmptyHome, TheGalleryShowsTheDentistStickyOnItsBluePaperInBothSchemes) {
  // One page holds both schemes side by side, so a single picture serves both rounds of the loop.
  // The virtual clock is not moved in this test, which keeps the story on the "Dentist" sticky.
  ASSERT_TRUE(view.load(QUrl::fromLocalFile(QStringLiteral(VORLA_SOURCE_DIR "/app/home/gallery/EmptyHomeGallery.qml"))))
      << view.errors().toStdString();
  auto* gallery = qobject_cast<QQuickItem*>(view.root());
  // This first picture is dropped; the one that is checked comes from a second grab, after a frame
  // has been drawn.
  view.window()->grabWindow();
  const QImage picture = view.window()->grabWindow();
  ASSERT_FALSE(picture.isNull());
  // Goes from the item's own coordinates to the window's and then to the picture's pixels. On a
  // display with ratio 2, the window point (10, 20) is read at (20, 40).
  const auto pixelAt = [&](QQuickItem* item, QPointF local) {
    return picture.pixelColor((item->mapToScene(local) * picture.devicePixelRatio()).toPoint());
  };
  NoteStickies stickies;
  std::map<std::string, double> pageLightness;
  for (const char* scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    QQuickItem* home = findItem(gallery, QStringLiteral("%1EmptyHome").arg(QLatin1String(scheme)));
    ASSERT_NE(home, nullptr);
    QQuickItem* sticky = findItem(findItem(home, "feedEmptyDemoSticky_said"), "demoSticky");
    ASSERT_TRUE(sticky->isVisible());
    EXPECT_EQ(findItem(sticky, "demoStickyHeadline")->property("text").toString(), QStringLiteral("Dentist"));
    const bool dark = QLatin1String(scheme) == QLatin1String("dark");
    const QColor blue = stickies.paperColor(
        QStringLiteral("blue"), static_cast<int>(dark ? platform::ColorScheme::Dark : platform::ColorScheme::Light));
    // Right of the texts, under the mascot glyph: bare paper.
    EXPECT_EQ(pixelAt(sticky, QPointF(sticky->width() - 10, sticky->height() * 0.6)).rgb(), blue.rgb())
        << pixelAt(sticky, QPointF(sticky->width() - 10, sticky->height() * 0.6)).name().toStdString();
    QQuickItem* bar = findItem(gallery, QStringLiteral("%1ThreadBar").arg(QLatin1String(scheme)));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // An item without height still counts as visible, so its height is checked as well.
    EXPECT_GT(bar->height(), 0);
    QQuickItem* page = findItem(gallery, QStringLiteral("%1EmptyHomePage").arg(QLatin1String(scheme)));
    // Near the page's bottom left corner, away from the card. The value is kept for after the loop
    // because the comparison needs both schemes.
    pageLightness[scheme] = pixelAt(page, QPointF(4, page->height() - 4)).lightnessF();
  }
  EXPECT_LT(pageLightness["dark"], pageLightness["light"]);
}

}  // namespace
}  // namespace vorla::app::feed_empty_state_test
