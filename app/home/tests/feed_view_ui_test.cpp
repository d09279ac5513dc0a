// The home feed over the real home feed and chat screen view models, with notes states of the
// test's own: the content by the notes' state with the inset and the toolbar kept, "Try again",
// the empty home and the placeholder, the pill and the waiting sheet (asked for at the first
// display, closed before a waiting chat opens), the menu button's title, and the stickies'
// grids: the arrows walking them and leaving them into their neighbours, the archive only while
// open, Return opening the focused note, the focus put back on coming back from a note, and a
// changed note redrawing its own cell.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QJSValue>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <atomic>
#include <functional>
#include <future>
#include <utility>
#include <vector>

#include "app/home/feed_view_state.hpp"
#include "app/home/tests/home_fixture.hpp"
#include "app/settings/cloud_sync_view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/qt/testing/screen_reader.hpp"

namespace vorla::app::feed_view_ui_test {
namespace {

using flowcoordinator::NotesFlowStep;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using sharedviewmodel::FeedSection;
using sharedviewmodel::NoteRow;
using sharedviewmodel::NotesUiState;
namespace ui = platform::uitest;

const char* kFeed = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
import Vorla.Home
Rectangle {
  id: root
  required property var feed
  required property var chat
  required property var feedState
  required property var cloudSync
  width: 900; height: 700
  Environment.theme: AppTheme.theme
  FeedView {
    anchors.fill: parent
    viewModel: root.feed
    chatViewModel: root.chat
    feedState: root.feedState
    cloudSync: root.cloudSync
    ownsCloudSync: false
    showsMenuButton: true
  }
}
)";

NoteRow note(const std::string& id, const std::string& headline, bool suggested = false) {
  NoteRow row;
  row.spaceId = "personal";
  row.objectId = id;
  row.text = headline;
  row.face.cover.headline = headline;
  row.face.cover.emoji = "\xF0\x9F\x93\x8C";
  row.isSuggested = suggested;
  return row;
}

FeedSection section(const std::string& id, std::vector<NoteRow> rows) {
  FeedSection out;
  out.id = id;
  out.rows = std::move(rows);
  return out;
}

std::vector<NoteRow> rowsOf(const std::string& prefix, int count) {
  std::vector<NoteRow> out;
  for (int i = 0; i < count; ++i) out.push_back(note(prefix + std::to_string(i), "Note " + prefix + std::to_string(i)));
  return out;
}

// A QML value as C++ reads it (a JavaScript array or object comes as a QJSValue).
QVariant plain(QVariant value) {
  if (value.canConvert<QJSValue>() && value.metaType() == QMetaType::fromType<QJSValue>()) {
    return value.value<QJSValue>().toVariant();
  }
  return value;
}
QStringList actionsOf(QQuickItem* sticky) { return plain(sticky->property("accessibilityActions")).toStringList(); }

// Settled at the feed, the greeting there, nothing else.
NotesUiState settled() {
  NotesUiState state;
  state.step = NotesFlowStep::FEED;
  state.isLoading = false;
  state.greeting = sharedviewmodel::HomeGreeting{};
  return state;
}

class Feed : public testing::HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    // The test's states are all the feed shows.
    feedObservation.cancel();
    feedState.setCalls({.refresh = [this] {
                          ++refreshes;
                          throw std::runtime_error("offline");
                        },
                        .waitingOpened = [this] { ++waitingOpenings; },
                        .openThread = [this](const std::string& id) {
                          openedThreads.push_back(id);
                          sheetOpenAtOpening = feedState.isWaitingOpen();
                        },
                        .openConnectors = [this] { ++connectorOpenings; }});
  }
  void TearDown() override {
    view.reset();
    HomeFixture::TearDown();
  }

  QQuickItem* load(const NotesUiState& state) {
    feed->applyState(state);
    feedState.setFeed(feed.get());
    feedState.setChat(chat.get());
    view = std::make_unique<QmlView>();
    if (!view->loadText(kFeed, {{"feed", QVariant::fromValue(static_cast<QObject*>(feed.get()))},
                                {"chat", QVariant::fromValue(static_cast<QObject*>(chat.get()))},
                                {"feedState", QVariant::fromValue(static_cast<QObject*>(&feedState))},
                                {"cloudSync", QVariant::fromValue(static_cast<QObject*>(&cloudSync))}})) {
      ADD_FAILURE() << view->errors().toStdString();
      return nullptr;
    }
    settle();
    return qobject_cast<QQuickItem*>(view->root());
  }
  void settle() {
    view->window()->grabWindow();
    QTest::qWait(0);
  }
  bool shown(const char* name) {
    QQuickItem* item = findItem(view->root(), name);
    return item != nullptr && item->isVisible();
  }
  QString placeholder() {
    QQuickItem* bar = findItem(view->root(), "homeChatBar");
    return bar ? bar->property("idlePlaceholder").toString() : QStringLiteral("<no bar>");
  }

  FeedViewState feedState;
  platform::MutableStateStream<sharedviewmodel::CloudSyncUiState> cloudStates{sharedviewmodel::CloudSyncUiState{}};
  CloudSyncViewModel cloudSync{cloudStates};
  std::unique_ptr<QmlView> view;
  std::atomic<int> refreshes{0};
  int waitingOpenings = 0;
  int connectorOpenings = 0;
  std::vector<std::string> openedThreads;
  bool sheetOpenAtOpening = true;
};

