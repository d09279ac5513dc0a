// A new conversation's first reply in the real main window, the conversation started after an
// earlier one as a person starts it (the "New chat" button, Ctrl+N) and its message typed into
// the home's bar, over a chat repository that plays each turn as the real one does, with a
// quick runner (the turn has ended by the time the send returns) or one that thinks until the
// live row shows under the reply being prepared. The reply is on screen, and two seconds after
// the turn's end (on the live row's clock, a virtual one) no live row is under it and no running
// time counts.
#include <gtest/gtest.h>

#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QString>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/reply/quib_reply_qml.hpp"
#include "app/shell/window/tests/keys/chat_window_fixture.hpp"
#include "platform/async/timer_clock.hpp"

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

// How the runner answers the new conversation's message.
struct Runner {
  const char* name;
  // Thinks until the live row is on screen; otherwise the turn ends within the send.
  bool thinks;
};

void PrintTo(const Runner& runner, std::ostream* out) { *out << runner.name; }

class NewChatReplyTest : public chat_window_fixture::ChatWindowTest,
                         public ::testing::WithParamInterface<std::tuple<NewConversation, Runner>> {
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
    reply::setReplyTimerClockForProcess(clock);
  }
  void TearDown() override {
    auto& repo = *shared().chatRepo;
    // Every played turn has ended before the repository plays no more.
    EXPECT_TRUE(waitUntil([&] { return !repo.replyActive.load(); }, std::chrono::seconds(10)));
    repo.playedReply.reset();
    repo.turnEndsWithinSend = false;
    repo.whileThinking = nullptr;
    repo.onConnectWithSnapshot = listedHistory;
    ChatWindowTest::TearDown();
    reply::setReplyTimerClockForProcess(nullptr);
  }

  // The message sent last, once its conversation shows in the card with the reply's row on
  // screen and the turn has ended; `meanwhile` runs once it was sent.
  vorla::sharedviewmodel::testing::FakeChatRepo::Sent sendAndAwaitTheReply(
      const std::function<void()>& send, const std::function<void()>& meanwhile = nullptr) {
    const std::size_t before = shared().chatRepo->sent().size();
    send();
    EXPECT_TRUE(waitUntil([&] { return shared().chatRepo->sent().size() > before; })) << "nothing was sent";
    if (shared().chatRepo->sent().size() <= before) return {};
    if (meanwhile) meanwhile();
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
  // What each live row shows, for a failure's message: its activity as the row reads it.
  std::string describeLiveRows() const {
    std::string described;
    for (QQuickItem* row : liveRows()) {
      QQmlExpression activity(qmlContext(row), row, QStringLiteral("typeof activity + ' ' + JSON.stringify(activity)"));
      described += " [" + activity.evaluate().toString().toStdString() + "]";
    }
    return described;
  }

  std::function<std::vector<model::ChatMessage>(const std::string&)> listedHistory;
  // The clock of the live rows' running time.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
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

  const auto& [way, runner] = GetParam();
  auto& repo = *shared().chatRepo;
  // Destroyed at the latest with the test, which lets a thinking runner go on.
  std::promise<void> thought;
  if (runner.thinks) {
    repo.turnEndsWithinSend = false;
    repo.whileThinking = [done = thought.get_future().share()] { done.wait(); };
  }
  const auto sent = sendAndAwaitTheReply([&] { way.start(*this); }, [&] {
    if (!runner.thinks) return;
    EXPECT_TRUE(waitUntil([&] { return liveRows().size() == 1; })) << "no live row while the runner thinks";
    thought.set_value();
  });
  if (HasFailure()) return;
  EXPECT_NE(sent.conversationId, earlier.conversationId) << "not sent as a new conversation";

  // A live row the turn showed fades out; then two seconds pass, in which one still there would
  // count its time.
  EXPECT_TRUE(waitUntil([&] { return liveRows().empty(); }))
      << "a live row is under the finished reply:" << describeLiveRows();
  clock->advanceBy(std::chrono::seconds(2));
  platform::uitest::nextMainTurns();
  EXPECT_EQ(liveRows().size(), 0U) << "a live row is under the finished reply:" << describeLiveRows();
  EXPECT_EQ(countingTimes(), std::vector<std::string>{}) << "a time counts beside the finished reply";
  EXPECT_FALSE(windowChat().uiState().rest().isResponding) << "the chat still reads as responding";
  EXPECT_EQ(errors(), std::vector<std::string>{});
}

const Runner runners[] = {{"Quick", false}, {"Thinking", true}};

INSTANTIATE_TEST_SUITE_P(Ways, NewChatReplyTest, ::testing::Combine(::testing::ValuesIn(ways), ::testing::ValuesIn(runners)),
                         [](const ::testing::TestParamInfo<std::tuple<NewConversation, Runner>>& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace vorla::app::new_chat_reply_test

