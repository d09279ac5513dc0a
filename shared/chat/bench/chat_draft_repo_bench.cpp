// One keystroke into a session of 50 long drafts, against assigning the same draft in a plain
// std::map (the cost floor of keeping drafts at all).
#include <benchmark/benchmark.h>

#include <map>

#include "platform/async/scope.hpp"
#include "shared/chat/chat_draft_repo.hpp"

namespace vorla::chat::chat_draft_repo_bench_test {
namespace {

const model::account_access::SpaceReady kOwner{"acc", "key", "space"};
constexpr std::size_t kDraftLength = 20'000;

// Supplies the 50 drafts of the session and drops writes, so the benchmark leaves out the cost of
// real storage. Draft 27 is filled with 'b', since 27 % 26 is 1.
struct NullStore : IChatDraftStore {
  std::optional<CachedDrafts> readDrafts(const model::account_access::SpaceReady&) override {
    ChatDraftMap drafts;
    for (int i = 0; i < 50; ++i) {
      drafts.put("conversation:" + std::to_string(i),
                 ChatDraft{std::string(kDraftLength, 'a' + i % 26), 0, {}, i});
    }
    return CachedDrafts{"acc", "space", drafts};
  }
  void writeDrafts(const model::account_access::SpaceReady&, const ChatDraftMap&) override {}
};

// Has 19,999 equal characters and one that varies, so two texts differ just at the very end: 0
// ends in 'a', 1 in 'b'.
std::string keystroke(std::int64_t n) {
  std::string text(kDraftLength - 1, 'k');
  text.push_back(static_cast<char>('a' + n % 26));
  return text;
}

void BM_RepoPutKeystroke(benchmark::State& state) {
  platform::MutableStateStream<account::AccountAccessStatePtr> access{
      std::make_shared<const model::AccountAccessState>(kOwner)};
  auto scope = platform::Scope::create();
  ChatDraftRepo repo(std::make_shared<NullStore>(), access.asStateStream(), platform::emptyFlow<ListedConversations>(),
                     scope, nullptr, std::chrono::hours(1));
  // Waits for the session to have its owner before timing starts.
  repo.owner().waitUntil([](const auto& owner) { return owner.has_value(); });
  const ChatDraftSlot slot{ChatDraftSlot::Conversation{"25"}};
  std::int64_t n = 0;
  // Two texts alternate so that each put changes the draft, and building them here keeps that cost
  // out of the loop.
  std::vector<std::string> texts{keystroke(0), keystroke(1)};
  for (auto _ : state) {
    repo.put(kOwner, slot, ChatDraft{texts[n++ % 2], static_cast<std::int32_t>(n), {}, 0});
  }
  benchmark::DoNotOptimize(repo.session());
  // Cancelling and then joining ends the scope's work before the local streams it may use are
  // destroyed.
  scope.cancel();
  scope.join();
}
BENCHMARK(BM_RepoPutKeystroke);

void BM_StdMapAssignKeystroke(benchmark::State& state) {
  std::map<std::string, ChatDraft> drafts;
  for (int i = 0; i < 50; ++i) {
    drafts["conversation:" + std::to_string(i)] =
        ChatDraft{std::string(kDraftLength, 'a' + i % 26), 0, {}, i};
  }
  std::int64_t n = 0;
  std::vector<std::string> texts{keystroke(0), keystroke(1)};
  for (auto _ : state) {
    // Braced arguments are evaluated left to right, so the first pass takes text 0 and then passes
    // 1 for `n`. The key string is built anew each time.
    drafts["conversation:25"] = ChatDraft{texts[n++ % 2], static_cast<std::int32_t>(n), {}, n};
    benchmark::DoNotOptimize(drafts);
  }
}
BENCHMARK(BM_StdMapAssignKeystroke);

}  // namespace
}  // namespace vorla::chat::chat_draft_repo_bench_test
