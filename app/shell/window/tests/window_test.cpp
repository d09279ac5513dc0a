// The main window over a root state and flow sheet set by the test, a root view model of the
// test's own (a chat screen view model fed by hand, the home feed's over the notes and chat
// flows), a real onboarding coordinator over settings in memory and a fake family host
// repository, reached through a process container of the test's own: the loading view or the
// main content (the sidebar beside the home screen) for each place, the window opened once at its
// default size, Quit, closing (the frame saved, the window released and made again at that
// frame), the chat menu, the toast panel over the detail column, and the window reader. With
// VORLA_WINDOW_SHOTS set to a folder, each screen is also written there, light and dark, for
// people to look at.
#include <gtest/gtest.h>

#include <boost/describe/enum_to_string.hpp>

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <map>
#include <set>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/chat/chat_view_model.hpp"
#include "app/chat/screen/tests/chat_screen_process.hpp"
#include "app/shell/mac_detail_column.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/shortcut/mac_menu_mnemonics.hpp"
#include "app/shell/shortcut/mac_quick_chat_shortcut.hpp"
#include "app/home/model/feed_view_model.hpp"
#include "app/rootflow/model/root_view_model.hpp"
#include "app/shell/window/toast_panel.hpp"
#include "app/shell/window/main_window.hpp"
#include "app/shell/window/mac_window_reader.hpp"
#include "app/shell/window/tests/window_services.hpp"
#include "platform/hotkey/global_hot_key.hpp"
#include "platform/settings/settings_store.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/family/tests/family_host_fakes.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/tests/onboarding_fakes.hpp"
#include "shared/flowcoordinator/tests/root_fakes.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/sharedviewmodel/auth/email_auth_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/held_family_access_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"
#include "shared/sharedviewmodel/tests/notes_over_chat_flow.hpp"

namespace vorla::app::window_test {
namespace {

using flowcoordinator::FlowDestination;
using flowcoordinator::FlowNavigationState;
using flowcoordinator::FlowScreen;
using flowcoordinator::LoginFlowStep;
using flowcoordinator::OnboardingFlowCoordinator;
using flowcoordinator::OnboardingFlowStep;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using platform::uitest::findItem;
using platform::uitest::waitUntil;

// A screen of the sheet showing `step` of `screen`'s flow.
template <class Step>
FlowDestination destination(FlowScreen screen, std::optional<Step> FlowDestination::*field, Step step) {
  FlowDestination shown;
  shown.id = std::string(boost::describe::enum_to_string(screen, "")) + "-" +
             boost::describe::enum_to_string(step, "");
  shown.screen = screen;
  shown.*field = step;
  return shown;
}
FlowDestination onboarding(OnboardingFlowStep step) {
  return destination(FlowScreen::ONBOARDING, &FlowDestination::onboardingStep, step);
}
FlowDestination login(LoginFlowStep step) { return destination(FlowScreen::ACCOUNT, &FlowDestination::loginStep, step); }

FlowNavigationState sheet(RootStep host, std::vector<FlowDestination> destinations) {
  FlowNavigationState state;
  state.host = host;
  state.destinations = std::move(destinations);
  return state;
}

// A chat screen view model without a shared chat, over states a test applies.
class HandFedChat : public chat::ChatViewModel {
 public:
  explicit HandFedChat(const platform::MutableStateStream<sharedviewmodel::ChatUiState>& states)
      : ChatViewModel(nullptr, states.asStateStream(), nullptr) {}
  using ChatViewModel::apply;
};

// The states of the process's one chat screen view model, which its observation delivers.
platform::MutableStateStream<sharedviewmodel::ChatUiState>& windowChatStates() {
  static auto* states = new platform::MutableStateStream<sharedviewmodel::ChatUiState>(sharedviewmodel::ChatUiState{});
  return *states;
}

// The root states the process's root view model and the presenter follow.
platform::MutableStateStream<RootState>& windowRootStates() {
  static auto* states = new platform::MutableStateStream<RootState>(RootState{});
  return *states;
}

// The shared chat and notes view models the main content's own view models reach through the
// accessor object (the sidebar's shell reads both): a chat over the shared view models' test
// collaborators, the notes over its chat flow. Made once and kept for the process, as the
// application's are.
class WindowSharedModels : public sharedviewmodel::testing::ChatViewModelHarness {
 public:
  WindowSharedModels() {
    build();
    chat = std::shared_ptr<sharedviewmodel::ChatSharedViewModel>(viewModel.get(), [](auto*) {});
    notes = sharedviewmodel::testing::notesOverChatFlow(chatFlow, notesFlow, presented, analytics);
  }
  void TestBody() override {}
  void registerIn(platform::Module& module) {
    module.single<sharedviewmodel::ChatSharedViewModel>([this](platform::Container&) { return chat; });
    module.single<sharedviewmodel::NotesSharedViewModel>([this](platform::Container&) { return notes; });
  }

