// The chat view on screen (offscreen) over chat states the test hands in: the conversation's
// identity and the mascot's journey and send motion across a change of it, the history error
// panel's two texts, the reply under review labelled "Only you can see this" after the last
// message while its author may approve it, the focus hand-over once the screen, the model and
// the first page allow it, the drop target refused for an agent's conversation or without a
// model, and the report sheet opened by a report context and closed for good. Over the shared chat view model built on the
// chat's stand-ins: the conversation's messages become rows and a streaming reply changes only
// its own row.

#include <gtest/gtest.h>

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/chat_view_model.hpp"
#include "app/chat/screen/chat_view_state.hpp"
#include "app/chat/screen/tests/chat_screen_process.hpp"
#include "app/mascot/chat_quib_journey.hpp"
#include "app/mascot/chat_send_motion.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/model/stream_state.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::app::chat_view_ui_test {
namespace {

using chat::ChatViewModel;
using platform::MutableStateStream;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

namespace ui = platform::uitest;

// A chat screen view model without a shared chat over states the test applies.
class HandFedChat : public ChatViewModel {
 public:
  explicit HandFedChat(const MutableStateStream<ChatUiState>& states)
      : ChatViewModel(nullptr, states.asStateStream(), nullptr) {}
  using ChatViewModel::apply;
};

model::ChatMessage userMessage(std::string id, std::string text) {
  model::ChatMessage message;
  message.id = std::move(id);
  message.text = std::move(text);
  message.isCurrentUser = true;
  return message;
}

model::ChatMessage replyMessage(std::string id, std::string text, bool streaming) {
  model::ChatMessage message;
  message.id = std::move(id);
  message.text = text;
  message.isStreaming = streaming;
  message.contentBlocks = {model::content_block::Text{std::move(text), streaming}};
  return message;
}

bool shown(QObject* root, const char* name) {
  auto* item = findItem(root, QString::fromLatin1(name));
  return item != nullptr && item->isVisible();
}

// The visible item under `item` (itself included) that shows exactly `text`.
QQuickItem* shownText(QQuickItem* item, const QString& text) {
  if (item == nullptr || !item->isVisible()) return nullptr;
  if (item->property("text").toString() == text) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = shownText(child, text)) return found;
  }
  return nullptr;
}

// A popup (not an item) by name is open.
bool opened(QObject* root, const char* name) {
  auto* popup = root->findChild<QObject*>(QString::fromLatin1(name));
  return popup != nullptr && popup->property("opened").toBool();
}

const char* kScene = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat.Screen
Rectangle {
  id: root
  required property var chat
  property bool canFocus: true
  readonly property ChatView view: view
  width: 720; height: 720
  Environment.theme: AppTheme.theme
  color: DesignColors.asset("backgroundColor", Environment.colorScheme)
  ChatView { id: view; anchors.fill: parent; viewModel: root.chat; canAcquireFocus: root.canFocus }
}
)";

class ChatViewScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    process.start();
  }
  void TearDown() override { process.stop(); }

  QQuickItem* load(QmlView& view, ChatViewModel& chat) {
    if (!view.loadText(kScene, {{"chat", QVariant::fromValue(&chat)}})) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
  static QObject* viewOf(QQuickItem* root) { return root->property("view").value<QObject*>(); }
  static ChatViewState* stateOf(QQuickItem* root) { return viewOf(root)->property("viewState").value<ChatViewState*>(); }

  // Applies the current state with `change` made.
  void change(const std::function<void(ChatUiState&)>& edit) {
    ChatUiState next = chat.uiState();
    edit(next);
    states.set(next);
    chat.apply(next);
  }

  testing::ChatScreenProcess process;
  MutableStateStream<ChatUiState> states{ChatUiState{}};
  HandFedChat chat{states};
};

