// The home screen over the real home feed and chat screen view models: the composer focus
// hand-off (over an open note the notes go back to the feed first; in the panel or without the
// focus nothing happens and the request stays until the block lifts), the keyboard a closing card
// gives up (handed on as the close settles, never later), Back (never for
// Command-period; Escape on the note screen only while the screen is visible) and the failure
// alerts (only the front layer presents them; closing the send alert clears the failure, then
// focuses the input; a note write that fails shows the note alert, whose closing clears it), and
// the layers over the feed (the note page, a card, a sheet), which take every press within them.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/composer/drop_targets.hpp"
#include "app/home/home_screen.hpp"
#include "app/home/tests/home_fixture.hpp"
#include "app/shell/mac_announcements.hpp"
#include "platform/core/errors.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "shared/sharedviewmodel/tests/notes_view_model_fakes.hpp"

namespace vorla::app::home_screen_ui_test {
namespace {

using flowcoordinator::NotesFlowStep;
using platform::uitest::findItem;
using platform::uitest::QmlView;
namespace ui = platform::uitest;

const char* kHome = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat.Frames
import Vorla.Home
Rectangle {
  id: root
  required property var feed
  required property var chat
  property bool canFocus: true
  property bool chatVisible: true
  readonly property HomeView home: home
  ChatFrameSpace.name: "chatDrawer"
  width: 900; height: 700
  Environment.theme: AppTheme.theme
  HomeView {
    id: home
    anchors.fill: parent
    feed: root.feed
    chat: root.chat
    canAcquireFocus: root.canFocus
    isChatVisible: root.chatVisible
  }
}
)";

// The home as the window shows it under the chat card: the card's panel over all of it while
// `showsCard`.
const char* kHomeUnderACard = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat.Frames
import Vorla.Home
Rectangle {
  id: root
  required property var feed
  required property var chat
  property bool canFocus: true
  property bool chatVisible: true
  property bool showsCard: false
  ChatFrameSpace.name: "chatDrawer"
  width: 900; height: 700
  Environment.theme: AppTheme.theme
  HomeView {
    anchors.fill: parent
    feed: root.feed
    chat: root.chat
    canAcquireFocus: root.canFocus
    isChatVisible: root.chatVisible
  }
  MacChatCardBackground {
    anchors.fill: parent
    visible: root.showsCard
  }
}
)";

