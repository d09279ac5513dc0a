// A key typed into the composer as the home screen shows it: the composer bar (ChatComposerBar
// with its model, the input bar and its text field, all their QML) over the chat screen's view
// model. A draft of 1,000, 10,000 or 40,000 characters in paragraphs of 500; each round types a
// character at its end, then Backspace (so the draft keeps its length however many rounds run),
// each a key event through the window followed by what Qt's loop has ready and the chat's echo.
// BM_ComposerKey plays the chat itself: the echo is the state holding the new draft, applied to
// the chat screen's view model as its observation would. BM_ComposerKeyThroughChat runs the
// shared chat view model over the chat's stand-ins, keeping its drafts (the drafts repository
// over a store that keeps nothing), and waits until the chat holds the draft and the bar shows
// it. Against the least a key costs: a plain TextEdit alone in a window (the field's font and
// width) taking the same keys. A window draws at most once a refresh, not once a key: neither
// draws here. A key must cost the same at any length: what grows with the draft is the
// baseline's own share.

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/chat/chat_view_model.hpp"
#include "app/composer/bar/chat_composer_bar_model.hpp"
#include "app/composer/composer_mention_text.hpp"
#include "app/composer/composer_text_view.hpp"
#include "app/shell/mac_text_size.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/qt_main_dispatcher.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/chat/chat_draft_repo.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_composer_stand_ins.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/signed_in_auth.hpp"

namespace vorla::app::composer_typing_bench {
namespace {

using platform::uitest::findItem;
using platform::uitest::QmlView;
using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

constexpr int kParagraph = 500;
const model::account_access::SpaceReady kOwner{"account", "key", "space"};

// `length` characters of sentences, a line break closing every paragraph of 500.
QString draftOf(int length) {
  const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789 times! ");
  QString text;
  while (text.size() < length) {
    if (text.size() % kParagraph == kParagraph - 1) {
      text += QLatin1Char('\n');
    } else {
      text += sentence[text.size() % sentence.size()];
    }
  }
  return text;
}

// Drafts are written to nowhere.
struct NullDraftStore : vorla::chat::IChatDraftStore {
  std::optional<vorla::chat::CachedDrafts> readDrafts(const model::account_access::SpaceReady&) override {
    return std::nullopt;
  }
  void writeDrafts(const model::account_access::SpaceReady&, const vorla::chat::ChatDraftMap&) override {}
};

// The windows draw nothing: a frame is the refresh's, not a key's.
class NoFrames : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::UpdateRequest; }
};

