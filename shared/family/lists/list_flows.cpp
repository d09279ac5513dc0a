/*
 * Signs the next version of an account or family list from a verified view, has it verified, and
 * queues it as a pending operation. The flows return the queued version to their caller, except
 * refUpdate, which also appends it to the backend and commits the receipt. Removals and reference
 * updates first look for a queued version that still follows the current head, so a retry does not
 * sign a second one. The account flows do not check the own list's sync themselves; views does
 * that when it reads the lists.
 */
#include "shared/family/lists/list_flows.hpp"
#include "shared/family/pin/pin_records.hpp"

#include <utility>

#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "shared/family/membership_clears.hpp"
#include "shared/lumar/log.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using encryption::AccountState;
using encryption::ListSigningKey;
using encryption::VerifiedAccount;

ListBytes listIdOf(const std::string& uuid) { return ListBytes(model::uuidToBytes(uuid)); }

namespace {

// Queued operations are found again by these strings in reused and followOwnHead, so one queued
// under a different spelling is not recognised.
const char* const DEVICE_REMOVE = "device_remove";
const char* const RECOVERY_SET = "recovery_set";
// Setting and removing the personal runner both queue under this name, so the name alone does not
// tell which of the two is pending.
const char* const RUNNER_PERSONAL = "runner_personal";
const char* const REF_UPDATE = "ref_update";
const char* const MEMBER_REACCEPT = "member_reaccept";
const char* const MEMBER_REMOVE = "member_remove";

// Gives none both without a family list and with one that has no verified family. The sync state
// is not looked at, so a caller that needs a current list checks it first.
std::optional<RunnerEntry> runnerOf(const std::optional<FamilyView>& family) {
  if (!family || !family->family) return std::nullopt;
  return family->family->state.runner;
}

}  // namespace

// author_ is built from codec_, so codec_ has to be declared before it in the class: members are
// initialised in declaration order, whatever the order here.
ListFlows::ListFlows(std::shared_ptr<RecipientListRepo> repo, std::shared_ptr<encryption::ICryptoBox> crypto)
    : repo_(std::move(repo)), crypto_(crypto), codec_(crypto), author_(codec_), keys_(crypto) {}

// The return type is deduced from the body, so this definition has to stay above its uses in the
// flows below.
template <class Fn>
auto ListFlows::signing(const std::string& deviceKeyId, const platform::Bytes& seed, Fn&& block) const {
  return keys_.withDevice(seed, listIdOf(deviceKeyId), std::forward<Fn>(block));
}

void ListFlows::requireCurrent(ListSync sync) {
  switch (sync) {
    case ListSync::CURRENT:
      return;
    case ListSync::CONFLICT:
      throw ListConflictException();
    // Everything but CURRENT and CONFLICT counts as unverified, UNANCHORED included, so a newly
    // added sync state is refused until it gets a case of its own.
    default:
      throw ListUnverifiedException();
  }
}

VerifiedAccount ListFlows::requireLatest(const OwnAccountView& own) {
  std::optional<VerifiedAccount> latest = own.latest();
  // A plain state error, so a handler for ListUnverifiedException does not mistake a missing
  // version for a list that is not in sync.
  if (!latest) throw platform::IllegalStateError("Required value was null.");
  return *latest;
}

// The sync state is checked before the family itself, so a list in conflict is reported as a
// conflict even when the view holds no verified family.
VerifiedFamily ListFlows::requireVerifiedFamily(const std::optional<FamilyView>& family) {
  if (!family) throw ListUnverifiedException();
  requireCurrent(family->sync);
  if (!family->family) throw platform::IllegalStateError("Required value was null.");
  return *family->family;
}

ListReceipt ListFlows::listReceiptOf(const platform::OrderedJson& reply) {
  platform::json_detail::requireObject(reply);
  // Stands in for an absent member, so that it goes through the same object check as a present
  // one. Static because the reference below may bind to it.
  static const platform::OrderedJson missing;
  const platform::OrderedJson* found = platform::json_detail::findMember(reply, "list");
  const platform::OrderedJson& list = found == nullptr ? missing : *found;
  platform::json_detail::requireObject(list);
  return list_replies::parseListReceipt(list);
}

// Only the own list has to be current here. The family view is passed on in whatever state it is,
// and a caller that relies on it checks it with requireVerifiedFamily or requireCurrent.
std::pair<OwnAccountView, std::optional<FamilyView>> ListFlows::views(const std::string& accountId) {
  ListViews read = repo_->views(accountId);
  requireCurrent(read.first.sync);
  return {read.first, read.second};
}

