/*
 * Builds two fixed variant lists in function-local statics, so each is computed once and callers
 * share a reference to it.
 */
#include "shared/services/inference/app_model_policy.hpp"

#include <algorithm>

namespace vorla::services {

using inference::ModelVariant;

const std::vector<ModelVariant>& AppModelPolicy::enabledVariants() {
  static const std::vector<ModelVariant> variants{ModelVariant::TINFOIL_DEEPSEEK()};
  return variants;
}

const std::vector<ModelVariant>& AppModelPolicy::retiredDownloads() {
  static const std::vector<ModelVariant> variants = [] {
    std::vector<ModelVariant> candidates = ModelVariant::entries();
    // E2B is added by hand in case the entries lack it; the duplicate check below keeps it single
    // if they have it.
    candidates.push_back(ModelVariant::E2B());
    std::vector<ModelVariant> retired;
    for (const auto& variant : candidates) {
      // Only installed variants have downloaded files to retire, so other sources are passed over.
      if (variant.source.installed() == nullptr) continue;
      if (std::find(retired.begin(), retired.end(), variant) == retired.end()) retired.push_back(variant);
    }
    return retired;
  }();
  return variants;
}

}  // namespace vorla::services
