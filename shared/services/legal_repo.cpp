/*
 * Builds the shared no-op legal repository once, on the first call.
 */
#include "shared/services/legal_repo.hpp"

namespace vorla::services {

const std::shared_ptr<NoOpLegalRepo>& NoOpLegalRepo::shared() {
  static const auto instance = std::make_shared<NoOpLegalRepo>();
  return instance;
}

}  // namespace vorla::services
