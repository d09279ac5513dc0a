// The chat list's view model over the shared one (its construction-time state, each view's
// observation, one notice per state) and the rows on screen (offscreen): the row forms, the
// menu, the empty history, the search results; a title made of markup shows as typed and
// loads nothing.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QImage>
#include <QQuickItem>
#include <QSignalSpy>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/chatlist/chat_list_view_model.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"

namespace vorla::app::chat_list_ui_test {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using sharedviewmodel::ChatListUiState;
using sharedviewmodel::testing::FakeChatRepo;
using sharedviewmodel::testing::FakeConversationRepo;

// Runs the real shared view model over fake repositories, so the tests drive it by changing
// repository state. Declaration order matters: flowScope is needed to build chatFlow, and toasts,
// which the shared view model holds by pointer, has to outlive shared.
class ChatListViewModelTest : public ::testing::Test {
 protected:
  ChatListViewModelTest() {
    // Filled before the shared view model exists, so the one chat belongs to its first page; the
    // first test relies on that with its row count of 1.
    conversationRepo->list.set({model::ChatListItem{.id = "c1", .name = "First"}});
    shared = std::make_shared<sharedviewmodel::ChatListSharedViewModel>(
        sharedviewmodel::ChatListSharedViewModel::Collaborators{
            .conversationRepo = conversationRepo,
            .chatRepo = std::make_shared<FakeChatRepo>(),
            .chatFlowCoordinator = chatFlow,
            .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
            // No `searchRepo`, `noteChats` nor `agentNames`: no search hits, note labels nor agent names here.
            .scope = platform::Scope::create(platform::Job::Kind::Supervisor),
            .toasts = &toasts});
    // Without this wait the late first writes would reach the tests as extra states and upset
    // their exact notice counts.
    settled();
  }
  ~ChatListViewModelTest() override {
    // The shared view model goes first because it uses the coordinator and the toasts. Cancelling
    // and then joining flowScope means no work of that scope still runs when the members are
    // destroyed.
    shared.reset();
    flowScope.cancel();
    flowScope.join();
  }
  // Every follower has written its first value.
  void settled() {
    // Two independent facts are awaited: the page has arrived (isLoading is false) and the
    // selection has come over from the coordinator, which was built with nullopt and reads as
    // "draft" here. A timeout is recorded as a fatal failure, but ASSERT returns only from this
    // helper.
    ASSERT_TRUE(waitUntil([&] {
      auto s = shared->uiState().value();
      return !s.isLoading && s.selectedConversationId == "draft";
    }));
  }

