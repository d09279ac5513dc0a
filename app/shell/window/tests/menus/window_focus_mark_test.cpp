// The real main window's keyboard-focus mark: from the home's composer, every control Tab stops
// on that is no text field or list shows the focus ring around it, and Shift+Tab walks back with
// the ring; in every alert with buttons (of the window and of the quick chat's panel), Return and
// Space act on the button the ring is on, not on the alert's default button; every alert, sheet
// and menu opened and closed from the keyboard gives the keyboard back to the control it was
// opened from with the ring around it, where Return and Space act as after a Tab; every alert
// opened from the keyboard shows the ring on the button that holds the keyboard as it opens (a
// field shows its own caret), the one a bare Return presses, which is never one that deletes; the
// sidebar's list is ringed on its current row, and what opens from it by keys (a destination's
// sheet, a chat row's menu by the Menu key) gives the keyboard back to the list with that row
// current; a chat deleted from its card by keys leaves the keyboard on what opened the card.
// The window is the chat window fixture's.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/designkit/keyboard_focus_mark.hpp"
#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "app/shell/window/mac_announcement_followers.hpp"
#include "platform/qt/main_task.hpp"
#include "app/shell/quickchat/mac_quick_chat_panel.hpp"
#include "app/shell/window/tests/keys/alerts_and_sheets.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/quick/accessible_focus.hpp"
#include "platform/qt/quick/focus_chain.hpp"
#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::window_focus_mark_test {
namespace {

using platform::uitest::waitUntil;

class WindowFocusMarkTest : public chat_window_fixture::ChatWindowTest {
 protected:
  QQuickItem* ring() const { return window()->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing")); }
  // The ring shows, drawn around `item` (a list that tells its current row: around that row).
  bool ringsAround(QQuickItem* item) const { return ringedIn(window(), item); }
  // The ring of `in` shows around `item`, as `ringsAround`.
  static bool ringedIn(QQuickWindow* in, QQuickItem* item) {
    QQuickItem* shown = in->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing"));
    if (shown == nullptr || item == nullptr || !shown->isVisible()) return false;
    if (QQuickItem* row = platform::AccessibleFocus::currentRowIn(item)) item = row;
    const QRectF drawn = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
    const QRectF wanted = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // On its edge, or inset by at most the ring's width where it would run off the window (the
    // sidebar's list along the window's left edge).
    return wanted.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn) && drawn.adjusted(-3.5, -3.5, 3.5, 3.5).contains(wanted);
  }
  static bool within(const QQuickItem* item, const QQuickItem* holder) {
    for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
      if (at == holder) return true;
    }
    return false;
  }
  // The first chat open in its card; for the panel, the quick chat's panel open over it. The
  // window the row goes on in.
  QQuickWindow* openTheFirstChat(alerts_and_sheets::In where) {
    QQuickWindow* window = openOnMain();
    if (window == nullptr) return nullptr;
    platform::uitest::click(rows()[0]);
    if (!waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) {
      ADD_FAILURE() << describe();
      return nullptr;
    }
    QQuickWindow* in = window;
    if (where == alerts_and_sheets::In::QuickChatPanel) {
      in = alerts_and_sheets::openTheQuickChatOverTheCard();
      if (in == nullptr) return nullptr;
    }
    settle();
    return in;
  }
  // Tab to the card's "Conversation options" in `in`: the ring is on it.
  static void tabToTheOptions(QQuickWindow* in) {
    const auto onOptions = [&] {
      QQuickItem* focus = in->activeFocusItem();
      return focus != nullptr && focus->objectName() == QLatin1String("chatConversationOptionsButton");
    };
    for (int tab = 0; tab < 40 && !onOptions(); ++tab) {
      QTest::keyClick(in, Qt::Key_Tab);
      QTest::qWait(20);
    }
    ASSERT_TRUE(onOptions()) << "Tab did not reach the conversation options";
    ASSERT_TRUE(waitUntil([&] { return ringedIn(in, in->activeFocusItem()); })) << "no ring after Tab";
  }
};

TEST_F(WindowFocusMarkTest, EveryControlTabReachesFromTheHomesComposerShowsTheRing) {
  QQuickWindow* window = openOnMain();
  ASSERT_NE(window, nullptr);
  QQuickItem* composer = homeBarField();
  ASSERT_NE(composer, nullptr);
  platform::uitest::click(composer);
  ASSERT_TRUE(waitUntil([&] { return composer->hasActiveFocus(); })) << focusPath();

  std::vector<QQuickItem*> marked;
  for (int stop = 0; stop < 8; ++stop) {
    QQuickItem* before = focused();
    QTest::keyClick(window, Qt::Key_Tab);
    waitUntil([&] { return focused() != before; }, std::chrono::milliseconds(500));
    QQuickItem* now = focused();
    if (now == nullptr || now == before) break;
    SCOPED_TRACE("stop " + std::to_string(stop + 1) + ": " + focusPath());
    if (marksItsOwnFocus(now)) {
      EXPECT_FALSE(ring() != nullptr && ring()->isVisible()) << "a field or list ringed";
      continue;
    }
    EXPECT_TRUE(waitUntil([&] { return ringsAround(now); })) << "a control the keyboard reached shows no mark";
    marked.push_back(now);
  }
  EXPECT_GE(marked.size(), 5u) << "Tab reached fewer controls than the home shows";
  // Shift+Tab back: the ring with the keyboard.
  if (marked.size() >= 2) {
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return focused() != nullptr && !marksItsOwnFocus(focused()) ? ringsAround(focused()) : true; }))
        << focusPath();
  }
}

// An alert's button the ring is on, Return or Space.
struct RingedButton {
  alerts_and_sheets::ModalLayer layer;
  bool onCancel;  // the ring on Cancel, else on the confirming (default) button
  Qt::Key key;
  std::string name;
  friend void PrintTo(const RingedButton& row, std::ostream* out) { *out << row.name; }
};

std::vector<RingedButton> ringedButtons() {
  std::vector<RingedButton> rows;
  for (const alerts_and_sheets::ModalLayer& layer : alerts_and_sheets::modalLayers()) {
    if (*layer.cancel == 0) continue;
    for (const auto& [key, keyName] : {std::pair{Qt::Key_Return, "Return"}, std::pair{Qt::Key_Space, "Space"}}) {
      rows.push_back({layer, true, key, layer.name + "RingOnCancel" + keyName});
      // A confirming button that deletes is left alone: the chats are the process's.
      if (*layer.confirm != 0) rows.push_back({layer, false, key, layer.name + "RingOnItsDefaultButton" + keyName});
    }
  }
  return rows;
}

class AlertRingTest : public WindowFocusMarkTest, public ::testing::WithParamInterface<RingedButton> {
 protected:
  void TearDown() override {
    MacQuickChat::shared().resetForTesting();
    WindowFocusMarkTest::TearDown();
  }
};

