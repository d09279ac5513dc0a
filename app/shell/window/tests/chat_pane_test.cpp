// The chat pane on screen (offscreen) over the shared chat view model built on the stand-ins of
// its own tests, and the family host prompt over a fake host repository reached through a
// process container of the test's own: the conversation's rows and a growing reply's block,
// typing and sending (a send's clear that reaches the pane merged with other states included),
// the host card's texts per phase, its action and its working state, and the input bar coming
// back when the host is ready. With VORLA_UI_SNAPSHOT_DIR set, the pane is also written there
// with rows and with the host card, light and dark.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/designkit/app_theme.hpp"
#include "app/settings/family_host_prompt_view_model.hpp"
#include "app/shell/mac_text_size.hpp"
#include "app/shell/window/chat_pane_host_card.hpp"
#include "app/shell/window/chat_pane_view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/model/stream_state.hpp"
#include "shared/family/tests/family_host_fakes.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::app {
namespace {

using family::FamilyHostState;
using family::RunnerSettingsPhase;
using family::RunnerSettingsSnapshot;
using family::testing::FakeFamilyHostRepo;
using family::testing::hostIdentity;
using family::testing::personalGrant;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

namespace ui = platform::uitest;

// Shared by the family snapshot and the host identities below, so that a grant or a replacement
// identity belongs to the same family as the snapshot it is put in.
const std::string kFamily = "33333333-3333-4333-8333-333333333333";

// The scheme is spliced straight after "Environment.", so it has to be the name of a value there:
// "Dark" gives the line "Environment.colorScheme: Environment.Dark". Both models are required
// properties, which means the scene cannot be created unless load passes them as initial
// properties.
QByteArray paneScene(const char* scheme) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
import Vorla.Shell.Window
Rectangle {
  id: root
  required property ChatPaneViewModel paneModel
  required property FamilyHostPromptViewModel prompt
  width: 640; height: 720
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.)") +
         scheme + R"(
  color: DesignColors.asset("backgroundColor", Environment.colorScheme)
  ChatPane { anchors.fill: parent; viewModel: root.paneModel; hostPrompt: root.prompt }
}
)";
}

model::ChatMessage userMessage(std::string id, std::string text) {
  model::ChatMessage message;
  message.id = std::move(id);
  message.text = std::move(text);
  message.isCurrentUser = true;
  return message;
}

// The text lands in the message and in its single text block, and the streaming flag in both as
// well. The order matters: message.text is copied first, since the last line moves the string into
// the block.
model::ChatMessage replyMessage(std::string id, std::string text, bool streaming) {
  model::ChatMessage message;
  message.id = std::move(id);
  message.text = text;
  message.isStreaming = streaming;
  message.contentBlocks = {model::content_block::Text{std::move(text), streaming}};
  return message;
}

// The base that the other states are built from. Left as it is, it has no connected host, which is
// why the host card test uses it unchanged for the "Connect" case.
RunnerSettingsSnapshot readyFamily() { return family::testing::readyFamily(kFamily); }
using family::testing::withSnapshot;

// Without a family id the card offers to set up a family, whatever the rest of the snapshot says.
FamilyHostState noFamily() {
  auto snapshot = readyFamily();
  snapshot.familyId.reset();
  return withSnapshot(snapshot);
}

// A connected host and an approved grant for it are both set here. This is the state in which the
// input bar shows and the host card does not.
FamilyHostState readyHost() {
  auto snapshot = readyFamily();
  snapshot.connected = true;
  snapshot.personalAccess = personalGrant(hostIdentity(kFamily, 1), "approved");
  return withSnapshot(snapshot);
}

// Every text shown below `item` (visible items only), in tree order, one per line.
void collectTexts(QQuickItem* item, QStringList& texts) {
  // A hidden item ends the walk for its whole subtree, so text inside a collapsed card or row does
  // not count as shown.
  if (item == nullptr || !item->isVisible()) return;
  const QVariant text = item->property("text");
  // An item without a text property gives an invalid variant, and some types may use the name for
  // something other than a string. The type check leaves both out before the value is read.
  if (text.userType() == QMetaType::QString && !text.toString().isEmpty()) texts.append(text.toString());
  for (QQuickItem* child : item->childItems()) collectTexts(child, texts);
}

// A root that is not a QQuickItem casts to null, which collectTexts accepts, so the result is then
// an empty string.
QString shownText(QObject* root) {
  QStringList texts;
  collectTexts(qobject_cast<QQuickItem*>(root), texts);
  return texts.join('\n');
}

// False covers two cases: no item has that name, or the item is there but hidden, be it by itself
// or by a parent. A test that expects false therefore also passes while the item has not been
// made.
bool shown(QObject* root, const char* name) {
  auto* item = findItem(root, QString::fromLatin1(name));
  return item != nullptr && item->isVisible();
}