  platform::Scope flowScope = platform::Scope::create();
  std::shared_ptr<FakeConversationRepo> conversationRepo = std::make_shared<FakeConversationRepo>();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  model::ToastManager toasts;
  std::shared_ptr<sharedviewmodel::ChatListSharedViewModel> shared;
};

TEST_F(ChatListViewModelTest, ShowsTheStateAtConstructionUntilAViewObserves) {
  ChatListViewModel viewModel(shared, nullptr);
  EXPECT_EQ(viewModel.uiState(), shared->uiState().value());
  EXPECT_EQ(viewModel.chatRows().count(), 1);
  EXPECT_EQ(viewModel.sharedViewModel(), shared);

  conversationRepo->syncingState().set(true);
  // Waiting on the shared state first proves the change has happened, so the check below shows
  // that it was not delivered rather than that it was late.
  ASSERT_TRUE(waitUntil([&] { return shared->uiState().value().isSyncing; }));
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(viewModel.isSyncing());  // nobody observes

  // Observing brings the current state with it: the flag was set before this line, and no further
  // change is needed for it to arrive.
  auto observation = viewModel.observe();
  ASSERT_TRUE(waitUntil([&] { return viewModel.isSyncing(); }));
}

TEST_F(ChatListViewModelTest, EachDeliveredStateIsOneNoticeAndOneViewLeavingKeepsTheOther) {
  ChatListViewModel viewModel(shared, nullptr);
  // Attached before either view observes, because the count of 2 below is made of the two first
  // deliveries.
  QSignalSpy notices(&viewModel, &ChatListViewModel::uiStateChanged);
  ChatListObservation sidebar;
  // Giving the observation its view model is enough to start it; setActive is not called until the
  // test ends it.
  sidebar.setViewModel(&viewModel);
  auto drawer = viewModel.observe();
  // Each observation delivers the current state first.
  ASSERT_TRUE(waitUntil([&] { return notices.count() == 2; }));
  EXPECT_TRUE(sidebar.isObserving());

  notices.clear();
  // Ends one of the two observations. If it went on, the two flips below would give four notices;
  // if it took the sidebar's with it, there would be none.
  drawer.cancel();
  conversationRepo->syncingState().set(true);
  // Each flip is awaited before the next is set, so true and false cannot merge into one state and
  // the count of 2 stays exact.
  ASSERT_TRUE(waitUntil([&] { return viewModel.isSyncing(); }));
  conversationRepo->syncingState().set(false);
  ASSERT_TRUE(waitUntil([&] { return !viewModel.isSyncing(); }));
  // A few more turns let a surplus notice arrive before the count is compared.
  platform::uitest::nextMainTurns();
  EXPECT_EQ(notices.count(), 2);

  // The sidebar was the last observer. The view model then keeps the last state it was given, not
  // syncing, while the shared one moves on.
  sidebar.setActive(false);
  EXPECT_FALSE(sidebar.isObserving());
  conversationRepo->syncingState().set(true);
  ASSERT_TRUE(waitUntil([&] { return shared->uiState().value().isSyncing; }));
  platform::uitest::nextMainTurns();
  EXPECT_FALSE(viewModel.isSyncing());
}

// One changed conversation of a long page changes one row: a new title is one dataChanged for
// that row alone; newer activity moves the row to the top, one move and one dataChanged; a state
// that keeps its page (the syncing flag) signals no row. Never a reset.
TEST_F(ChatListViewModelTest, OneChangedConversationChangesOneRow) {
  std::vector<model::ChatListItem> page;
  for (int i = 0; i < 300; ++i) {
    // Activity falls by one per chat, from 1000 for c0 to 701 for c299, so the page is already in
    // newest-first order and a chat's index equals the number in its id.
    page.push_back({.id = "c" + std::to_string(i), .name = "Chat " + std::to_string(i), .lastActivityAt = 1000 - i});
  }
  conversationRepo->list.set(page);
  ChatListViewModel viewModel(shared, nullptr);
  auto observation = viewModel.observe();
  ASSERT_TRUE(waitUntil([&] { return viewModel.chatRows().count() == 300; }));
  auto& rows = viewModel.chatRows();
  // The spies are attached after the 300 rows are in, so the first fill is not counted.
  QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
  QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
  QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
  const auto nameRole = platform::KeyedRowModel::firstRole() + 1;  // id, name, ...
  auto nameAt = [&](int row) { return rows.data(rows.index(row), nameRole).toString(); };

  page[150].name = "Renamed";
  conversationRepo->list.set(page);
  // The wait ends at the first signal; the turns after it let further ones come in, and the count
  // is then checked again. That second check is an ASSERT because the lines below index the first
  // entry.
  ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
  platform::uitest::nextMainTurns();
  ASSERT_EQ(changed.count(), 1);
  // The signal's arguments are the first index, the last index and the changed roles. Both indexes
  // at 150 mean a single row, and the role list holding just the name means a delegate has nothing
  // else to read again.
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 150);
  EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 150);
  EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{nameRole});
  EXPECT_EQ(nameAt(150), "Renamed");
  // The rows and the state are read through different accessors, so both are checked for the new
  // name.
  EXPECT_EQ(viewModel.uiState().chats[150].name, "Renamed");

  changed.clear();
  // Copied before the erase, which would otherwise take the item away. Its new activity, 2000, is
  // above the page's highest, 1000, so the top is its place.
  auto newest = page[200];
  newest.lastActivityAt = 2000;
  page.erase(page.begin() + 200);
  page.insert(page.begin(), newest);
  conversationRepo->list.set(page);
  ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
  platform::uitest::nextMainTurns();
  // A move, not a removal plus an insertion, which the counts at the end of the test would catch.
  // A view can then keep the row's delegate.
  EXPECT_EQ(moved.count(), 1);
  ASSERT_EQ(changed.count(), 1);
  // The data change is reported at row 0, the row's place after the move, not at its old row 200.
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
  EXPECT_EQ(nameAt(0), "Chat 200");
  // Taking row 200 to the top pushes rows 0 to 199 down by one, so the renamed chat goes from 150
  // to 151; rows from 201 on stay where they were.
  EXPECT_EQ(nameAt(151), "Renamed");

  changed.clear();
  // The insert, remove and reset spies are left uncleared on purpose of the last check: they count
  // over the rename, the move and the syncing flag together.
  moved.clear();
  conversationRepo->syncingState().set(true);
  ASSERT_TRUE(waitUntil([&] { return viewModel.isSyncing(); }));
  platform::uitest::nextMainTurns();
  // Counts cannot be negative, so a sum of zero means that each of them is zero.
  EXPECT_EQ(changed.count() + moved.count(), 0);
  EXPECT_EQ(inserted.count() + removed.count() + reset.count(), 0);
  EXPECT_EQ(rows.count(), 300);
}

