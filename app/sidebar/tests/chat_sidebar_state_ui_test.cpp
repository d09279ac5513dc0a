// The sidebar's state and rules over the real chat list, notes and chat view models: the derived
// selection and how the list's selection follows it, opening items and destinations, the search
// lifecycle with its keys and announcement, the dialogs, the toolbar, the rows' places, type
// select and the next page. What the sidebar asks of the system is recorded in order.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QSignalSpy>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app/chatlist/chat_list_view_model.hpp"
#include "app/shell/mac_menu_model.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/sidebar_split_controller.hpp"
#include "app/sidebar/chat_sidebar_state.hpp"
#include "app/sidebar/sidebar_column.hpp"
#include "app/sidebar/sidebar_shell.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"
#include "shared/sharedviewmodel/tests/notes_over_chat_flow.hpp"

namespace vorla::app::chat_sidebar_state_ui_test {
namespace {

namespace ui = platform::uitest;
using sharedviewmodel::ChatListSharedViewModel;
using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::NotesSharedViewModel;
using Strings = std::vector<std::string>;

// Results by query, as the index would rank them.
class ScriptedSearch final : public vorla::chat::IChatSearchRepo {
 public:
  void set(const std::string& query, std::vector<vorla::chat::ChatSearchResult> results) {
    std::lock_guard lock(mutex_);
    results_[query] = std::move(results);
  }
  void prepare() override {}
  void release() override {}
  std::vector<vorla::chat::ChatSearchResult> search(const std::string& query) override { return find(query); }
  std::vector<vorla::chat::ChatSearchResult> searchTitles(const std::string& query) override { return find(query); }

 private:
  std::vector<vorla::chat::ChatSearchResult> find(const std::string& query) {
    std::lock_guard lock(mutex_);
    auto found = results_.find(query);
    return found == results_.end() ? std::vector<vorla::chat::ChatSearchResult>{} : found->second;
  }
  std::mutex mutex_;
  std::map<std::string, std::vector<vorla::chat::ChatSearchResult>> results_;
};

vorla::chat::ChatSearchResult result(const std::string& id, const std::string& title) {
  vorla::chat::ChatSearchResult r;
  r.conversationId = id;
  r.title = title;
  return r;
}

model::ChatListItem chat(const std::string& id, const std::string& name, std::int64_t lastActivityAt = 1,
                         bool isShared = false) {
  model::ChatListItem c;
  c.id = id;
  c.name = name;
  c.lastActivityAt = lastActivityAt;
  c.isShared = isShared;
  return c;
}

// An item in the state's own form.
QVariantMap item(const char* kind, const char* id = nullptr) {
  QVariantMap map{{"kind", kind}};
  if (id) map["id"] = id;
  return MacSidebarItem::fromVariant(map)->toVariant();
}

class ChatSidebarStateTest : public sharedviewmodel::testing::ChatViewModelHarness {
 protected:
  void SetUp() override {
    build();
    chatShared = std::shared_ptr<ChatSharedViewModel>(viewModel.get(), [](ChatSharedViewModel*) {});
    notes = sharedviewmodel::testing::notesOverChatFlow(chatFlow, notesFlow, presented, analytics);
    conversationRepo->list.set({chat("c1", "Trip"), chat("c2", "Budget")});
    list = std::make_shared<ChatListSharedViewModel>(ChatListSharedViewModel::Collaborators{
        .conversationRepo = conversationRepo,
        .chatRepo = chatRepo,
        .chatFlowCoordinator = chatFlow,
        .analytics = analyticsService,
        .searchRepo = search,
        .scope = platform::Scope::create(platform::Job::Kind::Supervisor),
        // No `noteChats` nor `agentNames`: no note labels nor agent names here.
        .toasts = &toasts});
    listViewModel = std::make_unique<ChatListViewModel>(list, nullptr);
    observation = listViewModel->observe();
    shell = std::make_unique<MacSidebarShell>(notes, chatShared);
    shell->setObserving(true);
    column = std::make_unique<MacSidebarColumn>(menu);
    column->attach(&controller);
    ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->uiState().chats.size() == 2; }));

