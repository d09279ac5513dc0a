// The chat screen's view model: the focus rules and the order of its notices over states the
// test hands in; sending, stopping, attaching, dropping on the home feed, loading, deleting and
// copying over the shared chat view model built on the stand-ins of its own tests; two
// observations at once; and the state as QML reads it.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "app/chat/chat_rows_qml.hpp"
#include "app/chat/chat_view_model.hpp"
#include "app/composer/pending_attachment_builder.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::app::chat::chat_view_model_test {
namespace {

using platform::MutableStateStream;
using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

namespace ui = platform::uitest;

// A view model without a shared view model over states the test hands in.
class HandFedChat : public ChatViewModel {
 public:
  explicit HandFedChat(const MutableStateStream<ChatUiState>& states)
      : ChatViewModel(nullptr, states.asStateStream(), nullptr) {}
  using ChatViewModel::apply;
};

ChatUiState inConversation(std::optional<std::string> id) {
  ChatUiState state;
  state.editRest().conversationId = std::move(id);
  return state;
}

model::ChatMessage message(std::string id, bool own) {
  model::ChatMessage m;
  m.id = std::move(id);
  m.text = "Text of " + m.id;
  m.isCurrentUser = own;
  return m;
}

struct FocusCase {
  const char* name;
  std::optional<std::string> mirrored;
  std::optional<std::string> next;
  bool isNewChat;
  bool loading;
  bool keepsPending;
  bool keepsFocus;
  bool mirroredIsNewChat = false;
};

TEST(ChatViewModelFocus, TheNextStateClearsTheFlagsOnASwitchAndInputFocusWhileLoading) {
  const std::vector<FocusCase> cases = {
      {"another conversation", "a", "b", false, false, false, false},
      {"another conversation, loading", "a", "b", false, true, false, false},
      {"the first one after none", std::nullopt, "b", false, false, false, false},
      {"a new chat", "a", "b", true, false, true, true},
      {"no id", "a", std::nullopt, false, false, true, true},
      {"the same conversation", "a", "a", false, false, true, true},
      {"the same conversation, loading", "a", "a", false, true, true, false},
      {"a new chat, loading", "a", "b", true, true, true, false},
      {"no id, loading", "a", std::nullopt, false, true, true, false},
      // A new chat's first message made it this conversation: the composer keeps the keyboard.
      {"the new chat's own conversation", std::nullopt, "b", false, false, true, true, true},
      {"the new chat's own conversation, loading", std::nullopt, "b", false, true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChatUiState mirrored = inConversation(c.mirrored);
    mirrored.editRest().isNewChat = c.mirroredIsNewChat;
    MutableStateStream<ChatUiState> states{mirrored};
    HandFedChat chat(states);
    ASSERT_EQ(chat.uiState().rest().conversationId, c.mirrored);
    chat.setPendingFocus(true);
    chat.setInputFocused(true);
    ChatUiState next = inConversation(c.next);
    next.editRest().isNewChat = c.isNewChat;
    next.editRest().isLoadingInitialHistory = c.loading;
    chat.apply(next);
    EXPECT_EQ(chat.pendingFocus(), c.keepsPending);
    EXPECT_EQ(chat.isInputFocused(), c.keepsFocus);
    EXPECT_EQ(chat.uiState(), next);
  }
}

// The person clicks into the composer of a chat whose history is still loading (it may load for
// long while the services cannot be reached) and types: the keyboard stays with her.
TEST(ChatViewModelFocus, WhereThePersonPutsTheKeyboardWhileTheHistoryLoadsItStays) {
  struct Case {
    const char* name;
    std::function<ChatUiState(const ChatUiState&)> next;
  };
  const std::vector<Case> cases = {
      {"a keystroke's state",
       [](const ChatUiState& shown) {
         ChatUiState typed = shown;
         typed.inputText = "H";
         return typed;
       }},
      {"a later state of the same load",
       [](const ChatUiState& shown) {
         ChatUiState later = shown;
         later.editRest().isSyncing = !shown.rest().isSyncing;
         return later;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChatUiState loading = inConversation("a");
    loading.editRest().isLoadingInitialHistory = true;
    MutableStateStream<ChatUiState> states{loading};
    HandFedChat chat(states);
    chat.setPendingFocus(true);
    chat.setInputFocused(true);  // her click
    const ChatUiState next = c.next(chat.uiState());
    chat.apply(next);
    EXPECT_TRUE(chat.isInputFocused());
    EXPECT_TRUE(chat.pendingFocus());
    EXPECT_EQ(chat.uiState(), next);
  }
}

TEST(ChatViewModelFocus, TheFlagsChangeBeforeTheStateAndEveryPropertyNotifiesOnlyAChange) {
  MutableStateStream<ChatUiState> states{inConversation("a")};
  HandFedChat chat(states);
  chat.setPendingFocus(true);
  chat.setInputFocused(true);
  std::vector<std::string> seen;
  auto mirrored = [&] { return chat.uiState().rest().conversationId.value_or("none"); };
  QObject::connect(&chat, &ChatViewModel::pendingFocusChanged, [&] { seen.push_back("pending " + mirrored()); });
  QObject::connect(&chat, &ChatViewModel::isInputFocusedChanged, [&] { seen.push_back("focus " + mirrored()); });
  QObject::connect(&chat, &ChatViewModel::uiStateChanged, [&] { seen.push_back("state " + mirrored()); });
  QObject::connect(&chat, &ChatViewModel::draftChanged, [&] { seen.push_back("draft " + mirrored()); });
  QObject::connect(&chat, &ChatViewModel::hasStopChanged, [&] { seen.push_back("stop " + mirrored()); });
  QObject::connect(&chat, &ChatViewModel::stateApplied, [&] { seen.push_back("applied " + mirrored()); });

  ChatUiState b = inConversation("b");
  chat.apply(b);
  EXPECT_EQ(seen, (std::vector<std::string>{"pending a", "focus a", "state b", "applied b"}));

  // The same state again: applied, nothing changed.
  seen.clear();
  chat.apply(b);
  EXPECT_EQ(seen, (std::vector<std::string>{"applied b"}));

  // Writing a flag's value again is no change either.
  chat.setInputFocused(false);
  chat.setPendingFocus(false);
  chat.setMacShownInputBars(0);
  EXPECT_EQ(seen, (std::vector<std::string>{"applied b"}));

  seen.clear();
  b.editRest().isReplyToOtherMember = true;
  chat.apply(b);
  EXPECT_EQ(seen, (std::vector<std::string>{"state b", "stop b", "applied b"}));

  // A keystroke changes the draft alone: the draft notifies and the state does not, so that QML
  // reads nothing of the rest again; the listeners of stateApplied learn what changed.
  seen.clear();
  b.inputText = "Hi";
  b.inputCursor = 2;
  chat.apply(b);
  EXPECT_EQ(seen, (std::vector<std::string>{"draft b", "applied b"}));
  EXPECT_EQ(chat.uiState(), b);
  EXPECT_TRUE(chat.lastChanges().draft && chat.lastChanges().text && !chat.lastChanges().rest);
  seen.clear();
  b.inputCursor = 1;
  chat.apply(b);
  EXPECT_EQ(seen, (std::vector<std::string>{"draft b", "applied b"}));
  EXPECT_FALSE(chat.lastChanges().text);
  EXPECT_TRUE(chat.lastChanges().cursor);
  // ASCII typed at the end is told as appended where the draft before ended; any other change is
  // not, nor is text after a draft ending in part of a character.
  constexpr auto none = std::string::npos;
  for (const auto& [before, after, at] : std::vector<std::tuple<std::string, std::string, std::size_t>>{
           {"", "a", 0}, {"Hi", "Hi there", 2}, {"Hi", "Ha", none}, {"Hi", "H", none},
           {"Hi", "Hi \xC3\xA9", none}, {"Caf\xC3\xA9", "Caf\xC3\xA9s", none}, {"Hi", "xHi!", none}}) {
    b.inputText = before;
    chat.apply(b);
    b.inputText = after;
    chat.apply(b);
    EXPECT_EQ(chat.lastChanges().textAppendedAt, at) << before << " -> " << after;
    EXPECT_EQ(chat.uiState().inputText, after);
  }
  // Each of the draft's fields a composer shows is told apart; a selected tool is the draft's.
  const auto changed = [&] {
    const auto c = chat.lastChanges();
    return std::vector<bool>{c.draft, c.text, c.cursor, c.mentions, c.suggestions, c.rest};
  };
  b.draftMentions = {model::DraftToolMention{}};
  chat.apply(b);
  EXPECT_EQ(changed(), (std::vector<bool>{true, false, false, true, false, false}));
  b.mentionSuggestions = {model::ToolCapability{}};
  chat.apply(b);
  EXPECT_EQ(changed(), (std::vector<bool>{true, false, false, false, true, false}));
  b.selectedCapabilities = {model::ToolCapability{}};
  chat.apply(b);
  EXPECT_EQ(changed(), (std::vector<bool>{true, false, false, false, false, false}));
  chat.apply(b);
  EXPECT_EQ(changed(), (std::vector<bool>{false, false, false, false, false, false}));

  // The draft and the rest at once: both.
  seen.clear();
  b.inputText = "Hi!";
  b.editRest().isResponding = true;
  chat.apply(b);
  EXPECT_EQ(seen, (std::vector<std::string>{"state b", "draft b", "applied b"}));
}

// The state is replaced whole: a value a reader took keeps the state it was given, while the
// view model moves on (a state nobody holds is reused for the next one).
TEST(ChatViewModelFocus, AStateValueTakenEarlierKeepsItsState) {
  MutableStateStream<ChatUiState> states{inConversation("a")};
  HandFedChat chat(states);
  chat.apply(inConversation("b"));
  const ChatUiStateValue taken = chat.uiStateValue();
  ChatUiState c = inConversation("c");
  c.editRest().messages = {message("m1", true)};
  chat.apply(c);
  chat.apply(inConversation("d"));
  EXPECT_EQ(taken.conversationId().toString(), "b");
  EXPECT_EQ(taken.state(), inConversation("b"));
  EXPECT_EQ(chat.uiState(), inConversation("d"));
  EXPECT_EQ(chat.uiStateValue().conversationId().toString(), "d");
  EXPECT_TRUE(ChatUiStateValue().conversationId().isNull());
}

TEST(ChatViewModelFocus, TheStopActionIsAbsentExactlyWhileTheReplyIsAnotherMembers) {
  struct Case {
    bool otherMember;
    bool responding;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "other member " << c.otherMember << ", responding " << c.responding);
    ChatUiState state;
    state.editRest().isReplyToOtherMember = c.otherMember;
    state.editRest().isResponding = c.responding;
    MutableStateStream<ChatUiState> states{state};
    HandFedChat chat(states);
    EXPECT_EQ(static_cast<bool>(chat.onStop()), !c.otherMember);
    EXPECT_EQ(chat.hasStop(), !c.otherMember);
  }
}

// Two observations at once, as the window presenter's and the root view's: each applies every
// state, and one ending leaves the other running.
TEST(ChatViewModelObservationThreads, TwoRunsEachApplyEveryStateAndEndIndependently) {
  MutableStateStream<ChatUiState> states{inConversation("a")};
  HandFedChat chat(states);
  int applied = 0;
  QObject::connect(&chat, &ChatViewModel::stateApplied, [&] { ++applied; });
  auto presenter = chat.observe();
  auto root = chat.observe();
  // Each run delivers the current state first.
  ASSERT_TRUE(ui::waitUntil([&] { return applied == 2; }));

  for (int i = 0; i < 20; ++i) {
    ChatUiState next = inConversation("a");
    next.inputText = "draft " + std::to_string(i);
    states.set(next);
    ASSERT_TRUE(ui::waitUntil([&] { return applied == 4 + 2 * i; })) << applied;
    EXPECT_EQ(chat.uiState().inputText, next.inputText);
  }

  root.cancel();
  EXPECT_TRUE(presenter.isActive());
  const int before = applied;
  states.set(inConversation("b"));
  ASSERT_TRUE(ui::waitUntil([&] { return chat.uiState().rest().conversationId == "b"; }));
  ui::nextMainTurns();
  EXPECT_EQ(applied, before + 1);

  // The view's form: inactive, it stops observing; the last state stays.
  ChatObservation view;
  view.setViewModel(&chat);
  ASSERT_TRUE(view.isObserving());
  view.setActive(false);
  EXPECT_FALSE(view.isObserving());
  presenter.cancel();
  states.set(inConversation("c"));
  ui::nextMainTurns();
  EXPECT_EQ(chat.uiState().rest().conversationId, "b");
}

// Over the whole shared chat view model; its followers run on the pool beside the test.
class ChatViewModelThreads : public sharedviewmodel::testing::ChatViewModelHarness {
 protected:
  void SetUp() override {
    useReadyModel();
    displayOnConnect();
    build();
    // The harness owns the shared view model; the chat view model only borrows it.
    shared = std::shared_ptr<ChatSharedViewModel>(viewModel.get(), [](ChatSharedViewModel*) {});
    chat = std::make_unique<ChatViewModel>(shared);
    setCopyToastsForProcess(&copyToasts);
  }
  void TearDown() override {
    setCopyToastsForProcess(nullptr);
    chat.reset();
    shared.reset();
  }

  void showMessages(std::vector<model::ChatMessage> messages) {
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      s.editRest().messages = messages;
      return s;
    });
  }

  std::string latestToast(const model::ToastManager& toasts) const {
    const auto notice = toasts.toastState().value();
    return notice ? notice->content().message + "/" + notice->content().icon : std::string();
  }

  std::shared_ptr<ChatSharedViewModel> shared;
  std::unique_ptr<ChatViewModel> chat;
  model::ToastManager copyToasts;
};

TEST_F(ChatViewModelThreads, SendingReturnsTheNewestOwnMessageTheSendAdded) {
  viewModel->startNewChat(false);
  awaitFlowShown();
  showMessages({message("m1", true), message("r1", false)});
  viewModel->setInputText("Hello");
  chatRepo->nextSentId = "local-5";
  // More rows arrive while the send runs: another own message, then a reply.
  chatRepo->onSendStarting = [this] {
    viewModel->shownChat()->state.update([](ChatUiState s) {
      s.editRest().messages =
          s.rest().messages.withAppended(message("local-6", true)).withAppended(message("r2", false));
      return s;
    });
  };
  EXPECT_EQ(chat->send(), QVariant(QStringLiteral("local-6")));
}

TEST_F(ChatViewModelThreads, SendingReturnsNoneWhenTheNewestOwnMessageWasThereBefore) {
  viewModel->startNewChat(false);
  awaitFlowShown();
  showMessages({message("m1", true), message("r1", false)});
  viewModel->setInputText("Hello");
  // The repository names the sent message as one already shown.
  chatRepo->nextSentId = "m1";
  EXPECT_EQ(chat->sendDraft(), std::nullopt);
  EXPECT_EQ(chatRepo->starting.load(), 1);

  // Nothing to send adds nothing.
  EXPECT_EQ(chat->sendDraft(), std::nullopt);
  EXPECT_EQ(chatRepo->starting.load(), 1);
}

TEST_F(ChatViewModelThreads, TheStopActionStopsTheReplyWhileTheViewModelLives) {
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().isResponding = true;
    return s;
  });
  auto stop = chat->onStop();
  ASSERT_TRUE(stop);
  stop();
  const auto stopped = chatRepo->calls();
  EXPECT_EQ(std::count(stopped.begin(), stopped.end(), "stop"), 1);

  // The view model is held weakly: once it is gone the action does nothing, though the shared
  // view model lives on.
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().isResponding = true;
    return s;
  });
  auto later = chat->onStop();
  chat.reset();
  later();
  const auto calls = chatRepo->calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop"), 1);
}

