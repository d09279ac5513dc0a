#pragma once
// Before a family-list version is verified or a family view is built, the account chain of
// every member the family list refers to is fetched and verified up to the head it names.
// One MemberChains collector per verification pass gathers the chains and the members whose
// chain did not reach that head; requireClean turns any such member into a family conflict.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "shared/encryption/protocol/verified_lists.hpp"
#include "shared/family/lists/account_chain_sync.hpp"

namespace vorla::family {

// Belongs to one pass of one caller; not synchronised.
struct MemberChains {
  encryption::AccountChains chains;
  std::set<encryption::ListBytes> problems;

  MemberChains() = default;
  explicit MemberChains(encryption::AccountChains chains) : chains(std::move(chains)) {}

  // ListConflictException (FAMILY) while any member is a problem.
  void requireClean() const;
};

class MemberChainLoader {
 public:
  MemberChainLoader(std::shared_ptr<AccountChainSync> sync, encryption::RecipientListCodec codec)
      : sync_(std::move(sync)), codec_(std::move(codec)) {}

  // Every member of the state with a referenced head, one after another. Never throws for a
  // member whose chain fails: it lands in collector.problems.
  void loadMembers(const std::string& accountId, const encryption::FamilyState& state,
                   const std::optional<encryption::RunnerEntry>& familyRunner, MemberChains& collector);
  // The members of `next`'s state; those it adds or re-accepts with a changed head are
  // verified from their genesis.
  void prepareChains(const std::string& accountId, const encryption::VerifiedFamily& current,
                     const encryption::SignedVersion& next, MemberChains& collector);

 private:
  void ensureChain(const std::string& accountId, const encryption::Member& member, bool forceGenesis,
                   const std::optional<encryption::RunnerEntry>& familyRunner, MemberChains& collector);

  std::shared_ptr<AccountChainSync> sync_;
  encryption::RecipientListCodec codec_;
};

}  // namespace vorla::family