    state.setPresenter(&presenter);
    state.setCalls(recording());
    state.setViewModel(listViewModel.get());
    state.setShell(shell.get());
    state.setColumn(column.get());
  }
  void TearDown() override {
    state.setViewModel(nullptr);
    observation.cancel();
    listViewModel.reset();
    list.reset();
    shell.reset();
    notes.reset();
    chatShared.reset();
  }

  MacChatSidebarCalls recording() {
    MacChatSidebarCalls c;
    auto log = [this](std::string entry) { calls.push_back(std::move(entry)); };
    c.selectConversation = [log](const QString& id) { log("selectConversation " + id.toStdString()); };
    c.openSearchResult = [log](int index) { log("openSearchResult " + std::to_string(index)); };
    c.beginSearch = [log] { log("beginSearch"); };
    c.updateSearchQuery = [log](const QString& q) { log("updateSearchQuery '" + q.toStdString() + "'"); };
    c.endSearch = [log] { log("endSearch"); };
    c.renameConversation = [this, log](const QString& id, const QString& name, std::function<void(bool)> done) {
      log("renameConversation " + id.toStdString() + " '" + name.toStdString() + "'");
      renameDone = std::move(done);
    };
    c.deleteConversation = [log](const QString& id) { log("deleteConversation " + id.toStdString()); };
    c.setConversationPinned = [log](const QString& id, bool pinned) {
      log("setConversationPinned " + id.toStdString() + (pinned ? " true" : " false"));
    };
    c.regenerateTitle = [log](const QString& id) { log("regenerateTitle " + id.toStdString()); };
    c.refresh = [log] { log("refresh"); };
    c.loadMoreChats = [log] { log("loadMoreChats"); };
    c.toMain = [log] { log("toMain"); };
    c.closeChatCard = [log](std::function<void()> then) {
      log("closeChatCard");
      then();
    };
    c.hideChatSheet = [log] { log("hideChatSheet"); };
    c.closeChat = [log] { log("closeChat"); };
    c.showFeed = [log] { log("showFeed"); };
    c.openDestination = [log](int d) { log("openDestination " + std::to_string(d)); };
    c.announce = [log](const QString& text) { log("announce '" + text.toStdString() + "'"); };
    c.online = [this] { return online; };
    return c;
  }

  // The calls recorded, but the search's own, which run the real search: the state is the shared
  // view model's.
  MacChatSidebarCalls searching() {
    MacChatSidebarCalls c = recording();
    c.beginSearch = [this] { listViewModel->beginSearch(); };
    c.updateSearchQuery = [this](const QString& q) { listViewModel->updateSearchQuery(q); };
    c.endSearch = [this] { listViewModel->endSearch(); };
    return c;
  }

  // The chat is shown with `id` open (none: the chat shows a new draft).
  void openInFlow(const std::optional<std::string>& id) {
    chatFlow->show();
    if (id) chatFlow->selectConversation(*id, std::nullopt, std::nullopt, true);
    const std::optional<std::string> expected = id ? id : std::optional<std::string>("draft");
    ASSERT_TRUE(ui::waitUntil([&] {
      return shell->isChatShown() && listViewModel->uiState().selectedConversationId == expected;
    }));
  }
  // Waits until the list shows `count` results for `query` with the search finished.
  void searchSettles(const std::string& query, std::size_t count) {
    ASSERT_TRUE(ui::waitUntil([&] {
      const auto& s = listViewModel->uiState();
      return s.searchQuery == query && !s.isSearching && s.searchResults.size() == count;
    }));
  }
  QVariant selection() const { return state.selectionForQml(); }

  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  platform::MutableStateStream<bool> presented{true};
  std::shared_ptr<NotesSharedViewModel> notes;
  std::shared_ptr<ChatSharedViewModel> chatShared;
  std::shared_ptr<ScriptedSearch> search = std::make_shared<ScriptedSearch>();
  std::shared_ptr<ChatListSharedViewModel> list;
  std::unique_ptr<ChatListViewModel> listViewModel;
  SharedStateObservation observation;
  std::unique_ptr<MacSidebarShell> shell;
  MacMenuModel menu{nullptr};
  SidebarSplitController controller;
  std::unique_ptr<MacSidebarColumn> column;
  MacWindowPresenter presenter{nullptr};
  MacChatSidebarState state;
  Strings calls;
  // The completion the last rename was handed.
  std::function<void(bool)> renameDone;
  bool online = true;
};

TEST_F(ChatSidebarStateTest, HomeIsSelectedWhileNoChatShowsAndAClearedSelectionReturnsToTheDerivedOne) {
  EXPECT_FALSE(selection().isValid());  // nothing before the view shows
  state.shown();
  EXPECT_EQ(selection().toMap(), item("home"));
  EXPECT_TRUE(calls.empty());  // already home: nothing opens

  state.noteInput(false);
  state.listWrote(QVariant());
  EXPECT_EQ(selection().toMap(), item("home"));

  // The chat shows a conversation: the selection follows it, opening nothing.
  openInFlow("c1");
  ASSERT_TRUE(ui::waitUntil([&] { return selection().toMap() == item("chat", "c1"); }));
  EXPECT_TRUE(calls.empty());
  state.listWrote(QVariant());
  EXPECT_EQ(selection().toMap(), item("chat", "c1"));
}

TEST_F(ChatSidebarStateTest, ANewChatShownSelectsTheDraft) {
  state.shown();
  openInFlow(std::nullopt);
  // "draft" is the open conversation's id while a new chat shows.
  ASSERT_TRUE(ui::waitUntil([&] { return selection().toMap() == item("chat", "draft"); }));
}

TEST_F(ChatSidebarStateTest, KeysOntoADestinationOnlyMoveReturnAndAClickOpenIt) {
  state.shown();
  state.moveSelection(1);  // from Home down to Connectors, by key
  EXPECT_EQ(selection().toMap(), item("connectors"));
  EXPECT_TRUE(presenter.isSidebarSelectingByKeyboard());
  EXPECT_TRUE(calls.empty());

  state.open(selection());  // Return: the primary action
  EXPECT_EQ(calls, (Strings{"openDestination 1"}));
  EXPECT_EQ(selection().toMap(), item("home"));  // back to the derived selection

  calls.clear();
  state.noteInput(false);
  state.destinationClicked("agents");
  state.destinationClicked("settings");
  EXPECT_EQ(calls, (Strings{"openDestination 2", "openDestination 0"}));
}

