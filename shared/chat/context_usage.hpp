#pragma once
// How much of a model's context window a conversation fills, the budget an on-device model is
// loaded with, and the sizes to fall back to when a load fails.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/inference/catalogue/model_variant.hpp"
#include "shared/services/inference/context_budget.hpp"

namespace vorla::chat {

// The decimal digits up to 1023, else the count in units of 1024 rounded half up and "k".
std::string tokenCountLabel(std::int32_t count);

struct ContextUsage {
  std::int32_t usedTokens = 0;
  // 0 when no size is available.
  std::int32_t maxTokens = 0;
  std::int32_t reserveTokens = 0;
  std::int32_t systemTokens = 0;
  std::int32_t historyTokens = 0;
  std::int32_t draftTokens = 0;

  bool operator==(const ContextUsage&) const = default;

  // used / max in 0..1; 0 without a size.
  float fraction() const noexcept;
  bool isKnown() const noexcept { return maxTokens > 0; }
  bool isMeasured() const noexcept { return usedTokens > 0; }
  // max − reserve, at least 0.
  std::int32_t promptBudget() const noexcept;
  bool wouldOverflow() const noexcept { return usedTokens > promptBudget(); }
  std::string usedTokensLabel() const { return tokenCountLabel(usedTokens); }
  std::string maxTokensLabel() const { return tokenCountLabel(maxTokens); }
};
BOOST_DESCRIBE_STRUCT(ContextUsage, (),
                      (usedTokens, maxTokens, reserveTokens, systemTokens, historyTokens, draftTokens))

// The chat budget of the variant lowered to `contextCeiling`; none below 4,096 tokens, or when
// an installed model on IOS would not fit `availableMemoryBytes`, or for a remote model whose
// capacity the chat policy cannot serve. Never fails.
std::optional<services::ContextBudget> contextBudgetFor(const inference::ModelVariant& loadVariant,
                                                        std::int64_t availableMemoryBytes,
                                                        std::int64_t physicalMemoryBytes,
                                                        inference::ModelPlatform platform, std::int32_t contextCeiling,
                                                        bool hasSidePassContext);

// Window sizes to try, largest first, ending in 4,096: the preferred size within 4,096..128,000
// rounded down to a multiple of 1,024, then 4,096 less at a time while above 4,096.
std::vector<std::int32_t> contextFallbackCandidates(std::int32_t preferredTokens);

}  // namespace vorla::chat
