// The real main window's menus that open from a control, each opened by a click on the control
// or by the keys on it, and closed by Escape or by a click outside it (which closes it alone): the
// keyboard goes to the control that opened it (the sidebar's list with the row current, for a
// row's menu), whether the control took the keyboard on the click or not, and a reader hears it
// there once; the focus ring is drawn around it after Escape, and not after the click. The
// controls: the card's "Conversation options" (no keyboard on a click), the card composer's "+"
// ("Add attachment"), a reply's Share (by a click: its bar shows under the pointer), a sidebar chat
// row's menu (a right-click, or the Menu key on the list's current row).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/window/tests/keys/alerts_and_sheets.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/qt/quick/accessible_focus.hpp"
#include "platform/qt/quick/popup_layers.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"

namespace vorla::app::menu_opener_back_test {
namespace {

using platform::uitest::shownItem;
using platform::uitest::shownItems;
using platform::uitest::waitUntil;

enum class Opener { ConversationOptions, Attach, Share, SidebarRow };
enum class OpenBy { Click, Keys };
enum class CloseBy { Escape, AClickOutside };

struct MenuBack {
  std::string name;
  Opener opener;
  OpenBy open;
  CloseBy close;
  friend void PrintTo(const MenuBack& row, std::ostream* out) { *out << row.name; }
};

std::vector<MenuBack> menusBack() {
  std::vector<MenuBack> rows;
  for (const auto& [opener, name] : {std::pair{Opener::ConversationOptions, "TheCardsConversationOptions"},
                                     std::pair{Opener::Attach, "TheComposersAttach"},
                                     std::pair{Opener::Share, "AReplysShare"},
                                     std::pair{Opener::SidebarRow, "ASidebarChatRow"}}) {
    for (const auto& [open, how] : {std::pair{OpenBy::Click, "ByAClick"}, std::pair{OpenBy::Keys, "ByTheKeys"}}) {
      // A reply's action bar shows under the pointer: its Share is opened by a click.
      if (opener == Opener::Share && open == OpenBy::Keys) continue;
      for (const auto& [close, closed] :
           {std::pair{CloseBy::Escape, "ClosedByEscape"}, std::pair{CloseBy::AClickOutside, "ClosedByAClickOutside"}}) {
        rows.push_back({std::string(name) + how + closed, opener, open, close});
      }
    }
  }
  return rows;
}

class MenuOpenerBackTest : public chat_window_fixture::ChatWindowTest, public ::testing::WithParamInterface<MenuBack> {
 protected:
  void SetUp() override {
    // A reply's action bar shows under the pointer's hover.
    useHoverEffects();
    ChatWindowTest::SetUp();
  }
  // The window's ring shows, drawn around `item` (a list that tells its current row: that row).
  bool ringsAround(QQuickItem* item) const {
    QQuickItem* shown = window()->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing"));
    if (shown == nullptr || item == nullptr || !shown->isVisible()) return false;
    if (QQuickItem* row = platform::AccessibleFocus::currentRowIn(item)) item = row;
    const QRectF drawn = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
    const QRectF wanted = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return wanted.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn) && drawn.adjusted(-3.5, -3.5, 3.5, 3.5).contains(wanted);
  }
  // The reply standing lowest in the card's list, with its action bar shown under the pointer.
  QQuickItem* lastReply() const {
    QQuickItem* list = messageList();
    if (list == nullptr) return nullptr;
    const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    QQuickItem* lowest = nullptr;
    for (QQuickItem* reply : shownItems(list, QStringLiteral("replyColumn"))) {
      const QRectF frame = reply->mapRectToScene(QRectF(0, 0, reply->width(), reply->height()));
      if (!view.contains(frame.center())) continue;
      if (lowest == nullptr || frame.y() > lowest->mapToScene(QPointF(0, 0)).y()) lowest = reply;
    }
    return lowest;
  }
  // Tab (at most 60 times) until `reached` holds the keyboard.
  void tabTo(const std::function<bool(QQuickItem*)>& reached, const char* what) {
    for (int tab = 0; tab < 60 && !reached(focused()); ++tab) {
      QTest::keyClick(window(), Qt::Key_Tab);
      QTest::qWait(10);
    }
    ASSERT_TRUE(reached(focused())) << "Tab did not reach " << what << "; the focus is on " << focusPath();
  }
};

TEST_P(MenuOpenerBackTest, TheKeyboardGoesToTheControlThatOpenedItRingedOnlyAfterEscape) {
  const MenuBack& row = GetParam();
  QQuickWindow* in = openOnMain();
  ASSERT_NE(in, nullptr);
  platform::uitest::click(rows()[0]);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
  ASSERT_NO_FATAL_FAILURE(clickIntoTheCardsField());

  // The control, and whether the keyboard is back on it.
  QQuickItem* control = nullptr;
  QQuickItem* ringed = nullptr;  // what the ring is drawn around
  std::function<bool()> backOn;
  switch (row.opener) {
    case Opener::ConversationOptions:
      control = item("chatConversationOptionsButton");
      break;
    case Opener::Attach:
      control = shownItem(item("homeChat"), QStringLiteral("chatInputBarAttachMenu"));
      break;
    case Opener::Share: {
      QQuickItem* reply = lastReply();
      ASSERT_NE(reply, nullptr) << describe();
      alerts_and_sheets::waitForRest(reply);
      QTest::mouseMove(in, reply->mapToScene(QPointF(reply->width() / 2, reply->height() / 2)).toPoint());
      QQuickItem* share = nullptr;
      ASSERT_TRUE(waitUntil([&] { return (share = shownItem(reply, QStringLiteral("shareButton"))) != nullptr; }));
      control = shownItem(share, QStringLiteral("macShareButtonArea"));
      break;
    }
    case Opener::SidebarRow:
      break;
  }
  if (row.opener != Opener::SidebarRow) {
    ASSERT_NE(control, nullptr) << describe();
    ringed = control;
    backOn = [&] { return focused() == control; };
  }

  // Opened.
  // The list makes its chat rows anew as what shows beside it changes: its rows are looked up by name.
  QString rowName;
  const auto rowNamed = [&]() -> QQuickItem* {
    for (QQuickItem* each : rows()) {
      if (QAccessible::queryAccessibleInterface(each)->text(QAccessible::Name) == rowName) return each;
    }
    return nullptr;
  };
  const auto currentChatRow = [&]() -> QQuickItem* {
    for (QQuickItem* each : rows()) {
      if (each->property("isCurrent").toBool()) return each;
    }
    return nullptr;
  };
  if (row.opener == Opener::SidebarRow) {
    if (row.open == OpenBy::Click) {
      rowName = QAccessible::queryAccessibleInterface(rows()[1])->text(QAccessible::Name);
      alerts_and_sheets::clickIn(in, rows()[1], Qt::RightButton);
    } else {
      ASSERT_NO_FATAL_FAILURE(takeTheKeyboardToTheSidebar());
      for (int key = 0; key < 12 && currentChatRow() == nullptr; ++key) QTest::keyClick(in, Qt::Key_Down);
      ASSERT_NE(currentChatRow(), nullptr) << "no chat row is current";
      rowName = QAccessible::queryAccessibleInterface(currentChatRow())->text(QAccessible::Name);
      // A chat row made current opens its conversation beside the list a moment later: the key is
      // pressed once it shows, as a person sees it.
      ASSERT_TRUE(waitUntil([&] { return shownConversation().has_value(); }, std::chrono::seconds(10))) << describe();
      settle();
      ASSERT_TRUE(sidebarHasKeyboard()) << "the focus is on " << focusPath();
      QTest::keyClick(in, Qt::Key_Menu);
    }
    backOn = [&] { return sidebarHasKeyboard() && rowNamed() != nullptr && rowNamed()->property("isCurrent").toBool(); };
  } else if (row.open == OpenBy::Click) {
    alerts_and_sheets::waitForRest(control);
    alerts_and_sheets::clickIn(in, control);
  } else {
    ASSERT_NO_FATAL_FAILURE(tabTo([&](QQuickItem* focus) { return focus == control; }, "the control"));
    QTest::keyClick(in, Qt::Key_Space);
  }
  ASSERT_TRUE(waitUntil([&] {
    const auto layers = platform::openPopupLayers(in);
    return !layers.empty() && layers.back().popup->property("opened").toBool();
  })) << "no menu opened; the focus is on " << focusPath();
  ASSERT_FALSE(platform::hasModalLayer(in)) << "a sheet opened, not a menu";
  settle();

  platform::uitest::ScreenReader reader;
  if (row.close == CloseBy::Escape) {
    QTest::keyClick(in, Qt::Key_Escape);
  } else {
    // Far from the menu (the sidebar's header; the window's far corner for a row's menu): the
    // press closes the menu and reaches nothing.
    if (row.opener == Opener::SidebarRow) {
      QTest::mouseMove(in, restingPoint());
      QTest::mouseClick(in, Qt::LeftButton, Qt::NoModifier, restingPoint());
    } else {
      alerts_and_sheets::clickIn(in, item("sidebarBrand"));
    }
  }
  ASSERT_TRUE(waitUntil([&] { return platform::openPopupLayers(in).empty(); })) << "the menu stayed";
  EXPECT_TRUE(waitUntil(backOn)) << "the keyboard is on " << focusPath();
  settle();
  EXPECT_TRUE(backOn()) << "the keyboard went on to " << focusPath();
  if (row.opener == Opener::SidebarRow) ringed = rowNamed();
  const bool shown = ringsAround(ringed);
  EXPECT_EQ(shown, row.close == CloseBy::Escape) << (shown ? "ringed after a click closed it" : "no ring after Escape");
  if (row.opener == Opener::Attach) {
    EXPECT_EQ(control->property("showsFocusRing").toBool(), row.close == CloseBy::Escape) << "the button's own ring";
  }
  std::vector<std::string> heard;
  for (const platform::uitest::FocusMove& move : reader.focusMoves()) heard.push_back(platform::uitest::describe(move));
  // Heard once, where it is back (a list's row for the sidebar).
  ASSERT_EQ(reader.focusMoves().size(), 1u) << ::testing::PrintToString(heard);
  if (row.opener == Opener::SidebarRow) {
    EXPECT_EQ(reader.focusMoves().front().focused.role, QAccessible::ListItem) << ::testing::PrintToString(heard);
    EXPECT_EQ(reader.focusMoves().front().focused.name, rowName) << ::testing::PrintToString(heard);
  } else {
    EXPECT_EQ(reader.focusMoves().front().object, control) << ::testing::PrintToString(heard);
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Menus, MenuOpenerBackTest, ::testing::ValuesIn(menusBack()),
                         [](const ::testing::TestParamInfo<MenuBack>& info) { return info.param.name; });

}  // namespace
}  // namespace vorla::app::menu_opener_back_test
