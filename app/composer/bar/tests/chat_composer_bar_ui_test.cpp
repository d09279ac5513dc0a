// The composer bar on screen (offscreen) over the chat screen view model on the shared chat view
// model built on the chat's stand-ins, and the family host prompt over a fake host repository
// reached through a process container of the test's own: typing and sending (a send's clear
// that reaches the bar merged with other states included, keys typed before the send's clear
// reaches the bar, a long message typed key by key, and what typing keeps in memory), the placeholder and the send gate, the review card in place of
// the input bar, the host card's texts per phase, its action and its working state, the input
// bar coming back when the host is ready, the bar's count in macShownInputBars, the send
// motion around a send, and the connection chip over the real secure chain once the host stops
// answering. With
// VORLA_UI_SNAPSHOT_DIR set, the host card is also written there, light and dark.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLocale>
#include <QScreen>
#include <QSignalSpy>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <chrono>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator answers for the heap; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "app/chat/chat_view_model.hpp"
#include "app/reply/rules/secure_chain_rules.hpp"
#include "app/composer/bar/chat_composer_bar_model.hpp"
#include "app/composer/composer_text_view.hpp"
#include "app/mascot/chat_send_motion.hpp"
#include "app/settings/family_host_prompt_view_model.hpp"
#include "app/shell/mac_announcements.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/flow.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/bytes/base64.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/quick/composition_commit.hpp"
#include "platform/qt/quick/shown_accessibility.hpp"
#include "platform/qt/testing/screen_reader.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/family/tests/family_host_fakes.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/runner/trust/secure_chain_repo.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "shared/runner/wire_json.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"

namespace vorla::app::chat_composer_bar_ui_test {
namespace {

using chat::ChatViewModel;
using family::FamilyHostState;
using family::RunnerSettingsSnapshot;
using family::testing::FakeFamilyHostRepo;
using family::testing::hostIdentity;
using family::testing::personalGrant;
using family::testing::withSnapshot;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

namespace ui = platform::uitest;

const std::string kFamily = "33333333-3333-4333-8333-333333333333";

QByteArray barScene(const char* scheme) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Mascot
import Vorla.Settings
import Vorla.Composer.Bar
import Vorla.Chat.Frames
Rectangle {
  id: root
  ChatFrameSpace.name: "chatDrawer"
  readonly property rect barFrame: ChatFrameSpace.inputBarFrame
  required property var chat
  required property FamilyHostPromptViewModel prompt
  property bool barShown: true
  readonly property ChatSendMotion motion: motion
  width: 640; height: 360
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.)") +
         scheme + R"(
  color: DesignColors.asset("backgroundColor", Environment.colorScheme)
  ChatSendMotion { id: motion }
  Component.onCompleted: holder.Environment.named.chatSendMotion = motion
  Item {
    id: holder
    anchors.fill: parent
    Loader {
      active: root.barShown
      anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
      anchors.margins: 16
      sourceComponent: ChatComposerBar { viewModel: root.chat; hostPrompt: root.prompt }
    }
  }
}
)";
}

model::ChatMessage replyMessage(std::string id, std::string text) {
  model::ChatMessage message;
  message.id = std::move(id);
  message.text = text;
  message.contentBlocks = {model::content_block::Text{std::move(text), false}};
  return message;
}
model::ChatMessage userMessage(std::string id, std::string text) {
  model::ChatMessage message;
  message.id = std::move(id);
  message.text = std::move(text);
  message.isCurrentUser = true;
  return message;
}

RunnerSettingsSnapshot readyFamily() { return family::testing::readyFamily(kFamily); }

FamilyHostState noFamily() {
  auto snapshot = readyFamily();
  snapshot.familyId.reset();
  return withSnapshot(snapshot);
}

FamilyHostState readyHost() {
  auto snapshot = readyFamily();
  snapshot.connected = true;
  snapshot.personalAccess = personalGrant(hostIdentity(kFamily, 1), "approved");
  return withSnapshot(snapshot);
}

bool shown(QObject* root, const char* name) {
  auto* item = findItem(root, QString::fromLatin1(name));
  return item != nullptr && item->isVisible();
}

// Whether the window's keyboard is on `item` or a control within it, and the class of what holds it.
bool keyboardIn(QQuickWindow* window, const QQuickItem* item) {
  QQuickItem* focus = window->activeFocusItem();
  return focus != nullptr && (focus == item || item->isAncestorOf(focus));
}
const char* keyboardHolder(QQuickWindow* window) {
  return window->activeFocusItem() != nullptr ? window->activeFocusItem()->metaObject()->className() : "nothing";
}

// A chat screen view model over the shared chat whose states the test hands in itself: the
// states a busy chat delivers late and merged.
class HandFedChat : public ChatViewModel {
 public:
  HandFedChat(std::shared_ptr<ChatSharedViewModel> shared, const platform::StateStream<ChatUiState>& states)
      : ChatViewModel(std::move(shared), states, nullptr) {}
  using ChatViewModel::apply;
};

class ComposerBarThreads : public sharedviewmodel::testing::ChatViewModelHarness {
 protected:
  void SetUp() override {
    MacTextSize::shared().setScale(1.0);
    platform::Container::resetGlobalForTesting();
    auto module = platform::Module::create();
    module->single<family::IFamilyHostRepo>(
        [this](platform::Container&) -> std::shared_ptr<family::IFamilyHostRepo> { return hosts; });
    platform::Container::startGlobal({module});
    hosts->published.set(readyHost());
    useReadyModel();
    displayOnConnect();
    build(options());
    // The harness owns the shared view model; the screen's only borrows it.
    shared = std::shared_ptr<ChatSharedViewModel>(viewModel.get(), [](ChatSharedViewModel*) {});
    chat = std::make_unique<ChatViewModel>(shared);
    observation = chat->observe();
    prompt = std::make_unique<FamilyHostPromptViewModel>();
  }
  void TearDown() override {
    dropFed();
    observation.cancel();
    chat.reset();
    prompt.reset();
    shared.reset();
    platform::Container::resetGlobalForTesting();
  }

  // What the shared view model is built with.
  virtual sharedviewmodel::testing::ChatViewModelOptions options() { return {}; }

  QQuickItem* load(QmlView& view, const char* scheme = "Light") { return load(view, *chat, scheme); }
  QQuickItem* load(QmlView& view, ChatViewModel& shownChat, const char* scheme = "Light") {
    if (!view.loadText(barScene(scheme),
                       {{"chat", QVariant::fromValue(&shownChat)}, {"prompt", QVariant::fromValue(prompt.get())}})) {
      ADD_FAILURE() << view.errors().toStdString();
      return nullptr;
    }
    return qobject_cast<QQuickItem*>(view.root());
  }
  // The bar in `fedView` over `fed`, a chat whose states the test hands in as the chat delivers
  // them, `first` applied before the bar appears; both made afresh. Null when it did not load.
  QQuickItem* loadFed(const std::optional<ChatUiState>& first = std::nullopt) {
    dropFed();
    fed = std::make_unique<HandFedChat>(shared, fedStates.asStateStream());
    if (first) fed->apply(*first);
    fedView = std::make_unique<QmlView>();
    return load(*fedView, *fed);
  }
  // The field of the bar `root` in `fedView`, its window active and the keyboard in it; null when
  // it is not there.
  QQuickItem* focusFedField(QQuickItem* root) {
    if (!ui::activate(fedView->window())) ADD_FAILURE() << "the bar's window did not become active";
    auto* area = findItem(root, "composerTextArea");
    if (area != nullptr) area->forceActiveFocus();
    return area;
  }
  // Keys typed into `fedView`, one by one.
  void typeFed(const char* text) {
    for (const char* key = text; *key != '\0'; ++key) QTest::keyClick(fedView->window(), *key);
  }
  // The bar first, then its chat.
  void dropFed() {
    fedView.reset();
    fed.reset();
  }
  ChatComposerBarModel* barModel(QQuickItem* root) {
    auto* bar = findItem(root, "chatComposerBar");
    return bar ? bar->property("model").value<ChatComposerBarModel*>() : nullptr;
  }
  // A new chat's bar in `view`, its window active and its field holding the keyboard.
  struct TypingScene {
    QQuickItem* root = nullptr;
    ChatComposerBarModel* model = nullptr;
    QQuickItem* area = nullptr;
  };
  void openForTyping(QmlView& view, TypingScene& scene) {
    viewModel->startNewChat(false);
    awaitFlowShown();
    scene.root = load(view);
    ASSERT_NE(scene.root, nullptr);
    ASSERT_TRUE(ui::activate(view.window()));
    scene.model = barModel(scene.root);
    ASSERT_NE(scene.model, nullptr);
    scene.area = findItem(scene.root, "composerTextArea");
    ASSERT_NE(scene.area, nullptr);
    scene.area->forceActiveFocus();
    ASSERT_TRUE(scene.area->hasActiveFocus());
  }

  bool publish(const FamilyHostState& state) {
    hosts->published.set(state);
    return ui::waitUntil([&] {
      return prompt->phase() == family::composerPhase(state) && prompt->isFixing() == state.fixing &&
             prompt->fixFailed() == state.fixFailed;
    });
  }

