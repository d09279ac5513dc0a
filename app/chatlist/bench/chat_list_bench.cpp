// 5,000 conversations of which one title changes, each change grouped into the list's sections
// and shown as one dataChanged:
// - ours: each new page, as the conversation repository hands it on (one shared list whose
//   unchanged conversations are the previous page's items, made outside the timing as the
//   repository makes it), through the shared chat list (its page
//   follower on the pool), delivered to ChatListViewModel on the main thread, grouped by
//   groupChatsByRecency and applied to its keyed row model;
// - the baseline: the same page grouped by groupChatsByRecency into a plain QAbstractListModel
//   over a std::vector<ChatListItem>, compared row by row by index, one dataChanged for the
//   changed row.
// CPU is the process's (every thread's), so work on the pool counts; the main thread sleeps
// until a delivery arrives instead of polling.

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "app/chatlist/chat_list_view_model.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/shared_vector.hpp"
#include "platform/qt/qt_main_dispatcher.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/model/presentation/chat_list_sections.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_repos.hpp"

namespace {

using vorla::model::ChatListItem;
constexpr int kChats = 5000;
constexpr std::size_t kChanged = kChats / 2;

std::vector<ChatListItem> page() {
  std::vector<ChatListItem> chats(kChats);
  for (int i = 0; i < kChats; ++i) {
    chats[i].id = "c" + std::to_string(i);
    chats[i].name = "Conversation " + std::to_string(i);
    chats[i].lastActivityAt = 1'700'000'000'000LL - static_cast<std::int64_t>(i) * 3'600'000;
    if (i < 10) chats[i].pinnedAt = i + 1;
  }
  return chats;
}

// Counts the dataChanged signals of `model`.
struct Delivered {
  explicit Delivered(QAbstractItemModel& model) {
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [this] { ++count; });
  }
  int count = 0;
};

void SharedAndViewModel(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  auto main = platform::installQtMainDispatcher(app);
  auto flowScope = platform::Scope::create();
  auto repo = std::make_shared<vorla::sharedviewmodel::testing::FakeConversationRepo>();
  auto chats = page();
  using Page = platform::SharedVector<ChatListItem>;
  // A new page is a new list: the stream passes each on without comparing rows.
  platform::MutableStateStream<Page> pages{Page(chats), [](const Page& a, const Page& b) { return a.sharesValuesWith(b); }};
  repo->onPage = [&pages](std::int32_t) { return pages.asFlow(); };
  vorla::model::ToastManager toasts;
  auto shared = std::make_shared<vorla::sharedviewmodel::ChatListSharedViewModel>(
      vorla::sharedviewmodel::ChatListSharedViewModel::Collaborators{
          .conversationRepo = repo,
          .chatRepo = std::make_shared<vorla::sharedviewmodel::testing::FakeChatRepo>(),
          .chatFlowCoordinator = std::make_shared<vorla::flowcoordinator::ChatFlowCoordinator>(std::nullopt, flowScope),
          .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
          // No `searchRepo`, `noteChats` nor `agentNames`: the pass measures the plain list.
          .scope = platform::Scope::create(platform::Job::Kind::Supervisor),
          .toasts = &toasts});
  shared->uiState().waitUntil([](const auto& s) { return s.chats.size() == kChats; });
  {
    vorla::app::ChatListViewModel viewModel(shared, nullptr);
    std::size_t sections = 0;
    QObject::connect(&viewModel, &vorla::app::ChatListViewModel::uiStateChanged,
                     [&] { sections = vorla::model::groupChatsByRecency(viewModel.uiState().chats).size(); });
    auto observation = viewModel.observe();
    Delivered delivered(viewModel.chatRows());
    int round = 0;
    for (auto _ : state) {
      const std::string title = "Renamed " + std::to_string(++round);
      chats[kChanged].name = title;
      state.PauseTiming();
      Page next = platform::sharingUnchanged(pages.value(), chats, [](const ChatListItem& c) { return c.id; });
      state.ResumeTiming();
      pages.set(std::move(next));
      while (viewModel.uiState().chats[kChanged].name != title) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    benchmark::DoNotOptimize(sections);
    if (delivered.count != round) state.SkipWithError("a change was not one dataChanged");
  }
  shared.reset();
  flowScope.cancel();
  flowScope.join();
  platform::Dispatchers::setMain(nullptr);
}
BENCHMARK(SharedAndViewModel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

class PlainChats final : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(chats_.size()); }
  QVariant data(const QModelIndex& index, int) const override {
    return QString::fromStdString(chats_[static_cast<std::size_t>(index.row())].name);
  }
  void set(const std::vector<ChatListItem>& chats) {
    if (chats.size() != chats_.size()) {
      beginResetModel();
      chats_ = chats;
      endResetModel();
      return;
    }
    for (std::size_t i = 0; i < chats.size(); ++i) {
      if (chats[i] == chats_[i]) continue;
      chats_[i] = chats[i];
      const QModelIndex at = index(static_cast<int>(i));
      Q_EMIT dataChanged(at, at);
    }
  }

 private:
  std::vector<ChatListItem> chats_;
};

void PlainListModel(benchmark::State& state) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  auto chats = page();
  PlainChats model;
  model.set(chats);
  Delivered delivered(model);
  int round = 0;
  for (auto _ : state) {
    chats[kChanged].name = "Renamed " + std::to_string(++round);
    auto sections = vorla::model::groupChatsByRecency(chats);
    benchmark::DoNotOptimize(sections);
    model.set(chats);
  }
  if (delivered.count != round) state.SkipWithError("a change was not one dataChanged");
}
BENCHMARK(PlainListModel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