TEST_F(ChatViewScreen, TheFirstMessagesFlightCarriesTheJourneyIntoTheCreatedConversationAndOtherChangesResetIt) {
  change([](ChatUiState& s) { s.editRest().isNewChat = true; });
  QmlView view;
  QQuickItem* root = load(view, chat);
  ASSERT_NE(root, nullptr);
  auto* state = stateOf(root);
  EXPECT_EQ(state->conversationKey(), "new-chat");
  auto* journey = viewOf(root)->property("quibJourney").value<ChatQuibJourney*>();
  auto* motion = viewOf(root)->property("sendMotion").value<ChatSendMotion*>();
  ASSERT_TRUE(journey && motion);

  // The first message is in flight when the send creates the conversation.
  const auto fly = [&](const char* id) {
    motion->setComposerFrame(QRectF(0, 600, 700, 60));
    motion->begin("Hello", {});
    motion->setInitialMessageID(QString::fromLatin1(id));
    ASSERT_TRUE(motion->isMoving(QString::fromLatin1(id)));
  };
  fly("u1");
  const int epoch = journey->epoch();
  change([](ChatUiState& s) {
    s.editRest().conversationId = "c1";
    s.editRest().isNewChat = false;
    s.editRest().messages = std::vector{userMessage("u1", "Hello")};
  });
  EXPECT_EQ(state->conversationKey(), "c1");
  EXPECT_EQ(journey->epoch(), epoch);
  EXPECT_TRUE(motion->isMoving("u1"));

  // Another conversation: both start afresh.
  change([](ChatUiState& s) {
    s.editRest().conversationId = "c2";
    s.editRest().messages = std::vector{userMessage("u2", "Other")};
  });
  EXPECT_EQ(journey->epoch(), epoch + 1);
  EXPECT_FALSE(motion->isMoving("u1"));

  // A new chat whose created conversation shows another message in flight resets them too.
  change([](ChatUiState& s) {
    s.editRest().conversationId.reset();
    s.editRest().isNewChat = true;
    s.editRest().messages = std::vector<model::ChatMessage>{};
  });
  EXPECT_EQ(journey->epoch(), epoch + 2);
  fly("u9");
  change([](ChatUiState& s) {
    s.editRest().conversationId = "c3";
    s.editRest().isNewChat = false;
    s.editRest().messages = std::vector{userMessage("u3", "Hello")};
  });
  EXPECT_EQ(journey->epoch(), epoch + 3);
  EXPECT_FALSE(motion->isMoving("u9"));
}

TEST_F(ChatViewScreen, AFailedHistoryShowsTheErrorPanelWithItsTextInPlaceOfTheList) {
  change([](ChatUiState& s) { s.editRest().conversationId = "c1"; });
  QmlView view;
  QQuickItem* root = load(view, chat);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(ui::waitUntil([&] { return findItem(root, "messageList") != nullptr; }));
  EXPECT_FALSE(shown(root, "chatHistoryError"));

  struct Case {
    bool offline;
    const char* text;
  };
  for (const Case& c : {Case{true, "You’re offline. This chat opens when you reconnect."},
                        Case{false, "Could not load this conversation."}}) {
    change([&](ChatUiState& s) {
      s.editRest().historyLoadFailed = true;
      s.editRest().isHistoryOffline = c.offline;
    });
    ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "chatHistoryError"); })) << c.text;
    EXPECT_EQ(findItem(root, "chatHistoryError")->property("message").toString(), QString::fromUtf8(c.text));
    EXPECT_EQ(findItem(root, "chatHistoryError")->property("tryAgainTitle").toString(), "Try again");
    EXPECT_TRUE(ui::waitUntil([&] { return findItem(root, "messageList") == nullptr; }));
    // The composer stays below the panel.
    EXPECT_TRUE(shown(root, "chatComposerBar"));
  }
  change([](ChatUiState& s) { s.editRest().historyLoadFailed = false; });
  EXPECT_TRUE(ui::waitUntil([&] { return findItem(root, "messageList") != nullptr && !shown(root, "chatHistoryError"); }));
}

