// Where the keyboard changes hands in the real main window, what a quick typist types goes on
// where the caret is. Each row brings the window to a place with the keyboard in a composer
// (typing its first words there, as a person does), hands the keyboard over as a person does
// (a sheet opened and closed, the first message sent, a note left by its Back button, a menu
// opened and closed, a new chat asked for, the quick chat opened over the window) and types on,
// at once and 1.5 s later: keys, a dead key composed by the desktop, an input method's text. Each row
// checks that the text is in the field the caret is in, whole, in order and once (a sidebar row's
// alert, opened by a right-click on the row, gives the keyboard to the list: no field); that nothing
// went into the conversation that was open before (its draft is empty when it is opened again,
// nothing was sent there); that no key is held once the hold has ended; and, where a card stands
// in the bar's place, that Tab and Space still move and press.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTest>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/chat/chat_view_model.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "app/shell/quickchat/mac_quick_chat_panel.hpp"
#include "app/shell/window/composer_key_hold.hpp"
#include "app/shell/window/tests/keys/alerts_and_sheets.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "shared/family/host/runner_settings_snapshot.hpp"
#include "shared/family/tests/family_host_fakes.hpp"
#include "shared/sharedviewmodel/tests/notes_view_model_fakes.hpp"

namespace vorla::app::keyboard_hand_over_test {
namespace {

using chat_window_fixture::ChatWindowTest;
using chat_window_fixture::shared;
using chat_window_fixture::windowChat;
using flowcoordinator::RootStep;
using platform::uitest::shownItem;
using platform::uitest::waitUntil;
using std::chrono::milliseconds;

class KeyboardHandOverTest;

// Where the text typed after the hand-over must be.
enum class Lands {
  HomeBar,       // the home's own bar
  CardComposer,  // the composer of the chat card
  QuickChat,     // the composer of the quick chat's panel
  QuickChatCard, // the composer of the chat card in the quick chat's panel
  Search,        // the sidebar's search
  Nowhere,       // no field takes typing (a card stands in the bar's place)
};

// Where a row starts.
enum class Start {
  HomeBar,         // the home, the keyboard in its bar
  Card,            // the first chat open in its card, the keyboard in its composer
  HostCardOnHome,  // the home with the family host's card in the bar's place
  NoteBar,         // a note opened from its sticky, the keyboard in the note screen's bar
  CardAndSidebar,  // the first chat open in its card, the keyboard in the sidebar's list
  CardAndSearch,   // the first chat open in its card, the keyboard in the sidebar's search
};

// How the text after the hand-over is typed. The desktop's input context stands between the keys
// and the window as it does on X11 (see DesktopInputContext): a dead key and an input method
// compose only while the focus object accepts input methods.
enum class Typing {
  Keys,         // key by key, as `after` spells it
  DeadKey,      // a dead acute and "e" ("é" where it composes), then `after`
  InputMethod,  // "nihao" and Space through an input method that commits "你好", then `after`
};

struct HandOver {
  std::string name;
  Start start;
  // Typed where it starts, before the hand-over ("" for nothing).
  std::string before;
  std::function<void(KeyboardHandOverTest&)> handOver;
  std::string after;
  Lands lands;
  // The text the field holds at the end; none: before + after.
  std::optional<std::string> expected = std::nullopt;
  // The row asks for a new chat (the held keys must be gone once the hold ends).
  bool asksForNewChat = false;
  // What the row checks beyond the text, at the end.
  std::function<void(KeyboardHandOverTest&)> alsoChecks = nullptr;
  Typing typing = Typing::Keys;
  // No new chat comes: the first chat keeps what is typed into it.
  bool staysInTheFirstChat = false;
  // The new chat asked for is slow to start: typed at once, the text after the hand-over all
  // comes while the chat that was open is still on screen (the new chat shows after it).
  bool slowStart = false;
};

struct Row {
  HandOver handOver;
  milliseconds pause;  // between the hand-over and the next key
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.handOver.name << " +" << row.pause.count() << "ms"; }

// The desktop's input context between the keys and the application, as on X11: it takes a key
// before the window does, and composes only while the application's focus object accepts input
// methods (Qt asks it for Qt::ImEnabled). There the compose table turns a dead acute and "e" into
// one commit of "é", and an input method shows what is typed as preedit text and commits its
// conversion on Space, each as an input-method event sent to the focus object. Elsewhere the keys
// reach the window as they are (a dead key with no text). A key every `gap`, as a quick typist's.
class DesktopInputContext {
 public:
  explicit DesktopInputContext(QQuickWindow* fallback) : fallback_(fallback) {}

  void deadAcuteThen(char letter, const QString& composed) {
    // The dead key: swallowed while composing, else the window's.
    const bool composing = acceptsInputMethods();
    if (!composing) QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_Dead_Acute, QString(), Qt::NoModifier);
    pause();
    if (composing && acceptsInputMethods()) {
      commit(composed);
    } else {
      QTest::keyClick(window(), letter);
    }
    pause();
  }
  void convert(const std::string& keys, const QString& converted) {
    QString preedit;
    for (const char c : keys) {
      if (acceptsInputMethods()) {
        preedit += QLatin1Char(c);
        QInputMethodEvent event(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, preedit.size(), 1)});
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &event);
      } else {
        // Not composing (or no longer): what was composed is gone, the key is the window's.
        preedit.clear();
        QTest::keyClick(window(), c);
      }
      pause();
    }
    if (!preedit.isEmpty() && acceptsInputMethods()) {
      commit(converted);
    } else {
      QTest::keyClick(window(), Qt::Key_Space);
    }
    pause();
  }

 private:
  static bool acceptsInputMethods() {
    QObject* focus = QGuiApplication::focusObject();
    if (focus == nullptr) return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
  }
  static void commit(const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &event);
  }
  QWindow* window() const {
    QWindow* focused = QGuiApplication::focusWindow();
    return focused != nullptr ? focused : fallback_.data();
  }
  static void pause() { QTest::qWait(30); }

  QPointer<QQuickWindow> fallback_;
};

