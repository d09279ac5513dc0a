/*
 * Decides to whom a key may be sealed by comparing the recipients a caller names with those
 * derived from verified list state. SealPermit::check visits the target, takes the state from the
 * own-account view, the family view or the target's own chain, and throws unless the named
 * recipients pass. Where a target carries a new signed version, the recipient is compared with the
 * state that version leads to. The resulting permit holds the proven recipients, and seal looks up
 * its public key there, never in the envelope context. The helpers up front turn a missing,
 * conflicting or unverified view into an exception before any state is read.
 */
#include "shared/family/lists/seal_permit.hpp"

#include "shared/model/uuid.hpp"

namespace vorla::family {

using encryption::AccountState;
using encryption::FamilyState;
using encryption::ListError;
using encryption::Recipient;
using encryption::RunnerEntry;

namespace {

// Inherits the call operator of each lambda, so std::visit picks the branch by the target's type.
// A new SealTarget alternative without its own lambda does not compile, which keeps check
// complete.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Throws unless the view is current. A conflict keeps its own exception, which names the space,
// while every other state counts as unverified.
void requireCurrent(ListSync sync, ListSpace space) {
  if (sync == ListSync::CURRENT) return;
  if (sync == ListSync::CONFLICT) throw ListConflictException(space);
  throw ListUnverifiedException();
}

// The returned reference points into the caller's optional and must not outlive it. The sync state
// is tested before the chain, so a conflict is reported as a conflict even when no chain is
// present.
const OwnAccountView& ownCurrent(const std::optional<OwnAccountView>& own) {
  if (!own) throw ListUnverifiedException();
  requireCurrent(own->sync, ListSpace::PERSONAL);
  if (!own->chain) throw ListUnverifiedException();
  return *own;
}

AccountState ownState(const std::optional<OwnAccountView>& own) { return ownCurrent(own).chain->latest().state; }

// The family counterpart of ownCurrent, with the same order of tests and the same lifetime rule
// for the returned reference.
const FamilyView& familyCurrent(const std::optional<FamilyView>& family) {
  if (!family) throw ListUnverifiedException();
  requireCurrent(family->sync, ListSpace::FAMILY);
  if (!family->family) throw ListUnverifiedException();
  return *family;
}

// The verified family state with the member chains of the view.
struct SealableFamily {
  FamilyState state;
  encryption::AccountChains accounts;
};

// State and member chains are copied from one view, so the recipients computed from them cannot
// mix two views.
SealableFamily sealableFamily(const std::optional<FamilyView>& family) {
  const FamilyView& view = familyCurrent(family);
  return {view.family->state, view.accounts};
}

// Unlike familyCurrent this never throws: a missing, outdated or conflicting family view only
// means no runner hint, so targets of the own account do not fail here for want of a family.
std::optional<RunnerEntry> familyRunnerHint(const std::optional<FamilyView>& family) {
  if (!family || family->sync != ListSync::CURRENT || !family->family) return std::nullopt;
  return family->family->state.runner;
}

void requireSame(const Recipient& given, const Recipient& expected) {
  if (!(given == expected)) throw RecipientsUnverifiedException(ListError::SERVER_RECIPIENT_UNVERIFIED);
}

}  // namespace

// Each branch first proves its recipients and builds the permit last, so a failed check leaves no
// permit behind.
SealPermit SealPermit::check(const SealTarget& target, const std::optional<OwnAccountView>& own,
                             const std::optional<FamilyView>& family, const ISealLists& lists) {
  using namespace seal_target;
  auto single = [](const Recipient& recipient) { return SealPermit({recipient}); };
  return std::visit(
      Overloaded{
          [&](const PersonalSpace& t) {
            // The expected set comes from the own verified state and the family runner hint. The
            // server's list enters the permit only after it passed the comparison, for which no
            // held recipients are given.
            const AccountState state = ownState(own);
            const auto expected = encryption::personalRecipients(state, familyRunnerHint(family));
            encryption::checkServerSet(t.server, expected, {});
            return SealPermit(t.server);
          },
          [&](const FamilySpace& t) {
            const SealableFamily sealable = sealableFamily(family);
            const auto expected = encryption::familyRecipients(sealable.state, sealable.accounts);
            // The caller names only the ids of withheld recipients. Who they are is worked out
            // from the verified state and chains, and that result goes into the check as the held
            // set.
            const std::vector<encryption::ListBytes> withheld(t.withheld.begin(), t.withheld.end());
            const auto held = encryption::heldRecipients(sealable.state, sealable.accounts, withheld);
            encryption::checkServerSet(t.server, expected, held);
            return SealPermit(t.server);
          },
          [&](const Self& t) {
            // With a version, the device is looked up in the state that version leads to, so a
            // device the version itself adds can be permitted before the view holds it. Without
            // one, the device must already be in the current state.
            AccountState state;
            if (t.version) {
              const auto hint = familyRunnerHint(family);
              state = lists.verifyNextAccount(ownCurrent(own), *t.version, hint).state;
            } else {
              state = ownState(own);
            }
            const auto entry = state.device(t.device.keyId);
            // The key id alone is not enough: a known id with another x25519 key, or with a kind
            // other than DEVICE, is refused like an unknown device.
            if (!entry || t.device.kind != Recipient::DEVICE || t.device.publicKey != entry->x25519) {
              throw RecipientsUnverifiedException(ListError::SERVER_RECIPIENT_UNVERIFIED);
            }
            return single(t.device);
          },
          [&](const NewRecovery& t) {
            // The expected recovery key is read from the verified new version, so without a
            // version there is nothing to compare with.
            if (!t.version) throw RecipientsUnverifiedException();
            const auto hint = familyRunnerHint(family);
            const AccountState state = lists.verifyNextAccount(ownCurrent(own), *t.version, hint).state;
            requireSame(t.recovery, Recipient{state.recovery.keyId, Recipient::RECOVERY, state.recovery.x25519});
            return single(t.recovery);
          },
          [&](const FamilyRunner& t) {
            if (!t.version) throw RecipientsUnverifiedException();
            const FamilyView& view = familyCurrent(family);
            // The runner is taken from the family state after the new version, and the own-account
            // view plays no part. A version that leaves the family without a runner yields no
            // permit.
            const encryption::VerifiedFamily next = lists.verifier().verifyFamily(view.family, *t.version, view.accounts);
            const auto& runner = next.state.runner;
            if (!runner) throw RecipientsUnverifiedException(ListError::SERVER_RECIPIENT_UNVERIFIED);
            requireSame(t.runner, Recipient{runner->enrollmentId, Recipient::RUNNER, runner->x25519});
            return single(t.runner);
          },
          [&](const PersonalRunner& t) {
            if (!t.version) throw RecipientsUnverifiedException();
            // Here the family view must be current, unlike in the other own-account branches,
            // because its runner is passed to the verification as a fact and not as an optional
            // hint.
            const SealableFamily sealable = sealableFamily(family);
            const AccountState state = lists.verifyNextAccount(ownCurrent(own), *t.version, sealable.state.runner).state;
            const auto& entry = state.runnerPersonal;
            if (!entry) throw RecipientsUnverifiedException(ListError::SERVER_RECIPIENT_UNVERIFIED);
            requireSame(t.recipient, Recipient{entry->recipientKeyId, Recipient::RUNNER, entry->x25519});
            return single(t.recipient);
          },
          [&](const Invitee& t) {
            // An invitee is judged by the chain in the target, not by either view. The chain must
            // start at its genesis and contain the accepted head, though the recipients then come
            // from its latest state, which may be newer.
            if (!t.chain.fromGenesis() || !t.chain.stateAt(t.acceptedHead)) {
              throw RecipientsUnverifiedException(ListError::ACCOUNT_STATE_UNKNOWN);
            }
            const AccountState& state = t.chain.latest().state;
            encryption::RecipientSet expected;
            // All devices and the recovery key are expected: an account with two devices gives a
            // set of three recipients.
            for (const auto& device : state.devices) expected.insert(Recipient{device.keyId, Recipient::DEVICE, device.x25519});
            expected.insert(Recipient{state.recovery.keyId, Recipient::RECOVERY, state.recovery.x25519});
            encryption::checkServerSet(t.server, expected, {});
            return SealPermit(t.server);
          },
      },
      target);
}

std::set<encryption::ListBytes> SealPermit::keyIds() const {
  std::set<encryption::ListBytes> ids;
  for (const auto& recipient : recipients_) ids.insert(recipient.keyId);
  return ids;
}

// Id and kind must both match, so a permitted id asked for under another kind throws as well.
encryption::ListBytes SealPermit::publicKey(const encryption::ListBytes& keyId, std::int32_t kind) const {
  for (const auto& recipient : recipients_) {
    if (recipient.keyId == keyId && recipient.kind == kind) return encryption::ListBytes(recipient.publicKey.view());
  }
  throw RecipientsUnverifiedException(ListError::SERVER_RECIPIENT_UNVERIFIED);
}

platform::Bytes SealPermit::seal(encryption::SpaceKeyEnvelopeCodec& codec,
                                 const encryption::SpaceKeyEnvelopeContext& context,
                                 const platform::Bytes& contentKey) const {
  // The context carries the recipient's id as a UUID, while the permit stores key ids as bytes.
  // The lookup comes before codec.seal, so for a recipient outside the permit nothing is sealed.
  const encryption::ListBytes keyId(model::uuidToBytes(context.recipientKeyId()));
  const encryption::ListBytes key = publicKey(keyId, encryption::wireValue(context.recipientKind()));
  return codec.seal(context, contentKey, key.toByteArray());
}

}  // namespace vorla::family