class HomeScreen : public testing::HomeFixture {
 protected:
  QQuickItem* load(QmlView& view, const char* text = kHome) {
    if (!view.loadText(text, {{"feed", QVariant::fromValue(static_cast<QObject*>(feed.get()))},
                               {"chat", QVariant::fromValue(static_cast<QObject*>(chat.get()))}})) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
  // A layer's alert ("feedSendAlert", "focusSendAlert", ...), found in the layer's alerts.
  static QObject* alert(QQuickItem* root, const QString& layer, const char* kind) {
    auto* alerts = findItem(root, layer + "Alerts");
    return alerts ? alerts->findChild<QObject*>(layer + QLatin1String(kind)) : nullptr;
  }
  static bool opened(QQuickItem* root, const QString& layer, const char* kind = "SendAlert") {
    auto* popup = alert(root, layer, kind);
    return popup != nullptr && popup->property("opened").toBool();
  }
  HomeScreenState state;
};

TEST_F(HomeScreen, TheFeedCarriesTheNotesAndTheWaitingSheetOpensAndClosesOverIt) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  QQuickItem* feedView = findItem(root, "feedView");
  ASSERT_NE(feedView, nullptr);
  EXPECT_TRUE(feedView->isVisible());
  QQuickItem* notes = findItem(root, "homeNotes");
  ASSERT_NE(notes, nullptr);
  EXPECT_FALSE(findItem(notes, "homeWaitingPill")->isVisible()) << "nothing waits";
  // The feed's own state, with the sheet's flag.
  QObject* waiting = feedView->property("feedState").value<QObject*>();
  ASSERT_NE(waiting, nullptr);
  QObject* popup = feedView->findChild<QObject*>(QStringLiteral("homeWaitingPopup"));
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(waiting->property("waitingCount").toInt(), 0);
  waiting->setProperty("isWaitingOpen", true);
  view.window()->grabWindow();
  QTest::qWait(0);
  EXPECT_TRUE(popup->property("visible").toBool());
  QQuickItem* sheet = findItem(qobject_cast<QQuickItem*>(popup->property("contentItem").value<QObject*>()), "waitingSheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->property("isSettled").toBool(), !feed->uiState().isLoading && !feed->uiState().isUnavailable);
  QMetaObject::invokeMethod(sheet, "close");
  view.window()->grabWindow();
  QTest::qWait(0);
  EXPECT_FALSE(waiting->property("isWaitingOpen").toBool());
  EXPECT_FALSE(popup->property("visible").toBool());
}

TEST(HomeKeys, CommandPeriodIsThePeriodWithControlAloneAmongTheModifiers) {
  struct Row {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool commandPeriod;
  };
  const Row rows[] = {
      {Qt::Key_Period, Qt::ControlModifier, true},
      {Qt::Key_Period, Qt::ControlModifier | Qt::KeypadModifier, true},
      {Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier, false},
      {Qt::Key_Period, Qt::ControlModifier | Qt::MetaModifier, false},
      {Qt::Key_Period, Qt::NoModifier, false},
      {Qt::Key_Comma, Qt::ControlModifier, false},
      {Qt::Key_Escape, Qt::NoModifier, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isCommandPeriod(row.key, platform::keyFlags(row.modifiers)), row.commandPeriod) << row.key << " " << row.modifiers.toInt();
  }
}

TEST_F(HomeScreen, AFocusRequestOverAnOpenNoteGoesBackToTheFeedThenFocusesTheComposer) {
  openNote();
  state.setFeed(feed.get());
  state.setChat(chat.get());
  raiseFocusRequest();
  // The notes went back to the feed, and the feed showing ran the hand-off again.
  ASSERT_TRUE(stepIs(NotesFlowStep::FEED));
  EXPECT_TRUE(ui::waitUntil([&] { return chat->isInputFocused(); }));
  EXPECT_TRUE(ui::waitUntil([&] { return !chat->uiState().rest().focusComposer; }));
  EXPECT_TRUE(feed->isShowingFeed());
}

TEST_F(HomeScreen, InThePanelOrWithoutTheFocusNothingHappensAndTheRequestStaysUntilTheBlockLifts) {
  for (const bool inPanel : {true, false}) {
    SCOPED_TRACE(inPanel ? "in the panel" : "without the focus");
    openNote();
    HomeScreenState blocked;
    blocked.setCanAcquireFocus(inPanel);
    feed->setChatInPanel(inPanel);
    blocked.setFeed(feed.get());
    blocked.setChat(chat.get());
    raiseFocusRequest();
    blocked.appeared();
    ui::nextMainTurns();
    EXPECT_EQ(feed->uiState().step, NotesFlowStep::FOCUS);
    EXPECT_TRUE(chat->uiState().rest().focusComposer);
    EXPECT_FALSE(chat->isInputFocused());

    // The block lifts: the hand-off runs of itself.
    if (inPanel) {
      feed->setChatInPanel(false);
    } else {
      blocked.setCanAcquireFocus(true);
    }
    ASSERT_TRUE(stepIs(NotesFlowStep::FEED));
    EXPECT_TRUE(ui::waitUntil([&] { return chat->isInputFocused() && !chat->uiState().rest().focusComposer; }));
    chat->setInputFocused(false);
  }
}

// A card closed over a note while its composer held the keyboard hands the keyboard on as the
// close settles, and then no more: the keyboard taken elsewhere meanwhile (the sidebar's list), the
// feed shown later (the note left) takes nothing from there.
TEST_F(HomeScreen, ACardClosedOverANoteHandsItsKeyboardOnOnlyAsItCloses) {
  openNote();
  state.setFeed(feed.get());
  state.setChat(chat.get());
  feed->setChatSheetShown(true);
  chat->setInputFocused(true);
  ui::nextMainTurns();
  int requests = 0;
  QObject::connect(chat.get(), &chat::ChatViewModel::isInputFocusedChanged, &state,
                   [&] { requests += chat->isInputFocused() ? 1 : 0; });
  feed->setChatSheetShown(false);
  EXPECT_TRUE(ui::waitUntil([&] { return requests > 0; })) << "the close handed the keyboard on to no bar";
  // The person takes the keyboard elsewhere; later the notes go back to their feed.
  ui::nextMainTurns();
  chat->setInputFocused(false);
  requests = 0;
  notesFlow->showFeed();
  ASSERT_TRUE(ui::waitUntil([&] { return feed->isShowingFeed(); }));
  ui::nextMainTurns();
  EXPECT_EQ(requests, 0) << "the feed shown later took the keyboard back to the bar";
  EXPECT_FALSE(chat->isInputFocused());
}

TEST_F(HomeScreen, BackIgnoresCommandPeriodAndPopsTheNoteOtherwise) {
  openNote();
  state.setFeed(feed.get());
  state.setChat(chat.get());
  state.goBack(true);
  ui::nextMainTurns();
  EXPECT_EQ(feed->path().size(), 1U);
  EXPECT_EQ(feed->uiState().step, NotesFlowStep::FOCUS);
  state.goBack(false);
  EXPECT_TRUE(feed->path().empty());
  EXPECT_TRUE(stepIs(NotesFlowStep::FEED));
  // With nothing pushed, Back does nothing.
  state.goBack(false);
  EXPECT_TRUE(feed->path().empty());
}

TEST_F(HomeScreen, TheNoteScreenComesWithThePathAndEscapeGoesBackOnlyWhileTheScreenIsVisible) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(findItem(root, "homeFocusScreen"), nullptr);
  openNote();
  ASSERT_TRUE(ui::waitUntil([&] { return findItem(root, "homeFocusScreen") != nullptr; }));
  EXPECT_EQ(view.window()->title(), "Vorla");