  std::shared_ptr<flowcoordinator::NotesFlowCoordinator> notesFlow =
      std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  platform::MutableStateStream<bool> presented{true};
  std::shared_ptr<sharedviewmodel::ChatSharedViewModel> chat;
  std::shared_ptr<sharedviewmodel::NotesSharedViewModel> notes;
};

WindowSharedModels& windowShared() {
  static auto* models = new WindowSharedModels();
  return *models;
}

// The process's one root view model, made once for the presenter: no chat list, the chat screen
// view model over those states and the home feed's over the shared notes (kept for the process,
// as the application's are).
RootViewModel& windowRoot() {
  static RootViewModel* root = [] {
    auto notes = windowShared().notes;
    auto* feed = new FeedViewModel(notes, nullptr, std::nullopt);
    auto* chat = new HandFedChat(windowChatStates());
    RootFlowCoordination coordination;
    coordination.rootState = windowRootStates().asStateStream();
    auto* made = new RootViewModel(nullptr, chat, feed, coordination);
    MacWindowPresenter::shared().makeRoot(made);
    return made;
  }();
  return *root;
}

chat::ChatViewModel& windowChat() { return *windowRoot().chatViewModel(); }

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme,
                                            static_cast<int>(platform::ColorScheme::Light));
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    services.registerIn(*module);
    windowShared().registerIn(*module);
    platform::Container::startGlobal({module});
    (void)windowRoot();
    root.set(RootState{});
    // The window's frame is kept in a suite of the test's own.
    MacWindowPresenter::shared().setFrameStore(platform::SettingsStore::openFile(
        std::filesystem::path(settingsFolder.path().toStdString()) / "standard.json"));
    MacMainWindow::setSourceForTesting([this] { return source(); });
    MacMainWindow::setQuitForTesting([this] { ++quits; });
  }
  void TearDown() override {
    // The screen goes before the window (as it does when the application ends), so that the
    // scene graph lets go of its pictures while it still draws.
    if (MacMainWindow::shared().window()) {
      show(RootStep::LOADING, {});
      MacMainWindow::shared().window()->grabWindow();
    }
    model::ToastManager::shared().dismissToast();
    MacToasts::shared().resetForTesting();
    MacMainWindow::shared().resetForTesting();
    MacMainWindow::setSourceForTesting(nullptr);
    MacMainWindow::setQuitForTesting(nullptr);
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme,
                                            static_cast<int>(platform::ColorScheme::Light));
    platform::Container::resetGlobalForTesting();
    services.release();
  }

  MainWindowSource source() { return MainWindowSource{root.asStateStream(), navigation.asStateStream()}; }

  QQuickWindow* open() {
    MacMainWindow::shared().start();
    return MacMainWindow::shared().window();
  }
  // Sets the place and waits until the window's view model has it.
  void show(RootStep step, std::vector<FlowDestination> destinations) {
    RootState state;
    state.currentStep = step;
    const FlowNavigationState next = sheet(step, std::move(destinations));
    navigation.set(next);
    root.set(state);
    EXPECT_TRUE(waitUntil([&] {
      return MacWindowPresenter::shared().step() == step && windowRoot().isLoading() == (step == RootStep::LOADING);
    }));
  }
  QQuickItem* item(const char* name) const { return findItem(MacMainWindow::shared().window(), name); }
  bool waitFor(const char* name) const {
    return waitUntil([&] { return item(name) != nullptr; });
  }
  void shoot(const std::string& name) {
    const QString folder = qEnvironmentVariable("VORLA_WINDOW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    for (const auto scheme : {platform::ColorScheme::Light, platform::ColorScheme::Dark}) {
      platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme, static_cast<int>(scheme));
      platform::uitest::waitUntil([] { return false; }, std::chrono::milliseconds(600));
      const QString path = folder + "/" + QString::fromStdString(name) +
                           (scheme == platform::ColorScheme::Dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(platform::uitest::saveWindowPng(MacMainWindow::shared().window(), path));
    }
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme,
                                            static_cast<int>(platform::ColorScheme::Light));
  }

  QTemporaryDir settingsFolder;
  platform::MutableStateStream<RootState>& root = windowRootStates();
  platform::MutableStateStream<FlowNavigationState> navigation{FlowNavigationState{}};
  int quits = 0;
  testing::WindowServices services;
};

TEST_F(MainWindowTest, StartingTwiceOpensOneWindowTitledVorlaShowingTheLoadingView) {
  QQuickWindow* window = open();
  ASSERT_NE(window, nullptr);
  // No frame saved yet: the default size, no smaller than the content's minimum; the presenter
  // has it.
  EXPECT_EQ(window->size(), QSize(1180, 800));
  EXPECT_EQ(window->minimumSize(), QSize(906, 640));
  EXPECT_EQ(MacWindowPresenter::shared().mainWindow(), window);
  MacMainWindow::shared().start();
  EXPECT_EQ(MacMainWindow::shared().window(), window);
  EXPECT_TRUE(MacMainWindow::shared().isStarted());
  EXPECT_EQ(window->title(), QStringLiteral("Vorla"));
  EXPECT_TRUE(window->isVisible());
  const auto windows = QGuiApplication::topLevelWindows();
  EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                          [](QWindow* w) { return w->objectName() == QStringLiteral("main"); }),
            1);
  // The root coordinator starts at LOADING.
  EXPECT_NE(item("loadingView"), nullptr);
  shoot("loading");
}