// Joins the chat harness, which supplies the shared view model and its fake repositories, with a
// fake host repository behind a process container. Tests drive the chat through viewModel or
// chatRepo and the host card through hosts, then look at the pane's models or at the QML items.
class ChatPaneThreads : public sharedviewmodel::testing::ChatViewModelHarness {
 protected:
  void SetUp() override {
    // The text size is a process-wide object, so a scale left behind by another test would
    // otherwise carry over into this one.
    MacTextSize::shared().setScale(1.0);
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    // The factory hands out the very object the test holds in hosts. A state published there
    // reaches the prompt, and the calls the prompt makes can be counted on it.
    module->single<family::IFamilyHostRepo>(
        [this](platform::Container&) -> std::shared_ptr<family::IFamilyHostRepo> { return hosts; });
    // The container has to run before the prompt is made further down: the prompt is constructed
    // without arguments and gets its host repository through the container.
    platform::Container::startGlobal({module});
    // Published before the prompt exists, so each test starts with a usable host and thus with the
    // input bar instead of the card.
    hosts->published.set(readyHost());
    useReadyModel();
    displayOnConnect();
    build();
    // The harness owns the shared view model; the pane only borrows it.
    shared = std::shared_ptr<ChatSharedViewModel>(viewModel.get(), [](ChatSharedViewModel*) {});
    pane = std::make_unique<ChatPaneViewModel>(shared);
    prompt = std::make_unique<FamilyHostPromptViewModel>();
  }
  // The pane goes before the shared pointer it was built on, and the prompt before the container
  // its repository came from. Dropping shared deletes nothing, because its deleter is empty; the
  // harness still owns the view model.
  void TearDown() override {
    pane.reset();
    prompt.reset();
    shared.reset();
    platform::Container::resetGlobalForTesting();
  }

  QQuickItem* load(QmlView& view, const char* scheme = "Light") { return load(view, *pane, scheme); }
  // Takes the pane as an argument so that a test can show one of its own, as the hand-fed pane
  // below does. On a QML error the failure is recorded with the engine's messages and null comes
  // back, so callers assert on the result. The returned item belongs to the view and is valid only
  // as long as that view lives.
  QQuickItem* load(QmlView& view, ChatPaneViewModel& shown, const char* scheme = "Light") {
    if (!view.loadText(paneScene(scheme),
                       {{"paneModel", QVariant::fromValue(&shown)}, {"prompt", QVariant::fromValue(prompt.get())}})) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }

  // Sets the shown chat's messages and responding flag as the chat's followers would.
  void showMessages(std::vector<model::ChatMessage> messages, bool responding) {
    // The vector is copied inside the update, not moved, so the caller can change its own messages
    // and pass them again, as the streaming test does for each word.
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      s.messages = messages;
      s.isResponding = responding;
      return s;
    });
  }

  // Waits until the prompt reports the phase, fixing and fixFailed of the new state, and gives
  // false if it does not in time. The refreshing flag is not part of the wait: a state that
  // differs only there would return at once, so tests of that flag publish directly and wait on
  // the items.
  bool publish(const FamilyHostState& state) {
    hosts->published.set(state);
    return ui::waitUntil([&] {
      return prompt->phase() == family::composerPhase(state) && prompt->isFixing() == state.fixing &&
             prompt->fixFailed() == state.fixFailed;
    });
  }

  void shoot(QmlView& view, const char* name) {
    const QString folder = qEnvironmentVariable("VORLA_UI_SNAPSHOT_DIR");
    // Without the variable this returns before the fixed wait below, so ordinary runs do not pay
    // the one and a half seconds per picture.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    platform::uitest::nextMainTurns();
    QTest::qWait(1500);
    EXPECT_TRUE(platform::uitest::saveWindowPng(view.window(), folder + "/" + name + ".png"));
  }

  std::shared_ptr<FakeFamilyHostRepo> hosts = std::make_shared<FakeFamilyHostRepo>();
  std::shared_ptr<ChatSharedViewModel> shared;
  std::unique_ptr<ChatPaneViewModel> pane;
  std::unique_ptr<FamilyHostPromptViewModel> prompt;
};

TEST_F(ChatPaneThreads, TheConversationsMessagesBecomeRowsAndAStreamingReplyGrowsItsBlock) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  showMessages({userMessage("u1", "Hello"), replyMessage("r1", "Hi", true)}, true);
  // Both rows are awaited by name first, since the states reach the pane and its list later than
  // the call that sets them. The checks after this can then read the items without waiting.
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "messageRow_u1") && shown(root, "messageRow_r1"); }));
  EXPECT_EQ(findItem(root, "messageList")->property("count").toInt(), 2);
  EXPECT_TRUE(shownText(root).contains("Hello"));

  auto* reply = findItem(root, "messageRow_r1");
  auto blockText = [&] {
    // The blocks property sits on the row's first child, not on the row itself. Wrapping that
    // child in another item in the QML would break this lookup even if the row looked the same.
    const QVariantList blocks = reply->childItems().at(0)->property("blocks").toList();
    return blocks.isEmpty() ? QString() : blocks.at(0).toMap().value("text").toString();
  };
  EXPECT_EQ(blockText(), "Hi");
  EXPECT_TRUE(pane->isResponding());
  EXPECT_FALSE(pane->quibActivity().isNull());
  shoot(view, "chat-pane-streaming-light");

  // The same row grows; it is not made again.
  showMessages({userMessage("u1", "Hello"), replyMessage("r1", "Hi there, how can I help?", false)}, false);
  ASSERT_TRUE(ui::waitUntil([&] { return blockText() == "Hi there, how can I help?"; }));
  // Compares item pointers: a delegate made anew under the same name would be a different item,
  // and the user would lose any state held in the old one.
  EXPECT_EQ(findItem(root, "messageRow_r1"), reply);
  EXPECT_FALSE(pane->isResponding());
  // The settled reply is the latest one: it carries the footer, the resting mascot and the
  // disclaimer; every row can be rated.
  const auto& rows = pane->rowModel()->records();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[0].marksLatestReplyFooter || rows[0].showsRestingQuib || rows[0].showsDisclaimer);
  EXPECT_TRUE(rows[1].marksLatestReplyFooter);
  EXPECT_TRUE(rows[1].showsRestingQuib);
  EXPECT_TRUE(rows[1].showsDisclaimer);
  EXPECT_TRUE(rows[1].hasRateUp && rows[1].hasRateDown && rows[0].hasRateUp);
  // Under the finished reply: no live row (no "Thinking…", no running seconds).
  EXPECT_TRUE(pane->quibActivity().isNull());
  ASSERT_TRUE(ui::waitUntil([&] { return !shown(root, "quibLiveActivity") && !shown(root, "liveElapsed"); }));
  EXPECT_FALSE(shownText(root).contains(QString::fromUtf8("Thinking\u2026")));
  shoot(view, "chat-pane-rows-light");

  QmlView dark;
  // A second view over the same pane model, so the dark picture shows the settled conversation
  // without building it again.
  ASSERT_NE(load(dark, "Dark"), nullptr);
  shoot(dark, "chat-pane-rows-dark");
}