  // Command-period and, with the screen not visible, Escape leave the note open.
  QTest::keyClick(view.window(), Qt::Key_Period, Qt::ControlModifier);
  root->setProperty("chatVisible", false);
  QTest::keyClick(view.window(), Qt::Key_Escape);
  ui::nextMainTurns();
  EXPECT_EQ(feed->path().size(), 1U);

  root->setProperty("chatVisible", true);
  QTest::keyClick(view.window(), Qt::Key_Escape);
  EXPECT_TRUE(ui::waitUntil([&] { return findItem(root, "homeFocusScreen") == nullptr; }));
  EXPECT_TRUE(stepIs(NotesFlowStep::FEED));

  // The Back button goes back too.
  openNote();
  ASSERT_TRUE(ui::waitUntil([&] { return findItem(root, "homeBackButton") != nullptr; }));
  auto* back = findItem(findItem(root, "homeBackButton"), "toolbarIconButtonControl");
  ASSERT_NE(back, nullptr);
  ui::click(back);
  EXPECT_TRUE(ui::waitUntil([&] { return feed->path().empty(); }));
}

TEST_F(HomeScreen, TheFeedTakesDropsOnlyWhileTheScreenIsVisibleAndHandsThemToTheChat) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  auto* drop = qobject_cast<MacAttachmentDropTarget*>(findItem(root, "homeDropTarget"));
  ASSERT_NE(drop, nullptr);
  EXPECT_TRUE(drop->isEnabled());
  EXPECT_EQ(drop->cornerRadius(), 16);
  EXPECT_EQ(drop->inset(), 8);
  EXPECT_TRUE(static_cast<bool>(drop->perform()));
  root->setProperty("chatVisible", false);
  EXPECT_FALSE(drop->isEnabled());
}