// What a reader meets right under the window's frame, at its loading view and at its home: the
// menu bar and the page, no nameless panel (the split of the sidebar and the home, a pure layout
// item, was one around both).
TEST_F(MainWindowTest, AReaderMeetsTheWindowsPagesWithNoNamelessPanelAroundThem) {
  struct Row {
    const char* name;
    RootStep step;
    const char* shows;
  };
  const std::vector<Row> rows = {{"loading", RootStep::LOADING, "loadingView"}, {"home", RootStep::MAIN, "homeView"}};
  platform::uitest::ScreenReader reader;
  QQuickWindow* window = open();
  ASSERT_NE(window, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(row.step, {});
    ASSERT_TRUE(waitFor(row.shows));
    platform::uitest::nextMainTurns();
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(frame, nullptr);
    std::string met;
    for (int i = 0; i < frame->childCount(); ++i) {
      QAccessibleInterface* child = frame->child(i);
      if (child != nullptr && child->isValid() && !child->state().invisible)
        met += platform::uitest::describe(platform::uitest::ScreenReader::spokenOf(child)) + "; ";
    }
    for (int i = 0; i < frame->childCount(); ++i) {
      QAccessibleInterface* child = frame->child(i);
      if (child == nullptr || !child->isValid() || child->state().invisible) continue;
      const platform::uitest::Spoken spoken = platform::uitest::ScreenReader::spokenOf(child);
      const bool holder = spoken.role == QAccessible::Pane || spoken.role == QAccessible::Client ||
                          spoken.role == QAccessible::Grouping;
      EXPECT_FALSE(holder && spoken.name.isEmpty()) << "a nameless panel under the frame: " << met;
    }
  }
}

TEST_F(MainWindowTest, AStartWithoutTheRootCoordinatorOpensNothingAndALaterOneOpensTheWindow) {
  MacMainWindow::setSourceForTesting([]() -> MainWindowSource { throw std::runtime_error("not started"); });
  MacMainWindow::shared().start();
  EXPECT_FALSE(MacMainWindow::shared().isStarted());
  EXPECT_EQ(MacMainWindow::shared().window(), nullptr);
  MacMainWindow::setSourceForTesting([this] { return source(); });
  EXPECT_NE(open(), nullptr);
  EXPECT_TRUE(MacMainWindow::shared().isStarted());
}

TEST_F(MainWindowTest, TheLoadingViewOrTheMainContentShowsForEachPlace) {
  QQuickWindow* window = open();
  ASSERT_NE(window, nullptr);
  struct Case {
    const char* shot;
    RootStep step;
    bool main;     // the sidebar beside the home screen, else the loading view's place
    bool loading;  // the loading view is made: nothing covers its place
  };
  // The flows' own screens are in their sheets, over what the window shows here; a sheet hides
  // the loading view, which is not made under it.
  const std::vector<Case> cases = {
      {"loading", RootStep::LOADING, false, true},          {"main", RootStep::MAIN, true, false},
      {"onboarding", RootStep::ONBOARDING_FLOW, false, false}, {"sign-in", RootStep::LOGIN_FLOW, true, false},
      {"legal-update", RootStep::LEGAL_UPDATE, false, false}, {"app-update", RootStep::APP_UPDATE, false, false},
      {"loading-again", RootStep::LOADING, false, true},    {"main-again", RootStep::MAIN, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    show(c.step, {});
    ASSERT_TRUE(waitUntil([&] { return (item("mainContent") != nullptr) == c.main; }));
    ASSERT_TRUE(waitUntil([&] { return (item("loadingView") != nullptr) == c.loading; }));
    if (c.main) {
      EXPECT_NE(item("mainSidebar"), nullptr);
      EXPECT_NE(item("homeView"), nullptr);
    }
    shoot(c.shot);
  }

  // The home screen and the chat card show the root view model's home feed and chat; the detail
  // column beside the sidebar reports its width, and the window keeps its content's minimum.
  QQuickItem* home = item("homeView");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->property("chat").value<QObject*>(), &windowChat());
  EXPECT_EQ(home->property("feed").value<QObject*>(), windowRoot().feedViewModel());
  QQuickItem* detail = item("detailColumn");
  ASSERT_NE(detail, nullptr);
  EXPECT_TRUE(waitUntil([&] { return MacDetailColumn::shared().width() == detail->width(); }));
  EXPECT_GE(detail->width(), 640);
  QQuickItem* sidebar = item("mainSidebar");
  EXPECT_GE(sidebar->width(), 260);
  EXPECT_LE(sidebar->width(), 380);
  EXPECT_EQ(window->minimumSize(), QSize(906, 640));

  // What a person sees: the home screen's background follows the scheme, darker in dark.
  const QPoint inDetail = detail->mapToScene(QPointF(detail->width() / 2, detail->height() / 3)).toPoint();
  auto grayAt = [&] { return qGray(window->grabWindow().pixel(inDetail)); };
  const int light = grayAt();
  EXPECT_GT(light, 160);
  platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme,
                                          static_cast<int>(platform::ColorScheme::Dark));
  EXPECT_TRUE(waitUntil([&] { return grayAt() < light - 80; })) << "light " << light << ", dark " << grayAt();
  platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme,
                                          static_cast<int>(platform::ColorScheme::Light));
}