// The window driven to where a row starts, and what it reads there.
class HandOverWindowTest : public ChatWindowTest {
 public:
  // What a row's hand-over drives.
  using ChatWindowTest::barMenu;
  using ChatWindowTest::describe;
  using ChatWindowTest::focusPath;
  using ChatWindowTest::item;
  using ChatWindowTest::messageList;
  using ChatWindowTest::sidebarHasKeyboard;
  using ChatWindowTest::settle;
  using ChatWindowTest::pointAndClick;
  using ChatWindowTest::restingPoint;
  using ChatWindowTest::rows;
  using ChatWindowTest::typeAsAPerson;
  using ChatWindowTest::window;
  void SetUp() override {
    useHoverEffects();
    ChatWindowTest::SetUp();
    // The flows the presenter opens, as the root coordinator shows them: Settings as a sheet
    // over the main step. A start that a row slows down is still the shared view model's.
    MacWindowPresenter::shared().setActions({.startNewChat =
                                                 [this](bool family) {
                                                   if (!holdsStart) {
                                                     shared().chat->startNewChat(family);
                                                     return;
                                                   }
                                                   heldStart = [family] { shared().chat->startNewChat(family); };
                                                 },
                                             .openFlow =
                                                 [](MacWindowDestination) {
                                                   flowcoordinator::RootState state;
                                                   state.currentStep = RootStep::SETTINGS_FLOW;
                                                   chat_window_fixture::rootStates().set(state);
                                                 }});
  }
  void TearDown() override {
    // The quick chat's panel, when a row opened it, closed and gone.
    MacQuickChat::shared().resetForTesting();
    leaveTheNotes();
    MacWindowPresenter::shared().setActions({});
    ChatWindowTest::TearDown();
  }

  // The window on the home with a new chat, its bar empty and holding the keyboard after a
  // click on it, whatever an earlier test left on screen (the chat is the process's).
  void startOnTheHome() {
    openWithTheKeyboardInTheHomeBar();
    if (HasFatalFailure()) return;
    emptyTheFocusedComposer("homeChatBar");
  }
  // The first chat open in its card with the keyboard in the card's composer, its draft empty.
  void startInTheCard() {
    startOnTheHome();
    if (HasFatalFailure()) return;
    platform::uitest::click(rows()[0]);
    ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
    ASSERT_TRUE(waitUntil([&] { return composerHoldsKeyboard("homeChat"); })) << "the focus is on " << focusPath();
    emptyTheFocusedComposer("homeChat");
  }
  // The first chat open in its card with the keyboard then taken to the sidebar's list (a click
  // on its brand header), where nothing takes text.
  void startInTheCardWithTheKeyboardInTheSidebar() {
    startInTheCard();
    if (HasFatalFailure()) return;
    takeTheKeyboardToTheSidebar();
  }
  // The first chat open in its card with the keyboard then in the sidebar's search (a click on
  // it), which is empty.
  void startInTheCardWithTheKeyboardInTheSearch() {
    startInTheCard();
    if (HasFatalFailure()) return;
    QQuickItem* search = searchField();
    ASSERT_NE(search, nullptr);
    pointAndClick(search);
    ASSERT_TRUE(waitUntil([&] { return search->hasActiveFocus(); })) << "the focus is on " << focusPath();
    ASSERT_EQ(search->property("text").toString(), QString());
    settle();
  }
  // What an earlier test left in the draft, selected and deleted as a person does.
  void emptyTheFocusedComposer(const char* holder) {
    settle();
    if (composerText(holder).isEmpty()) return;
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return composerText(holder).isEmpty(); }))
        << "the draft holds \"" << composerText(holder).toStdString() << "\"";
    settle();
  }

  // The home with the family host's card in the bar's place ("Connect to your family's
  // host": a family without a connected host), the keyboard in no field.
  void startOnTheHomeWithTheHostCard() {
    startOnTheHome();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(showTheHostCard());
    platform::uitest::click(item("sidebarBrand"));
    settle();
  }

  // A note opened from its sticky on the home, the keyboard in the note screen's bar after a
  // click on it, its draft empty.
  void startInANote() {
    startOnTheHome();
    if (HasFatalFailure()) return;
    shared().noteRepo->notesState.set(sharedviewmodel::testing::readyNotes(
        {sharedviewmodel::testing::noteRecord("p", "n1", 1, note::NoteState::HELD, "Dentist Thursday at 3")}, false));
    QQuickItem* sticky = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sticky = item("feedSticky")) != nullptr && sticky->width() > 0; })) << describe();
    settle();
    pointAndClick(sticky);
    ASSERT_TRUE(waitUntil([&] { return noteBarField() != nullptr; }, std::chrono::seconds(10))) << describe();
    settle();
    platform::uitest::click(noteBarField());
    ASSERT_TRUE(waitUntil([&] { return noteBarField()->hasActiveFocus(); })) << "the focus is on " << focusPath();
    emptyTheFocusedComposer("noteFocusChatBar");
  }
  QQuickItem* noteBarField() const { return composerField("noteFocusChatBar"); }
  // The notes back on an empty feed.
  void leaveTheNotes() {
    shared().noteRepo->notesState.set(sharedviewmodel::testing::readyNotes({}, false));
    shared().notesFlow->showFeed();
  }

  bool sheetIsUp() const { return MacWindowPresenter::shared().root()->showSettingsFlow(); }
  // Settings opened with Ctrl+, and closed with Escape.
  void openAndCloseSettings() {
    QTest::keyClick(window(), Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheetIsUp() && platform::keyLayerOf(focused()) != nullptr; }))
        << "no sheet holds the keyboard; the focus is on " << focusPath();
    settle();
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !sheetIsUp() && MacWindowPresenter::shared().step() == RootStep::MAIN; }));
  }
  // The bar's menu `name` opened by a click on its title, the pointer coming from the content.
  void openMenu(const QString& name) {
    const auto menu = barMenu(name);
    ASSERT_NE(menu.title, nullptr);
    QTest::mouseMove(window(), restingPoint());
    pointAndClick(menu.title);
    ASSERT_TRUE(waitUntil([&] { return menu.menu->property("opened").toBool(); })) << name.toStdString() << " did not open";
    settle();
  }
  void waitClosed(const QString& name) {
    const auto menu = barMenu(name);
    ASSERT_TRUE(waitUntil([&] { return !menu.menu->property("visible").toBool(); }))
        << name.toStdString() << " did not close";
  }
  QQuickItem* entryOf(const QString& menuName, const QString& text) {
    QObject* menu = barMenu(menuName).menu;
    for (int i = 0; menu != nullptr && i < menu->property("count").toInt(); ++i) {
      QQuickItem* at = nullptr;
      QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, at), Q_ARG(int, i));
      if (at != nullptr && at->property("text").toString() == text) return at;
    }
    return nullptr;
  }

  QQuickItem* searchField() const { return item("macSearchFieldText"); }

  using ChatWindowTest::quickChatPanel;

  // The quick chat panel's composer field; `loader`: "quickChatComposerLoader" (the panel's own bar)
  // or "quickChatCardLoader" (its card).
  QQuickItem* quickChatField(const char* loader = "quickChatComposerLoader") const {
    QQuickWindow* panel = quickChatPanel();
    QQuickItem* holder = panel != nullptr ? shownItem(panel->contentItem(), QString::fromLatin1(loader)) : nullptr;
    return holder != nullptr ? shownItem(holder, QStringLiteral("composerTextArea")) : nullptr;
  }
  bool quickChatHoldsKeyboard(const char* loader) const {
    QQuickItem* field = quickChatField(loader);
    return field != nullptr && QGuiApplication::focusWindow() == quickChatPanel() && field->hasActiveFocus();
  }

  // Where `lands` is on screen, and its text.
  QQuickItem* landingField(Lands lands) const {
    switch (lands) {
      case Lands::HomeBar:
        return homeBarField();
      case Lands::CardComposer:
        return composerField("homeChat");
      case Lands::QuickChat:
        return quickChatField("quickChatComposerLoader");
      case Lands::QuickChatCard:
        return quickChatField("quickChatCardLoader");
      case Lands::Search:
        return searchField();
      case Lands::Nowhere:
        break;
    }
    return nullptr;
  }
  QString landedText(Lands lands) const {
    QQuickItem* field = landingField(lands);
    return field != nullptr ? field->property("text").toString() : QStringLiteral("(no field)");
  }
  bool holdsKeyboard(Lands lands) const {
    switch (lands) {
      case Lands::HomeBar:
        return homeBarHasKeyboard() && !item("homeChatCard");
      case Lands::CardComposer:
        return composerHoldsKeyboard("homeChat");
      case Lands::QuickChat:
        return quickChatHoldsKeyboard("quickChatComposerLoader");
      case Lands::QuickChatCard:
        return quickChatHoldsKeyboard("quickChatCardLoader");
      case Lands::Search:
        return searchField() != nullptr && searchField()->hasActiveFocus();
      case Lands::Nowhere:
        break;
    }
    return false;
  }
  bool keyHoldArmed() const {
    auto* hold = window()->findChild<ComposerKeyHold*>();
    return hold != nullptr && hold->isArmed();
  }

  // A slow start of a new chat: while held, the shared view model's start waits in `heldStart`
  // until the row runs it.
  bool holdsStart = false;
  std::function<void()> heldStart;
};