TEST_F(HomeScreen, TheSendAlertShowsOnlyInTheFrontLayerAndClosingItClearsTheFailureThenFocusesTheInput) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  failASend();
  // The new chat's request for the composer is carried out first: a note opened while it is
  // pending would be put away for it.
  ASSERT_TRUE(ui::waitUntil([&] { return !chat->uiState().rest().focusComposer; }));
  // Whether the failed send has raised the chat by now depends on when its conversation failed to
  // be made; the chat is put away so that the feed is the front layer.
  chatFlow->hide();
  ASSERT_TRUE(ui::waitUntil([&] { return feed->isFeedInFront(); }));
  // The feed is in front and presents the failure.
  ASSERT_TRUE(ui::waitUntil([&] { return opened(root, "feed"); }));
  auto* feedAlert = alert(root, "feed", "SendAlert");
  EXPECT_EQ(feedAlert->property("title").toString(), QString::fromUtf8("Couldn’t send"));
  EXPECT_EQ(feedAlert->property("text").toString(), QString::fromStdString(*chat->uiState().rest().sendFailure));

  // A note opened over it: the note screen presents the failure, the feed behind it no longer does.
  openNote();
  ASSERT_TRUE(ui::waitUntil([&] { return opened(root, "focus"); }));
  EXPECT_TRUE(ui::waitUntil([&] { return !opened(root, "feed"); }));
  ASSERT_TRUE(chat->uiState().rest().sendFailure.has_value());

  // Closing it: the failure is cleared in the shared chat before the input takes the focus.
  chat->setInputFocused(false);
  bool clearedFirst = false;
  QObject::connect(chat.get(), &chat::ChatViewModel::isInputFocusedChanged, root, [&] {
    clearedFirst = chat->isInputFocused() && !viewModel->uiState().value().rest().sendFailure.has_value();
  });
  auto* focusAlert = alert(root, "focus", "SendAlert");
  auto* ok = findItem(focusAlert->property("contentItem").value<QQuickItem*>(), "errorAlertOK");
  ASSERT_NE(ok, nullptr);
  ui::click(ok);
  EXPECT_TRUE(ui::waitUntil([&] { return chat->isInputFocused(); }));
  EXPECT_TRUE(clearedFirst);
  EXPECT_TRUE(ui::waitUntil([&] { return !chat->uiState().rest().sendFailure.has_value() && !opened(root, "focus"); }));
  EXPECT_FALSE(opened(root, "feed"));
}

// A send failure is heard once: where the front layer's alert presents it (the feed), the alert
// says it as it opens and the composer's failure line says nothing; where no alert shows it (the
// home while something else has the keyboard), the line says it. (The card's and the quick
// chat's are the window's: window_alerts_test.)
TEST_F(HomeScreen, ASendFailureIsSaidOnceByItsAlertWhereOneShowsItElseByItsLine) {
  struct Place {
    const char* name;
    bool canFocus;
    const char* alertLayer;  // none: no alert shows it
  };
  const Place places[] = {
      {"the feed", true, "feed"},
      {"the home without the keyboard", false, nullptr},
  };
  const QString failure = QStringLiteral("Message was not sent. Please try again.");
  QStringList heard;
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { heard << alert.text(); });
  struct Restore {
    ~Restore() { MacAnnouncements::setPosterForTesting(nullptr); }
  } restore;
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  const auto fail = [&](std::optional<std::string> text) {
    viewModel->shownChat()->state.update([&](sharedviewmodel::ChatUiState s) {
      s.editRest().sendFailure = text;
      return s;
    });
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    heard.clear();
    root->setProperty("canFocus", place.canFocus);
    fail(failure.toStdString());
    ASSERT_TRUE(ui::waitUntil([&] { return ui::shownItem(root, "sendFailure") != nullptr; }));
    if (place.alertLayer != nullptr) {
      EXPECT_TRUE(ui::waitUntil([&] { return opened(root, QString::fromUtf8(place.alertLayer)); }));
    } else {
      EXPECT_TRUE(ui::waitUntil([&] { return !heard.isEmpty(); }));
    }
    ui::nextMainTurns();
    EXPECT_EQ(heard, place.alertLayer != nullptr ? QStringList{} : QStringList{failure});
    fail(std::nullopt);
    ASSERT_TRUE(ui::waitUntil([&] { return ui::shownItem(root, "sendFailure") == nullptr; }));
    ASSERT_TRUE(ui::waitUntil([&] { return !opened(root, "feed"); }));
  }
}

