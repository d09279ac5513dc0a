// Membership periods of family members and acceptance proofs of shared replies.

#include <string>

#include "platform/bytes/byte_writer.hpp"
#include "shared/encryption/protocol/check_failures.hpp"
#include "shared/encryption/protocol/codec_common.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/encryption/wipe_guard.hpp"

namespace vorla::encryption {

namespace {

using check_failures::fail;
using codec_common::kHashBytes;
using codec_common::kIdBytes;
using codec_common::kSignatureBytes;
using codec_common::writeExact;

// Five ids, the revision, the draft hash and the head add up to 5 * 16 + 8 + 32 + 4 + 8 + 32 = 164
// bytes, which leaves 16 for the label. The sum is kept by hand beside acceptMessage, so a field
// added there has to be added here and in ACCEPT_MESSAGE_BYTES.
static_assert(labels::kAccept.size() + 4 * kIdBytes + 8 + kHashBytes + kIdBytes + 4 + 8 + kHashBytes ==
              SpaceRecordSignature::ACCEPT_MESSAGE_BYTES);

// An all-zero value of the right width is refused too, so an id that was never filled in does not
// pass as a real one.
bool isIdentifier(const ListBytes& value) { return value.size() == kIdBytes && !value.isZero(); }

}  // namespace

// One pass with at most one period open. References absent, (1,3), (1,5), absent, (1,7), (2,1),
// written as (incarnation, seq), give three periods: 3 to 5, then 7 to 7, both in incarnation 1,
// then 1 to 1 in incarnation 2.
std::vector<Membership> SpaceRecordSignature::memberships(const std::vector<FamilyState>& history,
                                                          const ListBytes& account) {
  std::vector<Membership> result;
  std::optional<Membership> open;
  for (const FamilyState& state : history) {
    std::optional<Head> reference;
    // A member whose reference head is still pending counts as absent: it opens no period and ends
    // one that is open.
    if (const std::optional<Member> member = state.member(account); member && !member->refHead.isPending()) {
      reference = member->refHead;
    }
    // Within one incarnation the period simply extends; the reference's seq need not grow.
    if (open && reference && reference->incarnation == open->last.incarnation) {
      open->last = *reference;
      continue;
    }
    // Reached when the account is absent or its incarnation changed; either one ends the open
    // period. The reset is needed because moving the value out leaves the optional engaged.
    if (open) {
      result.push_back(std::move(*open));
      open.reset();
    }
    if (reference) open = Membership{*reference, *reference};
  }
  // An account that is still a member in the newest state has no closing step in the loop, so its
  // period is stored here.
  if (open) result.push_back(std::move(*open));
  return result;
}

// Both ends count: for a period of seq 3 to 7, seq 7 matches and seq 8 does not. Hashes are not
// compared, so a result says only that the numbers fit; linkedTo ties the hashes together. If two
// periods share a seq, the earlier one answers.
std::optional<Head> SpaceRecordSignature::departureBound(const std::vector<Membership>& memberships,
                                                         const Head& head) {
  for (const Membership& period : memberships) {
    if (period.last.incarnation == head.incarnation && period.first.seq <= head.seq && head.seq <= period.last.seq) {
      return period.last;
    }
  }
  return std::nullopt;
}

// run has to start at head itself. With head at seq 5 and last at seq 8 there are 3 steps, so
// run[0] to run[3] are linked and later entries are ignored.
std::optional<SignedVersion> SpaceRecordSignature::linkedTo(const std::vector<SignedVersion>& run, const Head& head,
                                                            const Head& last) const {
  // The seq order is settled before the subtraction below, which is unsigned and would wrap.
  if (head.incarnation != last.incarnation || head.seq > last.seq) return std::nullopt;
  const std::uint64_t steps = last.seq - head.seq;
  // Besides refusing a run that is too short, this bounds steps by a real vector size, so the
  // narrowing and the + 1 below cannot overflow.
  if (steps >= run.size()) return std::nullopt;

  std::vector<Link> links;
  links.reserve(static_cast<std::size_t>(steps) + 1);
  for (std::size_t i = 0; i <= steps; ++i) links.push_back(codec_.link(run[i]));

  const Link& first = links.front();
  if (first.incarnation != head.incarnation || first.seq != head.seq || first.hash != head.hash) return std::nullopt;
  // The hash is enough at this end, since incarnation and seq are carried from the first link by
  // the pairwise checks below. When head equals last there is a single link and the loop does not
  // run.
  if (links.back().hash != last.hash) return std::nullopt;
  for (std::size_t i = 1; i < links.size(); ++i) {
    const Link& p = links[i - 1];
    const Link& q = links[i];
    if (q.incarnation != p.incarnation || q.prevHash != p.hash || nextSeq(p.seq) != q.seq) return std::nullopt;
  }
  return run.front();
}

// signAccept and verifyAccept both build their bytes here, so a change in field order or width
// makes existing proofs fail. The revision is cast to unsigned, and both callers refuse values
// below 1 first.
Bytes SpaceRecordSignature::acceptMessage(const AcceptSubject& subject, const ListBytes& deviceKeyId,
                                          const Head& head, std::int64_t revision) {
  platform::ByteWriter out(ACCEPT_MESSAGE_BYTES);
  out.writeBytes(platform::asBytes(labels::kAccept));
  writeExact(out, subject.familyId, kIdBytes);
  writeExact(out, subject.conversationId, kIdBytes);
  writeExact(out, subject.turnId, kIdBytes);
  out.writeU64Be(static_cast<std::uint64_t>(revision));
  writeExact(out, subject.draftSha256, kHashBytes);
  writeExact(out, subject.accountId, kIdBytes);
  writeExact(out, deviceKeyId, kIdBytes);
  out.writeU32Be(head.incarnation);
  out.writeU64Be(head.seq);
  writeExact(out, head.hash, kHashBytes);
  return out.take();
}

AcceptProof SpaceRecordSignature::signAccept(const AcceptSubject& subject, const ListBytes& deviceKeyId,
                                             const Head& head, std::int64_t revision, const Bytes& secretKey) const {
  if (revision < 1) throw platform::IllegalArgumentError();
  Bytes message = acceptMessage(subject, deviceKeyId, head, revision);
  // The guard also covers signDetached throwing.
  WipeGuard wipeMessage(*crypto_, message);
  ListBytes signature(crypto_->signDetached(message, secretKey));
  return AcceptProof{deviceKeyId, head, revision, std::move(signature)};
}

// Layout is checked before the state, so a malformed proof reports RECORD_FORMAT even when no
// state is known. The state is not matched against the subject's account or the proof's head here;
// choosing the right one is the caller's part.
void SpaceRecordSignature::verifyAccept(const AcceptSubject& subject, const AcceptProof& proof,
                                        const std::optional<AccountState>& state) const {
  for (const ListBytes* id :
       {&proof.deviceKeyId, &subject.familyId, &subject.conversationId, &subject.turnId, &subject.accountId}) {
    if (!isIdentifier(*id)) fail(RecordSignatureError::RECORD_FORMAT);
  }
  if (proof.head.incarnation == 0 || proof.head.seq == 0 || proof.revision < 1 ||
      proof.signature.size() != kSignatureBytes) {
    fail(RecordSignatureError::RECORD_FORMAT);
  }
  if (subject.draftSha256.size() != kHashBytes) fail(RecordSignatureError::RECORD_FORMAT);
  if (!state) fail(RecordSignatureError::LIST_STATE_UNKNOWN);
  const std::optional<Device> device = state->device(proof.deviceKeyId);
  if (!device) fail(RecordSignatureError::SIGNER_UNKNOWN);
  // A head hash of the wrong width surfaces here as an invalid argument.
  const Bytes message = acceptMessage(subject, proof.deviceKeyId, proof.head, proof.revision);
  if (!codec_.verify(device->ed25519, message, proof.signature)) fail(RecordSignatureError::BAD_SIGNATURE);
}

}  // namespace vorla::encryption