class KeyboardHandOverTest : public HandOverWindowTest, public ::testing::WithParamInterface<Row> {};

// The first message on the home: Ctrl+N, the message and Return. Its conversation opens in the
// card, whose composer holds the keyboard.
void sendFirstMessage(KeyboardHandOverTest& t) {
  QTest::keyClick(t.window(), Qt::Key_N, Qt::ControlModifier);
  t.typeAsAPerson("first 1");
  QTest::keyClick(t.window(), Qt::Key_Return);
}

// The first chat's row clicked while its card shows it.
void clickTheShownChatsRow(KeyboardHandOverTest& t) {
  ASSERT_FALSE(t.rows().empty());
  t.pointAndClick(t.rows()[0]);
  EXPECT_EQ(windowChat().uiState().rest().conversationId, std::optional<std::string>("c1"));
}

// Every menu of the bar closed by a second click on its title, and Help closed the other ways.
std::vector<HandOver> menuHandOvers() {
  std::vector<HandOver> rows;
  for (const char* menu : {"Vorla", "File", "Edit", "View", "Chat", "Window", "Help"}) {
    const QString name = QString::fromLatin1(menu);
    rows.push_back({std::string("The") + menu + "MenuClosedByItsTitle", Start::HomeBar, "one",
                    [name](KeyboardHandOverTest& t) {
                      t.openMenu(name);
                      if (::testing::Test::HasFatalFailure()) return;
                      // A second click, not a double click: as a person clicks again once the menu shows.
                      QQuickItem* title = t.barMenu(name).title;
                      const QPoint centre = title->mapToScene(title->boundingRect().center()).toPoint();
                      QTest::mouseClick(t.window(), Qt::LeftButton, Qt::NoModifier, centre, 500);
                      t.waitClosed(name);
                    },
                    " two", Lands::HomeBar});
  }
  const QString help = QStringLiteral("Help");
  rows.push_back({"AMenuClosedByEscape", Start::HomeBar, "one",
                  [help](KeyboardHandOverTest& t) {
                    t.openMenu(help);
                    QTest::keyClick(t.window(), Qt::Key_Escape);
                    t.waitClosed(help);
                  },
                  " two", Lands::HomeBar});
  rows.push_back({"AMenuClosedByAClickElsewhere", Start::HomeBar, "one",
                  [help](KeyboardHandOverTest& t) {
                    t.openMenu(help);
                    QTest::mouseMove(t.window(), t.restingPoint());
                    QTest::mouseClick(t.window(), Qt::LeftButton, Qt::NoModifier, t.restingPoint(), 500);
                    t.waitClosed(help);
                  },
                  " two", Lands::HomeBar});
  rows.push_back({"AMenuClosedByAnEntry", Start::HomeBar, "one",
                  [help](KeyboardHandOverTest& t) {
                    t.openMenu(help);
                    // "Vorla Help": nothing here answers it, it only closes the menu.
                    auto* entry = t.window()->findChild<QQuickItem*>(QStringLiteral("helpMenuItem"));
                    ASSERT_NE(entry, nullptr);
                    ASSERT_TRUE(waitUntil([&] { return entry->isVisible() && entry->width() > 0; }));
                    t.pointAndClick(entry);
                    t.waitClosed(help);
                  },
                  " two", Lands::HomeBar});
  return rows;
}

// "New chat" asked for every way there is, with the keyboard in the home's bar or in a card's
// composer.
using AskForNewChat = std::function<void(KeyboardHandOverTest&)>;
void byButton(KeyboardHandOverTest& t) { platform::uitest::click(t.item("macSidebarNewChatButton")); }
void byCtrlN(KeyboardHandOverTest& t) { QTest::keyClick(t.window(), Qt::Key_N, Qt::ControlModifier); }
// The File menu's "New Chat" clicked; the menu closes as it is chosen.
void byFileMenu(KeyboardHandOverTest& t) {
  t.openMenu(QStringLiteral("File"));
  if (::testing::Test::HasFatalFailure()) return;
  QQuickItem* entry = t.entryOf(QStringLiteral("File"), QStringLiteral("New Chat"));
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(waitUntil([&] { return entry->isVisible() && entry->width() > 0; }));
  t.pointAndClick(entry);
}
const std::vector<std::pair<std::string, AskForNewChat>>& newChatRequests() {
  static const std::vector<std::pair<std::string, AskForNewChat>> requests = {
      {"ItsButton", byButton}, {"CtrlN", byCtrlN}, {"TheFileMenu", byFileMenu}};
  return requests;
}