// A destination row made current by the keys (Connectors, Agents, Settings: they open nothing
// until Return) while the list holds the keyboard: once the keyboard leaves the list without
// choosing it (Tab, Shift+Tab, a click elsewhere), the list's current row is what the screen shows
// again, from the home or beside a chat's card, and nothing opens; the keyboard handed back in
// the same turn keeps the row, and Return on it still opens its page.
TEST_F(ChatSidebarStateTest, ADestinationMadeCurrentByTheKeysGivesWayToWhatShowsAsTheKeyboardLeaves) {
  const auto turns = [] {
    for (int turn = 0; turn < 3; ++turn) ui::nextMainTurns();
  };
  struct Way {
    const char* name;
    std::optional<std::string> shown;  // the conversation shown, none: the home
    int moves;                         // Down (positive) or Up from what shows
    QVariantMap current;               // the row the keys made current
    std::function<void()> leave;
    QVariantMap after;
    Strings callsAfter;
  };
  const std::vector<Way> ways{
      {"from the home, Connectors, the keyboard gone", std::nullopt, 1, item("connectors"),
       [&] { state.setListFocused(false); }, item("home"), {}},
      {"from the home, Settings, the keyboard gone", std::nullopt, 3, item("settings"),
       [&] { state.setListFocused(false); }, item("home"), {}},
      {"beside a chat's card, Settings, the keyboard gone", "c1", -1, item("settings"),
       [&] { state.setListFocused(false); }, item("chat", "c1"), {}},
      {"beside a chat's card, Agents, the keyboard gone", "c1", -2, item("agents"),
       [&] { state.setListFocused(false); }, item("chat", "c1"), {}},
      {"from the home, Agents, the keyboard handed back in the same turn", std::nullopt, 2, item("agents"),
       [&] {
         state.setListFocused(false);
         state.setListFocused(true);
       },
       item("agents"), {}},
      {"from the home, Agents, Return", std::nullopt, 2, item("agents"),
       [&] { state.open(selection()); }, item("agents"), {"openDestination 2"}},
  };
  state.shown();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    if (way.shown) {
      openInFlow(way.shown);
    } else {
      chatFlow->hide();
      ASSERT_TRUE(ui::waitUntil([&] { return !shell->isChatShown(); }));
    }
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ui::waitUntil([&] { return selection().toMap() == (way.shown ? item("chat", way.shown->c_str()) : item("home")); }));
    state.setListFocused(true);
    calls.clear();
    for (int move = 0; move < std::abs(way.moves); ++move) state.moveSelection(way.moves > 0 ? 1 : -1);
    ASSERT_EQ(selection().toMap(), way.current);
    way.leave();
    turns();
    EXPECT_EQ(selection().toMap(), way.after);
    EXPECT_EQ(calls, way.callsAfter);
    state.setListFocused(false);
    turns();
  }
}

// A destination opened from the list holding the keyboard (by Return, or a click that took the
// keyboard to the list) is the list's current row again once the keyboard comes back to the list
// as its page closes; not when the selection moved meanwhile, nor when the list did not hold the
// keyboard as it opened.
TEST_F(ChatSidebarStateTest, ADestinationOpenedFromTheListIsCurrentAgainWhenTheKeyboardComesBack) {
  state.shown();
  state.setListFocused(true);
  state.moveSelection(1);  // Connectors, by key
  state.open(selection());
  // The row stays current while the list keeps the keyboard: no other row is told on the way.
  EXPECT_EQ(selection().toMap(), item("connectors"));
  state.setListFocused(false);  // the page takes the keyboard: the derived selection while it shows
  EXPECT_TRUE(ui::waitUntil([&] { return selection().toMap() == item("home"); }));
  state.setListFocused(true);  // and gives it back as it closes
  EXPECT_EQ(selection().toMap(), item("connectors"));

  // Clicked (the click takes the keyboard to the list first): the same.
  state.noteInput(false);
  state.destinationClicked("settings");
  state.setListFocused(false);
  state.setListFocused(true);
  EXPECT_EQ(selection().toMap(), item("settings"));

  // A conversation shown meanwhile (the derived selection changed under the page): the row
  // that opened the page is current all the same.
  state.destinationClicked("agents");
  state.setListFocused(false);
  openInFlow("c1");
  ASSERT_TRUE(ui::waitUntil([&] { return selection().toMap() == item("chat", "c1"); }));
  state.setListFocused(true);
  EXPECT_EQ(selection().toMap(), item("agents"));

  // The person moved on in the list before the page took the keyboard: where she moved to.
  state.destinationClicked("settings");
  state.moveSelection(-2);  // from the conversation up past Settings
  const QVariantMap movedTo = selection().toMap();
  EXPECT_NE(movedTo, item("settings"));
  state.setListFocused(false);
  state.setListFocused(true);
  EXPECT_EQ(selection().toMap(), movedTo);

  // Opened while the list did not hold the keyboard.
  state.setListFocused(false);
  state.destinationClicked("connectors");
  const QVariantMap shown = selection().toMap();
  state.setListFocused(true);
  EXPECT_EQ(selection().toMap(), shown);
}