// From the first chat's card, the alert opened through its menu; Tab walks from its field (or its
// first button; at least once, so the ring comes by Tab also to the button the alert opened on)
// until the keyboard and the ring are on the button; Return or Space then presses that button
// alone.
TEST_P(AlertRingTest, ReturnAndSpaceActOnTheRingedButton) {
  using namespace alerts_and_sheets;
  const RingedButton& row = GetParam();
  QQuickWindow* window = openOnMain();
  ASSERT_NE(window, nullptr);
  platform::uitest::click(rows()[0]);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
  QQuickWindow* in = window;
  if (row.layer.in == In::QuickChatPanel) {
    in = alerts_and_sheets::openTheQuickChatOverTheCard();
    ASSERT_NE(in, nullptr);
  }
  settle();
  row.layer.open(in);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return isUp(in, row.layer); })) << row.layer.popup << " did not open";
  settle();
  QObject* popup = popupOf(in, row.layer);
  QSignalSpy cancelled(popup, SIGNAL(cancelled()));
  QSignalSpy confirmed(popup, SIGNAL(confirmed()));
  QQuickItem* button = inPopup(in, row.layer, row.onCancel ? row.layer.cancel : row.layer.confirm);
  ASSERT_NE(button, nullptr);
  const auto keyboardOnButton = [&] {
    for (QQuickItem* at = in->activeFocusItem(); at != nullptr; at = at->parentItem()) {
      if (at == button) return true;
    }
    return false;
  };
  for (int tab = 0; tab < 4 && (tab == 0 || !keyboardOnButton()); ++tab) {
    QTest::keyClick(in, Qt::Key_Tab);
    waitUntil(keyboardOnButton, std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(keyboardOnButton()) << "Tab did not reach the button";
  QQuickItem* ringed = in->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing"));
  ASSERT_NE(ringed, nullptr);
  EXPECT_TRUE(waitUntil([&] {
    if (!ringed->isVisible()) return false;
    const QRectF drawn = ringed->mapRectToScene(QRectF(0, 0, ringed->width(), ringed->height()));
    const QRectF around = in->activeFocusItem()->mapRectToScene(in->activeFocusItem()->boundingRect());
    return drawn.intersects(around);
  })) << "the ring is not on the button";
  QTest::keyClick(in, row.key);
  EXPECT_TRUE(waitUntil([&] { return cancelled.size() + confirmed.size() > 0; })) << "the key pressed nothing";
  settle();
  EXPECT_EQ(cancelled.size(), row.onCancel ? 1 : 0);
  EXPECT_EQ(confirmed.size(), row.onCancel ? 0 : 1) << "the default button acted, not the ringed one";
  EXPECT_TRUE(waitUntil([&] { return isGone(in, row.layer); })) << "the alert stayed open";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Alerts, AlertRingTest, ::testing::ValuesIn(ringedButtons()),
                         [](const ::testing::TestParamInfo<RingedButton>& info) { return info.param.name; });

// A layer opened from the keyboard: from the card's "Conversation options" (in the window or in
// the quick chat's panel), reached by Tab with the ring on it, the layer opened by keys (in one row
// its menu's entry chosen by a click) and closed by keys.
enum class CloseBy { Escape, CancelBySpace, ConfirmByReturn, AnEntryByReturn };

struct KeyLayer {
  std::string name;
  alerts_and_sheets::In in;
  // Opens the layer by keys from the ringed button (the window has the keyboard).
  std::function<void(QQuickWindow*)> open;
  // The alert or sheet it opens (its popup's objectName); none: the options menu itself.
  std::optional<alerts_and_sheets::ModalLayer> layer;
  CloseBy close;
  friend void PrintTo(const KeyLayer& row, std::ostream* out) { *out << row.name; }
};

// The shown options menu of `in`, null while none is.
QObject* optionsMenu(QQuickWindow* in) {
  for (QObject* each : in->findChildren<QObject*>(QStringLiteral("chatConversationOptionsMenu"))) {
    if (each->property("visible").toBool()) return each;
  }
  return nullptr;
}
// Down in the open options menu until its entry `entry` is the current one, then Return.
void chooseByKeys(QQuickWindow* in, const char* entry) {
  QObject* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (menu = optionsMenu(in)) != nullptr && menu->property("opened").toBool(); }))
      << "the options menu did not open";
  int wanted = -1;
  for (int i = 0; i < menu->property("count").toInt(); ++i) {
    QQuickItem* at = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, at), Q_ARG(int, i));
    if (at != nullptr && at->objectName() == QLatin1String(entry)) wanted = i;
  }
  ASSERT_GE(wanted, 0) << "no entry " << entry;
  for (int step = 0; step < 12 && menu->property("currentIndex").toInt() != wanted; ++step) {
    QTest::keyClick(in, Qt::Key_Down);
    QTest::qWait(20);
  }
  ASSERT_EQ(menu->property("currentIndex").toInt(), wanted) << "Down did not reach " << entry;
  QTest::keyClick(in, Qt::Key_Return);
}

std::vector<KeyLayer> keyLayers() {
  using alerts_and_sheets::In;
  using alerts_and_sheets::modalLayers;
  const auto throughTheMenu = [](const char* entry) {
    return [entry](QQuickWindow* in) {
      QTest::keyClick(in, Qt::Key_Return);
      chooseByKeys(in, entry);
    };
  };
  const auto& cardsRename = modalLayers()[0];
  const auto& cardsDelete = modalLayers()[1];
  const auto& settings = modalLayers()[4];
  const auto& panelsRename = modalLayers()[5];
  std::vector<KeyLayer> rows;
  for (const auto& [how, close] : {std::pair{"ClosedByEscape", CloseBy::Escape},
                                   std::pair{"ClosedBySpaceOnCancel", CloseBy::CancelBySpace},
                                   std::pair{"ClosedByReturnOnItsField", CloseBy::ConfirmByReturn}}) {
    rows.push_back({cardsRename.name + how, In::MainWindow, throughTheMenu("conversationOptionRename"), cardsRename, close});
    rows.push_back(
        {panelsRename.name + how, In::QuickChatPanel, throughTheMenu("conversationOptionRename"), panelsRename, close});
  }
  for (const auto& [how, close] :
       {std::pair{"ClosedByEscape", CloseBy::Escape}, std::pair{"ClosedBySpaceOnCancel", CloseBy::CancelBySpace}}) {
    rows.push_back({cardsDelete.name + how, In::MainWindow, throughTheMenu("conversationOptionDelete"), cardsDelete, close});
  }
  rows.push_back({"SettingsByItsKeyClosedByEscape", In::MainWindow,
                  [](QQuickWindow* in) { QTest::keyClick(in, Qt::Key_Comma, Qt::ControlModifier); }, settings,
                  CloseBy::Escape});
  // The entry chosen by a click: Escape still closes it by a key.
  rows.push_back({cardsRename.name + "ChosenByAClickClosedByEscape", In::MainWindow,
                  [](QQuickWindow* in) {
                    QTest::keyClick(in, Qt::Key_Return);
                    alerts_and_sheets::chooseEntry(in, "conversationOptionRename");
                  },
                  cardsRename, CloseBy::Escape});
  rows.push_back({"TheOptionsMenuClosedByEscape", In::MainWindow, [](QQuickWindow* in) { QTest::keyClick(in, Qt::Key_Return); },
                  std::nullopt, CloseBy::Escape});
  rows.push_back({"TheOptionsMenuClosedByAnEntry", In::MainWindow,
                  [](QQuickWindow* in) { QTest::keyClick(in, Qt::Key_Return); }, std::nullopt, CloseBy::AnEntryByReturn});
  return rows;
}

class KeyboardBackTest : public WindowFocusMarkTest, public ::testing::WithParamInterface<KeyLayer> {
 protected:
  void SetUp() override {
    WindowFocusMarkTest::SetUp();
    // Settings opens as the root coordinator shows it: a sheet over the main step.
    MacWindowPresenter::shared().setActions({.openFlow = [](MacWindowDestination) {
      chat_window_fixture::showTheSettingsSheet();
    }});
  }
  void TearDown() override {
    MacWindowPresenter::shared().setActions({});
    MacQuickChat::shared().resetForTesting();
    WindowFocusMarkTest::TearDown();
  }
  static std::string focusPathIn(QQuickWindow* in) {
    std::string path;
    for (QQuickItem* at = in->activeFocusItem(); at != nullptr; at = at->parentItem())
      path += std::string(path.empty() ? "" : " < ") + at->metaObject()->className() + "(" + at->objectName().toStdString() + ")";
    return path.empty() ? "nothing" : path;
  }
};

TEST_P(KeyboardBackTest, TheControlItWasOpenedFromHasTheRingAndActsOnReturnAndSpace) {
  using namespace alerts_and_sheets;
  const KeyLayer& row = GetParam();
  QQuickWindow* window = openOnMain();
  ASSERT_NE(window, nullptr);
  platform::uitest::click(rows()[0]);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
  QQuickWindow* in = window;
  if (row.in == In::QuickChatPanel) {
    in = alerts_and_sheets::openTheQuickChatOverTheCard();
    ASSERT_NE(in, nullptr);
  }
  settle();
  tabToTheOptions(in);
  if (HasFatalFailure()) return;
  QQuickItem* options = in->activeFocusItem();
  // A person's pause on the button: the composer the Tabs started from counts as left.
  QTest::qWait(1200);

  row.open(in);
  if (HasFatalFailure()) return;
  if (row.layer) {
    ASSERT_TRUE(waitUntil([&] { return isUp(in, *row.layer); })) << row.layer->popup << " did not open";
  } else {
    ASSERT_TRUE(waitUntil([&] { return optionsMenu(in) != nullptr && optionsMenu(in)->property("opened").toBool(); }))
        << "the options menu did not open";
  }
  settle();
  switch (row.close) {
    case CloseBy::Escape:
      QTest::keyClick(in, Qt::Key_Escape);
      break;
    case CloseBy::CancelBySpace: {
      QQuickItem* cancel = inPopup(in, *row.layer, row.layer->cancel);
      ASSERT_NE(cancel, nullptr);
      const auto onCancel = [&] {
        for (QQuickItem* at = in->activeFocusItem(); at != nullptr; at = at->parentItem()) {
          if (at == cancel) return true;
        }
        return false;
      };
      for (int tab = 0; tab < 4 && !onCancel(); ++tab) {
        QTest::keyClick(in, Qt::Key_Tab);
        QTest::qWait(20);
      }
      ASSERT_TRUE(onCancel()) << "Tab did not reach Cancel";
      QTest::keyClick(in, Qt::Key_Space);
      break;
    }
    case CloseBy::ConfirmByReturn:
      QTest::keyClick(in, Qt::Key_Return);
      break;
    case CloseBy::AnEntryByReturn:
      chooseByKeys(in, "conversationOptionCopy");
      break;
  }
  if (HasFatalFailure()) return;
  if (row.layer) {
    ASSERT_TRUE(waitUntil([&] { return isGone(in, *row.layer); })) << row.layer->popup << " did not close";
  } else {
    ASSERT_TRUE(waitUntil([&] { return optionsMenu(in) == nullptr; })) << "the options menu did not close";
  }

  // Back on the button, ringed; Return opens its menu as Space does.
  EXPECT_TRUE(waitUntil([&] { return in->activeFocusItem() == options; }))
      << "the keyboard is not back on the button but on " << focusPathIn(in);
  EXPECT_TRUE(waitUntil([&] { return ringedIn(in, options); })) << "the button the keyboard is back on shows no ring";
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Space");
    QTest::keyClick(in, key);
    EXPECT_TRUE(waitUntil([&] { return optionsMenu(in) != nullptr && optionsMenu(in)->property("opened").toBool(); }))
        << "the key did not open the button's menu";
    QTest::keyClick(in, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return optionsMenu(in) == nullptr; })) << "the menu stayed open";
    EXPECT_TRUE(waitUntil([&] { return in->activeFocusItem() == options && ringedIn(in, options); }))
        << "the menu closed by Escape left no ring on its button";
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(OpenedByKeys, KeyboardBackTest, ::testing::ValuesIn(keyLayers()),
                         [](const ::testing::TestParamInfo<KeyLayer>& info) { return info.param.name; });