// The family host asked for in place of a family chat: "New Family Chat" (Ctrl+Shift+N) without a
// family opens it as a sheet, which Escape closes.
void newFamilyChatWithoutAFamily(KeyboardHandOverTest& t) {
  const int opened = shared().hostOpened.load();
  QTest::keyClick(t.window(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(waitUntil([&] { return shared().hostOpened.load() > opened; })) << "the family host did not open";
  ASSERT_TRUE(waitUntil([&] { return t.sheetIsUp() && platform::keyLayerOf(t.window()->activeFocusItem()) != nullptr; }))
      << "no sheet holds the keyboard; the focus is on " << t.focusPath();
  // The wait for a new chat ends the turn after the sheet begins: bounded well within the hold's
  // own bound, which would end it anyway.
  EXPECT_TRUE(waitUntil([&] { return !windowChat().isAwaitingNewChat() && !t.keyHoldArmed(); },
                        ComposerKeyHold::kBound / 4))
      << "keys are held while the sheet is up";
  t.settle();
  QTest::keyClick(t.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !t.sheetIsUp() && MacWindowPresenter::shared().step() == RootStep::MAIN; }));
}

std::vector<HandOver> newChatHandOvers() {
  std::vector<HandOver> rows;
  for (const auto& [how, ask] : newChatRequests()) {
    rows.push_back({"NewChatBy" + how + "FromACard", Start::Card, "", ask, "two", Lands::HomeBar, std::nullopt, true});
    // On the home the new chat starts with an empty draft.
    rows.push_back({"NewChatBy" + how + "OnTheHome", Start::HomeBar, "one", ask, "two", Lands::HomeBar, "two", true});
    // A dead key's accent and an input method's text, composed while the chat that was open is
    // still on screen, go into the new chat whole, in order with the keys.
    rows.push_back({"ADeadKeyAfterNewChatBy" + how + "FromACard", Start::Card, "", ask, "abc", Lands::HomeBar,
                    "\u00e9abc", true, nullptr, Typing::DeadKey, false, true});
    rows.push_back({"AnInputMethodAfterNewChatBy" + how + "FromACard", Start::Card, "", ask, " ok", Lands::HomeBar,
                    "\u4f60\u597d ok", true, nullptr, Typing::InputMethod, false, true});
    // A card in the bar's place: no composer comes, so nothing is held. Keys go where they
    // always go, at once: Tab moves the keyboard and Space presses what it is on, and a field
    // clicked later gets none of what was typed.
    rows.push_back({"NewChatBy" + how + "WithACardInTheBarsPlace", Start::HostCardOnHome, "",
                    [ask](KeyboardHandOverTest& t) {
                      ask(t);
                      if (::testing::Test::HasFatalFailure()) return;
                      if (t.barMenu(QStringLiteral("File")).menu->property("visible").toBool()) {
                        t.waitClosed(QStringLiteral("File"));
                      }
                      EXPECT_FALSE(t.keyHoldArmed()) << "keys are held though no composer comes";
                      for (int tab = 0; tab < 2; ++tab) {
                        QQuickItem* was = t.window()->activeFocusItem();
                        QTest::keyClick(t.window(), Qt::Key_Tab);
                        EXPECT_NE(t.window()->activeFocusItem(), was) << "Tab did not move the keyboard";
                      }
                    },
                    "xyz", Lands::Nowhere, std::nullopt, true,
                    [](KeyboardHandOverTest& t) {
                      QTest::keyClick(t.window(), Qt::Key_Space);
                      QQuickItem* search = t.searchField();
                      ASSERT_NE(search, nullptr);
                      t.pointAndClick(search);
                      ASSERT_TRUE(waitUntil([&] { return search->hasActiveFocus(); }));
                      t.settle();
                      EXPECT_EQ(search->property("text").toString(), QString()) << "keys typed before reached the field";
                    }});
  }
  // The same with the keyboard in the sidebar's list, where nothing takes text: the desktop still
  // composes what is typed for the new chat.
  rows.push_back({"ADeadKeyAfterNewChatFromTheSidebar", Start::CardAndSidebar, "", byButton, "abc", Lands::HomeBar,
                  "\u00e9abc", true, nullptr, Typing::DeadKey, false, true});
  rows.push_back({"AnInputMethodAfterNewChatFromTheSidebar", Start::CardAndSidebar, "", byButton, " ok",
                  Lands::HomeBar, "\u4f60\u597d ok", true, nullptr, Typing::InputMethod, false, true});
  // "New Family Chat" without a family opens the family host's sheet: the wait for a new chat
  // ends as it begins, and once it closes what is typed goes on where the caret was.
  rows.push_back({"NewFamilyChatWithoutAFamilyOnTheHome", Start::HomeBar, "one", newFamilyChatWithoutAFamily, " two",
                  Lands::HomeBar, std::nullopt, true});
  rows.push_back({"NewFamilyChatWithoutAFamilyFromACard", Start::Card, "one", newFamilyChatWithoutAFamily, " two",
                  Lands::CardComposer, std::nullopt, true, nullptr, Typing::Keys, true});
  // "New Chat" from the File menu with a slow start: the menu gives the keyboard back to the
  // card as it closes, before the new chat shows; what is typed then waits for the new chat
  // and goes into it, not into the chat still on screen.
  rows.push_back({"NewChatByTheFileMenuWithASlowStart", Start::Card, "",
                  [](KeyboardHandOverTest& t) {
                    t.holdsStart = true;
                    byFileMenu(t);
                    if (::testing::Test::HasFatalFailure()) return;
                    t.waitClosed(QStringLiteral("File"));
                    t.typeAsAPerson("ab");
                    ASSERT_TRUE(t.heldStart) << "the new chat did not start";
                    t.heldStart();
                    ASSERT_TRUE(waitUntil(
                        [&] { return windowChat().uiState().rest().isNewChat && t.item("homeChatCard") == nullptr; },
                        std::chrono::seconds(10)))
                        << t.describe();
                  },
                  "c", Lands::HomeBar, "abc", true});
  // A click while the new chat is still coming (a slow start) ends the wait: what was held,
  // Return included, goes nowhere, least of all to the chat still on screen.
  rows.push_back({"AClickBeforeTheNewChatShows", Start::Card, "",
                  [](KeyboardHandOverTest& t) {
                    t.holdsStart = true;
                    platform::uitest::click(t.item("macSidebarNewChatButton"));
                    t.typeAsAPerson("abc");
                    QTest::keyClick(t.window(), Qt::Key_Return);
                    QQuickItem* list = t.messageList();
                    ASSERT_NE(list, nullptr);
                    t.pointAndClick(list);
                    t.settle();
                    ASSERT_TRUE(t.heldStart) << "the new chat did not start";
                    t.heldStart();
                    ASSERT_TRUE(waitUntil(
                        [&] { return windowChat().uiState().rest().isNewChat && t.item("homeChatCard") == nullptr; },
                        std::chrono::seconds(10)))
                        << t.describe() << "; the focus is on " << t.focusPath();
                  },
                  "def", Lands::HomeBar, std::nullopt, true});
  return rows;
}