// A port on the loopback that nothing should ever connect to.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind picks a free one; parallel test runs do not compete for a
    // fixed number.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(fd_, 4);
    // In and out: the buffer's size goes in, the address's size comes out. The call reads back the
    // port that bind picked, in network byte order, hence ntohs.
    socklen_t size = sizeof(address);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    ::fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  // The kernel completes connections to a listening socket by itself and queues them, so a contact
  // made at an earlier moment is still found here. Each call takes one connection off the queue.
  bool wasContacted() const {
    // The socket is non-blocking, so with nothing queued this returns -1 at once instead of
    // hanging the test.
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return false;
    ::close(client);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The root's properties are the knobs that the tests turn. The three views in the Column read them
// through parent.parent, the menu, placed directly under the root, through parent. Picking a
// result stores its conversation id in `opened`, where a test can read it back.
constexpr const char* kRowsHarness = R"(
import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.ChatList
Item {
  width: 420; height: 900
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.Light
  Environment.reduceMotion: true
  property var chat: ({ id: "c", name: "Chat", activity: "IDLE" })
  property bool generating: false
  property var agentName: null
  property var noteLabel: null
  property var results: []
  property bool searching: false
  property string query: ""
  property var cloudSync: ({})
  property bool syncing: false
  property var opened: null
  Column {
    width: parent.width
    ChatRowView {
      objectName: "row"; width: parent.width
      chat: parent.parent.chat; isGeneratingTitle: parent.parent.generating
      agentName: parent.parent.agentName; noteLabel: parent.parent.noteLabel
    }
    ChatSearchResultsView {
      id: results
      objectName: "results"; width: parent.width
      query: parent.parent.query; results: parent.parent.results; isSearching: parent.parent.searching
    }
    ChatListEmptyHistory {
      objectName: "empty"; width: parent.width
      isSyncing: parent.parent.syncing; cloudSync: parent.parent.cloudSync
    }
  }
  ChatRowMenuItems { objectName: "menu"; chat: parent.chat; isGeneratingTitle: parent.generating }
  Component.onCompleted: results.onOpen = (result) => { opened = result.conversationId }
}
)";

class ChatListRows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scale lives in a shared object that another test may have changed. It is set before the
    // load, since the pixel checks below count on the insets at scale 1.
    MacTextSize::shared().setScale(1.0);
    ASSERT_TRUE(view.loadText(kRowsHarness)) << view.errors().toStdString();
  }
  // The name has to be one the harness declares: Qt's setProperty adds a dynamic property for an
  // unknown name, and no binding would follow it. The turns let the bindings and what hangs on
  // them catch up before the test reads.
  void set(const char* name, const QVariant& value) {
    view.root()->setProperty(name, value);
    platform::uitest::nextMainTurns();
  }
  // Null covers both an item that does not exist and one that is hidden, by itself or through an
  // ancestor.
  QQuickItem* shown(const char* name) const {
    QQuickItem* item = findItem(view.root(), QString::fromLatin1(name));
    return item != nullptr && item->isVisible() ? item : nullptr;
  }
  QString textOf(const char* name) const {
    QQuickItem* item = shown(name);
    // The marker keeps a hidden item apart from one that is shown with an empty text.
    return item == nullptr ? QStringLiteral("<hidden>") : item->property("text").toString();
  }

  QmlView view;
};