// A destination opened from the list holding the keyboard (Return on its row), then a page of it
// opened and left (its Back clicked, Escape, Return on its Back) and the sheet closed (Escape, a
// click on its close button), the presses and keys as the window receives them: closed by the
// keys, the row that opened it is current again as the keyboard comes back to the list; closed by
// the pointer, what the screen shows is. How the page in it was left does not count.
TEST_F(ChatSidebarStateTest, ADestinationClosedByTheKeysIsCurrentAgainHoweverAPageInItWasLeft) {
  enum class Left { BackClicked, Escape, BackByKeys };
  enum class Closed { Escape, CloseClicked };
  struct Way {
    const char* name;
    Left left;
    Closed closed;
    const char* current;
  };
  const std::vector<Way> ways{
      {"the page's Back clicked, the sheet closed by Escape", Left::BackClicked, Closed::Escape, "settings"},
      {"the page left by Escape, the sheet closed by Escape", Left::Escape, Closed::Escape, "settings"},
      {"Return on the page's Back, the sheet closed by Escape", Left::BackByKeys, Closed::Escape, "settings"},
      {"the page's Back clicked, the sheet's close button clicked", Left::BackClicked, Closed::CloseClicked, "home"},
      {"the page left by Escape, the sheet's close button clicked", Left::Escape, Closed::CloseClicked, "home"},
      {"Return on the page's Back, the sheet's close button clicked", Left::BackByKeys, Closed::CloseClicked, "home"},
  };
  QQuickWindow window;
  window.resize(400, 300);
  const auto click = [&] {
    const QPointF at(200, 150);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, window.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
  };
  const auto key = [&](Qt::Key pressed) {
    QKeyEvent press(QEvent::KeyPress, pressed, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, pressed, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
  };
  state.shown();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    state.setListFocused(true);
    state.listWrote(item("settings"));
    ASSERT_EQ(selection().toMap(), item("settings"));
    key(Qt::Key_Return);
    state.open(selection());
    state.setListFocused(false);  // the sheet takes the keyboard
    // A row of the sheet's first page opened by Return, its page then left.
    key(Qt::Key_Return);
    switch (way.left) {
      case Left::BackClicked:
        click();
        break;
      case Left::Escape:
        key(Qt::Key_Escape);
        break;
      case Left::BackByKeys:
        key(Qt::Key_Tab);
        key(Qt::Key_Return);
        break;
    }
    if (way.closed == Closed::Escape)
      key(Qt::Key_Escape);
    else
      click();
    state.setListFocused(true);  // the sheet closed gives the keyboard back
    EXPECT_EQ(selection().toMap().value("kind").toString().toStdString(), way.current);
    state.setListFocused(false);
    ui::nextMainTurns();
  }
}

// A chat row's menu (a right-click, which takes the keyboard to the list first) makes its row the
// list's current row without opening its conversation, while the menu and the alert it leads to
// are up and as the keyboard comes back to the list; once the keyboard is elsewhere with none of
// them up, the selection is what the screen shows again. Each way a person ends it, from the
// conversation c1 shown, the menu opened on c2.
TEST_F(ChatSidebarStateTest, ARowsMenuMakesItsRowCurrentWithoutOpeningItUntilTheKeyboardGoesElsewhere) {
  struct Way {
    const char* name;
    std::function<void()> end;  // from the menu up, the list without the keyboard
    QVariantMap selectionAfter;
    Strings callsAfter;
  };
  const auto turns = [] {
    for (int turn = 0; turn < 3; ++turn) ui::nextMainTurns();
  };
  const std::vector<Way> ways{
      {"the menu closed, the keyboard back in the list",
       [&] {
         state.setRowMenuShown(false);
         state.setListFocused(true);
       },
       item("chat", "c2"), {}},
      {"the rename alert cancelled, the keyboard back in the list",
       [&] {
         state.rename(state.menuChat({item("chat", "c2")}));
         state.setRowMenuShown(false);
         turns();
         state.cancelRename();
         state.setListFocused(true);
       },
       item("chat", "c2"), {}},
      {"the menu closed by a press elsewhere that keeps the keyboard",
       [&] { state.setRowMenuShown(false); },
       item("chat", "c1"), {}},
      {"the keyboard back in the list, then Tab out of it",
       [&] {
         state.setRowMenuShown(false);
         state.setListFocused(true);
         turns();
         state.setListFocused(false);
       },
       item("chat", "c1"), {}},
      {"the keyboard back in the list, then Return on the row", [&] {
         state.setRowMenuShown(false);
         state.setListFocused(true);
         state.open(selection());
       },
       item("chat", "c2"), {"selectConversation c2", "toMain"}},
      {"the row deleted", [&] {
         state.requestDelete(state.menuChat({item("chat", "c2")}));
         state.setRowMenuShown(false);
         state.confirmDelete();
         state.setListFocused(true);
       },
       item("chat", "c1"), {"deleteConversation c2"}},
  };
  state.shown();
  openInFlow("c1");
  ASSERT_TRUE(ui::waitUntil([&] { return selection().toMap() == item("chat", "c1"); }));
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    state.setListFocused(true);
    state.noteInput(false);
    state.listWrote(item("chat", "c1"));
    calls.clear();
    state.rowMenuOpened(item("chat", "c2"));
    state.setRowMenuShown(true);
    state.setListFocused(false);  // the menu takes the keyboard
    turns();
    EXPECT_EQ(selection().toMap(), item("chat", "c2"));
    way.end();
    turns();
    EXPECT_EQ(selection().toMap(), way.selectionAfter);
    EXPECT_EQ(calls, way.callsAfter);
    state.setListFocused(false);
    turns();
  }
}

// What the screen shows comes to the sidebar by two deliveries, the chat shown (the shell's) and
// the chat list's selection (the list's), each a moment apart from the other and longer under load.
// A change of the chat's flow made as a person does it, one of the two held back: the list's
// current row is what the flow holds as soon as either has come, never half the old and half the
// new (a new chat's draft no row stands for), and Down then moves on from that row.
struct DeliveredApart {
  std::string name;
  // Where the person starts: true, the conversation c1 shown; false, the home.
  bool fromTheCard;
  // The change, as the sidebar or the window asks it of the chat's flow.
  std::function<void(flowcoordinator::ChatFlowCoordinator&)> change;
  // Which delivery is held back: the list's, else the shell's.
  bool holdTheList;
  std::string current;  // the list's current row once the other delivery has come
  std::string afterDown;
  Strings callsAfterDown;
  friend void PrintTo(const DeliveredApart& row, std::ostream* out) { *out << row.name; }
};