SignedVersion ListFlows::keep(const std::string& accountId, const std::string& op, const OwnAccountView& own,
                              const SignedVersion& version, const std::optional<RunnerEntry>& familyRunner) {
  // Verified before it is queued: a version the verifier throws on never reaches the pending
  // store. It is queued before it is returned, so the caller holds no version that was not stored
  // first.
  repo_->verifyNextAccount(own, version, familyRunner);
  PendingListOperation operation{op, ListKind::ACCOUNT, own.accountId, own.incarnation, version,
                                 platform::OrderedJson::object()};
  repo_->store()->putPending(accountId, operation);
  return version;
}

// Finds a queued version that can still be used as the successor of `head`. The first operation
// matching in op, list and incarnation decides; later ones are not tried. The match does not cover
// what the version changes, so the removal flows check that on the candidate.
std::optional<SignedVersion> ListFlows::reused(const std::string& accountId, const std::string& op, ListKind kind,
                                               const ListBytes& listId, const Head& head) {
  for (const PendingListOperation& queued : repo_->store()->pending(accountId)) {
    if (queued.op != op || queued.kind != kind || queued.listId != listId || queued.incarnation != head.incarnation) {
      continue;
    }
    // A version follows exactly one head. If the list has moved from seq 7 to seq 8 since
    // queueing, the queued version still links to the hash of 7, and none is returned so that the
    // caller signs a new one.
    if (codec_.link(queued.version).prevHash == head.hash) return queued.version;
    return std::nullopt;
  }
  return std::nullopt;
}

SignedVersion ListFlows::deviceRemove(const std::string& accountId, const OwnAccountView& own,
                                      const FamilyDeviceIdentity& device, const std::string& removedKeyId,
                                      const std::optional<RunnerEntry>& familyRunner) {
  const ListBytes removed = listIdOf(removedKeyId);
  const VerifiedAccount latest = requireLatest(own);
  // A device the latest version does not list cannot be removed; the exception carries no list
  // error because no verification has failed.
  if (!latest.state.device(removed)) throw RecipientsUnverifiedException();
  if (std::optional<SignedVersion> candidate = reused(accountId, DEVICE_REMOVE, ListKind::ACCOUNT, own.accountId,
                                                      latest.head)) {
    const VerifiedAccount next = repo_->verifyNextAccount(own, *candidate, familyRunner);
    // The queue entry does not name the device. If it removes device A and B is asked for now, B
    // is still listed after it, so a new version is signed instead.
    if (!next.state.device(removed)) return *candidate;
  }
  const SignedVersion version = signing(device.keyId, device.seed, [&](const ListSigningKey& signer) {
    return author_.deviceRemove(latest, removed, signer);
  });
  return keep(accountId, DEVICE_REMOVE, own, version, familyRunner);
}

// The new version needs two signers, the recovery key and this device, so the two key scopes are
// nested and both keys are at hand when the author signs.
SignedVersion ListFlows::recoverySet(const std::string& accountId, const OwnAccountView& own,
                                     const std::optional<RunnerEntry>& familyRunner,
                                     const FamilyDeviceIdentity& device, const OpenRecoveryKey& recovery) {
  const ListBytes account = listIdOf(accountId);
  const ListBytes recoveryKeyId = listIdOf(recovery.keyId);
  const VerifiedAccount latest = requireLatest(own);
  // A copy of its own, which this method has to wipe on both the normal and the failing path.
  platform::Bytes seed(recovery.seed.view().begin(), recovery.seed.view().end());
  SignedVersion version;
  try {
    version = keys_.withRecovery(seed, account, recoveryKeyId, [&](const ListSigningKey& recoverySigner) {
      return signing(device.keyId, device.seed, [&](const ListSigningKey& signer) {
        return author_.recoverySet(
            latest, encryption::RecoveryEntryKeys{recoverySigner, ListBytes(recovery.publicKey)}, signer);
      });
    });
  } catch (...) {
    crypto_->wipe(seed);
    throw;
  }
  // Wiped before keep, which can throw on a failed verification and would otherwise leave this
  // copy in memory.
  crypto_->wipe(seed);
  return keep(accountId, RECOVERY_SET, own, version, familyRunner);
}

