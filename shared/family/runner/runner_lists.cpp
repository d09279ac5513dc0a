/*
 * Carries verified list heads and signed versions between the recipient list repository and the
 * runner connection, turning runner failures into list exceptions. Callers pass in the views they
 * hold, so trust, proof, runnerSet and commit judge the same snapshot instead of reading the lists
 * again. A runner change goes from proof to runnerSet to commit; runnerSet adds to the
 * repository's pending operations, while commit and settle remove from them. The anchor and the
 * personal recipient classes build on the same views and connection.
 */
#include "shared/family/runner/runner_lists.hpp"

#include <algorithm>

#include "platform/async/scope.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/lists/list_flows.hpp"
#include "shared/family/runner_connection/runner_adoption.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family {

namespace {

[[noreturn]] void requiredNull() { throw platform::IllegalStateError("Required value was null."); }

// The returned reference points into what the view holds, so the view must outlive it. A view
// without a list is a broken precondition here and gives IllegalStateError, not the
// ListUnverifiedException that views throws.
const VerifiedFamily& requireFamilyList(const FamilyView& family) {
  if (!family.family) requiredNull();
  return *family.family;
}

// The runner does not know a list command.
template <class F>
auto needingUpdate(F&& command) -> decltype(command()) {
  try {
    return command();
  } catch (const runner::RunnerClientException& e) {
    // PROTOCOL alone is translated; other failures are rethrown unchanged and nothing is retried.
    if (e.failure() == runner::RunnerClientFailure::PROTOCOL) throw RunnerNeedsUpdateException();
    throw;
  }
}

}  // namespace

// The author is built from the codec member, so codec_ must stay declared before author_: members
// are initialized in declaration order, whatever the order written here.
RunnerLists::RunnerLists(std::shared_ptr<RecipientListRepo> lists, std::shared_ptr<encryption::ICryptoBox> crypto,
                         std::shared_ptr<IFamilyRunnerConnection> connection)
    : lists_(std::move(lists)),
      connection_(std::move(connection)),
      codec_(crypto),
      author_(codec_),
      signingKeys_(crypto) {}

std::pair<OwnAccountView, FamilyView> RunnerLists::views(const std::string& accountId, const std::string& familyId) {
  auto [own, family] = lists_->views(accountId);
  if (!family || family->familyId != ListBytes(model::uuidToBytes(familyId))) throw ListUnverifiedException();
  ListFlows::requireCurrent(own.sync);
  ListFlows::requireCurrent(family->sync);
  // Checked last, so a returned pair always has a latest own version and a family list. Callers
  // such as connectListed read the own chain's latest version relying on this.
  if (!own.latest() || !family->family) throw ListUnverifiedException();
  // Structured bindings are not moved implicitly, so without these moves both views would be
  // copied.
  return {std::move(own), std::move(*family)};
}

// Converts a head to the form the runner exchanges: UUID text, hex hash and signed numbers. The
// heads in a reply are compared with these for equality, so both sides need the same form.
runner::RunnerListHead RunnerLists::listHead(encryption::ListKind kind, const ListBytes& listId, const Head& head) {
  return runner::RunnerListHead{static_cast<std::int32_t>(encryption::code(kind)), model::uuidFromBytes(listId.view()),
                                static_cast<std::int64_t>(head.incarnation), static_cast<std::int64_t>(head.seq),
                                platform::toHex(head.hash.view())};
}

