#pragma once
// The timing and token figures of one reply the runner generated: the device's own timing of
// the turn and what the runner's stage list and token usage say about it.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "shared/runner/progress_records.hpp"

namespace vorla::chat {

struct HostedReplyMetrics {
  std::string turnId;
  std::optional<std::int64_t> firstTextMs;
  std::optional<std::int64_t> totalMs;
  std::optional<std::int64_t> providerFirstByteMs;
  std::optional<std::int32_t> modelCalls;
  std::optional<std::int32_t> retriedAttempts;
  std::optional<std::int64_t> generationMs;
  std::optional<std::int64_t> promptTokens;
  std::optional<std::int64_t> completionTokens;
  std::optional<std::int64_t> cachedPromptTokens;
  std::optional<double> tokensPerSecond;

  // Never fails. Stages after "stages_dropped" are not read; with such an entry the call and
  // generation figures are absent, the first byte and the tokens are still taken.
  static HostedReplyMetrics derive(std::string turnId, std::optional<std::int64_t> firstTextMs,
                                   std::optional<std::int64_t> totalMs,
                                   const std::optional<runner::RunnerTiming>& timing);

  bool operator==(const HostedReplyMetrics&) const = default;
};
BOOST_DESCRIBE_STRUCT(HostedReplyMetrics, (),
                      (turnId, firstTextMs, totalMs, providerFirstByteMs, modelCalls, retriedAttempts, generationMs,
                       promptTokens, completionTokens, cachedPromptTokens, tokensPerSecond))

}  // namespace vorla::chat
