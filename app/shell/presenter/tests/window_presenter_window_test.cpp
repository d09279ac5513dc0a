// The presenter with a main window: attaching (once per window, the saved frame restored), the
// close that saves the frame and lets the window go, a window made again when asked for and
// adopted as it shows, and the keyboard focus put back after a sheet (the composer when it had
// the focus or lost it less than 1 s before, else the item that had it, nothing while the app is
// not ready). Offscreen, over a frame store in a temporary folder and a clock the test moves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQmlComponent>
#include <QScreen>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

#include "app/chat/chat_view_model.hpp"
#include "app/shell/mac_sheet_notices.hpp"
#include "app/shell/presenter/window_frame.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window_system.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/settings/settings_store.hpp"

namespace vorla::app::window_presenter_window_test {
namespace {

using namespace std::chrono_literals;
using flowcoordinator::FlowNavigationState;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using platform::uitest::findItem;
using platform::uitest::waitUntil;

// A chat screen view model over states the test applies, without a shared chat.
class HandFedChat : public chat::ChatViewModel {
 public:
  explicit HandFedChat(const platform::MutableStateStream<sharedviewmodel::ChatUiState>& states)
      : ChatViewModel(nullptr, states.asStateStream(), nullptr) {}
};

// A main window with a text field, a list and a button-like item that takes no focus.
constexpr const char* kWindow = R"(
import QtQuick
import PlatformUI
Window {
    objectName: "main"
    title: "Vorla"
    width: 640; height: 480
    TextInput { objectName: "field"; width: 200; height: 30; text: "draft" }
    ListView { objectName: "list"; y: 40; width: 200; height: 100; model: 3; activeFocusOnTab: true
               delegate: Text { text: index } }
    // A list by its role, as the sidebar's chat list is: a focus scope over a flickable.
    FocusScope { objectName: "taggedList"; y: 150; width: 200; height: 100; KeyLoop.role: KeyLoop.List
                 Flickable { anchors.fill: parent; contentHeight: 300 } }
    Item { objectName: "hidden"; visible: false; activeFocusOnTab: true }
}
)";

class PresenterWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // The application's QML modules are built in and register their files under qrc:/.
    engine.addImportPath(QStringLiteral("qrc:/"));
    store = platform::SettingsStore::openFile(folder.filePath("standard.json").toStdString());
    presenter.setFrameStore(store);
    presenter.setClockForTesting([this] { return clock; });
    presenter.setSizeOnlyFramesForTesting(false);
    presenter.setWindowSystem(&windows);
    presenter.setActions({.startNewChat = [this](bool) { ++newChats; }, .openFlow = {}});
    chat = new HandFedChat(chatStates);
    presenter.makeChat(chat);
    presenter.start(MacWindowPresenterSources{root.asStateStream(), navigation.asStateStream(), false});
    setStep(RootStep::MAIN);
  }
  void TearDown() override {
    for (auto& window : made) delete window.data();
  }

  void setStep(RootStep step) {
    root.set(RootState{.currentStep = step});
    ASSERT_TRUE(waitUntil([&] { return presenter.step() == step; }));
  }
  // A new main window, shown when asked.
  QQuickWindow* makeWindow(bool show) {
    QQmlComponent component(&engine);
    component.setData(kWindow, QUrl());
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    EXPECT_NE(window, nullptr) << component.errorString().toStdString();
    if (!window) return nullptr;
    made.emplace_back(window);
    if (show) window->show();
    return window;
  }
  QQuickItem* item(QQuickWindow* window, const char* name) { return findItem(window, name); }
  // The composer had the focus and lost it `ago` before now.
  void composerLost(std::chrono::nanoseconds ago) {
    chat->setInputFocused(true);
    chat->setInputFocused(false);
    clock += ago;
  }

  QTemporaryDir folder;
  std::shared_ptr<platform::SettingsStore> store;
  std::chrono::nanoseconds clock = 1000s;
  FakeWindowSystem windows;
  platform::MutableStateStream<RootState> root{RootState{}};
  platform::MutableStateStream<FlowNavigationState> navigation{FlowNavigationState{}};
  platform::MutableStateStream<sharedviewmodel::ChatUiState> chatStates{sharedviewmodel::ChatUiState{}};
  QQmlEngine engine;
  MacWindowPresenter presenter{nullptr};
  HandFedChat* chat = nullptr;
  int newChats = 0;
  std::vector<QPointer<QQuickWindow>> made;
};