TEST_F(ChatViewScreen, AFocusRequestWaitsForTheScreenTheModelAndTheFirstPage) {
  change([](ChatUiState& s) {
    s.editRest().conversationId = "c1";
    s.editRest().isModelMissing = true;
  });
  QmlView view;
  QQuickItem* root = load(view, chat);
  ASSERT_NE(root, nullptr);
  root->setProperty("canFocus", false);
  // The screen raised a request on coming on screen; it waits.
  EXPECT_TRUE(chat.pendingFocus());
  EXPECT_FALSE(chat.isInputFocused());

  root->setProperty("canFocus", true);
  EXPECT_TRUE(chat.pendingFocus());  // no model yet
  change([](ChatUiState& s) {
    s.editRest().isModelMissing = false;
    s.editRest().isLoadingInitialHistory = true;
  });
  EXPECT_TRUE(chat.pendingFocus());  // the first page loads
  EXPECT_FALSE(chat.isInputFocused());
  change([](ChatUiState& s) { s.editRest().isLoadingInitialHistory = false; });
  EXPECT_FALSE(chat.pendingFocus());
  EXPECT_TRUE(chat.isInputFocused());

  // The history starting to load drops the focus; the screen losing focus drops it too, and a
  // request made meanwhile is honoured when the screen may take focus again.
  change([](ChatUiState& s) { s.editRest().isLoadingInitialHistory = true; });
  EXPECT_FALSE(chat.isInputFocused());
  change([](ChatUiState& s) { s.editRest().isLoadingInitialHistory = false; });
  chat.setInputFocused(true);
  root->setProperty("canFocus", false);
  EXPECT_FALSE(chat.isInputFocused());
  chat.setPendingFocus(true);
  EXPECT_FALSE(chat.isInputFocused());
  root->setProperty("canFocus", true);
  EXPECT_TRUE(chat.isInputFocused());
  EXPECT_FALSE(chat.pendingFocus());
}

// While another control keeps the keyboard (the sidebar's list walked by its arrows), no request
// is taken, whenever it was raised: one left waiting from before, the screen's own on coming on
// screen with a new chat or on a change of conversation. Each is dropped, not kept for later.
TEST_F(ChatViewScreen, WhileAnotherControlKeepsTheKeyboardNoFocusRequestIsTaken) {
  change([](ChatUiState& s) { s.editRest().isNewChat = true; });
  QmlView view;
  QQuickItem* root = load(view, chat);
  ASSERT_NE(root, nullptr);
  QJSEngine* engine = qmlEngine(root);
  ASSERT_NE(engine, nullptr);
  // The function reads the test's flag.
  QJSValue flag = engine->newObject();
  flag.setProperty("kept", true);
  ChatViewState* state = stateOf(root);
  state->setKeyboardKeptElsewhere(engine->evaluate("(function (flag) { return () => flag.kept })").call({flag}));
  chat.setInputFocused(false);

  // A request left waiting while the screen may not take the focus.
  root->setProperty("canFocus", false);
  chat.setPendingFocus(true);
  EXPECT_FALSE(chat.isInputFocused());
  root->setProperty("canFocus", true);
  EXPECT_FALSE(chat.isInputFocused()) << "a request left waiting took the keyboard from the list";
  EXPECT_FALSE(chat.pendingFocus());
  // The screen's own requests: another conversation, a chat turning new.
  change([](ChatUiState& s) {
    s.editRest().isNewChat = false;
    s.editRest().conversationId = "c2";
  });
  EXPECT_FALSE(chat.isInputFocused());
  change([](ChatUiState& s) {
    s.editRest().isNewChat = true;
    s.editRest().conversationId.reset();
  });
  EXPECT_FALSE(chat.isInputFocused());
  EXPECT_FALSE(chat.pendingFocus());

  // The keyboard moved on (the list let it go): a request is taken again.
  flag.setProperty("kept", false);
  state->requestFocus();
  EXPECT_TRUE(chat.isInputFocused());
  EXPECT_FALSE(chat.pendingFocus());
}