TEST_F(ChatPaneThreads, AStreamedUpdateChangesOnlyTheRepliesRowAndItsEndOnlyThatRowsFooter) {
  std::vector<model::ChatMessage> messages{userMessage("u1", "Hello"),         replyMessage("r1", "Hi", false),
                                           userMessage("u2", "And then?"),     replyMessage("r2", "Then this.", false),
                                           userMessage("u3", "One more thing"), replyMessage("r3", "Sure", true)};
  showMessages(messages, true);
  // The outer rowModel is the pane's object with the rating calls, and the inner one is the item
  // model that the list shows. The signals that cost the view work come from the inner one, so the
  // spies below attach there.
  auto& rows = pane->rowModel()->rowModel();
  auto textOf = [&](int row) { return rows.records().at(static_cast<std::size_t>(row)).message->text; };
  // The count is tested before the text, so that row 5 is not read while there are fewer than six
  // rows. Waiting here also keeps the signals of the first fill out of the spies, which are
  // attached afterwards.
  ASSERT_TRUE(ui::waitUntil([&] { return rows.rowCount() == 6 && textOf(5) == "Sure"; }));
  QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
  QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
  // Adds up the signals that make a view add, drop, shift or rebuild delegates. Zero means that
  // the update was made in place.
  auto structural = [&] { return inserted.count() + removed.count() + moved.count() + reset.count(); };
  // Looks at both ends of each changed range, so a signal for rows 4 to 5 fails when only row 5 is
  // allowed. With no signals at all it is true, which is why the tests check the count next to it.
  auto onlyRow = [&](int row) {
    for (const auto& signal : changed) {
      if (signal.at(0).toModelIndex().row() != row || signal.at(1).toModelIndex().row() != row) return false;
    }
    return true;
  };

  // Each streamed word: one dataChanged, for the reply's row.
  for (const char* text : {"Sure, here", "Sure, here is", "Sure, here is how."}) {
    messages[5].text = text;
    const auto before = changed.count();
    showMessages(messages, true);
    // Each word is awaited before the next is set. Two states sent back to back could be merged
    // into one, and the count of one signal per word would no longer hold.
    ASSERT_TRUE(ui::waitUntil([&] { return textOf(5) == text; }));
    EXPECT_EQ(changed.count(), before + 1) << text;
  }
  EXPECT_TRUE(onlyRow(5));
  EXPECT_EQ(structural(), 0);

  // The reply ends: its row takes the disclaimer; no other row changes.
  messages[5].isStreaming = false;
  showMessages(messages, false);
  ASSERT_TRUE(ui::waitUntil([&] { return rows.records().at(5).showsDisclaimer; }));
  // Three signals for the three streamed words and one for the end of the reply make four.
  EXPECT_EQ(changed.count(), 4);
  EXPECT_TRUE(onlyRow(5));
  EXPECT_TRUE(rows.records().at(5).showsRestingQuib);
  EXPECT_EQ(structural(), 0);

  // A new turn is an insert at the end; the rows above keep their places.
  messages.push_back(userMessage("u4", "Thanks"));
  showMessages(messages, false);
  ASSERT_TRUE(ui::waitUntil([&] { return rows.rowCount() == 7; }));
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(removed.count() + moved.count() + reset.count(), 0);
  // After the insert, the rating call still finds the reply by its message id.
  EXPECT_TRUE(pane->rowModel()->rateUp("r3"));
}