TEST_F(PresenterWindow, OneWindowAttachedTwiceKeepsOneSetOfObservers) {
  QQuickWindow* window = makeWindow(false);
  ASSERT_NE(window, nullptr);
  QSignalSpy attached(&presenter, &MacWindowPresenter::mainWindowChanged);
  QSignalSpy key(&presenter, &MacWindowPresenter::isMainWindowKeyChanged);
  QSignalSpy closed(&presenter, &MacWindowPresenter::mainWindowClosed);
  presenter.attach(window);
  presenter.attach(window);
  EXPECT_EQ(presenter.mainWindow(), window);
  EXPECT_EQ(presenter.property("mainWindow").value<QWindow*>(), window);
  EXPECT_EQ(attached.count(), 1);
  EXPECT_EQ(presenter.windowsMenuTitle(), QStringLiteral("Vorla"));

  windows.setKeyWindow(window);
  EXPECT_TRUE(presenter.isMainWindowKey());
  EXPECT_EQ(key.count(), 1);
  window->show();
  window->close();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(presenter.mainWindow(), nullptr);
  EXPECT_FALSE(presenter.isMainWindowKey());
  EXPECT_EQ(key.count(), 2);
  EXPECT_TRUE(presenter.windowsMenuTitle().isEmpty());
}

TEST_F(PresenterWindow, ClosingThenANewChatOpensANewWindowAtTheSavedFrame) {
  QQuickWindow* first = makeWindow(true);
  ASSERT_NE(first, nullptr);
  // Shown, the window named "main" is adopted.
  ASSERT_TRUE(waitUntil([&] { return presenter.mainWindow() == first; }));
  first->setGeometry(QRect(60, 70, 1000, 700));
  int opened = 0;
  presenter.setOpenMainWindow([&] {
    ++opened;
    makeWindow(true);
  });
  // The window code disposes of a closed window.
  QObject::connect(&presenter, &MacWindowPresenter::mainWindowClosed, &presenter, [](QWindow* w) { w->deleteLater(); });
  first->close();
  EXPECT_EQ(presenter.mainWindow(), nullptr);
  EXPECT_EQ(parseWindowFrame(store->getString("main").value_or("")), (WindowFrame{60, 70, 1000, 700}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(made.front().isNull());

  presenter.startNewChat(false);
  EXPECT_EQ(newChats, 1);
  EXPECT_EQ(opened, 1);
  QWindow* second = presenter.mainWindow();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->objectName(), QStringLiteral("main"));
  EXPECT_EQ(second->geometry(), QRect(60, 70, 1000, 700));
  // Attached, it is brought forward rather than made again.
  presenter.showMainWindow();
  EXPECT_EQ(opened, 1);
}

// Closing the window while an input method composes in its field: the composed text is typed
// into the field before the window goes, as this desktop does, so its draft holds it.
TEST_F(PresenterWindow, ClosingTheWindowTypesWhatAnInputMethodWasComposingInItsField) {
  QQuickWindow* window = makeWindow(true);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(waitUntil([&] { return presenter.mainWindow() == window; }));
  ASSERT_TRUE(platform::uitest::activate(window));
  QQuickItem* field = item(window, "field");
  field->forceActiveFocus();
  field->setProperty("cursorPosition", 5);
  const QString composing = QStringLiteral(" ka");
  QInputMethodEvent event(composing, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, composing.size(), 1)});
  QCoreApplication::sendEvent(field, &event);
  ASSERT_EQ(field->property("preeditText").toString(), composing);
  QString textAsItWent;
  QObject::connect(&presenter, &MacWindowPresenter::mainWindowClosed, &presenter,
                   [&](QWindow*) { textAsItWent = field->property("text").toString(); });
  window->close();
  EXPECT_EQ(textAsItWent.toStdString(), "draft ka");
  EXPECT_EQ(field->property("preeditText").toString().toStdString(), "");
}

