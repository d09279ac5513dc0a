#pragma once
// The account the agents panes work for.

#include <optional>
#include <string>
#include <variant>

#include "shared/account/access/account_access_repo.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::sharedviewmodel {

// The account id of a ready account space; none while the access is unknown, not ready, or
// has no account id.
inline std::optional<std::string> readyAccount(const account::AccountAccessStatePtr& state) {
  if (!state) return std::nullopt;
  const auto* ready = std::get_if<model::account_access::SpaceReady>(state.get());
  if (!ready || ready->accountId.empty()) return std::nullopt;
  return ready->accountId;
}

}  // namespace vorla::sharedviewmodel
