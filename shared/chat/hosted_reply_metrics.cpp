/*
 * Derives the figures of one reply from the runner's token usage and ordered stage list, next to
 * the two device times passed in. derive fills the result step by step and returns early when
 * there is no timing or no stage, leaving the remaining figures absent. Order in the list carries
 * meaning: an attempt entry closes the first_byte before it, and the last attempt_ok divides
 * finished calls from one still running.
 */
#include "shared/chat/hosted_reply_metrics.hpp"

#include <algorithm>
#include <string_view>

namespace vorla::chat {
namespace {

using Stage = std::pair<std::string, std::int64_t>;

bool isAttempt(const std::string& name) { return name.rfind("attempt_", 0) == 0; }

// Adds up the time from each first_byte to the next attempt entry. first_byte 200, attempt_ok 900,
// first_byte 1500, attempt_ok 1800 gives 700 + 300 = 1000. A first_byte without a later attempt,
// or with one timed before it, voids the whole sum.
std::optional<std::int64_t> generationOf(const std::vector<Stage>& stages) {
  std::optional<std::int64_t> sum;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    if (stages[i].first != "first_byte") continue;
    auto attempt = std::find_if(stages.begin() + static_cast<std::ptrdiff_t>(i) + 1, stages.end(),
                                [](const Stage& stage) { return isAttempt(stage.first); });
    if (attempt == stages.end() || attempt->second < stages[i].second) return std::nullopt;
    sum = sum.value_or(0) + (attempt->second - stages[i].second);
  }
  return sum;
}

}  // namespace

HostedReplyMetrics HostedReplyMetrics::derive(std::string turnId, std::optional<std::int64_t> firstTextMs,
                                              std::optional<std::int64_t> totalMs,
                                              const std::optional<runner::RunnerTiming>& timing) {
  HostedReplyMetrics metrics{.turnId = std::move(turnId), .firstTextMs = firstTextMs, .totalMs = totalMs};
  if (!timing) return metrics;
  if (timing->usage) {
    metrics.promptTokens = timing->usage->promptTokens;
    metrics.completionTokens = timing->usage->completionTokens;
    metrics.cachedPromptTokens = timing->usage->cachedPromptTokens;
  }
  const auto& all = timing->stages;
  // The wire gives no stage list and an empty one alike: neither says anything about the calls.
  if (all.empty()) return metrics;
  const auto dropped =
      std::find_if(all.begin(), all.end(), [](const Stage& stage) { return stage.first == "stages_dropped"; });
  const std::vector<Stage> kept(all.begin(), dropped);
  const auto firstByte =
      std::find_if(kept.begin(), kept.end(), [](const Stage& stage) { return stage.first == "first_byte"; });
  if (firstByte != kept.end()) metrics.providerFirstByteMs = firstByte->second;
  if (dropped == all.end()) {
    std::vector<const Stage*> attempts;
    for (const auto& stage : all) {
      if (isAttempt(stage.first)) attempts.push_back(&stage);
    }
    const auto lastOk = std::find_if(all.rbegin(), all.rend(), [](const Stage& stage) { return stage.first == "attempt_ok"; });
    // base() of the reverse iterator points just past the last attempt_ok, so the tail holds only
    // later entries. The stages attempt_ok, first_byte count as two calls: one finished, one in
    // flight.
    const auto tailStart = lastOk == all.rend() ? all.begin() : lastOk.base();
    const bool inFlight = std::any_of(tailStart, all.end(), [](const Stage& stage) {
      return isAttempt(stage.first) || stage.first == "first_byte";
    });
    const auto ok = std::count_if(attempts.begin(), attempts.end(), [](const Stage* s) { return s->first == "attempt_ok"; });
    metrics.modelCalls = static_cast<std::int32_t>(ok + (inFlight ? 1 : 0));
    // The last attempt has no successor, so it is not counted as retried. The empty case is split
    // off because end() - 1 needs an element.
    const auto retried =
        attempts.empty() ? 0
                         : std::count_if(attempts.begin(), attempts.end() - 1,
                                         [](const Stage* s) { return s->first != "attempt_ok"; });
    metrics.retriedAttempts = static_cast<std::int32_t>(retried);
    metrics.generationMs = generationOf(all);
  }
  // Below 1 ms there is no rate, which also rules out division by zero. 50 tokens in 2000 ms give
  // 25.0.
  if (metrics.completionTokens && metrics.generationMs && *metrics.generationMs >= 1) {
    metrics.tokensPerSecond =
        static_cast<double>(*metrics.completionTokens) / (static_cast<double>(*metrics.generationMs) / 1000.0);
  }
  return metrics;
}

}  // namespace vorla::chat