// The onboarding and sign-in sheets show the file the window reads ahead while it is made, so the
// first sheet finds it read; the file is one the window's engine makes without errors.
TEST_F(MainWindowTest, TheFlowSheetsShowTheFileTheWindowReadsAheadAsItIsMade) {
  QQuickWindow* window = open();
  ASSERT_NE(window, nullptr);
  const QUrl readAhead(QString::fromLatin1(kWindowReadAheadFile));
  QQmlComponent component(qmlEngine(window->contentItem()), readAhead);
  EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
  for (const auto& [step, sheetName] : {std::pair{RootStep::ONBOARDING_FLOW, "onboardingSheet"},
                                        std::pair{RootStep::LOGIN_FLOW, "loginSheet"}}) {
    SCOPED_TRACE(sheetName);
    show(step, {step == RootStep::ONBOARDING_FLOW ? onboarding(OnboardingFlowStep::WELCOME)
                                                  : login(LoginFlowStep::PIN_ENTRY)});
    QObject* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      sheet = window->findChild<QObject*>(QString::fromLatin1(sheetName));
      return sheet != nullptr && sheet->property("opened").toBool();
    }));
    auto* loader = sheet->findChild<QQuickItem*>(QStringLiteral("flowSheetContentLoader"));
    ASSERT_NE(loader, nullptr);
    EXPECT_TRUE(waitUntil([&] { return loader->property("item").value<QObject*>() != nullptr; }));
    EXPECT_EQ(loader->property("source").toUrl(), readAhead);
  }
}

TEST_F(MainWindowTest, QuitEndsTheApplicationAndClosingTheWindowReleasesItUntilItIsShownAgain) {
  QQuickWindow* window = open();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(platform::uitest::activate(window));

  QObject* quitAction = window->findChild<QObject*>(QStringLiteral("quitAction"));
  ASSERT_NE(quitAction, nullptr);
  EXPECT_EQ(quitAction->property("text").toString(), QStringLiteral("Quit Vorla"));
  QMetaObject::invokeMethod(quitAction, "trigger");
  EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
  QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return quits == 2; }));

  // Closing saves the frame and lets the window go; the application goes on.
  const QPointer<QQuickWindow> closed = window;
  window->setGeometry(QRect(40, 50, 1000, 700));
  window->close();
  EXPECT_EQ(MacMainWindow::shared().window(), nullptr);
  EXPECT_EQ(MacWindowPresenter::shared().mainWindow(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return closed.isNull(); }));
  EXPECT_EQ(quits, 2);

  // Shown again (a second start, a new chat): a new window at the saved frame, the only "main".
  MacMainWindow::shared().showWindow();
  QQuickWindow* reopened = MacMainWindow::shared().window();
  ASSERT_NE(reopened, nullptr);
  EXPECT_TRUE(reopened->isVisible());
  EXPECT_EQ(reopened->geometry(), QRect(40, 50, 1000, 700));
  EXPECT_EQ(MacWindowPresenter::shared().mainWindow(), reopened);
  const auto windows = QGuiApplication::topLevelWindows();
  EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                          [](QWindow* w) { return w->objectName() == QStringLiteral("main"); }),
            1);
  MacMainWindow::shared().showWindow();
  EXPECT_EQ(MacMainWindow::shared().window(), reopened);
  // Its content is the window's again.
  show(RootStep::MAIN, {});
  EXPECT_TRUE(waitFor("homeView"));
}

