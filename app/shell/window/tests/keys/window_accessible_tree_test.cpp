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

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/quick/menu_keys.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::window_accessible_tree_test {
namespace {

using chat_window_fixture::rootStates;
using chat_window_fixture::shared;
using chat_window_fixture::windowChat;
using flowcoordinator::RootStep;
using platform::uitest::shownItem;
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

// No shown control lies over another of its role and name: a reader would meet the one thing a
// person sees twice (a copy under it, or a control that speaks for the one it lies over).
void expectNoControlOverItsTwin(const std::vector<Node>& nodes) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    QAccessibleInterface* face = nodes[i].face;
    if (!isControl(face->role()) || face->rect().isEmpty()) continue;
    for (std::size_t j = i + 1; j < nodes.size(); ++j) {
      QAccessibleInterface* other = nodes[j].face;
      EXPECT_FALSE(other->role() == face->role() && other->text(QAccessible::Name) == face->text(QAccessible::Name) &&
                   other->rect() == face->rect())
          << spoken(face) << " and " << spoken(other) << " lie one over the other";
    }
  }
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
    expectNoControlOverItsTwin(nodes);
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

// A message sent from the home's bar opens its conversation's card; its reply makes a note, whose
// sticky comes on the home under the card; the note changes as Escape closes the card. A reader
// meets the sticky as one object, hears of it no more than once each thing it is told (its coming,
// its new name), never as focused, and the keyboard goes back to the home's bar it was in. (The
// sticky's button and its cell's focus over it were two objects of the note's name, each told.)
TEST_F(WindowAccessibleTreeTest, TheHomeWithANoteItsCardsReplyMadeAsTheCardCloses) {
  platform::uitest::ScreenReader reader;
  openWithTheKeyboardInTheHomeBar();
  if (HasFatalFailure()) return;
  const std::size_t sentBefore = shared().chatRepo->sent().size();
  typeAsAPerson("Dinner with Sam Friday at 7");
  press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return shared().chatRepo->sent().size() > sentBefore && composerHoldsKeyboard("homeChat"); },
                        std::chrono::seconds(10)))
      << describe() << "; the focus is on " << focusPath();
  settle();
  reader.clear();
  using sharedviewmodel::testing::noteRecord;
  using sharedviewmodel::testing::readyNotes;
  shared().noteRepo->notesState.set(readyNotes({noteRecord("p", "n1", 1, note::NoteState::HELD, "Dinner with Sam")}, false));
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* sticky = item("feedSticky");
    return sticky != nullptr && sticky->width() > 0;
  })) << describe();
  settle();
  press(Qt::Key_Escape);
  shared().noteRepo->notesState.set(
      readyNotes({noteRecord("p", "n1", 2, note::NoteState::HELD, "Dinner with Sam at Luigi's")}, false));
  ASSERT_TRUE(waitUntil([&] { return item("homeChatCard") == nullptr; }, std::chrono::seconds(10))) << describe();
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* sticky = item("feedSticky");
    return sticky != nullptr && QAccessible::queryAccessibleInterface(sticky)->text(QAccessible::Name).contains("Luigi");
  })) << describe() << "; the sticky is named "
      << QAccessible::queryAccessibleInterface(item("feedSticky"))->text(QAccessible::Name).toStdString();
  settle();
  EXPECT_TRUE(homeBarHasKeyboard()) << "the focus is on " << focusPath();

  const auto ofTheNote = [](const QString& name) { return name.startsWith(QLatin1String("Dinner with Sam")); };
  std::vector<QAccessibleInterface*> named;
  for (const Node& node : shownTree(window())) {
    if (ofTheNote(node.face->text(QAccessible::Name))) named.push_back(node.face);
  }
  EXPECT_EQ(named.size(), 1U) << [&] {
    std::string out = "objects of the note's name:";
    for (QAccessibleInterface* face : named) out += " " + spoken(face);
    return out;
  }();
  for (QAccessibleInterface* face : named) {
    EXPECT_EQ(face->role(), QAccessible::Button) << spoken(face);
    EXPECT_EQ(face->object(), shownItem(item("noteStickyCell:p/n1"), QStringLiteral("stickyKeyFocus")))
        << "read as other than the sticky's keyboard focus: " << spoken(face);
  }

  std::string heard;
  std::vector<std::pair<QAccessible::Event, QString>> toldOfIt;
  QObject* told = nullptr;
  for (const platform::uitest::Told& one : reader.told()) {
    heard += "  " + platform::uitest::describe(one) + "\n";
    // (A move of its place on the screen is no news a reader speaks.)
    if (!one.shown || !ofTheNote(one.spoken.name) || one.type == QAccessible::LocationChanged) continue;
    EXPECT_NE(one.type, QAccessible::Focus) << "the sticky was told as focused: " << platform::uitest::describe(one);
    if (told == nullptr) told = one.object.data();
    EXPECT_EQ(one.object.data(), told) << "told of a second object: " << platform::uitest::describe(one);
    const std::pair<QAccessible::Event, QString> what{one.type, one.spoken.name};
    EXPECT_EQ(std::count(toldOfIt.begin(), toldOfIt.end(), what), 0) << "told again: " << platform::uitest::describe(one);
    toldOfIt.push_back(what);
  }
  EXPECT_FALSE(toldOfIt.empty()) << "nothing was told of the note's sticky";
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
    EXPECT_FALSE(ofTheNote(move.focused.name)) << "heard " << platform::uitest::describe(move);
  }
  if (HasFailure()) std::cout << "told:\n" << heard;
  expectNoControlOverItsTwin(shownTree(window()));
}