void RunnerLists::trust(const runner::RunnerClientSession& session, const OwnAccountView& own,
                        const FamilyView& family) {
  const auto latest = own.latest();
  if (!latest) requiredNull();
  const runner::RunnerListHead ownHead = listHead(encryption::ListKind::ACCOUNT, own.accountId, latest->head);
  const VerifiedFamily& verified = requireFamilyList(family);
  const runner::RunnerListHead familyHead = listHead(encryption::ListKind::FAMILY, family.familyId, verified.head);
  std::vector<runner::RunnerListHead> recent;
  for (const auto& entry : verified.recent) {
    auto head = listHead(encryption::ListKind::FAMILY, family.familyId, entry.head);
    // Leaves out the current head and repeats, so this holds only heads a lagging runner could
    // report. If the recent list holds versions 5, 6, 6 and 7 and 7 is current, 5 and 6 remain.
    if (head != familyHead && std::find(recent.begin(), recent.end(), head) == recent.end()) recent.push_back(head);
  }
  // Fixed for the whole loop: the lists are not read again between passes, so a family head that
  // advances meanwhile is not noticed here.
  const std::vector<runner::RunnerListHead> sent{ownHead, familyHead};
  for (int pass = 1;; ++pass) {
    const runner::RunnerTrust reply = trustLoaded(session, sent);
    if (reply.status == runner::RunnerTrustStatus::UNANCHORED) throw ListUnverifiedException();
    if (reply.status == runner::RunnerTrustStatus::CONFLICT) throw ListConflictException(ListSpace::FAMILY);
    std::vector<runner::RunnerListHead> reported;
    for (const auto& head : reply.heads) {
      // Heads of the account list or of other families are skipped; the own head is sent, but the
      // reply is judged by this family's heads.
      if (head.listKind == static_cast<std::int32_t>(encryption::code(encryption::ListKind::FAMILY)) && head.listId == familyHead.listId) {
        reported.push_back(head);
      }
    }
    // Exactly one head must be reported. None, or two of which one is current, is neither success
    // nor lag and ends in a conflict.
    if (reported.size() == 1 && reported[0] == familyHead) return;
    const bool lagging =
        reported.size() == 1 && std::find(recent.begin(), recent.end(), reported[0]) != recent.end();
    // The limit is tested before the wait: a runner still lagging on pass 30 throws at once, after
    // 29 waits of 1000 ms. Each pass may also spend the separate retries of trustLoaded.
    if (!lagging || pass >= TRUST_CATCH_UP_ATTEMPTS) throw ListConflictException(ListSpace::FAMILY);
    platform::delay(TRUST_RETRY_DELAY);
  }
}

// Retries cover failure to reach an answer; whatever status the runner does answer is returned for
// trust to judge.
runner::RunnerTrust RunnerLists::trustLoaded(const runner::RunnerClientSession& session,
                                             const std::vector<runner::RunnerListHead>& heads) {
  for (int attempt = 1;; ++attempt) {
    try {
      return connection_->trust(session, heads);
    } catch (const runner::RunnerClientException& e) {
      const auto failure = e.failure();
      if (failure == runner::RunnerClientFailure::PROTOCOL) throw RunnerNeedsUpdateException();
      // These three failures count as temporary. PROTOCOL has already left as
      // RunnerNeedsUpdateException, and the rest are rethrown on the first attempt.
      const bool unavailable = failure == runner::RunnerClientFailure::UNAVAILABLE ||
                               failure == runner::RunnerClientFailure::LIST_UNAVAILABLE ||
                               failure == runner::RunnerClientFailure::HOST_BUSY;
      // The tenth failed attempt rethrows the runner's own exception, so at most nine waits
      // happen.
      if (!unavailable || attempt >= TRUST_UNAVAILABLE_ATTEMPTS) throw;
    }
    platform::delay(TRUST_RETRY_DELAY);
  }
}

runner::RunnerProof RunnerLists::proof(const std::string& accountId, const runner::RunnerClientSession& session,
                                       const FamilyRunnerIdentity& identity, const FamilyView& family) {
  const VerifiedFamily& verified = requireFamilyList(family);
  // The proof is requested for the head's incarnation together with this genesis hash, so the hash
  // has to be obtained first.
  const ListBytes genesis = lists_->ensureFamilyGenesis(accountId, family);
  runner::RunnerProof proof = runnerProof(session, verified.head.incarnation, genesis);
  // All five values must equal the expected identity. The X25519 key is not among them; a caller
  // that depends on it compares it separately, as runnerRefusal does.
  if (proof.installationId != identity.installationId || proof.ed25519 != identity.signingPublicKey ||
      proof.enrollmentId != identity.enrollmentId || proof.generation != identity.generation ||
      proof.familyId != identity.familyId) {
    throw RunnerProofMismatchException();
  }
  return proof;
}

runner::RunnerProof RunnerLists::runnerProof(const runner::RunnerClientSession& session, std::int64_t incarnation,
                                             const ListBytes& genesisHash) {
  return needingUpdate(
      [&] { return connection_->runnerProof(session, incarnation, platform::toHex(genesisHash.view())); });
}

// Fields are filled by position, and four of them share the type ListBytes, so swapping the two
// ids or the two keys would still compile.
RunnerEntry RunnerLists::entryOf(const runner::RunnerProof& proof) {
  return RunnerEntry{ListBytes(model::uuidToBytes(proof.enrollmentId)),
                     ListBytes(model::uuidToBytes(proof.installationId)), ListBytes(platform::fromHex(proof.x25519)),
                     ListBytes(platform::fromHex(proof.ed25519)), static_cast<std::uint64_t>(proof.generation)};
}

