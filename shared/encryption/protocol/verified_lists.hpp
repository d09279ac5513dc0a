#pragma once
// What list verification hands out: verified account, family and agent versions, the verified
// chain of one account list incarnation, and the chains of several accounts.
//
// Verified values and chains are immutable; a chain grows only by the verifier returning a
// longer one. AccountChains is a plain mutable map, not synchronised: whoever shares one
// across tasks confines it.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/encryption/protocol/list_state.hpp"

namespace vorla::encryption {

class RecipientListVerifier;

struct VerifiedAccount {
  ListBytes listId;
  Head head;
  AccountState state;

  bool operator==(const VerifiedAccount&) const = default;
};
BOOST_DESCRIBE_STRUCT(VerifiedAccount, (), (listId, head, state))

// One recent family-list version and the invitation it consumed, if any.
struct Recent {
  Head head;
  std::optional<ListBytes> invitation;

  bool operator==(const Recent&) const = default;
};
BOOST_DESCRIBE_STRUCT(Recent, (), (head, invitation))

struct VerifiedFamily {
  ListBytes listId;
  Head head;
  FamilyState state;
  // Oldest first, at most the invitation window: where invitations are checked for replay.
  std::vector<Recent> recent;

  bool operator==(const VerifiedFamily&) const = default;
};
BOOST_DESCRIBE_STRUCT(VerifiedFamily, (), (listId, head, state, recent))

struct VerifiedAgent {
  ListBytes listId;
  Head head;
  // The owner's account-list head under which the signing device was checked.
  Head signerHead;
  AgentState state;

  bool operator==(const VerifiedAgent&) const = default;
};
BOOST_DESCRIBE_STRUCT(VerifiedAgent, (), (listId, head, signerHead, state))

// The verified versions of one account list in one incarnation, oldest first, never empty.
class AccountChain {
 public:
  const std::vector<VerifiedAccount>& versions() const noexcept { return versions_; }
  // True when the first entry was verified as the genesis version, false when anchored.
  bool fromGenesis() const noexcept { return fromGenesis_; }

  const VerifiedAccount& latest() const { return versions_.back(); }
  const Head& first() const { return versions_.front().head; }
  const ListBytes& accountId() const { return latest().listId; }
  std::uint32_t incarnation() const { return latest().head.incarnation; }

  // The position of the first version with this head.
  std::optional<std::size_t> indexOf(const Head& head) const;
  std::optional<AccountState> stateAt(const Head& head) const;

  bool operator==(const AccountChain&) const = default;
  // "AccountChain(versions=[...], fromGenesis=...)".
  std::string toText() const;

 private:
  friend class RecipientListVerifier;
  AccountChain(std::vector<VerifiedAccount> versions, bool fromGenesis)
      : versions_(std::move(versions)), fromGenesis_(fromGenesis) {}

  std::vector<VerifiedAccount> versions_;
  bool fromGenesis_;
};

// Verified chains by (account id, incarnation), at most one per key. Copies are independent.
class AccountChains {
 public:
  AccountChains() = default;
  // Inserted in order: a later chain with the same key replaces an earlier one.
  explicit AccountChains(const std::vector<AccountChain>& chains);

  // Stores the chain under its key; returns the chain it replaced.
  std::optional<AccountChain> insert(const AccountChain& chain);
  // The chain held under the key, valid until the next insert; null when none.
  const AccountChain* get(const ListBytes& accountId, std::uint32_t incarnation) const;
  // The state at `head` in the chain of the account and the head's incarnation.
  std::optional<AccountState> stateAt(const ListBytes& accountId, const Head& head) const;
  std::size_t size() const noexcept { return chains_.size(); }

  // Same keys holding equal chains.
  bool operator==(const AccountChains&) const = default;
  // "AccountChains([...])", chains in key order.
  std::string toText() const;

 private:
  std::map<std::pair<ListBytes, std::uint32_t>, AccountChain> chains_;
};

}  // namespace vorla::encryption