// The menu bar's titles with a reader listening from before the window is made (a reader running
// as the session starts) and from after: each title is a menu item of the bar named by its plain
// title, one element, which opens its menu when a reader presses it. F10 from the home's composer,
// then Right, Right and Left along the bar: the reader hears each menu's first entry within the
// menu named by its title, nothing else between (not the composer under the menus), and of
// nothing but the bar itself as a menu bar. (Qt read every title as a menu bar of its own.)
struct ReaderStart {
  const char* name;
  bool beforeTheWindow;
};

class MenuBarTitlesHeardTest : public WindowAccessibleTreeTest, public ::testing::WithParamInterface<ReaderStart> {
 protected:
  // The menu of the bar whose entry holds the keyboard, its title, or "" when none does.
  QString menuWithTheKeyboard() const {
    QObject* menu = platform::MenuKeys::menuHolding(focused());
    for (const BarMenu& each : barMenus()) {
      if (menu != nullptr && each.menu == menu && focused()->inherits("QQuickMenuItem")) return each.name;
    }
    return {};
  }
  // The name of the menu whose entry `move` heard, as a reader hears it around the entry; "" for
  // none. No holder of the entry is a menu bar.
  static QString menuOfTheEntry(const platform::uitest::FocusMove& move) {
    QAccessibleInterface* face = move.object ? QAccessible::queryAccessibleInterface(move.object.data()) : nullptr;
    for (QAccessibleInterface* at = face != nullptr ? face->parent() : nullptr; at != nullptr; at = at->parent()) {
      if (at->role() == QAccessible::MenuBar) return QStringLiteral("(a menu bar)");
      if (at->role() == QAccessible::PopupMenu) return at->text(QAccessible::Name);
    }
    return {};
  }
  static std::string heard(const platform::uitest::ScreenReader& reader) {
    std::string out;
    for (const platform::uitest::FocusMove& move : reader.focusMoves()) out += "  " + platform::uitest::describe(move) + "\n";
    return out;
  }
};