SignedVersion ListFlows::runnerPersonalSet(const std::string& accountId, const OwnAccountView& own,
                                           const std::optional<FamilyView>& family,
                                           const FamilyDeviceIdentity& device, const RunnerPersonalGrant& grant) {
  // Unlike in requireVerifiedFamily, a missing family view is a plain state error here and not an
  // unverified list.
  if (!family) throw platform::IllegalStateError("Required value was null.");
  requireCurrent(family->sync);
  if (!family->family) throw platform::IllegalStateError("Required value was null.");
  const std::optional<RunnerEntry> runner = family->family->state.runner;
  // The grant has to be for the runner the verified family lists now. With no runner, or one under
  // another enrollment id, nothing is signed.
  if (!runner || runner->enrollmentId != grant.entry.enrollmentId) throw ListUnverifiedException();
  const VerifiedAccount latest = requireLatest(own);
  const SignedVersion version = signing(device.keyId, device.seed, [&](const ListSigningKey& signer) {
    return author_.runnerPersonalSet(latest, grant.entry, grant.proof, signer);
  });
  return keep(accountId, RUNNER_PERSONAL, own, version, runner);
}

// Needs no current family list, unlike setting: without a verified family the new version is
// verified with no family runner.
SignedVersion ListFlows::runnerPersonalRemove(const std::string& accountId, const OwnAccountView& own,
                                              const std::optional<FamilyView>& family,
                                              const std::string& deviceKeyId, const platform::Bytes& deviceSeed) {
  const VerifiedAccount latest = requireLatest(own);
  const SignedVersion version = signing(deviceKeyId, deviceSeed, [&](const ListSigningKey& signer) {
    return author_.runnerPersonalRemove(latest, signer);
  });
  return keep(accountId, RUNNER_PERSONAL, own, version, runnerOf(family));
}

// Checks `version` as the successor of the view's verified family. The account chains come
// separately from the view because memberReaccept has to add one the view does not hold.
VerifiedFamily ListFlows::verifyFamilyVersion(const FamilyView& view, const SignedVersion& version,
                                              const encryption::AccountChains& accounts) const {
  if (!view.family) throw platform::IllegalArgumentError("family list not anchored");
  return repo_->verifier().verifyFamily(view.family, version, accounts);
}

// Does not verify: callers run verifyFamilyVersion first. The incarnation stored is that of the
// family's head, the same value reused compares when it looks for the operation later.
void ListFlows::queueFamily(const std::string& accountId, const std::string& op, const FamilyView& view,
                            const VerifiedFamily& family, const SignedVersion& version) {
  repo_->store()->putPending(accountId, PendingListOperation{op, ListKind::FAMILY, view.familyId,
                                                              family.head.incarnation, version,
                                                              platform::OrderedJson::object()});
}

// Moves the reference that the family list keeps to this account's own list up to the own list's
// latest head. Without a family list, or when the account is not a member, there is nothing to do.
void ListFlows::refUpdate(const std::string& accountId, const std::string& deviceKeyId,
                          const platform::Bytes& deviceSeed) {
  ListViews read = repo_->views(accountId);
  if (!read.second) return;
  const FamilyView& view = *read.second;
  requireCurrent(view.sync);
  if (!view.family) throw platform::IllegalStateError("Required value was null.");
  const VerifiedFamily& family = *view.family;
  const Head ownHead = requireLatest(read.first).head;
  const std::optional<encryption::Member> member = family.state.member(read.first.accountId);
  if (!member) return;
  // Only a reference within the same incarnation is moved. One at incarnation 1, seq 4 follows an
  // own head at incarnation 1, seq 6, but not one at incarnation 2; that case and a pending
  // reference are what reacceptIncarnation looks for.
  if (member->refHead == ownHead || member->refHead.isPending() || member->refHead.incarnation != ownHead.incarnation) {
    return;
  }
  std::optional<SignedVersion> version = reused(accountId, REF_UPDATE, ListKind::FAMILY, view.familyId, family.head);
  if (!version) {
    version = signing(deviceKeyId, deviceSeed, [&](const ListSigningKey& signer) {
      return author_.refUpdate(family, read.first.accountId, ownHead, signer);
    });
  }
  verifyFamilyVersion(view, *version, view.accounts);
  // Queued before the append, so that when the append throws the operation is still there for a
  // later reuse and for followOwnHead to find.
  queueFamily(accountId, REF_UPDATE, view, family, *version);
  const ListReceipt receipt = repo_->backend()->append(accountId, *version);
  repo_->commitFamily(accountId, view, *version, receipt);
}

void ListFlows::followOwnHead(const std::string& accountId, const std::string& deviceKeyId,
                              const platform::Bytes& deviceSeed) {
  try {
    refUpdate(accountId, deviceKeyId, deviceSeed);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const ListUnverifiedException&) {
  } catch (...) {
    // With a reference update in the queue the failure is dropped, since the work is still
    // recorded. A failure before anything was queued is rethrown.
    for (const PendingListOperation& queued : repo_->store()->pending(accountId)) {
      if (queued.op == REF_UPDATE) return;
    }
    throw;
  }
}

