// Escape over a chat whose reply is being made, in the real main window and the quick chat's
// panel: the first Escape stops the reply and the chat stays on screen, the next one closes it,
// wherever in the chat the keyboard is (its composer's field, or the Stop button a person sent
// by). Rows: the chat (a new one the home's bar started, a listed one opened in its card over
// the home, one the quick chat's panel shows in its card) and where the keyboard is.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QString>
#include <QTest>

#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <tuple>

#include "app/chat/chat_view_model.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "app/shell/quickchat/mac_quick_chat.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"

namespace vorla::app::escape_stops_reply_test {
namespace {

using chat_window_fixture::ChatWindowTest;
using chat_window_fixture::shared;
using chat_window_fixture::windowChat;
using platform::uitest::shownItem;
using platform::uitest::waitUntil;

enum class Chat {
  HomeChat,       // a new chat, its message typed into the home's bar
  ChatCard,       // the first listed chat, opened in its card over the home
  QuickChatCard,  // the card of the quick chat's panel, its message typed into the panel
};
enum class Keyboard {
  Field,       // the composer's field, where the message was typed
  StopButton,  // the composer's Stop button, reached by Tab from the field
};

void PrintTo(Chat chat, std::ostream* out) {
  *out << (chat == Chat::HomeChat ? "HomeChat" : chat == Chat::ChatCard ? "ChatCard" : "QuickChatCard");
}
void PrintTo(Keyboard keyboard, std::ostream* out) { *out << (keyboard == Keyboard::Field ? "Field" : "StopButton"); }

class EscapeStopsReplyTest : public ChatWindowTest, public ::testing::WithParamInterface<std::tuple<Chat, Keyboard>> {
 protected:
  void SetUp() override {
    ChatWindowTest::SetUp();
    MacWindowPresenter::shared().setActions(
        {.startNewChat = [](bool family) { shared().chat->startNewChat(family); }});
    auto& repo = *shared().chatRepo;
    repo.playedReply = "Otters hold hands while they sleep.";
    repo.turnEndsWithinSend = false;
    repo.whileThinking = [done = thought.get_future().share()] { done.wait(); };
  }
  void TearDown() override {
    thought.set_value();
    auto& repo = *shared().chatRepo;
    EXPECT_TRUE(waitUntil([&] { return !repo.replyActive.load(); }, std::chrono::seconds(10)));
    repo.playedReply.reset();
    repo.whileThinking = nullptr;
    MacQuickChat::shared().resetForTesting();
    MacWindowPresenter::shared().setActions({});
    ChatWindowTest::TearDown();
  }

  // Where the chat's composer is: the card's in the main window, or the quick chat panel's.
  QQuickWindow* chatWindow() const {
    return std::get<0>(GetParam()) == Chat::QuickChatCard ? quickChatPanel() : window();
  }
  QQuickItem* cardField() const {
    if (std::get<0>(GetParam()) != Chat::QuickChatCard) return composerField("homeChat");
    QQuickWindow* panel = quickChatPanel();
    QQuickItem* card = panel != nullptr ? shownItem(panel->contentItem(), QStringLiteral("quickChatCardLoader")) : nullptr;
    return card != nullptr ? shownItem(card, QStringLiteral("composerTextArea")) : nullptr;
  }
  // The chat is on screen: its card over the home, or the quick chat's panel open.
  bool chatShown() const {
    if (std::get<0>(GetParam()) == Chat::QuickChatCard) return MacQuickChat::shared().isOpen();
    return item("homeChatCard") != nullptr;
  }
  // The focus item is the composer's send/stop button or lies inside it.
  bool stopButtonHasKeyboard() const {
    QQuickWindow* in = chatWindow();
    for (QQuickItem* at = in != nullptr ? in->activeFocusItem() : nullptr; at != nullptr; at = at->parentItem()) {
      if (at->objectName() == QLatin1String("chatInputBarSend")) return true;
    }
    return false;
  }
  void escape() {
    QWindow* focused = QGuiApplication::focusWindow();
    QTest::keyClick(focused != nullptr ? focused : window(), Qt::Key_Escape);
  }

  // The chat's message typed and sent, its reply being made, the keyboard where the row puts it.
  void sendAndKeepThinking() {
    const auto [chat, keyboard] = GetParam();
    openWithTheKeyboardInTheHomeBar();
    if (HasFatalFailure()) return;
    if (chat == Chat::ChatCard) {
      platform::uitest::click(rows()[0]);
      ASSERT_TRUE(waitUntil([&] { return cardShows("c1"); }, std::chrono::seconds(10))) << describe();
      ASSERT_TRUE(waitUntil([&] { return composerHoldsKeyboard("homeChat"); })) << "the focus is on " << focusPath();
    } else if (chat == Chat::QuickChatCard) {
      MacQuickChat::shared().toggle();
      ASSERT_TRUE(waitUntil([&] { return quickChatPanel() != nullptr && QGuiApplication::focusWindow() == quickChatPanel(); },
                            std::chrono::seconds(5)))
          << "the quick chat did not open";
    }
    settle();
    const std::size_t before = shared().chatRepo->sent().size();
    typeAsAPerson("tell me about otters");
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shared().chatRepo->sent().size() > before; })) << "nothing was sent";
    ASSERT_TRUE(waitUntil(
        [&] {
          QQuickItem* field = cardField();
          return chatShown() && field != nullptr && field->hasActiveFocus() && windowChat().uiState().rest().isResponding;
        },
        std::chrono::seconds(10)))
        << "the reply is not being made in the chat's card with the keyboard in its field; " << describe()
        << "; the focus is on " << focusPath();
    settle();
    if (keyboard == Keyboard::StopButton) {
      for (int tab = 0; tab < 6 && !stopButtonHasKeyboard(); ++tab) {
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
        settle();
      }
      ASSERT_TRUE(stopButtonHasKeyboard()) << "Tab did not reach the Stop button";
    }
  }

  std::promise<void> thought;
};

TEST_P(EscapeStopsReplyTest, TheFirstEscapeStopsTheReplyBeingMadeAndTheNextClosesTheChat) {
  ASSERT_NO_FATAL_FAILURE(sendAndKeepThinking());
  const int stopsBefore = shared().chatRepo->count("stop");

  escape();
  EXPECT_TRUE(waitUntil([&] { return shared().chatRepo->count("stop") == stopsBefore + 1; }))
      << "the first Escape did not stop the reply";
  settle();
  EXPECT_TRUE(chatShown()) << "the first Escape closed the chat while its reply was being made";
  EXPECT_FALSE(windowChat().uiState().rest().isResponding) << "the chat still reads as responding";

  if (chatShown()) {
    escape();
    EXPECT_TRUE(waitUntil([&] { return !chatShown(); })) << "the second Escape did not close the chat";
  }
  EXPECT_EQ(shared().chatRepo->count("stop"), stopsBefore + 1) << "the second Escape stopped once more";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Chats, EscapeStopsReplyTest,
    ::testing::Combine(::testing::Values(Chat::HomeChat, Chat::ChatCard, Chat::QuickChatCard),
                       ::testing::Values(Keyboard::Field, Keyboard::StopButton)),
    [](const ::testing::TestParamInfo<std::tuple<Chat, Keyboard>>& info) {
      const Chat chat = std::get<0>(info.param);
      return std::string(chat == Chat::HomeChat ? "HomeChat" : chat == Chat::ChatCard ? "ChatCard" : "QuickChatCard") +
             (std::get<1>(info.param) == Keyboard::Field ? "KeyboardInTheField" : "KeyboardOnStop");
    });

}  // namespace
}  // namespace vorla::app::escape_stops_reply_test