TEST_F(ChatViewModelThreads, DeletingClosesTheHomeChatSheetThenTheNotesChatThenDeletes) {
  viewModel->setDisplayedConversationId("c1");
  std::vector<std::string> steps;
  auto asked = [&] {
    const auto calls = chatRepo->calls();
    return std::find(calls.begin(), calls.end(), "stop") != calls.end() ? " after the deletion" : "";
  };
  chat->setHomeFeed({
      .hideChatSheet = [&] { steps.push_back(std::string("sheet") + asked()); },
      .closeNotesChat = [&] { steps.push_back(std::string("closeChat") + asked()); },
  });
  chat->deleteConversation();
  EXPECT_EQ(steps, (std::vector<std::string>{"sheet", "closeChat"}));
  ASSERT_TRUE(ui::waitUntil([&] {
    const auto calls = conversationRepo->calls();
    return std::find(calls.begin(), calls.end(), "delete c1") != calls.end();
  }));
}

TEST_F(ChatViewModelThreads, CopyingClearsTheClipboardWritesTheTranscriptAndSaysCopied) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("before");
  chat->copyConversation();
  EXPECT_EQ(clipboard->text(), QString());
  EXPECT_EQ(latestToast(copyToasts), "Copied/check_circle");

  copyToasts.dismissToast();
  showMessages({message("m1", true), message("r1", false)});
  const std::string transcript = viewModel->conversationTranscript();
  ASSERT_FALSE(transcript.empty());
  std::vector<QString> written;
  QObject::connect(clipboard, &QClipboard::dataChanged, [&] { written.push_back(clipboard->text()); });
  chat->copyConversation();
  EXPECT_EQ(written, (std::vector<QString>{QString(), QString::fromStdString(transcript)}));
  EXPECT_EQ(latestToast(copyToasts), "Copied/check_circle");
}

