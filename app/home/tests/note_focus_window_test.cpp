// The note screen in the real home screen over the real notes view model, whose note store is a
// recording stand-in: a note of the personal space opened through the notes flow shows its paper
// and "Pin to the top"; pinning writes the pin and the stored pinned note reads "Unpin";
// "Archive", then "Archive" in the alert, lets the note go, and with it gone the home is back
// on the feed.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>

#include "app/home/tests/home_fixture.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"

namespace vorla::app::note_focus_window_test {
namespace {

using flowcoordinator::NotesFlowStep;
using platform::uitest::findItem;
using platform::uitest::QmlView;
namespace ui = platform::uitest;

// The whole HomeView is loaded here, so the note screen appears through the home's own navigation
// and not because the test placed it there.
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
  ChatFrameSpace.name: "chatDrawer"
  width: 900; height: 1200
  Environment.theme: AppTheme.theme
  HomeView { anchors.fill: parent; feed: root.feed; chat: root.chat }
}
)";

constexpr const char* kNoteId = "5b1e0c2a-7d34-4f8e-a6b1-93c2d4e5f607";

// Runs the real notes view model between a fake note store and the real home. The test acts on the
// flow or the screen, waits for the store to log the call, then sets the store's next state itself
// and waits for the screen to follow.
class NoteFocusWindowThreads : public testing::HomeFixture {
 protected:
  void SetUp() override {
    testing::HomeFixture::SetUp();
    ready.spaces = note::NoteSpaces{"account", "personal", std::nullopt, {}};
    note::NoteRecord record;
    // The space has to be the "personal" one named in ready.spaces, and the one passed to
    // openNote() later, for the note to be found.
    record.spaceId = "personal";
    record.objectId = kNoteId;
    record.payload.text = "Dentist on Thursday";
    ready.notes = {record};
    // The store has its note before the view model is built on it.
    store->notesState.set(ready);
    sharedviewmodel::NotesSharedViewModel::Collaborators k;
    // The flow and the store are the fixture's own objects, shared with the view model. That is
    // how openNote() in the test reaches the screen, and how the screen's calls reach the log the
    // test reads.
    k.coordinator = flow;
    k.noteChats = std::make_shared<sharedviewmodel::NoteChats>(
        chatFlow, std::make_shared<sharedviewmodel::testing::FakeConversationRepo>(), store,
        sharedviewmodel::NoteChats::LinkNotes{}, sharedviewmodel::NoteChats::OnFailure{}, flow);
    k.host.presented = shown.asStateStream().asFlow();
    k.analytics = std::make_shared<lumar::testing::RecordingAnalytics>();
    k.scope = platform::Scope::create(platform::Job::Kind::Supervisor);
    storedNotes = std::make_shared<sharedviewmodel::NotesSharedViewModel>(std::move(k));
    // A feed view model of this fixture's own over the stored notes; the scene gets this one and
    // not the base fixture's feed.
    home = std::make_unique<FeedViewModel>(storedNotes);
    homeObservation = home->observe();
  }
  void TearDown() override {
    // Taken down from the outside in: the scene reads home, the observation feeds it, and home
    // reads storedNotes. In another order one of them could still use something already gone.
    view.reset();
    homeObservation.cancel();
    home.reset();
    storedNotes.reset();
    testing::HomeFixture::TearDown();
  }
  // The stored note, pinned or not.
  void storePinned(bool pinned) {
    // Works on a copy, so ready keeps the unpinned note as the starting point for later states. It
    // needs at least one note, which SetUp provides.
    note::notes_state::Ready next = ready;
    next.notes.front().payload.pinned = pinned;
    store->notesState.set(next);
  }
  // Waits for the line to appear anywhere in the store's log, since a click may reach the store
  // later. False means it didn't come within the wait.
  bool logged(const std::string& call) {
    return ui::waitUntil([&] {
      const auto calls = store->calls();
      return std::find(calls.begin(), calls.end(), call) != calls.end();
    });
  }
  QQuickItem* item(const char* name) { return findItem(view->root(), QString::fromLatin1(name)); }
  // Finds the item again on each try, because it may be created or replaced while waiting. It
  // compares the title property, which the rows have.
  bool showsText(const char* name, const QString& text) {
    return ui::waitUntil([&] {
      QQuickItem* found = item(name);
      return found != nullptr && found->isVisible() && found->property("title").toString() == text;
    });
  }

  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> flow = std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  std::shared_ptr<sharedviewmodel::testing::FakeNoteRepo> store = std::make_shared<sharedviewmodel::testing::FakeNoteRepo>();
  // Tells the notes view model that its host is on screen; true for the whole test.
  platform::MutableStateStream<bool> shown{true};
  note::notes_state::Ready ready;
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> storedNotes;
  std::unique_ptr<FeedViewModel> home;
  SharedStateObservation homeObservation;
  std::unique_ptr<QmlView> view = std::make_unique<QmlView>();
};

TEST_F(NoteFocusWindowThreads, ANoteIsOpenedPinnedAndArchivedFromItsScreen) {
  // The home must have settled on the feed first, so that the later step to the note is a real
  // change.
  ASSERT_TRUE(ui::waitUntil([&] { return home->uiState().step == NotesFlowStep::FEED; }));
  ASSERT_TRUE(view->loadText(kHome, {{"feed", QVariant::fromValue(static_cast<QObject*>(home.get()))},
                                     {"chat", QVariant::fromValue(static_cast<QObject*>(chat.get()))}}))
      << view->errors().toStdString();
  flow->openNote({"personal", kNoteId});
  ASSERT_TRUE(ui::waitUntil([&] { return home->uiState().detail.has_value(); }));
  ASSERT_TRUE(ui::waitUntil([&] { return item("noteFocusExpanded") != nullptr && item("noteFocusExpanded")->isVisible(); }));
  ASSERT_TRUE(showsText("noteFocusPinRow", QStringLiteral("Pin to the top")));

  ui::click(item("noteFocusPinRow"));
  ASSERT_TRUE(logged(std::string("setPinned true ") + kNoteId));
  // The logged call alone doesn't alter the stored state here. The test stores the pinned note, so
  // "Unpin" shows that the row follows the store.
  storePinned(true);
  ASSERT_TRUE(showsText("noteFocusPinRow", QStringLiteral("Unpin")));

  ui::click(item("noteFocusArchiveRow"));
  QObject* alert = item("noteFocusView")->findChild<QObject*>(QStringLiteral("noteFocusAlert"));
  ASSERT_NE(alert, nullptr);
  // The click only asks for the alert, so its buttons are looked up after it has opened.
  ASSERT_TRUE(ui::waitUntil([&] { return alert->property("opened").toBool(); }));
  auto* content = qobject_cast<QQuickItem*>(alert->property("contentItem").value<QObject*>());
  QQuickItem* archive = findItem(content, QStringLiteral("errorAlertButton0"));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->property("title").toString(), QStringLiteral("Archive"));
  ui::click(archive);
  ASSERT_TRUE(logged(std::string("letGo ") + kNoteId));
  // The note let go leaves the store's live notes: the home goes back to the feed.
  note::notes_state::Ready gone = ready;
  gone.notes.clear();
  store->notesState.set(gone);
  // Both are checked: the step is the feed again and no page is left on the path.
  EXPECT_TRUE(ui::waitUntil([&] { return home->uiState().step == NotesFlowStep::FEED && home->path().empty(); }));
}

}  // namespace
}  // namespace vorla::app::note_focus_window_test