// The quick chat asked for from the File menu and by its key, over the home's bar and over a
// conversation's card: its panel comes over the window with the same chat (the bar's new chat,
// or the card's conversation), the keyboard goes into its composer, and what is typed goes on
// there.
void quickChatByTheFileMenu(KeyboardHandOverTest& t) {
  t.openMenu(QStringLiteral("File"));
  if (::testing::Test::HasFatalFailure()) return;
  auto* entry = t.window()->findChild<QQuickItem*>(QStringLiteral("quickChatMenuItem"));
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(waitUntil([&] { return entry->isVisible() && entry->width() > 0; }));
  t.pointAndClick(entry);
  ASSERT_TRUE(waitUntil([] { return MacQuickChat::shared().isOpen(); })) << "the quick chat did not open";
}
// The desktop's grab of the quick chat's key runs the same action as its press.
void quickChatByItsKey(KeyboardHandOverTest&) {
  MacQuickChat::shared().toggle();
  ASSERT_TRUE(waitUntil([] { return MacQuickChat::shared().isOpen(); })) << "the quick chat did not open";
}
std::vector<HandOver> quickChatHandOvers() {
  std::vector<HandOver> rows;
  for (const auto& [how, open] : {std::pair<std::string, AskForNewChat>{"FromTheFileMenu", quickChatByTheFileMenu},
                                  std::pair<std::string, AskForNewChat>{"ByItsKey", quickChatByItsKey}}) {
    rows.push_back({"TheQuickChatOpening" + how, Start::HomeBar, "one", open, " two", Lands::QuickChat});
    rows.push_back({"TheQuickChatOpening" + how + "OverACard", Start::Card, "one", open, " two", Lands::QuickChatCard});
  }
  return rows;
}

// Every alert and sheet of the window and of the quick chat's panel, opened through its menu and
// closed every way it closes (Escape, Cancel, its confirming button): the keyboard is back where
// it was before the menu opened, the composer of the card (the panel's card for the panel's).
// A sidebar row's Rename also from the home's bar.
enum class Close { Escape, Cancel, Confirm };
void openAndClose(KeyboardHandOverTest& t, const alerts_and_sheets::ModalLayer& layer, Close close) {
  using namespace alerts_and_sheets;
  QQuickWindow* in = t.window();
  if (layer.in == In::QuickChatPanel) {
    in = alerts_and_sheets::openTheQuickChatOverTheCard();
    ASSERT_NE(in, nullptr);
  }
  layer.open(in);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return isUp(in, layer); })) << layer.popup << " did not open; the focus is on "
                                                          << t.focusPath() << "; open: " << [&] {
                                                               std::string open;
                                                               for (const auto& l : platform::openPopupLayers(in))
                                                                 open += std::string(l.popup->metaObject()->className()) + "(" + l.popup->objectName().toStdString() + ") ";
                                                               return open;
                                                             }();
  t.settle();
  switch (close) {
    case Close::Escape:
      QTest::keyClick(in, Qt::Key_Escape);
      break;
    case Close::Cancel:
      clickIn(in, inPopup(in, layer, layer.cancel));
      break;
    case Close::Confirm:
      clickIn(in, inPopup(in, layer, layer.confirm));
      break;
  }
  ASSERT_TRUE(waitUntil([&] { return isGone(in, layer); })) << layer.popup << " did not close";
}
// The keyboard is in the sidebar's list, which took what was typed (its rows by their titles).
void inTheList(KeyboardHandOverTest& t) { EXPECT_TRUE(t.sidebarHasKeyboard()) << "the focus is on " << t.focusPath(); }
// The keyboard is on the control whose menu opened `layer`, in the window or the panel it opened in.
void onTheOpener(KeyboardHandOverTest& t, const alerts_and_sheets::ModalLayer& layer) {
  QWindow* focused = QGuiApplication::focusWindow();
  auto* in = qobject_cast<QQuickWindow*>(focused);
  ASSERT_NE(in, nullptr);
  QQuickItem* opener = shownItem(alerts_and_sheets::rootOf(in), QString::fromLatin1(layer.backTo));
  ASSERT_NE(opener, nullptr);
  EXPECT_TRUE(opener->hasActiveFocus()) << "the focus is on " << t.focusPath();
  // Return acts on it, ringed (the alert closed by keys) or not (by the pointer): its menu opens.
  const std::size_t open = platform::openPopupLayers(in).size();
  QTest::keyClick(in, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return platform::openPopupLayers(in).size() > open; }))
      << "Return on " << layer.backTo << " opened nothing; the focus is on " << t.focusPath();
  QTest::keyClick(in, Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return platform::openPopupLayers(in).size() == open; })) << "the menu stayed";
}

