// 300 streamed states of a 2,000-message conversation (the settled rows shared between states,
// the growing reply after them, as the shared chat view model streams them), each applied and
// counted (each run checks its 300 notices), every notice read by a listener that converts three
// fields (conversationId, isResponding, conversationName) to QML values:
// - the chat screen's view model through its apply path (the focus rules, the change test, the
//   assignment and its notices), the listener reading uiState() as C++ listeners do;
// - the same, the listener reading as a QML binding does: the uiState property through the
//   meta-object, then each field through the value's meta-object (what QML's bindings add);
// - the baseline: a plain QObject that stores each state and emits one signal, the listener
//   reading the three fields from the struct it stores.
// The states are made untimed, once.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

#include "app/chat/bench/chat_bench_support.hpp"
#include "app/chat/chat_view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace {

using vorla::app::chat::ChatViewModel;
using vorla::app::chat::bench::AppliedChat;
using vorla::app::chat::bench::settledMessages;
using vorla::model::ChatMessage;
using vorla::sharedviewmodel::ChatUiState;
using vorla::sharedviewmodel::ShownMessages;

constexpr int kMessages = 2000;
constexpr int kUpdates = 300;

// The conversation's states, its last reply one word longer in each.
const std::vector<ChatUiState>& streamedStates() {
  static const auto* const states = [] {
    const platform::SharedVector<ChatMessage> head(settledMessages(kMessages - 1));
    ChatMessage reply;
    reply.id = "m" + std::to_string(kMessages - 1);
    reply.senderName = "Vorla";
    auto* out = new std::vector<ChatUiState>();
    out->reserve(kUpdates);
    ChatUiState state;
    state.editRest().conversationId = "c1";
    state.editRest().conversationName = "A long conversation";
    state.editRest().isResponding = true;
    for (int update = 0; update < kUpdates; ++update) {
      reply.text += " word" + std::to_string(update);
      reply.isStreaming = update < kUpdates - 1;
      state.editRest().isResponding = reply.isStreaming;
      state.editRest().messages =
          ShownMessages(head, platform::SharedVector<ChatMessage>(std::vector<ChatMessage>{reply}));
      out->push_back(state);
    }
    return out;
  }();
  return *states;
}

class PlainState : public QObject {
  Q_OBJECT

 public:
  const ChatUiState& state() const { return state_; }
  void store(const ChatUiState& state) {
    state_ = state;
    Q_EMIT changed();
  }

 Q_SIGNALS:
  void changed();

 private:
  ChatUiState state_;
};

// What the listeners read at each notice.
struct Read {
  int notices = 0;
  int responding = 0;
  qsizetype characters = 0;

  void of(const ChatUiState& shown) {
    ++notices;
    const QVariant id =
        shown.rest().conversationId ? QVariant(QString::fromStdString(*shown.rest().conversationId)) : QVariant();
    characters += id.toString().size();
    responding += QVariant(shown.rest().isResponding).toBool() ? 1 : 0;
    characters += QVariant(QString::fromStdString(shown.rest().conversationName)).toString().size();
  }
};

void check(benchmark::State& state, const Read& read) {
  if (read.notices != kUpdates * static_cast<int>(state.iterations())) {
    state.SkipWithError("a state was not delivered as one notice");
  }
  benchmark::DoNotOptimize(read.responding);
  benchmark::DoNotOptimize(read.characters);
}

void ChatViewModelApplied(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  const auto& states = streamedStates();
  platform::MutableStateStream<ChatUiState> initial{ChatUiState{}};
  AppliedChat chat(initial);
  Read read;
  QObject::connect(&chat, &ChatViewModel::uiStateChanged, [&] { read.of(chat.uiState()); });
  for (auto _ : state) {
    for (const auto& next : states) chat.apply(next);
  }
  check(state, read);
}
BENCHMARK(ChatViewModelApplied)->Unit(benchmark::kMillisecond);

void ChatViewModelReadAsQml(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  const auto& states = streamedStates();
  platform::MutableStateStream<ChatUiState> initial{ChatUiState{}};
  AppliedChat chat(initial);
  Read read;
  const QMetaObject* model = chat.metaObject();
  const QMetaProperty uiState = model->property(model->indexOfProperty("uiState"));
  const QMetaObject* value = QMetaType::fromType<vorla::app::chat::ChatUiStateValue>().metaObject();
  const QMetaProperty conversationId = value->property(value->indexOfProperty("conversationId"));
  const QMetaProperty isResponding = value->property(value->indexOfProperty("isResponding"));
  const QMetaProperty conversationName = value->property(value->indexOfProperty("conversationName"));
  QObject::connect(&chat, &ChatViewModel::uiStateChanged, [&] {
    ++read.notices;
    const QVariant shown = uiState.read(&chat);
    read.characters += conversationId.readOnGadget(shown.constData()).toString().size();
    read.responding += isResponding.readOnGadget(shown.constData()).toBool() ? 1 : 0;
    read.characters += conversationName.readOnGadget(shown.constData()).toString().size();
  });
  for (auto _ : state) {
    for (const auto& next : states) chat.apply(next);
  }
  check(state, read);
}
BENCHMARK(ChatViewModelReadAsQml)->Unit(benchmark::kMillisecond);

void PlainQObjectStored(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  const auto& states = streamedStates();
  PlainState plain;
  Read read;
  QObject::connect(&plain, &PlainState::changed, [&] { read.of(plain.state()); });
  for (auto _ : state) {
    for (const auto& next : states) plain.store(next);
  }
  check(state, read);
}
BENCHMARK(PlainQObjectStored)->Unit(benchmark::kMillisecond);

}  // namespace

#include "chat_view_model_bench.moc"