// The Window menu's Close and its key (Ctrl+W) close the window as its close button does: the
// window is let go and the application goes on; its Minimize and its key (Ctrl+M) minimize it.
// Both show their keys in the menu.
TEST_F(MainWindowTest, TheWindowMenuClosesAndMinimizesTheWindowByItsEntriesAndTheirKeys) {
  enum class By { Key, Entry };
  for (const By by : {By::Key, By::Entry}) {
    SCOPED_TRACE(by == By::Key ? "by the keys" : "by the entries");
    QQuickWindow* window = open();
    ASSERT_NE(window, nullptr);
    show(RootStep::MAIN, {});
    ASSERT_TRUE(platform::uitest::activate(window));
    for (const auto& [name, key] : {std::pair{"minimizeMenuItem", "Ctrl+M"}, std::pair{"closeWindowMenuItem", "Ctrl+W"}}) {
      auto* entry = window->findChild<QObject*>(QString::fromLatin1(name));
      ASSERT_NE(entry, nullptr) << name;
      EXPECT_EQ(entry->property("keys").toString(), QString::fromLatin1(key));
      EXPECT_TRUE(entry->property("enabled").toBool()) << name;
    }
    auto trigger = [&](const char* name, Qt::Key key) {
      if (by == By::Key) {
        QTest::keyClick(window, key, Qt::ControlModifier);
      } else {
        QMetaObject::invokeMethod(window->findChild<QObject*>(QString::fromLatin1(name)), "triggered");
      }
    };
    trigger("minimizeMenuItem", Qt::Key_M);
    EXPECT_TRUE(waitUntil([&] { return (window->windowStates() & Qt::WindowMinimized) != 0; }))
        << "the window was not minimized";
    window->showNormal();
    ASSERT_TRUE(platform::uitest::activate(window));

    const QPointer<QQuickWindow> closed = window;
    trigger("closeWindowMenuItem", Qt::Key_W);
    EXPECT_TRUE(waitUntil([&] { return MacMainWindow::shared().window() == nullptr; })) << "the window stayed open";
    EXPECT_EQ(MacWindowPresenter::shared().mainWindow(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return closed.isNull(); }));
    EXPECT_EQ(quits, 0) << "closing the window ended the application";
    MacMainWindow::shared().showWindow();
  }
}

// The reader reports each window it enters, also the same one again, and nothing as it leaves.
TEST(MacWindowReaderTest, ReportsEachWindowItEntersAndNothingAsItLeaves) {
  QQuickWindow first;
  QQuickWindow second;
  MacWindowReader reader;
  std::vector<QWindow*> called;
  std::vector<QWindow*> announced;
  reader.setOnWindow([&](QWindow* window) { called.push_back(window); });
  QObject::connect(&reader, &MacWindowReader::windowEntered, [&](QWindow* window) { announced.push_back(window); });
  reader.setParentItem(first.contentItem());
  reader.setParentItem(nullptr);
  reader.setParentItem(first.contentItem());
  reader.setParentItem(second.contentItem());
  reader.setParentItem(nullptr);
  const std::vector<QWindow*> expected = {&first, &first, &second};
  EXPECT_EQ(called, expected);
  EXPECT_EQ(announced, expected);
}

// As the main window's root view uses it: the window it is in becomes the presenter's.
TEST(MacWindowReaderTest, InQmlItHandsItsWindowToThePresenter) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(R"(
import QtQuick
import Vorla.Shell.Presenter
import Vorla.Shell.Window
Window {
    MacWindowReader { onWindowEntered: (window) => MacWindowPresenter.attach(window) }
}
)",
                    QUrl());
  std::unique_ptr<QObject> window(component.create());
  ASSERT_NE(window, nullptr) << component.errorString().toStdString();
  EXPECT_EQ(MacWindowPresenter::shared().mainWindow(), window.get());
}

TEST_F(MainWindowTest, TheMenuBarHasItsChatMenuOnlyWhileTheAppIsReady) {
  QQuickWindow* window = open();
  ASSERT_NE(window, nullptr);
  QObject* menuBar = window->findChild<QObject*>(QStringLiteral("mainMenuBar"));
  ASSERT_NE(menuBar, nullptr);
  // The menus in the bar, by title: "Chat" after the application menu while it is there.
  auto titles = [&] {
    QStringList found;
    const QQmlListReference items(menuBar, "contentChildren");
    for (qsizetype i = 0; i < items.count(); ++i) {
      auto* item = qobject_cast<QQuickItem*>(items.at(i));
      if (item == nullptr || !item->isVisible()) continue;
      QObject* menu = item->property("menu").value<QObject*>();
      if (menu != nullptr) found << withoutMnemonic(menu->property("title").toString());
    }
    return found;
  };
  const QStringList withoutChat{"Vorla", "File", "Edit", "View", "Window", "Help"};
  const QStringList withChat{"Vorla", "Chat", "File", "Edit", "View", "Window", "Help"};
  auto enabled = [&](const char* name) {
    QObject* item = window->findChild<QObject*>(QString::fromLatin1(name));
    EXPECT_NE(item, nullptr) << name;
    return item && item->property("enabled").toBool();
  };
  struct Items {
    bool sidebarAndRefresh, settingsAndQuickChat, newChat;
  };
  auto expectItems = [&](const char* where, Items expected) {
    for (const char* name : {"sidebarMenuItem", "refreshMenuItem"})
      EXPECT_EQ(enabled(name), expected.sidebarAndRefresh) << where << " " << name;
    for (const char* name : {"settingsMenuItem", "connectorsMenuItem", "agentsMenuItem", "quickChatMenuItem"})
      EXPECT_EQ(enabled(name), expected.settingsAndQuickChat) << where << " " << name;
    for (const char* name : {"newChatMenuItem", "newFamilyChatMenuItem"})
      EXPECT_EQ(enabled(name), expected.newChat) << where << " " << name;
    // Always there for the user.
    for (const char* name : {"quitMenuItem", "mainWindowMenuItem", "helpMenuItem"})
      EXPECT_TRUE(enabled(name)) << where << " " << name;
  };
  EXPECT_EQ(titles(), withoutChat);  // loading: not ready
  show(RootStep::LOGIN_FLOW, {login(LoginFlowStep::PIN_ENTRY)});
  EXPECT_TRUE(waitUntil([&] { return titles() == withChat; })) << titles().join(u',').toStdString();
  expectItems("signing in", {true, false, false});
  show(RootStep::ONBOARDING_FLOW, {onboarding(OnboardingFlowStep::WELCOME)});
  EXPECT_TRUE(waitUntil([&] { return titles() == withoutChat; })) << titles().join(u',').toStdString();
  expectItems("onboarding", {false, false, false});
  show(RootStep::MAIN, {});
  ASSERT_TRUE(waitUntil([&] { return titles() == withChat; })) << titles().join(u',').toStdString();
  expectItems("main", {true, true, true});
  // "Stop Reply" first; nothing applies while the window is not key or no chat is shown.
  QObject* stopReply = window->findChild<QObject*>(QStringLiteral("stopReplyMenuItem"));
  ASSERT_NE(stopReply, nullptr);
  EXPECT_FALSE(stopReply->property("enabled").toBool());
  QObject* rename = window->findChild<QObject*>(QStringLiteral("chatMenuRename"));
  ASSERT_NE(rename, nullptr);
  EXPECT_FALSE(rename->property("enabled").toBool());
}