TEST_F(ChatPaneThreads, AReplyStreamedByTheRepositoryChangesOnlyItsPreviewRow) {
  // The shown chat, the displayed id, the display state and the stream all name "c1", so that what
  // the repository publishes belongs to the chat on screen.
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.conversationId = "c1";
    return s;
  });
  viewModel->setDisplayedConversationId("c1");
  vorla::chat::ChatDisplayState display;
  display.conversationId = "c1";
  std::vector<model::ChatMessage> settledRows{userMessage("u1", "Hello"), replyMessage("r1", "Hi", false),
                                              userMessage("u2", "And then?")};
  // Gives the rows the distinct, rising times 1, 2 and 3, which match the order in which they are
  // expected to show.
  for (std::size_t i = 0; i < settledRows.size(); ++i) settledRows[i].timestamp = static_cast<std::int64_t>(i + 1);
  display.messages = std::move(settledRows);
  model::StreamState stream;
  stream.conversationId = "c1";
  stream.replyId = "r2";
  stream.aggregateText = "Then";
  display.streamState = stream;
  chatRepo->display.set(display);

  auto& rows = pane->rowModel()->rowModel();
  auto textOf = [&](std::size_t row) { return rows.records().at(row).message->text; };
  // Three settled rows and one preview make four, so the growing reply is at index 3.
  ASSERT_TRUE(ui::waitUntil([&] { return rows.rowCount() == 4 && textOf(3) == "Then"; }));
  // The preview's id is built from the stream's reply id: "r2" becomes "agent-r2". Because it
  // depends on nothing else in the stream, it stays the same while the text grows, and the row can
  // be matched from one state to the next.
  EXPECT_EQ(rows.records().at(3).message->id, "agent-r2");
  EXPECT_TRUE(rows.records().at(3).message->isTypingPreview);
  // A copy of the records from before the streaming. The loop at the end asks whether a row still
  // shares its stored value with this copy, which is stricter than being equal: a row rebuilt with
  // the same content would fail.
  const auto settled = rows.records();
  QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
  QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);

  // Each streamed state: one dataChanged, for the preview's row; the rows above stay the very
  // same records.
  for (const char* text : {"Then this", "Then this and", "Then this and that."}) {
    // Each state carries the whole text so far, not just the new words, so the row is expected to
    // show exactly this string.
    stream.aggregateText = text;
    display.streamState = stream;
    const auto before = changed.count();
    chatRepo->display.set(display);
    ASSERT_TRUE(ui::waitUntil([&] { return textOf(3) == text; })) << text;
    EXPECT_EQ(changed.count(), before + 1) << text;
  }
  for (const auto& signal : changed) {
    EXPECT_EQ(signal.at(0).toModelIndex().row(), 3);
    EXPECT_EQ(signal.at(1).toModelIndex().row(), 3);
  }
  EXPECT_EQ(inserted.count() + removed.count() + moved.count() + reset.count(), 0);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(rows.records().sharesValueAt(i, settled, i)) << i;
}

TEST_F(ChatPaneThreads, TheReviewCardShowsAboveTheBarWhileAReplyAwaitsItsAuthorsDecision) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  showMessages({userMessage("u1", "Hello"), replyMessage("r1", "Hi", false)}, false);
  EXPECT_FALSE(shown(root, "shared-reply-review"));
  const vorla::chat::SharedReplyReview review("c1", "t1", "me", 1, std::string("Your reply"), std::string("abc"),
                                       {model::content_block::Text{"Your reply", false}}, false, false);
  // Both flags are written on each call, and the review is copied from the same unshared original.
  // A step therefore does not inherit sharing or a pending recovery from the one before.
  const auto withReview = [&](bool sharing, bool recovery) {
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      s.sharedReview = review.copy([&](vorla::chat::SharedReplyReview& r) { r.sharing = sharing; });
      s.commandRecovery = recovery ? std::optional<vorla::chat::ChatCommandRecovery>(vorla::chat::ChatCommandRecovery{"c1", "k1"})
                                   : std::nullopt;
      return s;
    });
  };
  withReview(false, false);
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "shared-reply-review"); }));
  EXPECT_EQ(findItem(root, "sharedReplyReviewTitle")->property("text").toString(),
            QStringLiteral("Share this reply with your family?"));
  EXPECT_EQ(findItem(root, "sharedReplyReviewText")->property("text").toString(),
            QStringLiteral("It stays private until you share it."));
  EXPECT_TRUE(shown(root, "sharedReplyShare"));
  // The draft shows in the list, labelled as the user's own.
  EXPECT_TRUE(shownText(root).contains(QStringLiteral("Only you can see this")));
  shoot(view, "chat-pane-review-light");
  withReview(true, false);
  // While the share is running the card goes away, although the review itself is still in the
  // state.
  ASSERT_TRUE(ui::waitUntil([&] { return !shown(root, "shared-reply-review"); }));
  withReview(false, true);
  ASSERT_TRUE(ui::waitUntil([&] { return pane->review().value("shows") == false; }));
  EXPECT_FALSE(shown(root, "shared-reply-review"));
}

TEST_F(ChatPaneThreads, TypingAndSendingPassesTheTextShowsTheUsersRowAndClearsTheInput) {
  viewModel->startNewChat(false);
  // The new chat has to be the one shown before the pane loads, or the typed text could end up in
  // the chat that was there before.
  awaitFlowShown();
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(shown(root, "chatInputBar"));
  ASSERT_FALSE(shown(root, "hostCard"));

  auto* input = findItem(root, "chatInputBarText");
  ASSERT_NE(input, nullptr);
  input->setProperty("text", "Hello");
  ASSERT_TRUE(ui::waitUntil([&] { return pane->inputText() == "Hello"; }));
  // The pane's value alone would not show that the text got further than the pane, so the shared
  // view model's draft is checked too.
  EXPECT_EQ(viewModel->uiState().value().inputText, "Hello");

  auto* send = findItem(root, "chatInputBarSend");
  ASSERT_NE(send, nullptr);
  // The button takes a press only once it is enabled, and that follows the typed text with a
  // delay. A click made too early would be lost, and the wait after it would run out.
  ASSERT_TRUE(ui::waitUntil([&] { return !send->property("isDisabled").toBool(); }));
  click(send);
  // Accepts either outcome, because a new chat may have its conversation created before the
  // message goes out. For the same reason, the sent text is checked at the end only if something
  // was sent by then.
  ASSERT_TRUE(ui::waitUntil([&] { return !chatRepo->sent().empty() || !conversationRepo->created().empty(); }))
      << viewModel->uiState().value().toText();
  // The user's row is there at once and the input is empty.
  const auto echoed = viewModel->uiState().value();
  ASSERT_FALSE(echoed.messages.empty());
  EXPECT_EQ(echoed.messages[0].text, "Hello");
  // The id of the user's message is made while sending, so the row's name can only be put together
  // from the state read after the click.
  const std::string rowName = "messageRow_" + echoed.messages[0].id;
  EXPECT_TRUE(ui::waitUntil([&] {
    return shown(root, rowName.c_str()) && shownText(findItem(root, "messageList")).contains("Hello");
  })) << shownText(findItem(root, "messageList")).toStdString();
  EXPECT_TRUE(ui::waitUntil([&] { return input->property("text").toString().isEmpty(); }));
  EXPECT_TRUE(pane->inputText().isEmpty());
  if (!chatRepo->sent().empty()) {
    EXPECT_EQ(chatRepo->sent()[0].text, "Hello");
  }
}

