// Chat-list items and chat search over 5,000 conversations: every row mapped to an item with
// activity inputs; one changed row through the façade's items; ranking 5,000 conversations
// against 2,000 message matches; each against a plain std::stable_sort of the same 5,000 rows.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "platform/async/scope.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/chat/search/chat_search_repo.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/space/space_conversation_entry.hpp"

namespace vorla::chat {
namespace {

constexpr int kCount = 5000;
constexpr std::int64_t kBase = 1'767'225'600'000;

std::vector<model::dto::ConversationListRow> manyRows() {
  std::vector<model::dto::ConversationListRow> rows;
  for (int i = 0; i < kCount; ++i) {
    model::dto::ConversationListRow r;
    r.id = "c" + std::to_string(i);
    r.name = (i % 10 == 0 ? "**Tea** plans " : "Conversation ") + std::to_string(i);
    r.createdAt = "2026-01-01T00:00:00Z";
    r.lastActivityAt = space::isoTextOf(kBase + static_cast<std::int64_t>(i % 997) * 60'000);
    r.revision = i % 5;
    if (i % 7 == 0) r.turnState = model::ThreadTurnState::ENDED;
    rows.push_back(std::move(r));
  }
  return rows;
}

ActivityInputs manyInputs() {
  ActivityInputs inputs;
  ConversationReadDoc read;
  for (int i = 0; i < kCount; i += 3) {
    inputs.agentOrigins["c" + std::to_string(i)] = "link";
    read.seen.put("c" + std::to_string(i), 2);
  }
  inputs.replying = {"c1", "c2"};
  inputs.undelivered = {"c3"};
  inputs.read = read;
  return inputs;
}

void BM_RowsToItems(benchmark::State& state) {
  auto rows = manyRows();
  auto inputs = manyInputs();
  for (auto _ : state) benchmark::DoNotOptimize(chatListItems(rows, inputs));
}
BENCHMARK(BM_RowsToItems)->Unit(benchmark::kMicrosecond);

struct RowsOnly final : IConversationListRepo {
  platform::MutableStateStream<std::vector<Row>> rows{manyRows()};
  platform::MutableStateStream<bool> syncing{false};
  platform::StateStream<std::vector<Row>> conversations() const override { return rows.asStateStream(); }
  platform::StateStream<bool> isSyncing() const override { return syncing.asStateStream(); }
  std::string createConversation(bool, const std::optional<std::string>&) override { return ""; }
  void deleteConversation(const std::string&) override {}
  std::vector<Row> fetchConversations() override { return {}; }
  void finalizeExpiredDeletes() override {}
  platform::Flow<std::vector<Row>> observeConversationPage(std::int32_t) const override { return rows.asFlow(); }
  void renameConversation(const std::string&, const std::string&) override {}
  void setConversationPinned(const std::string&, bool) override {}
  void titleRegenerated(const std::string&, const std::string&) override {}
  void undoDeleteConversation(const std::string&) override {}
};

void BM_ChangedRowThroughConversations(benchmark::State& state) {
  auto list = std::make_shared<RowsOnly>();
  auto scope = platform::Scope::create();
  platform::MutableStateStream<std::map<std::string, std::string>> origins{manyInputs().agentOrigins};
  platform::MutableStateStream<std::set<std::string>> ids{{}};
  platform::MutableStateStream<std::optional<ConversationReadDoc>> read{manyInputs().read};
  platform::MutableStateStream<bool> online{true};
  ConversationRepo repo(list, scope, origins.asStateStream(), ids.asFlow(), ids.asFlow(), read.asFlow(),
                        online.asStateStream());
  repo.conversations().waitUntil([](const auto& items) { return items.size() == kCount; });
  auto rows = list->rows.value();
  int n = 0;
  for (auto _ : state) {
    auto name = "renamed " + std::to_string(++n);
    rows[n % kCount].name = name;
    list->rows.set(rows);
    repo.conversations().waitUntil([&](const auto& items) { return items[n % kCount].name == name; });
  }
  scope.cancel();
  scope.join();
}
BENCHMARK(BM_ChangedRowThroughConversations)->Unit(benchmark::kMicrosecond);

void BM_RankSearchResults(benchmark::State& state) {
  auto items = chatListItems(manyRows(), ActivityInputs{});
  std::vector<ChatTextMatch> matches;
  for (int i = 0; i < 2000; ++i) {
    matches.push_back(ChatTextMatch{"m" + std::to_string(i), "c" + std::to_string((i * 7) % kCount), "agent",
                                    kBase + i,
                                    "Some **reply** about tea and [a link](https://example.com) number " +
                                        std::to_string(i)});
  }
  const std::vector<std::string> terms = {"tea"};
  for (auto _ : state) benchmark::DoNotOptimize(ChatSearchRepo::rankSearchResults(items, matches, terms));
}
BENCHMARK(BM_RankSearchResults)->Unit(benchmark::kMicrosecond);

void BM_StdStableSortSameRows(benchmark::State& state) {
  auto source = manyRows();
  for (auto _ : state) {
    auto rows = source;
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.lastActivityAt > b.lastActivityAt;
    });
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_StdStableSortSameRows)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorla::chat