  void shoot(QmlView& view, const QByteArray& name) {
    const QString folder = qEnvironmentVariable("VORLA_UI_SNAPSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    platform::uitest::nextMainTurns();
    EXPECT_TRUE(platform::uitest::saveWindowPng(view.window(), folder + "/" + QString::fromUtf8(name) + ".png"));
  }

  std::shared_ptr<FakeFamilyHostRepo> hosts = std::make_shared<FakeFamilyHostRepo>();
  std::shared_ptr<ChatSharedViewModel> shared;
  std::unique_ptr<ChatViewModel> chat;
  SharedStateObservation observation;
  std::unique_ptr<FamilyHostPromptViewModel> prompt;
  platform::MutableStateStream<ChatUiState> fedStates{ChatUiState{}};
  std::unique_ptr<HandFedChat> fed;
  std::unique_ptr<QmlView> fedView;
};

// The runner library's answers, scripted by operation: each is answered by the first reply left
// for it, the last one again and again.
class ScriptedRunnerLibrary {
 public:
  void script(const std::string& operation, std::vector<std::string> replies) {
    std::lock_guard lock(mutex_);
    replies_[operation] = {replies.begin(), replies.end()};
  }
  runner::RunnerNativeCall call() {
    return [this](const std::string& text) {
      const std::string operation = runner::Json::parse(text)["operation"];
      std::lock_guard lock(mutex_);
      auto& queue = replies_[operation];
      if (queue.empty()) return std::string(R"({"error":"unavailable"})");
      std::string reply = queue.front();
      if (queue.size() > 1) queue.pop_front();
      return reply;
    };
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::deque<std::string>> replies_;
};

// The library's answer to "host": a host document.
std::string hostReply() {
  const std::string document = R"({"host_id":"0f0e0d0c-0b0a-4908-8706-050403020100","signing_public_key":")" +
                               std::string(64, 'b') + R"(","routing_public_key":")" + std::string(64, 'a') + R"("})";
  return R"({"body":")" + platform::toBase64(platform::Bytes(document.begin(), document.end())) + R"("})";
}

// A frame that passes the transport's sealed-frame check.
platform::Bytes sealedFrame() { return {'Q', 'S', 'B', 0x01, 0x42, 0x42, 0x42, 0x42}; }

struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

// The bar over the shared chat whose secure chain is the real one, the observer of a runner
// transport over a scripted library: what every composer's chip reads (the home's, a chat
// card's, the note page's and the quick chat panel's bars are this bar over the one chat).
class ComposerChipOverTheChainThreads : public ComposerBarThreads {
 protected:
  sharedviewmodel::testing::ChatViewModelOptions options() override {
    transport = std::make_shared<runner::VerifiedRunnerTransport>(std::make_shared<AdmitAll>(), library.call());
    chainRepo = std::make_shared<runner::SecureChainRepo>(runner::SecureChainRepo::Inputs{
        .network = std::make_shared<inference::NetworkStatusRepo>(true, false),
        .probe = [this] { transport->host(kEndpoint); },
        .keysReady = platform::flowOf<bool>({true}),
        .now = {},
        .scope = chainScope,
        .inference = [] { return std::optional<runner::InferenceProof>(); },
        .hostRelease = [] { return std::optional<runner::HostReleaseProof>(); },
        .timingLog = [](const std::string&) {}});
    transport->setTrust(chainRepo);
    sharedviewmodel::testing::ChatViewModelOptions o;
    o.chain = chainRepo;
    return o;
  }
  void TearDown() override {
    ComposerBarThreads::TearDown();
    chainScope.cancel();
    chainScope.join();
  }

  // The chip's label once the chat shows the chain's state.
  std::string chipOnceShown(QQuickItem* root) {
    QQuickItem* label = findItem(root, "composerStatusLabel");
    if (label == nullptr) return "no chip";
    ui::waitUntil([&] {
      return chat->uiState().rest().secureChain == chainRepo->state().value() &&
             label->property("text").toString().toStdString() == reply::statusLabel(chainRepo->state().value().status());
    });
    return label->property("text").toString().toStdString();
  }

  static constexpr const char* kEndpoint = "https://runner.example";
  platform::Scope chainScope = platform::Scope::create();
  ScriptedRunnerLibrary library;
  std::shared_ptr<runner::VerifiedRunnerTransport> transport;
  std::shared_ptr<runner::SecureChainRepo> chainRepo;
};

// The host stops answering: a send's exchange times out, then a reply stream is followed, whose
// opening, polls and close the library answers itself before the host's own time-out. The chip
// reads "Can't connect" throughout, never "Secure" again.
TEST_F(ComposerChipOverTheChainThreads, AfterTheHostStopsAnsweringTheChipNeverReadsSecureAgain) {
  viewModel->startNewChat(false);
  awaitFlowShown();
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  library.script("host", {hostReply()});
  chainRepo->check(true);
  ui::waitUntil([&] { return chainRepo->state().value().status() == runner::SecureChainStatus::SECURE; });
  EXPECT_EQ(chipOnceShown(root), "Secure");

  const std::string timedOut = R"({"error":"untrusted","stage":"timeout"})";
  library.script("command", {timedOut});
  EXPECT_THROW(transport->exchange(kEndpoint, sealedFrame()), runner::RunnerClientException);
  EXPECT_EQ(chipOnceShown(root), "Can\u2019t connect");

  library.script("stream_open", {R"({"stream":"s1"})"});
  library.script("stream_next", {R"({"waiting":true})", R"({"waiting":true})", timedOut});
  library.script("stream_close", {R"({"done":true})"});
  EXPECT_THROW(platform::toList(transport->stream(kEndpoint, sealedFrame())), runner::RunnerClientException);
  EXPECT_EQ(chipOnceShown(root), "Can\u2019t connect");
}

TEST_F(ComposerBarThreads, TypingAndSendingPassesTheTextRunsTheMotionAndClearsTheInput) {
  viewModel->startNewChat(false);
  awaitFlowShown();
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(shown(root, "chatInputBar"));
  ASSERT_FALSE(shown(root, "composerActionCard"));
  auto* model = barModel(root);
  ASSERT_NE(model, nullptr);
  auto* motion = root->property("motion").value<ChatSendMotion*>();
  ASSERT_NE(motion, nullptr);

  auto* input = findItem(root, "chatInputBarText");
  ASSERT_NE(input, nullptr);
  input->setProperty("text", "Hello");
  ASSERT_TRUE(ui::waitUntil([&] { return model->inputText() == "Hello"; }));
  EXPECT_EQ(viewModel->uiState().value().inputText, "Hello");

  auto* send = findItem(root, "chatInputBarSend");
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return !send->property("isDisabled").toBool(); }));
  click(send);
  ASSERT_TRUE(ui::waitUntil([&] { return !chatRepo->sent().empty() || !conversationRepo->created().empty(); }))
      << viewModel->uiState().value().toText();
  // The user's message is there at once, the motion follows it and the input is empty.
  const auto echoed = viewModel->uiState().value();
  ASSERT_FALSE(echoed.rest().messages.empty());
  EXPECT_EQ(echoed.rest().messages[0].text, "Hello");
  EXPECT_EQ(motion->sentText(), "Hello");
  EXPECT_EQ(motion->initialMessageIDValue().toString(), QString::fromStdString(echoed.rest().messages[0].id));
  EXPECT_TRUE(ui::waitUntil([&] { return input->property("text").toString().isEmpty(); }));
  EXPECT_TRUE(model->inputText().isEmpty());
  if (!chatRepo->sent().empty()) {
    EXPECT_EQ(chatRepo->sent()[0].text, "Hello");
  }
}

// The quit with an input method still composing in the field (a dead key's accent waiting for its
// letter, a syllable not yet converted): what the field shows composed is typed into the chat's
// draft at once, before the quit ends the work and the draft is kept, with no turn of the event
// loop between (none comes after the loop has ended). Committed once, it is not added again.
TEST_F(ComposerBarThreads, WhatAnInputMethodIsComposingAtTheQuitIsInTheChatsDraft) {
  struct Row {
    const char* name;
    const char* typed;
    QString composing;
    std::string draft;
  };
  const std::vector<Row> rows{
      {"a dead key's accent", "Cafe", QStringLiteral("\u00b4"), "Cafe\u00b4"},
      {"a syllable after typed text", "Ben round 3 ", QStringLiteral("ka"), "Ben round 3 ka"},
      {"composing in an empty field", "", QStringLiteral("ka"), "ka"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QmlView view;
    TypingScene scene;
    openForTyping(view, scene);
    for (const char* key = row.typed; *key != '\0'; ++key) QTest::keyClick(view.window(), *key);
    ASSERT_TRUE(ui::waitUntil([&] { return viewModel->uiState().value().inputText == row.typed; }));
    QInputMethodEvent composing(row.composing,
                                {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, row.composing.size(), 1)});
    QCoreApplication::sendEvent(scene.area, &composing);
    ASSERT_EQ(scene.area->property("preeditText").toString().toStdString(), row.composing.toStdString());
    platform::commitCompositions();
    EXPECT_EQ(viewModel->uiState().value().inputText, row.draft);
    EXPECT_EQ(scene.area->property("preeditText").toString().toStdString(), "");
    platform::commitCompositions();
    EXPECT_EQ(viewModel->uiState().value().inputText, row.draft);
    viewModel->setInputText("");
  }
}

