#pragma once
// The owners of one account's local data. Each owner registers the reasons it reacts to and a
// callback that forgets an account's data; a discard for an account and a reason calls the
// matching owners in registration order.

#include <boost/describe.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/async/shared_cell.hpp"

namespace vorla::account {

enum class AccountDiscard {
  SIGNED_OUT,  // the account was signed out on this device
  DEAD,        // the account's data on this device can no longer be used
};
BOOST_DESCRIBE_ENUM(AccountDiscard, SIGNED_OUT, DEAD)

// Lock-free: registrations race through compare-and-set on an immutable list, and a discard
// walks the list as it was when the discard started.
class AccountDiscards {
 public:
  // Blocks; may fail. Gets the account id.
  using Forget = std::function<void(const std::string& accountId)>;

  struct Owner {
    std::set<AccountDiscard> reasons;
    Forget forget;
  };

  AccountDiscards();

  // Appends an owner; never fails and cannot be undone. (The design calls it `register`, a
  // word C++ keeps for itself.)
  void registerOwner(std::initializer_list<AccountDiscard> reasons, Forget forget);
  void registerOwner(std::set<AccountDiscard> reasons, Forget forget);

  // Calls `forget` of every owner registered for `reason`, in registration order. An ordinary
  // failure does not stop the others: the first one is rethrown at the end. A cancellation or
  // any other failure ends the discard at once.
  void discard(const std::string& accountId, AccountDiscard reason) const;

 private:
  using Owners = std::vector<Owner>;
  platform::SharedCell<const Owners> owners_;
};

}  // namespace vorla::account
