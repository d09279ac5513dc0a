/*
 * Keeps the access state as a shared immutable object in a stream that compares by value; both
 * setters end in one replacement.
 */
#include "shared/account/access/account_access_repo.hpp"

namespace vorla::account {

namespace {

// Two nulls are equal; a null and an object differ, and neither case dereferences a null.
bool sameValue(const AccountAccessStatePtr& a, const AccountAccessStatePtr& b) {
  if (a == b) return true;
  return a && b && *a == *b;
}

}  // namespace

AccountAccessRepo::AccountAccessRepo()
    : state_(std::make_shared<const model::AccountAccessState>(
                 model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED}),
             sameValue) {}

void AccountAccessRepo::revoke() { transition(model::account_access::Revoked{}); }

void AccountAccessRepo::transition(model::AccountAccessState state) {
  state_.set(std::make_shared<const model::AccountAccessState>(std::move(state)));
}

}  // namespace vorla::account
