#pragma once
// What a refresh tells the rest of the system about one recipient list: how far it could be
// verified (ListSync) and the verified content, for the own account list and the family list.
// Plain values, never changed after construction.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "shared/encryption/protocol/list_state.hpp"
#include "shared/encryption/protocol/verified_lists.hpp"

namespace vorla::family {

enum class ListSync { CURRENT, BEHIND, INCOMPLETE, CONFLICT, UNANCHORED };
BOOST_DESCRIBE_ENUM(ListSync, CURRENT, BEHIND, INCOMPLETE, CONFLICT, UNANCHORED)

struct OwnAccountView {
  encryption::ListBytes accountId;
  // Of the stored own list; 0 when nothing is stored.
  std::uint32_t incarnation = 0;
  ListSync sync = ListSync::UNANCHORED;
  std::optional<encryption::AccountChain> chain;
  bool serverHasHigherIncarnation = false;

  // The newest verified version of the chain.
  std::optional<encryption::VerifiedAccount> latest() const;
  bool operator==(const OwnAccountView&) const = default;
};
BOOST_DESCRIBE_STRUCT(OwnAccountView, (), (accountId, incarnation, sync, chain, serverHasHigherIncarnation))

struct FamilyView {
  encryption::ListBytes familyId;
  ListSync sync = ListSync::UNANCHORED;
  std::optional<encryption::VerifiedFamily> family;
  encryption::AccountChains accounts;
  bool serverHasHigherIncarnation = false;
  std::set<encryption::ListBytes> memberConflicts;

  bool operator==(const FamilyView&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyView, (), (familyId, sync, family, accounts, serverHasHigherIncarnation, memberConflicts))

}  // namespace vorla::family