TEST_F(MainWindowTest, AToastComesUpInItsPanelOverTheDetailColumnAndGoesWhenTheManagerDismissesIt) {
  QQuickWindow* window = open();
  ASSERT_NE(window, nullptr);
  show(RootStep::MAIN, {});
  MacToasts::shared().start();
  MacToasts::shared().start();
  EXPECT_EQ(MacToasts::shared().panel(), nullptr);

  auto& toasts = model::ToastManager::shared();
  const std::string id = toasts.showToast("Copied", "check_circle");
  ASSERT_TRUE(waitUntil([&] { return MacToasts::shared().panel() && MacToasts::shared().panel()->isVisible(); }));
  MacToastPanel* panel = MacToasts::shared().panel();
  EXPECT_EQ(MacToasts::shared().target(), window);
  EXPECT_EQ(panel->transientParent(), window);
  QQuickItem* message = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (message = findItem(panel->contentItem(), "toastMessage")) != nullptr; }));
  EXPECT_EQ(message->property("text").toString(), QStringLiteral("Copied"));
  // Over the detail column, at the top of the window's content, as tall as the toast and its
  // margins once the toast has reported itself.
  QQuickItem* detail = item("detailColumn");
  ASSERT_NE(detail, nullptr);
  const QRectF area = detail->mapRectToScene(QRectF(0, 0, detail->width(), detail->height()));
  ASSERT_TRUE(waitUntil([&] { return MacToasts::shared().toastHeight().has_value(); }));
  const QRect frame = panel->geometry();
  EXPECT_NEAR(frame.left(), window->x() + area.left(), 1.0);
  EXPECT_NEAR(frame.width(), area.width(), 1.0);
  EXPECT_NEAR(frame.height(), *MacToasts::shared().toastHeight() + 16, 1.0);
  QQuickItem* content = window->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(content, nullptr);
  EXPECT_NEAR(frame.top(), window->y() + content->mapToScene(QPointF(0, 0)).y(), 1.0);

  toasts.dismissToast(id);
  EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
  EXPECT_EQ(MacToasts::shared().target(), nullptr);
}