// An alert opened from the keyboard, from where a person is when it opens: the card's or the
// quick chat card's "Conversation options" reached by Tab, or the card's composer.
struct AlertByKeys {
  std::string name;
  // Opens it by keys from there (the options button or the composer has the keyboard).
  std::function<void(QQuickWindow*)> open;
  alerts_and_sheets::ModalLayer layer;
  bool fromTheOptions = true;
  friend void PrintTo(const AlertByKeys& row, std::ostream* out) { *out << row.name; }
};

std::vector<AlertByKeys> alertsByKeys() {
  using alerts_and_sheets::modalLayers;
  const auto throughTheMenu = [](const char* entry) {
    return [entry](QQuickWindow* in) {
      QTest::keyClick(in, Qt::Key_Return);
      chooseByKeys(in, entry);
    };
  };
  return {
      {"TheCardsRenameThroughItsOptions", throughTheMenu("conversationOptionRename"), modalLayers()[0]},
      {"TheCardsDeleteThroughItsOptions", throughTheMenu("conversationOptionDelete"), modalLayers()[1]},
      {"DeleteChatByItsKey", [](QQuickWindow* in) { QTest::keyClick(in, Qt::Key_Backspace, Qt::ControlModifier); },
       modalLayers()[1]},
      {"ASendThatFailsByReturn", alerts_and_sheets::aSendThatFails().open, alerts_and_sheets::aSendThatFails(), false},
  };
}

class AlertByKeysTest : public WindowFocusMarkTest, public ::testing::WithParamInterface<AlertByKeys> {
 protected:
  void TearDown() override {
    chat_window_fixture::shared().chatRepo->onSend = nullptr;
    MacQuickChat::shared().resetForTesting();
    WindowFocusMarkTest::TearDown();
  }
};

TEST_P(AlertByKeysTest, TheControlThatHoldsTheKeyboardAsItOpensShowsTheRing) {
  using namespace alerts_and_sheets;
  const AlertByKeys& row = GetParam();
  QQuickWindow* in = openTheFirstChat(row.layer.in);
  ASSERT_NE(in, nullptr);
  if (row.fromTheOptions) {
    ASSERT_NO_FATAL_FAILURE(tabToTheOptions(in));
  } else {
    platform::uitest::click(composerField("homeChat"));
    ASSERT_TRUE(waitUntil([&] { return composerHoldsKeyboard("homeChat"); })) << focusPath();
  }
  row.open(in);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return isUp(in, row.layer); })) << row.layer.popup << " did not open";
  QObject* popup = popupOf(in, row.layer);
  ASSERT_NE(popup, nullptr);
  QQuickItem* focus = in->activeFocusItem();
  ASSERT_NE(focus, nullptr);
  if (row.layer.hasField) {
    // The field, with its caret: no ring anywhere.
    EXPECT_TRUE(within(focus, fieldOf(in, row.layer))) << "the keyboard is on " << focusPath();
    settle();
    QQuickItem* ring = in->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing"));
    EXPECT_FALSE(ring != nullptr && ring->isVisible()) << "a ring beside the field's caret";
    QTest::keyClick(in, Qt::Key_Escape);
  } else {
    // The button a bare Return presses, ringed; Return presses it.
    QQuickItem* first = inPopup(in, row.layer, row.layer.firstButton);
    EXPECT_TRUE(within(focus, first)) << "the keyboard is on " << focusPath() << ", not " << row.layer.firstButton;
    EXPECT_TRUE(waitUntil([&] { return ringedIn(in, in->activeFocusItem()); })) << "no ring on " << focusPath();
    // An alert that confirms something (the deletion) is not confirmed by it.
    std::optional<QSignalSpy> confirmed;
    if (popup->metaObject()->indexOfSignal("confirmed()") >= 0) confirmed.emplace(popup, SIGNAL(confirmed()));
    QTest::keyClick(in, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return isGone(in, row.layer); })) << "Return did not close the alert";
    if (confirmed) EXPECT_EQ(confirmed->size(), 0) << "a bare Return confirmed the alert";
  }
  EXPECT_TRUE(waitUntil([&] { return isGone(in, row.layer); })) << "the alert stayed open";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Alerts, AlertByKeysTest, ::testing::ValuesIn(alertsByKeys()),
                         [](const ::testing::TestParamInfo<AlertByKeys>& info) { return info.param.name; });

}  // namespace
}  // namespace vorla::app::window_focus_mark_test