// Under load the chat's states reach the bar late and merged, so the state echoing the typed
// text may never be shown: the bar goes from one empty draft straight to another. The chat's
// current draft (after a send, cleared) replaces the field's text and the next message starts
// afresh; a state from before the typing, while the chat holds the typed text, leaves the text
// and its caret as they are.
TEST_F(ComposerBarThreads, AnEmptyDraftAfterAnUnshownEchoClearsTheFieldOnlyWhenItIsTheChats) {
  struct Case {
    const char* name;
    bool sends;
    std::string kept;
  };
  for (const Case& c : {Case{"sent", true, ""}, Case{"typing on", false, "Hello"}}) {
    SCOPED_TRACE(c.name);
    dropFed();  // the last case's bar goes before the new chat starts
    viewModel->startNewChat(false);
    awaitFlowShown();
    QQuickItem* root = loadFed();
    ASSERT_NE(root, nullptr);
    auto* area = focusFedField(root);
    ASSERT_NE(area, nullptr);
    const auto typed = [&] { return area->property("text").toString().toStdString(); };
    const auto type = [&](const char* text) { typeFed(text); };
    type("Hello");
    ASSERT_EQ(typed(), "Hello");
    // The chat holds the typed text.
    ASSERT_TRUE(ui::waitUntil([&] { return viewModel->uiState().value().inputText == "Hello"; }));

    ChatUiState late;
    if (c.sends) {
      auto* send = findItem(root, "chatInputBarSend");
      ASSERT_NE(send, nullptr);
      ASSERT_TRUE(ui::waitUntil([&] { return !send->property("isDisabled").toBool(); }));
      click(send);
      ASSERT_TRUE(ui::waitUntil([&] { return viewModel->uiState().value().inputText.empty(); }));
      // The clear, the user's row and the reply's start and end, as one state.
      late.editRest().messages = std::vector{userMessage("u1", "Hello"), replyMessage("r1", "Hi")};
    } else {
      // A reply's state from before the first key comes late.
      late.editRest().messages = std::vector{replyMessage("r0", "Earlier")};
      late.editRest().isResponding = true;
    }
    fed->apply(late);
    if (c.sends) {
      EXPECT_TRUE(ui::waitUntil([&] { return typed().empty(); })) << typed();
    } else {
      // The field takes its inputs now, before the chat's echo of the typed text arrives.
      auto* field = findItem(root, "chatInputBarText")->property("view").value<QObject*>();
      ASSERT_TRUE(QMetaObject::invokeMethod(field, "update"));
      EXPECT_EQ(typed(), c.kept);
      EXPECT_EQ(area->property("cursorPosition").toInt(), 5);
      platform::uitest::nextMainTurns();
      EXPECT_EQ(typed(), c.kept);
    }
    area->forceActiveFocus();
    type("Next");
    EXPECT_EQ(typed(), c.kept + "Next");
  }
}

// Under load the send's clear reaches a bar after the next keys: the field still shows the sent
// text as the person types on, whether in the bar that sent (its field still holds the message)
// or in a bar that came on screen after the send (it shows the chat screen's state, which still
// holds the message). What is typed then goes into the chat's draft, which the send cleared, and
// the field shows that draft, the caret after what was typed: the sent text never comes back,
// nor does a late state's caret move the typing elsewhere, and Return would send only what was
// typed after the send.
TEST_F(ComposerBarThreads, KeysTypedBeforeTheSendsClearArrivesGoIntoTheClearedDraft) {
  struct Case {
    const char* name;
    // The bar comes on screen after the send, over a chat screen still showing the message.
    bool comesAfterTheSend;
  };
  for (const Case& c : {Case{"the bar that sent", false}, Case{"a bar that came after the send", true}}) {
    SCOPED_TRACE(c.name);
    dropFed();
    viewModel->startNewChat(false);
    awaitFlowShown();
    const std::size_t sentBefore = chatRepo->sent().size();
    QQuickItem* root = nullptr;
    std::optional<ChatUiState> shownLate;
    if (c.comesAfterTheSend) {
      // Typed elsewhere and sent; the chat screen's last state still holds the message.
      viewModel->setInputText("Hello");
      shownLate = viewModel->uiState().value();
      viewModel->sendMessage();
      root = loadFed(shownLate);
    } else {
      root = loadFed();
    }
    ASSERT_NE(root, nullptr);
    auto* area = focusFedField(root);
    ASSERT_NE(area, nullptr);
    const auto typed = [&] { return area->property("text").toString().toStdString(); };
    const auto type = [&](const char* text) { typeFed(text); };
    if (!c.comesAfterTheSend) {
      type("Hello");
      ASSERT_EQ(typed(), "Hello");
      QTest::keyClick(fedView->window(), Qt::Key_Return);
    }
    ASSERT_EQ(typed(), "Hello") << "the clear reached the bar";
    ASSERT_TRUE(viewModel->uiState().value().inputText.empty()) << "the send did not clear the draft";

    // The states the chat gave meanwhile are on their way: the message's, then the clear's,
    // whose caret is not the field's. They arrive right after the next key, before the field
    // shows the draft that key went into.
    if (!shownLate) {
      shownLate = ChatUiState{};
      shownLate->inputText = "Hello";
      shownLate->inputCursor = 5;
    }
    QMetaObject::invokeMethod(
        fedView->window(),
        [&] {
          fed->apply(*shownLate);
          fed->apply(ChatUiState{});
        },
        Qt::QueuedConnection);
    type("Next");
    EXPECT_EQ(typed(), "Next");
    EXPECT_EQ(viewModel->uiState().value().inputText, "Next");
    EXPECT_EQ(viewModel->uiState().value().inputCursor, 4);
    platform::uitest::nextMainTurns();
    EXPECT_EQ(typed(), "Next");
    type("!");
    EXPECT_EQ(typed(), "Next!");
    EXPECT_EQ(viewModel->uiState().value().inputText, "Next!");
    ASSERT_TRUE(ui::waitUntil([&] { return chatRepo->sent().size() == sentBefore + 1; }));
    EXPECT_EQ(chatRepo->sent().back().text, "Hello");
  }
}

// Two bars over one chat (the home's, and the card's as the first message opens its
// conversation): the one without the keyboard is handed the chat's states late, and one that is
// no longer the chat's current draft leaves its field as it was. When the keyboard comes to that
// bar, the key goes in after what its field shows, not after the draft of the late state: no
// letter of another draft comes with it, and none typed is lost.
TEST_F(ComposerBarThreads, AKeyInABarThatKeptAnOlderDraftGoesIntoTheChatsDraftAlone) {
  struct Case {
    const char* name;
    std::string fieldShows;  // taken while it was the chat's draft
    std::string late;        // a state's draft the field does not take
    std::string chatHolds;   // the chat's draft, typed in the other bar
  };
  for (const Case& c : {Case{"the first message's start", "fir", "follo", "follow"},
                        Case{"the cleared draft", "", "follow ", "follow up"}}) {
    SCOPED_TRACE(c.name);
    dropFed();
    viewModel->startNewChat(false);
    awaitFlowShown();
    viewModel->setInputText(c.fieldShows);
    ChatUiState shown;
    shown.inputText = c.fieldShows;
    shown.inputCursor = static_cast<std::int32_t>(c.fieldShows.size());
    QQuickItem* root = loadFed(shown);
    ASSERT_NE(root, nullptr);
    auto* area = findItem(root, "composerTextArea");
    ASSERT_NE(area, nullptr);
    const auto typed = [&] { return area->property("text").toString().toStdString(); };
    ASSERT_EQ(typed(), c.fieldShows);

    viewModel->setInputText(c.chatHolds);
    ChatUiState late;
    late.inputText = c.late;
    late.inputCursor = static_cast<std::int32_t>(c.late.size());
    fed->apply(late);
    platform::uitest::nextMainTurns();
    ASSERT_EQ(typed(), c.fieldShows) << "a draft that is not the chat's replaced the field's";

    ASSERT_NE(focusFedField(root), nullptr);
    typeFed(" ");
    EXPECT_EQ(viewModel->uiState().value().inputText, c.chatHolds + " ");
    EXPECT_EQ(typed(), c.chatHolds + " ");
    typeFed("x");
    EXPECT_EQ(viewModel->uiState().value().inputText, c.chatHolds + " x");
    EXPECT_EQ(typed(), c.chatHolds + " x");
  }
}

// The process's resident size in kB, from /proc/self/status; 0 when it does not read.
long residentKilobytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  }
  return 0;
}

