// "New chat" clicked in the real main window while a conversation is open in its card, and typed
// at once, as a quick typist does: every key reaches the home's bar, in order, whether it comes
// as the card slides away or after it has gone, and Return sends the text as a new chat. The
// keyboard then rests in the home's bar.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QString>
#include <QTest>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/window/tests/keys/chat_window_fixture.hpp"

namespace vorla::app::new_chat_keys_test {
namespace {

using chat_window_fixture::shared;
using chat_window_fixture::windowChat;
using platform::uitest::shownItem;
using platform::uitest::waitUntil;

struct Typing {
  const char* name;
  std::chrono::milliseconds startAfter;  // from the click on "New chat"
  std::chrono::milliseconds gap;         // between keys
  bool fromSidebarList = false;          // the keyboard in the sidebar's list, not the card's composer
};

void PrintTo(const Typing& typing, std::ostream* out) { *out << typing.name; }

class NewChatKeysTest : public chat_window_fixture::ChatWindowTest, public ::testing::WithParamInterface<Typing> {
 protected:
  bool cardIsGone() const { return item("homeChatCard") == nullptr; }
  // The window with the first conversation open in its card and the keyboard in the card's
  // composer, as after a click on it in the sidebar.
  void openFirstChatInItsCard() {
    ASSERT_NE(openOnMain(), nullptr);
    platform::uitest::click(rows()[0]);
    ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
    ASSERT_TRUE(waitUntil([&] { return composerHasKeyboard(); })) << "the focus is on " << focusPath();
    settle();
  }
  // The same, with the keyboard then taken to the sidebar's list (a click on its brand header).
  void openFirstChatWithTheKeyboardInTheSidebar() {
    openFirstChatInItsCard();
    if (HasFatalFailure()) return;
    takeTheKeyboardToTheSidebar();
  }
};

// At once and keys 30 ms apart: the text spans the whole closing of the card and goes on after
// it; a faster and a slower typist; a start once the card has surely gone; and each of the
// first two with the keyboard in the sidebar's list when "New chat" is clicked, where nothing
// takes typing until the home's bar takes the keyboard.
const Typing typings[] = {
    {"AtOnce30MsApart", std::chrono::milliseconds(0), std::chrono::milliseconds(30)},
    {"AtOnce10MsApart", std::chrono::milliseconds(0), std::chrono::milliseconds(10)},
    {"After100Ms60MsApart", std::chrono::milliseconds(100), std::chrono::milliseconds(60)},
    {"After1500Ms30MsApart", std::chrono::milliseconds(1500), std::chrono::milliseconds(30)},
    {"FromTheSidebarAtOnce30MsApart", std::chrono::milliseconds(0), std::chrono::milliseconds(30), true},
    {"FromTheSidebarAtOnce10MsApart", std::chrono::milliseconds(0), std::chrono::milliseconds(10), true},
};

TEST_P(NewChatKeysTest, EveryKeyTypedAfterNewChatReachesTheHomeBarInOrderAndReturnSendsItAsANewChat) {
  const Typing& typing = GetParam();
  const std::string text = "what should we cook tonight";
  if (typing.fromSidebarList) {
    openFirstChatWithTheKeyboardInTheSidebar();
  } else {
    openFirstChatInItsCard();
  }
  if (HasFatalFailure()) return;
  const std::size_t sentBefore = shared().chatRepo->sent().size();

  platform::uitest::click(item("macSidebarNewChatButton"));
  if (typing.startAfter.count() > 0) QTest::qWait(static_cast<int>(typing.startAfter.count()));
  typeAsAPerson(text, typing.gap);

  ASSERT_TRUE(waitUntil([&] { return cardIsGone() && homeBarText() == QString::fromStdString(text); }))
      << "the home's bar holds \"" << homeBarText().toStdString() << "\"; the focus is on " << focusPath();
  EXPECT_TRUE(homeBarHasKeyboard()) << "the focus is on " << focusPath();
  EXPECT_TRUE(windowChat().isInputFocused());

  QTest::keyClick(window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return shared().chatRepo->sent().size() > sentBefore; }))
      << "nothing was sent; the home's bar holds \"" << homeBarText().toStdString() << "\"";
  const auto sent = shared().chatRepo->sent().back();
  EXPECT_EQ(sent.text, text);
  EXPECT_NE(sent.conversationId, "c1") << "sent to the conversation the card showed, not as a new chat";
  // The new conversation opens in the card with its history, as after any first message:
  // nothing of the send runs on once the test is over.
  EXPECT_TRUE(waitUntil([&] { return shared().chatRepo->started.load() > 0 && cardShows(sent.conversationId); },
                        std::chrono::seconds(10)))
      << describe();
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Typings, NewChatKeysTest, ::testing::ValuesIn(typings),
                         [](const ::testing::TestParamInfo<Typing>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla::app::new_chat_keys_test
