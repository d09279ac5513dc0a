// The note screen in the real home screen over the real notes view model and the real notes
// repository, whose records live on the family host's stand-ins: a note written into the
// personal space and opened through the notes flow shows its paper and "Pin to the top";
// pinning stores the pin in the space and the row reads "Unpin"; "Archive", then "Archive" in
// the alert, stores the note let go, and the home is back on the feed.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/home/tests/home_fixture.hpp"
#include "platform/bytes/random.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/note/space_note_records.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "testing/family/chat_client.hpp"

namespace vorla::app::note_focus_stand_ins_window_test {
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
  ChatFrameSpace.name: "chatDrawer"
  width: 900; height: 1200
  Environment.theme: AppTheme.theme
  HomeView { anchors.fill: parent; feed: root.feed; chat: root.chat }
}
)";

constexpr std::chrono::seconds kWrite{30};

// The family host with its account set up and one app start, held beside the home's screens.
class FamilySpaces final : public localservices::ChatClientFixture {
 public:
  FamilySpaces() : app(start()) {}
  void TestBody() override {}

  using ChatClientFixture::accountId;
  using ChatClientFixture::client;
  using ChatClientFixture::historyAccess;
  using ChatClientFixture::skipLog;
  App& app;
};

class NoteFocusStandInsWindowThreads : public testing::HomeFixture {
 protected:
  void SetUp() override {
    testing::HomeFixture::SetUp();
    host = std::make_unique<FamilySpaces>();
    personal = host->historyAccess.personalSpaceId;
    records = std::make_shared<note::SpaceNoteRecords>(host->app.reader, host->app.writer);
    const note::NoteSpaces spaces{host->accountId, personal, host->historyAccess.familyId, {}};
    noteRepo = std::make_shared<note::NoteRepo>(note::NoteRepo::Collaborators{
        .records = records,
        .crypto = host->client->crypto,
        .spaces = [spaces] { return std::optional(spaces); },
        .scope = repoScope,
        // No `linkNotes`, `snapshots` nor `homes`: no chats, nothing kept, no home record here.
        .onFailure =
            [this](std::exception_ptr e) {
              std::lock_guard lock(failuresMutex);
              failures.push_back(platform::messageOf(e).value_or("?"));
            },
        .intervalMs = 30000});
    sharedviewmodel::NotesSharedViewModel::Collaborators k;
    k.coordinator = flow;
    k.noteChats = std::make_shared<sharedviewmodel::NoteChats>(
        chatFlow, std::make_shared<sharedviewmodel::testing::FakeConversationRepo>(), noteRepo,
        sharedviewmodel::NoteChats::LinkNotes{}, sharedviewmodel::NoteChats::OnFailure{}, flow);
    k.host.presented = shown.asStateStream().asFlow();
    k.analytics = std::make_shared<lumar::testing::RecordingAnalytics>();
    k.scope = platform::Scope::create(platform::Job::Kind::Supervisor);
    storedNotes = std::make_shared<sharedviewmodel::NotesSharedViewModel>(std::move(k));
    home = std::make_unique<FeedViewModel>(storedNotes);
    homeObservation = home->observe();
  }
  void TearDown() override {
    view.reset();
    homeObservation.cancel();
    home.reset();
    storedNotes.reset();
    noteRepo.reset();
    repoScope.cancel();
    repoScope.join();
    host.reset();
    testing::HomeFixture::TearDown();
  }
  // The note as the space holds it now, read afresh from the stand-in.
  note::NoteRecord stored() {
    const std::vector<note::NoteRecord> read = records->read(host->accountId, personal, {noteId});
    if (read.size() != 1) throw std::runtime_error("the note is not in the space");
    return read.front();
  }
  QQuickItem* item(const char* name) { return findItem(view->root(), QString::fromLatin1(name)); }
  // Each write goes to the stand-in and back: the waits allow for it. The rows' card takes no
  // click while the note's write is in flight, so a row is ready once it is enabled again.
  bool showsTitle(const char* name, const QString& text) {
    return ui::waitUntil(
        [&] {
          QQuickItem* found = item(name);
          return found != nullptr && found->isVisible() && found->isEnabled() &&
                 found->property("title").toString() == text;
        },
        kWrite);
  }

  std::unique_ptr<FamilySpaces> host;
  std::string personal;
  const std::string noteId = platform::randomUuidV4();
  std::shared_ptr<note::SpaceNoteRecords> records;
  platform::Scope repoScope = platform::Scope::create(platform::Job::Kind::Supervisor);
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  std::shared_ptr<note::NoteRepo> noteRepo;
  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> flow = std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  platform::MutableStateStream<bool> shown{true};
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> storedNotes;
  std::unique_ptr<FeedViewModel> home;
  SharedStateObservation homeObservation;
  std::unique_ptr<QmlView> view = std::make_unique<QmlView>();
};

TEST_F(NoteFocusStandInsWindowThreads, ANoteOfThePersonalSpaceIsPinnedAndArchivedFromItsScreen) {
  note::NotePayload payload;
  payload.text = "Dentist on Thursday";
  payload.weight = 0.5;
  records->write(host->accountId, personal, noteId, 0, payload, note::Json::object());
  noteRepo->refresh();
  ASSERT_TRUE(ui::waitUntil([&] { return home->uiState().step == NotesFlowStep::FEED; }));
  ASSERT_TRUE(view->loadText(kHome, {{"feed", QVariant::fromValue(static_cast<QObject*>(home.get()))},
                                     {"chat", QVariant::fromValue(static_cast<QObject*>(chat.get()))}}))
      << view->errors().toStdString();

  flow->openNote({personal, noteId});
  ASSERT_TRUE(ui::waitUntil([&] { return home->uiState().detail.has_value(); }));
  ASSERT_TRUE(ui::waitUntil([&] { return item("noteFocusExpanded") != nullptr && item("noteFocusExpanded")->isVisible(); }));
  ASSERT_TRUE(showsTitle("noteFocusPinRow", QStringLiteral("Pin to the top")));

  ui::click(item("noteFocusPinRow"));
  ASSERT_TRUE(showsTitle("noteFocusPinRow", QStringLiteral("Unpin")));
  const note::NoteRecord pinned = stored();
  EXPECT_TRUE(pinned.payload.pinned);
  EXPECT_EQ(pinned.payload.state, note::NoteState::HELD);
  EXPECT_EQ(pinned.revision, 2);

  ui::click(item("noteFocusArchiveRow"));
  QObject* alert = item("noteFocusView")->findChild<QObject*>(QStringLiteral("noteFocusAlert"));
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return alert->property("opened").toBool(); }))
      << "the alert's text: " << alert->property("text").toString().toStdString()
      << ", shown: " << alert->property("visible").toBool();
  auto* content = qobject_cast<QQuickItem*>(alert->property("contentItem").value<QObject*>());
  QQuickItem* archive = findItem(content, QStringLiteral("errorAlertButton0"));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->property("title").toString(), QStringLiteral("Archive"));
  ui::click(archive);
  // The note let go, the screen goes back to the feed by itself.
  EXPECT_TRUE(ui::waitUntil([&] { return home->uiState().step == NotesFlowStep::FEED && home->path().empty(); }, kWrite));
  const note::NoteRecord archived = stored();
  EXPECT_EQ(archived.payload.state, note::NoteState::LET_GO);
  EXPECT_EQ(archived.revision, 3);
  {
    std::lock_guard lock(failuresMutex);
    EXPECT_EQ(failures, std::vector<std::string>{});
  }
  EXPECT_EQ(host->skipLog->skipped(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorla::app::note_focus_stand_ins_window_test