// One character typed as a key event into the focused window: a line break as Shift+Return,
// which breaks the line and sends nothing.
void typeCharacter(QQuickWindow* window, QChar character) {
  if (character == QLatin1Char('\n')) {
    QTest::keyClick(window, Qt::Key_Return, Qt::ShiftModifier);
  } else {
    QTest::keyClick(window, character.toLatin1());
  }
}

// A long message typed key by key into the composer (real key events through the window, a few
// hundred keys before the chat's echoes catch up), then sent with the button: it reaches the chat
// whole and the input is empty again; the process's resident size is printed. 4,000 characters;
// 20,000 with VORLA_LONG_TESTS set (about two minutes under AddressSanitizer, so not in the
// default run).
TEST_F(ComposerBarThreads, ALongTypedMessageIsSentWhole) {
  const int length = qEnvironmentVariableIsSet("VORLA_LONG_TESTS") ? 20'000 : 4'000;
  QmlView view;
  TypingScene scene;
  ASSERT_NO_FATAL_FAILURE(openForTyping(view, scene));
  ChatComposerBarModel* model = scene.model;
  QQuickItem* area = scene.area;

  constexpr int kChunk = 400;
  // Paragraphs of about 500 characters, each line break typed as Shift+Return.
  const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789 times! ");
  QString message;
  while (message.size() < length) {
    message += sentence;
    if (message.size() % 512 < sentence.size()) message += QLatin1Char('\n');
  }
  message.truncate(length - 1);
  message += QLatin1Char('.');
  const long before = residentKilobytes();
  for (qsizetype at = 0; at < message.size(); at += kChunk) {
    const qsizetype typed = std::min<qsizetype>(message.size(), at + kChunk);
    for (qsizetype i = at; i < typed; ++i) typeCharacter(view.window(), message[i]);
    ASSERT_TRUE(ui::waitUntil([&] { return model->inputText().size() == typed; }, std::chrono::seconds(30)))
        << "typed " << typed << ", the chat holds " << model->inputText().size();
  }
  ASSERT_EQ(model->inputText(), message);
  EXPECT_EQ(area->property("text").toString(), message);

  auto* send = findItem(scene.root, "chatInputBarSend");
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return !send->property("isDisabled").toBool(); }));
  click(send);
  ASSERT_TRUE(ui::waitUntil([&] { return !chatRepo->sent().empty(); }, std::chrono::seconds(30)))
      << viewModel->uiState().value().toText();
  EXPECT_EQ(chatRepo->sent()[0].text, message.toStdString());
  EXPECT_TRUE(ui::waitUntil([&] { return area->property("text").toString().isEmpty(); }));
  std::cout << "resident size: " << before << " kB before typing, " << residentKilobytes()
            << " kB after typing and sending " << length << " characters\n";
}

// The bytes the process's heap holds for it now (what the allocator handed out and has not had
// back).
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const auto info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// 5,000 keys typed into the composer through the window, in paragraphs of 500 characters: what
// the application holds grows with the draft, never with the keys that made it. The field keeps
// no record of the edits (the bar takes each one itself and never echoes it back), the text
// document's undo steps stay a few per paragraph, and the heap grows from the 1,000th key to the
// 5,000th by less than 400 bytes a typed character (the draft's copies and its layout take a
// few dozen; a copy of the whole draft kept per key would take thousands). Once sent, the heap
// is back near where it stood after the first keys. Measured with the scene idle and the script
// engine's garbage collected, so nothing counts that is about to go.
TEST_F(ComposerBarThreads, TypingHoldsWhatTheDraftNeedsAndNothingPerKey) {
  QmlView view;
  TypingScene scene;
  ASSERT_NO_FATAL_FAILURE(openForTyping(view, scene));
  ChatComposerBarModel* model = scene.model;
  QQuickItem* area = scene.area;
  auto* field = findItem(scene.root, "chatInputBarText")->property("view").value<ComposerTextView*>();
  ASSERT_NE(field, nullptr);

  QString message;
  const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789 times! ");
  while (message.size() < 5'000) {
    message += message.size() % 500 == 250 ? QStringLiteral("\n") : QString(sentence[message.size() % sentence.size()]);
  }
  const auto settled = [&] {
    platform::uitest::nextMainTurns();
    view.engine().collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return heapInUse();
  };
  struct Held {
    std::size_t heap = 0;
    std::size_t changes = 0;
    std::size_t superseded = 0;
    int undoSteps = 0;
  };
  std::vector<Held> held;  // after 1,000 and after 5,000 keys
  qsizetype typed = 0;
  for (const qsizetype until : {qsizetype{1'000}, qsizetype{5'000}}) {
    for (; typed < until; ++typed) {
      typeCharacter(view.window(), message[typed]);
      // As the chat keeps up with a typist: a few hundred keys ahead at most.
      if (typed % 400 == 399) {
        ASSERT_TRUE(ui::waitUntil([&] { return model->inputText().size() == typed + 1; }, std::chrono::seconds(30)));
      }
    }
    ASSERT_TRUE(ui::waitUntil([&] { return viewModel->uiState().value().inputText.size() == static_cast<std::size_t>(until) &&
                                           model->inputText().size() == until; },
                              std::chrono::seconds(30)));
    held.push_back({settled(), field->edits().changeCount(), field->edits().superseded.size(),
                    field->document()->availableUndoSteps()});
  }
  ASSERT_EQ(area->property("text").toString(), message);
  for (const Held& h : held) {
    EXPECT_EQ(h.changes, 0U);
    EXPECT_EQ(h.superseded, 0U);
  }
  EXPECT_LE(held[1].undoSteps, 5'000 / 100) << "undo steps after 5,000 keys";
  const std::size_t grown = held[1].heap > held[0].heap ? held[1].heap - held[0].heap : 0;
  EXPECT_LT(grown, std::size_t{4'000} * 400) << "the heap grew by " << grown << " bytes over 4,000 keys";

  auto* send = findItem(scene.root, "chatInputBarSend");
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return !send->property("isDisabled").toBool(); }));
  click(send);
  ASSERT_TRUE(ui::waitUntil([&] { return !chatRepo->sent().empty(); }, std::chrono::seconds(30)));
  EXPECT_EQ(chatRepo->sent()[0].text, message.toStdString());
  ASSERT_TRUE(ui::waitUntil([&] { return area->property("text").toString().isEmpty() && model->inputText().isEmpty(); }));
  // What the first keys brought once (fonts, glyphs, the field's nodes) stays, and so does the
  // sent message (the chat's rows, the repository's record): a few copies of it, no more.
  const std::size_t after = settled();
  EXPECT_LT(after, held[0].heap + std::size_t{5'000} * 100)
      << held[0].heap << " bytes after 1,000 keys, " << after << " after sending 5,000 characters";
}

TEST_F(ComposerBarThreads, TheInputBarsPlaceholderAndSendGateFollowTheChat) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  auto* bar = findItem(root, "chatInputBar");
  ASSERT_NE(bar, nullptr);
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
  const std::vector<Case> cases = {
      {"a focused note",
       [](ChatUiState& s) {
         s.editRest().focusedNote = sharedviewmodel::FocusedNote{"space", "note", "", false};
       },
       "Ask about this note", false},
      {"a shared chat with a focused note",
       [](ChatUiState& s) {
         s.editRest().focusedNote = sharedviewmodel::FocusedNote{"space", "note", "", true};
         s.editRest().isSharedConversation = true;
       },
       "Chat with Vorla together", false},
      {"the model loading", [](ChatUiState& s) { s.editRest().isModelLoading = true; }, "Chat with Vorla", true},
      {"compacting", [](ChatUiState& s) { s.editRest().isCompacting = true; }, "Chat with Vorla", true},
      {"the first history loading", [](ChatUiState& s) { s.editRest().isLoadingInitialHistory = true; },
       "Chat with Vorla", true},
      {"the history failed", [](ChatUiState& s) { s.editRest().historyLoadFailed = true; }, "Chat with Vorla", true},
      {"kept history", [](ChatUiState& s) { s.editRest().isShowingKeptHistory = true; }, "Chat with Vorla", true},
      {"moving to the family", [](ChatUiState& s) { s.editRest().isMovingToFamily = true; }, "Chat with Vorla", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChatUiState before = viewModel->uiState().value();
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      c.change(s);
      return s;
    });
    EXPECT_TRUE(shows(c.placeholder, c.disabled));
    viewModel->shownChat()->state.set(before);
    EXPECT_TRUE(shows("Chat with Vorla", false));
  }
  // The idle placeholder stands in for the last rule only.
  barModel(root)->setIdlePlaceholder("Ask anything");
  EXPECT_TRUE(shows("Ask anything", false));
  // A reply to another member cannot be stopped from here.
  EXPECT_TRUE(barModel(root)->canStop());
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().isReplyToOtherMember = true;
    return s;
  });
  EXPECT_TRUE(ui::waitUntil([&] { return !barModel(root)->canStop(); }));
  EXPECT_TRUE(bar->property("stopAction").isNull());
}