class SidebarDeliveredApartTest : public ChatSidebarStateTest, public ::testing::WithParamInterface<DeliveredApart> {
 protected:
  // The selection as "kind id" ("chat c1", "home").
  std::string current() const {
    const QVariantMap map = selection().toMap();
    const QString id = map.value("id").toString();
    return (map.value("kind").toString() + (id.isEmpty() ? QString() : " " + id)).toStdString();
  }
};

TEST_P(SidebarDeliveredApartTest, TheCurrentRowIsWhatTheChatsFlowHoldsAsSoonAsEitherDeliveryHasCome) {
  const DeliveredApart& row = GetParam();
  state.shown();
  if (row.fromTheCard) {
    openInFlow("c1");
    ASSERT_TRUE(ui::waitUntil([&] { return selection().toMap() == item("chat", "c1"); }));
  }
  state.setListFocused(true);
  calls.clear();
  if (row.holdTheList) {
    observation.cancel();
  } else {
    shell->setObserving(false);
  }
  row.change(*chatFlow);
  if (row.holdTheList) {
    ASSERT_TRUE(ui::waitUntil([&] { return shell->isChatShown(); }));
  } else {
    ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->uiState().selectedConversationId == "draft"; }));
  }
  EXPECT_EQ(current(), row.current);
  calls.clear();
  state.moveSelection(1);  // Down, in the moment the screen changes
  EXPECT_EQ(current(), row.afterDown);
  EXPECT_EQ(calls, row.callsAfterDown);
  // The held delivery comes: nothing moves.
  calls.clear();
  if (row.holdTheList) {
    observation = listViewModel->observe();
  } else {
    shell->setObserving(true);
  }
  for (int turn = 0; turn < 3; ++turn) ui::nextMainTurns();
  EXPECT_EQ(current(), row.afterDown);
  EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SidebarDeliveredApartTest,
    ::testing::ValuesIn(std::vector<DeliveredApart>{
        // Trip opened from the home (Down onto its row, a click): its card shows before the list
        // hears of it.
        {"AChatOpenedFromTheHomeShowsBeforeTheListHearsOfIt", false,
         [](flowcoordinator::ChatFlowCoordinator& flow) {
           flow.selectConversation("c1", std::nullopt, std::nullopt, true);
         },
         true, "chat c1", "chat c2", {"selectConversation c2", "toMain"}},
        // Ctrl+N in the card: the new chat starts on the home; the list hears of its draft before
        // the card is gone.
        {"ANewChatFromTheCardIsHeardByTheListBeforeTheCardGoes", true,
         [](flowcoordinator::ChatFlowCoordinator& flow) { flow.startNewChat(false, std::nullopt, false); }, false,
         "home", "connectors", {}},
    }),
    [](const ::testing::TestParamInfo<DeliveredApart>& info) { return info.param.name; });

// The list taking the keyboard beside a new chat, which no row stands for, makes its first row
// current without opening it (the new chat stays); the keyboard elsewhere again, the selection
// is the new chat's again.
TEST_F(ChatSidebarStateTest, TheListTakingTheKeyboardWithNoRowForWhatShowsMakesItsFirstRowCurrent) {
  state.shown();
  openInFlow(std::nullopt);
  ASSERT_TRUE(ui::waitUntil([&] { return selection().toMap() == item("chat", "draft"); }));
  calls.clear();
  state.setListFocused(true);
  EXPECT_EQ(selection().toMap(), item("home"));
  EXPECT_TRUE(calls.empty());
  state.setListFocused(false);
  EXPECT_TRUE(ui::waitUntil([&] { return selection().toMap() == item("chat", "draft"); }));
  state.setListFocused(true);
  state.moveSelection(1);  // Down from it, as from any current row
  EXPECT_EQ(selection().toMap(), item("connectors"));
  state.setListFocused(false);
  state.noteInput(false);
  state.listWrote(QVariant());
  EXPECT_TRUE(ui::waitUntil([&] { return selection().toMap() == item("chat", "draft"); }));
  EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
}

TEST_F(ChatSidebarStateTest, AChatClickSelectsItThenGoesToMainAndHomeClosesTheCardBeforeTheFeed) {
  state.shown();
  state.noteInput(false);
  state.listWrote(item("chat", "c2"));
  EXPECT_EQ(calls, (Strings{"selectConversation c2", "toMain"}));
  EXPECT_FALSE(presenter.isSidebarSelectingByKeyboard());

  openInFlow("c2");
  calls.clear();
  state.destinationClicked("home");
  EXPECT_EQ(calls, (Strings{"closeChatCard", "showFeed"}));

  // The primary action on a chat opens it whatever the derived selection.
  calls.clear();
  state.open(item("chat", "c2"));
  EXPECT_EQ(calls, (Strings{"selectConversation c2", "toMain"}));
}

TEST_F(ChatSidebarStateTest, TypingAndDeletingRunsTheSearchLifecycleOnceAndRestoresTheSelection) {
  state.shown();
  openInFlow("c1");
  ASSERT_TRUE(ui::waitUntil([&] { return selection().toMap() == item("chat", "c1"); }));
  state.setSearchText("a");
  state.setSearchText("ab");
  EXPECT_TRUE(state.sections().size() > 0);  // still computed; the view shows results instead
  state.setSearchText("a");
  state.setSearchText("");
  EXPECT_EQ(calls, (Strings{"beginSearch", "updateSearchQuery 'a'", "updateSearchQuery 'ab'", "updateSearchQuery 'a'",
                            "updateSearchQuery ''", "endSearch"}));
  EXPECT_EQ(selection().toMap(), item("chat", "c1"));

  // Blanks alone are a search: never trimmed.
  calls.clear();
  state.setSearchText(" ");
  EXPECT_EQ(calls, (Strings{"beginSearch", "updateSearchQuery ' '"}));
  EXPECT_EQ(state.selectableItems().size(), 0);  // the destinations and chats are gone
}

