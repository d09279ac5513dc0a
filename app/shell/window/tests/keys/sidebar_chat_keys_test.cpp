// The real main window (MacMainWindow.qml over MacRootView) with the real sidebar over a chat
// list of three conversations and the real chat screen over the shared chat view model built on
// the chat's stand-ins (each conversation's history a long one, so that its list can scroll),
// driven as a person would, by clicks and keys:
// - the sidebar's list is a list to every rule that asks: walking the chats with Down and Up
//   shows each one and leaves the keyboard in the sidebar; with the
//   sidebar focused Page Up, Page Down, Home and End scroll nothing behind it,
//   while with the composer focused Page Up and Page Down scroll the message list and Home and
//   End move the caret;
// - a click on a chat puts the keyboard in the composer;
// - no QML ReferenceError or TypeError is logged on the way.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"

namespace vorla::app::sidebar_chat_keys_test {
namespace {

using chat_window_fixture::windowChat;
using platform::uitest::waitUntil;

class SidebarChatKeysTest : public chat_window_fixture::ChatWindowTest {
 protected:
  // The home with no conversation shown (a new chat in its bar), once the window has settled.
  void showTheHome() {
    if (windowChat().uiState().rest().conversationId.has_value() || item("homeChatCard") != nullptr) {
      chat_window_fixture::shared().chat->startNewChat(false);
      ASSERT_TRUE(waitUntil([&] { return item("homeChatCard") == nullptr; }, std::chrono::seconds(10))) << describe();
    }
    settle();
  }
};

TEST_F(SidebarChatKeysTest, AClickOnAChatFocusesTheComposerAndTheArrowKeysWalkTheChatsKeepingTheKeyboard) {
  ASSERT_NE(openOnMain(), nullptr);
  auto listed = rows();
  ASSERT_EQ(listed.size(), 3U);

  // A click on the first chat shows it and, once its history is in, puts the keyboard in the
  // card's composer.
  platform::uitest::click(listed[0]);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
  ASSERT_TRUE(waitUntil([&] { return composerHasKeyboard(); }))
      << "the focus is on " << focusPath();
  EXPECT_TRUE(windowChat().isInputFocused());

  // Back in the list (a click on its brand header selects nothing), Down walks to the second and
  // the third chat and Up back to the second: each is shown, and the keyboard stays in the list.
  platform::uitest::click(item("sidebarBrand"));
  ASSERT_TRUE(waitUntil([&] { return sidebarTookKeyboard(); })) << "the focus is on " << focusPath();
  EXPECT_TRUE(MacWindowPresenter::shared().isTableFocused());
  for (const auto& [key, conversation] : std::vector<std::pair<Qt::Key, std::string>>{
           {Qt::Key_Down, "c2"}, {Qt::Key_Down, "c3"}, {Qt::Key_Up, "c2"}}) {
    SCOPED_TRACE(conversation);
    press(key);
    ASSERT_TRUE(waitUntil([&] { return cardShows(conversation); }, std::chrono::seconds(10)))
        << describe();
    settle();
    EXPECT_TRUE(sidebarHasKeyboard()) << "the focus is on " << focusPath();
    EXPECT_FALSE(composerHasKeyboard());
    EXPECT_FALSE(windowChat().isInputFocused());
    EXPECT_TRUE(MacWindowPresenter::shared().isTableFocused());
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// Home and End in the list take it to its first row (Home, the home shown) and its last (the
// oldest chat, shown beside the list), as this desktop's lists do; the keyboard stays in the list.
TEST_F(SidebarChatKeysTest, HomeAndEndTakeTheListToItsFirstAndLastRows) {
  ASSERT_NE(openOnMain(), nullptr);
  ASSERT_EQ(rows().size(), 3U);
  platform::uitest::click(rows()[0]);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
  takeTheKeyboardToTheSidebar();
  if (HasFatalFailure()) return;
  press(Qt::Key_End);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c3"); }, std::chrono::seconds(10))) << describe();
  settle();
  EXPECT_TRUE(sidebarHasKeyboard()) << "the focus is on " << focusPath();
  EXPECT_TRUE(rows()[2]->property("isSelected").toBool());
  QQuickItem* home = item("sidebarDestination_home");
  ASSERT_NE(home, nullptr);
  press(Qt::Key_Home);
  EXPECT_TRUE(waitUntil([&] { return home->property("isSelected").toBool() && item("homeChatCard") == nullptr; },
                        std::chrono::seconds(10)))
      << describe();
  settle();
  EXPECT_TRUE(sidebarHasKeyboard()) << "the focus is on " << focusPath();
  press(Qt::Key_End);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c3"); }, std::chrono::seconds(10))) << describe();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

TEST_F(SidebarChatKeysTest, TheCurrentRowIsDrawnHomeTooAndReturnMovesIntoTheConversationShown) {
  ASSERT_NE(openOnMain(), nullptr);
  ASSERT_EQ(rows().size(), 3U);
  // On the home with no conversation open, the keyboard in the list: its current row, Home, is
  // drawn.
  showTheHome();
  if (HasFatalFailure()) return;
  takeTheKeyboardToTheSidebar();
  if (HasFatalFailure()) return;
  QQuickItem* home = item("sidebarDestination_home");
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(waitUntil([&] { return home->property("isSelected").toBool(); })) << "Home, the current row, is not drawn";

  // A conversation shown, the keyboard back in the list: Down shows the next one, drawn as the
  // current row, and the list keeps the keyboard; Return moves it into the conversation.
  platform::uitest::click(rows()[0]);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
  takeTheKeyboardToTheSidebar();
  if (HasFatalFailure()) return;
  press(Qt::Key_Down);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c2"); }, std::chrono::seconds(10))) << describe();
  settle();
  EXPECT_TRUE(sidebarHasKeyboard()) << "the focus is on " << focusPath();
  EXPECT_TRUE(rows()[1]->property("isSelected").toBool());
  press(Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return composerHasKeyboard(); })) << "the focus is on " << focusPath();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

// From the home with no conversation shown, Down walks Connectors, Agents, Settings and then the
// first conversation: it is shown beside the list, whose keyboard it does not take, whichever of
// the card and the conversation's state comes first, and whatever focus request was left waiting
// by the conversation closed before (the home reached from a conversation).
TEST_F(SidebarChatKeysTest, FromTheHomeTheArrowsKeepTheKeyboardInTheListWhenAConversationOpens) {
  ASSERT_NE(openOnMain(), nullptr);
  ASSERT_EQ(rows().size(), 3U);
  for (const bool fromAConversation : {false, true}) {
    SCOPED_TRACE(fromAConversation ? "the home reached from a conversation" : "the home as it is");
    if (fromAConversation) {
      platform::uitest::click(rows()[1]);
      ASSERT_TRUE(waitUntil([&] { return cardShows("c2"); }, std::chrono::seconds(10))) << describe();
      ASSERT_TRUE(waitUntil([&] { return composerHasKeyboard(); })) << "the focus is on " << focusPath();
    }
    showTheHome();
    if (HasFatalFailure()) return;
    takeTheKeyboardToTheSidebar();
    if (HasFatalFailure()) return;
    for (int press = 0; press < 6 && !firstChatIsCurrent(); ++press) {
      this->press(Qt::Key_Down);
      settle();
      ASSERT_TRUE(sidebarHasKeyboard()) << "Down " << press + 1 << " took the keyboard to " << focusPath();
    }
    ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
    settle();
    EXPECT_TRUE(sidebarHasKeyboard()) << "the first chat shown took the keyboard to " << focusPath();
    EXPECT_FALSE(windowChat().isInputFocused());
    // The next Down walks on in the list.
    press(Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return cardShows("c2"); }, std::chrono::seconds(10))) << describe();
    settle();
    EXPECT_TRUE(sidebarHasKeyboard()) << "the focus is on " << focusPath();
  }
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

TEST_F(SidebarChatKeysTest, WithTheSidebarFocusedThePageKeysScrollNothingBehindItAndWithTheComposerTheyScrollTheChat) {
  ASSERT_NE(openOnMain(), nullptr);
  platform::uitest::click(rows()[0]);
  ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
  ASSERT_TRUE(waitUntil([&] { return composerHasKeyboard(); }));
  QQuickItem* list = messageList();
  ASSERT_NE(list, nullptr);
  // The history opens at its newest end; the list is far taller than its view. (Its rows are
  // measured as they are made, so the end's offset moves while they settle: the end is the
  // measure, not the offset.)
  settle();
  auto atEnd = [&] { return list->property("atYEnd").toBool(); };
  ASSERT_TRUE(waitUntil(atEnd)) << "contentY " << list->property("contentY").toDouble();
  ASSERT_GT(list->property("contentHeight").toDouble(), list->height() * 2);

  // (Home and End are the list's own: its first and last rows.)
  platform::uitest::click(item("sidebarBrand"));
  ASSERT_TRUE(waitUntil([&] { return sidebarTookKeyboard(); })) << "the focus is on " << focusPath();
  for (const auto& [key, name] : std::vector<std::pair<Qt::Key, const char*>>{
           {Qt::Key_PageUp, "Page Up"}, {Qt::Key_PageDown, "Page Down"}}) {
    SCOPED_TRACE(name);
    press(key);
    settle();
    EXPECT_TRUE(atEnd()) << "contentY " << list->property("contentY").toDouble();
    EXPECT_TRUE(sidebarHasKeyboard());
    EXPECT_EQ(shownConversation(), std::optional<std::string>("c1"));
  }

  // With the composer focused Page Up scrolls the conversation; Home and End are the composer's
  // (they move its caret) and scroll nothing.
  platform::uitest::click(item("composerTextArea"));
  ASSERT_TRUE(waitUntil([&] { return composerHasKeyboard(); }));
  press(Qt::Key_PageUp);
  ASSERT_TRUE(waitUntil([&] { return !atEnd(); }));
  settle();
  const double afterPageUp = list->property("contentY").toDouble();
  press(Qt::Key_Home);
  press(Qt::Key_End);
  settle();
  EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), afterPageUp);
  EXPECT_TRUE(composerHasKeyboard()) << "the focus is on " << focusPath();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorla::app::sidebar_chat_keys_test