// A chat that starts replying, waits on the person or has news: a reader is told of its badge by
// the badge's words; nothing in the row shows to a reader without a role and a name. A new chat's
// first reply brings the dot of the title on its way, which the row's name says: nothing of it
// is told.
TEST_F(ChatListRows, ABadgeThatComesIsToldByItsWordsAndNothingNamelessShows) {
  platform::uitest::ScreenReader reader;
  struct Case {
    const char* name;
    const char* activity;
    const char* heard;
  };
  // The last case has no title, so the pending dot is on screen together with the badge; the dot
  // must not turn up as an item without a role or name.
  const Case cases[] = {{"Trip", "REPLYING", "Replying"},
                        {"Trip", "NEEDS_YOU", "Waiting on you"},
                        {"Trip", "UNREAD", "New"},
                        {"", "REPLYING", "Replying"}};
  // Every round returns to IDLE first, so the badge really appears each time rather than changing
  // its words from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.activity) + " named \"" + c.name + "\"");
    set("chat", QVariantMap{{"id", "c"}, {"name", c.name}, {"activity", "IDLE"}});
    // Forgets what the idle row gave rise to, leaving only what the badge's arrival brings.
    reader.clear();
    set("chat", QVariantMap{{"id", "c"}, {"name", c.name}, {"activity", c.activity}});
    QQuickItem* badge = shown("chatRowBadge");
    ASSERT_NE(badge, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(badge);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QString::fromLatin1(c.heard));
    // Comparing with an empty list, rather than checking for emptiness, prints the offending items
    // on failure.
    EXPECT_EQ(platform::uitest::shownWithoutARoleOrName(reader), std::vector<std::string>{});
  }
}

TEST_F(ChatListRows, BadgesTitlesAndChipsShowWhatTheRulesSay) {
  set("chat", QVariantMap{{"id", "c"}, {"name", ""}, {"activity", "REPLYING"}});
  // An empty name is enough for the dot; the spinner here comes from the activity, as the badge's
  // label confirms.
  EXPECT_NE(shown("chatRowPendingDot"), nullptr);
  EXPECT_NE(shown("chatRowSpinner"), nullptr);
  EXPECT_EQ(shown("row")->property("content").toMap().value("badgeLabel").toString(), "Replying");

  set("chat", QVariantMap{{"id", "c"}, {"name", " "}, {"activity", "IDLE"}});
  set("generating", true);
  // A name of one space counts as no title. The title is being generated now, yet that shows as
  // the dot alone: the chat is idle, so there is no spinner.
  EXPECT_NE(shown("chatRowPendingDot"), nullptr);
  EXPECT_EQ(shown("chatRowSpinner"), nullptr);

  set("chat",
      QVariantMap{{"id", "c"}, {"name", "Trip"}, {"activity", "IDLE"}, {"agentLinkId", "L1"}, {"isShared", true}});
  EXPECT_EQ(textOf("chatRowTitle"), "Trip");
  // `generating` is still true from the step above. With a title to show, it is the spinner that
  // tells of it, though the activity is IDLE.
  EXPECT_NE(shown("chatRowSpinner"), nullptr);
  QQuickItem* agentChip = shown("chatRowAgentChip");
  ASSERT_NE(agentChip, nullptr);
  ASSERT_NE(shown("chatRowFamilyChip"), nullptr);
  QQuickItem* familyChip = shown("chatRowFamilyChip");
  // Polled because the chips get their positions at layout, which may come after the properties
  // are set.
  EXPECT_TRUE(waitUntil([&] { return agentChip->x() + agentChip->width() <= familyChip->x(); }));  // agent first
  EXPECT_EQ(agentChip->property("text").toString(), "Agent");
  set("agentName", QString(17, QChar('n')));
  // A name of 17 characters does not go into the chip, which keeps the general word.
  EXPECT_EQ(agentChip->property("text").toString(), "Agent");
  // The label is still null, which means no note. An empty string, set next, means a note without
  // words, and its marker does show.
  EXPECT_EQ(shown("chatRowNoteLabel"), nullptr);
  set("noteLabel", QString());
  EXPECT_NE(shown("chatRowNoteLabel"), nullptr);
}