TEST_F(ChatViewModelThreads, TheLoadersGiveNoneForAFailureOrNoBytesAndPassACancellationOn) {
  struct Case {
    const char* name;
    std::function<std::optional<platform::Bytes>()> answer;
    std::optional<platform::Bytes> expected;
  };
  const std::vector<Case> cases = {
      {"bytes", [] { return platform::Bytes{1, 2, 3}; }, platform::Bytes{1, 2, 3}},
      {"none", [] { return std::nullopt; }, std::nullopt},
      {"no bytes", [] { return platform::Bytes{}; }, std::nullopt},
      {"a failure", []() -> std::optional<platform::Bytes> { throw std::runtime_error("gone"); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chatRepo->onLoadAttachmentImage = [&](const std::string&, bool) { return c.answer(); };
    chatRepo->onLoadAttachmentDocument = [&](const std::string&) { return c.answer(); };
    EXPECT_EQ(chat->loadAttachmentImage("a1", true), c.expected);
    EXPECT_EQ(chat->loadAttachmentDocument("a1"), c.expected);
  }
  chatRepo->onLoadAttachmentImage = [](const std::string&, bool) -> std::optional<platform::Bytes> {
    throw platform::CancellationError();
  };
  EXPECT_THROW(chat->loadAttachmentImage("a1", false), platform::CancellationError);
}

TEST_F(ChatViewModelThreads, AttachingCountsThePendingAttachmentsAgainstTheLimit) {
  using Builder = PendingAttachmentBuilder;
  const std::int64_t limit = 4;
  ASSERT_EQ(Builder::attachmentLimitMessage(), "You can attach up to 4 files to one message.");
  viewModel->shownChat()->state.update([&](ChatUiState s) {
    for (int i = 0; i < limit - 1; ++i) {
      s.editRest().pendingAttachments.push_back(
          Builder::makeDocumentAttachment({1}, "pending" + std::to_string(i) + ".txt"));
    }
    return s;
  });
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::vector<std::filesystem::path> files;
  for (const char* name : {"first.txt", "second.txt"}) {
    files.emplace_back(folder.filePath(QString::fromLatin1(name)).toStdString());
    std::ofstream(files.back()) << "Contents of " << name;
  }
  model::ToastManager::shared().dismissToast();
  auto job = chat->attachFilePaths(files);
  ASSERT_TRUE(ui::waitUntil(
      [&] { return job->isCompleted() && viewModel->uiState().value().rest().pendingAttachments.size() == limit; }));
  ui::nextMainTurns();
  const auto pending = viewModel->uiState().value().rest().pendingAttachments;
  ASSERT_EQ(pending.size(), limit);
  const auto* last = std::get_if<model::pending_attachment::Document>(&pending.back());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->fileName, "first.txt");
  // The reader left the second file out itself: the shared view model refused nothing.
  EXPECT_EQ(latestToast(model::ToastManager::shared()), Builder::attachmentLimitMessage() + "/" + kAttachmentToastIcon);
  EXPECT_EQ(latestToast(toasts), "");
}

// The home feed's drop: into a new chat's composer, else a new chat of what could be read.
TEST_F(ChatViewModelThreads, FilesDroppedOnTheHomeFeedJoinTheComposerOrStartANewChat) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path file = folder.filePath(QStringLiteral("plan.txt")).toStdString();
  std::ofstream(file) << "The plan";
  const std::filesystem::path missing = folder.filePath(QStringLiteral("gone.txt")).toStdString();
  const std::string unreadable = std::string("Couldn’t read that file./") + kAttachmentToastIcon;
  auto fileNames = [&] {
    std::vector<std::string> names;
    const auto state = viewModel->uiState().value();
    for (const auto& pending : state.rest().pendingAttachments) {
      if (const auto* document = std::get_if<model::pending_attachment::Document>(&pending)) {
        names.push_back(document->fileName);
      }
    }
    return names;
  };
  auto revision = [&] { return chatFlow->state().value().newChatRevision; };
  auto mirror = [&](const std::function<void(ChatUiState&)>& change) {
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      change(s);
      return s;
    });
    const ChatUiState expected = viewModel->uiState().value();
    ASSERT_TRUE(ui::waitUntil([&] { return chat->uiState() == expected; }));
  };
  auto observation = chat->observe();
  model::ToastManager::shared().dismissToast();

  // A chat that may still choose its scope, no note focused: the composer takes the file, then
  // the input focus; no new chat.
  ASSERT_TRUE(chat->uiState().canChooseScope());
  const auto before = revision();
  auto job = chat->dropFilePathsOnHome({file});
  ASSERT_TRUE(ui::waitUntil([&] { return job->isCompleted() && chat->isInputFocused(); }));
  EXPECT_EQ(fileNames(), std::vector<std::string>{"plan.txt"});
  EXPECT_EQ(revision(), before);

  // A note focused: a new chat holding what could be read; the reader says what could not.
  chat->setInputFocused(false);
  mirror([](ChatUiState& s) {
    s.editRest().pendingAttachments.clear();
    s.editRest().focusedNote = sharedviewmodel::FocusedNote{.spaceId = "s", .objectId = "o", .text = "Dentist"};
  });
  job = chat->dropFilePathsOnHome({missing, file});
  ASSERT_TRUE(ui::waitUntil([&] { return job->isCompleted() && revision() == before + 1; }));
  awaitFlowShown();
  EXPECT_EQ(fileNames(), std::vector<std::string>{"plan.txt"});
  EXPECT_EQ(latestToast(model::ToastManager::shared()), unreadable);

  // A conversation under way, nothing readable: the reader says so and no chat starts.
  model::ToastManager::shared().dismissToast();
  mirror([](ChatUiState& s) {
    s.editRest().conversationId = "c1";
    s.editRest().isNewChat = false;
    s.editRest().messages = s.rest().messages.withAppended(message("m1", true));
  });
  job = chat->dropFilePathsOnHome({missing});
  ASSERT_TRUE(ui::waitUntil([&] { return job->isCompleted() && !latestToast(model::ToastManager::shared()).empty(); }));
  ui::nextMainTurns();
  EXPECT_EQ(latestToast(model::ToastManager::shared()), unreadable);
  EXPECT_EQ(revision(), before + 1);
}

