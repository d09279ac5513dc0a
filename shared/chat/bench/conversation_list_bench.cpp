// The conversation list of 5,000 conversations:
// - building its sorted rows from a snapshot, against a plain std::stable_sort of the same
//   5,000 rows on keys computed beforehand (the cost floor of sorting them at all);
// - one piece of runner news (a conversation's newer activity) through the repository until
//   `conversations` shows it, against the plainest form of the same change: the one row's
//   activity set in a sorted std::vector, the row erased and inserted again at its new place
//   (found by binary search), every change applied and checked.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/model/presentation/timestamps.hpp"
#include "shared/space/space_conversation_entry.hpp"

namespace vorla::chat::conversation_list_bench_test {
namespace {

constexpr int kCount = 5000;
const space::ConversationHistoryAccess kAccess{"acc", "space", std::nullopt};

// The result is the same on each call, which lets the benchmarks below rebuild the list to learn
// the ids the backend serves.
std::vector<space::SpaceConversationEntry> manyEntries() {
  std::vector<space::SpaceConversationEntry> out;
  for (int i = 0; i < kCount; ++i) {
    space::SpaceConversationEntry e;
    // 7919 and 5,000 share no factor, so the ids are a permutation without duplicates: entry 1 is
    // "c2919". The list therefore does not start out in id order.
    e.row.id = "c" + std::to_string((i * 7919) % kCount);
    e.row.name = "Conversation " + std::to_string(i);
    e.row.createdAt = "2026-01-01T00:00:00Z";
    // Times repeat every 997 entries, so sorting also has to settle ties by id.
    e.row.lastActivityAt = space::isoTextOf(1'767'225'600'000 + static_cast<std::int64_t>(i % 997) * 60'000);
    // Pins 5,000 / 250 = 20 conversations, the number that the index 20 in the checks below
    // depends on.
    if (i % 250 == 0) e.row.pinnedAt = space::isoTextOf(1'767'225'600'000 + i);
    e.spaceId = "space";
    e.recordRevision = 1;
    out.push_back(std::move(e));
  }
  return out;
}

// Serves the full list and nothing else: lookups come back empty, creating and deleting throw, and
// the other edits do nothing.
struct ListedBackend final : space::ISpaceConversations {
  space::ConversationHistoryAccess access() override { return kAccess; }
  space::SpaceConversationDirectory list() override { return {kAccess, manyEntries(), false}; }
  std::vector<space::SpaceConversationEntry> entries(const space::ConversationHistoryAccess&, const std::string&,
                                                     const std::vector<std::string>&) override {
    return {};
  }
  std::map<std::string, space::RevisedLabels> labels(const space::ConversationHistoryAccess&, const std::string&,
                                                     const std::vector<std::string>&) override {
    return {};
  }
  std::pair<space::ConversationHistoryAccess, space::SpaceConversationEntry> create(
      bool, std::int64_t, const std::string&, const std::optional<space::ConversationHistoryAccess>&) override {
    throw platform::UnsupportedOperationError();
  }
  space::ConversationDeleteReceipt deleteConversation(const std::string&) override {
    throw platform::UnsupportedOperationError();
  }
  void finalizeExpired(const space::ConversationHistoryAccess&) override {}
  void pin(const space::ConversationHistoryAccess&, const space::SpaceConversationEntry&,
           std::optional<std::int64_t>) override {}
  void rename(const space::ConversationHistoryAccess&, const space::SpaceConversationEntry&,
              const std::string&) override {}
  void undo(const space::ConversationDeleteReceipt&) override {}
};

void BM_ListRowsFromSnapshot(benchmark::State& state) {
  ConversationListRepo::Projection snapshot{nullptr};
  snapshot.entries = manyEntries();
  // `rows` is called on the same snapshot each pass, so building the entries is not timed.
  for (auto _ : state) benchmark::DoNotOptimize(ConversationListRepo::rows(snapshot));
}
BENCHMARK(BM_ListRowsFromSnapshot)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_RunnerNewsToNewRows(benchmark::State& state) {
  platform::MutableStateStream<OwnerPtr> live{std::make_shared<const model::AccountAccessState>(
      model::account_access::SpaceReady{"acc", "key", "space"})};
  platform::MutableStateStream<OwnerPtr> kept{nullptr};
  auto scope = platform::Scope::create();
  ConversationListRepo repo(ConversationListRepo::Collaborators{
      .backend = std::make_shared<ListedBackend>(),
      .owner = live.asStateStream(),
      .scope = scope,
      // No `onRefreshFailure`, `nowMillis`, `cache`, `history`, `onCacheFailure` nor `awaitUnlock`: the pass measures
      // the list alone.
      .keptOwner = kept.asStateStream(),
  });
  // The initial listing must be through before timing starts, and the updates below need its rows.
  repo.conversations().waitUntil([](const auto& rows) { return rows.size() == kCount; });
  auto owner = live.value();
  std::vector<std::string> unpinned;
  for (const auto& e : manyEntries()) {
    // Pinned rows are left out because new activity would not bring them to index 20, and the wait
    // below would not end.
    if (!e.row.pinnedAt) unpinned.push_back(e.row.id);
  }
  // Later than any listed activity, the latest being 1,767,285,360,000 (996 minutes after the
  // first). Adding one each pass makes every update the newest so far.
  std::int64_t at = 1'800'000'000'000;
  int n = 0;
  for (auto _ : state) {
    const std::string& id = unpinned[n++ % unpinned.size()];
    const std::string text = space::isoTextOf(++at);
    repo.conversationUpdated(owner, id, at, std::nullopt, std::nullopt);
    // The newest activity leads the unpinned rows, after the 20 pinned ones.
    repo.conversations().waitUntil([&](const auto& rows) { return rows[20].lastActivityAt == text; });
  }
  // The scope's work is stopped and waited for while the streams and the repository still exist.
  scope.cancel();
  scope.join();
}
BENCHMARK(BM_RunnerNewsToNewRows)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_StdStableSortPrecomputedKeys(benchmark::State& state) {
  struct Keyed {
    std::int64_t pinned;
    std::int64_t activity;
    model::dto::ConversationListRow row;
  };
  std::vector<Keyed> source;
  for (const auto& e : manyEntries()) {
    // An unpinned row gets the smallest possible key, so in descending order it falls behind every
    // pinned one. Parsing here keeps it out of the timed sort.
    source.push_back({e.row.pinnedAt ? model::parseTimestampMillis(*e.row.pinnedAt)
                                     : std::numeric_limits<std::int64_t>::min(),
                      model::parseTimestampMillis(e.row.lastActivityAt), e.row});
  }
  for (auto _ : state) {
    // Sorting must start from the unsorted source each time, so the copy is timed along with it.
    auto rows = source;
    std::stable_sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
      if (a.pinned != b.pinned) return a.pinned > b.pinned;
      if (a.activity != b.activity) return a.activity > b.activity;
      // Ids break the remaining ties, in ascending order, which makes the result independent of
      // the input order.
      return platform::compareUtf16(a.row.id, b.row.id) < 0;
    });
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_StdStableSortPrecomputedKeys)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_StdVectorResortOneRow(benchmark::State& state) {
  struct Keyed {
    std::int64_t pinned;
    std::int64_t activity;
    model::dto::ConversationListRow row;
  };
  // One ordering serves both the first sort and the later search; with two different ones the
  // binary search would not find the right place.
  auto before = [](const Keyed& a, const Keyed& b) {
    if (a.pinned != b.pinned) return a.pinned > b.pinned;
    if (a.activity != b.activity) return a.activity > b.activity;
    return platform::compareUtf16(a.row.id, b.row.id) < 0;
  };
  std::vector<Keyed> rows;
  std::vector<std::string> unpinned;
  for (const auto& e : manyEntries()) {
    rows.push_back({e.row.pinnedAt ? model::parseTimestampMillis(*e.row.pinnedAt)
                                   : std::numeric_limits<std::int64_t>::min(),
                    model::parseTimestampMillis(e.row.lastActivityAt), e.row});
    if (!e.row.pinnedAt) unpinned.push_back(e.row.id);
  }
  std::stable_sort(rows.begin(), rows.end(), before);
  std::int64_t at = 1'800'000'000'000;
  int n = 0;
  for (auto _ : state) {
    const std::string& id = unpinned[n++ % unpinned.size()];
    // The id was collected from these same rows, so the search finds it. It is a linear scan, and
    // part of the measured time.
    auto found = std::find_if(rows.begin(), rows.end(), [&](const Keyed& k) { return k.row.id == id; });
    // The row must be moved out before the erase, which shifts later elements over its place and
    // invalidates `found`.
    Keyed moved = std::move(*found);
    rows.erase(found);
    // The sort key and the row's text are changed together so that they keep naming the same
    // instant.
    moved.activity = ++at;
    moved.row.lastActivityAt = space::isoTextOf(at);
    // The rest is still sorted after the erase, as `upper_bound` requires. `std::move` is just a
    // cast here, so the search reads `moved` intact before `insert` takes its contents.
    rows.insert(std::upper_bound(rows.begin(), rows.end(), moved, before), std::move(moved));
    // Pinned rows fill 0 to 19, so the newest unpinned row must stand at 20.
    if (rows[20].activity != at) state.SkipWithError("the row is not in its place");
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_StdVectorResortOneRow)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace vorla::chat::conversation_list_bench_test
