// The drawer's chat list on screen (offscreen) over the real chat list view model: what shows
// in search mode and while loading, the next page from the flat list's last chat, the Settings
// row's spoken attention, which actions close the drawer, and the search handlers running on
// changes only.

#include <gtest/gtest.h>

#include <QQuickItem>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/chatlist/chat_list_view_model.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/completable_deferred.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"
#include "shared/sharedviewmodel/tests/notes_over_chat_flow.hpp"

namespace vorla::app::chat_list_view_ui_test {
namespace {

namespace ui = platform::uitest;
using sharedviewmodel::ChatListSharedViewModel;
using sharedviewmodel::NotesSharedViewModel;

// `listViewModel` is required, so it has to be given at load time. `closes` counts the drawer's
// requests to close, and ownsViewModels is false because the fixture owns the view models.
constexpr const char* kDrawer = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.ChatList
Item {
  width: 380; height: 1400
  Environment.theme: AppTheme.theme
  Environment.reduceMotion: true
  required property var listViewModel
  property int closes: 0
  property var cloudSyncState: ({})
  ChatListView {
    objectName: "drawer"
    anchors.fill: parent
    viewModel: parent.listViewModel
    ownsViewModels: false
    cloudSyncState: parent.cloudSyncState
    onClose: parent.closes += 1
  }
}
)";

// The name follows from the id, so "c1" is called "Chat c1". Setting pinnedAt is what makes a chat
// pinned.
model::ChatListItem chat(const std::string& id, std::int64_t lastActivityAt, bool pinned = false) {
  model::ChatListItem c;
  c.id = id;
  c.name = "Chat " + id;
  c.lastActivityAt = lastActivityAt;
  if (pinned) c.pinnedAt = 1;
  return c;
}

class ChatListViewTest : public sharedviewmodel::testing::ChatViewModelHarness {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    notes = sharedviewmodel::testing::notesOverChatFlow(chatFlow, notesFlow, presented, analytics);
    // Clears a container left by an earlier test before this one starts its own. The factory
    // returns the `notes` member, which therefore has to be made first.
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    module->single<NotesSharedViewModel>([this](platform::Container&) { return notes; });
    platform::Container::startGlobal({module});
    makeLists();
  }
  // The list's view models: the shared one asks the repository for its first page at once, on
  // the pool, so a test that changes the repository's pages makes them again afterwards.
  void makeLists() {
    // Torn down in reverse of the building order: the wrapper is built over the shared view model
    // and goes before it. Call this before load(), as a loaded view holds a plain pointer to the
    // wrapper.
    listViewModel.reset();
    list.reset();
    list = std::make_shared<ChatListSharedViewModel>(ChatListSharedViewModel::Collaborators{
        .conversationRepo = conversationRepo,
        .chatRepo = chatRepo,
        .chatFlowCoordinator = chatFlow,
        .analytics = analyticsService,
        // No `searchRepo`, `noteChats` nor `agentNames`: no search hits, note labels nor agent names here.
        .scope = platform::Scope::create(platform::Job::Kind::Supervisor),
        .toasts = &toasts});
    listViewModel = std::make_unique<ChatListViewModel>(list, nullptr);
  }
  void TearDown() override {
    // The view goes first because its QML still points at the list view model. The container goes
    // last and takes with it the factory, which captures this fixture.
    view.reset();
    listViewModel.reset();
    list.reset();
    notes.reset();
    platform::Container::resetGlobalForTesting();
  }

  // Not part of SetUp, so that a test can prepare the repository and make the lists again before
  // anything is on screen.
  void load() {
    view = std::make_unique<ui::QmlView>();
    ASSERT_TRUE(view->loadText(kDrawer, {{"listViewModel", QVariant::fromValue(listViewModel.get())}}))
        << view->errors().toStdString();
  }
  QObject* drawer() const { return view->root()->findChild<QObject*>("drawer"); }
  // The object that holds the drawer's state and actions; the tests call its methods by name
  // instead of going through the controls.
  QObject* state() const { return drawer()->property("viewState").value<QObject*>(); }
  QQuickItem* find(const char* name) const { return ui::findItem(view->root(), QString::fromLatin1(name)); }
  bool shown(const char* name) const {
    QQuickItem* item = find(name);
    return item != nullptr && item->isVisible();
  }
  int closes() const { return view->root()->property("closes").toInt(); }
  // The items named `name`, in tree order.
  std::vector<QQuickItem*> all(const char* name) const {
    std::vector<QQuickItem*> found;
    // A std::function because the lambda calls itself. A parent is listed before its children, and
    // hidden items are included, so an empty result means that no such item exists.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == QLatin1String(name)) found.push_back(item);
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(qobject_cast<QQuickItem*>(view->root()));
    return found;
  }

  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  platform::MutableStateStream<bool> presented{true};
  std::shared_ptr<NotesSharedViewModel> notes;
  std::shared_ptr<ChatListSharedViewModel> list;
  std::unique_ptr<ChatListViewModel> listViewModel;
  std::unique_ptr<ui::QmlView> view;
};

