// The real main window's menu bar (MacMainWindow.qml over MacRootView, at the main step with the
// app ready), driven as a person would, with the pointer moved onto a title before each click:
// - every menu of the bar, opened by a click on its title (and Edit's "Find" from its entry), is
//   as wide as its widest entry: no entry's drawn title is cut, each keyed entry shows its key
//   after its title inside the menu, also when the menu opens again after an entry's key
//   changed; no menu's entries are drawn before it first opens;
// - under every alert and sheet of the window and of the quick chat's panel, Alt with a title's
//   letter and F10 type nothing into the layer's field and open nothing, and no title shows its
//   letter underlined;
// - however a menu closed (Escape, a click elsewhere or on its title, an entry chosen with the
//   pointer or with the keys, the keys moving to the next menu), one click on its title or on
//   another opens that menu, and a title is highlighted only while its menu is open; while a
//   menu is open, the pointer moving onto another title opens that one.
// With VORLA_WINDOW_SHOTS set to a folder, each menu is also written there open, light and dark.
// The window is the chat window fixture's (its sidebar lists three chats); its presenter, root
// view model and shared objects are made once and kept, as the application's are.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/mac_text_size.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window/main_window.hpp"
#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "app/shell/quickchat/mac_quick_chat_panel.hpp"
#include "app/shell/window/tests/keys/alerts_and_sheets.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/color_scheme.hpp"
#include "platform/qt/quick/environment_values.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::window_menu_bar_test {
namespace {

using platform::uitest::shownItem;
using platform::uitest::waitUntil;

class WindowMenuBarTest : public chat_window_fixture::ChatWindowTest {
 protected:
  using BarMenu = ChatWindowTest::BarMenu;
  void SetUp() override {
    useHoverEffects();
    ChatWindowTest::SetUp();
  }
  void TearDown() override {
    ChatWindowTest::TearDown();
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme,
                                            static_cast<int>(platform::ColorScheme::Light));
  }

  // The window open on the main content, the app ready (the bar has its "Chat" menu), the
  // window the focus window and the pointer resting in its content, away from the bar.
  QQuickWindow* openOnMain() {
    QQuickWindow* window = startOnMain();
    if (window == nullptr) return nullptr;
    if (!waitUntil([&] { return barMenus().size() == 7; })) ADD_FAILURE() << "the bar has no Chat menu";
    QTest::mouseMove(window, restingPoint());
    return window;
  }
  // The pointer moved away from the bar into the window's content, then Escape.
  void leaveWithEscape() {
    QTest::mouseMove(window(), restingPoint());
    QTest::keyClick(window(), Qt::Key_Escape);
  }
  static bool isOpen(QObject* menu) { return menu != nullptr && menu->property("opened").toBool(); }
  static bool isClosed(QObject* menu) { return menu != nullptr && !menu->property("visible").toBool(); }
  // Whether the title is drawn highlighted: its background shows.
  static bool isLit(const BarMenu& menu) {
    auto* background = menu.title->property("background").value<QQuickItem*>();
    return background != nullptr && background->isVisible();
  }
  // The titles drawn highlighted and the menus open, as "View" or "none", for a failure's message.
  std::string barState() const {
    std::string lit;
    std::string open;
    for (const BarMenu& menu : barMenus()) {
      if (isLit(menu)) lit += " " + menu.name.toStdString();
      if (!isClosed(menu.menu)) open += " " + menu.name.toStdString();
    }
    return "lit:" + (lit.empty() ? std::string(" none") : lit) + ", open:" + (open.empty() ? std::string(" none") : open);
  }
  // Only `name`'s menu is open and only its title is highlighted.
  bool onlyOpen(const QString& name) const {
    for (const BarMenu& menu : barMenus()) {
      const bool expected = menu.name == name;
      if (isLit(menu) != expected || isOpen(menu.menu) != expected || isClosed(menu.menu) == expected) return false;
    }
    return true;
  }
  bool noneOpen() const { return onlyOpen(QString()); }
  static void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(200)); }

  // With VORLA_WINDOW_SHOTS set, each menu of the bar opened by a click on its title and written
  // there, light and dark (a menu takes the scheme as it opens).
  void shootEveryMenu() {
    const QString folder = qEnvironmentVariable("VORLA_WINDOW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    for (const auto scheme : {platform::ColorScheme::Light, platform::ColorScheme::Dark}) {
      platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme, static_cast<int>(scheme));
      settle();
      for (const BarMenu& menu : barMenus()) {
        pointAndClick(menu.title);
        EXPECT_TRUE(waitUntil([&] { return isOpen(menu.menu); })) << barState();
        settle();
        const QString path = folder + "/menu-" + menu.name +
                             (scheme == platform::ColorScheme::Dark ? "-dark.png" : "-light.png");
        EXPECT_TRUE(platform::uitest::saveWindowPng(window(), path));
        leaveWithEscape();
        EXPECT_TRUE(waitUntil([&] { return isClosed(menu.menu); })) << barState();
      }
    }
    platform::EnvironmentValues::setDefault(platform::EnvironmentKey::ColorScheme,
                                            static_cast<int>(platform::ColorScheme::Light));
  }
};

