#pragma once
// The rule that recommends one variant for a device's memory, its memory thresholds, and the
// platform the running system counts as.

#include <cstdint>
#include <optional>
#include <vector>

#include "shared/inference/catalogue/model_variant.hpp"

namespace vorla::inference {

inline constexpr std::int64_t E2B_MIN_RAM_BYTES = 4831838208;  // 4.5 GiB
inline constexpr std::int64_t E4B_MIN_RAM_BYTES = 6979321856;  // 6.5 GiB
inline constexpr std::int64_t E4B_RECOMMEND_RAM_BYTES = 9663676416;  // 9 GiB
inline constexpr std::int64_t GEMMA_4_12B_MIN_RAM_BYTES = 16106127360;  // 15 GiB
inline constexpr std::int64_t GEMMA_4_12B_RECOMMEND_RAM_BYTES = 16106127360;
// 35 GiB, though the summary speaks of computers with 36 GB: such machines report a little less.
inline constexpr std::int64_t GEMMA_4_12B_8BIT_MIN_RAM_BYTES = 37580963840;
inline constexpr std::int64_t GEMMA_4_12B_8BIT_RECOMMEND_RAM_BYTES = 37580963840;

// The candidates whose minimum memory fits (platforms play no part), and the one to suggest:
// LFM 2.5, else E2B on IOS, else the local, non-experimental variant with the largest met
// recommendation threshold (earliest on a tie), else the first local non-experimental one,
// else the first remote one. Never fails.
ModelRecommendation recommendModels(std::int64_t physicalMemoryBytes, const std::vector<ModelVariant>& candidates,
                                    std::optional<ModelPlatform> platform);

// MACOS: the desktop build counts as the system the catalogue knows it by.
ModelPlatform currentModelPlatform() noexcept;

// The entries whose platforms contain the current platform, in order.
std::vector<ModelVariant> modelVariantsForCurrentPlatform();

}  // namespace vorla::inference
