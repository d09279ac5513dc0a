/*
 * Turns token counts into labels, fractions and budgets, and picks the context sizes a model can
 * be loaded with. contextBudgetFor lowers the policy's window to a ceiling, then tests it against
 * the minimum size and, on IOS, against the memory estimate of the helpers above it.
 * contextFallbackCandidates shares the same minimum as its last entry.
 */
#include "shared/chat/context_usage.hpp"

#include <algorithm>
#include <limits>

namespace vorla::chat {
namespace {

using inference::ModelContextProfile;

constexpr std::int32_t MIN_CONTEXT_TOKENS = 4096;
constexpr std::int32_t MAX_FALLBACK_TOKENS = 128000;

std::int64_t bytesPerToken(ModelContextProfile profile) {
  switch (profile) {
    case ModelContextProfile::GEMMA_12B:
      return 348160;
    case ModelContextProfile::LFM_2_5:
      return 17408;
    case ModelContextProfile::GEMMA_E2B:
    case ModelContextProfile::GEMMA_E4B:
    case ModelContextProfile::SYSTEM:
    case ModelContextProfile::REMOTE:
      break;
  }
  // Shared by the profiles that break out of the switch.
  return 87040;
}

std::int64_t fixedBytes(ModelContextProfile profile) {
  return profile == ModelContextProfile::LFM_2_5 ? 2952790016 : 2724200448;
}

// What the model and its context take in memory, in 64 bits.
std::int64_t requiredBytes(ModelContextProfile profile, std::int32_t maxTokens, bool hasSidePassContext) {
  std::int64_t contextBytes;
  if (profile == ModelContextProfile::GEMMA_12B) {
    // This profile counts its context twice and ignores hasSidePassContext. At 4,096 tokens the
    // context takes 2,852,126,720 bytes, already beyond 32 bits.
    contextBytes = static_cast<std::int64_t>(maxTokens) * bytesPerToken(profile) * 2;
  } else {
    const std::int64_t tokens =
        static_cast<std::int64_t>(maxTokens) + (hasSidePassContext ? services::ContextWindow::SIDE_PASS_CONTEXT_TOKENS : 0);
    contextBytes = tokens * bytesPerToken(profile);
  }
  return contextBytes + fixedBytes(profile);
}

}  // namespace

std::string tokenCountLabel(std::int32_t count) {
  if (count <= 1023) return std::to_string(count);
  // 1,535 gives "1k" and 1,536 gives "2k". Unsigned arithmetic keeps the added 512 from
  // overflowing near the largest count.
  const std::uint32_t thousands = (static_cast<std::uint32_t>(count) + 512u) / 1024u;
  return std::to_string(thousands) + "k";
}

float ContextUsage::fraction() const noexcept {
  if (maxTokens < 1) return 0.0f;
  return std::clamp(static_cast<float>(usedTokens) / static_cast<float>(maxTokens), 0.0f, 1.0f);
}

std::int32_t ContextUsage::promptBudget() const noexcept {
  // Subtracts in 64 bits so that extreme values can't overflow; 4,096 less a reserve of 5,000 is
  // -904, which becomes 0.
  const std::int64_t budget = static_cast<std::int64_t>(maxTokens) - reserveTokens;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(budget, 0, std::numeric_limits<std::int32_t>::max()));
}

std::optional<services::ContextBudget> contextBudgetFor(const inference::ModelVariant& loadVariant,
                                                        std::int64_t availableMemoryBytes,
                                                        std::int64_t physicalMemoryBytes,
                                                        inference::ModelPlatform platform, std::int32_t contextCeiling,
                                                        bool hasSidePassContext) {
  const auto& policy = services::CloudExecutionPolicy::Chat();
  // The chat policy's budget refuses a provider capacity not above its completion tokens; this
  // function answers every budget that cannot be served with none, never with a failure.
  if (const auto* remote = loadVariant.source.remote();
      remote != nullptr && remote->contextTokens() <= policy.completionTokens()) {
    return std::nullopt;
  }
  services::ContextBudget candidate = services::contextWindowFor(&loadVariant, availableMemoryBytes, platform,
                                                                 physicalMemoryBytes, hasSidePassContext, policy);
  // The ceiling applies before both checks: a ceiling of 3,000 always yields none, and the memory
  // estimate below uses the lowered size.
  candidate.maxTokens = std::min(candidate.maxTokens, contextCeiling);
  if (candidate.maxTokens < MIN_CONTEXT_TOKENS) return std::nullopt;
  if (platform == inference::ModelPlatform::IOS && loadVariant.source.installed() != nullptr &&
      availableMemoryBytes < requiredBytes(loadVariant.contextProfile, candidate.maxTokens, hasSidePassContext)) {
    return std::nullopt;
  }
  return candidate;
}

std::vector<std::int32_t> contextFallbackCandidates(std::int32_t preferredTokens) {
  // Integer division rounds down: 10,000 becomes 9,216. The minimum is itself a multiple of 1,024,
  // so rounding can't fall below it.
  std::int32_t size = std::clamp(preferredTokens, MIN_CONTEXT_TOKENS, MAX_FALLBACK_TOKENS) / 1024 * 1024;
  std::vector<std::int32_t> candidates;
  while (size > MIN_CONTEXT_TOKENS) {
    candidates.push_back(size);
    size -= MIN_CONTEXT_TOKENS;
  }
  // The loop stops before adding the minimum, so it is appended here: 10,000 yields 9,216, 5,120,
  // 4,096, and 2,000 yields 4,096 alone.
  if (candidates.empty() || candidates.back() != MIN_CONTEXT_TOKENS) candidates.push_back(MIN_CONTEXT_TOKENS);
  return candidates;
}

}  // namespace vorla::chat