// What the row holding the view is described by: the rest of what the row shows, in its order.
TEST_F(ChatListRows, TheRowIsDescribedByWhatItShowsBesideItsTitle) {
  const struct {
    const char* name;
    QVariantMap chat;
    // An empty QVariant means there is no agent or note. QString() is different: a label that is
    // present but empty, as in the last case, where the description stays empty too.
    QVariant agentName;
    QVariant noteLabel;
    const char* description;
  } cases[] = {
      {"own, idle", {{"id", "c"}, {"name", "Trip"}, {"activity", "IDLE"}}, {}, {}, ""},
      {"family, a new reply", {{"id", "c"}, {"name", "Trip"}, {"activity", "UNREAD"}, {"isShared", true}}, {}, {},
       "Family, New"},
      {"an agent's, the family's, waiting on her",
       {{"id", "c"}, {"name", "Trip"}, {"activity", "NEEDS_YOU"}, {"agentLinkId", "L1"}, {"isShared", true}},
       QStringLiteral("Helper"), {}, "From Helper, Family, Waiting on you"},
      {"about a note, replying",
       {{"id", "c"}, {"name", "Trip"}, {"activity", "REPLYING"}}, {}, QStringLiteral("Dentist"),
       "About the note: Dentist, Replying"},
      {"an empty note label says nothing", {{"id", "c"}, {"name", "Trip"}, {"activity", "IDLE"}}, {}, QString(), ""},
  };
  // All three properties are set in each round, so nothing is left over from the case before. The
  // chat comes last and the description is read once the three agree.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set("agentName", c.agentName);
    set("noteLabel", c.noteLabel);
    set("chat", c.chat);
    EXPECT_EQ(shown("row")->property("spokenDescription").toString().toStdString(), c.description);
  }
}

TEST_F(ChatListRows, TheMenuFollowsThePinAndTheTitleBeingGenerated) {
  set("chat", QVariantMap{{"id", "c"}, {"name", "Trip"}, {"isPinned", true}});
  set("generating", true);
  // Found in the tree of QObjects by name, so the menu does not have to be open on screen.
  QObject* menu = view.root()->findChild<QObject*>("menu");
  ASSERT_NE(menu, nullptr);
  // Looked up anew on each call, so no pointer is kept across the property changes below.
  auto item = [&](const char* name) { return menu->findChild<QObject*>(name); };
  EXPECT_EQ(item("chatRowMenuRename")->property("text").toString(), QString::fromUtf8("Rename Chat\u2026"));
  EXPECT_EQ(item("chatRowMenuPin")->property("text").toString(), "Unpin Chat");
  // While a title is being generated it cannot be asked for again, but deleting the chat stays
  // possible.
  EXPECT_FALSE(item("chatRowMenuRegenerate")->property("enabled").toBool());
  EXPECT_TRUE(item("chatRowMenuDelete")->property("enabled").toBool());
  set("chat", QVariantMap{{"id", "c"}, {"name", "Trip"}, {"isPinned", false}});
  set("generating", false);
  EXPECT_EQ(item("chatRowMenuPin")->property("text").toString(), "Pin Chat");
  EXPECT_TRUE(item("chatRowMenuRegenerate")->property("enabled").toBool());
}

TEST_F(ChatListRows, ResultsShowTheStatusWhileSearchingAndTheNoticeAfter) {
  set("query", " tea ");
  set("searching", true);
  // There are no results yet, but a search in progress must not claim that nothing was found: the
  // status stands alone.
  EXPECT_EQ(shown("searchResultsCard"), nullptr);
  EXPECT_EQ(shown("searchResultsNotice"), nullptr);
  EXPECT_NE(shown("searchResultsStatus"), nullptr);
  set("searching", false);
  ASSERT_TRUE(waitUntil([&] { return shown("searchResultsStatus") == nullptr; }));
  QQuickItem* notice = shown("searchResultsNotice");
  ASSERT_NE(notice, nullptr);
  // The notice quotes the query as typed, with its outer spaces, so " tea " is not trimmed.
  EXPECT_EQ(findItem(notice, "noMatchesDescription")->property("text").toString(),
            QString::fromUtf8("Nothing in your chats mentions \u201C tea \u201D."));

  set("cloudSync", QVariantMap{{"requiresAttention", true}, {"issueTitle", "Sync paused"}, {"summary", "Fix it."}});
  // When sync needs attention, the empty history shows the issue's title and summary as its own
  // and offers the way to the settings.
  EXPECT_EQ(textOf("emptyHistoryTitle"), "Sync paused");
  EXPECT_EQ(textOf("emptyHistoryDescription"), "Fix it.");
  EXPECT_NE(shown("emptyHistoryOpenSettings"), nullptr);
}

