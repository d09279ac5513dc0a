#pragma once
// Which catalogue variants the app offers, and which downloaded ones it retires. Both lists are
// fixed on first use.

#include <vector>

#include "shared/inference/catalogue/model_variant.hpp"

namespace vorla::services {

struct AppModelPolicy {
  // The hosted model alone.
  static const std::vector<inference::ModelVariant>& enabledVariants();
  // The installed variants of the entries, then E2B, each once: their files are removed.
  static const std::vector<inference::ModelVariant>& retiredDownloads();
};

}  // namespace vorla::services
