// Verification of family-list and agent-list versions against the members' account chains.

#include <algorithm>

#include "shared/encryption/protocol/check_failures.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"

namespace vorla::encryption {

namespace {

using check_failures::expectState;
using check_failures::fail;

namespace bits = evidence_bits;

// Who signed a family version: a member's device (with its account) or the family runner.
struct FamilySigner {
  // Empty when the family runner signed. checkReference then finds no own reference, so a runner's
  // signature never passes for a REF_UPDATE.
  std::optional<ListBytes> account;
  ListBytes signingKey;
};

// The invitation checks of a member addition, in their order; `added` is the new member.
void checkInvitation(const RecipientListVerifier& verifier, const VerifiedFamily& prev, const Body& body,
                     const Member& added, const AccountChains& accounts) {
  // Both are dereferenced untested, so verifyFamily has to run checkEvidence with the
  // AUTHORIZATION and ACCEPTANCE bits before it calls this.
  const Authorization& a = *body.evidence.authorization;
  const Acceptance& c = *body.evidence.acceptance;
  // Ties authorization, acceptance and list entry to one family, one invitation and one account.
  // The new member must be listed at exactly the head its acceptance names.
  if (a.familyId != body.listId || c.familyId != body.listId || c.invitationId != a.invitationId ||
      c.inviteeAccount != added.accountId || c.head != added.refHead) {
    fail(ListError::INVITATION_MISMATCH);
  }

  // The inviter is sought in the previous state, so a member that first appears in this version
  // cannot be its own inviter.
  const auto inviter = prev.state.member(a.inviterAccount);
  if (!inviter || inviter->refHead.isPending()) fail(ListError::INVITATION_INVITER);
  // The inviter's devices are read at the account head the family list holds for it, which may be
  // older than the newest one in the chains.
  const auto inviterState = accounts.stateAt(a.inviterAccount, inviter->refHead);
  if (!inviterState) fail(ListError::ACCOUNT_STATE_UNKNOWN);
  const auto inviterDevice = inviterState->device(a.inviterDeviceKeyId);
  if (!inviterDevice) fail(ListError::INVITATION_INVITER);

  const RecipientListCodec& codec = verifier.codec();
  // The signatures form a chain: the inviter's device vouches for the authorization, and the
  // invitation key inside that authorization vouches for the acceptance. The second means nothing
  // without the first.
  if (!codec.verify(inviterDevice->ed25519, a.message(), a.signature) ||
      !codec.verify(a.invitationKey, c.message(), c.signature)) {
    fail(ListError::BAD_PROOF);
  }

  if (!accounts.stateAt(c.inviteeAccount, c.head)) fail(ListError::ACCOUNT_STATE_UNKNOWN);

  if (a.authHead.incarnation != body.incarnation || a.authHead.seq > prev.head.seq) {
    fail(ListError::INVITATION_MISMATCH);
  }
  // Age is counted in list versions, not in time: an anchor at seq 40 and a new version at seq 45
  // give 5, and an age equal to the window still passes. The first test keeps the subtraction from
  // going below zero.
  if (a.authHead.seq > body.seq || body.seq - a.authHead.seq > RecipientListCodec::INVITATION_WINDOW) {
    fail(ListError::INVITATION_EXPIRED);
  }

  // The remembered entries must reach back to the anchor. Without it neither its hash nor a
  // repeated use could be checked, so a missing anchor is refused.
  const auto anchor = std::find_if(prev.recent.begin(), prev.recent.end(),
                                   [&](const Recent& entry) { return entry.head.seq == a.authHead.seq; });
  if (anchor == prev.recent.end()) fail(ListError::INVITATION_WINDOW_UNKNOWN);
  // An equal seq with a different head means that the invitation was made on another chain.
  if (anchor->head != a.authHead) fail(ListError::INVITATION_MISMATCH);

  // An invitation serves once: its id must not be recorded at the anchor or at a later version.
  for (const Recent& entry : prev.recent) {
    if (entry.head.seq >= a.authHead.seq && entry.invitation == a.invitationId) {
      fail(ListError::INVITATION_REPLAYED);
    }
  }
}

// REF_UPDATE moves the signer's own reference forward in its chain; MEMBER_REACCEPT moves
// another member onto a newer incarnation of its account list.
void checkReference(const FamilyState& p, const FamilyState& n, const Body& body, const FamilySigner& signer,
                    const AccountChains& accounts) {
  // With equal sizes and the same account at each index, the two member lists can be compared
  // position by position.
  expectState(p.runner == n.runner && p.members.size() == n.members.size());
  std::optional<std::size_t> changed;
  for (std::size_t i = 0; i < n.members.size(); ++i) {
    expectState(p.members[i].accountId == n.members[i].accountId);
    if (p.members[i] != n.members[i]) {
      // A second differing member fails here and no difference at all fails after the loop, so
      // exactly one entry has changed.
      expectState(!changed);
      changed = i;
    }
  }
  expectState(changed.has_value());
  const Member& old = p.members[*changed];
  const Member& updated = n.members[*changed];

  // Works in both directions: a signer's own entry needs REF_UPDATE, and another member's entry
  // needs MEMBER_REACCEPT.
  const bool ownReference = signer.account && *signer.account == updated.accountId;
  if (ownReference != (body.change == Change::REF_UPDATE)) fail(ListError::SIGNER_NOT_ALLOWED);
  expectState(!updated.refHead.isPending());

  // A missing chain yields no position and fails below, which is why chain can be dereferenced
  // afterwards without another test.
  const AccountChain* chain = accounts.get(updated.accountId, updated.refHead.incarnation);
  const auto position = chain ? chain->indexOf(updated.refHead) : std::nullopt;
  if (!position) fail(ListError::ACCOUNT_STATE_UNKNOWN);

  if (body.change == Change::REF_UPDATE) {
    // Positions compare only within one chain, hence the equal incarnations. From position 4, a
    // move to 5 passes while 4 or 3 is refused.
    expectState(old.refHead.incarnation == updated.refHead.incarnation);
    const auto oldPosition = chain->indexOf(old.refHead);
    if (!oldPosition) fail(ListError::ACCOUNT_STATE_UNKNOWN);
    if (*oldPosition >= *position) fail(ListError::REF_NOT_FORWARD);
  } else {
    // A pending reference has no incarnation to surpass. Otherwise the new one must be strictly
    // greater: 2 to 3 passes, 2 to 2 does not.
    if (!old.refHead.isPending() && old.refHead.incarnation >= updated.refHead.incarnation) {
      fail(ListError::REF_NOT_FORWARD);
    }
    if (!chain->fromGenesis()) fail(ListError::ACCOUNT_STATE_UNKNOWN);
  }
}

}  // namespace

// Settles the list type and the link to prev first, then finds the signer's key and checks the
// signature, and only then compares the old and new states under the rules of the change. A result
// is built only after these checks pass; each refusal throws. Without prev the version is judged
// as a genesis.
VerifiedFamily RecipientListVerifier::verifyFamily(const std::optional<VerifiedFamily>& prev,
                                                   const SignedVersion& version,
                                                   const AccountChains& accounts) const {
  const Opened opened = open(version);
  const Body& body = opened.body;
  const auto* next = std::get_if<FamilyState>(&body.state);
  if (!next) fail(ListError::WRONG_LIST);
  const FamilyState& n = *next;

  checkPrevious(prev ? std::optional<PreviousVersion>(PreviousVersion{prev->listId, prev->head}) : std::nullopt, body);

  FamilySigner signer;
  // The runner's key comes from the previous state, so a version cannot introduce the runner that
  // signs it. prev is dereferenced here, which relies on runnerSigned answering false when told
  // there is no previous version.
  if (runnerSigned(prev.has_value(), body)) {
    checkEvidence(body, bits::AUTHORIZATION | bits::ACCEPTANCE);
    const auto& runner = prev->state.runner;
    if (!runner || runner->enrollmentId != body.signerKeyId) fail(ListError::SIGNER_UNKNOWN);
    signer = FamilySigner{std::nullopt, runner->ed25519};
    checkSignature(signer.signingKey, version);
  } else {
    // The evidence needed depends on the change and is settled before signerAccount, authorization
    // and acceptance are dereferenced further down.
    std::uint32_t required = bits::SIGNER_ACCOUNT;
    if (body.change == Change::MEMBER_ADD) required |= bits::AUTHORIZATION | bits::ACCEPTANCE;
    if (body.change == Change::RUNNER_SET) required |= bits::RUNNER_POP;
    checkEvidence(body, required);

    // A member who leaves signs the version that removes it: look in the previous state too.
    const ListBytes& account = *body.evidence.signerAccount;
    const auto inNew = n.member(account);
    std::optional<Member> entry = inNew;
    // Membership in the previous state is required, so nobody signs their own addition. The new
    // entry still takes precedence: if a REF_UPDATE moves the signer from seq 3 to seq 5, the
    // signing device must be in the account state at 5.
    if (prev) {
      const auto inPrevious = prev->state.member(account);
      if (!inPrevious) fail(ListError::NOT_A_MEMBER);
      if (!entry) entry = inPrevious;
    }
    if (!entry) fail(ListError::NOT_A_MEMBER);
    if (entry->refHead.isPending()) fail(ListError::PENDING_MEMBER);
    const auto signerState = accounts.stateAt(account, entry->refHead);
    if (!signerState) fail(ListError::ACCOUNT_STATE_UNKNOWN);
    const auto device = signerState->device(body.signerKeyId);
    if (!device) fail(ListError::SIGNER_UNKNOWN);
    signer = FamilySigner{account, device->ed25519};
    checkSignature(signer.signingKey, version);

    if (!prev) {
      // Genesis: no runner yet, the signer listed with a real reference and everyone else
      // pending; only a re-created list (incarnation 2 on) may list pending members at once.
      expectState(!n.runner);
      for (const Member& m : n.members) {
        if (m.accountId == account) {
          expectState(!m.refHead.isPending());
        } else {
          expectState(m.refHead.isPending());
        }
      }
      if (body.incarnation <= 1) expectState(n.members.size() == 1);
      return verifiedFamily(prev, body, version, n, std::nullopt);
    }
  }

  // Genesis has returned by now, so prev holds a value from here on.
  const FamilyState& p = prev->state;
  // Only extensions outside criticalExtensions may differ in a skippable version; other changes
  // must leave all extensions as they were.
  if (body.change == Change::SKIPPABLE) {
    expectState(p.members == n.members && p.runner == n.runner &&
                criticalExtensions(p.extensions) == criticalExtensions(n.extensions));
    return verifiedFamily(prev, body, version, n, std::nullopt);
  }
  expectState(p.extensions == n.extensions);
  switch (body.change) {
    case Change::MEMBER_ADD: {
      expectState(p.runner == n.runner);
      // The single new entry is passed on because checkInvitation must match it with the
      // acceptance.
      const Member added = singleAdded(p.members, n.members);
      checkInvitation(*this, *prev, body, added, accounts);
      return verifiedFamily(prev, body, version, n, body.evidence.authorization->invitationId);
    }
    case Change::MEMBER_REMOVE:
      // Swapping the arguments turns a removal into an addition: going from {A, B, C} to {A, B}, C
      // is the one entry added.
      expectState(p.runner == n.runner);
      (void)singleAdded(n.members, p.members);
      break;
    case Change::RUNNER_SET:
      // Covers a first runner as well as a replacement; setting the same runner again is refused.
      // The proof is checked under the new runner's own key, over a binding to this list and
      // incarnation.
      expectState(n.runner && p.members == n.members && p.runner != n.runner);
      checkProof(n.runner->ed25519, runnerBinding(body.listId, body.incarnation, *n.runner), body.evidence.runnerPop);
      break;
    case Change::RUNNER_REMOVE:
      expectState(p.members == n.members && p.runner && !n.runner);
      break;
    case Change::REF_UPDATE:
    case Change::MEMBER_REACCEPT:
      checkReference(p, n, body, signer, accounts);
      break;
    default: fail(ListError::UNKNOWN_CHANGE);
  }
  return verifiedFamily(prev, body, version, n, std::nullopt);
}

// An agent list belongs to the account whose id is its list id. Each version names the account
// head at which its signing device is looked up, so no family state is needed.
VerifiedAgent RecipientListVerifier::verifyAgent(const std::optional<VerifiedAgent>& prev,
                                                 const SignedVersion& version, const AccountChains& accounts) const {
  const Opened opened = open(version);
  const Body& body = opened.body;
  const auto* next = std::get_if<AgentState>(&body.state);
  if (!next) fail(ListError::WRONG_LIST);
  const AgentState& n = *next;

  checkPrevious(prev ? std::optional<PreviousVersion>(PreviousVersion{prev->listId, prev->head}) : std::nullopt, body);
  if (body.signerKind != SignerKind::DEVICE) fail(ListError::SIGNER_NOT_ALLOWED);
  checkEvidence(body, bits::SIGNER_HEAD);
  const Head& signerHead = *body.evidence.signerHead;
  if (signerHead.incarnation != body.incarnation) fail(ListError::INCARNATION_MISMATCH);
  const auto ownerState = accounts.stateAt(body.listId, signerHead);
  if (!ownerState) fail(ListError::ACCOUNT_STATE_UNKNOWN);
  // The account head may stay but not go back: after seq 7, 7 and 8 pass and 6 fails. Otherwise a
  // device since removed from the account could sign by naming an older state.
  if (prev && signerHead.seq < prev->signerHead.seq) fail(ListError::REF_NOT_FORWARD);
  const auto device = ownerState->device(body.signerKeyId);
  if (!device) fail(ListError::SIGNER_UNKNOWN);
  checkSignature(device->ed25519, version);

  if (prev) {
    const AgentState& p = prev->state;
    if (body.change == Change::SKIPPABLE) {
      expectState(p.links == n.links && criticalExtensions(p.extensions) == criticalExtensions(n.extensions));
    } else {
      expectState(p.extensions == n.extensions);
      switch (body.change) {
        case Change::LINK_ADD: (void)singleAdded(p.links, n.links); break;
        case Change::LINK_REMOVE: (void)singleAdded(n.links, p.links); break;
        case Change::LINK_UPDATE: {
          // Only a link's spaces may change, and only one link's.
          expectState(p.links.size() == n.links.size());
          // Ids and commitments are fixed in the loop, so a counted difference lies elsewhere in
          // the link. Zero or two changed links are both refused.
          std::size_t changed = 0;
          for (std::size_t i = 0; i < n.links.size(); ++i) {
            const AgentLink& before = p.links[i];
            const AgentLink& after = n.links[i];
            expectState(before.linkId == after.linkId && before.agentCommitment == after.agentCommitment &&
                        before.credentialCommitment == after.credentialCommitment);
            if (before != after) ++changed;
          }
          expectState(changed == 1);
          break;
        }
        default: fail(ListError::UNKNOWN_CHANGE);
      }
    }
  } else {
    // A first version starts with exactly one link.
    expectState(n.links.size() == 1);
  }
  // signerHead is kept because the next version's account head is compared with it.
  return VerifiedAgent{body.listId, opened.head, signerHead, n};
}

}  // namespace vorla::encryption