TEST_F(ChatSidebarStateTest, DownSelectsTheFirstResultAndReturnOpensTheSelectedOne) {
  search->set("tr", {result("c1", "Trip"), result("c2", "Transfer")});
  state.shown();
  state.setCalls(searching());

  EXPECT_FALSE(state.searchDown());  // no text, no results: not handled
  EXPECT_FALSE(state.searchReturn());
  state.setSearchText("tr");
  searchSettles("tr", 2);
  ASSERT_EQ(state.searchResults().size(), 2);
  EXPECT_FALSE(state.showsSearchStatus());

  EXPECT_TRUE(state.searchDown());
  EXPECT_EQ(selection().toMap(), item("searchResult", "c1"));
  EXPECT_TRUE(state.isListFocused());
  EXPECT_TRUE(presenter.isSidebarSelectingByKeyboard());
  // Arrow keys over the results only move.
  state.moveSelection(1);
  EXPECT_EQ(selection().toMap(), item("searchResult", "c2"));
  EXPECT_EQ(calls, Strings{"announce '2 results'"});

  calls.clear();
  EXPECT_TRUE(state.searchReturn());
  EXPECT_EQ(calls, (Strings{"openSearchResult 1", "toMain"}));
  EXPECT_EQ(state.searchText(), "");  // the opened result ended the search
  ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->uiState().searchResults.empty(); }));
  EXPECT_FALSE(state.searchReturn());  // without results Return reaches the field
}

TEST_F(ChatSidebarStateTest, EscapeClearsTheSearchAndASecondOneTakesTheKeyboardToTheList) {
  state.shown();
  state.setSearchText("tr");
  EXPECT_TRUE(state.searchEscape());
  EXPECT_EQ(state.searchText(), "");
  EXPECT_FALSE(state.isListFocused());
  EXPECT_TRUE(state.searchEscape());
  EXPECT_EQ(state.searchText(), "");
  EXPECT_TRUE(state.isListFocused());
}

TEST_F(ChatSidebarStateTest, AClickedResultOpensAtOnceAndAKeyedOneOnlyOnReturn) {
  search->set("b", {result("c2", "Budget")});
  state.shown();
  MacChatSidebarCalls c = recording();
  c.updateSearchQuery = [this](const QString& q) { listViewModel->updateSearchQuery(q); };
  state.setCalls(c);
  state.setSearchText("b");
  searchSettles("b", 1);
  ASSERT_EQ(state.searchResults().size(), 1);
  const QVariantMap only = state.searchResults().front().toMap();
  EXPECT_TRUE(only.value("isFirst").toBool());
  EXPECT_TRUE(only.value("isLast").toBool());

  calls.clear();
  state.noteInput(true);
  state.listWrote(item("searchResult", "c2"));
  EXPECT_TRUE(calls.empty());
  state.open(selection());
  EXPECT_EQ(calls, (Strings{"openSearchResult 0", "toMain", "endSearch"}));

  state.setSearchText("b");
  searchSettles("b", 1);
  calls.clear();
  state.noteInput(false);
  state.listWrote(item("searchResult", "c2"));
  EXPECT_EQ(calls, (Strings{"openSearchResult 0", "toMain", "endSearch"}));
}

TEST_F(ChatSidebarStateTest, AFinishedSearchIsAnnouncedOnceAndClearingIsNot) {
  search->set("trip", {result("c1", "Trip")});
  state.shown();
  state.setCalls(searching());

  struct Case {
    std::string query;
    std::size_t results;
    std::string spoken;
  };
  for (const Case& k : {Case{"trip", 1, "1 result"}, Case{"zzz", 0, "No matches"}}) {
    calls.clear();
    state.setSearchText(QString::fromStdString(k.query));
    searchSettles(k.query, k.results);
    ASSERT_TRUE(ui::waitUntil([&] { return !calls.empty(); }));
    ui::nextMainTurns();
    EXPECT_EQ(calls, Strings{"announce '" + k.spoken + "'"}) << k.query;
    calls.clear();
    state.setSearchText("");
    searchSettles("", 0);
    ui::nextMainTurns();
    EXPECT_TRUE(calls.empty()) << k.query;
  }
}

// Typed on letter by letter, each edit searching again: the count is told once after the first
// search and again only as it changes; a search begun afresh (the field emptied) tells it again.
TEST_F(ChatSidebarStateTest, EditsThatKeepTheCountAreNotAnnouncedAgain) {
  for (const char* query : {"t", "tr", "tri", "trip"}) search->set(query, {result("c1", "Trip")});
  search->set("tripo", {});
  search->set("tripod", {});
  state.shown();
  state.setCalls(searching());

  struct Edit {
    std::string query;
    std::size_t results;
    Strings told;
  };
  const std::vector<Edit> edits = {
      {"t", 1, {"announce '1 result'"}}, {"tr", 1, {}},   {"tri", 1, {}},    {"trip", 1, {}},
      {"tripo", 0, {"announce 'No matches'"}}, {"tripod", 0, {}}, {"trip", 1, {"announce '1 result'"}},
      {"", 0, {}},  {"t", 1, {"announce '1 result'"}},
  };
  for (const Edit& edit : edits) {
    calls.clear();
    state.setSearchText(QString::fromStdString(edit.query));
    searchSettles(edit.query, edit.results);
    const auto told = [&] {
      Strings announced;
      for (const std::string& call : calls)
        if (call.rfind("announce", 0) == 0) announced.push_back(call);
      return announced;
    };
    ui::waitUntil([&] { return told().size() >= edit.told.size(); });
    for (int turn = 0; turn < 5; ++turn) ui::nextMainTurns();
    EXPECT_EQ(told(), edit.told) << "after typing '" << edit.query << "'";
  }
}