// Every entry of the window's menus that has a key refuses that key as the quick chat's
// shortcut, with the entry's name (its title without the trailing ellipsis) and the key as this
// desktop writes it; the recorder reads the menus from the window's own menu bar.
TEST_F(MainWindowTest, EveryKeyedMenuEntryIsRefusedAsTheQuickChatsShortcut) {
  QQuickWindow* window = open();
  ASSERT_NE(window, nullptr);
  show(RootStep::MAIN, {});
  ASSERT_TRUE(platform::uitest::activate(window));
  const std::map<QString, QString> expected{
      {"Settings…", "Ctrl+,"},         {"Quit Vorla", "Ctrl+Q"},        {"Stop Reply", "Ctrl+."},
      {"Delete Chat…", "Ctrl+Backspace"}, {"Attach Files…", "Shift+Ctrl+A"}, {"New Chat", "Ctrl+N"},
      {"New Family Chat", "Shift+Ctrl+N"}, {"Find…", "Ctrl+F"},          {"Hide Sidebar", "Ctrl+Super+S"},
      {"Back", "Ctrl+["},               {"Refresh", "Ctrl+R"},           {"Actual Size", "Ctrl+0"},
      {"Bigger", "Ctrl++"},             {"Smaller", "Ctrl+-"},           {"Undo", "Ctrl+Z"},
      {"Redo", "Shift+Ctrl+Z"},         {"Cut", "Ctrl+X"},               {"Copy", "Ctrl+C"},
      {"Paste", "Ctrl+V"},              {"Select All", "Ctrl+A"},       {"Minimize", "Ctrl+M"},
      {"Close", "Ctrl+W"},
  };
  const std::map<QString, QString> namedInTheSentence{
      {"Settings…", "Settings"}, {"Delete Chat…", "Delete Chat"}, {"Attach Files…", "Attach Files"}, {"Find…", "Find"}};
  MacQuickChatShortcut shortcut(platform::SettingsStore::openFile(
                                    std::filesystem::path(settingsFolder.path().toStdString()) / "shortcut.json"),
                                std::make_unique<platform::UnavailableHotKeys>(), kReleaseBundleIdentifier, nullptr);
  shortcut.setMenuBar(window->findChild<QObject*>(QStringLiteral("mainMenuBar")));
  std::set<QString> refused;
  for (QObject* entry : window->findChildren<QObject*>()) {
    const QString keys = entry->property("keys").toString();
    const QString title = entry->property("text").toString();
    if (!entry->inherits("QQuickMenuItem") || keys.isEmpty() || title == MacQuickChatShortcut::menuTitle()) continue;
    SCOPED_TRACE(title.toStdString());
    const auto found = expected.find(title);
    ASSERT_NE(found, expected.end()) << "a keyed entry this test does not know";
    const QKeyCombination key = QKeySequence::fromString(keys, QKeySequence::PortableText)[0];
    shortcut.startRecording();
    QTest::keyClick(window, key.key(), key.keyboardModifiers());
    EXPECT_FALSE(shortcut.isRecording());
    const auto named = namedInTheSentence.find(title);
    const QString name = named == namedInTheSentence.end() ? title : named->second;
    EXPECT_EQ(shortcut.problem(), "Vorla uses " + found->second + " for " + name + ". Try a different shortcut.");
    EXPECT_EQ(shortcut.displayText(), QStringLiteral("Alt+Space"));
    shortcut.clearProblem();
    refused.insert(title);
  }
  EXPECT_EQ(refused.size(), expected.size()) << "every keyed entry of every menu";

  // The window's other keys are refused too: an entry's keys that it does not show (Back's
  // Alt+Left) and each menu's mnemonic (Alt with its title's letter).
  struct Other {
    Qt::Key key;
    const char* written;
    const char* name;
  };
  for (const Other& other : {Other{Qt::Key_Left, "Alt+Left", "Back"}, Other{Qt::Key_O, "Alt+O", "Vorla"},
                             Other{Qt::Key_C, "Alt+C", "Chat"}, Other{Qt::Key_F, "Alt+F", "File"},
                             Other{Qt::Key_E, "Alt+E", "Edit"}, Other{Qt::Key_V, "Alt+V", "View"},
                             Other{Qt::Key_W, "Alt+W", "Window"}, Other{Qt::Key_H, "Alt+H", "Help"}}) {
    SCOPED_TRACE(other.written);
    shortcut.startRecording();
    QTest::keyClick(window, other.key, Qt::AltModifier);
    EXPECT_FALSE(shortcut.isRecording());
    EXPECT_EQ(shortcut.problem(), QStringLiteral("Vorla uses %1 for %2. Try a different shortcut.")
                                      .arg(QString::fromLatin1(other.written), QString::fromLatin1(other.name)));
    EXPECT_EQ(shortcut.displayText(), QStringLiteral("Alt+Space"));
    shortcut.clearProblem();
  }
}

// A menu entry shows its key at its trailing end as this desktop writes it, and the key works
// with the focus in another window of the application while the entry is enabled.
TEST_F(MainWindowTest, AMenuEntryShowsItsKeyWhichWorksInEveryWindowOfTheApplication) {
  std::vector<bool> newChats;
  MacWindowPresenter::shared().setActions({.startNewChat = [&](bool family) { newChats.push_back(family); }});
  QQuickWindow* window = open();
  ASSERT_NE(window, nullptr);
  show(RootStep::MAIN, {});
  QObject* fileMenu = window->findChild<QObject*>(QStringLiteral("fileMenu"));
  ASSERT_NE(fileMenu, nullptr);
  QMetaObject::invokeMethod(fileMenu, "open");
  ASSERT_TRUE(waitUntil([&] { return fileMenu->property("opened").toBool(); }));
  struct Case {
    const char* entry;
    const char* key;
  };
  for (const Case& c : {Case{"newChatMenuItem", "Ctrl+N"}, Case{"newFamilyChatMenuItem", "Shift+Ctrl+N"}}) {
    SCOPED_TRACE(c.entry);
    auto* entry = window->findChild<QQuickItem*>(QString::fromLatin1(c.entry));
    ASSERT_NE(entry, nullptr);
    auto* key = entry->findChild<QQuickItem*>(QStringLiteral("menuEntryKey"));
    auto* title = entry->findChild<QQuickItem*>(QStringLiteral("menuEntryTitle"));
    ASSERT_NE(key, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(key->property("text").toString(), QString::fromUtf8(c.key));
    EXPECT_TRUE(key->isVisible());
    EXPECT_GT(key->width(), 0);
    const QRectF keyBox = key->mapRectToScene(QRectF(0, 0, key->width(), key->height()));
    const QRectF titleBox = title->mapRectToScene(QRectF(0, 0, title->implicitWidth(), title->height()));
    EXPECT_GT(keyBox.left(), titleBox.right()) << "the key follows the title";
    EXPECT_TRUE(window->contentItem()->mapRectToScene(window->contentItem()->boundingRect()).contains(keyBox));
  }
  QMetaObject::invokeMethod(fileMenu, "close");
  ASSERT_TRUE(waitUntil([&] { return !fileMenu->property("visible").toBool(); }));

  auto* newChat = window->findChild<QObject*>(QStringLiteral("newChatMenuItem"));
  ASSERT_TRUE(newChat->property("enabled").toBool());
  QQuickWindow other;
  other.resize(200, 100);
  other.show();
  ASSERT_TRUE(platform::uitest::activate(&other));
  QTest::keyClick(&other, Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return newChats == std::vector<bool>{false}; }));
  ASSERT_TRUE(platform::uitest::activate(&other));
  QTest::keyClick(&other, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(waitUntil([&] { return newChats == std::vector<bool>{false, true}; }));
  MacWindowPresenter::shared().setActions({});
}

