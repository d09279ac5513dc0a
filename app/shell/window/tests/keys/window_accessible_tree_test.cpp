// What a screen reader reads of the real main window: its accessible tree walked from the window
// (Qt's QAccessible interfaces, as the desktop's accessibility bus serves them) on the home, with
// a conversation's card open and with the Settings sheet. Every shown control has a name; none is
// nested in a control of the same role and name, nor holds a text of its own name (either would
// be announced twice); the menu bar's titles are menus of the bar, not bars of their own; the
// sidebar's conversations are list items named by their titles. The window is the chat window
// fixture's.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::window_accessible_tree_test {
namespace {

using chat_window_fixture::rootStates;
using chat_window_fixture::shared;
using chat_window_fixture::windowChat;
using flowcoordinator::RootStep;
using platform::uitest::waitUntil;

bool isControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
      return true;
    default:
      return false;
  }
}

std::string spoken(QAccessibleInterface* face) {
  std::string out = "role " + std::to_string(face->role()) + " \"" + face->text(QAccessible::Name).toStdString() + "\"";
  if (QObject* object = face->object(); object != nullptr && !object->objectName().isEmpty())
    out += " (" + object->objectName().toStdString() + ")";
  return out;
}

// The window's accessible objects, each with the chain of objects that hold it, the shown ones.
struct Node {
  QAccessibleInterface* face = nullptr;
  std::vector<QAccessibleInterface*> holders;  // from the window down
};
std::vector<Node> shownTree(QQuickWindow* window) {
  std::vector<Node> nodes;
  std::function<void(QAccessibleInterface*, std::vector<QAccessibleInterface*>)> walk =
      [&](QAccessibleInterface* face, std::vector<QAccessibleInterface*> holders) {
        if (face == nullptr || !face->isValid() || face->state().invisible) return;
        nodes.push_back({face, holders});
        holders.push_back(face);
        for (int i = 0; i < face->childCount(); ++i) walk(face->child(i), holders);
      };
  walk(QAccessible::queryAccessibleInterface(window), {});
  return nodes;
}

class WindowAccessibleTreeTest : public chat_window_fixture::ChatWindowTest {
 protected:
  void SetUp() override {
    ChatWindowTest::SetUp();
    MacWindowPresenter::shared().setActions({.openFlow = [](MacWindowDestination) {
      flowcoordinator::RootState state;
      state.currentStep = RootStep::SETTINGS_FLOW;
      rootStates().set(state);
    }});
  }
  void TearDown() override {
    MacWindowPresenter::shared().setActions({});
    ChatWindowTest::TearDown();
  }

  void startOnTheHome() {
    openOnANewChatAtHome();
    if (HasFatalFailure()) return;
    settle();
  }

  void checkTheTree() {
    const std::vector<Node> nodes = shownTree(window());
    ASSERT_GT(nodes.size(), 10u);
    int chatRows = 0;
    for (const Node& node : nodes) {
      QAccessibleInterface* face = node.face;
      const QAccessible::Role role = face->role();
      const QString name = face->text(QAccessible::Name);
      SCOPED_TRACE(spoken(face));
      if (isControl(role)) { EXPECT_FALSE(name.trimmed().isEmpty()) << "a shown control without a name"; }
      for (QAccessibleInterface* holder : node.holders) {
        const QString holderName = holder->text(QAccessible::Name);
        if (!isControl(holder->role()) || holderName.isEmpty()) continue;
        EXPECT_FALSE(holder->role() == role && holderName == name) << "nested in " << spoken(holder) << " of its own role and name";
        EXPECT_FALSE(role == QAccessible::StaticText && name == holderName) << "a text of the name of " << spoken(holder);
      }
      if (role == QAccessible::MenuBar) {
        for (QAccessibleInterface* holder : node.holders)
          EXPECT_NE(holder->role(), QAccessible::MenuBar) << "a menu title read as a menu bar";
      }
      if (face->object() != nullptr && face->object()->objectName() == QLatin1String("sidebarChatRow")) {
        ++chatRows;
        EXPECT_EQ(role, QAccessible::ListItem);
        EXPECT_TRUE(name == "Trip" || name == "Budget" || name == "Garden") << "a conversation's row not named by its title";
      }
    }
    EXPECT_EQ(chatRows, 3) << "the sidebar's conversations are not all read";
  }
};

TEST_F(WindowAccessibleTreeTest, TheHome) {
  startOnTheHome();
  if (HasFatalFailure()) return;
  checkTheTree();
}

TEST_F(WindowAccessibleTreeTest, AConversationsCard) {
  startOnTheHome();
  if (HasFatalFailure()) return;
  platform::uitest::click(rows()[0]);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
  settle();
  checkTheTree();
}

TEST_F(WindowAccessibleTreeTest, TheSettingsSheet) {
  startOnTheHome();
  if (HasFatalFailure()) return;
  auto* action = window()->findChild<QObject*>(QStringLiteral("settingsMenuItem"));
  ASSERT_NE(action, nullptr);
  QMetaObject::invokeMethod(action, "triggered");
  ASSERT_TRUE(waitUntil([&] { return !platform::openPopupLayers(window()).empty(); }, std::chrono::seconds(5)));
  settle();
  checkTheTree();
}

}  // namespace
}  // namespace vorla::app::window_accessible_tree_test
