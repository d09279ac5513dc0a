/*
 * Recipients are first gathered in plain vectors, from an account state, from member chains or
 * from the server, because a vector still shows a repeated key id that a set could hide. makeSet
 * refuses such repeats and only then builds the ordered set. A family's set is joined from its
 * members' sets and tested again as a whole. checkServerSet then compares the server's vector with
 * two such sets, the verified and the held recipients.
 */
#include "shared/encryption/protocol/recipient_sets.hpp"

#include <algorithm>
#include <unordered_set>

#include "shared/encryption/protocol/list_errors.hpp"

namespace vorla::encryption {

namespace {

using Recipients = std::vector<Recipient>;

// Counts distinct key ids, ignoring kind and public key: three recipients under two key ids give 2
// < 3, a repeat. An empty list has none.
bool hasRepeatedKeyId(const Recipients& recipients) {
  std::unordered_set<ListBytes> keyIds;
  for (const Recipient& recipient : recipients) keyIds.insert(recipient.keyId);
  return keyIds.size() < recipients.size();
}

// Even two fully equal recipients are refused here, where the set alone would silently merge them.
RecipientSet makeSet(const Recipients& recipients) {
  if (hasRepeatedKeyId(recipients)) throw RecipientListException(ListError::DUPLICATE_RECIPIENT);
  return RecipientSet(recipients.begin(), recipients.end());
}

Recipients accountRecipients(const AccountState& state) {
  Recipients out;
  out.reserve(state.devices.size() + 1);
  for (const Device& device : state.devices) out.push_back(Recipient{device.keyId, Recipient::DEVICE, device.x25519});
  out.push_back(Recipient{state.recovery.keyId, Recipient::RECOVERY, state.recovery.x25519});
  return out;
}

void append(Recipients& out, const RecipientSet& set) { out.insert(out.end(), set.begin(), set.end()); }

}  // namespace

// Must agree with operator==: set lookups use this order, so contains() succeeds only when key id,
// kind and public key all match.
int Recipient::compareTo(const Recipient& other) const noexcept {
  if (const int byKeyId = keyId.compareTo(other.keyId); byKeyId != 0) return byKeyId;
  if (kind != other.kind) return kind < other.kind ? -1 : 1;
  return publicKey.compareTo(other.publicKey);
}

// Unsigned arithmetic keeps the wraparound defined; signed overflow would not be.
std::int32_t Recipient::hashCode() const noexcept {
  std::uint32_t h = static_cast<std::uint32_t>(keyId.hashCode());
  h = 31u * h + static_cast<std::uint32_t>(kind);
  h = 31u * h + static_cast<std::uint32_t>(publicKey.hashCode());
  return static_cast<std::int32_t>(h);
}

RecipientSet personalRecipients(const AccountState& state, const std::optional<RunnerEntry>& familyRunner) {
  Recipients recipients = accountRecipients(state);
  const std::optional<RunnerPersonal>& personal = state.runnerPersonal;
  if (personal && familyRunner && familyRunner->enrollmentId == personal->enrollmentId) {
    recipients.push_back(Recipient{personal->recipientKeyId, Recipient::RUNNER, personal->x25519});
  }
  return makeSet(recipients);
}

RecipientSet memberRecipients(const Member& member, const AccountChains& accounts) {
  // Answered before the chain lookup, so a pending member can't cause ACCOUNT_STATE_UNKNOWN.
  if (member.refHead.isPending()) return {};
  const AccountChain* chain = accounts.get(member.accountId, member.refHead.incarnation);
  if (chain == nullptr || !chain->indexOf(member.refHead)) throw RecipientListException(ListError::ACCOUNT_STATE_UNKNOWN);
  // The reference only has to be known; devices added or removed since then count already.
  return makeSet(accountRecipients(chain->latest().state));
}

RecipientSet familyRecipients(const FamilyState& state, const AccountChains& accounts) {
  Recipients recipients;
  for (const Member& member : state.members) append(recipients, memberRecipients(member, accounts));
  if (state.runner) recipients.push_back(Recipient{state.runner->enrollmentId, Recipient::RUNNER, state.runner->x25519});
  // Each member's set has already passed this test alone; here it catches a key id shared between
  // two members or with the runner.
  return makeSet(recipients);
}

RecipientSet heldRecipients(const FamilyState& state, const AccountChains& accounts,
                            const std::vector<ListBytes>& held) {
  RecipientSet out;
  for (const Member& member : state.members) {
    // Held ids that name no member are ignored, and an empty held list gives an empty set.
    if (std::find(held.begin(), held.end(), member.accountId) == held.end()) continue;
    const RecipientSet recipients = memberRecipients(member, accounts);
    out.insert(recipients.begin(), recipients.end());
  }
  return out;
}

void checkServerSet(const std::vector<Recipient>& server, const RecipientSet& verified, const RecipientSet& held) {
  if (hasRepeatedKeyId(server)) throw RecipientListException(ListError::DUPLICATE_RECIPIENT);
  for (const Recipient& recipient : server) {
    if (!verified.contains(recipient)) throw RecipientListException(ListError::SERVER_RECIPIENT_UNVERIFIED);
  }
  // A separate pass, so an unverified recipient anywhere in the list is reported before a held
  // one, whatever their positions.
  for (const Recipient& recipient : server) {
    if (held.contains(recipient)) throw RecipientListException(ListError::HELD_RECIPIENT_PRESENT);
  }
  for (const Recipient& recipient : verified) {
    // Recovery keys of held members are exempt: the pass above refuses them, so also requiring
    // them would leave no acceptable list.
    if (recipient.kind != Recipient::RECOVERY || held.contains(recipient)) continue;
    if (std::find(server.begin(), server.end(), recipient) == server.end()) {
      throw RecipientListException(ListError::RECOVERY_MISSING);
    }
  }
}

}  // namespace vorla::encryption
