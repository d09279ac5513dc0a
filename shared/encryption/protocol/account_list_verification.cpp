// Anchoring, account-list verification, account chains, restoring a family's recent window,
// and the checks shared with family and agent lists.

#include <algorithm>

#include "shared/encryption/protocol/check_failures.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"

namespace vorla::encryption {

namespace {

using check_failures::expectState;
using check_failures::fail;

namespace bits = evidence_bits;

// The evidence is an exact set and not a minimum: checkEvidence refuses missing and surplus items
// alike.
struct AccountRule {
  std::vector<SignerKind> signers;
  std::uint32_t evidence;
};

// Which keys may sign each account-list change and exactly which evidence it carries; family
// and agent changes have no account rule (no signer is allowed).
std::optional<AccountRule> accountRule(Change change) {
  using enum SignerKind;
  // A change that brings in a key carries that key's proof: genesis brings a device and a recovery
  // key, so it needs two, while removals need none. The recovery key may add or remove devices but
  // cannot sign its own replacement.
  switch (change) {
    case Change::GENESIS: return AccountRule{{DEVICE}, bits::DEVICE_POP | bits::RECOVERY_POP};
    case Change::DEVICE_ADD: return AccountRule{{DEVICE, RECOVERY}, bits::DEVICE_POP};
    case Change::DEVICE_REMOVE: return AccountRule{{DEVICE, RECOVERY}, 0};
    case Change::RECOVERY_SET: return AccountRule{{DEVICE}, bits::RECOVERY_POP};
    case Change::RUNNER_PERSONAL_SET: return AccountRule{{DEVICE}, bits::RUNNER_PERSONAL_POP};
    case Change::RUNNER_PERSONAL_REMOVE: return AccountRule{{DEVICE}, 0};
    case Change::SKIPPABLE: return AccountRule{{DEVICE}, 0};
    default: return std::nullopt;
  }
}

// A MEMBER_ADD without an acceptance also gives nullopt, so its recent entry exists but names no
// invitation.
std::optional<ListBytes> invitationOf(const Body& body) {
  if (body.change == Change::MEMBER_ADD && body.evidence.acceptance) return body.evidence.acceptance->invitationId;
  return std::nullopt;
}

}  // namespace

// Records only which items are present; whether a proof is valid is left to checkProof.
std::uint32_t evidenceMask(const Evidence& e) noexcept {
  std::uint32_t mask = 0;
  if (e.devicePop) mask |= bits::DEVICE_POP;
  if (e.recoveryPop) mask |= bits::RECOVERY_POP;
  if (e.runnerPop) mask |= bits::RUNNER_POP;
  if (e.runnerPersonalPop) mask |= bits::RUNNER_PERSONAL_POP;
  if (e.authorization) mask |= bits::AUTHORIZATION;
  if (e.acceptance) mask |= bits::ACCEPTANCE;
  if (e.signerAccount) mask |= bits::SIGNER_ACCOUNT;
  if (e.signerHead) mask |= bits::SIGNER_HEAD;
  return mask;
}

// The head is computed before the body is moved into the result, since it reads the body. No
// signature is verified here, so each caller has to establish trust by itself, through an expected
// head, a signature or a hash link.
RecipientListVerifier::Opened RecipientListVerifier::open(const SignedVersion& version) const {
  Body body = codec_.decode(version.body.view());
  Head head = codec_.head(body, version);
  return Opened{std::move(body), std::move(head)};
}

// The first failing test decides the error, so a version from another list reports WRONG_LIST even
// if its sequence number is wrong too. An empty nextSeq means that nothing can follow, and it
// fails as SEQ_NOT_NEXT.
void RecipientListVerifier::checkPrevious(const std::optional<PreviousVersion>& prev, const Body& body) const {
  if (!prev) {
    if (body.change != Change::GENESIS) fail(ListError::GENESIS_EXPECTED);
    return;
  }
  if (body.listId != prev->listId) fail(ListError::WRONG_LIST);
  if (body.incarnation != prev->head.incarnation) fail(ListError::INCARNATION_MISMATCH);
  if (body.change == Change::GENESIS) fail(ListError::UNEXPECTED_GENESIS);
  const auto next = nextSeq(prev->head.seq);
  if (!next || body.seq != *next) fail(ListError::SEQ_NOT_NEXT);
  if (body.prevHash != prev->head.hash) fail(ListError::PREV_HASH_MISMATCH);
}

void RecipientListVerifier::checkEvidence(const Body& body, std::uint32_t required) const {
  const std::uint32_t present = evidenceMask(body.evidence);
  // If DEVICE_POP and RECOVERY_POP are required and only DEVICE_POP is present, RECOVERY_POP is
  // left over here and fails. An added ACCEPTANCE would be left over in the second test. When both
  // apply, the missing item is reported.
  if ((required & ~present) != 0) fail(ListError::EVIDENCE_MISSING);
  if ((present & ~required) != 0) fail(ListError::EVIDENCE_UNEXPECTED);
}

// The signed message is built from the body bytes as received, not from the decoded Body, so the
// result does not depend on encoding it again.
void RecipientListVerifier::checkSignature(const ListBytes& publicKey, const SignedVersion& version) const {
  if (!codec_.verify(publicKey, RecipientListCodec::versionMessage(version.body.view()), version.signature)) {
    fail(ListError::BAD_SIGNATURE);
  }
}

// An absent signature and a wrong one give the same error. The key passed in is the one whose
// possession is being proved, not the key that signed the version.
void RecipientListVerifier::checkProof(const ListBytes& publicKey, platform::ByteView message,
                                       const std::optional<ListBytes>& signature) const {
  if (!signature || !codec_.verify(publicKey, message, *signature)) fail(ListError::BAD_PROOF);
}

// Tells the caller whether a runner signed, and permits that for one case only: a MEMBER_ADD that
// follows an earlier version. A runner-signed genesis therefore fails, as does any version signed
// by a recovery key.
bool RecipientListVerifier::runnerSigned(bool hasPrevious, const Body& body) const {
  switch (body.signerKind) {
    case SignerKind::DEVICE: return false;
    case SignerKind::RUNNER:
      if (hasPrevious && body.change == Change::MEMBER_ADD) return true;
      fail(ListError::SIGNER_NOT_ALLOWED);
    case SignerKind::RECOVERY: break;
  }
  fail(ListError::SIGNER_NOT_ALLOWED);
}

// Entries run from oldest to newest. Trimming happens after the new entry is appended, so a full
// window loses its oldest entry and always keeps the one for this version.
VerifiedFamily RecipientListVerifier::verifiedFamily(const std::optional<VerifiedFamily>& prev, const Body& body,
                                                     const SignedVersion& version, const FamilyState& state,
                                                     const std::optional<ListBytes>& invitation) const {
  std::vector<Recent> recent = prev ? prev->recent : std::vector<Recent>{};
  recent.push_back(Recent{codec_.head(body, version), invitation});
  if (recent.size() > RecipientListCodec::INVITATION_WINDOW) {
    recent.erase(recent.begin(), recent.end() - RecipientListCodec::INVITATION_WINDOW);
  }
  return VerifiedFamily{body.listId, codec_.head(body, version), state, std::move(recent)};
}

// Accepts a version because its head equals one the caller already holds. Neither signature,
// evidence nor predecessor is examined, so the result is only as reliable as the source of the
// expected head.
VerifiedAccount RecipientListVerifier::anchorAccount(const SignedVersion& version, const Head& expected) const {
  Opened opened = open(version);
  const auto* state = std::get_if<AccountState>(&opened.body.state);
  if (!state) fail(ListError::WRONG_LIST);
  if (opened.head != expected) fail(ListError::ANCHOR_MISMATCH);
  return VerifiedAccount{opened.body.listId, opened.head, *state};
}

// The recent window starts with this single version; restoreRecent can add the earlier ones later.
VerifiedFamily RecipientListVerifier::anchorFamily(const SignedVersion& version, const Head& expected) const {
  Opened opened = open(version);
  const auto* state = std::get_if<FamilyState>(&opened.body.state);
  if (!state) fail(ListError::WRONG_LIST);
  if (opened.head != expected) fail(ListError::ANCHOR_MISMATCH);
  return VerifiedFamily{opened.body.listId, opened.head, *state, {Recent{opened.head, invitationOf(opened.body)}}};
}

// The signer head is tested before it is dereferenced below, because VerifiedAgent stores it. A
// version without one fails even when its own head matches.
VerifiedAgent RecipientListVerifier::anchorAgent(const SignedVersion& version, const Head& expected) const {
  Opened opened = open(version);
  const auto* state = std::get_if<AgentState>(&opened.body.state);
  if (!state) fail(ListError::WRONG_LIST);
  if (!opened.body.evidence.signerHead) fail(ListError::EVIDENCE_MISSING);
  if (opened.head != expected) fail(ListError::ANCHOR_MISMATCH);
  return VerifiedAgent{opened.body.listId, opened.head, *opened.body.evidence.signerHead, *state};
}

// Checks the link to the previous version, then signer kind and evidence, then the signature, and
// last the state change. The state pointer refers into the opened body, which therefore has to
// stay alive until the result is built.
VerifiedAccount RecipientListVerifier::verifyAccount(const std::optional<VerifiedAccount>& prev,
                                                     const SignedVersion& version,
                                                     const std::optional<RunnerEntry>& familyRunner) const {
  const Opened opened = open(version);
  const Body& body = opened.body;
  const auto* state = std::get_if<AccountState>(&body.state);
  if (!state) fail(ListError::WRONG_LIST);

  checkPrevious(prev ? std::optional<PreviousVersion>(PreviousVersion{prev->listId, prev->head}) : std::nullopt, body);

  const std::optional<AccountRule> rule = accountRule(body.change);
  if (!rule || std::find(rule->signers.begin(), rule->signers.end(), body.signerKind) == rule->signers.end()) {
    fail(ListError::SIGNER_NOT_ALLOWED);
  }
  checkEvidence(body, rule->evidence);

  // The signer comes from the previous state: a device can sign its own removal but not its
  // own addition.
  const AccountState& signerState = prev ? prev->state : *state;
  // For a genesis the key is looked up in the version's own state, so the signature shows that the
  // first device approved the list but not whose list it is.
  ListBytes signerKey;
  switch (body.signerKind) {
    case SignerKind::DEVICE: {
      const auto device = signerState.device(body.signerKeyId);
      if (!device) fail(ListError::SIGNER_UNKNOWN);
      signerKey = device->ed25519;
      break;
    }
    case SignerKind::RECOVERY:
      if (signerState.recovery.keyId != body.signerKeyId) fail(ListError::SIGNER_UNKNOWN);
      signerKey = signerState.recovery.ed25519;
      break;
    // accountRule lists no runner as a signer, so such a version has already been refused; this
    // case completes the switch.
    case SignerKind::RUNNER: fail(ListError::SIGNER_UNKNOWN);
  }
  checkSignature(signerKey, version);

  if (prev) {
    accountChangeRules(prev->state, body, *state, familyRunner);
  } else {
    accountGenesisRules(body, *state);
  }
  // This head and state serve as the previous version for the next call, which is how extendChain
  // links one version to the next.
  return VerifiedAccount{body.listId, opened.head, *state};
}

// Compares two complete states, p before and s after. Every part that the change does not concern
// must be equal, so a version cannot carry a second, undeclared change.
void RecipientListVerifier::accountChangeRules(const AccountState& p, const Body& body, const AccountState& s,
                                               const std::optional<RunnerEntry>& familyRunner) const {
  expectState(s.personalSpaceId == p.personalSpaceId);
  // Only extensions outside the critical ones may differ. This case returns early because the test
  // after it demands that all extensions are equal.
  if (body.change == Change::SKIPPABLE) {
    expectState(s.devices == p.devices && s.recovery == p.recovery && s.runnerPersonal == p.runnerPersonal &&
                criticalExtensions(s.extensions) == criticalExtensions(p.extensions));
    return;
  }
  expectState(s.extensions == p.extensions);
  const Evidence& evidence = body.evidence;
  switch (body.change) {
    case Change::DEVICE_ADD: {
      expectState(s.recovery == p.recovery && s.runnerPersonal == p.runnerPersonal);
      const Device added = singleAdded(p.devices, s.devices);
      // The new device signs with its own key over the list id, the incarnation and its entry, so
      // the proof cannot be reused for another list or incarnation.
      checkProof(added.ed25519, deviceBinding(body.listId, body.incarnation, added), evidence.devicePop);
      return;
    }
    // A removal is an addition read backwards: from {A, B} to {A}, singleAdded gets {A} as the old
    // set and {A, B} as the new one, and B is the single difference.
    case Change::DEVICE_REMOVE:
      expectState(s.recovery == p.recovery && s.runnerPersonal == p.runnerPersonal);
      (void)singleAdded(s.devices, p.devices);
      return;
    // The key id has to change, so setting the current recovery key again is refused. The proof is
    // made with the new key, while the version itself was signed by a device.
    case Change::RECOVERY_SET:
      expectState(s.devices == p.devices && s.runnerPersonal == p.runnerPersonal &&
                  s.recovery.keyId != p.recovery.keyId);
      checkProof(s.recovery.ed25519, recoveryBinding(body.listId, body.incarnation, s.recovery),
                 evidence.recoveryPop);
      return;
    case Change::RUNNER_PERSONAL_SET:
      // Comparing the optionals lets a first runner through, since empty differs from set, but
      // refuses a version that repeats the current entry.
      expectState(s.runnerPersonal.has_value() && s.devices == p.devices && s.recovery == p.recovery &&
                  p.runnerPersonal != s.runnerPersonal);
      // Only the family's own runner can vouch for its admission; without it nothing is checked.
      if (familyRunner && familyRunner->enrollmentId == s.runnerPersonal->enrollmentId) {
        // checkEvidence has already required this proof to be present, so a version without it is
        // refused even when no matching runner is at hand to check it.
        checkProof(familyRunner->ed25519,
                   runnerPersonalBinding(body.listId, body.incarnation, s.personalSpaceId, *s.runnerPersonal),
                   evidence.runnerPersonalPop);
      }
      return;
    case Change::RUNNER_PERSONAL_REMOVE:
      expectState(s.devices == p.devices && s.recovery == p.recovery && p.runnerPersonal.has_value() &&
                  !s.runnerPersonal.has_value());
      return;
    // A genesis with a predecessor was refused by checkPrevious, and family or agent changes by
    // the missing account rule, so the known changes do not get this far.
    default: fail(ListError::UNKNOWN_CHANGE);
  }
}

void RecipientListVerifier::accountGenesisRules(const Body& body, const AccountState& s) const {
  // The size is tested first, so reading the first device is valid. That device must also be the
  // signer, which ties the version's signature to the only device in the list.
  expectState(s.devices.size() == 1 && s.devices[0].keyId == body.signerKeyId && !s.runnerPersonal);
  const Device& device = s.devices[0];
  checkProof(device.ed25519, deviceBinding(body.listId, body.incarnation, device), body.evidence.devicePop);
  checkProof(s.recovery.ed25519, recoveryBinding(body.listId, body.incarnation, s.recovery),
             body.evidence.recoveryPop);
}

// The flag records that the chain's first version was fully verified as a genesis; anchorChain
// passes false because it starts at a head that was merely expected.
AccountChain RecipientListVerifier::genesisChain(const SignedVersion& version,
                                                 const std::optional<RunnerEntry>& familyRunner) const {
  return AccountChain({verifyAccount(std::nullopt, version, familyRunner)}, true);
}

AccountChain RecipientListVerifier::anchorChain(const SignedVersion& version, const Head& expected) const {
  return AccountChain({anchorAccount(version, expected)}, false);
}

// Works on a copy, so the given chain is unchanged, also when verification throws. The genesis
// flag carries over, because adding versions does not alter where the chain began.
AccountChain RecipientListVerifier::extendChain(const AccountChain& chain, const SignedVersion& version,
                                                const std::optional<RunnerEntry>& familyRunner) const {
  VerifiedAccount next = verifyAccount(chain.latest(), version, familyRunner);
  std::vector<VerifiedAccount> versions = chain.versions();
  versions.push_back(std::move(next));
  return AccountChain(std::move(versions), chain.fromGenesis());
}

// Takes older versions, oldest first, ending at the family's head. With recent entries 8 to 10 and
// versions 5 to 10, entries 8 to 10 must match the known ones and 5 to 7 go in front of them,
// giving 5 to 10 before trimming.
VerifiedFamily RecipientListVerifier::restoreRecent(const VerifiedFamily& family,
                                                    const std::vector<SignedVersion>& versions) const {
  std::vector<Recent> rebuilt;
  rebuilt.reserve(versions.size());
  for (const SignedVersion& version : versions) {
    const Opened opened = open(version);
    const Body& body = opened.body;
    if (body.kind != ListKind::FAMILY || body.listId != family.listId) fail(ListError::WRONG_LIST);
    if (body.incarnation != family.head.incarnation) fail(ListError::INCARNATION_MISMATCH);
    // The first version given has no predecessor to compare with, so the run may start at any
    // sequence number.
    if (!rebuilt.empty()) {
      const Head& last = rebuilt.back().head;
      const auto next = nextSeq(last.seq);
      if (!next || *next != body.seq) fail(ListError::SEQ_NOT_NEXT);
      if (body.prevHash != last.hash) fail(ListError::PREV_HASH_MISMATCH);
    }
    rebuilt.push_back(Recent{opened.head, invitationOf(body)});
  }
  // Signatures are not checked again. The last head must be the family's verified one, and each
  // prevHash ties a version to the one before it, so trust runs backwards from the head.
  if (rebuilt.empty() || rebuilt.back().head != family.head) fail(ListError::ANCHOR_MISMATCH);

  // A family without recent entries has no cutoff below its own head; its head's rebuilt
  // entry then is not among the (empty) recent entries, so such a family is never restored.
  const std::uint64_t cutoff = family.recent.empty() ? family.head.seq : family.recent.front().head.seq;
  std::vector<Recent> restored;
  for (const Recent& entry : rebuilt) {
    if (entry.head.seq >= cutoff) {
      // The whole entry is compared, including its invitation, so a rebuilt entry that differs
      // from what the family already recorded is an error and does not replace it.
      if (std::find(family.recent.begin(), family.recent.end(), entry) == family.recent.end()) {
        fail(ListError::ANCHOR_MISMATCH);
      }
    } else {
      restored.push_back(entry);
    }
  }
  restored.insert(restored.end(), family.recent.begin(), family.recent.end());
  // Dropping from the front keeps the newest entries, the same end that verifiedFamily keeps.
  if (restored.size() > RecipientListCodec::INVITATION_WINDOW) {
    restored.erase(restored.begin(), restored.end() - RecipientListCodec::INVITATION_WINDOW);
  }
  VerifiedFamily result = family;
  result.recent = std::move(restored);
  return result;
}

}  // namespace vorla::encryption