TEST_F(ChatSidebarStateTest, SaveKeepsTheAlertUntilTheNameIsStoredAndARefusalStaysInIt) {
  conversationRepo->list.set({chat("c1", "Trip")});
  ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->uiState().chats.size() == 1; }));
  ChatRenameProgress& progress = *state.renameProgress();
  state.rename(state.menuChat({item("chat", "c1")}));
  state.setRenameText("Lisbon");
  state.saveRename();
  state.saveRename();
  EXPECT_EQ(calls, Strings{"renameConversation c1 'Lisbon'"});
  EXPECT_TRUE(state.isRenaming());
  EXPECT_TRUE(progress.isSaving());

  // Refused (it timed out): the alert stays, saying so, with the name as typed.
  renameDone(false);
  ui::nextMainTurns();
  EXPECT_TRUE(state.isRenaming());
  EXPECT_FALSE(progress.isSaving());
  EXPECT_EQ(progress.failure(), QString::fromUtf8("Couldn\u2019t rename this chat. Try again."));
  EXPECT_EQ(state.renameText(), "Lisbon");

  // Tried again and stored: closed; opened again, it shows no old refusal.
  state.saveRename();
  EXPECT_TRUE(progress.isSaving());
  EXPECT_TRUE(progress.failure().isEmpty());
  renameDone(true);
  ui::nextMainTurns();
  EXPECT_FALSE(state.isRenaming());
  EXPECT_FALSE(progress.isSaving());
  state.rename(state.menuChat({item("chat", "c1")}));
  EXPECT_TRUE(progress.failure().isEmpty());
}

TEST_F(ChatSidebarStateTest, RenameFillsTheStoredNameAndSavesTheTextUnchanged) {
  conversationRepo->list.set({chat("u", ""), chat("c1", "Trip")});
  ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->uiState().chats.size() == 2 &&
                                         listViewModel->uiState().chats.front().id == "u"; }));
  const QVariant untitled = state.menuChat({item("chat", "u")});
  ASSERT_TRUE(untitled.isValid());
  EXPECT_EQ(untitled.toMap().value("titleText").toString(), "Untitled");
  state.rename(untitled);
  EXPECT_TRUE(state.isRenaming());
  EXPECT_EQ(state.renameText(), "");
  state.setRenameText("   ");
  state.saveRename();
  EXPECT_FALSE(state.isRenaming());
  EXPECT_EQ(calls, Strings{"renameConversation u '   '"});
  EXPECT_EQ(state.actionTargetForQml().toMap().value("id").toString(), "u");  // kept

  calls.clear();
  state.rename(state.menuChat({item("chat", "c1")}));
  EXPECT_EQ(state.renameText(), "Trip");
  state.cancelRename();
  EXPECT_FALSE(state.isRenaming());
  EXPECT_TRUE(calls.empty());
}

TEST_F(ChatSidebarStateTest, DeleteSaysWhatGoesAndClosesTheOpenChatFirst) {
  conversationRepo->list.set({chat("c1", "Trip"), chat("s", "Family trip", 1, true)});
  ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->uiState().chats.size() == 2 &&
                                         listViewModel->uiState().chats.back().id == "s"; }));
  state.shown();
  openInFlow("c1");

  state.requestDelete(state.menuChat({item("chat", "s")}));
  EXPECT_TRUE(state.isConfirmingDelete());
  EXPECT_EQ(state.deleteMessage(),
            QString::fromUtf8("This deletes the shared chat for everyone in your family. You can undo briefly afterward."));
  state.confirmDelete();
  EXPECT_FALSE(state.isConfirmingDelete());
  EXPECT_EQ(calls, Strings{"deleteConversation s"});  // another chat: the open one stays

  calls.clear();
  state.requestDelete(state.menuChat({item("chat", "c1")}));
  EXPECT_EQ(state.deleteMessage(), "This deletes the chat and its messages. You can undo briefly afterward.");
  state.cancelDelete();
  EXPECT_TRUE(calls.empty());
  state.requestDelete(state.menuChat({item("chat", "c1")}));
  state.confirmDelete();
  EXPECT_EQ(calls, (Strings{"hideChatSheet", "closeChat", "deleteConversation c1"}));
}

TEST_F(ChatSidebarStateTest, TheMenuIsOnlyForExactlyOneListedChat) {
  EXPECT_TRUE(state.menuChat({item("chat", "c1")}).isValid());
  EXPECT_FALSE(state.menuChat({}).isValid());
  EXPECT_FALSE(state.menuChat({item("chat", "c1"), item("chat", "c2")}).isValid());
  EXPECT_FALSE(state.menuChat({item("settings")}).isValid());
  EXPECT_FALSE(state.menuChat({item("searchResult", "c1")}).isValid());
  EXPECT_FALSE(state.menuChat({item("chat", "gone")}).isValid());
}

TEST_F(ChatSidebarStateTest, PinActionsAskTheOppositeAndRegenerateNamesTheChat) {
  auto pinned = chat("p", "Pinned one");
  pinned.pinnedAt = 5;
  conversationRepo->list.set({pinned, chat("c1", "Trip")});
  ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->uiState().chats.size() == 2 &&
                                         listViewModel->uiState().chats.front().id == "p"; }));
  state.togglePinned(state.menuChat({item("chat", "p")}));
  state.togglePinned(state.menuChat({item("chat", "c1")}));
  state.regenerateTitle(state.menuChat({item("chat", "c1")}));
  EXPECT_EQ(calls, (Strings{"setConversationPinned p false", "setConversationPinned c1 true", "regenerateTitle c1"}));
}