// The header over the view's state: the title and the conversation options it places.
TEST_F(ChatViewScreen, TheReplyUnderReviewShowsOnlyYouCanSeeThisAfterTheLastMessageWhileItsAuthorMayApproveIt) {
  const auto review = [](std::optional<std::string> text, std::optional<std::string> sha256) {
    return vorla::chat::SharedReplyReview("c1", "t1", "me", 3, std::move(text), std::move(sha256),
                                   {model::content_block::Text{"Dinner is at seven.", false}}, false, false);
  };
  change([](ChatUiState& s) {
    s.editRest().conversationId = "c1";
    s.editRest().messages = std::vector{userMessage("u1", "When is dinner?"), replyMessage("r1", "Let me ask.", false)};
  });
  QmlView view;
  QQuickItem* root = load(view, chat);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "messageRow_r1"); }));
  EXPECT_FALSE(shown(root, "sharedReplyDraft"));

  // The author's own review: the draft, labelled, below the last message.
  change([&](ChatUiState& s) { s.editRest().sharedReview = review("Dinner is at seven.", std::string(64, 'a')); });
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "sharedReplyDraft"); }));
  QQuickItem* draft = findItem(root, "sharedReplyDraft");
  QQuickItem* label = shownText(draft, QStringLiteral("Only you can see this"));
  ASSERT_NE(label, nullptr);
  EXPECT_GT(label->width(), 0);
  QQuickItem* last = findItem(root, "messageRow_r1");
  EXPECT_GE(draft->mapToItem(root, QPointF(0, 0)).y(), last->mapToItem(root, QPointF(0, last->height())).y());

  // Another member's reply waiting on its author, and no review at all: no draft.
  change([&](ChatUiState& s) { s.editRest().sharedReview = review(std::nullopt, std::nullopt); });
  EXPECT_TRUE(ui::waitUntil([&] { return !shown(root, "sharedReplyDraft"); }));
  change([&](ChatUiState& s) { s.editRest().sharedReview = review("Dinner is at seven.", std::string(64, 'a')); });
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "sharedReplyDraft"); }));
  change([](ChatUiState& s) { s.editRest().sharedReview.reset(); });
  EXPECT_TRUE(ui::waitUntil([&] { return !shown(root, "sharedReplyDraft"); }));
}

TEST_F(ChatViewScreen, TheHeaderShowsTheTitleAndPlacesTheConversationOptions) {
  change([](ChatUiState& s) {
    s.editRest().conversationId = "c1";
    s.editRest().conversationName = "Weekend plans";
    s.editRest().canEditTitle = true;
  });
  QmlView view;
  QQuickItem* root = load(view, chat);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "macChatHeaderTitle"); }));
  EXPECT_EQ(findItem(root, "macChatHeaderTitle")->property("text").toString(), "Weekend plans");
  auto* options = findItem(root, "chatHeaderOptions");
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return options->property("item").value<QObject*>() != nullptr; }));
  EXPECT_EQ(options->property("item").value<QObject*>()->property("viewModel").value<QObject*>(), &chat);
}

TEST_F(ChatViewScreen, DroppedFilesAreRefusedForAnAgentsConversationOrWithoutAModel) {
  QmlView view;
  QQuickItem* root = load(view, chat);
  ASSERT_NE(root, nullptr);
  auto* drop = findItem(root, "chatDropTarget");
  ASSERT_NE(drop, nullptr);
  EXPECT_TRUE(drop->property("isEnabled").toBool());
  change([](ChatUiState& s) {
    s.editRest().agentConversation = sharedviewmodel::AgentConversation{"link-1", "Agent", "ic_bot"};
  });
  EXPECT_FALSE(drop->property("isEnabled").toBool());
  change([](ChatUiState& s) { s.editRest().agentConversation.reset(); });
  EXPECT_TRUE(drop->property("isEnabled").toBool());
  change([](ChatUiState& s) { s.editRest().isModelMissing = true; });
  EXPECT_FALSE(drop->property("isEnabled").toBool());
  // Nor is the mascot drawn without a model.
  EXPECT_FALSE(shown(root, "chatQuibOverlay"));
}

