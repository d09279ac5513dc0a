#pragma once
// Who a space key is sealed to. A personal space's recipients come from its owner's verified
// account state; a family space's from the verified family state and each member's verified
// account chain. Before sealing to the recipients the server names, checkServerSet makes
// sure the server adds no key the lists lack, names no key of a member on hold and leaves
// out no recovery key. Every refusal is a RecipientListException.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "shared/encryption/protocol/list_state.hpp"
#include "shared/encryption/protocol/verified_lists.hpp"

namespace vorla::encryption {

// One reader of a space: a key id, its kind and the X25519 key to seal to.
struct Recipient {
  // Recipient kinds; runner and recovery are numbered the other way round than in SignerKind.
  static constexpr std::int32_t DEVICE = 1;
  static constexpr std::int32_t RUNNER = 2;
  static constexpr std::int32_t RECOVERY = 3;

  ListBytes keyId;
  std::int32_t kind = 0;
  ListBytes publicKey;

  // By key id, then kind, then public key; the first difference decides.
  int compareTo(const Recipient& other) const noexcept;
  // (31·hash(keyId) + kind)·31 + hash(publicKey), with 32-bit wraparound.
  std::int32_t hashCode() const noexcept;

  bool operator==(const Recipient&) const = default;
  bool operator<(const Recipient& other) const noexcept { return compareTo(other) < 0; }
};
BOOST_DESCRIBE_STRUCT(Recipient, (), (keyId, kind, publicKey))

// Ascending by compareTo, no two equal.
using RecipientSet = std::set<Recipient>;

// The owner's devices and recovery key, plus the personal runner when it is the enrollment of
// the family's current runner (another enrollment admits nobody). DUPLICATE_RECIPIENT when two
// of them share a key id.
RecipientSet personalRecipients(const AccountState& state, const std::optional<RunnerEntry>& familyRunner);

// The devices and recovery key of the newest verified state of the member's account chain in
// the incarnation of its reference, which must name a version of that chain
// (ACCOUNT_STATE_UNKNOWN otherwise). A pending member has none.
RecipientSet memberRecipients(const Member& member, const AccountChains& accounts);

// Every member's recipients and the family runner; DUPLICATE_RECIPIENT when any key id repeats.
RecipientSet familyRecipients(const FamilyState& state, const AccountChains& accounts);

// The recipients of the members on hold (by account id), without runner and without the
// duplicate key-id test.
RecipientSet heldRecipients(const FamilyState& state, const AccountChains& accounts,
                            const std::vector<ListBytes>& held);

// Accepts the server's recipients or fails with the first of DUPLICATE_RECIPIENT,
// SERVER_RECIPIENT_UNVERIFIED, HELD_RECIPIENT_PRESENT, RECOVERY_MISSING. Device and runner
// recipients the server leaves out are not an error.
void checkServerSet(const std::vector<Recipient>& server, const RecipientSet& verified, const RecipientSet& held);

}  // namespace vorla::encryption

template <>
struct std::hash<vorla::encryption::Recipient> {
  std::size_t operator()(const vorla::encryption::Recipient& value) const noexcept {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(value.hashCode()));
  }
};