// Each shown entry of the open `menu` lies whole in it: the entry is given the width it asks
// for, its drawn title is its full title, uncut, and a keyed entry shows its key after the title,
// inside the menu. Adds the keyed entries' titles to `keyed`.
void expectEntriesWhole(QObject* menu, const QString& menuName, std::set<QString>& keyed) {
  auto* popupContent = menu->property("contentItem").value<QQuickItem*>();
  if (popupContent == nullptr) {
    ADD_FAILURE() << menuName.toStdString() << " has no list";
    return;
  }
  const QRectF menuBox = popupContent->mapRectToScene(popupContent->boundingRect());
  const int count = menu->property("count").toInt();
  for (int i = 0; i < count; ++i) {
    QQuickItem* entry = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
    if (entry == nullptr || !entry->isVisible() || entry->height() <= 0 || !entry->inherits("QQuickMenuItem")) continue;
    const QString text = entry->property("text").toString();
    SCOPED_TRACE((menuName + " › " + text).toStdString());
    EXPECT_GE(entry->width() + 0.5, entry->implicitWidth()) << "the entry is narrower than it asks";
    const QString keys = entry->property("keys").toString();
    auto* title = entry->findChild<QQuickItem*>(QStringLiteral("menuEntryTitle"));
    if (title == nullptr) {
      // An entry of the style's own (a submenu's): it is given its width, checked above.
      EXPECT_TRUE(keys.isEmpty());
      continue;
    }
    EXPECT_EQ(title->property("text").toString(), text);
    EXPECT_FALSE(title->property("truncated").toBool()) << "the title is cut to " << title->width() << " of "
                                                        << title->implicitWidth();
    if (keys.isEmpty()) continue;
    keyed.insert(text);
    auto* key = entry->findChild<QQuickItem*>(QStringLiteral("menuEntryKey"));
    if (key == nullptr) {
      ADD_FAILURE() << "a keyed entry without its key";
      continue;
    }
    EXPECT_FALSE(key->property("text").toString().isEmpty());
    EXPECT_TRUE(key->isVisible());
    const QRectF keyBox = key->mapRectToScene(QRectF(0, 0, key->implicitWidth(), key->height()));
    const QRectF titleBox = title->mapRectToScene(QRectF(0, 0, title->implicitWidth(), title->height()));
    EXPECT_GT(keyBox.left(), titleBox.right()) << "the key follows the whole title";
    EXPECT_LE(keyBox.right(), menuBox.right() + 0.5) << "the key lies inside the menu";
  }
}