// Over one personal note whose writes fail as the notes service's do when it cannot be reached.
class HomeScreenOverNotes : public HomeScreen {
 protected:
  HomeScreenOverNotes() {
    notesRepo->notesState.set(sharedviewmodel::testing::readyNotes({sharedviewmodel::testing::noteRecord("p", "n1", 1)}));
    notesRepo->onWrite([](const std::string&, const note::NoteRecord&) -> note::NoteRecord {
      throw platform::IoError(std::string("The connection was lost"));
    });
    noteRepo = notesRepo;
  }

  std::shared_ptr<sharedviewmodel::testing::ScriptedNoteRepo> notesRepo =
      std::make_shared<sharedviewmodel::testing::ScriptedNoteRepo>();
};

TEST_F(HomeScreenOverNotes, AFailedPinShowsTheNoteAlertOnTheFeedAndClosingItClearsTheFailure) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return feed->isFeedInFront() && ui::shownItem(root, "feedSticky") != nullptr; }));
  EXPECT_FALSE(opened(root, "feed", "NoteAlert"));

  // "Pin to the top" from the sticky's menu: the write fails.
  QQuickItem* sticky = ui::shownItem(root, "feedSticky");
  QTest::mouseClick(view.window(), Qt::RightButton, Qt::NoModifier,
                    sticky->mapToScene(QPointF(sticky->width() / 2, sticky->height() / 2)).toPoint());
  auto* menu = sticky->findChild<QObject*>(QStringLiteral("pinMenuPopup"));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return menu->property("opened").toBool(); }));
  QQuickItem* pin = findItem(menu->property("contentItem").value<QQuickItem*>(), "pinMenuItem");
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->property("text").toString(), QStringLiteral("Pin to the top"));
  ui::click(pin);
  ASSERT_TRUE(ui::waitUntil([&] { return opened(root, "feed", "NoteAlert"); }));
  EXPECT_EQ(notesRepo->log.calls(), std::vector<std::string>{"setPinned true n1 r1"});
  auto* noteAlert = alert(root, "feed", "NoteAlert");
  EXPECT_EQ(noteAlert->property("title").toString(), QString::fromUtf8("Couldn’t update this note"));
  EXPECT_EQ(noteAlert->property("text").toString(),
            QString::fromUtf8("Your change didn’t save. Check your connection and try again."));
  EXPECT_FALSE(opened(root, "feed", "SendAlert"));

  // "OK" closes it and clears the failure.
  auto* ok = findItem(noteAlert->property("contentItem").value<QQuickItem*>(), "errorAlertOK");
  ASSERT_NE(ok, nullptr);
  ui::click(ok);
  EXPECT_TRUE(ui::waitUntil([&] { return !feed->uiState().noteUpdateFailed && !opened(root, "feed", "NoteAlert"); }));
}