namespace vorla::app::window_focus_mark_test {
namespace {

// What opens from the sidebar's list by keys, its current row moved there by Up and Down (or
// made current as the keyboard came back to it from the page it opened): a destination's sheet
// by Return (Settings' also by Ctrl+,), a chat row's menu by the Menu key or Shift+F10, the menu
// bar's first menu by F10; each closed by
// Escape (a sheet's Back takes it and asks the root coordinator, which the test answers: the
// main step again). The ring is on the list's current row as the arrows move it, and the keyboard comes
// back to the list with the row that opened the layer current and ringed, and stays there. A
// destination's sheet opened by a click on its row, the keyboard in the home's bar a moment
// before (and clicked in, for Settings), gives the keyboard back to the row the same way, ringed:
// Escape closed it.
struct FromTheList {
  std::string name;
  // The row's objectName: a destination's, or "sidebarChatRow" for the first chat's.
  const char* row;
  // The key that opens it, and what opens: a sheet, else the row's menu.
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  bool beside = false;  // a conversation shows beside the list
  // Opened by a click on the row instead, the keyboard in the home's bar a moment before: no ring
  // then (the pointer opened it).
  bool byClick = false;
  // Before the key: the row's own page opened by Return and closed by Escape, so that the row is
  // current as the keyboard came back to it, not as the arrows made it.
  bool backFromItsPage = false;
  // A click in the open sheet, on none of its controls, before Escape.
  bool clickInside = false;
  friend void PrintTo(const FromTheList& row, std::ostream* out) { *out << row.name; }
};

// What `row`'s key opens: a sheet, a chat row's menu, or a menu of the window's menu bar.
enum class Opens { sheet, rowMenu, barMenu };
Opens opensOf(const FromTheList& row) {
  if (row.key == Qt::Key_Return || row.key == Qt::Key_Comma) return Opens::sheet;
  return row.key == Qt::Key_F10 && row.modifiers == Qt::NoModifier ? Opens::barMenu : Opens::rowMenu;
}

std::vector<FromTheList> fromTheList() {
  return {
      {"ConnectorsByReturn", "sidebarDestination_connectors", Qt::Key_Return},
      {"AgentsByReturn", "sidebarDestination_agents", Qt::Key_Return},
      {"ConnectorsByReturnBesideAConversation", "sidebarDestination_connectors", Qt::Key_Return, Qt::NoModifier, true},
      {"AChatRowsMenuByTheMenuKey", "sidebarChatRow", Qt::Key_Menu},
      {"AChatRowsMenuByShiftF10", "sidebarChatRow", Qt::Key_F10, Qt::ShiftModifier},
      {"ConnectorsByAClick", "sidebarDestination_connectors", Qt::Key_Return, Qt::NoModifier, false, true},
      {"SettingsByAClickClickedIn", "sidebarDestination_settings", Qt::Key_Return, Qt::NoModifier, false, true, false,
       true},
      // The row current as the keyboard came back from its page: Settings went to Home as Ctrl+,
      // took the keyboard, Agents as the menu bar's menu did.
      {"SettingsByCtrlCommaBackFromItsPage", "sidebarDestination_settings", Qt::Key_Comma, Qt::ControlModifier,
       false, false, true},
      {"TheMenuBarByF10OnAgentsBackFromItsPage", "sidebarDestination_agents", Qt::Key_F10, Qt::NoModifier, false,
       false, true},
  };
}

class SidebarKeyboardBackTest : public WindowFocusMarkTest, public ::testing::WithParamInterface<FromTheList> {
 protected:
  void SetUp() override {
    WindowFocusMarkTest::SetUp();
    MacWindowPresenter::shared().setActions({.openFlow = [](MacWindowDestination destination) {
      flowcoordinator::RootState state;
      state.currentStep = destination == MacWindowDestination::connectors ? flowcoordinator::RootStep::CONNECTORS_FLOW
                          : destination == MacWindowDestination::agents   ? flowcoordinator::RootStep::AGENTS_FLOW
                                                                          : flowcoordinator::RootStep::SETTINGS_FLOW;
      chat_window_fixture::rootStates().set(state);
    }});
  }
  void TearDown() override {
    MacWindowPresenter::shared().setActions({});
    WindowFocusMarkTest::TearDown();
  }
  static bool isCurrent(QQuickItem* row) { return row != nullptr && row->property("isCurrent").toBool(); }
  // The list reached by the keys as a person reaches it (out of it by Tab and back by
  // Shift+Tab), then its row `target` made current by the arrows: up to the first row, then down.
  void reachByTheKeys(QQuickWindow* in, const std::function<QQuickItem*()>& target) {
    takeTheKeyboardToTheSidebar();
    if (HasFatalFailure()) return;
    QTest::keyClick(in, Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return !sidebarHasKeyboard(); })) << "Tab stayed in the list";
    QTest::keyClick(in, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return sidebarHasKeyboard(); })) << "Shift+Tab went to " << focusPath();
    ASSERT_NE(target(), nullptr);
    for (int key = 0; key < 30 && !isCurrent(item("sidebarDestination_home")); ++key) QTest::keyClick(in, Qt::Key_Up);
    for (int key = 0; key < 30 && !isCurrent(target()); ++key) QTest::keyClick(in, Qt::Key_Down);
    ASSERT_TRUE(isCurrent(target())) << "the arrows never made the row current";
    EXPECT_TRUE(waitUntil([&] { return ringedIn(in, target()); })) << "the ring is not on the list's current row";
    // A chat row made current opens its conversation beside the list a moment later: the key is
    // pressed once it shows, as a person sees it.
    if (target()->objectName() == QLatin1String("sidebarChatRow")) {
      ASSERT_TRUE(waitUntil([&] { return shownConversation().has_value(); }, std::chrono::seconds(10))) << describe();
      settle();
    }
  }
  // Return on the current row `target` (a destination's) opens its page; Escape closes it, and the
  // keyboard comes back to the list with that row current.
  void openItsPageAndComeBack(QQuickWindow* in, const std::function<QQuickItem*()>& target) {
    QTest::keyClick(in, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return platform::hasModalLayer(in); }, std::chrono::seconds(5))) << "no page opened";
    ASSERT_TRUE(waitUntil([&] {
      const auto layers = platform::openPopupLayers(in);
      return !layers.empty() && layers.back().popup->property("opened").toBool();
    }, std::chrono::seconds(5)));
    settle();
    QTest::keyClick(in, Qt::Key_Escape);
    flowcoordinator::RootState main;
    main.currentStep = flowcoordinator::RootStep::MAIN;
    chat_window_fixture::rootStates().set(main);
    ASSERT_TRUE(waitUntil([&] { return !platform::hasModalLayer(in); }, std::chrono::seconds(5))) << "the page stayed";
    ASSERT_TRUE(waitUntil([] { return MacWindowPresenter::shared().step() == flowcoordinator::RootStep::MAIN; },
                          std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntil([&] { return sidebarHasKeyboard() && isCurrent(target()); }))
        << "the keyboard did not come back to the row: " << focusPath();
    settle();
  }
  // An entry of a menu of the window's menu bar holds the keyboard.
  static bool barMenuHoldsTheKeyboard(QQuickWindow* in) {
    QQuickItem* focus = in->activeFocusItem();
    return focus != nullptr && focus->inherits("QQuickMenuItem") && focus->isVisible();
  }
  static QObject* rowMenu(QQuickWindow* in) {
    QObject* menu = in->findChild<QObject*>(QStringLiteral("sidebarChatMenu"));
    return menu != nullptr && menu->property("opened").toBool() ? menu : nullptr;
  }
};

TEST_P(SidebarKeyboardBackTest, TheRowThatOpenedItIsCurrentAndRingedAgain) {
  const FromTheList& row = GetParam();
  // On the home with a new chat, whatever the row before left shown.
  ASSERT_NO_FATAL_FAILURE(openOnANewChatAtHome());
  QQuickWindow* in = openOnMain();
  ASSERT_NE(in, nullptr);
  if (row.beside) {
    platform::uitest::click(rows()[0]);
    ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
  }
  // Looked up each time: the list makes its chat rows again as the conversation beside it changes.
  const auto target = [&]() -> QQuickItem* {
    if (std::string(row.row) != "sidebarChatRow") return item(row.row);
    const auto chats = rows();
    return chats.empty() ? nullptr : chats.front();
  };
  if (row.byClick) {
    ASSERT_TRUE(waitUntil([&] { return homeBarField() != nullptr; })) << describe();
    platform::uitest::click(homeBarField());
    ASSERT_TRUE(waitUntil([&] { return homeBarHasKeyboard(); })) << focusPath();
    ASSERT_NE(target(), nullptr) << row.row;
    platform::uitest::click(target());
  } else {
    ASSERT_NO_FATAL_FAILURE(reachByTheKeys(in, target));
    if (row.backFromItsPage) ASSERT_NO_FATAL_FAILURE(openItsPageAndComeBack(in, target));
    QTest::keyClick(in, row.key, row.modifiers);
  }
  const Opens opens = opensOf(row);
  const bool sheet = opens == Opens::sheet;
  if (sheet) {
    ASSERT_TRUE(waitUntil([&] { return platform::hasModalLayer(in); }, std::chrono::seconds(5))) << "no sheet opened";
  } else if (opens == Opens::barMenu) {
    ASSERT_TRUE(waitUntil([&] { return barMenuHoldsTheKeyboard(in); })) << "the key opened no menu: " << focusPath();
  } else {
    ASSERT_TRUE(waitUntil([&] { return rowMenu(in) != nullptr; })) << "the key opened no menu";
    EXPECT_TRUE(waitUntil([&] { return rowMenu(in) != nullptr && rowMenu(in)->property("currentIndex").toInt() == 0; }))
        << "the menu opened by a key is not on its first entry";
  }
  // The layer has opened whole (a sheet takes Escape once its opening is done).
  ASSERT_TRUE(waitUntil([&] {
    const auto layers = platform::openPopupLayers(in);
    return !layers.empty() && layers.back().popup->property("opened").toBool();
  }, std::chrono::seconds(5))) << "the layer did not open whole";
  settle();
  if (row.clickInside) {
    // On the sheet's own edge, beside its controls.
    QQuickItem* sheetItem = platform::openPopupLayers(in).back().item;
    const QPoint edge = sheetItem->mapToScene(QPointF(sheetItem->width() / 2, 3)).toPoint();
    QTest::mouseMove(in, edge);
    QTest::mouseClick(in, Qt::LeftButton, Qt::NoModifier, edge);
    settle();
    ASSERT_TRUE(platform::hasModalLayer(in)) << "the click closed the sheet";
  }
  const std::string escapedFrom = focusPath();
  QTest::keyClick(in, Qt::Key_Escape);
  const auto answerTheBack = [] {
    flowcoordinator::RootState main;
    main.currentStep = flowcoordinator::RootStep::MAIN;
    chat_window_fixture::rootStates().set(main);
  };
  if (sheet) {
    answerTheBack();
    ASSERT_TRUE(waitUntil([&] { return !platform::hasModalLayer(in); }, std::chrono::seconds(5)))
        << "the sheet stayed; Escape was pressed on " << escapedFrom;
    // The sheet goes by Escape at once; the presenter opens a page again once it has heard of the
    // main step (on a loaded machine a few turns later), as a person's next Return finds it.
    ASSERT_TRUE(waitUntil([] { return MacWindowPresenter::shared().step() == flowcoordinator::RootStep::MAIN; },
                          std::chrono::seconds(5)))
        << "the presenter never heard of the main step";
  } else {
    ASSERT_TRUE(waitUntil([&] { return rowMenu(in) == nullptr && platform::openPopupLayers(in).empty(); }))
        << "the menu stayed";
  }
  EXPECT_TRUE(waitUntil([&] { return sidebarHasKeyboard(); })) << "the keyboard is on " << focusPath();
  EXPECT_TRUE(waitUntil([&] { return isCurrent(target()); })) << "the row that opened it is not current again";
  // Escape closed it: ringed, however it opened.
  EXPECT_TRUE(waitUntil([&] { return ringedIn(in, target()); })) << "the row the keyboard is back on shows no ring";
  // And stays there: nothing takes it on afterwards (the composer that held it a moment before).
  settle();
  EXPECT_TRUE(sidebarHasKeyboard()) << "the keyboard went on to " << focusPath();
  // Return acts on it again.
  if (sheet) {
    QTest::keyClick(in, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return platform::hasModalLayer(in); }, std::chrono::seconds(5))) << "Return opened nothing";
    QTest::keyClick(in, Qt::Key_Escape);
    answerTheBack();
    EXPECT_TRUE(waitUntil([&] { return !platform::hasModalLayer(in); }, std::chrono::seconds(5)));
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rows, SidebarKeyboardBackTest, ::testing::ValuesIn(fromTheList()),
                         [](const ::testing::TestParamInfo<FromTheList>& info) { return info.param.name; });