// Every menu of the bar, opened by a click on its title, draws each of its entries whole; so does
// Edit's "Find" submenu, opened from its entry; so does File again after its quick chat entry got
// a long key. No menu's entries are drawn before it first opens.
TEST_F(WindowMenuBarTest, EveryMenuIsAsWideAsItsWidestEntryWithEachKeyShown) {
  QQuickWindow* window = openOnMain();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->findChild<QQuickItem*>(QStringLiteral("menuEntryTitle")), nullptr)
      << "an entry was drawn before its menu opened";

  const std::vector<BarMenu> menus = barMenus();
  QStringList names;
  for (const BarMenu& menu : menus) names << menu.name;
  ASSERT_EQ(names, (QStringList{"Vorla", "Chat", "File", "Edit", "View", "Window", "Help"}));
  std::set<QString> keyed;
  for (const BarMenu& menu : menus) {
    SCOPED_TRACE(menu.name.toStdString());
    pointAndClick(menu.title);
    ASSERT_TRUE(waitUntil([&] { return isOpen(menu.menu); })) << barState();
    settle();
    expectEntriesWhole(menu.menu, menu.name, keyed);
    if (menu.name == "Edit") {
      // "Find", the entry that opens the submenu.
      QQuickItem* findTitle = nullptr;
      QObject* find = nullptr;
      for (int i = 0; i < menu.menu->property("count").toInt(); ++i) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu.menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        if (entry != nullptr && entry->property("subMenu").value<QObject*>() != nullptr) {
          findTitle = entry;
          find = entry->property("subMenu").value<QObject*>();
        }
      }
      ASSERT_NE(findTitle, nullptr);
      EXPECT_EQ(find->property("title").toString(), QStringLiteral("Find"));
      // The pointer resting on "Find" opens the submenu (a moment later: the entry's own wait).
      QTest::mouseMove(window, findTitle->mapToScene(findTitle->boundingRect().center()).toPoint());
      ASSERT_TRUE(waitUntil([&] { return isOpen(find); }));
      settle();
      expectEntriesWhole(find, QStringLiteral("Find"), keyed);
      // The pointer on to the submenu's entry, then Escape closes the submenu.
      auto* findEntry = window->findChild<QQuickItem*>(QStringLiteral("findMenuItem"));
      ASSERT_NE(findEntry, nullptr);
      QTest::mouseMove(window, findEntry->mapToScene(findEntry->boundingRect().center()).toPoint());
      QTest::keyClick(window, Qt::Key_Escape);
      ASSERT_TRUE(waitUntil([&] { return isClosed(find); })) << barState();
    }
    leaveWithEscape();
    ASSERT_TRUE(waitUntil([&] { return isClosed(menu.menu); })) << barState();
  }
  // Every keyed entry of the window's menus, the quick chat's with its first key (Alt+Space).
  const std::set<QString> everyKeyed{"Settings…", "Quit Vorla",   "Stop Reply", "Delete Chat…", "Attach Files…",
                                     "New Chat",  "New Family Chat", "Quick Chat", "Find…",     "Hide Sidebar",
                                     "Back",      "Refresh",       "Actual Size", "Bigger",     "Smaller",
                                     "Undo",      "Redo",          "Cut",         "Copy",       "Paste",
                                     "Select All", "Minimize",     "Close"};
  EXPECT_EQ(keyed, everyKeyed);

  // A later opening follows a changed key.
  QObject* commands = window->findChild<QObject*>(QStringLiteral("vorlaCommands"));
  ASSERT_NE(commands, nullptr);
  ASSERT_TRUE(commands->setProperty("quickChatShortcut", QStringLiteral("Ctrl+Alt+Shift+Meta+Space")));
  const BarMenu file = barMenu(QStringLiteral("File"));
  pointAndClick(file.title);
  ASSERT_TRUE(waitUntil([&] { return isOpen(file.menu); })) << barState();
  settle();
  std::set<QString> fileKeyed;
  expectEntriesWhole(file.menu, file.name, fileKeyed);
  EXPECT_EQ(fileKeyed, (std::set<QString>{"New Chat", "New Family Chat", "Quick Chat"}));
  leaveWithEscape();
  EXPECT_TRUE(waitUntil([&] { return isClosed(file.menu); }));
  shootEveryMenu();
}