std::vector<HandOver> alertHandOvers() {
  std::vector<HandOver> rows;
  for (const alerts_and_sheets::ModalLayer& layer : alerts_and_sheets::modalLayers()) {
    std::vector<std::pair<std::string, Close>> closes{{"Escape", Close::Escape}};
    if (*layer.cancel != 0) closes.emplace_back("Cancel", Close::Cancel);
    if (*layer.confirm != 0) closes.emplace_back("ItsConfirmingButton", Close::Confirm);
    // A sidebar row's, opened by a right-click on the row, gives the keyboard back to the list
    // with that row current: no field takes what is typed then, the list does.
    // One opened through the card's "Conversation options" gives the keyboard back to that button:
    // no field takes what is typed then (letters: a space would press the button).
    const Lands lands = layer.backToTheList || layer.backTo != nullptr          ? Lands::Nowhere
                        : layer.in == alerts_and_sheets::In::QuickChatPanel ? Lands::QuickChatCard
                                                                            : Lands::CardComposer;
    for (const auto& [how, close] : closes) {
      if (layer.backTo != nullptr) {
        rows.push_back({layer.name + "ClosedBy" + how, Start::Card, "one",
                        [layer, close = close](KeyboardHandOverTest& t) { openAndClose(t, layer, close); }, "two", lands,
                        std::nullopt, false, [layer](KeyboardHandOverTest& t) { onTheOpener(t, layer); }});
        continue;
      }
      rows.push_back({layer.name + "ClosedBy" + how, Start::Card, "one",
                      [layer, close = close](KeyboardHandOverTest& t) { openAndClose(t, layer, close); }, " two", lands,
                      std::nullopt, false, layer.backToTheList ? inTheList : nullptr});
    }
  }
  const auto& rename = alerts_and_sheets::modalLayers()[2];
  rows.push_back({rename.name + "FromTheHomeClosedByEscape", Start::HomeBar, "one",
                  [rename](KeyboardHandOverTest& t) { openAndClose(t, rename, Close::Escape); }, " two",
                  Lands::Nowhere, std::nullopt, false, inTheList});
  return rows;
}

std::vector<Row> rowsOf() {
  std::vector<HandOver> handOvers = {
      {"ASheetEndingOnTheHome", Start::HomeBar, "one",
       [](KeyboardHandOverTest& t) { t.openAndCloseSettings(); }, " two", Lands::HomeBar},
      {"ASheetEndingInACard", Start::Card, "one",
       [](KeyboardHandOverTest& t) { t.openAndCloseSettings(); }, " two", Lands::CardComposer},
      {"TheFirstMessageOpeningItsConversation", Start::HomeBar, "", sendFirstMessage, "follow up 1",
       Lands::CardComposer},
      // The card closed by a click on its close button, as Escape closes it: the keyboard goes
      // to the home's bar, which the card stood over.
      {"TheCardClosedByItsCloseButton", Start::Card, "",
       [](KeyboardHandOverTest& t) {
         QQuickItem* close = t.item("chatHeaderCloseButton");
         ASSERT_NE(close, nullptr);
         // Once the card has grown into place: a click meant for the button lands on it.
         alerts_and_sheets::waitForRest(close);
         t.pointAndClick(close);
         ASSERT_TRUE(waitUntil([&] { return t.item("homeChatCard") == nullptr; }, std::chrono::seconds(10)))
             << t.describe();
       },
       "two", Lands::HomeBar},
      {"TheCardClosedByAltLeft", Start::Card, "",
       [](KeyboardHandOverTest& t) {
         QTest::keyClick(t.window(), Qt::Key_Left, Qt::AltModifier);
         ASSERT_TRUE(waitUntil([&] { return t.item("homeChatCard") == nullptr; }, std::chrono::seconds(10)))
             << t.describe();
       },
       "two", Lands::HomeBar},
      // The note's bar asks about the note, the home's bar starts a chat of its own: what is
      // typed right after Back goes into the home's bar.
      {"BackFromANoteToTheHome", Start::NoteBar, "",
       [](KeyboardHandOverTest& t) {
         QQuickItem* back = t.item("homeBackButton");
         ASSERT_NE(back, nullptr);
         t.pointAndClick(back);
         ASSERT_TRUE(waitUntil([&] { return t.item("noteFocusChatBar") == nullptr; })) << t.describe();
       },
       "two", Lands::HomeBar},
      // A click on the row of the conversation the card shows, as on any other row: its composer
      // keeps the keyboard, or takes it from the search.
      {"AClickOnTheShownChatsRowFromItsComposer", Start::Card, "one", clickTheShownChatsRow, " two",
       Lands::CardComposer},
      {"AClickOnTheShownChatsRowFromTheSearch", Start::CardAndSearch, "", clickTheShownChatsRow, "two",
       Lands::CardComposer},
  };
  for (auto& row : quickChatHandOvers()) handOvers.push_back(std::move(row));
  for (auto& row : menuHandOvers()) handOvers.push_back(std::move(row));
  for (auto& row : newChatHandOvers()) handOvers.push_back(std::move(row));
  for (auto& row : alertHandOvers()) handOvers.push_back(std::move(row));
  std::vector<Row> rows;
  for (const HandOver& h : handOvers) {
    rows.push_back({h, milliseconds(0)});
    rows.push_back({h, milliseconds(1500)});
  }
  return rows;
}