TEST_F(ChatSidebarStateTest, SectionPlacesTypeSelectAndTheLastChat) {
  conversationRepo->list.set({chat("only", "")});
  ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->uiState().chats.size() == 1; }));
  const QVariantList sections = state.sections();
  ASSERT_EQ(sections.size(), 1);
  const QVariantMap row = sections.front().toMap().value("chats").toList().front().toMap();
  EXPECT_TRUE(row.value("isFirst").toBool());
  EXPECT_TRUE(row.value("isLast").toBool());
  EXPECT_EQ(row.value("titleText").toString(), "Untitled");

  state.shown();
  EXPECT_FALSE(state.typeSelect("b"));
  EXPECT_TRUE(state.typeSelect("unt"));
  EXPECT_EQ(selection().toMap(), item("chat", "only"));
  EXPECT_TRUE(presenter.isSidebarSelectingByKeyboard());

  calls.clear();
  state.loadMoreIfNeeded("other");
  EXPECT_TRUE(calls.empty());
  state.loadMoreIfNeeded("only");
  EXPECT_EQ(calls, Strings{"loadMoreChats"});

  conversationRepo->list.set({});
  ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->uiState().chats.empty(); }));
  EXPECT_FALSE(state.lastChatIdForQml().isValid());
  EXPECT_TRUE(state.showsEmptyHistory());
}

TEST_F(ChatSidebarStateTest, TheLastRowShownAgainWithoutMorePagesLoadsNothingMore) {
  MacChatSidebarCalls c;  // the shared view model's own loadMoreChats
  c.online = [] { return true; };
  state.setCalls(c);
  ASSERT_FALSE(listViewModel->uiState().hasMoreChats);
  const auto before = conversationRepo->pageLimits();
  state.loadMoreIfNeeded("c2");
  state.loadMoreIfNeeded("c2");
  ui::nextMainTurns();
  EXPECT_EQ(conversationRepo->pageLimits(), before);
}

TEST(SidebarToolbarRules, RefreshBusyAndTheSidebarButton) {
  struct Busy {
    bool refreshing, online, syncing, hasChats, attention, busy;
  };
  for (const Busy& b : {Busy{false, false, true, true, false, false}, Busy{false, true, true, false, false, false},
                        Busy{false, true, true, true, true, false}, Busy{true, false, false, false, true, true},
                        Busy{false, true, true, true, false, true}, Busy{false, true, false, true, false, false}}) {
    EXPECT_EQ(isRefreshBusy(b.refreshing, b.online, b.syncing, b.hasChats, b.attention), b.busy)
        << b.refreshing << b.online << b.syncing << b.hasChats << b.attention;
  }
  struct Look {
    bool collapsed, attention, news;
    MacSidebarToggleLook look;
  };
  for (const Look& l :
       {Look{true, true, true, {"Show sidebar, Vodora & Devozovu needs attention", true, "errorColor"}},
        Look{true, false, true, {"Show sidebar, a chat has something new", true, "accent"}},
        Look{true, false, false, {"Show sidebar", false, "accent"}},
        Look{false, true, true, {"Hide sidebar", false, "accent"}}}) {
    EXPECT_EQ(sidebarToggleLook(l.collapsed, l.attention, l.news), l.look) << l.look.title.toStdString();
  }
  for (const auto& [scale, lines] : std::vector<std::pair<double, int>>{{0.85, 1}, {1.0, 1}, {1.15, 2}, {1.3, 2}}) {
    EXPECT_EQ(sidebarRowLineLimit(scale), lines) << scale;
  }
}

TEST_F(ChatSidebarStateTest, TheStateFeedsTheToolbarAndFindRevealsOnlyACollapsedSidebar) {
  chatFlow->show();
  ASSERT_TRUE(ui::waitUntil([&] { return shell->isChatShown(); }));
  conversationRepo->syncingState().set(true);
  ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->uiState().isSyncing; }));
  EXPECT_TRUE(state.refreshBusy());
  online = false;
  EXPECT_FALSE(state.refreshBusy());
  online = true;
  state.setRequiresAttention(true);
  EXPECT_FALSE(state.refreshBusy());
  EXPECT_EQ(state.settingsAccessibleValue(), "Vodora & Devozovu needs attention");
  state.refresh();
  EXPECT_EQ(calls, Strings{"refresh"});

  EXPECT_EQ(state.sidebarButtonTitle(), "Hide sidebar");
  EXPECT_FALSE(state.showsSidebarButtonDot());
  state.find();
  EXPECT_EQ(state.searchFocusRequest(), 1);
  EXPECT_FALSE(controller.isCollapsed());

  state.toggleSidebar();
  ASSERT_TRUE(ui::waitUntil([&] { return column->isCollapsed(); }));
  EXPECT_EQ(state.sidebarButtonTitle(), "Show sidebar, Vodora & Devozovu needs attention");
  EXPECT_EQ(state.sidebarButtonDotColor(), "errorColor");
  EXPECT_TRUE(state.showsSidebarButtonDot());
  state.find();
  EXPECT_EQ(state.searchFocusRequest(), 2);
  EXPECT_FALSE(controller.isCollapsed());
}

}  // namespace
}  // namespace vorla::app::chat_sidebar_state_ui_test
