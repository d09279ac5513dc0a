/*
 * Keeps the owners in an immutable list that each registration replaces as a whole, so a callback
 * may register another owner during a discard.
 */
#include "shared/account/access/account_discards.hpp"

#include <exception>

#include "platform/core/errors.hpp"

namespace vorla::account {

AccountDiscards::AccountDiscards() : owners_(std::make_shared<const Owners>()) {}

void AccountDiscards::registerOwner(std::initializer_list<AccountDiscard> reasons, Forget forget) {
  registerOwner(std::set<AccountDiscard>(reasons), std::move(forget));
}

void AccountDiscards::registerOwner(std::set<AccountDiscard> reasons, Forget forget) {
  Owner owner{std::move(reasons), std::move(forget)};
  auto current = owners_.load();
  for (;;) {
    auto next = std::make_shared<Owners>(*current);
    // Copied and not moved, because a lost race needs the owner again. The loop does not reload
    // the list itself: it relies on a failed exchange to refresh current.
    next->push_back(owner);
    if (owners_.compareExchange(current, std::shared_ptr<const Owners>(std::move(next)))) return;
  }
}

void AccountDiscards::discard(const std::string& accountId, AccountDiscard reason) const {
  const auto owners = owners_.load();
  std::exception_ptr first;
  for (const auto& owner : *owners) {
    if (!owner.reasons.contains(reason)) continue;
    try {
      owner.forget(accountId);
    } catch (...) {
      auto error = std::current_exception();
      if (!platform::isOrdinaryFailure(error)) throw;
      // Later failures are dropped in favour of the first.
      if (!first) first = error;
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace vorla::account