// However a menu closed, one click on its title or on another's opens that menu, and only the
// open menu's title is highlighted: at once after the close no title is.
TEST_F(WindowMenuBarTest, OneClickOpensAMenuWhateverClosedTheLastOne) {
  QQuickWindow* window = openOnMain();
  ASSERT_NE(window, nullptr);
  enum class Close { Escape, ClickElsewhere, ClickOnItsTitle, EntryClicked, EntryByKeys, KeyToNextMenu };
  struct Case {
    const char* name;
    Close close;
  };
  const BarMenu view = barMenu(QStringLiteral("View"));
  const BarMenu help = barMenu(QStringLiteral("Help"));
  for (const Case& c : {Case{"Escape", Close::Escape}, Case{"a click elsewhere", Close::ClickElsewhere},
                        Case{"a click on its title", Close::ClickOnItsTitle}, Case{"an entry clicked", Close::EntryClicked},
                        Case{"an entry chosen with the keys", Close::EntryByKeys},
                        Case{"Right to the next menu, then Escape", Close::KeyToNextMenu}}) {
    for (const BarMenu& next : {help, view}) {
      SCOPED_TRACE(std::string("closed by ") + c.name + ", then a click on " + next.name.toStdString());
      // Help holds one harmless entry to choose ("Vorla Help": no delegate here, it does nothing).
      pointAndClick(help.title);
      ASSERT_TRUE(waitUntil([&] { return onlyOpen(help.name); })) << barState();
      switch (c.close) {
        case Close::Escape:
          QTest::keyClick(window, Qt::Key_Escape);
          break;
        case Close::ClickElsewhere:
          QTest::mouseMove(window, restingPoint());
          QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, restingPoint());
          break;
        case Close::ClickOnItsTitle:
          pointAndClick(help.title);
          break;
        case Close::EntryClicked: {
          auto* entry = window->findChild<QQuickItem*>(QStringLiteral("helpMenuItem"));
          ASSERT_NE(entry, nullptr);
          ASSERT_TRUE(waitUntil([&] { return entry->isVisible() && entry->width() > 0; }));
          pointAndClick(entry);
          break;
        }
        case Close::EntryByKeys:
          // The pointer back on the title, the keyboard walks to the entry and chooses it.
          QTest::mouseMove(window, help.title->mapToScene(help.title->boundingRect().center()).toPoint());
          QTest::keyClick(window, Qt::Key_Down);
          QTest::keyClick(window, Qt::Key_Return);
          break;
        case Close::KeyToNextMenu: {
          // Help is the last menu: Right goes round to the first, the application menu.
          const BarMenu first = barMenus().front();
          QTest::keyClick(window, Qt::Key_Right);
          ASSERT_TRUE(waitUntil([&] { return onlyOpen(first.name); })) << barState();
          QTest::keyClick(window, Qt::Key_Escape);
          break;
        }
      }
      EXPECT_TRUE(waitUntil([&] { return noneOpen(); })) << barState();
      settle();
      EXPECT_TRUE(noneOpen()) << "a title is still highlighted: " << barState();

      pointAndClick(next.title);
      EXPECT_TRUE(waitUntil([&] { return onlyOpen(next.name); })) << "one click opened nothing: " << barState();
      settle();
      EXPECT_TRUE(onlyOpen(next.name)) << barState();
      // Closed again with Escape, the pointer moved away.
      QTest::keyClick(window, Qt::Key_Escape);
      QTest::mouseMove(window, restingPoint());
      ASSERT_TRUE(waitUntil([&] { return noneOpen(); })) << barState();
    }
  }

  // While a menu is open, the pointer moving onto another title opens that one instead.
  pointAndClick(help.title);
  ASSERT_TRUE(waitUntil([&] { return onlyOpen(help.name); })) << barState();
  QTest::mouseMove(window, view.title->mapToScene(view.title->boundingRect().center()).toPoint());
  EXPECT_TRUE(waitUntil([&] { return onlyOpen(view.name); })) << barState();
  leaveWithEscape();
  EXPECT_TRUE(waitUntil([&] { return noneOpen(); })) << barState();
}