TEST_F(ChatListRows, ATitleOfMarkupShowsAsTypedAndLoadsNothing) {
  Listener server;
  // Were the title taken for rich text, drawing it would fetch this image from the listener, and
  // the connection would give it away.
  const QString markup = QStringLiteral("<img src=http://127.0.0.1:%1/x.png>").arg(server.port());
  set("chat", QVariantMap{{"id", "c"}, {"name", markup}, {"activity", "IDLE"}});
  set("query", "img");
  set("results",
      QVariantList{QVariantMap{
          {"conversationId", "c"}, {"title", markup}, {"snippet", markup}, {"formattedLastActivity", "9:41"}}});
  EXPECT_EQ(textOf("chatRowTitle"), markup);
  QQuickItem* title = shown("searchResultTitle");
  ASSERT_NE(title, nullptr);
  // The result's title is rich text because the match is bold, so the rest has to be escaped: "<"
  // becomes "&lt;", and the "img" after it, which matches the query, is wrapped in its own bold
  // tag.
  EXPECT_TRUE(title->property("text").toString().startsWith("&lt;<b>"))
      << title->property("text").toString().toStdString();
  // What a person sees is the markup itself.
  EXPECT_GT(title->property("implicitWidth").toDouble(), 100);
  // An image load would be asynchronous, and there is no event to wait for when nothing should
  // happen. Twenty rounds give one the chance to reach the listener.
  for (int i = 0; i < 20; ++i) platform::uitest::nextMainTurns();
  EXPECT_FALSE(server.wasContacted());

  // Picking the row hands its result to the host.
  platform::uitest::click(shown("searchResultRow"));
  EXPECT_EQ(view.root()->property("opened").toString(), "c");
}

// The darkest grey inside `rect` of `image` (0 black, 255 white).
int darkest(const QImage& image, const QRect& rect) {
  // Starts at white, so an empty rect gives 255. QRect's right() and bottom() are the last column
  // and row inside it, hence the inclusive loops; `rect` must lie within the image.
  int best = 255;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) best = std::min(best, qGray(image.pixel(x, y)));
  }
  return best;
}

// The first and last columns of `rect` in `image` that hold a pixel darker than mid grey.
std::pair<int, int> inkColumns(const QImage& image, const QRect& rect) {
  // Both stay -1 when no column holds ink, which the caller checks before using them. Ink in
  // columns 7 and 30 alone gives {7, 30}.
  int first = -1;
  int last = -1;
  for (int x = rect.left(); x <= rect.right(); ++x) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      if (qGray(image.pixel(x, y)) < 128) {
        if (first < 0) first = x;
        last = x;
        // One dark pixel settles a column, so the scan goes on to the next one.
        break;
      }
    }
  }
  return {first, last};
}