// A pane without a chat over states the test sets, and that it may also hand in itself: the
// states a busy chat delivers late and merged.
class HandFedPane : public ChatPaneViewModel {
 public:
  // Has no chat view model behind it, only the given stream. The using line below opens apply to
  // the test, which can then hand the pane a state directly, without it being the stream's current
  // one.
  explicit HandFedPane(const platform::StateStream<ChatUiState>& states)
      : ChatPaneViewModel(std::shared_ptr<ChatSharedViewModel>(), states, nullptr) {}
  using ChatPaneViewModel::apply;
};

// Under load the chat's states reach the pane late and merged, so the state echoing the typed
// text may never be shown: the pane goes from one empty draft straight to another. The chat's
// current draft (after a send, cleared) replaces the field's text and the next message starts
// afresh; a state from before the typing, while the chat holds the typed text, leaves the text
// and its caret as they are.
TEST_F(ChatPaneThreads, AnEmptyDraftAfterAnUnshownEchoClearsTheFieldOnlyWhenItIsTheChats) {
  // sends tells whether the typed text is sent before the late state arrives, and kept is the text
  // the field must still hold after that state.
  struct Case {
    const char* name;
    bool sends;
    std::string kept;
  };
  for (const Case& c : {Case{"sent", true, ""}, Case{"typing on", false, "Hello"}}) {
    SCOPED_TRACE(c.name);
    // Stream, pane and view are made anew for each case, so no draft carries over. The view is
    // declared after the pane and so is destroyed before it, while the model its QML refers to is
    // still alive.
    platform::MutableStateStream<ChatUiState> chat{ChatUiState{}};
    HandFedPane fed(chat.asStateStream());
    QmlView view;
    QQuickItem* root = load(view, fed);
    ASSERT_NE(root, nullptr);
    // Typed keys go to the window's focus item, so the window has to be active before the text
    // area takes the focus.
    ASSERT_TRUE(ui::activate(view.window()));
    auto* area = findItem(root, "composerTextArea");
    ASSERT_NE(area, nullptr);
    area->forceActiveFocus();
    const auto typed = [&] { return area->property("text").toString().toStdString(); };
    const auto type = [&](const char* text) {
      for (const char* key = text; *key != '\0'; ++key) QTest::keyClick(view.window(), *key);
    };
    type("Hello");
    ASSERT_EQ(typed(), "Hello");

    // Its draft is empty by default, and both cases hand it to the pane. What differs is the
    // chat's own current draft: empty as well after a send, but "Hello" while the user is still
    // typing.
    ChatUiState late;
    if (c.sends) {
      auto* send = findItem(root, "chatInputBarSend");
      ASSERT_NE(send, nullptr);
      ASSERT_TRUE(ui::waitUntil([&] { return !send->property("isDisabled").toBool(); }));
      click(send);
      // The clear, the user's row and the reply's start and end, as one state.
      late.messages = {userMessage("u1", "Hello"), replyMessage("r1", "Hi", false)};
      chat.set(late);
    } else {
      // The chat holds the typed text; a reply's state from before the first key comes late.
      ChatUiState echoed;
      echoed.inputText = "Hello";
      // The caret position after the five characters of "Hello"; the text area's cursor is
      // compared with the same number below.
      echoed.inputCursor = 5;
      chat.set(echoed);
      late.messages = {replyMessage("r0", "Earlier", true)};
      late.isResponding = true;
    }
    // Goes to the pane directly. In the sending case the stream already holds the same state; in
    // the typing case it holds the newer draft, which makes this one the outdated state.
    fed.apply(late);
    if (c.sends) {
      EXPECT_TRUE(ui::waitUntil([&] { return typed().empty(); })) << typed();
    } else {
      // The field takes its inputs now, before the chat's echo of the typed text arrives.
      auto* field = findItem(root, "chatInputBarText")->property("view").value<QObject*>();
      // Runs the field's update at once, while the pane's latest input is still the outdated empty
      // draft. If the test only waited, the chat's echo could arrive first and hide a field that
      // had been wrongly cleared.
      ASSERT_TRUE(QMetaObject::invokeMethod(field, "update"));
      EXPECT_EQ(typed(), c.kept);
      EXPECT_EQ(area->property("cursorPosition").toInt(), 5);
      platform::uitest::nextMainTurns();
      EXPECT_EQ(typed(), c.kept);
    }
    area->forceActiveFocus();
    type("Next");
    // Shows where typing goes on: "Next" after a send, and "HelloNext" when the text was kept. A
    // caret moved to the start would give "NextHello" instead.
    EXPECT_EQ(typed(), c.kept + "Next");
  }
}