// From the home's composer and from the sidebar's search, Alt with each title's letter opens that
// menu alone and types nothing into the field; while Alt is held each title's letter is drawn
// underlined, and not once it is let go. F10 opens the first menu and closes it again, and closes
// any other menu of the bar that is open.
TEST_F(WindowMenuBarTest, AltWithATitlesLetterOrF10OpensItsMenuAndTypesNothing) {
  QQuickWindow* window = openOnMain();
  ASSERT_NE(window, nullptr);
  auto titleText = [&](const QString& name) {
    auto* text = barMenu(name).title->property("contentItem").value<QQuickItem*>();
    return text == nullptr ? QString() : text->property("text").toString();
  };
  struct Field {
    const char* name;
    std::function<QQuickItem*()> field;
  };
  const std::vector<Field> fields{
      {"the home's composer", [&] { return homeBarField(); }},
      {"the sidebar's search", [&] { return item("macSearchFieldText"); }},
  };
  const std::vector<std::pair<Qt::Key, QString>> letters{
      {Qt::Key_O, "Vorla"}, {Qt::Key_C, "Chat"},   {Qt::Key_F, "File"}, {Qt::Key_E, "Edit"},
      {Qt::Key_V, "View"},  {Qt::Key_W, "Window"}, {Qt::Key_H, "Help"}};
  for (const Field& at : fields) {
    SCOPED_TRACE(at.name);
    QQuickItem* field = at.field();
    ASSERT_NE(field, nullptr);
    platform::uitest::click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << focusPath();
    type("ab");
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == QStringLiteral("ab"); }));
    for (const auto& [key, name] : letters) {
      SCOPED_TRACE(name.toStdString());
      QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
      EXPECT_TRUE(waitUntil([&] { return titleText(name).contains(QStringLiteral("<u>")); }))
          << "no letter drawn underlined while Alt is held: " << titleText(name).toStdString();
      QTest::keyClick(window, key, Qt::AltModifier);
      EXPECT_TRUE(waitUntil([&] { return onlyOpen(name); })) << barState();
      QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);
      EXPECT_TRUE(waitUntil([&] { return !titleText(name).contains(QStringLiteral("<u>")); }))
          << titleText(name).toStdString();
      QTest::keyClick(window, Qt::Key_Escape);
      ASSERT_TRUE(waitUntil([&] { return noneOpen(); })) << barState();
      EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << focusPath();
      EXPECT_EQ(field->property("text").toString(), QStringLiteral("ab")) << "the letter was typed into the field";
    }
    // F10: the first menu, then closed again.
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_TRUE(waitUntil([&] { return onlyOpen(QStringLiteral("Vorla")); })) << barState();
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_TRUE(waitUntil([&] { return noneOpen(); })) << barState();
    EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << focusPath();
    // F10 on another menu of the bar (the last, by Left from the first) closes that one too.
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_TRUE(waitUntil([&] { return onlyOpen(QStringLiteral("Vorla")); })) << barState();
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_TRUE(waitUntil([&] { return onlyOpen(QStringLiteral("Help")); })) << barState();
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_TRUE(waitUntil([&] { return noneOpen(); })) << barState();
    EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << focusPath();
    // The field emptied for the next.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString().isEmpty(); }));
  }
  // A title reads as its plain name.
  EXPECT_EQ(barMenu(QStringLiteral("File")).title->property("text").toString(), QStringLiteral("&File"));
  EXPECT_EQ(titleText(QStringLiteral("File")), QStringLiteral("File"));
}

// From the composer, F10 and then Right and Left along the bar: every menu opened so starts on
// its first entry, which holds the keyboard (so a screen reader reads it, and hears nothing
// between one menu's entry and the next's: not the bar, nor the menu's own list); the composer never
// takes the keyboard back in between, only after Escape closes the last menu.
TEST_F(WindowMenuBarTest, MenusOpenedAlongTheBarByKeysStartOnTheirFirstEntry) {
  QQuickWindow* window = openOnMain();
  ASSERT_NE(window, nullptr);
  QQuickItem* field = homeBarField();
  ASSERT_NE(field, nullptr);
  platform::uitest::click(field);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << focusPath();
  int composerTook = 0;
  const auto watch = QObject::connect(window, &QQuickWindow::activeFocusItemChanged, [&] {
    if (window->activeFocusItem() == field) ++composerTook;
  });
  const auto entryHoldsTheKeyboard = [&] {
    QQuickItem* focus = window->activeFocusItem();
    return focus != nullptr && focus->inherits("QQuickMenuItem") && focus->isVisible();
  };
  platform::uitest::ScreenReader reader;
  QTest::keyClick(window, Qt::Key_F10);
  EXPECT_TRUE(waitUntil([&] { return onlyOpen(QStringLiteral("Vorla")) && entryHoldsTheKeyboard(); }))
      << barState() << " " << focusPath();
  // Back and forth: each menu opened again holds its list's keyboard from its last opening.
  for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Right,
                            Qt::Key_Right, Qt::Key_Left}) {
    const std::string before = barState();
    QTest::keyClick(window, key);
    EXPECT_TRUE(waitUntil([&] { return barState() != before && entryHoldsTheKeyboard(); }))
        << (key == Qt::Key_Left ? "Left: " : "Right: ") << barState() << " " << focusPath();
  }
  EXPECT_EQ(composerTook, 0);
  settle();
  // A reader heard one entry after another: nothing in between (the bar, a menu's own list).
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) {
    EXPECT_TRUE(move.object && move.object->inherits("QQuickMenuItem") && platform::uitest::landsOnANamedControl(move))
        << "heard " << platform::uitest::describe(move);
  }
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return noneOpen() && field->hasActiveFocus(); })) << barState() << " " << focusPath();
  QObject::disconnect(watch);
}