TEST_F(Feed, TheContentFollowsTheNotesStateWhileTheInsetAndTheToolbarStay) {
  struct Row {
    const char* what;
    bool loading;
    bool unavailable;
    bool withSections;
    const char* shows;
  };
  const Row rows[] = {
      {"loading without sections", true, false, false, "feedLoading"},
      {"loading with sections", true, false, true, "homeNotes"},
      {"unavailable without sections", false, true, false, "feedUnavailable"},
      {"unavailable with sections", false, true, true, "homeNotes"},
      {"settled", false, false, false, "homeNotes"},
  };
  const char* contents[] = {"feedLoading", "feedUnavailable", "homeNotes"};
  ASSERT_NE(load(settled()), nullptr);
  for (const Row& row : rows) {
    NotesUiState state = settled();
    state.isLoading = row.loading;
    state.isUnavailable = row.unavailable;
    if (row.withSections) state.sections = {section("home-0", rowsOf("a", 2))};
    feed->applyState(state);
    settle();
    for (const char* content : contents) {
      EXPECT_EQ(shown(content), std::string(content) == row.shows) << row.what << ": " << content;
    }
    EXPECT_TRUE(shown("feedComposerBar")) << row.what;
    EXPECT_GT(findItem(view->root(), "feedBottomInset")->height(), 0) << row.what;
    EXPECT_TRUE(shown("feedMenuButton")) << row.what;
  }
  // Loading without sections: no greeting, no pill in place of the column.
  NotesUiState loading;
  loading.step = NotesFlowStep::FEED;
  loading.waiting = {note("w", "Waiting", true)};
  feed->applyState(loading);
  settle();
  EXPECT_FALSE(shown("feedGreeting"));
  EXPECT_FALSE(shown("homeWaitingPill"));
}

TEST_F(Feed, TryAgainRefreshesOnceAndDropsTheFailure) {
  NotesUiState state = settled();
  state.isUnavailable = true;
  ASSERT_NE(load(state), nullptr);
  QQuickItem* unavailable = findItem(view->root(), "feedUnavailable");
  ASSERT_NE(unavailable, nullptr);
  EXPECT_EQ(unavailable->property("message").toString(), QStringLiteral("Your notes aren’t available right now."));
  EXPECT_EQ(unavailable->property("tryAgainTitle").toString(), QStringLiteral("Try again"));
  QMetaObject::invokeMethod(unavailable, "tryAgainAction");
  EXPECT_TRUE(ui::waitUntil([&] { return refreshes.load() == 1 && !feedState.isRefreshing(); }));
  settle();
  EXPECT_EQ(refreshes.load(), 1);
  EXPECT_TRUE(shown("feedUnavailable")) << "the notes' own flags decide";
}

// A pull's refresh held open: its spinner shows above the notes, and a reader is told of nothing
// nameless as it comes; the spinner is heard by what it waits on, and goes with the refresh.
TEST_F(Feed, TheRefreshSpinnerIsToldByWhatItWaitsOnAndNothingNamelessShows) {
  std::promise<void> gate;
  std::shared_future<void> released = gate.get_future().share();
  feedState.setCalls({.refresh = [this, released] {
    ++refreshes;
    released.wait();
  }});
  // Let go however the test ends, so that the refresh's task never outlives the test.
  struct Release {
    std::promise<void>& gate;
    bool done = false;
    void operator()() {
      if (!done) gate.set_value();
      done = true;
    }
    ~Release() { (*this)(); }
  } release{gate};
  NotesUiState state = settled();
  state.sections = {section("home-0", rowsOf("a", 2))};
  ASSERT_NE(load(state), nullptr);
  QQuickItem* spinner = findItem(view->root(), "feedRefreshIndicator");
  ASSERT_NE(spinner, nullptr);
  ASSERT_FALSE(spinner->isVisible());
  {
    ui::ScreenReader reader;
    feedState.refresh();
    ASSERT_TRUE(ui::waitUntil([&] { return feedState.isRefreshing() && spinner->isVisible(); }));
    settle();
    EXPECT_EQ(ui::shownWithoutARoleOrName(reader), std::vector<std::string>{});
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(spinner);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Animation);
    EXPECT_EQ(face->text(QAccessible::Name).toStdString(), "Refreshing notes");
  }
  release();
  EXPECT_TRUE(ui::waitUntil([&] { return !feedState.isRefreshing(); }));
  settle();
  EXPECT_FALSE(spinner->isVisible());
  EXPECT_EQ(refreshes.load(), 1);
}

