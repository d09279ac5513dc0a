#pragma once
// The measurements of one inference. A record only: no runtime here measures a reply, so
// nothing in this system fills it yet.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vorla::inference {

// Members ending in Ms or Millis count milliseconds, those ending in Micros microseconds.
struct InferenceStats {
  std::int64_t ttftMs = 0;
  double tokensPerSecond = 0;
  std::int32_t outputTokens = 0;
  std::optional<std::string> backendName;
  std::optional<std::int32_t> requestedGpuLayers;
  std::optional<std::int32_t> activeGpuLayers;
  std::optional<std::string> fallbackReason;
  std::optional<std::string> backendDetails;
  std::optional<std::string> sessionOutcome;
  std::optional<std::int32_t> fullPromptTokens;
  std::optional<std::int32_t> cachedPromptTokens;
  std::optional<std::int32_t> feedPromptTokens;
  std::optional<std::int32_t> previousSessionTokens;
  std::optional<std::int64_t> tokenizationMicros;
  std::optional<std::int64_t> reconciliationMicros;
  std::optional<std::int64_t> prefillMicros;
  std::optional<std::int64_t> decodeMicros;
  std::optional<std::int32_t> contextCapacityTokens;
  bool outputLimitReached = false;
  std::optional<std::int32_t> reasoningTokens;
  std::optional<std::int64_t> verificationMillis;
  std::optional<std::int64_t> networkFirstByteMillis;
  std::optional<std::int64_t> totalDurationMillis;

  bool operator==(const InferenceStats&) const = default;

  // The prompt and its output, clamped to 0..2147483647; 0 without a prompt count.
  std::int32_t completedContextTokens() const noexcept;
};
BOOST_DESCRIBE_STRUCT(InferenceStats, (),
                      (ttftMs, tokensPerSecond, outputTokens, backendName, requestedGpuLayers, activeGpuLayers,
                       fallbackReason, backendDetails, sessionOutcome, fullPromptTokens, cachedPromptTokens,
                       feedPromptTokens, previousSessionTokens, tokenizationMicros, reconciliationMicros,
                       prefillMicros, decodeMicros, contextCapacityTokens, outputLimitReached, reasoningTokens,
                       verificationMillis, networkFirstByteMillis, totalDurationMillis))

}  // namespace vorla::inference