// A chat row's menu opened by a right-click on the second chat's row ("Budget"), the keyboard in
// the composer before (the home's bar, or the first conversation's card beside the list), then
// closed as a person closes it: the menu by Escape, or the alert it led to ("Rename Chat" by
// Escape, Cancel or Save; "Delete Chat?" by Escape or Cancel). A right-click makes the row the
// list's current row, as this desktop's lists do, without opening its conversation: the keyboard
// comes back to the list with that row current, a reader hears the row once (ringed when Escape
// closed the menu or the alert, not when a click on the alert's button did), and what the screen
// showed beside the list stays.
struct RightClickedRow {
  std::string name;
  const char* entry;  // the menu's entry chosen by a click, null for the menu alone
  const char* closer;  // the alert's button clicked, null for Escape
  friend void PrintTo(const RightClickedRow& row, std::ostream* out) { *out << row.name; }
};

std::vector<RightClickedRow> rightClickedRows() {
  return {
      {"TheMenuByEscape", nullptr, nullptr},
      {"RenameByEscape", "chatRowMenuRename", nullptr},
      {"RenameByCancel", "chatRowMenuRename", "chatListAlertCancel"},
      {"RenameBySave", "chatRowMenuRename", "chatListAlertConfirm"},
      {"DeleteByEscape", "chatRowMenuDelete", nullptr},
      {"DeleteByCancel", "chatRowMenuDelete", "chatListAlertCancel"},
  };
}

class RightClickedRowTest : public WindowFocusMarkTest,
                            public ::testing::WithParamInterface<std::tuple<bool, RightClickedRow>> {};

TEST_P(RightClickedRowTest, TheKeyboardComesBackToTheListWithTheRowCurrentHeardOnce) {
  using namespace alerts_and_sheets;
  const auto& [besideACard, way] = GetParam();
  QQuickWindow* in = nullptr;
  const char* composer = besideACard ? "homeChat" : "homeChatBar";
  if (besideACard) {
    in = openTheFirstChat(In::MainWindow);
    ASSERT_NE(in, nullptr);
  } else {
    openOnANewChatAtHome();
    if (HasFatalFailure()) return;
    in = window();
  }
  ASSERT_TRUE(waitUntil([&] { return composerField(composer) != nullptr; })) << describe();
  platform::uitest::click(composerField(composer));
  ASSERT_TRUE(waitUntil([&] { return composerHoldsKeyboard(composer); })) << "the focus is on " << focusPath();
  settle();
  const std::optional<std::string> shownBefore = shownConversation();
  const auto budget = [&]() -> QQuickItem* {
    for (QQuickItem* row : rows()) {
      if (QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name) == QLatin1String("Budget")) return row;
    }
    return nullptr;
  };
  ASSERT_NE(budget(), nullptr);
  platform::uitest::ScreenReader reader;

  clickIn(in, budget(), Qt::RightButton);
  QObject* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    menu = in->findChild<QObject*>(QStringLiteral("sidebarChatMenu"));
    return menu != nullptr && menu->property("opened").toBool();
  })) << "the right-click opened no menu";
  if (way.entry != nullptr) {
    chooseEntry(in, way.entry);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return platform::hasModalLayer(in) && !menu->property("visible").toBool(); })) << "no alert opened";
  }
  settle();
  reader.clear();
  if (way.closer != nullptr) {
    ModalLayer alert;
    alert.popup = std::string(way.entry) == "chatRowMenuRename" ? "renameChatAlert" : "deleteChatAlert";
    clickIn(in, inPopup(in, alert, way.closer));
  } else {
    QTest::keyClick(in, Qt::Key_Escape);
  }
  ASSERT_TRUE(waitUntil([&] { return platform::openPopupLayers(in).empty(); })) << "the layer stayed";
  EXPECT_TRUE(waitUntil([&] { return sidebarHasKeyboard(); })) << "the keyboard is on " << focusPath();
  EXPECT_TRUE(waitUntil([&] { return budget() != nullptr && budget()->property("isCurrent").toBool(); }))
      << "the right-clicked row is not the list's current row";
  // Heard once it has rested there (after Save, the alert closes with the rename stored: a way
  // back its work may move on, told only should the keyboard stay).
  waitUntil([&] {
    const auto& moves = reader.focusMoves();
    return std::any_of(moves.begin(), moves.end(), [](const auto& move) { return move.dialogs.empty(); });
  });
  settle();
  // Ringed when Escape closed it, though the pointer opened the menu; a click on the alert's button
  // leaves no ring.
  EXPECT_EQ(ringedIn(in, budget()), way.closer == nullptr)
      << (way.closer == nullptr ? "no ring after Escape" : "a ring after a click closed the alert");
  // Heard once out of the alert (a click on its button is heard on the button as it is pressed).
  std::vector<std::string> all;
  std::vector<platform::uitest::FocusMove> outside;
  for (const auto& move : reader.focusMoves()) {
    all.push_back(platform::uitest::describe(move));
    if (move.dialogs.empty()) outside.push_back(move);
  }
  ASSERT_EQ(outside.size(), 1U) << ::testing::PrintToString(all);
  EXPECT_EQ(outside.front().focused.role, QAccessible::ListItem) << ::testing::PrintToString(all);
  EXPECT_EQ(outside.front().focused.name, QStringLiteral("Budget")) << ::testing::PrintToString(all);
  EXPECT_EQ(shownConversation(), shownBefore) << "the right-click opened the row's conversation";
  EXPECT_EQ(item("homeChatCard") != nullptr, besideACard) << describe();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, RightClickedRowTest,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(rightClickedRows())),
                         [](const ::testing::TestParamInfo<std::tuple<bool, RightClickedRow>>& info) {
                           return (std::get<0>(info.param) ? "BesideACard" : "FromTheHome") + std::get<1>(info.param).name;
                         });

// A chat deleted from its card by keys ("Delete Chat?" confirmed by Delete, the card gone under
// the alert): the keyboard comes back to what opened the card (the sidebar's list the chat was
// opened from), on the row in the deleted chat's place (the next chat's), with the ring, not on
// the window's containers nor on the list's first row.
struct DeletedByKeys {
  std::string name;
  std::function<void(QQuickWindow*)> open;
  friend void PrintTo(const DeletedByKeys& row, std::ostream* out) { *out << row.name; }
};

std::vector<DeletedByKeys> deletedByKeys() {
  return {
      {"ThroughTheCardsOptions",
       [](QQuickWindow* in) {
         QTest::keyClick(in, Qt::Key_Return);
         chooseByKeys(in, "conversationOptionDelete");
       }},
      {"ByItsKey", [](QQuickWindow* in) { QTest::keyClick(in, Qt::Key_Backspace, Qt::ControlModifier); }},
  };
}

// The conversations' list drops a chat deleted and lists it again as the delete is undone, as
// the account's list does; the three chats again afterwards.
class ListDropsDeletedChats {
 public:
  ListDropsDeletedChats() {
    auto& repo = *chat_window_fixture::shared().conversationRepo;
    repo.onDelete = [&repo](const std::string& id) {
      std::lock_guard lock(mutex());
      auto chats = repo.list.value();
      for (auto at = chats.begin(); at != chats.end(); ++at) {
        if (at->id != id) continue;
        gone()[id] = *at;
        chats.erase(at);
        repo.list.set(chats);
        return;
      }
    };
    repo.onUndoDelete = [&repo](const std::string& id) {
      std::lock_guard lock(mutex());
      const auto found = gone().find(id);
      if (found == gone().end()) return;
      auto chats = repo.list.value();
      chats.push_back(found->second);
      std::sort(chats.begin(), chats.end(), [](const auto& a, const auto& b) { return a.lastActivityAt > b.lastActivityAt; });
      repo.list.set(chats);
    };
  }
  ~ListDropsDeletedChats() {
    auto& repo = *chat_window_fixture::shared().conversationRepo;
    repo.onDelete = nullptr;
    repo.onUndoDelete = nullptr;
    repo.list.set({chat_window_fixture::listed("c1", "Trip", 30), chat_window_fixture::listed("c2", "Budget", 20),
                   chat_window_fixture::listed("c3", "Garden", 10)});
  }