TEST_F(PresenterWindow, ASavedFrameOnNoScreenOpensOnThePrimaryScreenAndABadOneIsIgnoredThenReplaced) {
  store->putString("main", "90000 90000 800 600");
  QQuickWindow* window = makeWindow(false);
  ASSERT_NE(window, nullptr);
  presenter.attach(window);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(window->geometry().size(), QSize(800, 600));
  EXPECT_TRUE(screen.contains(window->geometry().center())) << window->geometry().x();
  window->show();
  window->close();

  store->putString("main", "10 20 nan 600");
  QQuickWindow* next = makeWindow(false);
  ASSERT_NE(next, nullptr);
  const QRect defaults = next->geometry();
  presenter.attach(next);
  EXPECT_EQ(next->geometry(), defaults);
  next->show();
  next->close();
  EXPECT_TRUE(parseWindowFrame(store->getString("main").value_or("")).has_value());
}

TEST_F(PresenterWindow, AfterASheetTheComposerGetsTheFocusWhenItHadItOrLostItLessThanASecondBefore) {
  QQuickWindow* window = makeWindow(true);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(platform::uitest::activate(window));
  presenter.attach(window);
  QQuickItem* field = item(window, "field");
  QQuickItem* list = item(window, "list");
  ASSERT_TRUE(field && list);
  QSignalSpy requests(&presenter, &MacWindowPresenter::composerFocusRequestsChanged);

  // Lost 0.5 s before: the composer.
  field->forceActiveFocus();
  composerLost(500ms);
  EXPECT_TRUE(presenter.composerLostWithin(1.0));
  presenter.sheetWillBegin();
  list->forceActiveFocus();
  presenter.sheetDidEnd();
  EXPECT_EQ(presenter.composerFocusRequests(), 0);  // on a later turn
  ASSERT_TRUE(waitUntil([&] { return presenter.composerFocusRequests() == 1; }));
  EXPECT_TRUE(list->hasActiveFocus());

  // Lost 2 s before, a text field focused: the field.
  field->forceActiveFocus();
  composerLost(2s);
  EXPECT_FALSE(presenter.composerLostWithin(1.0));
  presenter.sheetWillBegin();
  list->forceActiveFocus();
  presenter.sheetDidEnd();
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  EXPECT_EQ(presenter.composerFocusRequests(), 1);

  // Exactly 1 s is not less than a second; the remembered item hidden since: the composer.
  composerLost(1s);
  presenter.sheetWillBegin();
  field->setVisible(false);
  presenter.sheetDidEnd();
  ASSERT_TRUE(waitUntil([&] { return presenter.composerFocusRequests() == 2; }));

  // Focused when the sheet began: the composer, whatever held the focus. The sheet announces
  // itself through the sheet notices, as the window's popups do.
  field->setVisible(true);
  field->forceActiveFocus();
  chat->setInputFocused(true);
  clock += 5s;
  MacSheetNotices::shared().willBegin();
  MacSheetNotices::shared().didEnd();
  ASSERT_TRUE(waitUntil([&] { return presenter.composerFocusRequests() == 3; }));
  EXPECT_EQ(requests.count(), 3);

  // Lost 0.5 s before, a list holding the focus since (a click on a sidebar row, which takes the
  // keyboard to the list and opens the row's page): the list, as the person left it.
  composerLost(500ms);
  list->forceActiveFocus();
  presenter.sheetWillBegin();
  field->forceActiveFocus();
  presenter.sheetDidEnd();
  ASSERT_TRUE(waitUntil([&] { return list->hasActiveFocus(); }));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(presenter.composerFocusRequests(), 3);

  // The list holds the focus; so does a list known by its role.
  list->forceActiveFocus();
  EXPECT_TRUE(presenter.isTableFocused());
  field->forceActiveFocus();
  EXPECT_FALSE(presenter.isTableFocused());
  item(window, "taggedList")->forceActiveFocus();
  EXPECT_TRUE(presenter.isTableFocused());
}