void sendKey(QQuickWindow* window, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(window, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(window, &release);
}

// A key and what Qt's loop has ready after it.
void type(QQuickWindow* window, int key, const QString& text) {
  sendKey(window, key, text);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs Qt's loop until `done()` holds; false after 10 seconds.
template <class Done>
bool spinUntil(const Done& done) {
  QDeadlineTimer deadline(std::chrono::seconds(10));
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

const char* kBar = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer.Bar
Item {
  id: root
  required property var chat
  width: 640; height: 480
  Environment.theme: AppTheme.theme
  ChatComposerBar {
    objectName: "bar"
    anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
    viewModel: root.chat
  }
}
)";

// The shared chat view model of a new private chat, with a ready model and its drafts kept.
struct Chat {
  Chat() {
    platform::Container::resetGlobalForTesting();
    platform::Container::startGlobal({platform::Module::create()});
    catalogue->useReadyModel();
    drafts = std::make_shared<vorla::chat::ChatDraftRepo>(std::make_shared<NullDraftStore>(), access.asStateStream(),
                                                   platform::emptyFlow<vorla::chat::ListedConversations>(), scope);
    ChatSharedViewModel::Collaborators k;
    k.chatRepo = std::make_shared<sharedviewmodel::testing::FakeChatRepo>();
    k.conversationRepo = std::make_shared<sharedviewmodel::testing::FakeConversationRepo>();
    k.chatFlowCoordinator = chatFlow;
    k.modelRepo = catalogue;
    k.settingsRepo = std::make_shared<services::ThinkingSettings>();
    k.authRepo = std::make_shared<sharedviewmodel::testing::SignedIn>();
    k.analytics = std::make_shared<lumar::NoOpAnalyticsService>();
    k.openFamilyHost = [] {};
    k.scope = scope;
    k.nowMillis = [] { return std::int64_t{1}; };
    k.chatDrafts = drafts;
    k.toasts = &toasts;
    shared = std::make_shared<ChatSharedViewModel>(std::move(k));
    shared->startNewChat(false);
    screen = std::make_unique<chat::ChatViewModel>(shared);
    observation = screen->observe();
  }
  ~Chat() {
    observation.cancel();
    screen.reset();
    shared.reset();
    drafts.reset();
    for (auto* s : {&scope, &flowScope}) {
      s->cancel();
      s->join();
    }
    platform::Container::resetGlobalForTesting();
  }

  platform::Scope flowScope = platform::Scope::create();
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<flowcoordinator::ChatFlowCoordinator> chatFlow =
      std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  std::shared_ptr<inference::ChoiceCatalogue> catalogue = std::make_shared<inference::ChoiceCatalogue>();
  platform::MutableStateStream<account::AccountAccessStatePtr> access{
      std::make_shared<const model::AccountAccessState>(kOwner)};
  model::ToastManager toasts;
  std::shared_ptr<vorla::chat::ChatDraftRepo> drafts;
  std::shared_ptr<ChatSharedViewModel> shared;
  std::unique_ptr<chat::ChatViewModel> screen;
  SharedStateObservation observation;
};

// The chat screen's view model fed by hand, as its observation applies states.
class HandFedChat : public chat::ChatViewModel {
 public:
  explicit HandFedChat(const platform::MutableStateStream<ChatUiState>& states)
      : ChatViewModel(nullptr, states.asStateStream(), nullptr) {}
  using ChatViewModel::apply;
};

// The composer bar of `view` over `chat`, its draft `draft` in the field, focused with the caret
// at its end; null (with the reason in `state`) when it did not come up.
ChatComposerBarModel* showBar(benchmark::State& state, QmlView& view, chat::ChatViewModel& chat, NoFrames& noFrames) {
  if (!view.loadText(kBar, {{"chat", QVariant::fromValue(&chat)}})) {
    state.SkipWithError(view.errors().toStdString().c_str());
    return nullptr;
  }
  view.window()->installEventFilter(&noFrames);
  auto* bar = findItem(view.root(), QStringLiteral("bar"));
  auto* model = bar ? bar->property("model").value<ChatComposerBarModel*>() : nullptr;
  auto* area = findItem(view.root(), QStringLiteral("composerTextArea"));
  if (model == nullptr || area == nullptr || !platform::uitest::activate(view.window())) {
    state.SkipWithError("the composer bar did not come up");
    return nullptr;
  }
  area->forceActiveFocus();
  return model;
}

bool showsDraft(QmlView& view, const QString& draft) {
  auto* area = findItem(view.root(), QStringLiteral("composerTextArea"));
  if (!spinUntil([&] { return area->property("length").toInt() == draft.size(); }) || !area->hasActiveFocus()) {
    return false;
  }
  area->setProperty("cursorPosition", static_cast<int>(draft.size()));
  return true;
}

void BM_ComposerKey(benchmark::State& state) {
  MacTextSize::shared().setScale(1.0);
  const QString draft = draftOf(static_cast<int>(state.range(0)));
  platform::Container::resetGlobalForTesting();
  platform::Container::startGlobal({platform::Module::create()});
  platform::MutableStateStream<ChatUiState> states{ChatUiState{}};
  HandFedChat chat(states);
  // The chat's two drafts, made once: what the chat does to make them is not the composer's.
  ChatUiState shorter;
  shorter.editRest().isNewChat = true;
  shorter.inputText = draft.toStdString();
  shorter.inputCursor = static_cast<std::int32_t>(draft.size());
  ChatUiState longer = shorter;
  longer.inputText += 'a';
  longer.inputCursor += 1;
  chat.apply(shorter);
  QmlView view;
  NoFrames noFrames;
  auto* model = showBar(state, view, chat, noFrames);
  if (model == nullptr) return;
  if (!showsDraft(view, draft)) {
    state.SkipWithError("the draft did not reach the field");
    return;
  }
  for (auto _ : state) {
    type(view.window(), Qt::Key_A, QStringLiteral("a"));
    chat.apply(longer);  // the chat's echo
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    type(view.window(), Qt::Key_Backspace, QString());
    chat.apply(shorter);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  if (model->inputText().size() != draft.size() ||
      findItem(view.root(), QStringLiteral("composerTextArea"))->property("length").toInt() != draft.size()) {
    state.SkipWithError("the keys did not reach the composer");
  }
  state.counters["characters"] = static_cast<double>(draft.size());
  platform::Container::resetGlobalForTesting();
}
BENCHMARK(BM_ComposerKey)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ComposerKeyThroughChat(benchmark::State& state) {
  MacTextSize::shared().setScale(1.0);
  const QString draft = draftOf(static_cast<int>(state.range(0)));
  Chat chat;
  QmlView view;
  NoFrames noFrames;
  auto* model = showBar(state, view, *chat.screen, noFrames);
  if (model == nullptr) return;
  // The draft, as the chat holds it and the field shows it.
  chat.shared->setInputText(draft.toStdString());
  const auto holds = [&](qsizetype length) {
    return model->inputText().size() == length && chat.shared->uiState().value().inputText.size() ==
                                                      static_cast<std::size_t>(length);
  };
  if (!spinUntil([&] { return holds(draft.size()); }) || !showsDraft(view, draft)) {
    state.SkipWithError("the draft did not reach the field");
    return;
  }
  for (auto _ : state) {
    type(view.window(), Qt::Key_A, QStringLiteral("a"));
    if (!spinUntil([&] { return holds(draft.size() + 1); })) {
      state.SkipWithError("the key never reached the chat");
      return;
    }
    type(view.window(), Qt::Key_Backspace, QString());
    if (!spinUntil([&] { return holds(draft.size()); })) {
      state.SkipWithError("the Backspace never reached the chat");
      return;
    }
  }
  state.counters["characters"] = static_cast<double>(draft.size());
}
BENCHMARK(BM_ComposerKeyThroughChat)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond)->UseRealTime();

const char* kPlain = R"(
import QtQuick
Item {
  width: 640; height: 480
  TextEdit { objectName: "plain"; wrapMode: TextEdit.Wrap; textFormat: TextEdit.PlainText }
}
)";

void BM_PlainTextEditKey(benchmark::State& state) {
  const QString draft = draftOf(static_cast<int>(state.range(0)));
  QmlView view;
  if (!view.loadText(kPlain)) {
    state.SkipWithError(view.errors().toStdString().c_str());
    return;
  }
  NoFrames noFrames;
  view.window()->installEventFilter(&noFrames);
  auto* edit = findItem(view.root(), QStringLiteral("plain"));
  if (edit == nullptr || !platform::uitest::activate(view.window())) {
    state.SkipWithError("the text edit did not come up");
    return;
  }
  // The composer's field in the same window: 640 wide less the bar's insets, in its font.
  edit->setWidth(640 - 24 - 8 - 16);
  edit->setProperty("font", composerFont(1.0));
  edit->setProperty("text", draft);
  edit->forceActiveFocus();
  edit->setProperty("cursorPosition", static_cast<int>(draft.size()));
  QCoreApplication::processEvents();
  for (auto _ : state) {
    type(view.window(), Qt::Key_A, QStringLiteral("a"));
    type(view.window(), Qt::Key_Backspace, QString());
  }
  if (edit->property("length").toInt() != draft.size()) state.SkipWithError("the keys did not reach the text edit");
  state.counters["characters"] = static_cast<double>(draft.size());
}
BENCHMARK(BM_PlainTextEditKey)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace vorla::app::composer_typing_bench

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication application(argc, argv);
  platform::installQtMainDispatcher(application);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  platform::Dispatchers::setMain(nullptr);
  return 0;
}