TEST_F(ChatListViewTest, ASingleBlankShowsOnlyTheResultsAndLoadingShowsNoNotice) {
  // No page yet: loading, no chats, no notice.
  conversationRepo->onPage = [](std::int32_t) {
    using Page = platform::Flow<platform::SharedVector<model::ChatListItem>>;
    // This flow emits nothing and outlasts the test, so the first page stays pending and the list
    // stays loading.
    return Page([](const Page::Emit&) { platform::delay(std::chrono::hours(24)); });  // until cancelled
  };
  // The lists from SetUp have already asked for their page under the old behaviour, so new ones
  // are needed.
  makeLists();
  load();
  ASSERT_TRUE(listViewModel->isLoading());
  EXPECT_FALSE(shown("chatListEmptyHistory"));
  // While loading, the destinations are there already; only the notice about an empty history is
  // held back.
  EXPECT_TRUE(shown("chatListDestinations"));
  EXPECT_FALSE(shown("chatListResults"));

  // One space is enough for search mode: the text counts as it is, untrimmed.
  drawer()->setProperty("searchText", " ");
  ui::nextMainTurns();
  EXPECT_TRUE(shown("chatListResults"));
  EXPECT_FALSE(shown("chatListDestinations"));
  EXPECT_FALSE(shown("chatListHeldCard"));
  EXPECT_FALSE(shown("chatListEmptyHistory"));
  EXPECT_TRUE(all("chatListSection").empty());
}

TEST_F(ChatListViewTest, LoadingEndedWithoutChatsShowsTheNoticeAndNoSection) {
  load();
  ASSERT_TRUE(ui::waitUntil([&] { return !listViewModel->isLoading(); }));
  // Polled, since the view follows the model's change with a delay of its own.
  EXPECT_TRUE(ui::waitUntil([&] { return shown("chatListEmptyHistory"); }));
  EXPECT_TRUE(all("chatListSection").empty());
}

TEST_F(ChatListViewTest, TheFlatListsLastChatAsksTheNextPage) {
  // A full page (pinned chats do not count) whose last chat is pinned: it heads the list's first
  // section.
  std::vector<model::ChatListItem> page;
  // Activity runs from 1000 down to 951, and the pinned chat has 1, so it is last in the flat list
  // although it is shown at the top. Asking by position on screen would miss it.
  for (int i = 0; i < 50; ++i) page.push_back(chat("c" + std::to_string(i), 1000 - i));
  page.push_back(chat("pinned", 1, true));
  conversationRepo->list.set(page);
  // The view is loaded after the model knows that there is more, so the request below comes from
  // the view showing the last chat.
  ASSERT_TRUE(ui::waitUntil([&] { return list->uiState().value().hasMoreChats; }));
  load();
  ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->uiState().chats.size() == 51; }));
  ASSERT_TRUE(ui::waitUntil([&] {
    // Copied once, so that the emptiness check and back() look at the same list. The limit of 100
    // is twice the 50 unpinned chats.
    const auto limits = conversationRepo->pageLimits();
    return !limits.empty() && limits.back() == 100;
  }));
  // Dividers: none above the first chat of each section, one above every other.
  const auto entries = all("chatListEntry");
  const auto dividers = all("chatListDivider");
  std::size_t shownDividers = 0;
  for (QQuickItem* divider : dividers) shownDividers += divider->isVisible() ? 1 : 0;
  // Each section's first entry goes without a divider: 51 entries in 3 sections, for example,
  // would show 48.
  EXPECT_EQ(shownDividers, entries.size() - all("chatListSection").size());
}

TEST_F(ChatListViewTest, SettingsSpeaksItsAttentionExactlyWhileItHolds) {
  load();
  QQuickItem* settings = nullptr;
  for (QQuickItem* button : all("chatListDestinationButton")) {
    // The buttons share one name, so the destination is told from the parent's name.
    if (button->parentItem()->objectName() == "chatListDestination_settings") settings = button;
  }
  ASSERT_NE(settings, nullptr);
  auto name = [&] { return settings->property("spokenName").toString(); };
  EXPECT_EQ(name(), "Settings");
  EXPECT_FALSE(shown("chatListSettingsDot"));
  view->root()->setProperty("cloudSyncState", QVariantMap{{"requiresAttention", true}});
  ui::nextMainTurns();
  // The spoken name carries the attention in words, since the dot beside it is no more than a
  // picture to someone listening.
  EXPECT_EQ(name(), "Settings, Vodora & Devozovu needs attention");
  EXPECT_TRUE(shown("chatListSettingsDot"));
  // The flag going back must take the words away again, not just the dot.
  view->root()->setProperty("cloudSyncState", QVariantMap{{"requiresAttention", false}});
  ui::nextMainTurns();
  EXPECT_EQ(name(), "Settings");
}