// Under every alert and sheet (the first chat open in its card, the keyboard in its composer,
// each layer opened through its menu): Alt held underlines no title, Alt with each title's letter
// and F10 type nothing into the layer's field and open no menu, and the field still takes what is
// typed after them.
class MenuBarUnderAModalLayerTest : public WindowMenuBarTest,
                                    public ::testing::WithParamInterface<alerts_and_sheets::ModalLayer> {
 protected:
  void SetUp() override {
    WindowMenuBarTest::SetUp();
    // Settings as the root coordinator shows it: a sheet over the main step.
    MacWindowPresenter::shared().setActions({.openFlow = [this](MacWindowDestination) {
      ++flowsOpened_;
      chat_window_fixture::showTheSettingsSheet();
    }});
  }
  void TearDown() override {
    MacQuickChat::shared().resetForTesting();
    MacWindowPresenter::shared().setActions({});
    WindowMenuBarTest::TearDown();
  }
  QQuickWindow* quickChatPanel() const {
    for (QWindow* each : QGuiApplication::topLevelWindows()) {
      if (auto* panel = qobject_cast<MacQuickChatPanel*>(each)) return panel;
    }
    return nullptr;
  }
  // The flows opened over the window (Settings among them) and the quits asked for, since the row
  // began.
  int flowsOpened_ = 0;
  int quits_ = 0;
  // The first chat open in its card, the keyboard in its composer (in the panel's card for the
  // panel's layer), then `layer` opened through its menu in `in`, its field's caret at its end.
  void openTheLayer(const alerts_and_sheets::ModalLayer& layer, QQuickWindow*& in) {
    using namespace alerts_and_sheets;
    QQuickWindow* window = openOnMain();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 3; }));
    pointAndClick(rows()[0]);
    ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
    in = window;
    if (layer.in == In::QuickChatPanel) {
      in = alerts_and_sheets::openTheQuickChatOverTheCard();
      ASSERT_NE(in, nullptr);
    }
    settle();
    layer.open(in);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return isUp(in, layer); })) << layer.popup << " did not open; the focus is on "
                                                            << focusPath();
    settle();
    if (layer.hasField) {
      QQuickItem* field = fieldOf(in, layer);
      ASSERT_NE(field, nullptr);
      ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
      QTest::keyClick(in, Qt::Key_End);
    }
  }
};

