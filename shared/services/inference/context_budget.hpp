#pragma once
// The token budget of one model request: for a hosted model from its cloud execution policy,
// for an on-device model from the memory the device has free.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "shared/inference/catalogue/model_variant.hpp"

namespace vorla::services {

struct ContextWindow {
  // Window of a system model without a declared capacity, and of the fallback budget.
  static constexpr std::int32_t DEFAULT_MAX_CONTEXT_TOKENS = 4096;
  static constexpr std::int32_t GENERATION_RESERVE_TOKENS = 512;
  static constexpr std::int32_t MAX_REPLY_TOKENS = 2048;
  // Smallest window sized from memory.
  static constexpr std::int32_t MIN_N_CTX = 4096;
  static constexpr std::int32_t MAX_N_CTX = 32768;
  static constexpr std::int32_t LFM_MOBILE_MAX_N_CTX = 65536;
  // 128000, not 131072.
  static constexpr std::int32_t LFM_MACOS_MAX_N_CTX = 128000;
  // Set aside when a side pass shares the context.
  static constexpr std::int32_t SIDE_PASS_CONTEXT_TOKENS = 8192;
};

struct ContextBudget {
  std::int32_t maxTokens = 0;
  // Held back from the prompt for the reply.
  std::int32_t reserveTokens = 0;
  std::int32_t maxReplyTokens = 0;
  // Absent for on-device budgets.
  std::optional<std::int32_t> compactionTargetTokens;

  bool operator==(const ContextBudget&) const = default;

  // maxTokens − reserveTokens, at least 0 (computed wide: a negative reserve may overflow).
  std::int32_t promptBudget() const noexcept;
  std::int32_t compactionThresholdTokens() const noexcept;
  std::int32_t workingContextTokens() const noexcept;
};
BOOST_DESCRIBE_STRUCT(ContextBudget, (), (maxTokens, reserveTokens, maxReplyTokens, compactionTargetTokens))

// How a hosted model is asked: its context and the tokens of its longest completion.
class CloudExecutionPolicy {
 public:
  // "Failed requirement." unless `completionTokens` is 1..32768 (checked first) and
  // `contextTokens` is above it.
  CloudExecutionPolicy(std::int32_t contextTokens, std::int32_t completionTokens);

  static const CloudExecutionPolicy& Chat();      // 262144, 8192
  static const CloudExecutionPolicy& Research();  // 262144, 32768

  std::int32_t contextTokens() const noexcept { return contextTokens_; }
  std::int32_t completionTokens() const noexcept { return completionTokens_; }

  // The budget for a provider of `providerCapacity` tokens; "Failed requirement." unless the
  // capacity is above `completionTokens`.
  ContextBudget contextBudget(std::int32_t providerCapacity) const;

  bool operator==(const CloudExecutionPolicy&) const = default;
  std::size_t hashCode() const noexcept;
  std::string toText() const;

 private:
  std::int32_t contextTokens_;
  std::int32_t completionTokens_;
};

// The largest window the variant (null: none) supports on the platform.
std::int32_t maximumContextTokensFor(const inference::ModelVariant* variant, inference::ModelPlatform platform);

// The budget of one request with the variant (null: none). For a remote variant it is the
// policy's budget for the variant's capacity, and fails like it ("Failed requirement.") when
// that capacity is not above the policy's completion tokens; on-device windows are sized from
// `availableMemoryBytes`.
ContextBudget contextWindowFor(const inference::ModelVariant* variant, std::int64_t availableMemoryBytes,
                               inference::ModelPlatform platform, std::int64_t physicalMemoryBytes,
                               bool hasSidePassContext, const CloudExecutionPolicy& cloudPolicy);

}  // namespace vorla::services