// The process's resident size in kB, from /proc/self/status; 0 when it does not read.
long residentKilobytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // For a line such as "VmRSS:  1234 kB", mid(6) drops the label, trimming removes the padding,
    // and the part before the space gives 1234. A part that is not a number converts to 0.
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  }
  return 0;
}

// A long message typed key by key into the composer (real key events through the window, a few
// hundred keys before the chat's echoes catch up), then sent with the button: it reaches the chat
// whole, shows as the user's row, and the input is empty again; the process's resident size is
// printed. 4,000 characters; 20,000 with VORLA_LONG_TESTS set (about two minutes under
// AddressSanitizer, so not in the default run).
TEST_F(ChatPaneThreads, ALongTypedMessageIsSentWhole) {
  const int length = qEnvironmentVariableIsSet("VORLA_LONG_TESTS") ? 20'000 : 4'000;
  viewModel->startNewChat(false);
  awaitFlowShown();
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ui::activate(view.window()));
  auto* area = findItem(root, "composerTextArea");
  ASSERT_NE(area, nullptr);
  area->forceActiveFocus();
  ASSERT_TRUE(area->hasActiveFocus());

  // The number of keys sent before the test lets the chat catch up: 4,000 characters go in ten
  // rounds.
  constexpr int kChunk = 400;
  // Paragraphs of about 500 characters, each line break typed as Shift+Return.
  const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789 times! ");
  QString message;
  while (message.size() < length) {
    message += sentence;
    // The sentence has 63 characters, so the remainder falls below 63 just when the text has
    // passed a multiple of 512. After nine sentences the size is 567, the remainder 55, and a
    // break is added; after the first it is 63, which is not below 63, so none is.
    if (message.size() % 512 < sentence.size()) message += QLatin1Char('\n');
  }
  // The loop may overshoot the length by part of a sentence. Cutting to one less and adding a full
  // stop gives the exact length and a last character that is neither a space nor a line break.
  message.truncate(length - 1);
  message += QLatin1Char('.');
  const long before = residentKilobytes();
  for (qsizetype at = 0; at < message.size(); at += kChunk) {
    const qsizetype typed = std::min<qsizetype>(message.size(), at + kChunk);
    for (qsizetype i = at; i < typed; ++i) {
      if (message[i] == QLatin1Char('\n')) {
        QTest::keyClick(view.window(), Qt::Key_Return, Qt::ShiftModifier);
      } else {
        QTest::keyClick(view.window(), message[i].toLatin1());
      }
    }
    // Compares only the size after each round, which is cheap and tells how far the chat got if
    // the wait runs out. The full text is compared once, after the last round.
    ASSERT_TRUE(ui::waitUntil([&] { return pane->inputText().size() == typed; }, std::chrono::seconds(30)))
        << "typed " << typed << ", the chat holds " << pane->inputText().size();
  }
  ASSERT_EQ(pane->inputText(), message);
  EXPECT_EQ(area->property("text").toString(), message);

  auto* send = findItem(root, "chatInputBarSend");
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return !send->property("isDisabled").toBool(); }));
  click(send);
  ASSERT_TRUE(ui::waitUntil([&] { return !chatRepo->sent().empty(); }, std::chrono::seconds(30)))
      << viewModel->uiState().value().toText();
  EXPECT_EQ(chatRepo->sent()[0].text, message.toStdString());
  const auto state = viewModel->uiState().value();
  ASSERT_FALSE(state.messages.empty());
  EXPECT_EQ(state.messages[0].text, message.toStdString());
  EXPECT_TRUE(ui::waitUntil([&] { return shown(root, ("messageRow_" + state.messages[0].id).c_str()); }));
  EXPECT_TRUE(ui::waitUntil([&] { return area->property("text").toString().isEmpty(); }));
  // The memory figures are only printed, so they cannot fail the test.
  std::cout << "resident size: " << before << " kB before typing, " << residentKilobytes()
            << " kB after typing and sending " << length << " characters\n";
}