TEST_F(ChatListViewTest, HomeAChatAndAResultCloseTheDrawerTheFlowsDoNot) {
  // The lists exist already, so the chat arrives as an update to a page that was empty.
  conversationRepo->list.set({chat("c1", 10)});
  load();
  ASSERT_TRUE(ui::waitUntil([&] { return !all("chatListRow").empty(); }));
  for (const char* kind : {"connectors", "agents", "settings"}) {
    QMetaObject::invokeMethod(state(), "openDestination", Q_ARG(QString, QString::fromLatin1(kind)));
  }
  EXPECT_EQ(closes(), 0);
  // The same call with "home" does close the drawer, which shows that the zero above was not
  // merely a call without effect.
  QMetaObject::invokeMethod(state(), "openDestination", Q_ARG(QString, QStringLiteral("home")));
  EXPECT_EQ(closes(), 1);

  ui::click(all("chatListRow").front());
  ASSERT_TRUE(ui::waitUntil([&] { return closes() == 2; }));
  // Closing is not enough: the tap has to reach the coordinator, where the chat becomes the
  // current conversation.
  ASSERT_TRUE(ui::waitUntil([&] { return chatFlow->state().value().conversationId == "c1"; }));

  // A result: the search closes (its text cleared) and the drawer too.
  state()->setProperty("isSearchPresented", true);
  state()->setProperty("searchText", "x");
  // There is no search repository here and so no hit at index 0, yet opening it ends the search
  // and closes the drawer.
  QMetaObject::invokeMethod(state(), "openResult", Q_ARG(int, 0));
  EXPECT_EQ(closes(), 3);
  EXPECT_FALSE(state()->property("isSearchPresented").toBool());
  EXPECT_EQ(drawer()->property("searchText").toString(), "");
}

TEST_F(ChatListViewTest, TheSearchHandlersRunOnChangesOnly) {
  load();
  ASSERT_TRUE(ui::waitUntil([&] { return !listViewModel->isLoading(); }));
  // Loading the drawer has sent no query of its own.
  EXPECT_EQ(listViewModel->searchQuery(), "");
  state()->setProperty("isSearchPresented", true);
  state()->setProperty("searchText", "ab");
  ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->searchQuery() == "ab"; }));
  // Closing clears the text, which sends an empty query.
  state()->setProperty("isSearchPresented", false);
  // The text is gone at once, while the empty query reaches the view model a little later, hence
  // the poll below.
  EXPECT_EQ(drawer()->property("searchText").toString(), "");
  ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->searchQuery().isEmpty(); }));
}

