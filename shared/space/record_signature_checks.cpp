/*
 * Finds the list state that vouches for a signer, then hands it to SpaceRecordSignature, which
 * picks the key and checks the signature or Accept. Both checks first read the account's reader
 * view, because it decides whether the state comes from the departed-member lookup or from the
 * ordinary one, which also takes the fetch mark. An ordinary lookup that finds nothing passes on
 * an empty state, while a departed member without a state throws here.
 */
#include "shared/space/record_signature_checks.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::space {

namespace {

using encryption::AccountState;
using encryption::FamilyState;
using encryption::ListBytes;
using encryption::RecordReader;

bool isMember(const RecordReader& readers, const ListBytes& account) {
  return std::find(readers.members.begin(), readers.members.end(), account) != readers.members.end();
}

// Holds only when the reader's own family is the one asked about and the account is not among its
// members. With family F and members A and B, (F, C) gives true, while (F, A) and (G, C) give
// false. A reader without a family always gets false and so takes the ordinary lookup.
bool departedFrom(const RecordReader& readers, const ListBytes& family, const ListBytes& account) {
  return readers.familyId && *readers.familyId == family && !isMember(readers, account);
}

AccountState requireAccountState(std::optional<AccountState> state) {
  if (!state) throw platform::IllegalStateError(kDepartedStateNotAccount);
  return std::move(*state);
}

}  // namespace

RecordSignatureChecks::RecordSignatureChecks(std::shared_ptr<encryption::ICryptoBox> crypto,
                                             std::shared_ptr<encryption::IRecordLists> lists)
    : crypto_(std::move(crypto)), lists_(std::move(lists)) {}

platform::Bytes RecordSignatureChecks::signedPayload(const std::string& accountId,
                                                     const encryption::SpaceRecordContext& context,
                                                     const platform::Bytes& signedEnvelope, std::int64_t fetchMark,
                                                     std::optional<encryption::RecordAuthor> requiredAuthor) const {
  const encryption::SpaceRecordSignature signatures(crypto_);
  encryption::SignedRecord record = signatures.decode(signedEnvelope);
  // Declared outside the try because verify needs both after it ends.
  ListBytes key;
  platform::Bytes header;
  try {
    const encryption::RecordSigner& signer = record.signer;
    // Compared before the lists are asked, so a wrong author costs no lookup. An empty
    // requiredAuthor lets every author through to the key choice below.
    if (requiredAuthor && signer.author != *requiredAuthor) {
      throw encryption::RecordSignatureException(encryption::RecordSignatureError::SIGNER_NOT_ALLOWED);
    }
    const ListBytes space(model::uuidToBytes(context.spaceId()));
    const RecordReader readers = lists_->recordReader(accountId);

    std::optional<encryption::SignerListState> state;
    // The space id doubles as the family id here, so this branch is taken only for a device signer
    // in the reader's own family space. Other authors use the ordinary lookup even there.
    if (signer.author == encryption::RecordAuthor::DEVICE && departedFrom(readers, space, signer.listId)) {
      state = encryption::signer_list_state::Departed{
          requireAccountState(lists_->departedStateAt(accountId, signer.listId, signer.head))};
    } else {
      const std::optional<encryption::ListState> found =
          lists_->stateAt(accountId, encryption::listKind(signer.author), signer.listId, signer.head, fetchMark);
      // A state that is neither an account's nor a family's leaves the variable empty, just as a
      // missing one does.
      if (found) {
        if (const auto* account = std::get_if<AccountState>(&*found)) {
          state = encryption::signer_list_state::Account{*account};
        } else if (const auto* family = std::get_if<FamilyState>(&*found)) {
          state = encryption::signer_list_state::Family{*family};
        }
      }
    }

    key = signatures.signingKey(space, signer, state, readers, context.epoch());
    // The header is built from the caller's context, not from the envelope, so the signature is
    // checked against the space and epoch the caller expected.
    header = encryption::SpaceContentCipher(crypto_).header(context);
  } catch (...) {
    // Discarding comes first, then the bare throw passes on the original exception, so callers can
    // still tell a signature failure from an IllegalStateError.
    signatures.discard(record);
    throw;
  }
  return signatures.verify(header, record, key);
}

void RecordSignatureChecks::verifyAcceptProof(const std::string& accountId, const encryption::AcceptSubject& subject,
                                              const encryption::AcceptProof& proof, std::int64_t fetchMark) const {
  if (proof.head.incarnation == 0 || proof.head.seq == 0) {
    throw encryption::RecordSignatureException(encryption::RecordSignatureError::RECORD_FORMAT);
  }
  const RecordReader readers = lists_->recordReader(accountId);

  std::optional<AccountState> state;
  if (departedFrom(readers, subject.familyId, subject.accountId)) {
    state = requireAccountState(lists_->departedStateAt(accountId, subject.accountId, proof.head));
  } else {
    const std::optional<encryption::ListState> found =
        lists_->stateAt(accountId, encryption::ListKind::ACCOUNT, subject.accountId, proof.head, fetchMark);
    if (found) {
      // Any other kind of state is dropped, and verifyAccept then receives an empty one.
      if (const auto* account = std::get_if<AccountState>(&*found)) state = *account;
    }
  }
  encryption::SpaceRecordSignature(crypto_).verifyAccept(subject, proof, state);
}

}  // namespace vorla::space