// A failed send shows its line above the input bar and is heard once as it shows (the keyboard
// stays in the composer, so nothing else reads it); the same failure kept through other changes
// is not said again, a new one is.
TEST_F(ComposerBarThreads, ASendFailureShowsItsLineAndIsAnnouncedOnceAsItShows) {
  QStringList heard;
  MacAnnouncements::setPosterForTesting([&](MacAnnouncementAlert& alert) { heard << alert.text(); });
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  auto* line = findItem(root, "sendFailure");
  ASSERT_NE(line, nullptr);
  const auto fail = [&](std::optional<std::string> failure) {
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      s.editRest().sendFailure = failure;
      return s;
    });
  };
  fail("Message was not sent. Please try again.");
  EXPECT_TRUE(ui::waitUntil([&] { return line->isVisible(); }));
  EXPECT_TRUE(ui::waitUntil([&] { return !heard.isEmpty(); }));
  EXPECT_EQ(heard, QStringList{"Message was not sent. Please try again."});
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().isCompacting = true;
    return s;
  });
  ui::nextMainTurns();
  EXPECT_EQ(heard.size(), 1);
  fail(std::nullopt);
  EXPECT_TRUE(ui::waitUntil([&] { return !line->isVisible(); }));
  fail("Your family’s host is busy. Try again in a moment.");
  EXPECT_TRUE(ui::waitUntil([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard.last(), "Your family’s host is busy. Try again in a moment.");
  MacAnnouncements::setPosterForTesting(nullptr);
}

// A draft over what one message may hold: the line under the field says how many characters
// must go, written for the locale, the send button is disabled and Return sends nothing (no
// conversation either); shortened to fit, the line goes and the button is back.
TEST_F(ComposerBarThreads, ADraftTooLongToSendSaysByHowMuchAndCannotBeSent) {
  const QLocale locale;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Restore {
    QLocale locale;
    ~Restore() { QLocale::setDefault(locale); }
  } restore{locale};
  viewModel->startNewChat(false);
  awaitFlowShown();
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ui::activate(view.window()));
  auto* model = barModel(root);
  ASSERT_NE(model, nullptr);
  auto* input = findItem(root, "chatInputBarText");
  auto* send = findItem(root, "chatInputBarSend");
  ASSERT_NE(input, nullptr);
  ASSERT_NE(send, nullptr);

  // 700 lines of 99 characters: 69,999 bytes once the last line break is trimmed, 4,463 too many.
  QString draft;
  for (int line = 0; line < 700; ++line) draft += QString(99, QLatin1Char('x')) + QLatin1Char('\n');
  input->setProperty("text", draft);
  ASSERT_TRUE(ui::waitUntil([&] { return model->inputText() == draft; }, std::chrono::seconds(30)));
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "composerTooLong"); }));
  EXPECT_EQ(findItem(root, "composerTooLong")->property("text").toString(),
            "This message is too long to send. Shorten it by 4,463 characters.");
  EXPECT_TRUE(send->property("isDisabled").toBool());
  auto* bar = findItem(root, "chatInputBar");
  auto* tooLong = findItem(root, "composerTooLong");
  // Below the bar once the bar has grown to the draft's lines (its field lays them out on a later
  // turn, under load more than one).
  EXPECT_TRUE(ui::waitUntil([&] { return tooLong->mapToScene({0, 0}).y() >= bar->mapToScene({0, bar->height()}).y(); }))
      << tooLong->mapToScene({0, 0}).y() << " vs " << bar->mapToScene({0, bar->height()}).y();

  auto* area = findItem(root, "composerTextArea");
  ASSERT_NE(area, nullptr);
  area->forceActiveFocus();
  QTest::keyClick(view.window(), Qt::Key_Return);
  click(send);
  platform::uitest::nextMainTurns();
  EXPECT_TRUE(viewModel->uiState().value().rest().messages.empty());
  EXPECT_EQ(chatRepo->starting.load(), 0);
  EXPECT_TRUE(conversationRepo->created().empty());
  EXPECT_EQ(model->inputText(), draft);
  EXPECT_TRUE(shown(root, "composerTooLong"));

  input->setProperty("text", draft.left(65'536));
  ASSERT_TRUE(ui::waitUntil([&] { return model->inputText().size() == 65'536; }, std::chrono::seconds(30)));
  EXPECT_TRUE(ui::waitUntil([&] { return !shown(root, "composerTooLong") && !send->property("isDisabled").toBool(); }));
}

TEST_F(ComposerBarThreads, TheReviewCardTakesTheInputBarsPlaceWhileAReplyAwaitsItsAuthorsDecision) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(shown(root, "shared-reply-review"));
  const vorla::chat::SharedReplyReview review("c1", "t1", "me", 1, std::string("Your reply"), std::string("abc"),
                                              {model::content_block::Text{"Your reply", false}}, false, false);
  const auto withReview = [&](bool sharing, bool recovery) {
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      s.editRest().sharedReview = review.copy([&](vorla::chat::SharedReplyReview& r) { r.sharing = sharing; });
      s.editRest().commandRecovery =
          recovery ? std::optional<vorla::chat::ChatCommandRecovery>(vorla::chat::ChatCommandRecovery{"c1", "k1"})
                   : std::nullopt;
      return s;
    });
  };
  withReview(false, false);
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "shared-reply-review"); }));
  EXPECT_FALSE(shown(root, "chatInputBar"));
  EXPECT_EQ(findItem(root, "sharedReplyReviewTitle")->property("text").toString(),
            QStringLiteral("Share this reply with your family?"));
  EXPECT_TRUE(shown(root, "sharedReplyShare"));
  withReview(true, false);
  ASSERT_TRUE(ui::waitUntil([&] { return !shown(root, "shared-reply-review") && shown(root, "chatInputBar"); }));
  withReview(false, true);
  ASSERT_TRUE(ui::waitUntil([&] { return barModel(root)->review().value("shows") == false; }));
  EXPECT_FALSE(shown(root, "shared-reply-review"));
}

// However the review leaves (the author shares it, it is discarded, a command's recovery takes the
// slot), the card goes with nothing of another member's review on it: its "Discard their reply"
// never shows to the eye or a reader on the way out, nor as it comes back.
TEST_F(ComposerBarThreads, TheReviewCardLeavesWithoutShowingAnotherMembersButton) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ui::activate(view.window()));
  const vorla::chat::SharedReplyReview review("c1", "t1", "me", 1, std::string("Your reply"), std::string("abc"),
                                              {model::content_block::Text{"Your reply", false}}, false, false);
  struct Leaving {
    const char* name;
    std::function<void(ChatUiState&)> change;
  };
  const Leaving ways[] = {
      {"shared by its author",
       [&](ChatUiState& s) {
         s.editRest().sharedReview = review.copy([](vorla::chat::SharedReplyReview& r) { r.sharing = true; });
       }},
      {"discarded", [](ChatUiState& s) { s.editRest().sharedReview.reset(); }},
      {"a recovery in its place",
       [](ChatUiState& s) { s.editRest().commandRecovery = vorla::chat::ChatCommandRecovery{"c1", "k1"}; }},
  };
  const QString theirs = QStringLiteral("Discard their reply");
  for (const Leaving& way : ways) {
    SCOPED_TRACE(way.name);
    platform::uitest::ScreenReader reader;
    bool seen = false;
    QMetaObject::Connection watch;
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      s.editRest().sharedReview = review;
      s.editRest().commandRecovery.reset();
      return s;
    });
    ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "shared-reply-review"); }));
    EXPECT_TRUE(shown(root, "sharedReplyDiscard"));
    QQuickItem* button = findItem(root, "sharedReplyDiscardTheirs");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible());
    watch = QObject::connect(button, &QQuickItem::visibleChanged, button, [&] { seen = seen || button->isVisible(); });
    viewModel->shownChat()->state.update([&](ChatUiState s) {
      way.change(s);
      return s;
    });
    ASSERT_TRUE(ui::waitUntil([&] { return !shown(root, "shared-reply-review"); }));
    platform::uitest::nextMainTurns();
    QObject::disconnect(watch);
    EXPECT_FALSE(seen) << "shown on the way out";
    for (const platform::uitest::Told& told : reader.told()) {
      EXPECT_FALSE(told.spoken.name == theirs && told.type == QAccessible::ObjectShow && told.shown)
          << platform::uitest::describe(told);
    }
    for (const platform::uitest::Met& met : reader.met()) {
      EXPECT_FALSE(met.spoken.name == theirs && met.shown) << platform::uitest::describe(met);
    }
  }
}

// Each input bar on screen counts once in the view model's macShownInputBars, also two at once.
TEST_F(ComposerBarThreads, AnInputBarOnScreenCountsInTheViewModelsShownBars) {
  EXPECT_EQ(chat->macShownInputBars(), 0);
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(chat->macShownInputBars(), 1);
  {
    QmlView second;
    ASSERT_NE(load(second), nullptr);
    EXPECT_EQ(chat->macShownInputBars(), 2);
  }
  EXPECT_EQ(chat->macShownInputBars(), 1);
  // The host card takes the input bar's place: it leaves the count, and comes back.
  ASSERT_TRUE(publish(noFamily()));
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "composerActionCard"); }));
  EXPECT_EQ(chat->macShownInputBars(), 0);
  ASSERT_TRUE(publish(readyHost()));
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "chatInputBar"); }));
  EXPECT_EQ(chat->macShownInputBars(), 1);
  // The bar going leaves the count.
  root->setProperty("barShown", false);
  EXPECT_TRUE(ui::waitUntil([&] { return chat->macShownInputBars() == 0; }));
}

