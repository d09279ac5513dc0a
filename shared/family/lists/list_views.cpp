/*
 * Yields the newest verified version, or nothing while no chain exists.
 */
#include "shared/family/lists/list_views.hpp"

namespace vorla::family {

std::optional<encryption::VerifiedAccount> OwnAccountView::latest() const {
  if (!chain) return std::nullopt;
  return chain->latest();
}

}  // namespace vorla::family