TEST_F(ChatPaneThreads, TheInputBarsPlaceholderAndSendGateFollowTheChat) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  auto* bar = findItem(root, "chatInputBar");
  ASSERT_NE(bar, nullptr);
  // Waits for the placeholder and the send gate together, so a case passes only when both fit at
  // the same moment.
  auto shows = [&](const char* placeholder, bool disabled) {
    return ui::waitUntil([&] {
      return bar->property("placeholder").toString() == placeholder &&
             bar->property("isSendDisabled").toBool() == disabled;
    });
  };
  EXPECT_TRUE(shows("Chat with Vorla", false));

  struct Case {
    const char* name;
    std::function<void(ChatUiState&)> change;
    const char* placeholder;
    bool disabled;
  };
  // All but the shared chat set a single thing in the state, so a failure points at one rule. The
  // shared chat has a focused note as well, and its own placeholder wins over the note's.
  const std::vector<Case> cases = {
      {"a focused note", [](ChatUiState& s) { s.focusedNote = sharedviewmodel::FocusedNote{"space", "note", "", false}; },
       "Ask about this note", false},
      {"a shared chat with a focused note",
       [](ChatUiState& s) {
         s.focusedNote = sharedviewmodel::FocusedNote{"space", "note", "", true};
         s.isSharedConversation = true;
       },
       "Chat with Vorla together", false},
      {"the model loading", [](ChatUiState& s) { s.isModelLoading = true; }, "Chat with Vorla", true},
      {"compacting", [](ChatUiState& s) { s.isCompacting = true; }, "Chat with Vorla", true},
      {"the first history loading", [](ChatUiState& s) { s.isLoadingInitialHistory = true; }, "Chat with Vorla", true},
      {"the history failed", [](ChatUiState& s) { s.historyLoadFailed = true; }, "Chat with Vorla", true},
      {"kept history", [](ChatUiState& s) { s.isShowingKeptHistory = true; }, "Chat with Vorla", true},
      {"moving to the family", [](ChatUiState& s) { s.isMovingToFamily = true; }, "Chat with Vorla", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChatUiState before = viewModel->uiState().value();
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      c.change(s);
      return s;
    });
    EXPECT_TRUE(shows(c.placeholder, c.disabled));
    // Puts the state from before the case back, so that flags do not add up. The check after it
    // makes sure the bar has returned to normal; otherwise the next case that expects a disabled
    // send could pass on the previous one's result.
    viewModel->shownChat()->state.set(before);
    EXPECT_TRUE(shows("Chat with Vorla", false));
  }
  // A reply to another member cannot be stopped from here.
  EXPECT_TRUE(pane->canStop());
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.isReplyToOtherMember = true;
    return s;
  });
  EXPECT_TRUE(ui::waitUntil([&] { return !pane->canStop(); }));
  // With no stop action the bar has nothing to call, so the limit holds in the QML as well as in
  // the pane's canStop.
  EXPECT_TRUE(bar->property("stopAction").isNull());
}

TEST_F(ChatPaneThreads, TheHostCardReplacesTheInputBarWithItsPhasesTextsAndTheBarReturns) {
  const auto host = hostIdentity(kFamily, 1);
  auto needsHost = readyFamily();
  auto replacement = readyFamily();
  replacement.connected = true;
  replacement.personalAccess = personalGrant(host, "approved");
  // The host is connected and its grant approved, yet the presence of a different replacement
  // identity is enough to ask for approval.
  replacement.replacementIdentity = hostIdentity(kFamily, 2, '2');
  auto pendingGrant = readyFamily();
  // Connected, but with a grant still pending: this gives the "Reconnect" card, not the one for a
  // missing host.
  pendingGrant.connected = true;
  pendingGrant.personalAccess = personalGrant(host, "pending");
  const QString readsOnly =
      QString::fromUtf8("Your family’s host reads your chats only to answer them. No one else in your family can.");

  struct Case {
    const char* name;
    FamilyHostState state;
    QString title;
    QString message;
    QString action;
  };
  // Takes the state by value, so the one passed in stays as it was.
  auto fixing = [](FamilyHostState state) {
    state.fixing = true;
    return state;
  };
  // The last two cases have the same snapshot and differ only in the fixing flag. The title turns
  // from "Connect to" into "Connecting to", while the action keeps its "Connect" title and shows
  // that it is loading.
  const std::vector<Case> cases = {
      {"no family", noFamily(), "Set up your family to start chatting",
       "Vorla runs on a private host for your family. Your personal chats stay yours.", "Set up"},
      {"grant not approved", withSnapshot(pendingGrant), "Reconnect to keep chatting",
       QString::fromUtf8("Vorla can’t answer for you right now. ") + readsOnly, "Reconnect"},
      {"replacement host", withSnapshot(replacement), QString::fromUtf8("Approve your family’s new host"),
       "Your family moved to a new verified host. " + readsOnly, "Approve"},
      {"no host connected", withSnapshot(needsHost), QString::fromUtf8("Connect to your family’s host"), readsOnly,
       "Connect"},
      {"connecting", fixing(withSnapshot(needsHost)), QString::fromUtf8("Connecting to your family’s host"),
       readsOnly, "Connect"},
  };

  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(shown(root, "chatInputBar"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(publish(c.state));
    // The prompt already has the new phase when publish returns, but the QML may still have to
    // follow, hence this second wait.
    ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "hostCard"); }));
    EXPECT_FALSE(shown(root, "chatInputBar"));
    EXPECT_EQ(findItem(root, "hostCardTitle")->property("text").toString(), c.title);
    EXPECT_EQ(findItem(root, "hostCardMessage")->property("text").toString(), c.message);
    auto* action = findItem(root, "hostCardAction");
    EXPECT_TRUE(action->isVisible());
    EXPECT_EQ(action->property("title").toString(), c.action);
    EXPECT_EQ(action->property("isLoading").toBool(), c.state.fixing);
    EXPECT_FALSE(shown(root, "hostCardSecondary"));
  }

  // Keys on their way: no fix, a forced refresh that waits while it runs.
  auto waiting = readyFamily();
  waiting.familyReady = false;
  FamilyHostState checking = withSnapshot(waiting);
  checking.refreshing = true;
  // Set without publish, whose wait does not look at refreshing.
  hosts->published.set(checking);
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "hostCardSecondary") && shown(root, "hostCardProgress"); }));
  EXPECT_FALSE(shown(root, "hostCardAction"));
  EXPECT_EQ(findItem(root, "hostCardSecondary")->property("isDisabled").toBool(), true);
  hosts->published.set(withSnapshot(waiting));
  ASSERT_TRUE(ui::waitUntil([&] { return !findItem(root, "hostCardSecondary")->property("isDisabled").toBool(); }));
  // Loading the pane has already asked for a refresh, so the press is measured as one more than
  // the count at this point.
  const auto refreshesBefore = hosts->backgroundRefreshes.value().size();
  click(findItem(findItem(root, "hostCardSecondary"), "kitTextButton"));
  ASSERT_TRUE(ui::waitUntil([&] { return hosts->backgroundRefreshes.value().size() == refreshesBefore + 1; }));
  // The recorded value is the forced flag: true for a press on the button, against the false that
  // the pane's own request on showing leaves.
  EXPECT_TRUE(hosts->backgroundRefreshes.value().back());

  ASSERT_TRUE(publish(readyHost()));
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "chatInputBar"); }));
  EXPECT_FALSE(shown(root, "hostCard"));
}