TEST_F(Feed, WithoutSectionsTheEmptyHomeShowsAboveAnyArchiveWithThePlaceholder) {
  const QString tryIt = QStringLiteral("Try “Dentist Thursday at 3”");
  ASSERT_NE(load(settled()), nullptr);
  QQuickItem* greeting = findItem(view->root(), "feedGreeting");
  ASSERT_NE(greeting, nullptr);
  EXPECT_TRUE(greeting->isVisible());
  EXPECT_TRUE(greeting->property("welcomes").toBool()) << "nothing at all yet";
  QQuickItem* empty = findItem(view->root(), "feedEmptyHome");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->isVisible());
  EXPECT_EQ(placeholder(), tryIt);
  EXPECT_FALSE(shown("feedArchive"));
  // Its offer to connect mail and calendar opens the connectors.
  QQuickItem* offer = findItem(empty, "mailAndCalendarButton");
  ASSERT_NE(offer, nullptr);
  ASSERT_TRUE(offer->isVisible());
  QMetaObject::invokeMethod(offer, "clicked");
  EXPECT_EQ(connectorOpenings, 1);

  NotesUiState archivedOnly = settled();
  archivedOnly.archived = rowsOf("old", 2);
  feed->applyState(archivedOnly);
  settle();
  EXPECT_FALSE(greeting->property("welcomes").toBool());
  EXPECT_TRUE(empty->isVisible()) << "archived notes do not hide it";
  ASSERT_TRUE(shown("feedArchive"));
  EXPECT_LT(empty->y(), findItem(view->root(), "feedArchive")->y());
  EXPECT_EQ(placeholder(), tryIt);

  NotesUiState withNotes = archivedOnly;
  withNotes.sections = {section("unplaced", rowsOf("a", 1))};
  feed->applyState(withNotes);
  settle();
  EXPECT_FALSE(empty->isVisible());
  EXPECT_EQ(placeholder(), QString());
}

TEST_F(Feed, SectionHeadersShowForAHeadingAnIntroOrFollowingTheHome) {
  NotesUiState state = settled();
  FeedSection titled = section("home-0", rowsOf("a", 1));
  titled.heading = "This week";
  FeedSection bare = section("home-1", rowsOf("b", 1));
  FeedSection other = section("unplaced", rowsOf("c", 1));
  other.followsHome = true;
  state.sections = {titled, bare, other};
  ASSERT_NE(load(state), nullptr);
  auto header = [&](const char* id) {
    QQuickItem* sectionItem = findItem(view->root(), QStringLiteral("feedSection:") + id);
    return sectionItem ? findItem(sectionItem, "feedSectionHeader") : nullptr;
  };
  auto title = [&](const char* id) {
    QQuickItem* item = header(id) ? findItem(header(id), "feedSectionTitle") : nullptr;
    return item && item->isVisible() ? item->property("title").toString() : QString();
  };
  ASSERT_NE(header("home-0"), nullptr);
  EXPECT_TRUE(header("home-0")->isVisible());
  EXPECT_EQ(title("home-0"), QStringLiteral("This week"));
  EXPECT_FALSE(header("home-1")->isVisible()) << "neither heading nor intro";
  EXPECT_TRUE(header("unplaced")->isVisible());
  EXPECT_EQ(title("unplaced"), QStringLiteral("Other notes"));
}

TEST_F(Feed, ThePillShowsWhileSomethingWaitsAndOpensTheSheet) {
  ASSERT_NE(load(settled()), nullptr);
  EXPECT_FALSE(shown("homeWaitingPill"));
  NotesUiState waiting = settled();
  waiting.waiting = {note("w", "Waiting", true)};
  feed->applyState(waiting);
  settle();
  ASSERT_TRUE(shown("homeWaitingPill"));
  EXPECT_EQ(findItem(view->root(), "homeWaitingPill")->property("count").toInt(), 1);
  QMetaObject::invokeMethod(findItem(view->root(), "homeWaitingPill"), "action");
  settle();
  EXPECT_TRUE(feedState.isWaitingOpen());
  EXPECT_EQ(waitingOpenings, 0) << "only the notes' ask tells the notes";
}