// A title starts at the row's leading edge (4 in) whichever way it is written; one that wraps
// is laid out in its own direction across the title column (which ends 12 before the badge's
// place) and no further.
TEST_F(ChatListRows, TitlesOfEitherDirectionStartAtTheRowsLeadingEdge) {
  const QString hebrew = QString::fromUtf8("\u05D8\u05D9\u05D5\u05DC \u05DC\u05DC\u05D9\u05E1\u05D1\u05D5\u05DF");
  const QString arabic = QString::fromUtf8("\u0631\u062D\u0644\u0629 \u0625\u0644\u0649 \u0644\u0634\u0628\u0648\u0646\u0629");
  struct Case {
    QString name;
    const char* activity;
    bool wraps;
  };
  // Both scripts, a title with the unread badge beside it, a mixed one that begins right to left,
  // and one made long enough to wrap by repeating it six times.
  const std::vector<Case> cases{
      {"Trip to Lisbon", "IDLE", false},
      {hebrew, "IDLE", false},
      {arabic, "IDLE", false},
      {hebrew, "UNREAD", false},
      {hebrew + " Lisbon", "IDLE", false},
      {(hebrew + " ").repeated(6).trimmed(), "IDLE", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString() + " " + c.activity);
    set("chat", QVariantMap{{"id", "c"}, {"name", c.name}, {"activity", c.activity}});
    QQuickItem* row = shown("row");
    QQuickItem* title = shown("chatRowTitle");
    // Not shown(): an idle chat's badge may be hidden, but its place still marks where the title
    // column ends.
    QQuickItem* badge = findItem(view.root(), QStringLiteral("chatRowBadge"));
    ASSERT_NE(badge, nullptr);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(title, nullptr);
    // Before layout the title has no size, and the picture would hold nothing to measure.
    ASSERT_TRUE(waitUntil([&] { return title->height() > 0 && title->width() > 0; }));
    EXPECT_EQ(title->property("lineCount").toInt() > 1, c.wraps);
    // Scene coordinates are used below as pixels of this picture, which holds at a device pixel
    // ratio of 1.
    const QImage image = view.window()->grabWindow();
    const QRectF rowRect = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    const QRectF titleRect = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
    // Short of the badge's place, which may hold the unread dot.
    const double badgeLeft = badge->mapToScene(QPointF(0, 0)).x();
    // Runs from the row's edge, not the title's, so ink drawn ahead of the title is seen too.
    // Intersecting with the picture keeps the pixel reads inside it.
    const QRect band = QRectF(rowRect.left(), titleRect.top(), badgeLeft - rowRect.left(), titleRect.height())
                           .toAlignedRect()
                           .intersected(image.rect());
    const auto [first, last] = inkColumns(image, band);
    ASSERT_GE(first, 0) << "no title drawn";
    // One pixel of slack for rounding. With the badge at 380 the column ends at 368, and the last
    // ink may be at 369.
    EXPECT_LE(last, badgeLeft - 12 + 1);
    if (c.wraps) {
      // Its lines end at the column's end and start within the column's first half.
      EXPECT_GE(last, badgeLeft - 12 - 12);
      EXPECT_LT(first, rowRect.center().x());
    } else {
      // The inset of 4 plus 3 for the space a glyph leaves at its side. A short right-to-left
      // title pushed to the column's far end would fail here.
      EXPECT_LE(first, rowRect.left() + 4 + 3);
    }
  }
}

TEST_F(ChatListRows, AMatchedWordStandsOutFromTheRestOfItsSnippet) {
  set("query", "cafe");
  set("results", QVariantList{QVariantMap{{"conversationId", "c"}, {"title", "x"}, {"snippet", "Cafe mmmmmmmmmm"},
                                          {"formattedLastActivity", ""}}});
  QQuickItem* snippet = shown("searchResultSnippet");
  ASSERT_NE(snippet, nullptr);
  // Over 80 wide, so the text has been laid out and the two samples, 20 at the left and 40 at the
  // right, cannot overlap.
  ASSERT_TRUE(waitUntil([&] { return snippet->property("implicitWidth").toDouble() > 80; }));
  const QImage image = view.window()->grabWindow();
  const QRect area = snippet->mapRectToScene(QRectF(0, 0, snippet->property("implicitWidth").toDouble(),
                                                    snippet->height()))
                         .toAlignedRect()
                         .intersected(image.rect());
  // The first 20 pixels fall in "Cafe", which the query "cafe" matches despite the capital. The
  // sample at the other end falls among the m's, outside the match.
  const QRect matched(area.left(), area.top(), 20, area.height());
  const QRect plain(area.right() - 40, area.top(), 40, area.height());
  // The match is in "primaryTextColor", the rest in the lighter "secondaryTextColor".
  EXPECT_LT(darkest(image, matched) + 40, darkest(image, plain));
}

}  // namespace
}  // namespace vorla::app::chat_list_ui_test