TEST_P(KeyboardHandOverTest, WhatIsTypedGoesOnWhereTheCaretIs) {
  const Row& row = GetParam();
  const HandOver& h = row.handOver;
  switch (h.start) {
    case Start::HomeBar:
      startOnTheHome();
      break;
    case Start::Card:
      startInTheCard();
      break;
    case Start::HostCardOnHome:
      startOnTheHomeWithTheHostCard();
      break;
    case Start::NoteBar:
      startInANote();
      break;
    case Start::CardAndSidebar:
      startInTheCardWithTheKeyboardInTheSidebar();
      break;
    case Start::CardAndSearch:
      startInTheCardWithTheKeyboardInTheSearch();
      break;
  }
  if (HasFatalFailure()) return;
  typeAsAPerson(h.before);
  const std::size_t sentBefore = shared().chatRepo->sent().size();

  holdsStart = h.slowStart;
  h.handOver(*this);
  if (HasFatalFailure()) return;
  // A slow start lets its new chat show once what is typed at once has been typed; typed 1.5 s
  // later, after it has shown.
  const auto letTheNewChatShow = [&] {
    ASSERT_TRUE(heldStart) << "the new chat did not start";
    std::exchange(heldStart, nullptr)();
    ASSERT_TRUE(waitUntil([&] { return windowChat().uiState().rest().isNewChat && item("homeChatCard") == nullptr; },
                          std::chrono::seconds(10)))
        << describe();
  };
  if (row.pause.count() > 0) {
    if (h.slowStart) letTheNewChatShow();
    if (HasFatalFailure()) return;
    QTest::qWait(static_cast<int>(row.pause.count()));
  }
  DesktopInputContext desktop(window());
  switch (h.typing) {
    case Typing::Keys:
      break;
    case Typing::DeadKey:
      desktop.deadAcuteThen('e', QStringLiteral("\u00e9"));
      break;
    case Typing::InputMethod:
      desktop.convert("nihao", QStringLiteral("\u4f60\u597d"));
      break;
  }
  typeAsAPerson(h.after);
  if (h.slowStart && row.pause.count() == 0) letTheNewChatShow();
  if (HasFatalFailure()) return;

  if (h.lands != Lands::Nowhere) {
    const QString expected = QString::fromStdString(h.expected.value_or(h.before + h.after));
    EXPECT_TRUE(waitUntil([&] { return landedText(h.lands) == expected && holdsKeyboard(h.lands); }))
        << "the field holds \"" << landedText(h.lands).toStdString() << "\", not \"" << expected.toStdString()
        << "\"; the focus is on " << focusPath() << "; the chat's input flag is "
        << (windowChat().isInputFocused() ? "up" : "down") << (windowChat().pendingFocus() ? ", a request pending" : "");
    settle();
    EXPECT_EQ(landedText(h.lands), expected) << "the text changed after it arrived";
  }
  EXPECT_TRUE(waitUntil([&] { return !keyHoldArmed(); }, 2 * ComposerKeyHold::kBound)) << "keys are still held";
  if (h.alsoChecks) h.alsoChecks(*this);
  if (HasFatalFailure()) return;

  // Nothing was sent but what the row sends, and nothing went to the first chat.
  const auto sent = shared().chatRepo->sent();
  for (std::size_t i = sentBefore; i < sent.size(); ++i) {
    EXPECT_NE(sent[i].conversationId, "c1") << "sent to the chat that was open: " << sent[i].text;
  }
  if ((h.start == Start::Card || h.start == Start::CardAndSidebar) && h.asksForNewChat && !h.staysInTheFirstChat) {
    // The first chat opened again shows an empty draft.
    platform::uitest::click(rows()[0]);
    ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
    settle();
    EXPECT_EQ(composerText("homeChat"), QString()) << "typed into the chat that was open";
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(HandOvers, KeyboardHandOverTest, ::testing::ValuesIn(rowsOf()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return info.param.handOver.name +
                                  (info.param.pause.count() > 0 ? "Then1500MsLater" : "AtOnce");
                         });

// A new chat asked for while another window has the keyboard (the launcher's New Chat, a link):
// the main window comes in front, and should no composer take the keyboard within the hold's
// bound (the new chat is slow to come), the keyboard is where it was in the window, the sidebar's
// list, not on the window's content.
using NewChatFromAnotherWindowTest = HandOverWindowTest;
TEST_F(NewChatFromAnotherWindowTest, WithNoComposerTakingItTheKeyboardIsBackWhereItWas) {
  startInTheCardWithTheKeyboardInTheSidebar();
  if (HasFatalFailure()) return;
  QQuickWindow other;
  other.resize(200, 100);
  other.show();
  ASSERT_TRUE(platform::uitest::activate(&other));
  ASSERT_FALSE(window()->isActive());

  holdsStart = true;
  MacWindowPresenter::shared().startNewChat(false);
  ASSERT_TRUE(heldStart) << "the new chat did not start";
  ASSERT_TRUE(waitUntil([&] { return window()->isActive(); })) << "the main window did not come in front";
  EXPECT_TRUE(waitUntil([&] { return !keyHoldArmed(); }, 2 * ComposerKeyHold::kBound)) << "keys are still held";
  settle();
  EXPECT_TRUE(sidebarHasKeyboard()) << "the focus is on " << focusPath();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// Escape in the sidebar's search clears what was typed and keeps the keyboard there; a second
// Escape leaves the search for the sidebar's list. Neither closes the chat card behind.
using SearchEscapeTest = HandOverWindowTest;
TEST_F(SearchEscapeTest, EscapeClearsTheSearchAndASecondOneLeavesIt) {
  startInTheCardWithTheKeyboardInTheSearch();
  if (HasFatalFailure()) return;
  QQuickItem* search = searchField();
  typeAsAPerson("tr");
  ASSERT_TRUE(waitUntil([&] { return search->property("text").toString() == QStringLiteral("tr"); }));
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return search->property("text").toString().isEmpty(); }))
      << "the search holds \"" << search->property("text").toString().toStdString() << "\"";
  settle();
  EXPECT_TRUE(search->hasActiveFocus()) << "the focus is on " << focusPath();
  EXPECT_EQ(rows().size(), 3U) << "the chats are not listed again";

  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return sidebarHasKeyboard(); })) << "the focus is on " << focusPath();
  settle();
  EXPECT_TRUE(cardShows("c1")) << describe();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// Back: Alt+Left, as everywhere here, goes back wherever Ctrl+[ does: the chat card closes, with