TEST_P(MenuBarUnderAModalLayerTest, AltWithALetterAndF10TypeNothingAndOpenNothing) {
  using namespace alerts_and_sheets;
  const ModalLayer& layer = GetParam();
  QQuickWindow* in = nullptr;
  ASSERT_NO_FATAL_FAILURE(openTheLayer(layer, in));
  QQuickItem* field = fieldOf(in, layer);
  const QString text = field != nullptr ? field->property("text").toString() : QString();
  QQuickItem* keyboardIn = in->activeFocusItem();
  auto titleText = [&](const QString& name) {
    auto* shown = barMenu(name).title->property("contentItem").value<QQuickItem*>();
    return shown == nullptr ? QString() : shown->property("text").toString();
  };
  const std::vector<std::pair<Qt::Key, QString>> letters{
      {Qt::Key_O, "Vorla"}, {Qt::Key_C, "Chat"},   {Qt::Key_F, "File"}, {Qt::Key_E, "Edit"},
      {Qt::Key_V, "View"},  {Qt::Key_W, "Window"}, {Qt::Key_H, "Help"}};
  for (const auto& [key, name] : letters) {
    SCOPED_TRACE(name.toStdString());
    QTest::keyPress(in, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(in, key, Qt::AltModifier);
    settle();
    EXPECT_FALSE(titleText(name).contains(QStringLiteral("<u>"))) << "a letter is underlined while the bar is out of reach";
    QTest::keyRelease(in, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_TRUE(noneOpen()) << barState();
    EXPECT_TRUE(isUp(in, layer)) << "the layer closed or lost the keyboard; the focus is on " << focusPath();
    if (field != nullptr) { EXPECT_EQ(field->property("text").toString(), text) << "the letter was typed into the field"; }
  }
  QTest::keyClick(in, Qt::Key_F10);
  settle();
  EXPECT_TRUE(noneOpen()) << "F10 opened the bar over the layer: " << barState();
  EXPECT_EQ(in->activeFocusItem(), keyboardIn) << "the keyboard left the layer: " << focusPath();
  if (field != nullptr) {
    EXPECT_EQ(field->property("text").toString(), text);
    // What is typed then goes into the field.
    QTest::keyClick(in, Qt::Key_X);
    EXPECT_TRUE(waitUntil([&] { return field->property("text").toString() == text + QStringLiteral("x"); }))
        << "the field holds " << field->property("text").toString().toStdString();
  }
  QTest::keyClick(in, Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return isGone(in, layer); })) << layer.popup << " did not close";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// Under every alert and sheet of the window and of the quick chat's panel (opened as above), the
// keys of the menus' entries act on nothing beneath it: no new chat, no Settings, Find or Refresh,
// no window minimized or closed (Ctrl+W neither closes the main window under its own layer nor
// from the panel's); the layer stays with the keyboard and its field's text as it was. Ctrl+Q alone quits, as this desktop's applications quit under any
// dialog of theirs. The field's own text keys still act in it (Select All, Copy, Paste), and once the layer
// closes the keys act again.
class MenuKeysUnderAModalLayerTest : public MenuBarUnderAModalLayerTest {};

TEST_P(MenuKeysUnderAModalLayerTest, TheMenusKeysButQuitActOnNothingBeneathAndTheFieldsTextKeysStillAct) {
  using namespace alerts_and_sheets;
  const ModalLayer& layer = GetParam();
  MacMainWindow::setQuitForTesting([this] { ++quits_; });
  QQuickWindow* in = nullptr;
  ASSERT_NO_FATAL_FAILURE(openTheLayer(layer, in));
  QQuickWindow* mainWindow = window();
  QQuickItem* field = fieldOf(in, layer);
  const QString text = field != nullptr ? field->property("text").toString() : QString();
  QQuickItem* keyboardIn = in->activeFocusItem();
  const int flowsBefore = flowsOpened_;
  struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Whether it quits the application (the quit asked for once).
    bool quits = false;
  };
  const std::vector<Key> keys{
      {"Ctrl+N", Qt::Key_N, Qt::ControlModifier},
      {"Ctrl+Shift+N", Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier},
      {"Ctrl+W", Qt::Key_W, Qt::ControlModifier},
      {"Ctrl+,", Qt::Key_Comma, Qt::ControlModifier},
      {"Ctrl+F", Qt::Key_F, Qt::ControlModifier},
      {"Ctrl+R", Qt::Key_R, Qt::ControlModifier},
      {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, true},
      {"Ctrl+[", Qt::Key_BracketLeft, Qt::ControlModifier},
      {"Ctrl+Meta+S", Qt::Key_S, Qt::ControlModifier | Qt::MetaModifier},
      {"Ctrl+M", Qt::Key_M, Qt::ControlModifier},
  };
  int quitsAskedFor = 0;
  for (const Key& key : keys) {
    SCOPED_TRACE(key.name);
    if (key.quits) ++quitsAskedFor;
    QTest::keyClick(in, key.key, key.modifiers);
    settle();
    // Closed, the window has no layer and no keyboard to tell of.
    ASSERT_EQ(window(), mainWindow) << "the main window closed";
    EXPECT_TRUE(isUp(in, layer)) << "the layer closed or lost the keyboard; the focus is on " << focusPath();
    EXPECT_EQ(in->activeFocusItem(), keyboardIn) << "the keyboard left the layer: " << focusPath();
    EXPECT_TRUE(mainWindow->isVisible() && mainWindow->visibility() != QWindow::Minimized) << "the main window went";
    EXPECT_EQ(shownConversation(), std::optional<std::string>("c1")) << "the chat left: " << describe();
    EXPECT_EQ(rows().size(), 3u) << "the sidebar's chats changed";
    EXPECT_EQ(flowsOpened_, flowsBefore) << "a flow opened beneath the layer";
    EXPECT_EQ(quits_, quitsAskedFor) << (key.quits ? "the application did not quit" : "the application quit");
    if (field != nullptr) { EXPECT_EQ(field->property("text").toString(), text) << "the key changed the field"; }
    if (HasFailure()) return;
  }
  if (field != nullptr) {
    // The field's own text keys (in its editor, which holds the keyboard): all of it selected,
    // copied, then pasted after itself.
    QTest::keyClick(in, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return keyboardIn->property("selectedText").toString() == text; }))
        << "Ctrl+A selected " << keyboardIn->property("selectedText").toString().toStdString();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(in, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == text; })) << "Ctrl+C copied nothing";
    QTest::keyClick(in, Qt::Key_End);
    QTest::keyClick(in, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return field->property("text").toString() == text + text; }))
        << "the field holds " << field->property("text").toString().toStdString();
  }
  QTest::keyClick(in, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return isGone(in, layer); })) << layer.popup << " did not close";
  // The keys act again once it has gone: Ctrl+N starts a new chat.
  QTest::keyClick(in, Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return shownConversation() != std::optional<std::string>("c1"); }))
      << "Ctrl+N did nothing once the layer went: " << describe();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// An alert open in the main window and the keyboard in the quick chat's panel: the menus' keys