TEST_F(ChatPaneThreads, TheCardsActionFixesOnceIsBusyWhileFixingAndAFailedFixSaysSo) {
  ASSERT_TRUE(publish(noFamily()));
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  // Checked without a wait: the prompt took the state before the view was loaded, so the first
  // layout already has the card.
  ASSERT_TRUE(shown(root, "hostCard"));
  // Showing the pane asks for an unforced refresh of the host's state.
  EXPECT_EQ(hosts->backgroundRefreshes.value(), std::vector<bool>{false});
  shoot(view, "chat-pane-host-card-light");
  {
    // Lives only inside this block, so just the light view is on screen for the presses that
    // follow.
    QmlView dark;
    ASSERT_NE(load(dark, "Dark"), nullptr);
    shoot(dark, "chat-pane-host-card-dark");
  }

  auto* action = findItem(root, "hostCardAction");
  // The press goes to the inner button, while title and isLoading are read from the outer action
  // item.
  auto* button = findItem(action, "prominentKitButton");
  ASSERT_NE(button, nullptr);
  click(button);
  ASSERT_TRUE(ui::waitUntil([&] { return hosts->fixCalls.value() == 1; }));

  // While the fix runs the button shows its work and takes no second press.
  auto running = noFamily();
  running.fixing = true;
  ASSERT_TRUE(publish(running));
  ASSERT_TRUE(ui::waitUntil([&] { return action->property("isLoading").toBool(); }));
  click(button);
  // Gives a press that was wrongly accepted the time to reach the repository; the count would stay
  // 1 in any case if it were read straight after the click.
  platform::uitest::nextMainTurns();
  EXPECT_EQ(hosts->fixCalls.value(), 1);

  auto failed = noFamily();
  failed.fixFailed = true;
  ASSERT_TRUE(publish(failed));
  ASSERT_TRUE(ui::waitUntil([&] {
    return findItem(root, "hostCardMessage")->property("text").toString() ==
           QString::fromUtf8("That didn’t finish. Try again.");
  }));
  // A failed fix replaces only the message. The title still names what is to be done, and the
  // button can be pressed again, which brings the count to 2.
  EXPECT_EQ(findItem(root, "hostCardTitle")->property("text").toString(), "Set up your family to start chatting");
  EXPECT_FALSE(action->property("isLoading").toBool());
  shoot(view, "chat-pane-host-card-failed-light");
  click(button);
  EXPECT_TRUE(ui::waitUntil([&] { return hosts->fixCalls.value() == 2; }));
}

// The family's own phases that are not the host's: no fix, a forced refresh for keys on their way.
TEST(HostCardContent, TheFamilysOwnPhasesAndThePhasesWithoutACard) {
  const auto waiting = hostCardContent(RunnerSettingsPhase::FAMILY_WAITING, false, true, false);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->title, "Getting access to your family\u2019s chats");
  EXPECT_EQ(waiting->message, "Your family\u2019s keys are on their way to this device. This can take a minute.");
  EXPECT_FALSE(waiting->actionTitle);
  EXPECT_EQ(waiting->secondaryTitle, "Check again");
  EXPECT_TRUE(waiting->isWorking && waiting->showsProgress);

  // All three flags are set here, and the card still offers neither an action nor a refresh: being
  // held is for the family to resolve, not this device.
  const auto held = hostCardContent(RunnerSettingsPhase::FAMILY_HELD, true, true, true);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->title, "Waiting for your family to let you back in");
  EXPECT_FALSE(held->actionTitle || held->secondaryTitle);

  // These phases have no card at all, so the result is empty instead of a card with empty texts.
  for (auto phase : {RunnerSettingsPhase::LOADING, RunnerSettingsPhase::UNAVAILABLE, RunnerSettingsPhase::READY}) {
    EXPECT_FALSE(hostCardContent(phase, false, false, false));
  }
  // The form QML uses: the phase comes as a name in a variant, and the card goes back as a map. A
  // missing phase or an unknown name gives an empty map, the same as a phase without a card.
  HostCardRules rules;
  EXPECT_TRUE(rules.content(QVariant(), false, false, false).isEmpty());
  EXPECT_TRUE(rules.content(QString("NOT_A_PHASE"), false, false, false).isEmpty());
  EXPECT_EQ(rules.content(QString("CONNECT_HOST"), false, false, true).value("message").toString(),
            QString::fromUtf8("That didn’t finish. Try again."));
}

}  // namespace
}  // namespace vorla::app