TEST_F(PresenterWindow, ASheetEndingWhileTheAppIsNotReadyOrWithoutAWindowTouchesNothing) {
  QQuickWindow* window = makeWindow(true);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(platform::uitest::activate(window));
  presenter.attach(window);
  QQuickItem* field = item(window, "field");
  QQuickItem* list = item(window, "list");
  field->forceActiveFocus();
  composerLost(3s);
  presenter.sheetWillBegin();
  list->forceActiveFocus();
  setStep(RootStep::LEGAL_UPDATE);
  presenter.sheetDidEnd();
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(list->hasActiveFocus());
  EXPECT_EQ(presenter.composerFocusRequests(), 0);

  // The record was cleared: a later end has nothing to restore but the composer.
  setStep(RootStep::MAIN);
  presenter.sheetDidEnd();
  ASSERT_TRUE(waitUntil([&] { return presenter.composerFocusRequests() == 1; }));
  EXPECT_TRUE(list->hasActiveFocus());

  // No window attached any more.
  window->close();
  presenter.sheetWillBegin();
  presenter.sheetDidEnd();
  platform::uitest::nextMainTurns();
  EXPECT_EQ(presenter.composerFocusRequests(), 1);
}

// A sheet opened from a control that is not the composer (the sidebar's Settings row) gives the
// keyboard back to that control as it ends, unless a new chat started while it was up (the family
// left or ended in Settings, whose landing opens a new chat): the composer is asked instead, the
// keyboard taken off that control for it.
TEST_F(PresenterWindow, ASheetDuringWhichANewChatStartedAsksTheComposerNotWhatOpenedIt) {
  auto scope = platform::Scope::create();
  auto flow = std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, scope);
  platform::Container::resetGlobalForTesting();
  auto module = platform::Module::create();
  module->single<flowcoordinator::ChatFlowCoordinator>([flow](platform::Container&) { return flow; });
  platform::Container::startGlobal({module});
  QQuickWindow* window = makeWindow(true);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(platform::uitest::activate(window));
  presenter.attach(window);
  QQuickItem* list = item(window, "list");
  ASSERT_NE(list, nullptr);
  struct Row {
    const char* name;
    bool newChat;
  };
  const Row rows[] = {{"nothing started", false}, {"a new chat started", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clock += 5s;
    list->forceActiveFocus();
    const int requestsBefore = presenter.composerFocusRequests();
    presenter.sheetWillBegin();
    if (row.newChat) flow->startNewChat(false, std::nullopt, false);
    presenter.sheetDidEnd();
    if (row.newChat) {
      ASSERT_TRUE(waitUntil([&] { return presenter.composerFocusRequests() == requestsBefore + 1; }));
      EXPECT_FALSE(list->hasActiveFocus()) << "the keyboard went back to what opened the sheet";
      EXPECT_EQ(window->activeFocusItem(), window->contentItem());
    } else {
      platform::uitest::nextMainTurns();
      EXPECT_TRUE(list->hasActiveFocus());
      EXPECT_EQ(presenter.composerFocusRequests(), requestsBefore);
    }
  }
  platform::Container::resetGlobalForTesting();
}

// The composer's focus as the chat screen view model reports it: lostAt set on each loss, kept
// when the focus comes back.
TEST_F(PresenterWindow, TheComposersFocusFollowsTheChatAndKeepsWhenItWasLost) {
  EXPECT_FALSE(presenter.composerFocus().isFocused);
  EXPECT_FALSE(presenter.composerFocus().lostAt);
  chat->setInputFocused(true);
  EXPECT_TRUE(presenter.composerFocusIsFocused());
  EXPECT_FALSE(presenter.composerFocus().lostAt);
  clock = 2000s;
  chat->setInputFocused(false);
  EXPECT_EQ(presenter.composerFocus().lostAt, std::optional<std::chrono::nanoseconds>(2000s));
  clock = 2010s;
  chat->setInputFocused(true);
  EXPECT_EQ(presenter.composerFocus().lostAt, std::optional<std::chrono::nanoseconds>(2000s));
  EXPECT_TRUE(presenter.composerLostWithin(0.001));
}

}  // namespace
}  // namespace vorla::app::window_presenter_window_test