// typed there act on nothing beneath the alert (no Settings beside it, no new chat beneath it);
// the alert stays up, and once it has closed they act again from the panel.
TEST_F(MenuBarUnderAModalLayerTest, TheMenusKeysFromThePanelActOnNothingBeneathTheWindowsAlert) {
  using namespace alerts_and_sheets;
  const auto& layers = modalLayers();
  const auto rename = std::find_if(layers.begin(), layers.end(), [](const ModalLayer& l) { return l.name == "ASidebarRowsRename"; });
  ASSERT_NE(rename, layers.end());
  QQuickWindow* in = nullptr;
  ASSERT_NO_FATAL_FAILURE(openTheLayer(*rename, in));
  ASSERT_EQ(in, window());
  MacQuickChat::shared().toggle();
  QQuickWindow* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (panel = quickChatPanel()) != nullptr && QGuiApplication::focusWindow() == panel; }))
      << "the quick chat did not open";
  settle();
  const int flowsBefore = flowsOpened_;
  for (const auto& [name, key] : std::vector<std::pair<const char*, Qt::Key>>{{"Ctrl+,", Qt::Key_Comma}, {"Ctrl+N", Qt::Key_N}}) {
    SCOPED_TRACE(name);
    QTest::keyClick(panel, key, Qt::ControlModifier);
    settle();
    EXPECT_EQ(flowsOpened_, flowsBefore) << "a flow opened beside the alert";
    EXPECT_EQ(shownConversation(), std::optional<std::string>("c1")) << "the chat beneath the alert changed: " << describe();
    EXPECT_TRUE(popupOf(window(), *rename) != nullptr && platform::hasModalLayer(window())) << "the alert went";
  }
  // The alert closed, the keys act again from the panel.
  QObject* alert = popupOf(window(), *rename);
  ASSERT_NE(alert, nullptr);
  QMetaObject::invokeMethod(alert, "close");
  ASSERT_TRUE(waitUntil([&] { return isGone(window(), *rename); }));
  ASSERT_TRUE(platform::uitest::activate(panel));
  QTest::keyClick(panel, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return flowsOpened_ == flowsBefore + 1; })) << "Ctrl+, did nothing once the alert had closed";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(AlertsAndSheets, MenuKeysUnderAModalLayerTest,
                         ::testing::ValuesIn(alerts_and_sheets::modalLayers()),
                         [](const ::testing::TestParamInfo<alerts_and_sheets::ModalLayer>& info) {
                           return info.param.name;
                         });

// The main window's alerts and sheets (the panel has no bar).
std::vector<alerts_and_sheets::ModalLayer> mainWindowLayers() {
  std::vector<alerts_and_sheets::ModalLayer> layers;
  for (const auto& layer : alerts_and_sheets::modalLayers()) {
    if (layer.in == alerts_and_sheets::In::MainWindow) layers.push_back(layer);
  }
  return layers;
}

INSTANTIATE_TEST_SUITE_P(AlertsAndSheets, MenuBarUnderAModalLayerTest, ::testing::ValuesIn(mainWindowLayers()),
                         [](const ::testing::TestParamInfo<alerts_and_sheets::ModalLayer>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace vorla::app::window_menu_bar_test