TEST_F(ComposerBarThreads, TheBarReportsItsFrameInTheChatsSpaceUntilItGoes) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  QQuickItem* bar = findItem(root, "chatComposerBar");
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return bar->height() > 0; }));
  const QRectF expected(16, 360 - 16 - bar->height(), 640 - 32, bar->height());
  EXPECT_TRUE(ui::waitUntil([&] { return root->property("barFrame").toRectF() == expected; }))
      << root->property("barFrame").toRectF().y() << " " << expected.y();
  root->setProperty("barShown", false);
  EXPECT_TRUE(ui::waitUntil([&] { return root->property("barFrame").toRectF() == QRectF(0, 0, 0, 0); }));
}

// The host's card coming in the input bar's place (the family ended, the host to approve, the
// family's keys on their way) is told once as it comes: its first row and each of its buttons shown,
// each once, with their texts, and nothing of them renamed. The buttons' titles followed whether
// they showed yet, so a reader was told "Set up" renamed and then shown as the card came.
TEST_F(ComposerBarThreads, TheHostCardIsToldOnceAsItComes) {
  platform::ShownAccessibility::install();
  auto replacement = readyFamily();
  replacement.connected = true;
  replacement.personalAccess = personalGrant(hostIdentity(kFamily, 1), "approved");
  replacement.replacementIdentity = hostIdentity(kFamily, 2, '2');
  auto waiting = readyFamily();
  waiting.familyReady = false;
  struct Row {
    const char* name;
    FamilyHostState state;
    std::string shown;
  };
  const Row rows[] = {
      {"no family", noFamily(),
       "Set up your family to start chatting. Vorla runs on a private host for your family. Your personal chats stay "
       "yours.; Set up; "},
      {"replacement host", withSnapshot(replacement),
       "Approve your family\u2019s new host. Your family moved to a new verified host. Your family\u2019s host reads "
       "your chats only to answer them. No one else in your family can.; Approve; "},
      {"keys on their way", withSnapshot(waiting),
       "Getting access to your family\u2019s chats. Your family\u2019s keys are on their way to this device. This "
       "can take a minute.; Check again; "},
  };
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ui::activate(view.window()));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(publish(readyHost()));
    ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "chatInputBar") && !shown(root, "composerActionCard"); }));
    platform::uitest::nextMainTurns();
    platform::uitest::ScreenReader reader;
    hosts->published.set(row.state);
    ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "composerActionCard"); }));
    platform::uitest::nextMainTurns();
    platform::uitest::nextMainTurns();
    QQuickItem* card = findItem(root, "composerActionCard");
    const auto inCard = [&](QObject* object) {
      for (auto* item = qobject_cast<QQuickItem*>(object); item != nullptr; item = item->parentItem()) {
        if (item == card) return true;
      }
      return false;
    };
    std::string heard;
    for (const platform::uitest::Told& told : reader.told()) {
      if (!inCard(told.object)) continue;
      EXPECT_NE(told.type, QAccessible::NameChanged) << platform::uitest::describe(told);
      EXPECT_NE(told.type, QAccessible::DescriptionChanged) << platform::uitest::describe(told);
      if (told.type == QAccessible::ObjectShow) heard += told.spoken.name.toStdString() + "; ";
    }
    EXPECT_EQ(heard, row.shown);
  }
}

TEST_F(ComposerBarThreads, TheHostCardReplacesTheInputBarWithItsPhasesTextsAndTheBarReturns) {
  const auto host = hostIdentity(kFamily, 1);
  auto needsHost = readyFamily();
  auto replacement = readyFamily();
  replacement.connected = true;
  replacement.personalAccess = personalGrant(host, "approved");
  replacement.replacementIdentity = hostIdentity(kFamily, 2, '2');
  auto pendingGrant = readyFamily();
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
  auto fixing = [](FamilyHostState state) {
    state.fixing = true;
    return state;
  };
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
    ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "composerActionCard"); }));
    EXPECT_FALSE(shown(root, "chatInputBar"));
    EXPECT_EQ(findItem(root, "composerActionCardTitle")->property("text").toString(), c.title);
    EXPECT_EQ(findItem(root, "composerActionCardMessage")->property("text").toString(), c.message);
    auto* action = findItem(root, "composerActionCardAction");
    EXPECT_TRUE(action->isVisible());
    EXPECT_EQ(action->property("title").toString(), c.action);
    EXPECT_EQ(action->property("isLoading").toBool(), c.state.fixing);
    EXPECT_FALSE(shown(root, "composerActionCardSecondary"));
  }

  // Keys on their way: no fix, a forced refresh that waits while it runs.
  auto waiting = readyFamily();
  waiting.familyReady = false;
  FamilyHostState checking = withSnapshot(waiting);
  checking.refreshing = true;
  hosts->published.set(checking);
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "composerActionCardSecondary") && shown(root, "composerActionCardProgress"); }));
  EXPECT_FALSE(shown(root, "composerActionCardAction"));
  EXPECT_EQ(findItem(root, "composerActionCardSecondary")->property("isDisabled").toBool(), true);
  hosts->published.set(withSnapshot(waiting));
  ASSERT_TRUE(ui::waitUntil([&] { return !findItem(root, "composerActionCardSecondary")->property("isDisabled").toBool(); }));
  const auto refreshesBefore = hosts->backgroundRefreshes.value().size();
  click(findItem(findItem(root, "composerActionCardSecondary"), "kitTextButton"));
  ASSERT_TRUE(ui::waitUntil([&] { return hosts->backgroundRefreshes.value().size() == refreshesBefore + 1; }));
  EXPECT_TRUE(hosts->backgroundRefreshes.value().back());

  ASSERT_TRUE(publish(readyHost()));
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "chatInputBar"); }));
  EXPECT_FALSE(shown(root, "composerActionCard"));
}

// The composer asked for (the home shown as the onboarding's sheet closes, a chat's request) while
// the host card stands in the input bar's place: the card's action takes the keyboard, as the
// input would, so that it is heard and Return acts on it.
TEST_F(ComposerBarThreads, AskedForWhileACardStandsInItsPlaceTheCardsActionTakesTheKeyboard) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  ASSERT_TRUE(publish(withSnapshot(readyFamily())));
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "composerActionCard"); }));
  QQuickItem* action = findItem(root, "composerActionCardAction");
  ASSERT_NE(action, nullptr);
  const auto onTheAction = [&] { return keyboardIn(view.window(), action); };
  EXPECT_FALSE(onTheAction());
  chat->refocusInput();
  EXPECT_TRUE(ui::waitUntil(onTheAction)) << "the keyboard is on " << keyboardHolder(view.window());
}

// The input bar holding the keyboard gives way to a card (the family left or ended as its sheet
// closed and gave the keyboard back to the field): the card's action takes the keyboard in its
// place. (It fell to the bar's loader, unheard, out of the Tab loop.)
TEST_F(ComposerBarThreads, TheInputBarGivingWayToACardWhileItHoldsTheKeyboardHandsItToTheCardsAction) {
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(platform::uitest::activate(view.window()));
  ASSERT_TRUE(publish(readyHost()));
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "chatInputBar"); }));
  QQuickItem* field = findItem(root, "composerTextArea");
  ASSERT_NE(field, nullptr);
  field->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(field->hasActiveFocus());
  ASSERT_TRUE(publish(noFamily()));
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "composerActionCard"); }));
  QQuickItem* action = findItem(root, "composerActionCardAction");
  ASSERT_NE(action, nullptr);
  const auto onTheAction = [&] { return keyboardIn(view.window(), action); };
  EXPECT_TRUE(ui::waitUntil(onTheAction)) << "the keyboard is on " << keyboardHolder(view.window());
}

TEST_F(ComposerBarThreads, TheCardsActionFixesOnceIsBusyWhileFixingAndAFailedFixSaysSo) {
  ASSERT_TRUE(publish(noFamily()));
  QmlView view;
  QQuickItem* root = load(view);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "composerActionCard"); }));
  // Showing the bar asks for an unforced refresh of the host's state.
  EXPECT_EQ(hosts->backgroundRefreshes.value(), std::vector<bool>{false});
  shoot(view, "composer-bar-host-card-light");
  {
    QmlView dark;
    ASSERT_NE(load(dark, "Dark"), nullptr);
    shoot(dark, "composer-bar-host-card-dark");
  }

  auto* action = findItem(root, "composerActionCardAction");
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
  platform::uitest::nextMainTurns();
  EXPECT_EQ(hosts->fixCalls.value(), 1);

  auto failed = noFamily();
  failed.fixFailed = true;
  ASSERT_TRUE(publish(failed));
  ASSERT_TRUE(ui::waitUntil([&] {
    return findItem(root, "composerActionCardMessage")->property("text").toString() ==
           QString::fromUtf8("That didn’t finish. Try again.");
  }));
  EXPECT_EQ(findItem(root, "composerActionCardTitle")->property("text").toString(), "Set up your family to start chatting");
  EXPECT_FALSE(action->property("isLoading").toBool());
  // A failed fix offers the family host flow beside a new try.
  EXPECT_TRUE(shown(root, "composerActionCardSecondary"));
  EXPECT_EQ(findItem(root, "composerActionCardSecondary")->property("title").toString(), "Details");
  click(button);
  EXPECT_TRUE(ui::waitUntil([&] { return hosts->fixCalls.value() == 2; }));
}

