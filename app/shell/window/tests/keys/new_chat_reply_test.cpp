// A new conversation's first reply in the real main window, the conversation started after an
// earlier one as a person starts it (the "New chat" button, Ctrl+N) and its message typed into
// the home's bar, over a chat repository that plays each turn as the real one does, a quick
// runner's: the turn has ended by the time the send returns. The reply is on screen, and two
// seconds after the turn's end no live row is under it and no running time counts.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QString>
#include <QTest>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/window/tests/keys/chat_window_fixture.hpp"

namespace vorla::app::new_chat_reply_test {
namespace {

using chat_window_fixture::shared;
using chat_window_fixture::windowChat;
using platform::uitest::shownItem;
using platform::uitest::shownItems;
using platform::uitest::waitUntil;

constexpr const char* kReply = "Hello from the local runner.";

class NewChatReplyTest;

// A way a person starts a new conversation and types its first message, up to Return.
struct NewConversation {
  const char* name;
  std::function<void(NewChatReplyTest&)> start;
};

void PrintTo(const NewConversation& way, std::ostream* out) { *out << way.name; }

class NewChatReplyTest : public chat_window_fixture::ChatWindowTest,
                         public ::testing::WithParamInterface<NewConversation> {
 public:
  using ChatWindowTest::homeBarField;
  using ChatWindowTest::homeBarHasKeyboard;
  using ChatWindowTest::item;
  using ChatWindowTest::typeAsAPerson;
  using ChatWindowTest::window;

 protected:
  void SetUp() override {
    ChatWindowTest::SetUp();
    auto& repo = *shared().chatRepo;
    // A conversation created here has no history yet; the listed ones keep theirs.
    listedHistory = repo.onConnectWithSnapshot;
    repo.onConnectWithSnapshot = [this, &repo](const std::string& conversationId) {
      if (conversationId == "c1" || conversationId == "c2" || conversationId == "c3") {
        return listedHistory(conversationId);
      }
      vorla::chat::ChatDisplayState display;
      display.conversationId = conversationId;
      repo.messageRows.set({});
      repo.display.set(display);
      return std::vector<model::ChatMessage>{};
    };
    repo.playedReply = kReply;
    repo.turnEndsWithinSend = true;
  }
  void TearDown() override {
    auto& repo = *shared().chatRepo;
    // Every played turn has ended before the repository plays no more.
    EXPECT_TRUE(waitUntil([&] { return !repo.replyActive.load(); }, std::chrono::seconds(10)));
    repo.playedReply.reset();
    repo.turnEndsWithinSend = false;
    repo.onConnectWithSnapshot = listedHistory;
    ChatWindowTest::TearDown();
  }

  // The message sent last, once its conversation shows in the card with the reply's row on
  // screen and the turn has ended.
  vorla::sharedviewmodel::testing::FakeChatRepo::Sent sendAndAwaitTheReply(const std::function<void()>& send) {
    const std::size_t before = shared().chatRepo->sent().size();
    send();
    EXPECT_TRUE(waitUntil([&] { return shared().chatRepo->sent().size() > before; })) << "nothing was sent";
    if (shared().chatRepo->sent().size() <= before) return {};
    const auto sent = shared().chatRepo->sent().back();
    const QString replyRow = QString::fromStdString("messageRow_" + shared().chatRepo->replyRowId(*sent.turnId));
    EXPECT_TRUE(waitUntil(
        [&] {
          QQuickItem* card = item("homeChat");
          return !shared().chatRepo->replyActive.load() && shownConversation() == sent.conversationId &&
                 card != nullptr && shownItem(card, replyRow) != nullptr;
        },
        std::chrono::seconds(10)))
        << "the reply to \"" << sent.text << "\" is not on screen; " << describe();
    return sent;
  }

  // The card's live rows on screen, and every time shown counting ("2s", "42s") in the window.
  std::vector<QQuickItem*> liveRows() const {
    QQuickItem* card = item("homeChat");
    return card == nullptr ? std::vector<QQuickItem*>{} : shownItems(card, QStringLiteral("quibLiveActivity"));
  }
  std::vector<std::string> countingTimes() const {
    static const QRegularExpression seconds(QStringLiteral("^\\d+s$"));
    std::vector<std::string> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      if (!at->isVisible()) return;
      const QVariant text = at->property("text");
      if (text.isValid() && seconds.match(text.toString()).hasMatch()) found.push_back(text.toString().toStdString());
      for (QQuickItem* child : at->childItems()) walk(child);
    };
    walk(window()->contentItem());
    return found;
  }

  std::function<std::vector<model::ChatMessage>(const std::string&)> listedHistory;
};

// Ctrl+N, a question and Return: the earlier conversation of the row.
void firstConversation(NewChatReplyTest& t) {
  QTest::keyClick(t.window(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return t.homeBarHasKeyboard(); })) << "the home's bar has not the keyboard";
  t.typeAsAPerson("first question");
  QTest::keyClick(t.window(), Qt::Key_Return);
}

void typeTheQuestion(NewChatReplyTest& t) {
  EXPECT_TRUE(waitUntil([&] { return t.homeBarHasKeyboard(); })) << "the home's bar has not the keyboard";
  t.typeAsAPerson("second question");
  QTest::keyClick(t.window(), Qt::Key_Return);
}

const NewConversation ways[] = {
    {"ByTheNewChatButton",
     [](NewChatReplyTest& t) {
       platform::uitest::click(t.item("macSidebarNewChatButton"));
       typeTheQuestion(t);
     }},
    {"ByCtrlN",
     [](NewChatReplyTest& t) {
       QTest::keyClick(t.window(), Qt::Key_N, Qt::ControlModifier);
       typeTheQuestion(t);
     }},
};

TEST_P(NewChatReplyTest, TwoSecondsAfterTheFirstReplyOfANewConversationNoLiveRowIsShownAndNoTimeCounts) {
  ASSERT_NE(openOnMain(), nullptr);
  const auto earlier = sendAndAwaitTheReply([&] { firstConversation(*this); });
  if (HasFailure()) return;

  const auto sent = sendAndAwaitTheReply([&] { GetParam().start(*this); });
  if (HasFailure()) return;
  EXPECT_NE(sent.conversationId, earlier.conversationId) << "not sent as a new conversation";

  // Two seconds: a live row still there counts its time from then on.
  waitUntil([] { return false; }, std::chrono::milliseconds(2200));
  EXPECT_EQ(liveRows().size(), 0U) << "a live row is under the finished reply";
  EXPECT_EQ(countingTimes(), std::vector<std::string>{}) << "a time counts beside the finished reply";
  EXPECT_FALSE(windowChat().uiState().rest().isResponding) << "the chat still reads as responding";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, NewChatReplyTest, ::testing::ValuesIn(ways),
                         [](const ::testing::TestParamInfo<NewConversation>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vorla::app::new_chat_reply_test

