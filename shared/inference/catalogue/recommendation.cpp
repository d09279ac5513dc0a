/*
 * Filters a candidate list by minimum memory, then walks a fixed ladder of preferences over what
 * is left. recommendModels fills the compatible list first and hands only that list to pick, so a
 * suggestion is itself a compatible variant. The platform is a parameter there, while
 * modelVariantsForCurrentPlatform filters the catalogue by platform separately.
 */
#include "shared/inference/catalogue/recommendation.hpp"

namespace vorla::inference {
namespace {

bool isRemote(const ModelVariant& variant) { return variant.source.remote() != nullptr; }
bool isLocalStable(const ModelVariant& variant) { return !isRemote(variant) && !variant.experimental; }

std::optional<ModelVariant> pick(const std::vector<ModelVariant>& compatible, std::int64_t physicalMemoryBytes,
                                 std::optional<ModelPlatform> platform) {
  for (const auto& variant : compatible) {
    if (variant == ModelVariant::LFM_2_5()) return variant;
  }
  if (platform == ModelPlatform::IOS) {
    for (const auto& variant : compatible) {
      if (variant == ModelVariant::E2B()) return variant;
    }
  }
  const ModelVariant* largest = nullptr;
  for (const auto& variant : compatible) {
    auto threshold = variant.eligibility.recommendAtPhysicalMemoryBytes;
    if (!isLocalStable(variant) || threshold > physicalMemoryBytes) continue;
    // The comparison must stay strict: with >= a tie would go to the later variant. At 16 GiB,
    // thresholds of 9 GiB and 15 GiB are both met and 15 GiB wins.
    if (largest == nullptr || threshold > largest->eligibility.recommendAtPhysicalMemoryBytes) largest = &variant;
  }
  if (largest != nullptr) return *largest;
  // Reached when no local stable variant meets its threshold, such as 8 GiB against a threshold of
  // 9 GiB; fitting the minimum is then enough.
  for (const auto& variant : compatible) {
    if (isLocalStable(variant)) return variant;
  }
  for (const auto& variant : compatible) {
    if (isRemote(variant)) return variant;
  }
  return std::nullopt;
}

}  // namespace

ModelRecommendation recommendModels(std::int64_t physicalMemoryBytes, const std::vector<ModelVariant>& candidates,
                                    std::optional<ModelPlatform> platform) {
  ModelRecommendation answer;
  for (const auto& variant : candidates) {
    if (variant.eligibility.minimumPhysicalMemoryBytes <= physicalMemoryBytes) answer.compatible.push_back(variant);
  }
  if (answer.compatible.empty()) return answer;
  answer.recommended = pick(answer.compatible, physicalMemoryBytes, platform);
  return answer;
}

ModelPlatform currentModelPlatform() noexcept { return ModelPlatform::MACOS; }

std::vector<ModelVariant> modelVariantsForCurrentPlatform() {
  std::vector<ModelVariant> shown;
  for (const auto& variant : ModelVariant::entries()) {
    if (variant.eligibility.platforms.contains(currentModelPlatform())) shown.push_back(variant);
  }
  return shown;
}

}  // namespace vorla::inference