double drawnSize(QQuickItem* text) {
  const auto font = text->property("font").value<QFont>();
  return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
}

QString textOf(QObject* root, const char* name) { return findItem(root, name)->property("text").toString(); }

vorla::chat::ChatCommandRecovery recoveryOf(vorla::chat::ChatCommandAction action, std::optional<std::string> text) {
  return {"c1", "k1", action, std::move(text), std::nullopt};
}

// The strip's slot over states handed in as the chat delivers them: the agent's card wins over
// everything, the model card over a recovery, the recovery card quotes its text unless the
// user's own message shows it, and the progress row stands over whatever the slot holds.
TEST_F(ComposerBarThreads, TheSlotShowsTheFirstCardThatAppliesInPlaceOfTheInputBar) {
  QQuickItem* root = loadFed();
  ASSERT_NE(root, nullptr);
  auto* model = barModel(root);
  ASSERT_TRUE(shown(root, "chatInputBar"));
  EXPECT_EQ(fed->macShownInputBars(), 1);

  ChatUiState state;
  state.editRest().agentConversation = sharedviewmodel::AgentConversation{"link", std::nullopt, "ic_bot"};
  state.editRest().isModelMissing = true;
  state.editRest().commandRecovery = recoveryOf(vorla::chat::ChatCommandAction::SEND, "Plan the trip");
  fed->apply(state);
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "composerActionCard"); }));
  EXPECT_EQ(textOf(root, "composerActionCardTitle"), "From an agent");
  EXPECT_EQ(findItem(root, "composerActionCardAction")->property("title").toString(), "Open Agents");
  EXPECT_FALSE(shown(root, "chatInputBar"));
  EXPECT_FALSE(shown(root, "chat-command-recovery"));
  // No input bar on screen: nothing to type into, nothing counted.
  EXPECT_TRUE(ui::waitUntil([&] { return findItem(root, "composerTextArea") == nullptr; }));
  EXPECT_EQ(fed->macShownInputBars(), 0);

  state.editRest().agentConversation.reset();
  fed->apply(state);
  ASSERT_TRUE(ui::waitUntil([&] { return model->slot() == "modelCard"; }));
  EXPECT_FALSE(shown(root, "composerActionCard"));
  EXPECT_FALSE(shown(root, "chat-command-recovery"));

  state.editRest().isModelMissing = false;
  fed->apply(state);
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "chat-command-recovery"); }));
  EXPECT_TRUE(shown(root, "commandRecoveryQuote"));
  EXPECT_EQ(textOf(root, "commandRecoveryQuote"), QString::fromUtf8("\u201CPlan the trip\u201D"));
  state.editRest().messages = std::vector{userMessage("u1", "Plan the trip")};
  fed->apply(state);
  EXPECT_TRUE(ui::waitUntil([&] { return !shown(root, "commandRecoveryQuote"); }));
  EXPECT_TRUE(shown(root, "chat-command-recovery"));

  state.editRest().commandRecovery.reset();
  state.editRest().isMovingToFamily = true;
  fed->apply(state);
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "chatInputBar") && shown(root, "composerProgress"); }));
  EXPECT_TRUE(ui::waitUntil([&] {
    return findItem(root, "composerProgress")->mapToScene({0, 0}).y() + 24 <=
           findItem(root, "chatInputBar")->mapToScene({0, 0}).y();
  }));
  EXPECT_TRUE(findItem(root, "chatInputBar")->property("isSendDisabled").toBool());
  EXPECT_EQ(fed->macShownInputBars(), 1);
}

// A keystroke changes the draft and its caret only: the field's properties notify, the rest of
// the bar (its lists, placeholder and send gate) is not read again; a reply starting is the
// other way round.
TEST_F(ComposerBarThreads, AKeystrokeNotifiesTheInputAloneAndAReplyTheRestAlone) {
  QQuickItem* root = loadFed();
  ASSERT_NE(root, nullptr);
  auto* model = barModel(root);
  ASSERT_NE(model, nullptr);
  ChatUiState state;
  state.inputText = "Plan";
  state.inputCursor = 4;
  fed->apply(state);
  ASSERT_TRUE(ui::waitUntil([&] { return model->inputText() == "Plan"; }));

  QSignalSpy input(model, &ChatComposerBarModel::inputChanged);
  QSignalSpy rest(model, &ChatComposerBarModel::composerChanged);
  QSignalSpy attachments(model, &ChatComposerBarModel::attachmentsChanged);
  QSignalSpy mentions(model, &ChatComposerBarModel::mentionsChanged);
  QSignalSpy options(model, &ChatComposerBarModel::modelOptionsChanged);
  state.inputText = "Plan ";
  state.inputCursor = 5;
  fed->apply(state);
  EXPECT_EQ(model->inputText(), "Plan ");
  EXPECT_EQ(model->inputCursor(), 5);
  EXPECT_EQ(input.count(), 1);
  EXPECT_EQ(rest.count() + attachments.count() + mentions.count() + options.count(), 0);

  // The rest alone: the field keeps what it shows.
  const int replacement = model->inputReplacement();
  state.editRest().isResponding = true;
  fed->apply(state);
  EXPECT_EQ(input.count(), 1);
  EXPECT_EQ(model->inputReplacement(), replacement);
  EXPECT_EQ(rest.count(), 1);
  EXPECT_TRUE(model->isResponding());
  EXPECT_EQ(attachments.count() + mentions.count() + options.count(), 0);
}

// The recovery card's wording, its working and failed states and its sizes under the text scale.
TEST_F(ComposerBarThreads, TheRecoveryCardSaysWhatToDoShowsItsStateAndFollowsTheTextScale) {
  QQuickItem* root = loadFed();
  ASSERT_NE(root, nullptr);
  ChatUiState state;
  state.editRest().commandRecovery = recoveryOf(vorla::chat::ChatCommandAction::REFRESH, std::nullopt);
  fed->apply(state);
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "chat-command-recovery"); }));
  EXPECT_EQ(textOf(root, "commandRecoveryTitle"), "Refresh this conversation");
  EXPECT_EQ(textOf(root, "commandRecoveryExplanation"), "Reload to see its latest state. Nothing is sent again.");
  EXPECT_EQ(findItem(root, "commandRecoveryBadge")->property("icon").toString(), "ic_refresh_cw");
  auto* button = findItem(root, "commandRecoveryButton");
  EXPECT_EQ(button->property("title").toString(), "Refresh");
  EXPECT_EQ(button->property("icon").toString(), "ic_refresh_cw");
  EXPECT_FALSE(button->property("isDefault").toBool());
  EXPECT_FALSE(shown(root, "commandRecoveryFailure"));
  EXPECT_FALSE(shown(root, "commandRecoveryQuote"));

  state.editRest().commandRecovery = recoveryOf(vorla::chat::ChatCommandAction::DENY, "Draft");
  state.editRest().isRecoveringCommand = true;
  state.editRest().commandRecoveryFailed = true;
  fed->apply(state);
  ASSERT_TRUE(ui::waitUntil([&] { return shown(root, "commandRecoveryFailure"); }));
  EXPECT_EQ(textOf(root, "commandRecoveryTitle"), QString::fromUtf8("Discarding wasn\u2019t confirmed"));
  EXPECT_EQ(textOf(root, "commandRecoveryFailure"),
            QString::fromUtf8("Still couldn\u2019t confirm. Check your connection and try again."));
  EXPECT_EQ(findItem(root, "commandRecoveryBadge")->property("icon").toString(), "ic_alert_circle");
  EXPECT_TRUE(button->property("isLoading").toBool());

  MacTextSize::shared().setScale(1.3);
  EXPECT_TRUE(ui::waitUntil([&] { return std::abs(drawnSize(findItem(root, "commandRecoveryTitle")) - 22.1) < 1e-6; }));
  EXPECT_NEAR(drawnSize(findItem(root, "commandRecoveryQuote")), 19.5, 1e-6);
  EXPECT_NEAR(drawnSize(findItem(root, "commandRecoveryExplanation")), 19.5, 1e-6);
  EXPECT_NEAR(drawnSize(findItem(root, "commandRecoveryFailure")), 16.9, 1e-6);
  shoot(*fedView, "composer-bar-recovery-failed-light");
  MacTextSize::shared().setScale(1.0);
}

