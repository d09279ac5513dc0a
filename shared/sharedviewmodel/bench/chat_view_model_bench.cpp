// A reply streaming into a long conversation, one display state at a time: each state grows the
// streaming reply by one word and is waited for until the chat screen state shows it, so every
// state is delivered and counted (none is conflated away). Run over conversations of 1,000 and
// 4,000 messages: the cost per update should not follow the length. The baselines do the same
// work the plainest way: a worker thread takes each stream state from a mutex-guarded slot,
// makes the preview row from it and puts it at the end of the conversation's messages, and the
// producer waits on a condition variable until the worker has applied it. The messages are a
// std::vector, or a plain QAbstractListModel over one that converts the changed row alone to
// its QML value and emits one dataChanged for it (every one counted).

#include <benchmark/benchmark.h>

#include <QAbstractListModel>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/qt/to_qml.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/model/stream_state.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_composer_stand_ins.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"
#include "shared/sharedviewmodel/tests/signed_in_auth.hpp"

namespace vorla::sharedviewmodel::chat_view_model_bench_test {
namespace {

constexpr int kWords = 200;

std::vector<model::ChatMessage> conversationRows(int count) {
  std::vector<model::ChatMessage> rows;
  for (int i = 0; i < count; ++i) {
    model::ChatMessage row;
    row.id = "m" + std::to_string(i);
    row.text = "Row " + std::to_string(i) + " of a conversation long enough to scroll through.";
    row.timestamp = i + 1;
    row.senderName = i % 2 == 0 ? "You" : "Vorla";
    rows.push_back(std::move(row));
  }
  return rows;
}

void assembledViewModel(benchmark::State& state) {
  auto chatRepo = std::make_shared<testing::FakeChatRepo>();
  auto catalogue = std::make_shared<inference::ChoiceCatalogue>();
  auto settings = std::make_shared<services::ThinkingSettings>();
  model::ToastManager toasts;
  auto flowScope = platform::Scope::create();
  ChatSharedViewModel::Collaborators k;
  k.chatRepo = chatRepo;
  k.conversationRepo = std::make_shared<testing::FakeConversationRepo>();
  k.chatFlowCoordinator = std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope);
  k.modelRepo = catalogue;
  k.settingsRepo = settings;
  k.authRepo = std::make_shared<sharedviewmodel::testing::SignedIn>();
  k.analytics = std::make_shared<lumar::NoOpAnalyticsService>();
  k.openFamilyHost = [] {};
  k.scope = platform::Scope::create();
  k.toasts = &toasts;
  auto viewModel = std::make_unique<ChatSharedViewModel>(std::move(k));
  viewModel->shownChat()->state.update([](ChatUiState s) {
    s.editRest().conversationId = "c";
    return s;
  });
  viewModel->setDisplayedConversationId("c");

  chat::ChatDisplayState display;
  display.conversationId = "c";
  display.messages = conversationRows(static_cast<int>(state.range(0)));
  model::StreamState stream;
  stream.conversationId = "c";
  stream.replyId = "r";
  int run = 0;
  for (auto _ : state) {
    // Each run's text is its own, so a value of one run never stands for one of the next.
    std::string text = "Run " + std::to_string(++run) + ":";
    for (int word = 0; word < kWords; ++word) {
      text += " word";
      stream.aggregateText = text;
      display.streamState = stream;
      chatRepo->display.set(display);
      platform::withTimeout(std::chrono::seconds(60), [&] {
        viewModel->uiState().waitUntil(
            [&](const ChatUiState& s) { return !s.rest().messages.empty() && s.rest().messages.back().text == text; });
      });
    }
  }
  state.SetItemsProcessed(state.iterations() * kWords);
  viewModel.reset();
  flowScope.cancel();
  flowScope.join();
}
BENCHMARK(assembledViewModel)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain rows the baselines keep: a std::vector of the conversation's messages.
struct PlainVector {
  std::vector<model::ChatMessage> rows;
  void show(model::ChatMessage preview) {
    if (!rows.empty() && rows.back().id == preview.id) {
      rows.back() = std::move(preview);
    } else {
      rows.push_back(std::move(preview));
    }
  }
  const model::ChatMessage& last() const { return rows.back(); }
  bool delivered(int) const { return true; }
};

// A plain QAbstractListModel over a std::vector of the conversation's messages, each row's QML
// value converted once: a changed last row is converted again alone and signalled by one
// dataChanged, which is counted.
class PlainListModel final : public QAbstractListModel {
 public:
  explicit PlainListModel(std::vector<model::ChatMessage> rows) : rows_(std::move(rows)) {
    for (const auto& row : rows_) values_.push_back(platform::toQml(row));
    QObject::connect(this, &QAbstractItemModel::dataChanged, [this] { ++changes_; });
  }
  int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(rows_.size()); }
  QVariant data(const QModelIndex& index, int) const override { return values_[static_cast<std::size_t>(index.row())]; }
  void show(model::ChatMessage preview) {
    if (!rows_.empty() && rows_.back().id == preview.id) {
      rows_.back() = std::move(preview);
      values_.back() = platform::toQml(rows_.back());
      const QModelIndex at = index(rowCount() - 1);
      Q_EMIT dataChanged(at, at);
      return;
    }
    beginInsertRows(QModelIndex(), rowCount(), rowCount());
    rows_.push_back(std::move(preview));
    values_.push_back(platform::toQml(rows_.back()));
    endInsertRows();
  }
  const model::ChatMessage& last() const { return rows_.back(); }
  // Every update after the first (which inserts the preview) was one dataChanged.
  bool delivered(int updates) const { return changes_ == updates - 1; }

 private:
  std::vector<model::ChatMessage> rows_;
  std::vector<QVariant> values_;
  int changes_ = 0;
};

// A worker thread takes each stream state from a mutex-guarded slot, makes the preview row from
// it and shows it in `Rows`; the producer waits on a condition variable until the worker has.
template <class Rows>
void plainWorker(benchmark::State& state, Rows& shownRows) {
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<model::StreamState> pending;
  std::string shown;
  bool done = false;
  std::thread worker([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return pending || done; });
      if (done) return;
      model::StreamState next = std::move(*pending);
      pending.reset();
      lock.unlock();
      shownRows.show(model::toPreviewChatMessage(next, ReplyFollower::AGENT_NAME));
      lock.lock();
      shown = shownRows.last().text;
      wake.notify_all();
    }
  });
  model::StreamState stream;
  stream.conversationId = "c";
  stream.replyId = "r";
  int run = 0;
  for (auto _ : state) {
    std::string text = "Run " + std::to_string(++run) + ":";
    for (int word = 0; word < kWords; ++word) {
      text += " word";
      stream.aggregateText = text;
      std::unique_lock lock(mutex);
      pending = stream;
      wake.notify_all();
      wake.wait(lock, [&] { return shown == text; });
    }
  }
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  wake.notify_all();
  worker.join();
  if (!shownRows.delivered(static_cast<int>(state.iterations()) * kWords)) state.SkipWithError("an update went unsignalled");
  state.SetItemsProcessed(state.iterations() * kWords);
}

void plainWorkerVector(benchmark::State& state) {
  PlainVector rows{conversationRows(static_cast<int>(state.range(0)))};
  plainWorker(state, rows);
}
BENCHMARK(plainWorkerVector)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void plainWorkerListModel(benchmark::State& state) {
  PlainListModel rows(conversationRows(static_cast<int>(state.range(0))));
  plainWorker(state, rows);
}
BENCHMARK(plainWorkerListModel)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_view_model_bench_test