// What a reader is told of the pill as the waiting things come and go: never a "0", and the
// count told is the one of what waits. (The pill was shown before its count followed, so a
// family send whose reply is held for review a moment showed and told "0 waiting for your okay".)
TEST_F(Feed, AReaderIsNeverToldOfTheZeroPillAsWaitingThingsComeAndGo) {
  auto held = [](const char* id) {
    model::ChatListItem chat;
    chat.id = id;
    chat.name = "Family plan";
    chat.isShared = true;
    chat.activity = model::ThreadActivity::NEEDS_YOU;
    chat.isAwaitingMyReview = true;
    return chat;
  };
  struct Step {
    int chats;  // chats whose reply is held for the person's review
    int notes;  // suggested notes
  };
  struct Row {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> told;  // the pill's names told while shown, in order, once each
  };
  const Row rows[] = {
      {"an own send, nothing held", {{0, 0}, {0, 0}}, {}},
      {"a family send, its reply held a moment", {{1, 0}, {0, 0}}, {"1 waiting for your okay"}},
      {"a reply really held for review", {{1, 0}}, {"1 waiting for your okay"}},
      {"two at once, then none", {{1, 1}, {0, 0}}, {"2 waiting for your okay"}},
      {"one more, then one less", {{1, 0}, {1, 1}, {1, 0}, {0, 0}},
       {"1 waiting for your okay", "2 waiting for your okay", "1 waiting for your okay"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_NE(load(settled()), nullptr);
    QQuickItem* pill = findItem(view->root(), "homeWaitingPill");
    ASSERT_NE(pill, nullptr);
    ui::ScreenReader reader;
    for (const Step& step : row.steps) {
      NotesUiState state = settled();
      for (int i = 0; i < step.chats; ++i) state.waitingChats.push_back(held("c"));
      if (step.notes > 0) state.waiting = {note("w", "Waiting", true)};
      feed->applyState(state);
      settle();
      EXPECT_EQ(pill->isVisible(), step.chats + step.notes > 0);
    }
    std::vector<std::string> told;
    for (const ui::Told& each : reader.told()) {
      if (!each.shown || !each.spoken.name.contains(QStringLiteral("waiting for your okay"))) continue;
      const std::string name = each.spoken.name.toStdString();
      if (told.empty() || told.back() != name) told.push_back(name);
    }
    for (const ui::Met& each : reader.met()) {
      EXPECT_FALSE(each.shown && each.spoken.name.startsWith(QStringLiteral("0 "))) << ui::describe(each);
    }
    EXPECT_EQ(told, row.told);
    view.reset();
  }
}

TEST_F(Feed, ASheetAskedForAtTheFirstDisplayOpensAtOnceAndAWaitingChatClosesItFirst) {
  NotesUiState state = settled();
  model::ChatListItem chatItem;
  chatItem.id = "c1";
  chatItem.name = "Review me";
  state.waitingChats = {chatItem};
  state.opensWaiting = true;
  ASSERT_NE(load(state), nullptr);
  EXPECT_TRUE(feedState.isWaitingOpen());
  EXPECT_EQ(waitingOpenings, 1);
  // A later state still asking does not tell the notes again.
  state.waitingChats.push_back(chatItem);
  state.waitingChats.back().id = "c2";
  feed->applyState(state);
  settle();
  EXPECT_EQ(waitingOpenings, 1);

  QObject* popup = view->root()->findChild<QObject*>(QStringLiteral("homeWaitingPopup"));
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->property("visible").toBool());
  QQuickItem* sheet = findItem(qobject_cast<QQuickItem*>(popup->property("contentItem").value<QObject*>()), "waitingSheet");
  ASSERT_NE(sheet, nullptr);
  const QVariant reviewed = QVariantMap{{QStringLiteral("id"), QStringLiteral("c1")}};
  QMetaObject::invokeMethod(sheet, "openChat", Q_ARG(QVariant, reviewed));
  settle();
  EXPECT_EQ(openedThreads, std::vector<std::string>{"c1"});
  EXPECT_FALSE(sheetOpenAtOpening) << "the sheet closes before the chat opens";
  EXPECT_FALSE(popup->property("visible").toBool());
}

TEST_F(Feed, TheMenuButtonNamesTheFamilyPagesNeedFirst) {
  ASSERT_NE(load(settled()), nullptr);
  QQuickItem* button = findItem(view->root(), "feedMenuButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->property("title").toString(), QStringLiteral("Open chats and menu"));
  EXPECT_FALSE(button->property("showsAttentionDot").toBool());
  sharedviewmodel::CloudSyncUiState attention;
  attention.requiresAttention = true;
  cloudStates.set(attention);
  ASSERT_TRUE(ui::waitUntil([&] { return cloudSync.requiresAttention(); }));
  settle();
  EXPECT_EQ(button->property("title").toString(),
            QStringLiteral("Open chats and menu, Vodora & Devozovu needs attention"));
  EXPECT_TRUE(button->property("showsAttentionDot").toBool());
}

TEST_F(Feed, AChangedNoteRedrawsItsOwnCellAndTheOthersKeepTheirs) {
  NotesUiState state = settled();
  state.sections = {section("home-0", rowsOf("a", 3)), section("unplaced", rowsOf("b", 2))};
  ASSERT_NE(load(state), nullptr);
  std::map<QString, QQuickItem*> cells;
  for (const char* id : {"a0", "a1", "a2", "b0", "b1"}) {
    cells[id] = findItem(view->root(), QStringLiteral("noteStickyCell:personal/") + id);
    ASSERT_NE(cells[id], nullptr) << id;
  }
  state.sections[0].rows[1].face.cover.headline = "Changed";
  state.sections[0].rows[1].text = "Changed";
  feed->applyState(state);
  settle();
  for (const auto& [id, cell] : cells) {
    EXPECT_EQ(findItem(view->root(), QStringLiteral("noteStickyCell:personal/") + id), cell) << id.toStdString();
  }
  const QVariant shownNote = plain(cells["a1"]->property("note"));
  EXPECT_EQ(shownNote.toMap().value("face").toMap().value("cover").toMap().value("headline").toString(),
            QStringLiteral("Changed"));
}

// ---- Keys ----

class FeedKeys : public Feed {
 protected:
  // Three sections of 8, 5 and 2 notes, an empty one between, and 3 archived.
  NotesUiState grids() {
    NotesUiState state = settled();
    state.sections = {section("home-0", rowsOf("a", 8)), section("home-1", {}), section("home-2", rowsOf("b", 5)),
                      section("unplaced", rowsOf("c", 2))};
    state.archived = rowsOf("z", 3);
    return state;
  }
  // The focus of a sticky's cell, where the keyboard rests on the sticky (nullptr if the cell is
  // not shown).
  QQuickItem* stickyKeys(const char* note) {
    QQuickItem* cell = findItem(view->root(), QStringLiteral("noteStickyCell:personal/") + note);
    return cell != nullptr ? findItem(cell, "stickyKeyFocus") : nullptr;
  }
  // The feed's keyboard moved to a sticky, as the feed's keys move it; its cell's focus once it
  // holds the keyboard.
  QQuickItem* keyboardOnTheSticky(const char* note) {
    QQuickItem* keys = stickyKeys(note);
    if (keys == nullptr) return nullptr;
    feedState.setFocusedNote(QStringLiteral("personal/") + note);
    return ui::waitUntil([&] { return keys->hasActiveFocus(); }) ? keys : nullptr;
  }
};

TEST_F(FeedKeys, LeavingAGridMovesTheFocusIntoItsNeighbourAndTheArchiveOnlyWhileOpen) {
  feed->applyState(grids());
  feedState.setFeed(feed.get());
  struct Row {
    const char* from;
    const char* edge;
    int column;
    int columns;
    bool archiveOpen;
    const char* lands;
  };
  const Row rows[] = {
      {"personal/a7", "down", 3, 4, false, "personal/b3"},
      {"personal/b4", "down", 3, 4, false, "personal/c1"},
      {"personal/b2", "up", 2, 3, false, "personal/a7"},
      {"personal/b0", "up", 0, 3, false, "personal/a6"},
      {"personal/c1", "forward", 0, 3, false, "personal/c1"},
      {"personal/c1", "forward", 0, 3, true, "personal/z0"},
      {"personal/a0", "back", 0, 3, false, "personal/a0"},
      {"personal/z0", "back", 0, 3, true, "personal/c1"},
  };
  for (const Row& row : rows) {
    feedState.setArchiveOpen(row.archiveOpen);
    feedState.setFocusedNote(QString::fromLatin1(row.from));
    feedState.moveFocusAcrossGrids(QString::fromLatin1(row.edge), row.column, row.columns);
    EXPECT_EQ(feedState.focusedNote().toStdString(), row.lands) << row.from << " " << row.edge;
  }
}

TEST_F(FeedKeys, TheArrowsWalkTheStickiesOfTheFeedAcrossItsGridsAndReturnOpensTheFocusedNote) {
  ASSERT_NE(load(grids()), nullptr);
  // 868 wide: three columns in every grid.
  QQuickItem* first = findItem(view->root(), "feedGrid:home-0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->property("columns").toInt(), 3);
  QQuickItem* a6 = findItem(first, "noteStickyCell:personal/a6");
  ASSERT_NE(a6, nullptr);
  EXPECT_DOUBLE_EQ(a6->x(), findItem(first, "noteStickyCell:personal/a0")->x()) << "the short last row keeps its columns";
  EXPECT_GT(a6->y(), findItem(first, "noteStickyCell:personal/a3")->y());

  feedState.setFocusedNote(QStringLiteral("personal/a1"));
  settle();
  struct Step {
    Qt::Key key;
    const char* lands;
  };
  const Step steps[] = {
      {Qt::Key_Down, "personal/a4"},  {Qt::Key_Right, "personal/a5"},
      {Qt::Key_Down, "personal/a7"},  // below it the short last row's last sticky
      {Qt::Key_Down, "personal/b1"},  // out of the grid at column 1, over the empty section
      {Qt::Key_Left, "personal/b0"},  {Qt::Key_Left, "personal/a7"},  // back out of the grid
      {Qt::Key_Up, "personal/a4"},
  };
  for (const Step& step : steps) {
    QTest::keyClick(view->window(), step.key);
    settle();
    EXPECT_EQ(feedState.focusedNote().toStdString(), step.lands) << step.key;
  }
  // The focused sticky carries the ring in "accent", the others a clear one.
  const auto ring = [&](const char* id) {
    QQuickItem* cell = findItem(view->root(), QStringLiteral("noteStickyCell:personal/") + id);
    return cell ? findItem(cell, "stickyFocusRing")->property("strokeColor").value<QColor>() : QColor();
  };
  EXPECT_GT(ring("a4").alpha(), 0);
  EXPECT_EQ(ring("a5").alpha(), 0);

  // Out of the last section into the archive only while it is open; its own grid walks on.
  feedState.setFocusedNote(QStringLiteral("personal/c1"));
  settle();
  QTest::keyClick(view->window(), Qt::Key_Right);
  EXPECT_EQ(feedState.focusedNote().toStdString(), "personal/c1");
  feedState.setArchiveOpen(true);
  QQuickItem* archive = findItem(view->root(), "feedArchiveGrid");
  ASSERT_NE(archive, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return archive->opacity() == 1; })) << "faded in";
  QTest::keyClick(view->window(), Qt::Key_Right);
  settle();
  EXPECT_EQ(feedState.focusedNote().toStdString(), "personal/z0");
  QTest::keyClick(view->window(), Qt::Key_Right);
  settle();
  EXPECT_EQ(feedState.focusedNote().toStdString(), "personal/z1");

  QTest::keyClick(view->window(), Qt::Key_Return);
  EXPECT_EQ(feed->openingNoteId(), std::optional<std::string>("personal/z1"));
}

// Return, Enter and Space on the sticky the keyboard is on open its note, in a section's grid and
// in the open archive's, as the desktop's buttons take Return and Space. (Space did nothing.)
TEST_F(FeedKeys, ReturnEnterAndSpaceOnTheFocusedStickyOpenItsNote) {
  feedState.setArchiveOpen(true);
  ASSERT_NE(load(grids()), nullptr);
  struct Row {
    Qt::Key key;
    const char* note;
  };
  const Row rows[] = {
      {Qt::Key_Return, "a1"}, {Qt::Key_Enter, "z0"}, {Qt::Key_Space, "a2"}, {Qt::Key_Space, "z1"}, {Qt::Key_Space, "b0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.note);
    QQuickItem* keys = keyboardOnTheSticky(row.note);
    ASSERT_NE(keys, nullptr) << "the keyboard is not on the sticky";
    const std::string expected = "personal/" + std::string(row.note);
    QTest::keyClick(view->window(), row.key);
    settle();
    EXPECT_EQ(feed->openingNoteId(), std::optional<std::string>(expected)) << row.key;
  }
}

// Return on the archive's header opens and closes the archive and leaves the keyboard on the
// header, read with its new state, whatever note the feed remembers as focused (one of the
// archive's, as after coming back from it; a section's; none): the person Tabs into the notes.
TEST_F(FeedKeys, ReturnOnTheArchivesHeaderOpensAndClosesItAndLeavesTheKeyboardThere) {
  struct Row {
    const char* name;
    const char* remembered;  // the feed's focused note as the header gets the keyboard
  };
  const Row rows[] = {
      {"an archived note remembered", "personal/z0"},
      {"a section's note remembered", "personal/c1"},
      {"no note remembered", ""},
  };
  ASSERT_NE(load(grids()), nullptr);
  QQuickItem* header = findItem(view->root(), "feedArchiveHeader");
  QQuickItem* archive = findItem(view->root(), "feedArchiveGrid");
  ASSERT_NE(header, nullptr);
  ASSERT_NE(archive, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    feedState.setArchiveOpen(false);
    feedState.setFocusedNote(QString::fromLatin1(row.remembered));
    settle();
    header->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(ui::waitUntil([&] { return header->hasActiveFocus(); }));
    for (const bool opens : {true, false, true}) {
      QTest::keyClick(view->window(), Qt::Key_Return);
      ASSERT_EQ(feedState.isArchiveOpen(), opens) << "Return did not toggle the archive";
      ASSERT_TRUE(ui::waitUntil([&] { return archive->opacity() == (opens ? 1.0 : 0.0); }));
      settle();
      EXPECT_TRUE(header->hasActiveFocus()) << (opens ? "opening" : "closing") << " moved the keyboard to "
                                            << view->window()->activeFocusItem()->objectName().toStdString();
      QAccessibleInterface* read = QAccessible::queryAccessibleInterface(header);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->text(QAccessible::Description).toStdString(), opens ? "Open" : "Closed");
      // On from the header, whatever took the keyboard.
      header->forceActiveFocus(Qt::TabFocusReason);
    }
  }
}

TEST_F(FeedKeys, ComingBackFromANoteFocusesTheChatInputOrWithFullKeyboardAccessItsSticky) {
  struct Row {
    const char* what;
    bool fullKeyboardAccess;
    bool archiveOpen;
    int archivedIndex;  // -1: a section's note
    bool stickyFocused;
  };
  const Row rows[] = {
      {"full keyboard access off", false, false, -1, false},
      {"on: the note's sticky", true, false, -1, true},
      {"on, in the open archive: its sticky", true, true, 1, true},
      {"on, behind the closed archive: the chat input", true, false, 1, false},
  };
  feedState.setFeed(feed.get());
  feedState.setChat(chat.get());
  for (const Row& row : rows) {
    NotesUiState state = grids();
    feed->applyState(state);
    feedState.setFullKeyboardAccess(row.fullKeyboardAccess);
    feedState.setArchiveOpen(row.archiveOpen);
    feedState.setFocusedNote({});
    const NoteRow opened = row.archivedIndex >= 0 ? state.archived[static_cast<std::size_t>(row.archivedIndex)]
                                                  : state.sections[2].rows[1];
    feed->openNote(opened);
    state.step = NotesFlowStep::FOCUS;
    feed->applyState(state);
    chat->setInputFocused(false);
    state.step = NotesFlowStep::FEED;
    feed->applyState(state);
    if (row.stickyFocused) {
      EXPECT_EQ(feedState.focusedNote().toStdString(), opened.id()) << row.what;
      ui::nextMainTurns();
      EXPECT_FALSE(chat->isInputFocused()) << row.what;
    } else {
      EXPECT_TRUE(feedState.focusedNote().isEmpty()) << row.what;
      EXPECT_FALSE(chat->isInputFocused()) << row.what << ": only after the current update";
      EXPECT_TRUE(ui::waitUntil([&] { return chat->isInputFocused(); })) << row.what;
    }
  }
}

// Coming back from a note leaves the keyboard where the person put it meanwhile: in the sidebar's
// list (walked to Home, which sends the notes back to the feed), in a field (the sidebar's search),
// in a chat card that is up; from anywhere else the chat input takes it.
TEST_F(FeedKeys, ComingBackFromANoteLeavesTheKeyboardInAListAFieldOrAnOpenCard) {
  NotesUiState state = grids();
  ASSERT_NE(load(state), nullptr);
  QQmlComponent aside(&view->engine());
  aside.setData(R"(
import QtQuick
Item {
  width: 200; height: 200
  ListView { objectName: "sideList"; width: 200; height: 100; model: 3; delegate: Item { width: 200; height: 20 } }
  TextInput { objectName: "sideField"; y: 120; width: 200; height: 20 }
  Rectangle { objectName: "sideButton"; y: 150; width: 20; height: 20; activeFocusOnTab: true }
}
)",
                QUrl(QStringLiteral("qrc:/aside.qml")));
  std::unique_ptr<QObject> made(aside.create());
  auto* side = qobject_cast<QQuickItem*>(made.get());
  ASSERT_NE(side, nullptr) << aside.errorString().toStdString();
  side->setParentItem(view->window()->contentItem());
  ASSERT_TRUE(ui::activate(view->window()));

  struct Row {
    const char* what;
    const char* holder;  // the item given the keyboard first, null: none
    bool cardUp;
    bool inputTakesIt;
  };
  const Row rows[] = {
      {"the sidebar's list", "sideList", false, false},
      {"a field", "sideField", false, false},
      {"a card that is up, its composer holding it", nullptr, true, false},
      {"a button", "sideButton", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    state.isChatShown = row.cardUp;
    state.step = NotesFlowStep::FEED;
    feed->applyState(state);
    feed->openNote(state.sections[2].rows[1]);
    state.step = NotesFlowStep::FOCUS;
    feed->applyState(state);
    ui::nextMainTurns();
    chat->setInputFocused(row.cardUp);
    QQuickItem* holder = row.holder != nullptr ? findItem(side, row.holder) : nullptr;
    if (holder != nullptr) {
      holder->forceActiveFocus();
      ASSERT_TRUE(holder->hasActiveFocus());
    }
    state.step = NotesFlowStep::FEED;
    feed->applyState(state);
    ui::nextMainTurns();
    settle();
    if (row.inputTakesIt) {
      EXPECT_TRUE(ui::waitUntil([&] { return chat->isInputFocused(); }));
    } else {
      EXPECT_EQ(chat->isInputFocused(), row.cardUp) << "the chat input's keyboard moved";
      if (holder != nullptr) { EXPECT_TRUE(holder->hasActiveFocus()) << "the keyboard left " << row.holder; }
    }
  }
}

TEST_F(FeedKeys, ASuggestedStickyOffersNoPinActionAndAnArchivedOneBringsItBack) {
  NotesUiState state = grids();
  state.sections[0].rows[0].isSuggested = true;
  state.sections[0].rows[1].isPinned = true;
  feedState.setArchiveOpen(true);
  ASSERT_NE(load(state), nullptr);
  auto sticky = [&](const char* id, const char* kind) {
    QQuickItem* cell = findItem(view->root(), QStringLiteral("noteStickyCell:personal/") + id);
    return cell ? findItem(cell, kind) : nullptr;
  };
  QQuickItem* suggested = sticky("a0", "feedSticky");
  QQuickItem* pinned = sticky("a1", "feedSticky");
  QQuickItem* unpinned = sticky("a2", "feedSticky");
  ASSERT_TRUE(suggested && pinned && unpinned);
  EXPECT_TRUE(actionsOf(suggested).isEmpty());
  EXPECT_FALSE(findItem(suggested, "pinMenu")->property("isOffered").toBool());
  EXPECT_EQ(actionsOf(pinned), QStringList{QStringLiteral("Unpin")});
  EXPECT_EQ(actionsOf(unpinned), QStringList{QStringLiteral("Pin to the top")});
  EXPECT_TRUE(findItem(unpinned, "pinMenu")->property("isOffered").toBool());
  QQuickItem* archived = sticky("z1", "feedArchivedSticky");
  ASSERT_NE(archived, nullptr);
  EXPECT_EQ(actionsOf(archived), QStringList{QStringLiteral("Bring back")});
  EXPECT_DOUBLE_EQ(findItem(archived, "feedArchivedStickyView")->opacity(), 0.55);

  QQuickItem* header = findItem(view->root(), "feedArchiveHeader");
  ASSERT_NE(header, nullptr);
  feedState.setArchiveOpen(false);
  header->forceActiveFocus();
  QTest::keyClick(view->window(), Qt::Key_Return);
  EXPECT_TRUE(feedState.isArchiveOpen()) << "Return on the header";
}

// The stickies of the feed's grids (a suggested note, a note, an archived note: `grids()`, the
// first suggested) and what each is described as doing.
struct StickyHint {
  const char* note;
  const char* hint;
};
constexpr StickyHint kStickyHints[] = {
    {"a0", "Opens the suggestion to track it or not"},
    {"a1", "Opens the note"},
    {"z1", "Opens the archived note"},
};

// The keyboard on a sticky rests on its cell's focus, not on the sticky's own button: a reader is
// told what the sticky does there too, a suggestion's hint for a suggested note. (It heard the
// note's words alone.)
TEST_F(FeedKeys, TheStickyTheKeyboardIsOnIsDescribedAsItsStickyIs) {
  NotesUiState state = grids();
  state.sections[0].rows[0].isSuggested = true;
  feedState.setArchiveOpen(true);
  ASSERT_NE(load(state), nullptr);
  for (const StickyHint& row : kStickyHints) {
    SCOPED_TRACE(row.note);
    QQuickItem* keys = keyboardOnTheSticky(row.note);
    ASSERT_NE(keys, nullptr) << "the keyboard is not on the sticky";
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(keys);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->role(), QAccessible::Button);
    EXPECT_EQ(told->text(QAccessible::Description).toStdString(), row.hint);
  }
}