// A layer over the home takes every press within it, whichever button: the sticky under it never
// hears one (its pin menu stays shut, nothing opens it), while the home itself, with nothing
// over it, still does.
TEST_F(HomeScreenOverNotes, ALayerOverTheHomeTakesEveryPressSoTheStickyUnderItNeverHearsOne) {
  struct Layer {
    const char* name;
    std::function<void(QQuickItem* root)> raise;
  };
  const std::vector<Layer> layers{
      {"the note page",
       [&](QQuickItem* root) {
         openNote();
         ASSERT_TRUE(ui::waitUntil([&] {
           auto* screen = findItem(root, "homeFocusScreen");
           return screen != nullptr && screen->isVisible() && feed->isShowingFocus();
         }));
       }},
      {"a card",
       [&](QQuickItem* root) {
         root->setProperty("showsCard", true);
         ASSERT_TRUE(ui::waitUntil([&] { return ui::shownItem(root, "macChatCardBackground") != nullptr; }));
       }},
      {"a sheet",
       [&](QQuickItem* root) {
         QQuickItem* feedView = findItem(root, "feedView");
         ASSERT_NE(feedView, nullptr);
         feedView->property("feedState").value<QObject*>()->setProperty("isWaitingOpen", true);
         auto* popup = feedView->findChild<QObject*>(QStringLiteral("homeWaitingPopup"));
         ASSERT_NE(popup, nullptr);
         ASSERT_TRUE(ui::waitUntil([&] { return popup->property("opened").toBool(); }));
       }},
  };
  const std::vector<std::pair<const char*, Qt::MouseButton>> buttons{
      {"left", Qt::LeftButton}, {"right", Qt::RightButton}, {"middle", Qt::MiddleButton}};
  for (const Layer& layer : layers) {
    for (const auto& [buttonName, button] : buttons) {
      SCOPED_TRACE(std::string(layer.name) + ", " + buttonName);
      QmlView view;
      QQuickItem* root = load(view, kHomeUnderACard);
      ASSERT_NE(root, nullptr);
      ASSERT_TRUE(ui::waitUntil([&] { return feed->isFeedInFront() && ui::shownItem(root, "feedSticky") != nullptr; }));
      QQuickItem* sticky = ui::shownItem(root, "feedSticky");
      // What reaches the sticky, of any button.
      QObject* probe = ui::countPressesOn(sticky);
      ASSERT_NE(probe, nullptr);
      const QPoint spot = sticky->mapToScene(QPointF(sticky->width() / 2, sticky->height() / 2)).toPoint();
      auto* pinMenu = sticky->findChild<QObject*>(QStringLiteral("pinMenuPopup"));
      ASSERT_NE(pinMenu, nullptr);

      layer.raise(root);
      QTest::mouseClick(view.window(), button, Qt::NoModifier, spot);
      ui::nextMainTurns();
      EXPECT_EQ(probe->property("presses").toInt(), 0);
      EXPECT_FALSE(pinMenu->property("visible").toBool());
      EXPECT_EQ(feed->path().size(), layer.name == std::string("the note page") ? 1U : 0U);
      notesFlow->showFeed();
      ASSERT_TRUE(ui::waitUntil([&] { return feed->path().empty() && findItem(root, "homeFocusScreen") == nullptr; }));
    }
  }
  // The control: with nothing over it, the sticky hears the press and its menu opens.
  QmlView view;
  QQuickItem* root = load(view, kHomeUnderACard);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return feed->isFeedInFront() && ui::shownItem(root, "feedSticky") != nullptr; }));
  QQuickItem* sticky = ui::shownItem(root, "feedSticky");
  QTest::mouseClick(view.window(), Qt::RightButton, Qt::NoModifier,
                    sticky->mapToScene(QPointF(sticky->width() / 2, sticky->height() / 2)).toPoint());
  auto* pinMenu = sticky->findChild<QObject*>(QStringLiteral("pinMenuPopup"));
  ASSERT_NE(pinMenu, nullptr);
  EXPECT_TRUE(ui::waitUntil([&] { return pinMenu->property("opened").toBool(); }));
}

}  // namespace
}  // namespace vorla::app::home_screen_ui_test
