// One listing pass of the shared space watcher over two spaces of 2,000 conversations each, one
// of them advanced by another device and 64 own labels writes noted before the pass, with the
// listing answered from memory; against the plainest form of the same comparison: the two
// merged views built as std::map from the same listing and shown revisions, the 64 writes
// applied to the known view, and compared with ==.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shared/space/shared_space_watcher.hpp"

namespace vorla::space::watched_revisions_bench_test {
namespace {

using Revisions = SharedSpaceWatcher::Revisions;

constexpr const char* kAccount = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr int kConversations = 2000;
constexpr int kWrites = 64;

std::string conversationId(int space, int n) { return fmt::format("c{:07x}-0000-4000-8000-{:012x}", space, n); }

// What the backend lists and what the list shows: every conversation at root 5 with labels n;
// in the listing the first conversation of the first space is at root 6 (another device), and
// the first 64 conversations of the second space carry the labels the device wrote (n + 1).
struct Spaces {
  Spaces() {
    for (int space = 0; space < 2; ++space) {
      const std::string spaceId = fmt::format("5{:07x}-0000-4000-8000-000000000000", space);
      spaceIds.push_back(spaceId);
      Revisions listed;
      KnownRevisions shown;
      for (int n = 0; n < kConversations; ++n) {
        const std::string id = conversationId(space, n);
        ConversationRevisions known{5, n};
        shown.put(id, known);
        if (space == 0 && n == 0) known.root = 6;
        if (space == 1 && n < kWrites) {
          known.labels = n + 1;
          writes.push_back(OwnWrite{OwnLabelsWrite{spaceId, id, n, n + 1}});
        }
        listed.put(id, known);
      }
      listing.push_back(std::move(listed));
      watched.shown.put(spaceId, std::move(shown));
    }
    watched.accountId = kAccount;
  }

  std::vector<std::string> spaceIds;
  std::vector<Revisions> listing;
  WatchedSpace watched;
  std::vector<OwnWrite> writes;
};

const Spaces& spaces() {
  static const Spaces made;
  return made;
}

void BM_ListAndRefresh(benchmark::State& state) {
  const Spaces& s = spaces();
  std::int64_t changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh watcher each pass: no last listing, the 64 writes noted before the pass.
    auto watcher = std::make_unique<SharedSpaceWatcher>(SharedSpaceWatcher::Collaborators{
        .target = [] { return std::optional<WatchedSpace>(); },
        .directory =
            [&s](const std::string&, const std::string& spaceId) {
              return spaceId == s.spaceIds[0] ? s.listing[0] : s.listing[1];
            },
        .onConversationChanged = [&changed](const std::string&, std::int64_t) { ++changed; },
        .onSpaceChanged = [](const SharedSpaceWatcher::Listing& listing) { benchmark::DoNotOptimize(listing); },
        .scope = platform::Scope::create(),
        // No feed: the watcher polls, as the pass measures.
        .onFailure = [](std::exception_ptr) {},
        .onAuthority = [](const AuthorityEvent&) {},
        .onCommit = [](const std::string&, const std::string&) {},
        .intervalMs = SharedSpaceWatcher::INTERVAL_MS,
        .maxBackoffMs = SharedSpaceWatcher::MAX_BACKOFF_MS});
    for (const OwnWrite& write : s.writes) watcher->noteOwnWrite(kAccount, write);
    state.ResumeTiming();
    watcher->listAndRefresh(s.watched, std::nullopt);
    state.PauseTiming();
    watcher.reset();
    state.ResumeTiming();
  }
  if (changed != static_cast<std::int64_t>(state.iterations())) state.SkipWithError("the change was not reported");
}
BENCHMARK(BM_ListAndRefresh)->Unit(benchmark::kMicrosecond);

// The same two merged views as plain maps, the writes applied to the known one, compared once.
void BM_PlainMapsCompared(benchmark::State& state) {
  const Spaces& s = spaces();
  std::int64_t differ = 0;
  for (auto _ : state) {
    std::map<std::string, ConversationRevisions> current;
    std::map<std::string, ConversationRevisions> previous;
    for (std::size_t i = 0; i < s.spaceIds.size(); ++i) {
      for (const auto& [id, revisions] : s.listing[i]) current.emplace(id, revisions);
      for (const auto& [id, revisions] : *s.watched.shown.find(s.spaceIds[i])) {
        if (revisions) previous.emplace(id, *revisions);
      }
    }
    for (const OwnWrite& write : s.writes) {
      const auto& labels = std::get<OwnLabelsWrite>(write.value);
      auto it = previous.find(labels.conversationId);
      if (it != previous.end() && it->second.labels == labels.before) it->second.labels = labels.after;
    }
    if (!(current == previous)) ++differ;
    benchmark::DoNotOptimize(current);
    benchmark::DoNotOptimize(previous);
  }
  if (differ != static_cast<std::int64_t>(state.iterations())) state.SkipWithError("the views compared equal");
}
BENCHMARK(BM_PlainMapsCompared)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorla::space::watched_revisions_bench_test
