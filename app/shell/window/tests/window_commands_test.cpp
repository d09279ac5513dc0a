// The menu bar's command set over a presenter, a menu model, a text size, key-window actions and
// a window system of the test's own: which items are enabled at each root step and text size,
// the quick chat's item with and without a key, Find following the key window's published
// action, Back and Refresh falling through to the key window's offers, and Quit freezing the
// reading place before the application ends, also with no window open.
#include "app/shell/window/vorla_commands.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "app/shell/mac_key_window_action.hpp"
#include "app/shell/mac_menu_action.hpp"
#include "app/shell/mac_menu_model.hpp"
#include "app/shell/mac_quick_chat_link.hpp"
#include "app/shell/mac_text_size.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window_system.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "platform/settings/settings_store.hpp"

namespace vorla::app::window_commands_test {
namespace {

using flowcoordinator::FlowNavigationState;
using flowcoordinator::RootState;
using flowcoordinator::RootStep;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// Writes show and hide into the list the test's other callbacks use, so one comparison checks both
// what ran and in which order. The open flag follows the last show or hide, which is what lets a
// toggle alternate between them.
class RecordingQuickChat final : public IMacQuickChat {
 public:
  explicit RecordingQuickChat(std::vector<std::string>& calls) : calls_(calls) {}
  void start() override {}
  bool isOpen() const override { return open; }
  void show() override {
    open = true;
    calls_.push_back("quickChat.show");
  }
  // The callback passed in is dropped without being run, so nothing that waits for the panel to
  // finish hiding would continue in these tests.
  void hide(std::function<void()>) override {
    open = false;
    calls_.push_back("quickChat.hide");
  }
  void beginDrag(std::optional<QPointF>) override {}
  void dragMoved() override {}
  void endDrag() override {}
  bool open = false;

 private:
  // A reference to the fixture's list, not a copy: the list has to outlive this object.
  std::vector<std::string>& calls_;
};

// Wires the commands to real presenter, menu and text size objects, with the quick chat, the
// window system and the callbacks replaced by the test's own. Most callbacks append a word to one
// shared list, so the tests compare the whole sequence. Member order matters here, since later
// members are built from earlier ones.
class VorlaCommandsTest : public ::testing::Test {
 protected:
  VorlaCommandsTest() {
    presenter.setActions({.startNewChat = [this](bool family) { calls.push_back(family ? "newFamilyChat" : "newChat"); },
                          .openFlow = [this](MacWindowDestination d) {
                            // The destination is recorded as its enum number, so the "open 0" and
                            // "open 2" expected below change if the enum is reordered.
                            calls.push_back("open " + std::to_string(static_cast<int>(d)));
                          }});
    presenter.setOpenMainWindow([this] { calls.push_back("showWindow"); });
    // From here the presenter takes its step from the two streams, so a test changes the step by
    // setting the root stream.
    presenter.follow(root.asStateStream(), navigation.asStateStream());
    VorlaCommands::setDelegate({.showSupportEmailAlert = [this] { calls.push_back("supportMail"); },
                                .refreshConversationsIfIdle = [this] { calls.push_back("refreshConversations"); }});
  }
  // The delegate is set on the class, not on one object, and its lambdas capture this fixture.
  // Without the reset they would still point at it after it is destroyed.
  ~VorlaCommandsTest() override { VorlaCommands::setDelegate({}); }

  // Waits until the presenter has taken over the step, since the commands read it there and not
  // from the stream. A failed ASSERT leaves only this helper; the calling test goes on.
  void set(RootStep step) {
    root.set(RootState{.currentStep = step});
    ASSERT_TRUE(waitUntil([&] { return presenter.step() == step; }));
  }