TEST_P(MenuBarTitlesHeardTest, EachTitleIsAMenuItemOfTheBarAndItsMenuOpenedByKeysIsHeardAsThatMenu) {
  std::optional<platform::uitest::ScreenReader> reader;
  if (GetParam().beforeTheWindow) reader.emplace();
  openWithTheKeyboardInTheHomeBar();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return barMenus().size() == 7; })) << "the bar has no Chat menu";
  if (!reader) reader.emplace();
  settle();

  QObject* bar = menuBar();
  const std::vector<BarMenu> menus = barMenus();
  for (const BarMenu& menu : menus) {
    SCOPED_TRACE(menu.name.toStdString());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu.title);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::MenuItem) << spoken(face);
    EXPECT_EQ(face->text(QAccessible::Name), menu.name);
    EXPECT_EQ(face->childCount(), 0);
    EXPECT_FALSE(face->state().invisible);
    QAccessibleInterface* holder = face->parent();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->object(), bar) << "held by " << spoken(holder);
    EXPECT_EQ(holder->role(), QAccessible::MenuBar);
    EXPECT_GE(holder->indexOfChild(face), 0) << "its bar does not hold it";
  }
  checkTheTree();

  // Pressed by a reader, a title opens its menu.
  const BarMenu help = barMenu(QStringLiteral("Help"));
  QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(help.title)->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(waitUntil([&] { return help.menu->property("opened").toBool(); })) << "pressed, Help opened nothing";
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !help.menu->property("visible").toBool() && homeBarHasKeyboard(); }))
      << "the focus is on " << focusPath();
  settle();

  // A person's pace: each key once the reader heard where the last one went.
  reader->clear();
  const std::vector<std::pair<Qt::Key, QString>> walk{
      {Qt::Key_F10, "Vorla"}, {Qt::Key_Right, "Chat"}, {Qt::Key_Right, "File"}, {Qt::Key_Left, "Chat"}};
  std::vector<std::string> heardIn;
  for (const auto& [key, name] : walk) {
    const std::size_t before = reader->focusMoves().size();
    press(key);
    EXPECT_TRUE(waitUntil([&, name = name] {
      return menuWithTheKeyboard() == name && reader->focusMoves().size() > before &&
             menuOfTheEntry(reader->focusMoves().back()) == name;
    })) << name.toStdString() << " was not heard; the focus is on " << focusPath() << "; heard:\n"
        << heard(*reader);
    for (std::size_t i = before; i < reader->focusMoves().size(); ++i) {
      const platform::uitest::FocusMove& move = reader->focusMoves()[i];
      EXPECT_TRUE(move.object && move.object->inherits("QQuickMenuItem") && platform::uitest::landsOnANamedControl(move))
          << "heard " << platform::uitest::describe(move) << ", no menu's entry";
      const std::string menu = menuOfTheEntry(move).toStdString();
      if (heardIn.empty() || heardIn.back() != menu) heardIn.push_back(menu);
    }
  }
  settle();
  // Nothing after the last menu's entry.
  EXPECT_EQ(reader->focusMoves().empty() ? "" : menuOfTheEntry(reader->focusMoves().back()).toStdString(), "Chat");
  EXPECT_EQ(heardIn, (std::vector<std::string>{"Vorla", "Chat", "File", "Chat"})) << "heard:\n" << heard(*reader);
  for (const platform::uitest::Told& told : reader->told()) {
    if (told.spoken.role == QAccessible::MenuBar) EXPECT_EQ(told.object.data(), bar) << "told " << platform::uitest::describe(told);
  }
  for (const platform::uitest::Met& met : reader->met()) {
    if (met.spoken.role == QAccessible::MenuBar) EXPECT_EQ(met.object.data(), bar) << "met " << platform::uitest::describe(met);
  }
  press(Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return homeBarHasKeyboard(); })) << "the focus is on " << focusPath();
}

INSTANTIATE_TEST_SUITE_P(Readers, MenuBarTitlesHeardTest,
                         ::testing::Values(ReaderStart{"ListeningBeforeTheWindowIsMade", true},
                                           ReaderStart{"ListeningOnceItIsMade", false}),
                         [](const ::testing::TestParamInfo<ReaderStart>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::window_accessible_tree_test