TEST_F(ChatListViewTest, ARenameThatTimesOutKeepsItsAlertSavingAndThenSaysSoInIt) {
  // The store answers the rename only when let go, and refuses it (its request timed out).
  auto answer = std::make_shared<platform::CompletableDeferred<bool>>();
  // The callback holds its own reference to `answer`, so it stays valid for as long as the
  // repository waits on it.
  conversationRepo->onRename = [answer] { answer->await(); };
  conversationRepo->renameAccepted = false;
  load();
  QObject* s = state();
  auto* progress = s->property("renameProgress").value<QObject*>();
  ASSERT_NE(progress, nullptr);
  // The map is wrapped because the parameter is declared as a QVariant, and invokeMethod matches
  // argument types exactly.
  QMetaObject::invokeMethod(s, "requestRename", Q_ARG(QVariant, QVariant(QVariantMap{{"id", "t"}, {"name", "Trip"}})));
  s->setProperty("renameText", "Lisbon");
  QQuickItem* save = nullptr;
  // The assignment inside the condition keeps the button for the clicks. The search starts from
  // the window because the alert need not lie inside the drawer's own tree.
  ASSERT_TRUE(ui::waitUntil([&] { return (save = ui::shownItem(view->window(), "chatListAlertConfirm")) != nullptr; }));
  ui::click(save);
  // Saving: the alert stays with its spinner, and a second Save asks for nothing more.
  ASSERT_TRUE(ui::waitUntil([&] { return conversationRepo->calls() == std::vector<std::string>{"rename t [Lisbon]"}; }));
  EXPECT_TRUE(s->property("isRenaming").toBool());
  EXPECT_TRUE(progress->property("isSaving").toBool());
  EXPECT_TRUE(ui::waitUntil([&] { return ui::shownItem(view->window(), "prominentSpinner") != nullptr; }));
  // A second Save while the first is pending. That it asks nothing shows further down, where the
  // calls still hold a single rename.
  QMetaObject::invokeMethod(s, "saveRename");
  // The value only ends the wait; the refusal comes from renameAccepted, which is false.
  answer->complete(true);
  // Refused: the alert says so over the name as typed, and no toast says it elsewhere.
  ASSERT_TRUE(ui::waitUntil([&] { return !progress->property("isSaving").toBool(); }));
  // A refusal leaves the alert open with the typed name, so the person can try again without
  // typing it anew.
  EXPECT_TRUE(s->property("isRenaming").toBool());
  EXPECT_EQ(s->property("renameText").toString(), "Lisbon");
  QQuickItem* message = nullptr;
  ASSERT_TRUE(ui::waitUntil([&] { return (message = ui::shownItem(view->window(), "chatListAlertMessage")) != nullptr; }));
  EXPECT_EQ(message->property("text").toString(), QString::fromUtf8("Couldn\u2019t rename this chat. Try again."));
  EXPECT_FALSE(toasts.toastState().value());
  EXPECT_EQ(conversationRepo->calls(), std::vector<std::string>{"rename t [Lisbon]"});

  // Another try, stored: the alert closes and "Renamed" follows.
  conversationRepo->onRename = nullptr;
  // With the wait removed and renaming accepted, the next Save is answered straight away. The
  // alert never closed, so `save` still points at its button.
  conversationRepo->renameAccepted = true;
  ui::click(save);
  ASSERT_TRUE(ui::waitUntil([&] { return !s->property("isRenaming").toBool(); }));
  // The toast follows the alert's closing rather than coming with it, so it is awaited before its
  // content is read.
  ASSERT_TRUE(ui::waitUntil([&] { return toasts.toastState().value() != nullptr; }));
  EXPECT_EQ(toasts.toastState().value()->content().message, "Renamed");
}

TEST_F(ChatListViewTest, TheDialogsFillTheStoredNameSayWhatGoesAndKeepTheirTarget) {
  load();
  QObject* s = state();
  const QVariant untitled = QVariantMap{{"id", "u"}, {"name", ""}};
  QMetaObject::invokeMethod(s, "requestRename", Q_ARG(QVariant, untitled));
  EXPECT_TRUE(s->property("isRenaming").toBool());
  // A chat without a title opens with an empty field, not with a placeholder as if it were the
  // name.
  EXPECT_EQ(s->property("renameText").toString(), "");
  QMetaObject::invokeMethod(s, "cancelRename");
  EXPECT_FALSE(s->property("isRenaming").toBool());
  // Cancelling lowers the flag but leaves the target in place.
  EXPECT_EQ(s->property("actionTarget").toMap().value("id").toString(), "u");

  struct Case {
    bool shared;
    const char* message;
  };
  // isShared alone picks the message: a shared chat's deletion reaches the whole family, and the
  // text has to say so before the person confirms.
  for (const Case& c : {Case{true, "This deletes the shared chat for everyone in your family. You can undo briefly afterward."},
                        Case{false, "This deletes the chat and its messages. You can undo briefly afterward."}}) {
    const QVariant target = QVariantMap{{"id", "d"}, {"isShared", c.shared}};
    QMetaObject::invokeMethod(s, "requestDelete", Q_ARG(QVariant, target));
    EXPECT_TRUE(s->property("isConfirmingDelete").toBool());
    EXPECT_EQ(s->property("deleteMessage").toString(), QString::fromUtf8(c.message));
    QMetaObject::invokeMethod(s, "cancelDelete");
    EXPECT_FALSE(s->property("isConfirmingDelete").toBool());
  }
  // The chats above were never in the list. This one is listed first, so that confirming acts on a
  // chat the view model knows.
  conversationRepo->list.set({chat("d", 10)});
  ASSERT_TRUE(ui::waitUntil([&] { return listViewModel->uiState().chats.size() == 1; }));
  const QVariant listed = QVariantMap{{"id", "d"}};
  QMetaObject::invokeMethod(s, "requestDelete", Q_ARG(QVariant, listed));
  QMetaObject::invokeMethod(s, "confirmDelete");
  EXPECT_TRUE(ui::waitUntil([&] {
    // One copy for the search, since begin and end must come from the same vector. The delete is
    // looked for anywhere in it, as other calls may stand beside it.
    const auto calls = conversationRepo->calls();
    return std::find(calls.begin(), calls.end(), "delete d") != calls.end();
  }));
}

}  // namespace
}  // namespace vorla::app::chat_list_view_ui_test
