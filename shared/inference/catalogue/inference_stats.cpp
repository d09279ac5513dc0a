/*
 * Adds one inference's prompt and output token counts into a single bounded context size.
 */
#include "shared/inference/catalogue/inference_stats.hpp"

#include <algorithm>
#include <limits>

namespace vorla::inference {

std::int32_t InferenceStats::completedContextTokens() const noexcept {
  if (!fullPromptTokens) return 0;
  // Widened before adding, so 2147483647 + 1 clamps to 2147483647.
  std::int64_t sum = static_cast<std::int64_t>(*fullPromptTokens) + outputTokens;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(sum, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace vorla::inference
