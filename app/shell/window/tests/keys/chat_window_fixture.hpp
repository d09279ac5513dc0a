#pragma once
// The real main window (MacMainWindow.qml over MacRootView) with the real sidebar over a chat
// list of three conversations ("Trip", "Budget" and "Garden") and the real home, chat card and
// chat screen over the shared chat view model built on the chat's stand-ins (each conversation's
// history a long one, so that its list can scroll) and the sidebar's search, the application's
// over those conversations and their histories, for tests that drive it as a person would,
// by clicks and keys. The process's presenter, root view model and shared objects are made once
// and kept, as the application's are; every QML ReferenceError or TypeError logged is kept for
// the test to check.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/chat_view_model.hpp"
#include "app/chatlist/chat_list_view_model.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/shell/mac_text_size.hpp"
#include "app/shell/quickchat/mac_quick_chat_panel.hpp"
#include "app/shell/shortcut/mac_menu_mnemonics.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window/main_window.hpp"
#include "app/shell/window/tests/window_services.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/quick/key_loop.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/settings/settings_store.hpp"
#include "platform/text/search.hpp"
#include "shared/chat/search/chat_search_index.hpp"
#include "shared/chat/search/chat_search_repo.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"
#include "shared/sharedviewmodel/tests/notes_over_chat_flow.hpp"
#include "shared/sharedviewmodel/tests/notes_view_model_fakes.hpp"

namespace vorla::app::chat_window_fixture {

using flowcoordinator::FlowNavigationState;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using platform::KeyLoop;
using platform::uitest::findItem;
using platform::uitest::shownItem;
using platform::uitest::shownItems;
using platform::uitest::waitUntil;

inline model::ChatListItem listed(const std::string& id, const std::string& name, std::int64_t lastActivityAt) {
  model::ChatListItem chat;
  chat.id = id;
  chat.name = name;
  chat.lastActivityAt = lastActivityAt;
  return chat;
}

// A conversation's history: 30 turns of a question and a reply of several lines, far taller
// than the window; each text names its conversation.
inline std::vector<model::ChatMessage> history(const std::string& conversationId) {
  std::vector<model::ChatMessage> messages;
  for (int turn = 0; turn < 30; ++turn) {
    const std::string n = std::to_string(turn);
    model::ChatMessage asked;
    asked.id = conversationId + "-q" + n;
    asked.text = "Question " + n + " in " + conversationId;
    asked.isCurrentUser = true;
    messages.push_back(asked);
    model::ChatMessage reply;
    reply.id = conversationId + "-a" + n;
    reply.text = "Answer " + n + " in " + conversationId +
                 ": a reply long enough to wrap over a few lines of the message list, so that the "
                 "history is much taller than the window and there is always something to scroll.";
    reply.contentBlocks = {model::content_block::Text{reply.text, false}};
    messages.push_back(reply);
  }
  return messages;
}

// The messages of the fixture's conversations as the local search index holds them: each
// conversation's history, its questions the user's and its replies the agent's, one created a
// second after the other. A message holds a term as the index compares them (case and accents
// ignored); no terms find nothing.
class HistoriesIndex final : public vorla::chat::IChatSearchIndex {
 public:
  explicit HistoriesIndex(std::vector<std::string> conversationIds) : conversationIds_(std::move(conversationIds)) {}
  std::vector<vorla::chat::ChatTextMatch> findMessages(const std::vector<std::string>& terms) override {
    std::vector<vorla::chat::ChatTextMatch> found;
    if (terms.empty()) return found;
    for (const std::string& conversationId : conversationIds_) {
      std::int64_t createdAt = 1000;
      for (const model::ChatMessage& message : history(conversationId)) {
        createdAt += 1000;
        const bool holds = std::any_of(terms.begin(), terms.end(), [&](const std::string& term) {
          return platform::containsIgnoringCaseAndDiacritics(message.text, term);
        });
        if (holds)
          found.push_back({message.id, conversationId, message.isCurrentUser ? "human" : "agent", createdAt, message.text});
      }
    }
    return found;
  }
  void prepare() override {}
  void release() override {}