 private:
  static std::mutex& mutex() {
    static std::mutex held;
    return held;
  }
  static std::map<std::string, model::ChatListItem>& gone() {
    static std::map<std::string, model::ChatListItem> held;
    return held;
  }
};

class DeletedByKeysTest : public WindowFocusMarkTest, public ::testing::WithParamInterface<DeletedByKeys> {
  ListDropsDeletedChats dropped_;
};

TEST_P(DeletedByKeysTest, TheKeyboardIsBackOnWhatOpenedTheCardWithItsRing) {
  using namespace alerts_and_sheets;
  const DeletedByKeys& row = GetParam();
  const ModalLayer& alert = modalLayers()[1];
  QQuickWindow* in = openTheFirstChat(In::MainWindow);
  ASSERT_NE(in, nullptr);
  ASSERT_NO_FATAL_FAILURE(tabToTheOptions(in));
  row.open(in);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return isUp(in, alert); })) << "Delete Chat? did not open";
  settle();
  // Tab to Delete, then Space on it.
  QObject* popup = popupOf(in, alert);
  ASSERT_NE(popup, nullptr);
  QSignalSpy confirmed(popup, SIGNAL(confirmed()));
  QQuickItem* remove = inPopup(in, alert, "chatListAlertConfirm");
  ASSERT_NE(remove, nullptr);
  for (int tab = 0; tab < 4 && !within(in->activeFocusItem(), remove); ++tab) {
    QTest::keyClick(in, Qt::Key_Tab);
    QTest::qWait(20);
  }
  ASSERT_TRUE(within(in->activeFocusItem(), remove)) << "Tab did not reach Delete but " << focusPath();
  QTest::keyClick(in, Qt::Key_Space);
  EXPECT_EQ(confirmed.size(), 1) << "Space on Delete did not confirm";
  ASSERT_TRUE(waitUntil([&] { return isGone(in, alert); })) << "the alert stayed";
  ASSERT_TRUE(waitUntil([&] { return item("homeChatCard") == nullptr; }, std::chrono::seconds(5)))
      << "the card stayed: " << describe() << "; the keyboard on " << focusPath();
  EXPECT_TRUE(waitUntil([&] { return sidebarHasKeyboard(); })) << "the keyboard is on " << focusPath();
  settle();
  EXPECT_TRUE(sidebarHasKeyboard()) << "the keyboard left the list for " << focusPath();
  QQuickItem* next = nullptr;
  EXPECT_TRUE(waitUntil([&] {
    for (QQuickItem* each : rows()) {
      if (QAccessible::queryAccessibleInterface(each)->text(QAccessible::Name) == QLatin1String("Budget")) next = each;
    }
    return next != nullptr && next->property("isCurrent").toBool() && ringedIn(in, next);
  })) << "the next chat's row is not current and ringed";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Alerts, DeletedByKeysTest, ::testing::ValuesIn(deletedByKeys()),
                         [](const ::testing::TestParamInfo<DeletedByKeys>& info) { return info.param.name; });

// A chat row of the sidebar's list deleted by keys from the list ("Delete Chat?" by Ctrl+Backspace
// or by the row's menu, confirmed by Tab to Delete and Space): the list keeps the keyboard, its
// current row the one in the deleted row's place (the next chat's, else the previous one's), heard
// once as the alert closes and ringed, not its first row ("Home"). Ctrl+Z then brings the chat
// back beside it, the keyboard staying on that row. That row is current without its chat opened:
// Ctrl+Backspace there asks "Delete Chat?" for its chat, as its menu's Delete does (it asked
// nothing, no chat being shown).
struct DeletedFromTheList {
  std::string name;
  const char* deleted;  // the chat whose row is made current by the arrows
  enum class Asks { ByItsKey, ByTheRowsMenu } asks;
  const char* inItsPlace;
  friend void PrintTo(const DeletedFromTheList& row, std::ostream* out) { *out << row.name; }
};

std::vector<DeletedFromTheList> deletedFromTheList() {
  using A = DeletedFromTheList::Asks;
  return {
      {"AMiddleRowByItsKey", "Budget", A::ByItsKey, "Garden"},
      {"TheLastRowByItsKey", "Garden", A::ByItsKey, "Budget"},
      {"AMiddleRowByItsMenu", "Budget", A::ByTheRowsMenu, "Garden"},
      {"TheLastRowByItsMenu", "Garden", A::ByTheRowsMenu, "Budget"},
  };
}

class DeletedFromTheListTest : public WindowFocusMarkTest, public ::testing::WithParamInterface<DeletedFromTheList> {
  ListDropsDeletedChats dropped_;

 protected:
  QQuickItem* rowNamed(const char* name) const {
    for (QQuickItem* each : rows()) {
      if (QAccessible::queryAccessibleInterface(each)->text(QAccessible::Name) == QLatin1String(name)) return each;
    }
    return nullptr;
  }
};

TEST_P(DeletedFromTheListTest, TheRowInItsPlaceIsCurrentHeardOnceAndRinged) {
  using namespace alerts_and_sheets;
  const DeletedFromTheList& row = GetParam();
  // Ctrl+Backspace on the list asks for its current row's chat, as the row's menu does.
  const ModalLayer& alert = modalLayers()[3];
  QQuickWindow* in = openOnMain();
  ASSERT_NE(in, nullptr);
  MacAnnouncementFollowers undo{chat_window_fixture::shared().toasts, platform::MainTaskContext::process()};
  undo.start(MacWindowPresenter::shared());
  ASSERT_NO_FATAL_FAILURE(takeTheKeyboardToTheSidebar());
  const auto isCurrent = [&](const char* name) {
    QQuickItem* at = rowNamed(name);
    return at != nullptr && at->property("isCurrent").toBool();
  };
  for (int key = 0; key < 12 && !isCurrent(row.deleted); ++key) {
    QTest::keyClick(in, Qt::Key_Down);
    QTest::qWait(20);
  }
  ASSERT_TRUE(isCurrent(row.deleted)) << "the arrows never made the row current";
  ASSERT_TRUE(waitUntil([&] { return shownConversation().has_value(); }, std::chrono::seconds(10))) << describe();
  settle();
  if (row.asks == DeletedFromTheList::Asks::ByItsKey) {
    QTest::keyClick(in, Qt::Key_Backspace, Qt::ControlModifier);
  } else {
    QTest::keyClick(in, Qt::Key_F10, Qt::ShiftModifier);
    QObject* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      menu = in->findChild<QObject*>(QStringLiteral("sidebarChatMenu"));
      return menu != nullptr && menu->property("opened").toBool();
    })) << "Shift+F10 opened no menu";
    int wanted = -1;
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
      QQuickItem* at = nullptr;
      QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, at), Q_ARG(int, i));
      if (at != nullptr && at->objectName() == QLatin1String("chatRowMenuDelete")) wanted = i;
    }
    ASSERT_GE(wanted, 0) << "no Delete in the row's menu";
    for (int step = 0; step < 12 && menu->property("currentIndex").toInt() != wanted; ++step) {
      QTest::keyClick(in, Qt::Key_Down);
      QTest::qWait(20);
    }
    ASSERT_EQ(menu->property("currentIndex").toInt(), wanted);
    QTest::keyClick(in, Qt::Key_Return);
  }
  ASSERT_TRUE(waitUntil([&] { return isUp(in, alert); })) << "Delete Chat? did not open";
  settle();
  QQuickItem* remove = inPopup(in, alert, "chatListAlertConfirm");
  ASSERT_NE(remove, nullptr);
  for (int tab = 0; tab < 4 && !within(in->activeFocusItem(), remove); ++tab) {
    QTest::keyClick(in, Qt::Key_Tab);
    QTest::qWait(20);
  }
  ASSERT_TRUE(within(in->activeFocusItem(), remove)) << "Tab did not reach Delete but " << focusPath();
  settle();
  platform::uitest::ScreenReader reader;
  QTest::keyClick(in, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return isGone(in, alert); })) << "the alert stayed";
  ASSERT_TRUE(waitUntil([&] { return rowNamed(row.deleted) == nullptr; }, std::chrono::seconds(5)))
      << "the deleted chat's row stayed";
  EXPECT_TRUE(waitUntil([&] { return sidebarHasKeyboard(); })) << "the keyboard is on " << focusPath();
  EXPECT_TRUE(waitUntil([&] { return isCurrent(row.inItsPlace) && ringedIn(in, rowNamed(row.inItsPlace)); }))
      << "the row in its place is not current and ringed; Home current: "
      << (item("sidebarDestination_home") != nullptr && item("sidebarDestination_home")->property("isCurrent").toBool());
  settle();
  EXPECT_TRUE(sidebarHasKeyboard()) << "the keyboard went on to " << focusPath();
  EXPECT_TRUE(isCurrent(row.inItsPlace)) << "the row in its place did not stay current";
  std::vector<std::string> all;
  std::vector<platform::uitest::FocusMove> outside;
  for (const auto& move : reader.focusMoves()) {
    all.push_back(platform::uitest::describe(move));
    if (move.dialogs.empty()) outside.push_back(move);
  }
  ASSERT_EQ(outside.size(), 1U) << ::testing::PrintToString(all);
  EXPECT_EQ(outside.front().focused.role, QAccessible::ListItem) << ::testing::PrintToString(all);
  EXPECT_EQ(outside.front().focused.name, QString::fromLatin1(row.inItsPlace)) << ::testing::PrintToString(all);

  // Undone (the toast's Undo, which Ctrl+Z performs): the chat is listed again, the keyboard
  // stays on the row it was on.
  auto& toasts = chat_window_fixture::shared().toasts;
  ASSERT_TRUE(waitUntil([&] { return toasts.toastState().value() != nullptr; }, std::chrono::seconds(5)))
      << "no Undo offered";
  QTest::keyClick(in, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return rowNamed(row.deleted) != nullptr; }, std::chrono::seconds(5)))
      << "the undo did not bring the chat back";
  settle();
  EXPECT_TRUE(sidebarHasKeyboard()) << "the keyboard went on to " << focusPath();
  EXPECT_TRUE(isCurrent(row.inItsPlace)) << "the undo moved the list's current row";

  // The row in its place, current with no chat opened: Ctrl+Backspace asks for its chat.
  QTest::keyClick(in, Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return isUp(in, alert); })) << "Ctrl+Backspace asked nothing on the row of " << row.inItsPlace;
  QObject* sidebarState = item("mainSidebar") != nullptr ? item("mainSidebar")->property("sidebarState").value<QObject*>() : nullptr;
  ASSERT_NE(sidebarState, nullptr);
  EXPECT_EQ(sidebarState->property("actionTarget").toMap().value(QStringLiteral("titleText")).toString(),
            QString::fromLatin1(row.inItsPlace))
      << "the alert asks for another chat";
  if (isUp(in, alert)) {
    QTest::keyClick(in, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return isGone(in, alert); })) << "Escape left the alert";
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rows, DeletedFromTheListTest, ::testing::ValuesIn(deletedFromTheList()),
                         [](const ::testing::TestParamInfo<DeletedFromTheList>& info) { return info.param.name; });

