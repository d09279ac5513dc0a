/*
 * Authors the next signed version of an account, family or agent list. Each list operation checks
 * its preconditions, copies the verified previous state, edits the copy, gathers the evidence for
 * the change and hands a body to finish(), which encodes and signs it. Nothing is stored and the
 * previous version is left untouched, so the caller must publish the result and build the next
 * change on its verified form. Invitations take two further signed statements, made here one by
 * one and later carried together in the evidence of the version that adds the member.
 */
#include "shared/encryption/protocol/recipient_list_author.hpp"

#include <algorithm>
#include <optional>

#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"

namespace vorla::encryption {

namespace {

constexpr std::size_t kLabelCommitmentBytes = 32;
// Fills the signature field until the real signature exists.
constexpr std::size_t kPlaceholderSignatureBytes = 64;

void require(bool condition, const char* message = "Failed requirement.") {
  if (!condition) throw platform::IllegalArgumentError(message);
}

void requireDevice(const ListSigningKey& key) { require(key.signerKind() == SignerKind::DEVICE); }

// The key id and the Ed25519 key are both taken from the signing key, so the entry always
// describes the key that signs its proof. The checks run before anything is signed.
Device deviceOf(const DeviceEntryKeys& keys) {
  requireDevice(keys.signing);
  require(keys.labelCommitment.size() == kLabelCommitmentBytes);
  return Device{keys.signing.keyId(), keys.x25519, keys.signing.publicKey(), keys.labelCommitment};
}

Recovery recoveryOf(const RecoveryEntryKeys& keys) {
  return Recovery{keys.signing.keyId(), keys.x25519, keys.signing.publicKey()};
}

// Stable, so that a repeated id stays in place for the codec to refuse.
template <class T>
void sortBy(std::vector<T>& items, ListBytes T::*id) {
  std::stable_sort(items.begin(), items.end(), [id](const T& a, const T& b) { return a.*id < b.*id; });
}

// Starts a list: seq is 1 and the previous hash is 32 zero bytes, as there is no version to point
// to. The signer's kind and key id are read from the key itself, so the body cannot name another
// signer than the one passed in.
Body genesisBody(ListKind kind, const ListBytes& listId, std::uint32_t incarnation, const ListSigningKey& signer,
                 ListState state, Evidence evidence) {
  Body body;
  body.kind = kind;
  body.listId = listId;
  body.incarnation = incarnation;
  body.seq = 1;
  body.prevHash = ListBytes::zero(32);
  body.change = Change::GENESIS;
  // The change is held both as enum and as code; the two must be set together so that they agree.
  body.changeCode = code(Change::GENESIS);
  body.signerKind = signer.signerKind();
  body.signerKeyId = signer.keyId();
  body.state = std::move(state);
  body.evidence = std::move(evidence);
  return body;
}

// Callers run every precondition first: an exhausted seq must not hide them.
Body changeBody(ListKind kind, const ListBytes& listId, const Head& head, Change change, const ListSigningKey& signer,
                ListState state, Evidence evidence) {
  // Empty when head.seq has no successor; the list can then take no further change in this
  // incarnation.
  const std::optional<std::uint64_t> seq = nextSeq(head.seq);
  if (!seq) throw RecipientListException(ListError::BAD_SEQ);
  Body body;
  body.kind = kind;
  body.listId = listId;
  // A change stays in the incarnation of its head; only a genesis body chooses one.
  body.incarnation = head.incarnation;
  body.seq = *seq;
  // Chains the version to the head it was built from. Two changes authored from the same head
  // carry the same seq and previous hash, so they compete for one place; after one is accepted,
  // the other must be authored again from the new head.
  body.prevHash = head.hash;
  body.change = change;
  body.changeCode = code(change);
  body.signerKind = signer.signerKind();
  body.signerKeyId = signer.keyId();
  body.state = std::move(state);
  body.evidence = std::move(evidence);
  return body;
}

// Family versions name the account on whose behalf the signer acts, as the body itself holds only
// the signer's key id.
Evidence bySignerAccount(const ListBytes& signerAccount) {
  Evidence evidence;
  evidence.signerAccount = signerAccount;
  return evidence;
}

// Agent versions carry a head supplied by the caller in place of an account id.
Evidence bySignerHead(const Head& signerHead) {
  Evidence evidence;
  evidence.signerHead = signerHead;
  return evidence;
}

// Returns a copy in which one member points to another head. Account ids do not change, so the
// order by id holds without a new sort. A missing member is refused, since the loop would
// otherwise match nothing and leave the state as it was.
FamilyState withRefHead(const FamilyState& state, const ListBytes& accountId, const Head& refHead) {
  require(state.member(accountId).has_value(), "not a member");
  FamilyState next = state;
  for (Member& member : next.members) {
    if (member.accountId == accountId) member.refHead = refHead;
  }
  return next;
}

}  // namespace

SignedVersion RecipientListAuthor::finish(const Body& body, const ListSigningKey& signer) const {
  // encode re-decodes what it wrote: a body that is not canonical fails here, unsigned.
  const platform::Bytes bytes = codec_.encode(body);
  // The signature covers a message made from the encoded bytes, and those same bytes are returned
  // with it. Encoding the body again elsewhere is not needed to verify it.
  ListBytes signature = signer.sign(RecipientListCodec::versionMessage(bytes));
  return SignedVersion{ListBytes(bytes), std::move(signature)};
}

// The first version of an account list, signed by its first device. The device and the recovery
// key each sign their own binding too, so both signing keys must be at hand.
SignedVersion RecipientListAuthor::accountGenesis(const ListBytes& accountId, std::uint32_t incarnation,
                                                  const ListBytes& personalSpaceId, const DeviceEntryKeys& device,
                                                  const RecoveryEntryKeys& recovery) const {
  // Both kinds are checked before either key signs anything.
  require(device.signing.signerKind() == SignerKind::DEVICE && recovery.signing.signerKind() == SignerKind::RECOVERY);
  const Device entry = deviceOf(device);
  const Recovery recoveryEntry = recoveryOf(recovery);
  Evidence evidence;
  evidence.devicePop = device.signing.sign(deviceBinding(accountId, incarnation, entry));
  evidence.recoveryPop = recovery.signing.sign(recoveryBinding(accountId, incarnation, recoveryEntry));
  // Starts with exactly one device and no personal runner entry.
  AccountState state{personalSpaceId, recoveryEntry, {entry}, std::nullopt, {}};
  return finish(genesisBody(ListKind::ACCOUNT, accountId, incarnation, device.signing, std::move(state),
                            std::move(evidence)),
                device.signing);
}

// Two keys sign here: the added one proves that its holder has the secret, and `signer` signs the
// version as a whole.
SignedVersion RecipientListAuthor::deviceAdd(const VerifiedAccount& prev, const DeviceEntryKeys& added,
                                             const ListSigningKey& signer) const {
  const Device entry = deviceOf(added);
  AccountState state = prev.state;
  state.devices.push_back(entry);
  // Devices are kept in order of key id, so the new one moves from the end to its place. An id
  // that is on the list already ends up beside its twin and is refused when finish() encodes.
  sortBy(state.devices, &Device::keyId);
  Evidence evidence;
  // Uses the incarnation of the head, the same one changeBody() writes, so proof and version
  // agree.
  evidence.devicePop = added.signing.sign(deviceBinding(prev.listId, prev.head.incarnation, entry));
  return finish(changeBody(ListKind::ACCOUNT, prev.listId, prev.head, Change::DEVICE_ADD, signer, std::move(state),
                           std::move(evidence)),
                signer);
}

SignedVersion RecipientListAuthor::deviceRemove(const VerifiedAccount& prev, const ListBytes& keyId,
                                                const ListSigningKey& signer) const {
  // Without this check, erase_if would match nothing and the result would be a removal that
  // removes no one.
  require(prev.state.device(keyId).has_value(), "the device is not on the list");
  AccountState state = prev.state;
  std::erase_if(state.devices, [&](const Device& d) { return d.keyId == keyId; });
  // A removal brings in no new key, so its evidence stays empty.
  return finish(
      changeBody(ListKind::ACCOUNT, prev.listId, prev.head, Change::DEVICE_REMOVE, signer, std::move(state), {}),
      signer);
}

// Replaces the recovery entry. The new key proves itself; the old one has no part in it.
SignedVersion RecipientListAuthor::recoverySet(const VerifiedAccount& prev, const RecoveryEntryKeys& recovery,
                                               const ListSigningKey& signer) const {
  AccountState state = prev.state;
  state.recovery = recoveryOf(recovery);
  Evidence evidence;
  // Signs over the entry just placed in the state, so the proof covers exactly what the version
  // will hold.
  evidence.recoveryPop = recovery.signing.sign(recoveryBinding(prev.listId, prev.head.incarnation, state.recovery));
  return finish(changeBody(ListKind::ACCOUNT, prev.listId, prev.head, Change::RECOVERY_SET, signer, std::move(state),
                           std::move(evidence)),
                signer);
}

// The runner's secret is not at hand here, so its proof arrives ready made. It has to cover
// runnerPersonalBinding() for this list id, the head's incarnation, the account's personal space
// and this same entry; a proof made for an earlier incarnation does not fit.
SignedVersion RecipientListAuthor::runnerPersonalSet(const VerifiedAccount& prev, const RunnerPersonal& entry,
                                                     const ListBytes& proof, const ListSigningKey& signer) const {
  AccountState state = prev.state;
  // Takes the place of an entry set before; there is at most one.
  state.runnerPersonal = entry;
  Evidence evidence;
  evidence.runnerPersonalPop = proof;
  return finish(changeBody(ListKind::ACCOUNT, prev.listId, prev.head, Change::RUNNER_PERSONAL_SET, signer,
                           std::move(state), std::move(evidence)),
                signer);
}

SignedVersion RecipientListAuthor::runnerPersonalRemove(const VerifiedAccount& prev,
                                                        const ListSigningKey& signer) const {
  AccountState state = prev.state;
  state.runnerPersonal.reset();
  return finish(changeBody(ListKind::ACCOUNT, prev.listId, prev.head, Change::RUNNER_PERSONAL_REMOVE, signer,
                           std::move(state), {}),
                signer);
}

// Members may be passed in any order: accounts ending in 03, 01, 02 but otherwise equal come out
// as 01, 02, 03. A repeated account is kept, for the codec to refuse.
SignedVersion RecipientListAuthor::familyGenesis(const ListBytes& familyId, std::uint32_t incarnation,
                                                 const std::vector<Member>& members, const ListBytes& signerAccount,
                                                 const ListSigningKey& signer) const {
  FamilyState state{members, std::nullopt, {}};
  sortBy(state.members, &Member::accountId);
  return finish(genesisBody(ListKind::FAMILY, familyId, incarnation, signer, std::move(state),
                            bySignerAccount(signerAccount)),
                signer);
}

// As with the personal entry, the proof is made by the runner beforehand, here over
// runnerBinding(). That message includes the generation, so an entry with a new generation needs a
// new proof even if its keys stay the same.
SignedVersion RecipientListAuthor::runnerSet(const VerifiedFamily& prev, const RunnerEntry& entry,
                                             const ListBytes& proof, const ListBytes& signerAccount,
                                             const ListSigningKey& signer) const {
  FamilyState state = prev.state;
  state.runner = entry;
  // The runner's proof is added to the signer's account, not put in its place: the version needs
  // both.
  Evidence evidence = bySignerAccount(signerAccount);
  evidence.runnerPop = proof;
  return finish(changeBody(ListKind::FAMILY, prev.listId, prev.head, Change::RUNNER_SET, signer, std::move(state),
                           std::move(evidence)),
                signer);
}

SignedVersion RecipientListAuthor::runnerRemove(const VerifiedFamily& prev, const ListBytes& signerAccount,
                                                const ListSigningKey& signer) const {
  FamilyState state = prev.state;
  state.runner.reset();
  return finish(changeBody(ListKind::FAMILY, prev.listId, prev.head, Change::RUNNER_REMOVE, signer, std::move(state),
                           bySignerAccount(signerAccount)),
                signer);
}

SignedVersion RecipientListAuthor::refUpdate(const VerifiedFamily& prev, const ListBytes& signerAccount,
                                             const Head& newRef, const ListSigningKey& signer) const {
  // The signer's account is also the member looked up, so this operation can only move the
  // signer's own reference.
  FamilyState state = withRefHead(prev.state, signerAccount, newRef);
  return finish(changeBody(ListKind::FAMILY, prev.listId, prev.head, Change::REF_UPDATE, signer, std::move(state),
                           bySignerAccount(signerAccount)),
                signer);
}

// Differs from refUpdate() in that the member whose reference moves is named apart from the
// signer's account. The evidence still names the signer's account, not the member.
SignedVersion RecipientListAuthor::memberReaccept(const VerifiedFamily& prev, const ListBytes& member,
                                                  const Head& newRef, const ListBytes& signerAccount,
                                                  const ListSigningKey& signer) const {
  FamilyState state = withRefHead(prev.state, member, newRef);
  return finish(changeBody(ListKind::FAMILY, prev.listId, prev.head, Change::MEMBER_REACCEPT, signer,
                           std::move(state), bySignerAccount(signerAccount)),
                signer);
}

SignedVersion RecipientListAuthor::memberRemove(const VerifiedFamily& prev, const ListBytes& member,
                                                const ListBytes& signerAccount, const ListSigningKey& signer) const {
  // Refuses an unknown account up front, before a version is built that drops nobody.
  require(prev.state.member(member).has_value(), "not a member");
  FamilyState state = prev.state;
  // erase_if keeps the order of those that remain, so no sort is needed.
  std::erase_if(state.members, [&](const Member& m) { return m.accountId == member; });
  return finish(changeBody(ListKind::FAMILY, prev.listId, prev.head, Change::MEMBER_REMOVE, signer, std::move(state),
                           bySignerAccount(signerAccount)),
                signer);
}

// The last step of an invitation. It joins what authorization() and acceptance() produced: the new
// entry takes its account and head from the acceptance, and both statements go into the evidence
// whole, so that their signatures can be checked along with the version.
SignedVersion RecipientListAuthor::memberAdd(const VerifiedFamily& prev, const Authorization& authorization,
                                             const Acceptance& acceptance, const ListBytes& signerAccount,
                                             const ListSigningKey& signer) const {
  FamilyState state = prev.state;
  state.members.push_back(Member{acceptance.inviteeAccount, acceptance.head});
  // An account that is a member already then appears twice side by side, and finish() fails before
  // signing.
  sortBy(state.members, &Member::accountId);
  Evidence evidence = bySignerAccount(signerAccount);
  evidence.authorization = authorization;
  evidence.acceptance = acceptance;
  return finish(changeBody(ListKind::FAMILY, prev.listId, prev.head, Change::MEMBER_ADD, signer, std::move(state),
                           std::move(evidence)),
                signer);
}

// An agent list begins with one link, never empty, and a device key has to sign it.
SignedVersion RecipientListAuthor::agentGenesis(const ListBytes& accountId, std::uint32_t incarnation,
                                                const Head& signerHead, const AgentLink& link,
                                                const ListSigningKey& signer) const {
  requireDevice(signer);
  AgentState state{{link}, {}};
  return finish(
      genesisBody(ListKind::AGENT, accountId, incarnation, signer, std::move(state), bySignerHead(signerHead)),
      signer);
}

SignedVersion RecipientListAuthor::linkAdd(const VerifiedAgent& prev, const Head& signerHead, const AgentLink& link,
                                           const ListSigningKey& signer) const {
  // Checked here rather than left to the codec, so the caller gets a message that names the cause.
  require(!prev.state.link(link.linkId).has_value(), "the link is already on the list");
  AgentState state = prev.state;
  state.links.push_back(link);
  sortBy(state.links, &AgentLink::linkId);
  // Stands before changeBody(), so a signer of the wrong kind is reported even when seq is
  // exhausted. The link check above comes first: if both fail, the caller sees that error.
  requireDevice(signer);
  return finish(changeBody(ListKind::AGENT, prev.listId, prev.head, Change::LINK_ADD, signer, std::move(state),
                           bySignerHead(signerHead)),
                signer);
}

SignedVersion RecipientListAuthor::linkUpdate(const VerifiedAgent& prev, const Head& signerHead,
                                              const ListBytes& linkId, std::int32_t spaces,
                                              const ListSigningKey& signer) const {
  const std::optional<AgentLink> current = prev.state.link(linkId);
  // has_value() must be tested first, as current is read right after it. Equal values are refused
  // because the version would change nothing: for a link whose spaces is 1, asking for 1 throws,
  // while asking for 3 goes through.
  require(current.has_value() && current->spaces != spaces, "no link whose spaces change");
  AgentState state = prev.state;
  // Only spaces changes; the link ids, and with them the order, stay as they were.
  for (AgentLink& link : state.links) {
    if (link.linkId == linkId) link.spaces = spaces;
  }
  requireDevice(signer);
  return finish(changeBody(ListKind::AGENT, prev.listId, prev.head, Change::LINK_UPDATE, signer, std::move(state),
                           bySignerHead(signerHead)),
                signer);
}

SignedVersion RecipientListAuthor::linkRemove(const VerifiedAgent& prev, const Head& signerHead,
                                              const ListBytes& linkId, const ListSigningKey& signer) const {
  // Like the other removals, it insists on a match so that each version signed really drops an
  // entry.
  require(prev.state.link(linkId).has_value(), "the link is not on the list");
  AgentState state = prev.state;
  std::erase_if(state.links, [&](const AgentLink& link) { return link.linkId == linkId; });
  requireDevice(signer);
  return finish(changeBody(ListKind::AGENT, prev.listId, prev.head, Change::LINK_REMOVE, signer, std::move(state),
                           bySignerHead(signerHead)),
                signer);
}

// The inviter's half of an invitation, signed by one of the inviter's devices. It names the
// invitation key, which ties it to the key that signs the acceptance.
Authorization RecipientListAuthor::authorization(const InvitationIdentity& invitation, const ListBytes& inviterAccount,
                                                 const Head& authHead, const ListSigningKey& inviterDevice) const {
  requireDevice(inviterDevice);
  Authorization result{invitation.familyId,
                       invitation.invitationId,
                       invitation.invitationKey,
                       inviterAccount,
                       inviterDevice.keyId(),
                       authHead,
                       ListBytes::zero(kPlaceholderSignatureBytes)};
  // message() is taken from the result itself, so all other fields must be final by now; changing
  // one afterwards leaves a signature that no longer fits.
  result.signature = inviterDevice.sign(result.message());
  return result;
}

// The invitee's half. It is signed with the invitation's key and not with a device key, hence no
// check for a device here: the signature shows that whoever accepts holds that key. The account
// and head given here are what memberAdd() later enters into the list.
Acceptance RecipientListAuthor::acceptance(const ListBytes& familyId, const ListBytes& invitationId,
                                           const ListBytes& inviteeAccount, const Head& head,
                                           const ListSigningKey& invitationKey) const {
  Acceptance result{familyId, invitationId, inviteeAccount, head, ListBytes::zero(kPlaceholderSignatureBytes)};
  // Same order as in authorization(): fill the fields, then sign, then replace the zeros.
  result.signature = invitationKey.sign(result.message());
  return result;
}

}  // namespace vorla::encryption