// The Edit menu's text-editing items act on the text that last held the keyboard, with the key
// the text itself answers shown beside each; none is enabled while no text has the keyboard.
TEST_F(MainWindowTest, TheEditMenusItemsActOnTheTextThatHasTheKeyboard) {
  QQuickWindow* window = open();
  ASSERT_NE(window, nullptr);
  show(RootStep::MAIN, {});
  ASSERT_TRUE(platform::uitest::activate(window));
  auto entry = [&](const char* name) { return window->findChild<QQuickItem*>(QString::fromLatin1(name)); };
  for (const char* name : {"undoMenuItem", "cutMenuItem", "copyMenuItem", "selectAllMenuItem"}) {
    ASSERT_NE(entry(name), nullptr) << name;
  }
  window->contentItem()->forceActiveFocus();
  EXPECT_FALSE(entry("selectAllMenuItem")->isEnabled());
  // An entry is drawn once its menu has been open: its key shows from then on.
  QObject* editMenu = window->findChild<QObject*>(QStringLiteral("editMenu"));
  ASSERT_NE(editMenu, nullptr);
  EXPECT_EQ(entry("copyMenuItem")->findChild<QQuickItem*>(QStringLiteral("menuEntryKey")), nullptr)
      << "no entry is drawn before its menu opens";
  QMetaObject::invokeMethod(editMenu, "open");
  ASSERT_TRUE(waitUntil([&] { return editMenu->property("opened").toBool(); }));
  auto* copyKey = entry("copyMenuItem")->findChild<QQuickItem*>(QStringLiteral("menuEntryKey"));
  ASSERT_NE(copyKey, nullptr);
  EXPECT_EQ(copyKey->property("text").toString(), QStringLiteral("Ctrl+C"));
  QMetaObject::invokeMethod(editMenu, "close");
  ASSERT_TRUE(waitUntil([&] { return !editMenu->property("visible").toBool(); }));
  EXPECT_NE(entry("copyMenuItem")->findChild<QQuickItem*>(QStringLiteral("menuEntryKey")), nullptr)
      << "a drawn entry stays drawn";

  QQmlComponent component(qmlEngine(window->contentItem()));
  component.setData("import QtQuick\nTextInput { width: 200; height: 30; text: \"a draft\" }", QUrl());
  std::unique_ptr<QObject> made(component.create(qmlContext(window->contentItem())));
  auto* field = qobject_cast<QQuickItem*>(made.get());
  ASSERT_NE(field, nullptr) << component.errorString().toStdString();
  field->setParentItem(window->contentItem());
  field->forceActiveFocus();
  ASSERT_TRUE(waitUntil([&] { return entry("selectAllMenuItem")->isEnabled(); }));
  EXPECT_FALSE(entry("copyMenuItem")->isEnabled()) << "nothing is selected yet";

  QMetaObject::invokeMethod(entry("selectAllMenuItem"), "triggered");
  EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("a draft"));
  ASSERT_TRUE(waitUntil([&] { return entry("cutMenuItem")->isEnabled(); }));
  QMetaObject::invokeMethod(entry("cutMenuItem"), "triggered");
  EXPECT_EQ(field->property("text").toString(), QString());
  ASSERT_TRUE(waitUntil([&] { return entry("undoMenuItem")->isEnabled(); }));
  QMetaObject::invokeMethod(entry("undoMenuItem"), "triggered");
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("a draft"));
  EXPECT_TRUE(field->hasActiveFocus());

  made.reset();
  EXPECT_TRUE(waitUntil([&] { return !entry("selectAllMenuItem")->isEnabled(); }));
}

}  // namespace
}  // namespace vorla::app::window_test