  QTemporaryDir folder;
  platform::MutableStateStream<RootState> root{RootState{}};
  platform::MutableStateStream<FlowNavigationState> navigation{FlowNavigationState{}};
  MacWindowPresenter presenter{nullptr};
  MacMenuModel menu{nullptr};
  // Backed by a file in the temporary folder, so scales set here stay out of the user's own
  // settings. The folder must be declared first, as its path is used here.
  MacTextSize textSize{platform::SettingsStore::openFile(folder.filePath("standard.json").toStdString())};
  FakeWindowSystem windows;
  MacKeyWindowAction flowBack{windows};
  MacKeyWindowAction flowRefresh{windows};
  // Declared before the quick chat, which binds a reference to it while being constructed.
  std::vector<std::string> calls;
  RecordingQuickChat quickChat{calls};
  // Declared last because it is given pointers to the members above; members are destroyed in
  // reverse order, so it goes before what it points to.
  VorlaCommands commands{VorlaCommands::Sources{.presenter = &presenter,
                                                .menu = &menu,
                                                .textSize = &textSize,
                                                .windows = &windows,
                                                .flowBack = &flowBack,
                                                .flowRefresh = &flowRefresh,
                                                .quickChat = &quickChat,
                                                .freeze = [this] { calls.push_back("freeze"); },
                                                .terminate = [this] { calls.push_back("terminate"); }},
                         nullptr};
};

TEST_F(VorlaCommandsTest, EachStepEnablesItsItems) {
  struct Case {
    RootStep step;
    bool ready;  // the Chat menu, the sidebar and Refresh
    bool mainStep;  // Settings…, Connectors…, Agents…, Quick Chat
    bool newChat;
  };
  // The three flags differ by step: login has the app ready but no new chat, settings allows a new
  // chat but is not the main step, and only MAIN turns on all three.
  for (const Case& c : {Case{RootStep::LOADING, false, false, false}, Case{RootStep::ONBOARDING_FLOW, false, false, false},
                        Case{RootStep::LOGIN_FLOW, true, false, false}, Case{RootStep::SETTINGS_FLOW, true, false, true},
                        Case{RootStep::MAIN, true, true, true}}) {
    // The LOADING case is checked on the untouched fixture, before any step is set, so it also
    // covers the state at launch.
    if (c.step != RootStep::LOADING) set(c.step);
    EXPECT_EQ(commands.isAppReady(), c.ready) << static_cast<int>(c.step);
    EXPECT_EQ(commands.isMainStep(), c.mainStep) << static_cast<int>(c.step);
    EXPECT_EQ(commands.canStartNewChat(), c.newChat) << static_cast<int>(c.step);
  }

  // What is chosen anyway where it does not apply does nothing.
  set(RootStep::LOGIN_FLOW);
  // Login is the telling step here: the app counts as ready, yet these three must still be
  // refused.
  commands.newChat();
  commands.openSettings();
  commands.toggleQuickChat();
  EXPECT_TRUE(calls.empty());
  set(RootStep::MAIN);
  commands.newChat();
  commands.newFamilyChat();
  commands.openSettings();
  commands.openAgents();
  // Four commands give eight entries: each does its own action first and then brings up the
  // window.
  EXPECT_EQ(calls, (std::vector<std::string>{"newChat", "showWindow", "newFamilyChat", "showWindow", "open 0",
                                             "showWindow", "open 2", "showWindow"}));
}

TEST_F(VorlaCommandsTest, TheTextSizeItemsStopAtTheirEnds) {
  struct Case {
    double scale;
    bool actualSize;
    bool bigger;
    bool smaller;
  };
  // 1.6 is the upper end and 0.85 the lower, so one direction is off at each; 1.0 turns off only
  // the actual size item, and 1.3 lies between with all three on.
  for (const Case& c : {Case{1.6, true, false, true}, Case{0.85, true, true, false}, Case{1.0, false, true, true},
                        Case{1.3, true, true, true}}) {
    textSize.setScale(c.scale);
    EXPECT_EQ(commands.canActualSize(), c.actualSize) << c.scale;
    EXPECT_EQ(commands.canBigger(), c.bigger) << c.scale;
    EXPECT_EQ(commands.canSmaller(), c.smaller) << c.scale;
  }
  textSize.setScale(1.6);
  // Called although its item is disabled: the scale must stay at 1.6, not grow past the end.
  commands.bigger();
  EXPECT_DOUBLE_EQ(textSize.scale(), 1.6);
  commands.actualSize();
  EXPECT_DOUBLE_EQ(textSize.scale(), 1.0);
}

TEST_F(VorlaCommandsTest, QuickChatTogglesThePanelAlsoWithoutAKey) {
  set(RootStep::MAIN);
  EXPECT_EQ(commands.quickChatTitle(), "Quick Chat");
  EXPECT_EQ(commands.quickChatShortcut(), "");
  commands.toggleQuickChat();
  // The same command hides this time, because the first toggle left the recorder open.
  commands.toggleQuickChat();
  EXPECT_EQ(calls, (std::vector<std::string>{"quickChat.show", "quickChat.hide"}));
  commands.setQuickChatShortcut(QStringLiteral("Alt+Space"));
  EXPECT_EQ(commands.quickChatShortcut(), "Alt+Space");
}

TEST_F(VorlaCommandsTest, QuitFreezesTheReadingPlaceFirstAlsoWithNoWindow) {
  // A precondition: with a window present, the test would not show that freezing works without
  // one.
  ASSERT_EQ(presenter.mainWindow(), nullptr);
  commands.quit();
  // The order is the point: a reading place frozen after terminate could come too late to be kept.
  EXPECT_EQ(calls, (std::vector<std::string>{"freeze", "terminate"}));
  EXPECT_EQ(commands.quitTitle(), "Quit Vorla");
}

TEST_F(VorlaCommandsTest, FindRunsTheKeyWindowsPublishedAction) {
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Shell
Item {
  id: rootItem
  width: 10; height: 10
  property int found: 0
  MacMenuAction { objectName: "find"; name: "find"; onPerformed: rootItem.found += 1 }
})")) << view.errors().toStdString();
  EXPECT_FALSE(commands.canFind());
  // No window is key yet, so this must do nothing. The count of 1 checked further down would be 2
  // if it had reached the loaded item.
  commands.performFind();
  windows.setKeyWindow(view.window());
  EXPECT_TRUE(commands.canFind());
  commands.performFind();
  EXPECT_EQ(view.root()->property("found").toInt(), 1);
  // Another window in front: its own (none) counts.
  QmlView other;
  ASSERT_TRUE(other.loadText("import QtQuick\nItem { width: 10; height: 10 }"));
  windows.setKeyWindow(other.window());
  // The first window still exists with its action, so this fails if the lookup considers any
  // window but the key one.
  EXPECT_FALSE(commands.canFind());
}

TEST_F(VorlaCommandsTest, BackAndRefreshFallThroughToTheKeyWindowsOffers) {
  set(RootStep::MAIN);
  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Shell
Item {
  id: rootItem
  width: 10; height: 10
  property string ran: ""
  MacKeyWindowActionReader { objectName: "back"; action: () => { rootItem.ran += "back;" } }
  MacKeyWindowActionReader { objectName: "refresh"; action: () => { rootItem.ran += "refresh;" } }
})")) << view.errors().toStdString();
  windows.setKeyWindow(view.window());
  // Nothing offered: Back is disabled; Refresh still refreshes the chat list.
  EXPECT_FALSE(commands.canGoBack());
  // Leaves no trace in the list: unlike Refresh, Back has nothing to do when no window offers it.
  commands.back();
  commands.refresh();
  EXPECT_EQ(calls, std::vector<std::string>{"refreshConversations"});