// The family audience alert: shown for a notice that was there before the bar appeared, its
// buttons by notice, and Escape dismissing the notice.
TEST_F(ComposerBarThreads, TheAudienceAlertOffersTheNoticesButtonsAndEscapeDismissesIt) {
  ChatUiState state;
  state.editRest().audienceNotice = sharedviewmodel::AudienceNotice::MOVE_TO_FAMILY;
  state.editRest().movableNotes = 2;
  QQuickItem* root = loadFed(state);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ui::activate(fedView->window()));
  auto* alert = root->findChild<QObject*>("audienceAlert");
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return alert->property("opened").toBool(); }));
  const auto titles = [&] {
    QStringList list;
    for (const auto& button : alert->property("buttons").toList()) list.append(button.toMap().value("title").toString());
    return list;
  };
  EXPECT_EQ(alert->property("title").toString(), "Move this chat to your family?");
  EXPECT_EQ(titles(), (QStringList{"Move chat and its 2 notes", "Move chat only", "Cancel"}));
  shoot(*fedView, "composer-bar-audience-alert-light");

  state.editRest().movableNotes = 1;
  fed->apply(state);
  EXPECT_TRUE(ui::waitUntil([&] { return titles() == QStringList{"Move chat and its 1 note", "Move chat only", "Cancel"}; }));
  state.editRest().movableNotes = 0;
  fed->apply(state);
  ASSERT_TRUE(ui::waitUntil([&] { return titles() == QStringList{"Cancel", "Move to family"}; }));
  // A single confirmation follows "Cancel" on screen too, and Escape presses "Cancel", not the move.
  auto* content = alert->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(ui::waitUntil([&] { return findItem(content, "errorAlertButton1") != nullptr; }));
  QQuickItem* first = findItem(content, "errorAlertButton0");
  QQuickItem* second = findItem(content, "errorAlertButton1");
  EXPECT_EQ(first->property("title").toString(), "Cancel");
  EXPECT_EQ(second->property("title").toString(), "Move to family");
  // The column places its buttons at its next polish.
  EXPECT_TRUE(ui::waitUntil([&] { return first->mapToScene({0, 0}).y() < second->mapToScene({0, 0}).y(); }));
  QSignalSpy pressed(alert, SIGNAL(action(int)));
  QTest::keyClick(fedView->window(), Qt::Key_Escape);
  ASSERT_EQ(pressed.count(), 1);
  EXPECT_EQ(titles().value(pressed.at(0).at(0).toInt()), "Cancel");
  // The fed notice is still there, but the person dismissed it: the alert does not show it again;
  // another notice opens it.
  ui::nextMainTurns();
  EXPECT_FALSE(alert->property("opened").toBool());
  state.editRest().audienceNotice = sharedviewmodel::AudienceNotice::FAMILY_NOTE_IS_FINAL;
  fed->apply(state);
  EXPECT_TRUE(ui::waitUntil([&] { return alert->property("opened").toBool() && titles() == QStringList{"OK"}; }));
  EXPECT_EQ(alert->property("title").toString(), "This note is in your family");

  // Escape closes the alert, which dismisses the chat's notice.
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().audienceNotice = sharedviewmodel::AudienceNotice::FAMILY_IS_FINAL;
    return s;
  });
  ASSERT_TRUE(ui::waitUntil([&] { return viewModel->uiState().value().rest().audienceNotice.has_value(); }));
  QTest::keyClick(fedView->window(), Qt::Key_Escape);
  EXPECT_TRUE(ui::waitUntil([&] { return !viewModel->uiState().value().rest().audienceNotice.has_value(); }));
  // The notice cleared, the title stays for the fade-out.
  state.editRest().audienceNotice.reset();
  fed->apply(state);
  EXPECT_TRUE(ui::waitUntil([&] { return !alert->property("opened").toBool(); }));
  EXPECT_EQ(alert->property("title").toString(), "This note is in your family");
}

// The audience chip follows canChooseAudience while its opacity animates: each change lands
// while the last one's fade is under way, and the chip also leaves and comes back mid-fade.
TEST_F(ComposerBarThreads, TheAudienceChipFollowsCanChooseAudienceWhileItAnimates) {
  QQuickItem* root = loadFed();
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(ui::activate(fedView->window()));
  ChatUiState choosing;  // a new chat: the audience can be chosen
  choosing.editRest().conversationId = "c1";
  choosing.editRest().isNewChat = true;
  ChatUiState replying = choosing;  // shown, but not while the reply runs
  replying.editRest().isResponding = true;
  ChatUiState hidden;  // listed messages of no conversation: no chip
  hidden.editRest().messages = std::vector{userMessage("u1", "Hi")};
  ASSERT_TRUE(choosing.canChooseAudience() && !replying.canChooseAudience() && replying.showsAudience());
  ASSERT_FALSE(hidden.showsAudience());

  fed->apply(choosing);
  auto* chip = findItem(root, "chatInputBarAudienceChip");
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(ui::waitUntil([&] { return chip->isVisible() && chip->opacity() == 1.0; }));
  const auto fading = [&] { return chip->opacity() > 0.6 && chip->opacity() < 1.0; };
  for (int round = 0; round < 6; ++round) {
    fed->apply(replying);
    ASSERT_TRUE(ui::waitUntil(fading)) << round;
    fed->apply(choosing);
    ASSERT_TRUE(ui::waitUntil(fading)) << round;
    fed->apply(replying);
    ASSERT_TRUE(ui::waitUntil(fading)) << round;
    fed->apply(hidden);
    ASSERT_TRUE(ui::waitUntil([&] { return !chip->isVisible(); })) << round;
    fed->apply(choosing);
    ASSERT_TRUE(ui::waitUntil([&] { return chip->isVisible(); })) << round;
  }
  // A card taking the input bar's place mid-fade removes the chip with its animation running.
  fed->apply(replying);
  ASSERT_TRUE(ui::waitUntil(fading));
  ChatUiState recovering = choosing;
  recovering.editRest().commandRecovery = recoveryOf(vorla::chat::ChatCommandAction::SEND, std::nullopt);
  fed->apply(recovering);
  ASSERT_TRUE(ui::waitUntil([&] { return findItem(root, "chatInputBarAudienceChip") == nullptr; }));
  fed->apply(choosing);
  ASSERT_TRUE(ui::waitUntil([&] { return (chip = findItem(root, "chatInputBarAudienceChip")) != nullptr; }));
  EXPECT_TRUE(ui::waitUntil([&] { return chip->opacity() == 1.0 && chip->property("isEnabled").toBool(); }));
  fed->apply(replying);
  EXPECT_TRUE(ui::waitUntil([&] { return std::abs(chip->opacity() - 0.6) < 1e-9; }));
  EXPECT_FALSE(chip->property("enabled").toBool());
}

QByteArray cardScene(const char* scheme) {
  return QByteArray(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer.Bar
Rectangle {
  required property var blocker
  width: 520; height: 220
  Environment.theme: AppTheme.theme
  Environment.colorScheme: Environment.)") +
         scheme + R"(
  color: DesignColors.asset("backgroundColor", Environment.colorScheme)
  ComposerActionCard { x: 20; y: 20; width: 480; blocker: parent.blocker }
}
)";
}

// The PIN card as a person sees it, light and dark: its title, and its key badge in amber.
TEST_F(ComposerBarThreads, ThePinCardDrawsItsBadgeInAmber) {
  const auto blocker = pinBlocker(family::PinSettingState::OFF, [] {});
  ASSERT_TRUE(blocker);
  for (const char* scheme : {"Light", "Dark"}) {
    SCOPED_TRACE(scheme);
    QmlView view;
    ASSERT_TRUE(view.loadText(cardScene(scheme), {{"blocker", composerBlockerValue(*blocker)}})) << view.errors().toStdString();
    auto* root = qobject_cast<QQuickItem*>(view.root());
    EXPECT_EQ(textOf(root, "composerActionCardTitle"), "Set a PIN to keep chatting");
    EXPECT_EQ(findItem(root, "composerActionCardAction")->property("title").toString(), "Set PIN");
    auto* badge = findItem(root, "composerActionCardBadge");
    ASSERT_NE(badge, nullptr);
    platform::uitest::nextMainTurns();
    const QImage image = view.window()->grabWindow();
    const QRectF area = badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height()));
    const qreal ratio = view.window()->effectiveDevicePixelRatio();
    // The most saturated pixel of the badge is the key's stroke: amber's hue.
    QColor strongest;
    for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio); ++y) {
      for (int x = int(area.left() * ratio); x < int(area.right() * ratio); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel.hsvSaturation() > strongest.hsvSaturation()) strongest = pixel;
      }
    }
    const QColor amber(245, 166, 35);
    EXPECT_GT(strongest.hsvSaturation(), 128) << strongest.name().toStdString();
    EXPECT_NEAR(strongest.hsvHue(), amber.hsvHue(), 6) << strongest.name().toStdString();
    shoot(view, QByteArray("composer-bar-pin-card-") + (std::string_view(scheme) == "Light" ? "light" : "dark"));
  }
}

}  // namespace
}  // namespace vorla::app::chat_composer_bar_ui_test