// A reader meets each sticky of the feed as one object, the one the keyboard goes to, in a
// section's grid and in the open archive's: its cell's focus, named and described as the sticky,
// nothing else of the cell beside it, and its press opens the note as the sticky's click does.
// (The sticky's own button lay under the focus as a second object of the same name, both heard
// as the note came and as its name changed.)
TEST_F(FeedKeys, AReaderMeetsEachStickyOnceAsWhatTheKeyboardGoesToAndItsPressOpensTheNote) {
  ui::ScreenReader reader;
  NotesUiState state = grids();
  state.sections[0].rows[0].isSuggested = true;
  feedState.setArchiveOpen(true);
  ASSERT_NE(load(state), nullptr);
  // Once the archive and the section's stickies have faded in (a faded sticky is shown to no one).
  ASSERT_TRUE(ui::waitUntil([&] {
    for (const char* id : {"a0", "a1"}) {
      QQuickItem* cell = findItem(view->root(), QStringLiteral("noteStickyCell:personal/") + id);
      if (cell == nullptr || findItem(cell, "feedSticky")->opacity() < 1) return false;
    }
    return findItem(view->root(), "feedArchiveGrid")->opacity() == 1;
  }));
  // The shown objects a reader meets, walked from the window down, with their items.
  std::vector<std::pair<QAccessibleInterface*, QQuickItem*>> met;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* face) {
    if (face == nullptr || !face->isValid() || face->state().invisible) return;
    met.emplace_back(face, qobject_cast<QQuickItem*>(face->object()));
    for (int i = 0; i < face->childCount(); ++i) walk(face->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(view->window()));
  for (const StickyHint& row : kStickyHints) {
    SCOPED_TRACE(row.note);
    QQuickItem* cell = findItem(view->root(), QStringLiteral("noteStickyCell:personal/") + row.note);
    ASSERT_NE(cell, nullptr);
    QQuickItem* keys = findItem(cell, "stickyKeyFocus");
    ASSERT_NE(keys, nullptr);
    // The sticky's spoken text, its headline in it.
    const QString name = QAccessible::queryAccessibleInterface(keys)->text(QAccessible::Name);
    EXPECT_TRUE(name.contains(QStringLiteral("Note ") + QLatin1String(row.note) + QLatin1Char(','))) << name.toStdString();
    std::vector<QAccessibleInterface*> ofTheCell;
    int named = 0;
    for (const auto& [face, item] : met) {
      named += face->text(QAccessible::Name) == name ? 1 : 0;
      for (QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
        if (at == cell) {
          ofTheCell.push_back(face);
          break;
        }
      }
    }
    EXPECT_EQ(named, 1) << "objects of the note's name";
    ASSERT_EQ(ofTheCell.size(), 1U) << "objects in the cell:" << [&] {
      std::string out;
      for (QAccessibleInterface* each : ofTheCell)
        out += " " + ui::describe(ui::ScreenReader::spokenOf(each)) + " (" + each->object()->objectName().toStdString() + ")";
      return out;
    }();
    QAccessibleInterface* face = ofTheCell.front();
    EXPECT_EQ(face->object(), keys) << face->object()->objectName().toStdString();
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Description).toStdString(), row.hint);
    ASSERT_NE(face->actionInterface(), nullptr);
    // One press, the button's (a reader listed "Press" twice).
    EXPECT_EQ(face->actionInterface()->actionNames().join(QLatin1Char(',')).toStdString(), "Press,SetFocus");
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(feed->openingNoteId(), std::optional<std::string>("personal/" + std::string(row.note)));
  }
}

}  // namespace
}  // namespace vorla::app::feed_view_ui_test
