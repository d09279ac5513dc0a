#pragma once
// The account access state of the signed-in account: whether its keys are ready, whether
// access was revoked, or why it is not available. Account setup, devices and family access
// publish into it; the account's local clean-up revokes it.

#include <memory>

#include "platform/async/state_stream.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::account {

// Readers may compare states by identity: a published object is kept while the value stays
// equal, and every change of value is a new object.
using AccountAccessStatePtr = std::shared_ptr<const model::AccountAccessState>;

class IAccountAccessRepo {
 public:
  virtual ~IAccountAccessRepo() = default;
  // Never null.
  virtual platform::StateStream<AccountAccessStatePtr> state() const = 0;
  // Sets the state to Revoked.
  virtual void revoke() = 0;
  // Replaces the state, whatever it was before.
  virtual void transition(model::AccountAccessState state) = 0;
};

// Starts Unavailable(NOT_EVALUATED). Thread-safe; setting a value equal to the current one
// publishes nothing and keeps the current object.
class AccountAccessRepo final : public IAccountAccessRepo {
 public:
  AccountAccessRepo();

  platform::StateStream<AccountAccessStatePtr> state() const override { return state_.asStateStream(); }
  void revoke() override;
  void transition(model::AccountAccessState state) override;

 private:
  platform::MutableStateStream<AccountAccessStatePtr> state_;
};

}  // namespace vorla::account