// The card's recovery as QML reads it, and the recovery action on the shared state's own one.
TEST_F(ChatViewModelThreads, RecoveringActsOnTheSharedStatesCommand) {
  viewModel->startNewChat(false);
  awaitFlowShown();
  vorla::chat::ChatCommandRecovery recovery{"c1", "k1"};
  recovery.text = "Hello";
  viewModel->shownChat()->state.update([&](ChatUiState s) {
    s.editRest().conversationId = "c1";
    s.editRest().commandRecovery = recovery;
    return s;
  });
  auto observation = chat->observe();
  ASSERT_TRUE(ui::waitUntil([&] { return chat->uiState().rest().commandRecovery.has_value(); }));
  EXPECT_EQ(chat->uiStateValue().commandRecovery(),
            QVariant(QVariantMap{{"action", QStringLiteral("SEND")}, {"text", QStringLiteral("Hello")}}));

  chat->sharedActions()->recoverCommand();
  // The repository is asked to recover that very command.
  EXPECT_TRUE(ui::waitUntil([&] {
    const auto calls = chatRepo->calls();
    return std::find(calls.begin(), calls.end(), "recover k1") != calls.end();
  }));
}

// What a view reads: the state's fields through uiState, the flags both ways, the shared actions.
TEST(ChatViewModelQml, AViewReadsTheStateAndWritesTheFlags) {
  ChatUiState first = inConversation("c1");
  first.editRest().isResponding = true;
  first.editRest().conversationName = "Trip";
  first.editRest().messages = {message("m1", true)};
  MutableStateStream<ChatUiState> states{first};
  HandFedChat chat(states);
  ui::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import Vorla.Chat
Item {
  required property ChatViewModel viewModel
  property var conversationId: viewModel.uiState.conversationId
  property bool responding: viewModel.uiState.isResponding
  property string name: viewModel.uiState.conversationName
  property int messages: viewModel.uiState.messages.length
  property var firstId: viewModel.uiState.messages.length > 0 ? viewModel.uiState.messages[0].id : null
  property bool untitled: viewModel.uiState.isUntitled
  property bool stops: viewModel.hasStop
  property bool actions: viewModel.sharedViewModel !== null
  function focusInput() { viewModel.pendingFocus = true; viewModel.isInputFocused = true; viewModel.macShownInputBars += 1 }
}
)",
                            {{"viewModel", QVariant::fromValue(static_cast<ChatViewModel*>(&chat))}}))
      << view.errors().toStdString();
  QObject* root = view.root();
  EXPECT_EQ(root->property("conversationId").toString(), "c1");
  EXPECT_TRUE(root->property("responding").toBool());
  EXPECT_EQ(root->property("name").toString(), "Trip");
  EXPECT_EQ(root->property("messages").toInt(), 1);
  EXPECT_EQ(root->property("firstId").toString(), "m1");
  EXPECT_FALSE(root->property("untitled").toBool());
  EXPECT_TRUE(root->property("stops").toBool());
  EXPECT_TRUE(root->property("actions").toBool());

  QMetaObject::invokeMethod(root, "focusInput");
  EXPECT_TRUE(chat.pendingFocus());
  EXPECT_TRUE(chat.isInputFocused());
  EXPECT_EQ(chat.macShownInputBars(), 1);

  ChatUiState next;
  next.editRest().isReplyToOtherMember = true;
  chat.apply(next);
  EXPECT_TRUE(root->property("conversationId").isNull());
  EXPECT_FALSE(root->property("responding").toBool());
  EXPECT_EQ(root->property("messages").toInt(), 0);
  EXPECT_TRUE(root->property("untitled").toBool());
  EXPECT_FALSE(root->property("stops").toBool());
}

}  // namespace
}  // namespace vorla::app::chat::chat_view_model_test