// For use after the own list has changed: a failure to move the family reference is logged and not
// reported as a failure of that change.
void ListFlows::followOwnHeadAfterChange(const std::string& accountId, const std::string& deviceKeyId,
                                         const platform::Bytes& deviceSeed) {
  try {
    followOwnHead(accountId, deviceKeyId, deviceSeed);
  } catch (...) {
    // What does not count as an ordinary failure still reaches the caller.
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    const std::optional<std::string> message = platform::messageOf(std::current_exception());
    lumar::logWarning("ListFlows", "the family reference did not follow the own list, left to the next load: " +
                                       platform::shortTypeName(std::current_exception()) +
                                       (message ? ": " + *message : std::string()));
  }
}

// Gives the incarnation at which the member has to be accepted again, or none. With a highest
// incarnation of 2, a reference at 1 or a pending one gives 2, and a settled reference at 2 gives
// none.
std::optional<std::uint32_t> ListFlows::reacceptIncarnation(const std::string& accountId,
                                                            const VerifiedFamily& family, const ListBytes& memberId) {
  const std::optional<encryption::Member> member = family.state.member(memberId);
  if (!member) return std::nullopt;
  const std::optional<Head> max = repo_->maximumIncarnation(accountId, ListKind::ACCOUNT, memberId);
  if (!max) return std::nullopt;
  if (member->refHead.isPending() || member->refHead.incarnation < max->incarnation) return max->incarnation;
  return std::nullopt;
}

SignedVersion ListFlows::memberReaccept(const std::string& accountId, const std::optional<FamilyView>& family,
                                        const std::string& memberId, const std::string& deviceKeyId,
                                        const platform::Bytes& deviceSeed) {
  const VerifiedFamily verified = requireVerifiedFamily(family);
  const ListBytes member = listIdOf(memberId);
  const std::optional<std::uint32_t> incarnation = reacceptIncarnation(accountId, verified, member);
  if (!incarnation) throw ListUnverifiedException();
  // Read from genesis because the family's reference is pending or belongs to an older
  // incarnation, so it offers no head in this chain to start from.
  const AccountChain chain =
      repo_->accountFromGenesis(accountId, member, *incarnation, verified.state.runner).first;
  // A copy, so the view keeps its own chains. The version refers to the new chain's head, and
  // verifying it below therefore uses this extended set and not family->accounts.
  encryption::AccountChains accounts = family->accounts;
  accounts.insert(chain);
  const SignedVersion version = signing(deviceKeyId, deviceSeed, [&](const ListSigningKey& signer) {
    return author_.memberReaccept(verified, member, chain.latest().head, listIdOf(accountId), signer);
  });
  verifyFamilyVersion(*family, version, accounts);
  queueFamily(accountId, MEMBER_REACCEPT, *family, verified, version);
  return version;
}

SignedVersion ListFlows::memberRemove(const std::string& accountId, const std::optional<FamilyView>& family,
                                      const std::string& memberId, const std::string& deviceKeyId,
                                      const platform::Bytes& deviceSeed) {
  const VerifiedFamily verified = requireVerifiedFamily(family);
  const ListBytes removed = listIdOf(memberId);
  const ListBytes self = listIdOf(accountId);
  // The target is checked before the signer, so when neither is listed the refusal is NOT_LISTED.
  // All three refusals come before anything is signed or queued.
  if (!verified.state.member(removed)) throw MemberRemovalRefusedException(MemberRemovalRefusal::NOT_LISTED);
  const std::optional<encryption::Member> own = verified.state.member(self);
  if (!own) throw MemberRemovalRefusedException(MemberRemovalRefusal::NOT_A_MEMBER);
  if (own->refHead.isPending()) throw MemberRemovalRefusedException(MemberRemovalRefusal::SIGNER_PENDING);
  if (std::optional<SignedVersion> candidate =
          reused(accountId, MEMBER_REMOVE, ListKind::FAMILY, family->familyId, verified.head)) {
    const VerifiedFamily next = verifyFamilyVersion(*family, *candidate, family->accounts);
    // As with devices, the queued removal may be of another member: it is reused only if the
    // member asked for is gone after it.
    if (!next.state.member(removed)) return *candidate;
  }
  const SignedVersion version = signing(deviceKeyId, deviceSeed, [&](const ListSigningKey& signer) {
    return author_.memberRemove(verified, removed, self, signer);
  });
  // The result is not needed; the call is there to throw before a version that does not verify is
  // queued.
  verifyFamilyVersion(*family, version, family->accounts);
  queueFamily(accountId, MEMBER_REMOVE, *family, verified, version);
  return version;
}

}  // namespace vorla::family
