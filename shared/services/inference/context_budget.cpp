/*
 * Works out how many tokens a request may use. `contextWindowFor` picks the route by the variant's
 * source: remote models go through the cloud policy, installed ones are sized from free memory,
 * and system ones take their declared capacity. The result is a `ContextBudget`, whose methods
 * derive the prompt limit and the compaction limits from its stored fields.
 */
#include "shared/services/inference/context_budget.hpp"

#include <algorithm>
#include <limits>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"

namespace vorla::services {
namespace {

using inference::ModelContextProfile;
using inference::ModelPlatform;

constexpr std::int64_t GiB = 1073741824;
constexpr std::int64_t MiB = 1048576;
constexpr std::int64_t SYSTEM_HEADROOM_BYTES = 2 * GiB;
constexpr std::int64_t LFM_MODEL_RESERVE_BYTES = 768 * MiB;
constexpr std::int64_t MODEL_RESERVE_BYTES = 550 * MiB;

// Narrows by saturating: 2147483648 becomes 2147483647 and does not wrap negative.
std::int32_t clampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

ContextBudget onDeviceBudget(std::int32_t maxTokens) {
  return ContextBudget{maxTokens, ContextWindow::GENERATION_RESERVE_TOKENS, ContextWindow::MAX_REPLY_TOKENS,
                       std::nullopt};
}

ContextBudget fallbackBudget() { return onDeviceBudget(ContextWindow::DEFAULT_MAX_CONTEXT_TOKENS); }

// Tokens of context the usable memory holds (positive usable memory), before the cap.
std::int64_t memoryTokens(ModelContextProfile profile, std::int64_t usableBytes, bool hasSidePassContext) {
  // The side pass is charged in tokens after the division, so the result can be negative when
  // memory is tight; the caller's minimum corrects that. GEMMA_12B is not charged for it.
  const std::int64_t sidePass = hasSidePassContext ? ContextWindow::SIDE_PASS_CONTEXT_TOKENS : 0;
  switch (profile) {
    case ModelContextProfile::GEMMA_12B:
      return usableBytes / 696320;
    case ModelContextProfile::LFM_2_5:
      return usableBytes / 17408 - sidePass;
    case ModelContextProfile::GEMMA_E2B:
    case ModelContextProfile::GEMMA_E4B:
    case ModelContextProfile::SYSTEM:
    case ModelContextProfile::REMOTE:
      break;
  }
  return usableBytes / 87040 - sidePass;
}

// Example: GEMMA_E4B with 5 GiB free and no side pass. Taking off 2 GiB and 550 MiB leaves 2522
// MiB, which at 87040 bytes a token is 30382 tokens; that is below the 32768 cap and rounds down
// to 29696. With a side pass it is 22190 tokens, rounded to 21504.
ContextBudget installedBudget(const inference::ModelVariant& variant, std::int64_t availableMemoryBytes,
                              ModelPlatform platform, std::int64_t physicalMemoryBytes, bool hasSidePassContext) {
  const auto profile = variant.contextProfile;
  const std::int64_t reserve =
      profile == ModelContextProfile::LFM_2_5 ? LFM_MODEL_RESERVE_BYTES : MODEL_RESERVE_BYTES;
  // Compared before subtracting, so a very negative memory figure cannot overflow.
  if (availableMemoryBytes <= SYSTEM_HEADROOM_BYTES + reserve) return fallbackBudget();
  const std::int64_t usable = availableMemoryBytes - SYSTEM_HEADROOM_BYTES - reserve;

  const std::int64_t tokens = memoryTokens(profile, usable, hasSidePassContext);
  std::int32_t cap;
  // Physical memory matters only in this case: an iOS device with at most 6 GiB gets 32768 for
  // LFM_2_5 where the general limit is 65536.
  if (platform == ModelPlatform::IOS && profile == ModelContextProfile::LFM_2_5 && physicalMemoryBytes <= 6 * GiB) {
    cap = ContextWindow::MAX_N_CTX;
  } else if (profile == ModelContextProfile::GEMMA_12B && availableMemoryBytes <= 16 * GiB) {
    // The GEMMA_12B steps go by available memory before any reserve is taken off, and the smaller
    // limit must be tested first.
    cap = 4096;
  } else if (profile == ModelContextProfile::GEMMA_12B && availableMemoryBytes <= 24 * GiB) {
    cap = 8192;
  } else {
    cap = maximumContextTokensFor(&variant, platform);
  }
  // The minimum with the cap is taken before narrowing: memory tokens may exceed 32 bits.
  const std::int64_t window = std::min<std::int64_t>(tokens, cap) / 1024 * 1024;
  // Lifts small or negative windows to 4096. The cast cannot overflow, since the window is no
  // larger than the 32-bit cap.
  return onDeviceBudget(static_cast<std::int32_t>(std::max<std::int64_t>(ContextWindow::MIN_N_CTX, window)));
}

}  // namespace

std::int32_t ContextBudget::promptBudget() const noexcept {
  return clampToInt32(std::max<std::int64_t>(0, static_cast<std::int64_t>(maxTokens) - reserveTokens));
}

// Without a target this is the whole prompt budget. With one, it is never more than the prompt can
// hold: capacity 1000000, reserve 8192 and target 262144 give 262144.
std::int32_t ContextBudget::compactionThresholdTokens() const noexcept {
  const std::int32_t prompt = promptBudget();
  return std::min(compactionTargetTokens.value_or(prompt), prompt);
}

// Unlike the threshold above, this is limited by the full window, so without a target it includes
// the reply reserve: 32768 where the threshold is 32256.
std::int32_t ContextBudget::workingContextTokens() const noexcept {
  return std::min(compactionTargetTokens.value_or(maxTokens), maxTokens);
}

CloudExecutionPolicy::CloudExecutionPolicy(std::int32_t contextTokens, std::int32_t completionTokens)
    : contextTokens_(contextTokens), completionTokens_(completionTokens) {
  if (completionTokens < 1 || completionTokens > 32768) throw platform::IllegalArgumentError();
  if (contextTokens <= completionTokens) throw platform::IllegalArgumentError();
}

const CloudExecutionPolicy& CloudExecutionPolicy::Chat() {
  static const CloudExecutionPolicy policy(262144, 8192);
  return policy;
}

const CloudExecutionPolicy& CloudExecutionPolicy::Research() {
  static const CloudExecutionPolicy policy(262144, 32768);
  return policy;
}

// Example: the Chat policy on a provider of 262144 tokens reserves 8192 and sets the target to
// 253952. The capacity check keeps that difference positive.
ContextBudget CloudExecutionPolicy::contextBudget(std::int32_t providerCapacity) const {
  if (providerCapacity <= completionTokens_) throw platform::IllegalArgumentError();
  return ContextBudget{providerCapacity, completionTokens_, completionTokens_,
                       std::min(contextTokens_, providerCapacity - completionTokens_)};
}

std::size_t CloudExecutionPolicy::hashCode() const noexcept {
  // The 32-bit product of the original form, wrapping like it.
  const auto hash = static_cast<std::uint32_t>(contextTokens_) * 31u + static_cast<std::uint32_t>(completionTokens_);
  // Passing through int32 sign-extends the hash, so values from 2^31 up become very large where
  // size_t has 64 bits.
  return static_cast<std::size_t>(static_cast<std::int32_t>(hash));
}

std::string CloudExecutionPolicy::toText() const {
  return "CloudExecutionPolicy(contextTokens=" + platform::toText(contextTokens_) +
         ", completionTokens=" + platform::toText(completionTokens_) + ")";
}

// Gives the limit by source and profile alone. The lower caps that depend on memory are applied in
// `installedBudget`, so a budget's window can be smaller than this.
std::int32_t maximumContextTokensFor(const inference::ModelVariant* variant, ModelPlatform platform) {
  if (variant == nullptr) return ContextWindow::MAX_N_CTX;
  if (const auto* remote = variant->source.remote()) return remote->contextTokens();
  if (variant->source.isSystem()) {
    return variant->systemContextCapacityTokens.value_or(ContextWindow::DEFAULT_MAX_CONTEXT_TOKENS);
  }
  if (variant->contextProfile == ModelContextProfile::LFM_2_5) {
    return platform == ModelPlatform::MACOS ? ContextWindow::LFM_MACOS_MAX_N_CTX : ContextWindow::LFM_MOBILE_MAX_N_CTX;
  }
  return ContextWindow::MAX_N_CTX;
}

// Memory figures affect only installed variants. No variant at all yields the 4096-token fallback,
// with 512 reserved and so 3584 for the prompt.
ContextBudget contextWindowFor(const inference::ModelVariant* variant, std::int64_t availableMemoryBytes,
                               ModelPlatform platform, std::int64_t physicalMemoryBytes, bool hasSidePassContext,
                               const CloudExecutionPolicy& cloudPolicy) {
  if (variant == nullptr) return fallbackBudget();
  if (variant->source.remote() != nullptr) {
    return cloudPolicy.contextBudget(maximumContextTokensFor(variant, platform));
  }
  if (variant->source.installed() != nullptr) {
    return installedBudget(*variant, availableMemoryBytes, platform, physicalMemoryBytes, hasSidePassContext);
  }
  return onDeviceBudget(maximumContextTokensFor(variant, platform));
}

}  // namespace vorla::services