// "Conversation deleted. Undo with Ctrl+Z.": Ctrl+Z undoes it from wherever the keyboard is in the
// window, once, except in a text field that has its own undo (typed text), where it undoes the
// typing and leaves the toast's Undo for later.
struct UndoFrom {
  std::string name;
  enum class Where { TheList, ARowOfTheList, TheCardsComposerEmptyAfterASend, TheCardsComposerWithTyping, Settings } where;
  bool undoes;
  friend void PrintTo(const UndoFrom& row, std::ostream* out) { *out << row.name; }
};

class UndoFromTest : public WindowFocusMarkTest, public ::testing::WithParamInterface<UndoFrom> {
 protected:
  void TearDown() override {
    chat_window_fixture::shared().toasts.dismissToast();
    WindowFocusMarkTest::TearDown();
  }
};

TEST_P(UndoFromTest, CtrlZUndoesTheDeletionUnlessATextFieldCanUndo) {
  using W = UndoFrom::Where;
  const UndoFrom& row = GetParam();
  auto& toasts = chat_window_fixture::shared().toasts;
  MacAnnouncementFollowers followers{toasts, platform::MainTaskContext::process()};
  followers.start(MacWindowPresenter::shared());
  QQuickWindow* in = nullptr;
  switch (row.where) {
    case W::TheList:
    case W::ARowOfTheList:
      in = openOnMain();
      ASSERT_NE(in, nullptr);
      ASSERT_NO_FATAL_FAILURE(takeTheKeyboardToTheSidebar());
      if (row.where == W::ARowOfTheList) {
        QTest::keyClick(in, Qt::Key_Down);
        ASSERT_TRUE(waitUntil([&] { return platform::AccessibleFocus::currentRowIn(sidebarList()) != nullptr; }))
            << "Down made no row current";
      }
      ASSERT_TRUE(sidebarHasKeyboard()) << focusPath();
      break;
    case W::TheCardsComposerEmptyAfterASend:
    case W::TheCardsComposerWithTyping: {
      in = openTheFirstChat(alerts_and_sheets::In::MainWindow);
      ASSERT_NE(in, nullptr);
      QQuickItem* field = composerField("homeChat");
      ASSERT_NE(field, nullptr);
      platform::uitest::click(field);
      ASSERT_TRUE(waitUntil([&] { return composerHoldsKeyboard("homeChat"); })) << focusPath();
      const std::size_t sent = chat_window_fixture::shared().chatRepo->sent().size();
      typeAsAPerson("Hello");
      if (row.where == W::TheCardsComposerEmptyAfterASend) {
        QTest::keyClick(in, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return chat_window_fixture::shared().chatRepo->sent().size() > sent && composerText("homeChat").isEmpty(); }))
            << "nothing was sent: " << composerText("homeChat").toStdString();
        ASSERT_TRUE(waitUntil([&] { return !chat_window_fixture::shared().chatRepo->replyActive.load(); }, std::chrono::seconds(10)));
      }
      settle();
      ASSERT_TRUE(composerHoldsKeyboard("homeChat")) << focusPath();
      break;
    }
    case W::Settings: {
      // Opened from the application menu by keys, over the card.
      const alerts_and_sheets::ModalLayer& settings = alerts_and_sheets::modalLayers()[4];
      chat_window_fixture::openFlowsAsSheets();
      in = openTheFirstChat(alerts_and_sheets::In::MainWindow);
      ASSERT_NE(in, nullptr);
      settings.open(in);
      ASSERT_TRUE(waitUntil([&] { return alerts_and_sheets::isUp(in, settings); }))
          << "Settings did not take the keyboard: " << focusPath();
      settle();
      break;
    }
  }
  int undone = 0;
  toasts.showActionToast("Conversation deleted", "trash_2", "Undo", [&] { ++undone; });
  ASSERT_TRUE(waitUntil([&] { return followers.isUndoArmed(); })) << "the toast's Undo has no key";
  const QString typed = composerText("homeChat");
  QWindow* keys = QGuiApplication::focusWindow();
  ASSERT_NE(keys, nullptr);
  QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
  settle();
  if (row.undoes) {
    EXPECT_EQ(undone, 1) << "Ctrl+Z did not undo from " << focusPath();
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(undone, 1) << "a second Ctrl+Z undid again";
  } else {
    EXPECT_EQ(undone, 0) << "Ctrl+Z undid the deletion, not the typing";
    EXPECT_NE(composerText("homeChat"), typed) << "the typing was not undone";
    EXPECT_TRUE(followers.isUndoArmed());
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Places, UndoFromTest,
                         ::testing::Values(UndoFrom{"TheList", UndoFrom::Where::TheList, true},
                                           UndoFrom{"ARowOfTheList", UndoFrom::Where::ARowOfTheList, true},
                                           UndoFrom{"TheCardsComposerEmptyAfterASend",
                                                    UndoFrom::Where::TheCardsComposerEmptyAfterASend, true},
                                           UndoFrom{"TheCardsComposerWithTyping",
                                                    UndoFrom::Where::TheCardsComposerWithTyping, false},
                                           UndoFrom{"Settings", UndoFrom::Where::Settings, true}),
                         [](const ::testing::TestParamInfo<UndoFrom>& info) { return info.param.name; });

}  // namespace
}  // namespace vorla::app::window_focus_mark_test