 private:
  std::vector<std::string> conversationIds_;
};

// The root state the window follows, as the root coordinator publishes it.
inline platform::MutableStateStream<RootState>& rootStates() {
  static auto* states = new platform::MutableStateStream<RootState>(RootState{});
  return *states;
}

// The settings sheet over the main step, as the root coordinator shows it when a flow opens.
inline void showTheSettingsSheet() {
  RootState state;
  state.currentStep = RootStep::SETTINGS_FLOW;
  rootStates().set(state);
}

// The flows the presenter opens, as the root coordinator shows them: a sheet over the main step.
inline void openFlowsAsSheets() {
  MacWindowPresenter::shared().setActions({.openFlow = [](MacWindowDestination destination) {
    RootState state;
    state.currentStep = destination == MacWindowDestination::connectors ? RootStep::CONNECTORS_FLOW
                        : destination == MacWindowDestination::agents   ? RootStep::AGENTS_FLOW
                                                                        : RootStep::SETTINGS_FLOW;
    rootStates().set(state);
  }});
}

// The shared objects the window's view models read: the chat over the shared view models' test
// collaborators (each conversation displayed with its history as it connects), the notes over
// its chat flow and the chat list over the same conversations. Made once and kept for the
// process, as the application's are.
class Shared : public sharedviewmodel::testing::ChatViewModelHarness {
 public:
  Shared() {
    useReadyModel();
    chatRepo->onConnectWithSnapshot = [this](const std::string& conversationId) {
      // As the chat repository does, its display and its rows are the connected conversation's
      // from then on: the display carries the same rows as the snapshot.
      std::vector<model::ChatMessage> rows = history(conversationId);
      vorla::chat::ChatDisplayState display;
      display.conversationId = conversationId;
      display.messages = vorla::chat::ChatRows(rows);
      chatRepo->messageRows.set(display.messages);
      chatRepo->display.set(display);
      return rows;
    };
    conversationRepo->list.set({listed("c1", "Trip", 30), listed("c2", "Budget", 20), listed("c3", "Garden", 10)});
    // An account without a family: "New Family Chat" opens the family host instead, as the root
    // coordinator does: the settings sheet over the main step.
    build({.familyMembership = [] { return false; },
           .openFamilyHost = [] { showTheSettingsSheet(); }});
    chat = std::shared_ptr<sharedviewmodel::ChatSharedViewModel>(viewModel.get(), [](auto*) {});
    // The notes: none, until a test gives the feed some.
    noteRepo->notesState.set(sharedviewmodel::testing::readyNotes({}, false));
    notes = sharedviewmodel::testing::notesOverChatFlow(chatFlow, notesFlow, presented, analytics, noteRepo);
    list = std::make_shared<sharedviewmodel::ChatListSharedViewModel>(sharedviewmodel::ChatListSharedViewModel::Collaborators{
        .conversationRepo = conversationRepo,
        .chatRepo = chatRepo,
        .chatFlowCoordinator = chatFlow,
        .analytics = analyticsService,
        .searchRepo = std::make_shared<vorla::chat::ChatSearchRepo>(
            std::make_shared<HistoriesIndex>(std::vector<std::string>{"c1", "c2", "c3"}), conversationRepo),
        .scope = platform::Scope::create(platform::Job::Kind::Supervisor),
        .toasts = &toasts});
  }
  void TestBody() override {}
  // What the chat sent, for a test to check.
  using ChatViewModelHarness::chatRepo;
  // The conversations' fetches, for a test to check.
  using ChatViewModelHarness::conversationRepo;
  // The chat's flow the window's chat shows, for a test to drive.
  using ChatViewModelHarness::chatFlow;
  // How often the family host was opened in place of a family chat.
  using ChatViewModelHarness::hostOpened;
  // The toasts the chat and the chat list show.
  using ChatViewModelHarness::toasts;
  void registerIn(platform::Module& module) {
    module.single<sharedviewmodel::ChatSharedViewModel>([this](platform::Container&) { return chat; });
    module.single<sharedviewmodel::NotesSharedViewModel>([this](platform::Container&) { return notes; });
    module.single<sharedviewmodel::ChatListSharedViewModel>([this](platform::Container&) { return list; });
  }

  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  platform::MutableStateStream<bool> presented{true};
  std::shared_ptr<sharedviewmodel::testing::ScriptedNoteRepo> noteRepo =
      std::make_shared<sharedviewmodel::testing::ScriptedNoteRepo>();
  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat;
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> notes;
  std::shared_ptr<sharedviewmodel::ChatListSharedViewModel> list;
};

inline Shared& shared() {
  static auto* made = new Shared();
  return *made;
}

// The process's one root view model, made once for the presenter: the real chat list, chat
// screen and home feed view models over the shared objects.
inline RootViewModel& windowRoot() {
  static RootViewModel* root = [] {
    auto* chatList = new ChatListViewModel(shared().list, nullptr);
    auto* chat = new chat::ChatViewModel(shared().chat);
    auto* feed = new FeedViewModel(shared().notes, nullptr, std::nullopt);
    RootFlowCoordination coordination;
    coordination.rootState = rootStates().asStateStream();
    // As the root coordinator does, a sheet the user closed gives way to the main step.
    coordination.onFlowPresentationDismissed = [](RootStep) {
      RootState main;
      main.currentStep = RootStep::MAIN;
      rootStates().set(main);
    };
    auto* made = new RootViewModel(chatList, chat, feed, coordination);
    MacWindowPresenter::shared().makeRoot(made);
    return made;
  }();
  return *root;
}

inline chat::ChatViewModel& windowChat() { return *windowRoot().chatViewModel(); }

// The QML errors a script raised, as the log reports them.
inline std::mutex scriptErrorsMutex;
inline std::vector<std::string> scriptErrors;
inline QtMessageHandler previousHandler = nullptr;
inline void recordScriptErrors(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("ReferenceError")) || message.contains(QLatin1String("TypeError"))) {
    std::lock_guard lock(scriptErrorsMutex);
    scriptErrors.push_back(message.toStdString());
  }
  if (previousHandler) previousHandler(type, context, message);
}

class ChatWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard lock(scriptErrorsMutex);
      scriptErrors.clear();
    }
    previousHandler = qInstallMessageHandler(recordScriptErrors);
    MacTextSize::shared().setScale(1.0);
    // A toast an earlier test left showing (the toasts are the process's).
    shared().toasts.dismissToast();
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme,
                                            static_cast<int>(platform::ColorScheme::Light));
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    services.registerIn(*module);
    shared().registerIn(*module);
    platform::Container::startGlobal({module});
    (void)windowRoot();
    MacWindowPresenter::shared().setFrameStore(platform::SettingsStore::openFile(
        std::filesystem::path(settingsFolder.path().toStdString()) / "standard.json"));
    MacMainWindow::setSourceForTesting([this] {
      return MainWindowSource{rootStates().asStateStream(), navigation.asStateStream()};
    });
    MacMainWindow::setQuitForTesting([] {});
  }
  void TearDown() override {
    if (MacMainWindow::shared().window()) {
      show(RootStep::LOADING);
      MacMainWindow::shared().window()->grabWindow();
    }
    MacMainWindow::shared().resetForTesting();
    MacMainWindow::setSourceForTesting(nullptr);
    MacMainWindow::setQuitForTesting(nullptr);
    platform::Container::resetGlobalForTesting();
    services.release();
    qInstallMessageHandler(previousHandler);
    if (hoverEffectsBefore_) QGuiApplication::styleHints()->setUseHoverEffects(*hoverEffectsBefore_);
    hoverEffectsBefore_.reset();
  }

  // The pointer highlights what it is over, as on the desktop (the offscreen platform has no
  // hover effects of its own), until the test ends.
  void useHoverEffects() {
    if (!hoverEffectsBefore_) hoverEffectsBefore_ = QGuiApplication::styleHints()->useHoverEffects();
    QGuiApplication::styleHints()->setUseHoverEffects(true);
  }

  // The window started on the main content, the focus window; null when it did not open.
  QQuickWindow* startOnMain() {
    MacMainWindow::shared().start();
    QQuickWindow* window = MacMainWindow::shared().window();
    if (window == nullptr) return nullptr;
    show(RootStep::MAIN);
    if (!platform::uitest::activate(window)) ADD_FAILURE() << "the window did not become the focus window";
    return window;
  }
  // The window open on the main content with the three chats listed in the sidebar.
  QQuickWindow* openOnMain() {
    QQuickWindow* window = startOnMain();
    if (window == nullptr) return nullptr;
    if (!waitUntil([&] { return rows().size() == 3; })) ADD_FAILURE() << "the sidebar lists " << rows().size() << " chats";
    return window;
  }
  void show(RootStep step) {
    RootState state;
    state.currentStep = step;
    FlowNavigationState next;
    next.host = step;
    navigation.set(next);
    rootStates().set(state);
    EXPECT_TRUE(waitUntil([&] {
      return MacWindowPresenter::shared().step() == step && windowRoot().isLoading() == (step == RootStep::LOADING);
    }));
  }

  QQuickWindow* window() const { return MacMainWindow::shared().window(); }
  QQuickItem* item(const char* name) const { return shownItem(window(), QString::fromLatin1(name)); }
  std::vector<QQuickItem*> rows() const { return shownItems(window(), QStringLiteral("sidebarChatRow")); }
  QQuickItem* sidebarList() const { return item("sidebarList"); }
  QQuickItem* focused() const { return window()->activeFocusItem(); }
  bool sidebarHasKeyboard() const {
    QQuickItem* list = sidebarList();
    return list != nullptr && list->hasActiveFocus();
  }
  // The list took the keyboard from the composer, and the composer has told the chat it let go
  // (which it does on the next turn), as it has long done by a person's next click or key.
  bool sidebarTookKeyboard() const { return sidebarHasKeyboard() && !windowChat().isInputFocused(); }
  // The keyboard taken to the sidebar's list by a click on its brand header, where nothing takes
  // text.
  void takeTheKeyboardToTheSidebar() {
    platform::uitest::click(item("sidebarBrand"));
    ASSERT_TRUE(waitUntil([&] { return sidebarTookKeyboard(); })) << "the focus is on " << focusPath();
    settle();
  }
  // The chat shown in the home's card has made its composer, and a click on its field gives it
  // the keyboard.
  void clickIntoTheCardsField() {
    ASSERT_TRUE(waitUntil([&] { return composerField("homeChat") != nullptr; }, std::chrono::seconds(10))) << describe();
    settle();
    platform::uitest::click(composerField("homeChat"));
    ASSERT_TRUE(waitUntil([&] { return composerHoldsKeyboard("homeChat"); })) << focusPath();
    settle();
  }
  // The keyboard in the list by a click on its brand header, then the arrows up to Home and
  // down to the destination `row`.
  void toTheRowByTheArrows(const char* row) {
    takeTheKeyboardToTheSidebar();
    if (HasFatalFailure()) return;
    const auto isCurrent = [&](const char* name) {
      QQuickItem* at = item(name);
      return at != nullptr && at->property("isCurrent").toBool();
    };
    for (int key = 0; key < 30 && !isCurrent("sidebarDestination_home"); ++key) press(Qt::Key_Up);
    for (int key = 0; key < 30 && !isCurrent(row); ++key) press(Qt::Key_Down);
    ASSERT_TRUE(isCurrent(row)) << "the arrows never made " << row << " current";
    settle();
  }
  bool sheetIsUp() const { return platform::hasModalLayer(window()); }
  // A sheet has come and its opening is done (a sheet takes Escape once it is).
  void waitForTheSheetOpenedWhole() const {
    ASSERT_TRUE(waitUntil([&] { return sheetIsUp(); }, std::chrono::seconds(5))) << "no page opened";
    ASSERT_TRUE(waitUntil([&] {
      const auto layers = platform::openPopupLayers(window());
      return !layers.empty() && layers.back().popup->property("opened").toBool();
    }, std::chrono::seconds(5)));
  }
  // The composer holds the keyboard: the focus item is the one tagged as the composer.
  bool composerHasKeyboard() const { return focused() != nullptr && KeyLoop::roleOf(focused()) == KeyLoop::Composer; }
  std::optional<std::string> shownConversation() const { return windowChat().uiState().rest().conversationId; }
  // The sidebar's current row is its first chat's. The row is current as the key that moves the
  // list's selection is handled; the conversation it shows follows once its history is asked for,
  // a moment later (longer under load): a walk by the keys stops on the row, not on what it shows.
  bool firstChatIsCurrent() const {
    const auto listed = rows();
    return !listed.empty() && listed.front()->property("isSelected").toBool();
  }
  // The chat card shows `conversationId` with its history loaded and its rows on screen.
  bool cardShows(const std::string& conversationId) const {
    const auto& state = windowChat().uiState();
    if (state.rest().conversationId != conversationId || state.rest().isLoadingInitialHistory ||
        state.rest().messages.empty())
      return false;
    QQuickItem* list = messageList();
    return list != nullptr && list->property("count").toInt() > 0;
  }
  std::string describe() const {
    const auto& state = windowChat().uiState();
    QQuickItem* list = messageList();
    return "shown " + state.rest().conversationId.value_or("none") +
           (state.rest().isLoadingInitialHistory ? " loading" : "") + " messages " +
           std::to_string(state.rest().messages.size()) + " card " + (item("homeChat") ? "yes" : "no") + " rows " +
           (list ? std::to_string(list->property("count").toInt()) : "none");
  }
  // The card's message list (the Flickable that scrolls).
  QQuickItem* messageList() const {
    QQuickItem* card = item("homeChat");
    return card == nullptr ? nullptr : shownItem(card, QStringLiteral("messageList"));
  }
  // Lets the reactions of a change run out: queued calls, timers of a few tens of milliseconds
  // and the frames between.
  static void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(400)); }
  void press(Qt::Key key) { QTest::keyClick(window(), key); }
  void type(const char* text) {
    for (const char* c = text; *c != 0; ++c) QTest::keyClick(window(), *c);
  }
  // A key every `gap`, as a quick typist types; the window's events run between them.
  // The keys go to the window that has the keyboard, as a person's do.
  void typeAsAPerson(const std::string& text, std::chrono::milliseconds gap = std::chrono::milliseconds(30)) {
    for (const char c : text) {
      QWindow* focused = QGuiApplication::focusWindow();
      QTest::keyClick(focused != nullptr ? focused : window(), c);
      QTest::qWait(static_cast<int>(gap.count()));
    }
  }
  // The text field of a composer bar (the home's "homeChatBar", the card's "homeChat").
  QQuickItem* composerField(const char* holder) const {
    QQuickItem* at = item(holder);
    return at == nullptr ? nullptr : shownItem(at, QStringLiteral("composerTextArea"));
  }
  QString composerText(const char* holder) const {
    QQuickItem* field = composerField(holder);
    return field == nullptr ? QStringLiteral("(no composer)") : field->property("text").toString();
  }
  bool composerHoldsKeyboard(const char* holder) const {
    QQuickItem* field = composerField(holder);
    return field != nullptr && field->hasActiveFocus();
  }
  // The home's own bar (the feed's, not the card's).
  QQuickItem* homeBarField() const { return composerField("homeChatBar"); }
  QString homeBarText() const { return composerText("homeChatBar"); }
  bool homeBarHasKeyboard() const { return composerHoldsKeyboard("homeChatBar"); }

  // A menu of the bar as a person meets it: its title in the bar and the menu it opens.
  struct BarMenu {
    QString name;  // the menu's title
    QQuickItem* title = nullptr;
    QObject* menu = nullptr;
  };
  QObject* menuBar() const { return window()->findChild<QObject*>(QStringLiteral("mainMenuBar")); }
  // The bar's shown menus, in its order.
  std::vector<BarMenu> barMenus() const {
    std::vector<BarMenu> found;
    QObject* bar = menuBar();
    if (bar == nullptr) return found;
    const QQmlListReference titles(bar, "contentChildren");
    for (qsizetype i = 0; i < titles.count(); ++i) {
      auto* title = qobject_cast<QQuickItem*>(titles.at(i));
      if (title == nullptr || !title->isVisible() || title->width() <= 0) continue;
      auto* menu = title->property("menu").value<QObject*>();
      if (menu != nullptr) found.push_back({withoutMnemonic(menu->property("title").toString()), title, menu});
    }
    return found;
  }
  BarMenu barMenu(const QString& name) const {
    for (const BarMenu& menu : barMenus()) {
      if (menu.name == name) return menu;
    }
    ADD_FAILURE() << "no menu " << name.toStdString() << " in the bar";
    return {};
  }
  // A point in the window's content that nothing there answers, far from the bar.
  QPoint restingPoint() const { return QPoint(window()->width() - 12, window()->height() - 12); }
  // The pointer moved onto `item`'s middle, then a left click there.
  void pointAndClick(QQuickItem* item) {
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window(), centre);
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre);
  }

  // The focused item and its parents, as "Type(name) < Type(name) < ...", for a failure's message.
  std::string focusPath() const {
    std::string path;
    for (QQuickItem* at = focused(); at != nullptr; at = at->parentItem()) {
      if (!path.empty()) path += " < ";
      path += std::string(at->metaObject()->className()) + "(" + at->objectName().toStdString() + ")";
    }
    return path.empty() ? "nothing" : path;
  }
  // The window open on the home with a new chat and no card, whatever an earlier test left on
  // screen (the chat and the home's feed are the process's: a note's page left open goes).
  void openOnANewChatAtHome() {
    ASSERT_NE(openOnMain(), nullptr);
    if (FeedViewModel* feed = windowRoot().feedViewModel(); !feed->path().empty()) {
      feed->popToRoot();
      ASSERT_TRUE(waitUntil([&] { return item("homeFocusScreen") == nullptr; }, std::chrono::seconds(10)))
          << "the note's page an earlier test left did not go: " << describe();
    }
    const auto& rest = [] { return windowChat().uiState().rest(); };
    if (!rest().isNewChat || item("homeChatCard") != nullptr) {
      shared().chat->startNewChat(false);
      ASSERT_TRUE(waitUntil([&] { return rest().isNewChat && item("homeChatCard") == nullptr; },
                            std::chrono::seconds(10)))
          << describe();
    }
  }
  // Then the keyboard in the home's bar, by a click on it.
  void openWithTheKeyboardInTheHomeBar() {
    openOnANewChatAtHome();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return homeBarField() != nullptr; })) << describe();
    settle();
    platform::uitest::click(homeBarField());
    ASSERT_TRUE(waitUntil([&] { return homeBarHasKeyboard(); })) << "the focus is on " << focusPath();
  }
  // The family's host card in the home's bar's place ("Connect your family's host": a family
  // without a connected host), once the bar has gone.
  void showTheHostCard() {
    family::RunnerSettingsSnapshot snapshot;
    snapshot.accountId = "account";
    snapshot.familyId = "family";
    snapshot.familyReady = true;
    services.hosts->publish(snapshot);
    ASSERT_TRUE(waitUntil([&] { return windowChat().macShownInputBars() == 0 && homeBarField() == nullptr; }))
        << "the bar is still shown";
  }
  // The quick chat's panel, once it was made.
  static QQuickWindow* quickChatPanel() {
    for (QWindow* each : QGuiApplication::topLevelWindows()) {
      if (auto* panel = qobject_cast<MacQuickChatPanel*>(each)) return panel;
    }
    return nullptr;
  }
  std::vector<std::string> errors() const {
    std::lock_guard lock(scriptErrorsMutex);
    return scriptErrors;
  }

  std::optional<bool> hoverEffectsBefore_;
  QTemporaryDir settingsFolder;
  platform::MutableStateStream<FlowNavigationState> navigation{FlowNavigationState{}};
  testing::WindowServices services;
};

}  // namespace vorla::app::chat_window_fixture
