// 200 characters typed into a 2,000-message conversation: 200 states, the draft one character
// longer in each (all but the draft shared between states), each applied through the chat screen's
// view model to a composer bar model, which recomputes its slot, its blocker and the input bar's
// inputs; a listener reads what the bar's bindings read (the slot, the draft, the placeholder,
// the send gate) at each notice. The baseline writes the same state's draft into one plain
// QString property and announces it; ChatViewModelTypedAlone shows the chat screen's view model's
// own share of the bar's path. The states are made untimed, once.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <string>
#include <vector>

#include "app/chat/bench/chat_bench_support.hpp"
#include "app/chat/chat_view_model.hpp"
#include "app/composer/bar/chat_composer_bar_model.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/di/container.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace {

using vorla::app::ChatComposerBarModel;
using vorla::app::chat::ChatViewModel;
using vorla::app::chat::bench::AppliedChat;
using vorla::app::chat::bench::settledMessages;
using vorla::model::ChatMessage;
using vorla::sharedviewmodel::ChatUiState;
using vorla::sharedviewmodel::ShownMessages;

constexpr int kMessages = 2000;
constexpr int kTyped = 200;

const std::vector<ChatUiState>& typedStates() {
  static const auto* const states = [] {
    const ShownMessages messages(platform::SharedVector<ChatMessage>(settledMessages(kMessages)), {});
    auto* out = new std::vector<ChatUiState>();
    out->reserve(kTyped);
    ChatUiState state;
    state.editRest().conversationId = "c1";
    state.editRest().messages = messages;
    for (int typed = 0; typed < kTyped; ++typed) {
      state.inputText += static_cast<char>('a' + typed % 26);
      state.inputCursor = typed + 1;
      out->push_back(state);
    }
    return out;
  }();
  return *states;
}

class PlainDraft : public QObject {
  Q_OBJECT

 public:
  QString text() const { return text_; }
  void store(const ChatUiState& state) {
    text_ = QString::fromStdString(state.inputText);
    Q_EMIT changed();
  }

 Q_SIGNALS:
  void changed();

 private:
  QString text_;
};

void check(benchmark::State& state, int notices, qsizetype characters) {
  if (notices < kTyped * static_cast<int>(state.iterations())) state.SkipWithError("a typed state was not announced");
  benchmark::DoNotOptimize(characters);
}

// The bar's own view models find no shared view models here: the slot is the input bar's.
void startEmptyContainer() {
  platform::Container::resetGlobalForTesting();
  platform::Container::startGlobal({platform::Module::create()});
}

void ComposerBarTyped(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  startEmptyContainer();
  const auto& states = typedStates();
  platform::MutableStateStream<ChatUiState> initial{ChatUiState{}};
  AppliedChat chat(initial);
  ChatComposerBarModel bar;
  bar.setViewModel(&chat);
  int notices = 0;
  qsizetype characters = 0;
  // What the field reads on each keystroke, and what the rest of the bar reads when it changes.
  QObject::connect(&bar, &ChatComposerBarModel::inputChanged, [&] {
    ++notices;
    characters += bar.inputText().size() + bar.inputCursor();
  });
  QObject::connect(&bar, &ChatComposerBarModel::composerChanged, [&] {
    characters += bar.slot().size() + bar.placeholder().size() + (bar.isSendDisabled() ? 1 : 0);
  });
  for (auto _ : state) {
    chat.apply(ChatUiState{});
    for (const auto& next : states) chat.apply(next);
  }
  check(state, notices, characters);
}
BENCHMARK(ComposerBarTyped)->Unit(benchmark::kMillisecond);

// The chat screen's view model's own part of the path, without a bar: what the bar adds is the
// difference to ComposerBarTyped.
void ChatViewModelTypedAlone(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  const auto& states = typedStates();
  platform::MutableStateStream<ChatUiState> initial{ChatUiState{}};
  AppliedChat chat(initial);
  int notices = 0;
  qsizetype characters = 0;
  QObject::connect(&chat, &ChatViewModel::stateApplied, [&] {
    ++notices;
    characters += static_cast<qsizetype>(chat.uiState().inputText.size());
  });
  for (auto _ : state) {
    chat.apply(ChatUiState{});
    for (const auto& next : states) chat.apply(next);
  }
  check(state, notices, characters);
}
BENCHMARK(ChatViewModelTypedAlone)->Unit(benchmark::kMillisecond);

void PlainDraftStored(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  const auto& states = typedStates();
  PlainDraft plain;
  int notices = 0;
  qsizetype characters = 0;
  QObject::connect(&plain, &PlainDraft::changed, [&] {
    ++notices;
    characters += plain.text().size();
  });
  for (auto _ : state) {
    plain.store(ChatUiState{});
    for (const auto& next : states) plain.store(next);
  }
  check(state, notices, characters);
}
BENCHMARK(PlainDraftStored)->Unit(benchmark::kMillisecond);

}  // namespace

#include "composer_bar_bench.moc"