// Reuses an earlier signed version where possible, so repeating the call after an interruption
// returns the same version instead of signing a second one for the same head.
SignedVersion RunnerLists::runnerSet(const std::string& accountId, const std::string& deviceKeyId,
                                     const platform::Bytes& deviceSeed, const FamilyView& family,
                                     const runner::RunnerProof& proof) {
  const VerifiedFamily& verified = requireFamilyList(family);
  const RunnerEntry entry = entryOf(proof);
  const auto pending = lists_->store()->pending(accountId);
  const auto candidate = std::find_if(pending.begin(), pending.end(), [&](const PendingListOperation& op) {
    return op.op == RUNNER_SET_OP && op.listId == family.familyId && op.incarnation == verified.head.incarnation;
  });
  // A pending version fits only directly on top of the current head. One signed on version 7 is
  // usable while 7 is the head and is passed over once 8 has arrived.
  if (candidate != pending.end() && codec_.link(candidate->version).prevHash == verified.head.hash) {
    try {
      const VerifiedFamily next = lists_->verifyNextFamily(family, candidate->version);
      // The entry must match as well: a pending version for generation 2 is not returned when the
      // proof says generation 3.
      if (next.state.runner && *next.state.runner == entry) return candidate->version;
    } catch (const encryption::RecipientListException&) {
      // No longer a valid next version: sign a new one.
    }
  }
  const ListBytes proofBytes(platform::fromHex(proof.proof));
  const ListBytes signer(model::uuidToBytes(accountId));
  const SignedVersion version =
      signingKeys_.withDevice(deviceSeed, ListBytes(model::uuidToBytes(deviceKeyId)),
                              [&](const encryption::ListSigningKey& key) {
                                return author_.runnerSet(verified, entry, proofBytes, signer, key);
                              });
  // Runs before the version is put in the pending store, so if verification throws, nothing new is
  // left pending.
  lists_->verifier().verifyFamily(verified, version, family.accounts);
  lists_->store()->putPending(accountId, PendingListOperation{RUNNER_SET_OP, encryption::ListKind::FAMILY,
                                                              family.familyId, verified.head.incarnation, version,
                                                              platform::OrderedJson::object()});
  return version;
}

// Touches only runner-set operations of this family; other pending operations stay.
void RunnerLists::settle(const std::string& accountId, const FamilyView& family) {
  const Head& head = requireFamilyList(family).head;
  for (const auto& op : lists_->store()->pending(accountId)) {
    if (op.op != RUNNER_SET_OP || op.listId != family.familyId) continue;
    // Keeps a version that is still ahead of the head in the same incarnation. With the head at
    // incarnation 2, sequence 7, a pending sequence 8 of incarnation 2 stays, while sequence 7 or
    // anything from incarnation 1 is removed.
    if (op.incarnation == head.incarnation && codec_.link(op.version).seq > head.seq) continue;
    lists_->store()->removePending(accountId, op.version);
  }
}

// The pending entry is removed after commitFamily returns. If that throws, the version stays
// pending, where runnerSet can find it again or settle can drop it.
FamilyView RunnerLists::commit(const std::string& accountId, const FamilyView& family, const SignedVersion& version,
                               const ListReceipt& receipt) {
  FamilyView next = lists_->commitFamily(accountId, family, version, receipt);
  lists_->store()->removePending(accountId, version);
  return next;
}

// Reads new views for the session's account and family on each call, so the heads presented are
// those verified now, not the ones from an earlier trust.
void RunnerListAnchor::present(const runner::RunnerClientSession& session) {
  auto [own, family] = runnerLists_->views(session.accountId, session.familyId);
  runnerLists_->trust(session, own, family);
}

runner::RunnerClientSession RunnerPersonalRecipients::session(const std::string& accountId,
                                                              const FamilyRunnerIdentity& identity,
                                                              const FamilyDeviceIdentity& device,
                                                              const std::string& accessToken) const {
  return runner::RunnerClientSession(connection_->endpoint(), accountId, identity.familyId, identity.enrollmentId,
                                     identity.generation, platform::fromHex(identity.encryptionPublicKey),
                                     device.keyId, device.seed, accessToken);
}

runner::RunnerPersonalRecipientProof RunnerPersonalRecipients::recipientProof(
    const runner::RunnerClientSession& session, std::int64_t incarnation) {
  return needingUpdate([&] { return connection_->personalRecipientProof(session, incarnation); });
}

// Takes the own view straight from the repository, so no family view is needed. The account, key
// id and key are passed on as the runner gave them; adoptionRefusal compares them with the grant.
runner::RunnerPersonalRecipient RunnerPersonalRecipients::personalRecipient(
    const runner::RunnerClientSession& session) {
  const auto latest = runnerLists_->lists()->views(session.accountId).first.latest();
  if (!latest) throw ListUnverifiedException();
  const auto proof = recipientProof(session, latest->head.incarnation);
  return runner::RunnerPersonalRecipient{proof.accountId, proof.recipientKeyId, proof.publicKey};
}

}  // namespace vorla::family