  auto* back = qobject_cast<MacKeyWindowActionReader*>(platform::uitest::findItem(view.root(), "back"));
  auto* refresh = qobject_cast<MacKeyWindowActionReader*>(platform::uitest::findItem(view.root(), "refresh"));
  ASSERT_TRUE(back && refresh);
  // The readers have had their actions since loading, but offer nothing to the commands until they
  // are attached here.
  back->setCommand(&flowBack);
  refresh->setCommand(&flowRefresh);
  // Waits for both offers to be available before running them, rather than assuming they are as
  // soon as the commands are set.
  ASSERT_TRUE(waitUntil([&] { return commands.canGoBack() && flowRefresh.isAvailable(); }));
  commands.back();
  commands.refresh();
  EXPECT_EQ(view.root()->property("ran").toString(), "back;refresh;");
  // The second entry shows that Refresh does both: it runs the window's own action and still
  // refreshes the chat list.
  EXPECT_EQ(calls, (std::vector<std::string>{"refreshConversations", "refreshConversations"}));
}

TEST_F(VorlaCommandsTest, TheSidebarItemNamesWhatItWillDoAndHelpOpensTheSupportMail) {
  set(RootStep::MAIN);
  EXPECT_EQ(commands.sidebarTitle(), "Hide Sidebar");
  menu.setSidebarCollapsed(true);
  EXPECT_EQ(commands.sidebarTitle(), "Show Sidebar");
  commands.showHelp();
  commands.showMainWindow();
  // The two take different routes into the list: help through the class-wide delegate, the window
  // through the presenter's callback.
  EXPECT_EQ(calls, (std::vector<std::string>{"supportMail", "showWindow"}));
  EXPECT_EQ(commands.appNameText(), "Vorla");
}

}  // namespace
}  // namespace vorla::app::window_commands_test