TEST_F(ChatViewScreen, AReportContextOpensTheSheetAndClosingItConsumesTheContext) {
  change([](ChatUiState& s) { s.editRest().conversationId = "c1"; });
  QmlView view;
  QQuickItem* root = load(view, chat);
  ASSERT_NE(root, nullptr);
  auto* state = stateOf(root);
  const auto report = [&](const char* messageId) {
    change([&](ChatUiState& s) {
      model::ResponseReportContext context;
      context.conversationId = "c1";
      context.messageId = messageId;
      context.prompt = "Hello";
      context.response = "Hi";
      s.editRest().responseReportContext = context;
    });
  };
  report("r1");
  ASSERT_FALSE(state->feedbackContextValue().isNull());
  const QString first = state->feedbackContextValue().toMap().value("id").toString();
  EXPECT_EQ(state->reportContext()->messageId, "r1");
  ASSERT_TRUE(ui::waitUntil([&] { return opened(root, "chatReportSheet"); }));
  auto* popup = root->findChild<QObject*>("chatReportSheet");
  const auto sheetItem = [&](const char* name) {
    return findItem(popup->property("contentItem").value<QObject*>(), QString::fromLatin1(name));
  };
  ASSERT_TRUE(ui::waitUntil([&] {
    auto* title = sheetItem("navigationTitle");
    return title != nullptr && title->property("text").toString() == "Report response";
  }));

  // Another report while it is shown: a new item for it.
  report("r2");
  const QString second = state->feedbackContextValue().toMap().value("id").toString();
  EXPECT_NE(second, first);
  // Its close button closes it: none, and a context going away later opens nothing.
  auto* close = sheetItem("modalHeaderBack");
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return close->isVisible() && close->width() > 0; }));
  ui::click(close);
  EXPECT_TRUE(ui::waitUntil([&] { return state->feedbackContextValue().isNull(); }));
  change([](ChatUiState& s) { s.editRest().responseReportContext.reset(); });
  EXPECT_TRUE(state->feedbackContextValue().isNull());
  EXPECT_TRUE(ui::waitUntil([&] { return !opened(root, "chatReportSheet"); }));
  report("r1");
  EXPECT_NE(state->feedbackContextValue().toMap().value("id").toString(), first);
}

// The rows over the shared chat view model on the chat's stand-ins.
class ChatViewRows : public sharedviewmodel::testing::ChatViewModelHarness {
 protected:
  void SetUp() override {
    useReadyModel();
    displayOnConnect();
    build();
    // The harness owns the shared view model; the screen's only borrows it.
    shared = std::shared_ptr<ChatSharedViewModel>(viewModel.get(), [](ChatSharedViewModel*) {});
    screenModel = std::make_unique<ChatViewModel>(shared);
    observation = screenModel->observe();
    state.setViewModel(screenModel.get());
  }
  void TearDown() override {
    state.setViewModel(nullptr);
    observation.cancel();
    screenModel.reset();
    shared.reset();
  }

  // Sets the shown chat's messages and responding flag as the chat's followers would.
  void showMessages(std::vector<model::ChatMessage> messages, bool responding) {
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      s.editRest().messages = messages;
      s.editRest().isResponding = responding;
      return s;
    });
  }

  std::shared_ptr<ChatSharedViewModel> shared;
  std::unique_ptr<ChatViewModel> screenModel;
  SharedStateObservation observation;
  ChatViewState state;
};

