// The conversation directory of a 5,000-conversation listing (every listed conversation
// turned into its list entry, ids checked distinct) against a plain std::sort of the same
// summaries by id, the least any listing of them costs.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "shared/space/space_conversations.hpp"

namespace vorla::space::space_conversations_bench_test {
namespace {

constexpr const char* kAccount = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kPersonal = "bbbbbbbb-0000-4000-8000-000000000001";
constexpr const char* kFamily = "cccccccc-0000-4000-8000-000000000001";
constexpr int kConversations = 5'000;

ConversationListing makeListing() {
  const ConversationHistoryAccess access{kAccount, kPersonal, kFamily};
  ConversationListing listing{access, {}, false};
  for (int n = 0; n < kConversations; ++n) {
    // True for n = 0, 4, 8 and so on, 1,250 of the 5,000. The audience and the space id both
    // follow this flag, so they agree with each other.
    const bool family = n % 4 == 0;
    ListedConversation listed;
    listed.summary.conversationId = fmt::format("dddddddd-0000-4000-8000-{:012x}", n);
    listed.summary.audience = family ? runner::RunnerAudience{runner::RunnerAudienceFamily{kFamily}}
                                     : runner::RunnerAudience{runner::RunnerAudiencePersonal{kAccount}};
    // Numbers start at 1 although n starts at 0: the first conversation has revision 1, and its
    // record revision is 2.
    listed.summary.revision = n + 1;
    listed.summary.latestTurn = runner::RunnerTurnSummary{fmt::format("eeeeeeee-0000-4000-8000-{:012x}", n), kAccount,
                                                          runner::RunnerTurnStatus::PUBLISHED, n + 1};
    listed.summary.createdAtMs = 1'700'000'000'000 + n;
    listed.summary.lastActivityAtMs = 1'700'000'100'000 + n;
    listed.summary.title = fmt::format("Conversation {}", n);
    listed.spaceId = family ? kFamily : kPersonal;
    listed.recordRevision = n + 2;
    listed.labels = ConversationMetadata{.conversationId = listed.summary.conversationId};
    // Labels go to 1,667 conversations. Periods of 3 and 4 coincide at each twelfth n, so labelled
    // and unlabelled entries occur among both family and personal ones.
    if (n % 3 == 0) {
      listed.labels.title = "Named";
      listed.labels.pinnedAtMs = 1'700'000'200'000;
      listed.labelsRevision = 1;
    }
    listing.conversations.push_back(std::move(listed));
  }
  return listing;
}

class FixedHistory final : public IConversationHistory {
 public:
  explicit FixedHistory(ConversationListing listing) : listing_(std::move(listing)) {}
  // Returns a copy of the whole listing, so a pass that calls this pays for copying 5,000 entries
  // too.
  ConversationListing listConversations() override { return listing_; }
  std::vector<ListedConversation> listConversations(const ConversationHistoryAccess&, const std::string&,
                                                    const std::vector<std::string>&) override {
    return {};
  }
  ConversationHistoryPage page(const std::string&, std::optional<std::int32_t>) override {
    // A throw makes it plain if the listing ever starts to read pages, where an empty page would
    // go unnoticed.
    throw std::logic_error("not read here");
  }

 private:
  ConversationListing listing_;
};

void BM_SpaceConversationsList(benchmark::State& state) {
  // The history and the access are real objects, and the other three collaborators are null. The
  // access has the same three ids as the listing, so the two describe one account.
  SpaceConversations conversations(std::make_shared<FixedHistory>(makeListing()), nullptr, nullptr, nullptr, [] {
    return ConversationHistoryAccess{kAccount, kPersonal, kFamily};
  });
  for (auto _ : state) benchmark::DoNotOptimize(conversations.list());
  state.SetItemsProcessed(state.iterations() * kConversations);
}
BENCHMARK(BM_SpaceConversationsList)->Unit(benchmark::kMicrosecond);

void BM_PlainSortOfSummaries(benchmark::State& state) {
  std::vector<runner::RunnerConversationSummary> summaries;
  for (const auto& listed : makeListing().conversations) summaries.push_back(listed.summary);
  // Zero-padded ids leave makeListing already in id order, which would give the sort unusual
  // input. The shuffle breaks that order, and the fixed seed repeats the same one in each run.
  std::shuffle(summaries.begin(), summaries.end(), std::mt19937(7));
  for (auto _ : state) {
    // Sorting in place would hand sorted input to the next pass, so each works on a fresh copy,
    // and the copying is timed with the sort.
    std::vector<runner::RunnerConversationSummary> sorted = summaries;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.conversationId < b.conversationId; });
    benchmark::DoNotOptimize(sorted);
  }
  state.SetItemsProcessed(state.iterations() * kConversations);
}
BENCHMARK(BM_PlainSortOfSummaries)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorla::space::space_conversations_bench_test