namespace vorla::app::window_focus_mark_test {
namespace {

// The note's page over the home, each way it opens and closes, the keyboard on a sticky of the
// home by Tab: as the page comes, the keyboard is on its first control (nothing of the home it
// covers keeps the keyboard or the ring), ringed when it came by keys; as it goes, the keyboard
// is back on the sticky, ringed when it was closed by keys, where Return opens the note again.
// (From the home's bar the note's own bar takes the keyboard, and Back gives it to the home's
// bar: the keyboard hand-over table.)
struct NoteWay {
  std::string name;
  enum class Opens { StickyByReturn, StickyByAClick, ByTheFlow } opens;
  // RoundTheLoop: Back reached by Tab on from the page's first control, round the page's own loop
  // (which never leaves the page for the sidebar), then Return.
  enum class Closes { Escape, BackByReturn, BackByAClick, RoundTheLoopToBack } closes;
  friend void PrintTo(const NoteWay& row, std::ostream* out) { *out << row.name; }
};

std::vector<NoteWay> noteWays() {
  using O = NoteWay::Opens;
  using C = NoteWay::Closes;
  return {
      {"TheStickyByReturnClosedByEscape", O::StickyByReturn, C::Escape},
      {"TheStickyByReturnClosedByBack", O::StickyByReturn, C::BackByReturn},
      {"TheStickyByReturnClosedByAClickOnBack", O::StickyByReturn, C::BackByAClick},
      {"TheStickyByAClickClosedByEscape", O::StickyByAClick, C::Escape},
      {"TheStickyByAClickClosedByAClickOnBack", O::StickyByAClick, C::BackByAClick},
      {"TheStickyByReturnClosedByBackReachedRoundTheLoop", O::StickyByReturn, C::RoundTheLoopToBack},
      // A notification's note, opened while the keyboard is on a sticky.
      {"ByTheNotesFlowClosedByEscape", O::ByTheFlow, C::Escape},
  };
}

class NotePageKeyboardTest : public WindowFocusMarkTest, public ::testing::WithParamInterface<NoteWay> {
 protected:
  void TearDown() override {
    // The next test starts on the feed, with no note.
    chat_window_fixture::shared().notesFlow->showFeed();
    chat_window_fixture::shared().noteRepo->notesState.set(sharedviewmodel::testing::readyNotes({}, false));
    WindowFocusMarkTest::TearDown();
  }
  QQuickItem* sticky() const { return item("stickyKeyFocus"); }
  QQuickItem* page() const { return item("homeFocusScreen"); }
  // The page's first stop in the window's Tab loop.
  QQuickItem* firstStopOfThePage() const {
    for (QQuickItem* stop : platform::FocusChain::stops(window())) {
      if (within(stop, page())) return stop;
    }
    return nullptr;
  }
  // Tab until the keyboard is on `target` or a control of it.
  void tabTo(QQuickItem* target) {
    for (int tab = 0; tab < 40 && !within(focused(), target); ++tab) {
      QTest::keyClick(window(), Qt::Key_Tab);
      QTest::qWait(20);
    }
    ASSERT_TRUE(within(focused(), target)) << "Tab did not reach it but " << focusPath();
  }
  // The home with the note's sticky on it, the keyboard on the sticky by Tab.
  void tabToTheSticky() {
    openWithTheKeyboardInTheHomeBar();
    if (HasFatalFailure()) return;
    chat_window_fixture::shared().noteRepo->notesState.set(sharedviewmodel::testing::readyNotes(
        {sharedviewmodel::testing::noteRecord("p", "n1", 1, note::NoteState::HELD, "Dentist Thursday at 3")}, false));
    ASSERT_TRUE(waitUntil([&] { return sticky() != nullptr && sticky()->width() > 0; })) << describe();
    settle();
    ASSERT_NO_FATAL_FAILURE(tabTo(sticky()));
    ASSERT_TRUE(waitUntil([&] { return ringedIn(window(), sticky()); })) << "no ring on the sticky after Tab";
  }
  void open(NoteWay::Opens way) {
    switch (way) {
      case NoteWay::Opens::StickyByReturn:
        QTest::keyClick(window(), Qt::Key_Return);
        break;
      case NoteWay::Opens::StickyByAClick:
        pointAndClick(item("feedSticky"));
        break;
      case NoteWay::Opens::ByTheFlow:
        chat_window_fixture::shared().notesFlow->openNote({"p", "n1"});
        break;
    }
  }
  void close(NoteWay::Closes way) {
    switch (way) {
      case NoteWay::Closes::Escape:
        QTest::keyClick(window(), Qt::Key_Escape);
        break;
      case NoteWay::Closes::BackByReturn:
        ASSERT_NO_FATAL_FAILURE(tabTo(item("homeBackButton")));
        QTest::keyClick(window(), Qt::Key_Return);
        break;
      case NoteWay::Closes::BackByAClick:
        pointAndClick(item("homeBackButton"));
        break;
      case NoteWay::Closes::RoundTheLoopToBack: {
        QTest::keyClick(window(), Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&] { return !within(focused(), item("homeBackButton")); }));
        // On round the page's loop, within the page, onto its Back again.
        for (int tab = 0; tab < 40 && !within(focused(), item("homeBackButton")); ++tab) {
          ASSERT_TRUE(within(focused(), page())) << "Tab left the page for " << focusPath();
          QTest::keyClick(window(), Qt::Key_Tab);
        }
        ASSERT_TRUE(within(focused(), item("homeBackButton"))) << "Tab never came round to Back";
        QTest::keyClick(window(), Qt::Key_Return);
        break;
      }
    }
  }
};

TEST_P(NotePageKeyboardTest, TheKeyboardComesOnItsFirstControlAndGoesBackToWhatOpenedIt) {
  const NoteWay& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(tabToTheSticky());
  QQuickWindow* in = window();
  open(row.opens);
  const bool byKeys = row.opens != NoteWay::Opens::StickyByAClick;
  ASSERT_TRUE(waitUntil([&] { return page() != nullptr && item("noteFocusExpanded") != nullptr; }, std::chrono::seconds(10)))
      << describe();
  EXPECT_TRUE(waitUntil([&] {
    QQuickItem* first = firstStopOfThePage();
    return first != nullptr && focused() == first;
  })) << "the page's first control is not given the keyboard, which is on " << focusPath();
  settle();
  EXPECT_TRUE(within(focused(), page())) << "the keyboard left the page for " << focusPath();
  EXPECT_FALSE(ringedIn(in, sticky())) << "the covered sticky is ringed over the page";
  if (byKeys) {
    EXPECT_TRUE(waitUntil([&] { return ringedIn(in, focused()); })) << "no ring on " << focusPath();
  }

  ASSERT_NO_FATAL_FAILURE(close(row.closes));
  ASSERT_TRUE(waitUntil([&] { return page() == nullptr; }, std::chrono::seconds(10))) << describe();
  EXPECT_TRUE(waitUntil([&] { return focused() == sticky(); })) << "the keyboard is on " << focusPath();
  settle();
  EXPECT_EQ(focused(), sticky()) << "the keyboard left the sticky for " << focusPath();
  if (row.closes != NoteWay::Closes::BackByAClick) {
    EXPECT_TRUE(waitUntil([&] { return ringedIn(in, sticky()); })) << "no ring on the sticky it is back on";
    // Return opens the note again from it.
    QTest::keyClick(in, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return page() != nullptr; }, std::chrono::seconds(10))) << "Return opened nothing";
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// The same ways, as a screen reader hears them: the page is a dialog named by the note, heard
// once as the keyboard comes into it, on its first control, "Back"; a Tab on from there stays in
// it; as the page goes, the sticky is heard, in no dialog.
TEST_P(NotePageKeyboardTest, AReaderHearsThePageByTheNotesNameOnceOnItsBack) {
  const NoteWay& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(tabToTheSticky());
  platform::uitest::ScreenReader reader;
  settle();
  reader.clear();
  open(row.opens);
  ASSERT_TRUE(waitUntil([&] { return page() != nullptr && item("noteFocusExpanded") != nullptr; }, std::chrono::seconds(10)))
      << describe();
  ASSERT_TRUE(waitUntil([&] { return !reader.focusMoves().empty() && reader.focusMoves().back().object == focused(); }))
      << "nothing of the page was heard; the keyboard is on " << focusPath();
  settle();
  std::vector<std::string> heard;
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) heard.push_back(platform::uitest::describe(move));
  const platform::uitest::Spoken back{QAccessible::Button, QStringLiteral("Back"), {}};
  const platform::uitest::Spoken thePage{QAccessible::Dialog, QStringLiteral("Dentist Thursday at 3"), {}};
  EXPECT_EQ(heard, std::vector<std::string>{platform::uitest::describe(platform::uitest::FocusMove{nullptr, back, {thePage}})})
      << "as the page came";
  EXPECT_TRUE(within(focused(), item("homeBackButton"))) << "the keyboard is on " << focusPath();

  // On through the page: each control heard within it.
  reader.clear();
  QTest::keyClick(window(), Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return !reader.focusMoves().empty(); })) << "Tab from Back: nothing heard";
  const platform::uitest::FocusMove next = reader.focusMoves().back();
  EXPECT_TRUE(next.dialogs.size() == 1 && next.dialogs.front() == thePage)
      << "heard after Back: " << platform::uitest::describe(next);

  reader.clear();
  if (row.closes == NoteWay::Closes::BackByReturn) {
    QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return within(focused(), item("homeBackButton")); })) << "Shift+Tab went to " << focusPath();
    QTest::keyClick(window(), Qt::Key_Return);
  } else {
    ASSERT_NO_FATAL_FAILURE(close(row.closes));
  }
  ASSERT_TRUE(waitUntil([&] { return page() == nullptr; }, std::chrono::seconds(10))) << describe();
  ASSERT_TRUE(waitUntil([&] { return !reader.focusMoves().empty() && reader.focusMoves().back().object == sticky(); }))
      << "the sticky was not heard; the keyboard is on " << focusPath();
  EXPECT_TRUE(reader.focusMoves().back().dialogs.empty())
      << "the sticky is heard in " << platform::uitest::describe(reader.focusMoves().back());
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, NotePageKeyboardTest, ::testing::ValuesIn(noteWays()),
                         [](const ::testing::TestParamInfo<NoteWay>& info) { return info.param.name; });

}  // namespace
}  // namespace vorla::app::window_focus_mark_test