TEST_F(ChatViewRows, AStreamedUpdateChangesOnlyTheRepliesRowAndItsEndOnlyThatRowsFooter) {
  std::vector<model::ChatMessage> messages{userMessage("u1", "Hello"),         replyMessage("r1", "Hi", false),
                                           userMessage("u2", "And then?"),     replyMessage("r2", "Then this.", false),
                                           userMessage("u3", "One more thing"), replyMessage("r3", "Sure", true)};
  showMessages(messages, true);
  auto& rows = state.rowModel()->rowModel();
  auto textOf = [&](int row) { return rows.records().at(static_cast<std::size_t>(row)).message->text; };
  ASSERT_TRUE(ui::waitUntil([&] { return rows.rowCount() == 6 && textOf(5) == "Sure"; }));
  EXPECT_TRUE(state.isResponding());
  EXPECT_FALSE(state.quibActivity().isNull());
  QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
  QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
  auto structural = [&] { return inserted.count() + removed.count() + moved.count() + reset.count(); };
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
    ASSERT_TRUE(ui::waitUntil([&] { return textOf(5) == text; }));
    EXPECT_EQ(changed.count(), before + 1) << text;
  }
  EXPECT_TRUE(onlyRow(5));
  EXPECT_EQ(structural(), 0);

  // The reply ends: its row takes the footer, the resting mascot and the disclaimer; no other
  // row changes; the mascot rests with the reply finished.
  messages[5].isStreaming = false;
  showMessages(messages, false);
  ASSERT_TRUE(ui::waitUntil([&] { return rows.records().at(5).showsDisclaimer; }));
  EXPECT_EQ(changed.count(), 4);
  EXPECT_TRUE(onlyRow(5));
  EXPECT_TRUE(rows.records().at(5).showsRestingQuib);
  EXPECT_TRUE(rows.records().at(5).marksLatestReplyFooter);
  EXPECT_FALSE(rows.records().at(3).marksLatestReplyFooter);
  EXPECT_EQ(structural(), 0);
  EXPECT_TRUE(state.quibActivity().isNull());
  EXPECT_TRUE(state.replyFinished());
  EXPECT_EQ(state.restingQuibState(), "ready");

  // A new turn is an insert at the end; the rows above keep their places.
  messages.push_back(userMessage("u4", "Thanks"));
  showMessages(messages, false);
  ASSERT_TRUE(ui::waitUntil([&] { return rows.rowCount() == 7; }));
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(removed.count() + moved.count() + reset.count(), 0);
  EXPECT_TRUE(state.rowModel()->rateUp("r3"));
}

TEST_F(ChatViewRows, AReplyStreamedByTheRepositoryChangesOnlyItsPreviewRow) {
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().conversationId = "c1";
    return s;
  });
  viewModel->setDisplayedConversationId("c1");
  vorla::chat::ChatDisplayState display;
  display.conversationId = "c1";
  std::vector<model::ChatMessage> settledRows{userMessage("u1", "Hello"), replyMessage("r1", "Hi", false),
                                              userMessage("u2", "And then?")};
  for (std::size_t i = 0; i < settledRows.size(); ++i) settledRows[i].timestamp = static_cast<std::int64_t>(i + 1);
  display.messages = std::move(settledRows);
  model::StreamState stream;
  stream.conversationId = "c1";
  stream.replyId = "r2";
  stream.aggregateText = "Then";
  display.streamState = stream;
  chatRepo->display.set(display);

  auto& rows = state.rowModel()->rowModel();
  auto textOf = [&](std::size_t row) { return rows.records().at(row).message->text; };
  ASSERT_TRUE(ui::waitUntil([&] { return rows.rowCount() == 4 && textOf(3) == "Then"; }));
  EXPECT_EQ(state.conversationKey(), "c1");
  EXPECT_EQ(rows.records().at(3).message->id, "agent-r2");
  EXPECT_TRUE(rows.records().at(3).message->isTypingPreview);
  const auto settled = rows.records();
  QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
  QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);

  // Each streamed state: one dataChanged, for the preview's row; the rows above stay the very
  // same records.
  for (const char* text : {"Then this", "Then this and", "Then this and that."}) {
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

}  // namespace
}  // namespace vorla::app::chat_view_ui_test