// the keyboard in its composer or in the sidebar's list.
using BackKeysTest = HandOverWindowTest;
TEST_F(BackKeysTest, AltLeftGoesBackWhereCtrlBracketDoes) {
  for (const auto& [name, key, modifiers] : std::vector<std::tuple<const char*, Qt::Key, Qt::KeyboardModifiers>>{
           {"Ctrl+[", Qt::Key_BracketLeft, Qt::ControlModifier}, {"Alt+Left", Qt::Key_Left, Qt::AltModifier}}) {
    for (const bool fromTheSidebar : {false, true}) {
      SCOPED_TRACE(std::string(name) + (fromTheSidebar ? " from the sidebar" : " from the composer"));
      startInTheCard();
      if (fromTheSidebar) takeTheKeyboardToTheSidebar();
      if (HasFatalFailure()) return;
      QTest::keyClick(window(), key, modifiers);
      EXPECT_TRUE(waitUntil([&] { return item("homeChatCard") == nullptr; }, std::chrono::seconds(10))) << describe();
      settle();
    }
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// The keys that move and edit within a text, as every field here has them, in each composer
// and in the sidebar's search (the row's `Lands`): Home and End within the line (with Shift, selecting), Ctrl+Home
// and Ctrl+End to the text's ends, Ctrl+Backspace the word before the caret. Neither the
// conversation behind a composer (its scroll keys) nor "Delete Chat…" (Ctrl+Backspace) takes
// them from a field.

struct FieldRow {
  const char* name;
  Lands field;
};

void PrintTo(const FieldRow& row, std::ostream* out) { *out << row.name; }

// One step of a row: a key with its modifiers, or text typed key by key.
struct KeyStep {
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  std::string text;
};
KeyStep stroke(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { return {key, modifiers, {}}; }
KeyStep typed(std::string text) { return {Qt::Key_unknown, Qt::NoModifier, std::move(text)}; }
// Shift+Return: a line break in a composer.
KeyStep lineBreak() { return stroke(Qt::Key_Return, Qt::ShiftModifier); }

struct TextKeys {
  const char* name;
  std::vector<KeyStep> steps;
  QString text;  // the field's text after the steps
  int caret;     // and its caret
  // Composers only: a line break is typed, or Ctrl+Home and Ctrl+End (Qt's single-line fields
  // have no document keys).
  bool composersOnly = false;
};

class TextFieldKeysTest : public HandOverWindowTest, public ::testing::WithParamInterface<FieldRow> {
 protected:
  void startIn(Lands field) {
    switch (field) {
      case Lands::HomeBar:
      case Lands::Search:
      case Lands::QuickChat:
        startOnTheHome();
        break;
      case Lands::CardComposer:
      case Lands::QuickChatCard:
        startInTheCard();
        break;
      case Lands::Nowhere:
        ADD_FAILURE() << "no field to start in";
        return;
    }
    if (HasFatalFailure()) return;
    if (field == Lands::QuickChatCard) {
      ASSERT_NE(alerts_and_sheets::openTheQuickChatOverTheCard(), nullptr);
    } else if (field == Lands::QuickChat) {
      MacQuickChat::shared().toggle();
      ASSERT_TRUE(waitUntil([] { return MacQuickChat::shared().isOpen(); })) << "the quick chat did not open";
      ASSERT_TRUE(waitUntil([&] { return quickChatHoldsKeyboard("quickChatComposerLoader"); }))
          << "the panel's composer has no keyboard";
    }
    if (field == Lands::Search) {
      ASSERT_NE(searchField(), nullptr);
      pointAndClick(searchField());
      ASSERT_TRUE(waitUntil([&] { return searchField()->hasActiveFocus(); })) << "the focus is on " << focusPath();
    }
    settle();
  }
  // The keys go to the window that has the keyboard, as a person's do.
  static QWindow* keyWindow(QWindow* fallback) {
    QWindow* focused = QGuiApplication::focusWindow();
    return focused != nullptr ? focused : fallback;
  }
  void run(const KeyStep& step) {
    if (step.key == Qt::Key_unknown) {
      typeAsAPerson(step.text);
      return;
    }
    QTest::keyClick(keyWindow(window()), step.key, step.modifiers);
    QTest::qWait(30);
  }
};

TEST_P(TextFieldKeysTest, HomeEndAndCtrlBackspaceMoveAndDeleteWithinTheText) {
  const Lands field = GetParam().field;
  startIn(field);
  if (HasFatalFailure()) return;
  QPointer<QQuickItem> text = landingField(field);
  ASSERT_NE(text, nullptr);
  const std::vector<TextKeys> rows = {
      {"Home", {typed("abc def"), stroke(Qt::Key_Home), typed("X")}, "Xabc def", 1},
      {"End", {typed("abc def"), stroke(Qt::Key_Left), stroke(Qt::Key_Left), stroke(Qt::Key_Left), stroke(Qt::Key_End),
               typed("Y")},
       "abc defY", 8},
      {"Shift+Home selects to the line's start",
       {typed("abc def"), stroke(Qt::Key_Left), stroke(Qt::Key_Left), stroke(Qt::Key_Left),
        stroke(Qt::Key_Home, Qt::ShiftModifier), typed("X")},
       "Xdef", 1},
      {"Shift+End selects to the line's end",
       {typed("abc def"), stroke(Qt::Key_Home), stroke(Qt::Key_Right), stroke(Qt::Key_End, Qt::ShiftModifier), typed("Z")},
       "aZ", 2},
      {"Ctrl+Backspace deletes the word before the caret",
       {typed("one two three"), stroke(Qt::Key_Backspace, Qt::ControlModifier), typed("X")}, "one two X", 9},
      {"Home and End within the second line",
       {typed("ab"), lineBreak(), typed("cd"), stroke(Qt::Key_Home), typed("X"), stroke(Qt::Key_Up), stroke(Qt::Key_End),
        typed("Y")},
       "abY\nXcd", 3, true},
      {"Ctrl+Home and Ctrl+End over two lines",
       {typed("ab"), lineBreak(), typed("cd"), stroke(Qt::Key_Home, Qt::ControlModifier), typed("X"),
        stroke(Qt::Key_End, Qt::ControlModifier), typed("Y")},
       "Xab\ncdY", 7, true},
      {"Ctrl+Home and Ctrl+End within one line",
       {typed("abc def"), stroke(Qt::Key_Home, Qt::ControlModifier), typed("X"), stroke(Qt::Key_End, Qt::ControlModifier),
        typed("Y")},
       "Xabc defY", 9, true},
  };
  for (const TextKeys& row : rows) {
    if (row.composersOnly && field == Lands::Search) continue;
    SCOPED_TRACE(row.name);
    // Emptied as a person does: all of it selected and deleted.
    run(stroke(Qt::Key_A, Qt::ControlModifier));
    run(stroke(Qt::Key_Backspace));
    ASSERT_TRUE(waitUntil([&] { return text && text->property("text").toString().isEmpty(); }))
        << "the field holds \"" << (text ? text->property("text").toString().toStdString() : "(gone)") << "\"";
    for (const KeyStep& step : row.steps) run(step);
    ASSERT_TRUE(text);
    EXPECT_TRUE(waitUntil([&] {
      return text->property("text").toString() == row.text && text->property("cursorPosition").toInt() == row.caret;
    })) << "the field holds \"" << text->property("text").toString().toStdString() << "\", the caret at "
        << text->property("cursorPosition").toInt() << "; the focus is on " << focusPath();
    EXPECT_TRUE(text->hasActiveFocus()) << "the focus is on " << focusPath();
  }
  // "Delete Chat…" asked nothing.
  EXPECT_EQ(shownItem(window()->contentItem(), QStringLiteral("chatListAlertTitle")), nullptr);
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Fields, TextFieldKeysTest,
                         ::testing::Values(FieldRow{"TheHomesBar", Lands::HomeBar},
                                           FieldRow{"TheCardsComposer", Lands::CardComposer},
                                           FieldRow{"TheEmptyQuickChat", Lands::QuickChat},
                                           FieldRow{"TheQuickChatShowingAConversation", Lands::QuickChatCard},
                                           FieldRow{"TheSidebarsSearch", Lands::Search}),
                         [](const ::testing::TestParamInfo<FieldRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::keyboard_hand_over_test
