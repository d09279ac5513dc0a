#pragma once
// Signed space records. The plaintext that the space content cipher seals is a signed inner
// record: it names its signer (a device of an account, or the family's runner), the list that
// vouches for the signer's key and that list's head at signing time, carries the payload and
// ends with an Ed25519 signature. The signature also covers the record's 70-byte content
// header, so a signed payload cannot be moved to another space, object, kind, parent, epoch
// or revision.
//
// Inner record ("QSG" 0x01, integers big-endian):
//   magic (3) | version (1) | author (1) | key id (16) | list kind (1) | list id (16) |
//   incarnation (4) | seq (8) | head hash (32) | payload length n (4) | payload (n) | signature (64)
// Signed message: record label (22) | content header (70) | the record without its signature.
//
// The same class makes and checks acceptance proofs of shared replies and turns a family
// list's history into membership periods, so that a departed member's records made while a
// member still verify.

#include <boost/describe.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/encryption/protocol/list_kinds.hpp"
#include "shared/encryption/protocol/list_state.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"

namespace vorla::encryption {

// Who signed a record, and which kind of list vouches for the key.
enum class RecordAuthor { DEVICE = 1, RUNNER = 2 };
BOOST_DESCRIBE_ENUM(RecordAuthor, DEVICE, RUNNER)

std::int32_t code(RecordAuthor author) noexcept;
// ACCOUNT for a device, FAMILY for the runner.
ListKind listKind(RecordAuthor author) noexcept;

struct RecordSigner {
  RecordAuthor author = RecordAuthor::DEVICE;
  // The device key id, or the runner's enrollment id.
  ListBytes keyId;
  // The account id for a device, the family id for the runner.
  ListBytes listId;
  // That list's head when the record was signed.
  Head head;

  bool operator==(const RecordSigner&) const = default;
};
BOOST_DESCRIBE_STRUCT(RecordSigner, (), (author, keyId, listId, head))

// Declaration order is part of the contract.
enum class RecordSignatureError { RECORD_FORMAT, SIGNER_UNKNOWN, LIST_STATE_UNKNOWN, SIGNER_NOT_ALLOWED, BAD_SIGNATURE };
BOOST_DESCRIBE_ENUM(RecordSignatureError, RECORD_FORMAT, SIGNER_UNKNOWN, LIST_STATE_UNKNOWN, SIGNER_NOT_ALLOWED,
                    BAD_SIGNATURE)

// The entry's name in lower case ("bad_signature").
std::string_view code(RecordSignatureError error) noexcept;

// Every failure of reading or checking a signed record; the message is the error's code.
class RecordSignatureException : public platform::IllegalStateError {
 public:
  explicit RecordSignatureException(RecordSignatureError error);
  RecordSignatureError error() const noexcept { return error_; }

 private:
  RecordSignatureError error_;
};

// The verified list state a signer's key is looked up in.
namespace signer_list_state {
// The signer's own account-list state.
struct Account {
  AccountState state;
  bool operator==(const Account&) const = default;
};
BOOST_DESCRIBE_STRUCT(Account, (), (state))

// The family-list state (the runner's records).
struct Family {
  FamilyState state;
  bool operator==(const Family&) const = default;
};
BOOST_DESCRIBE_STRUCT(Family, (), (state))

// A departed member's account state as it stood within one of its membership periods.
struct Departed {
  AccountState state;
  bool operator==(const Departed&) const = default;
};
BOOST_DESCRIBE_STRUCT(Departed, (), (state))
}  // namespace signer_list_state

using SignerListState =
    std::variant<signer_list_state::Account, signer_list_state::Family, signer_list_state::Departed>;

// A family the reading account has left, and the last epoch of the reader's personal space its
// runner may have written in: the epoch the space was at when this device saw the departure.
// The runner never holds the key of a later epoch, so a record it signs under one is new.
struct FormerFamily {
  ListBytes familyId;
  std::int64_t lastEpoch = 0;

  bool operator==(const FormerFamily&) const = default;
};
BOOST_DESCRIBE_STRUCT(FormerFamily, (), (familyId, lastEpoch))

// The account that reads: its family (if any) and that family's member account ids; the
// reading account itself with its personal space, when its own list is known; and the
// families it has left.
struct RecordReader {
  std::optional<ListBytes> familyId;
  std::vector<ListBytes> members;
  std::optional<ListBytes> accountId;
  std::optional<ListBytes> personalSpaceId;
  std::vector<FormerFamily> formerFamilies;

  bool operator==(const RecordReader&) const = default;
};
BOOST_DESCRIBE_STRUCT(RecordReader, (), (familyId, members, accountId, personalSpaceId, formerFamilies))

// A decoded inner record, between decode and verify or discard. Owns copies of its bytes;
// verify and discard wipe them.
struct SignedRecord {
  using IsSecret = void;

  RecordSigner signer;
  Bytes payload;
  // The whole inner record except the signature.
  Bytes signedBytes;
  Bytes signature;
};

// One continuous membership of an account in a family, as heads of the account's own list
// (both of one incarnation) at the first and the last family version of the period.
struct Membership {
  Head first;
  Head last;

  bool operator==(const Membership&) const = default;
};
BOOST_DESCRIBE_STRUCT(Membership, (), (first, last))

// What a member accepts when a reply drafted in a family conversation is shared.
struct AcceptSubject {
  ListBytes familyId;
  ListBytes conversationId;
  ListBytes turnId;
  ListBytes accountId;
  // SHA-256 of the accepted draft.
  ListBytes draftSha256;

  bool operator==(const AcceptSubject&) const = default;
};
BOOST_DESCRIBE_STRUCT(AcceptSubject, (), (familyId, conversationId, turnId, accountId, draftSha256))

struct AcceptProof {
  ListBytes deviceKeyId;
  // The accepting device's account-list head.
  Head head;
  // At least 1.
  std::int64_t revision = 0;
  ListBytes signature;

  bool operator==(const AcceptProof&) const = default;
};
BOOST_DESCRIBE_STRUCT(AcceptProof, (), (deviceKeyId, head, revision, signature))

class SpaceRecordSignature {
 public:
  // Inner record length without the payload.
  static constexpr std::size_t OVERHEAD = 150;
  static constexpr std::size_t HEADER_BYTES = 70;
  // The first payload length that no longer fits the content cipher's largest plaintext.
  static constexpr std::size_t PAYLOAD_LIMIT = 4'194'304 - 149;
  static constexpr std::size_t ACCEPT_MESSAGE_BYTES = 180;

  explicit SpaceRecordSignature(std::shared_ptr<ICryptoBox> crypto);

  // The inner record of payload signed under header (the record's 70-byte content header)
  // with the signer's 64-byte Ed25519 secret key. Throws IllegalArgumentError.
  Bytes wrap(const Bytes& header, const RecordSigner& signer, const Bytes& payload, const Bytes& secretKey) const;
  // Throws RecordSignatureException RECORD_FORMAT for anything but a well-formed record.
  SignedRecord decode(platform::ByteView inner) const;
  // The public key that must have signed a record of spaceId by signer, looked up in the
  // already verified state of the signer's list. epoch is the record's: the runner of a family
  // the reader has left is accepted only for a record of the reader's personal space under an
  // epoch up to that family's lastEpoch, so without an epoch it is refused.
  ListBytes signingKey(const ListBytes& spaceId, const RecordSigner& signer, const std::optional<SignerListState>& state,
                       const RecordReader& reader, std::optional<std::int64_t> epoch = std::nullopt) const;
  // Checks the signature over the expected header and hands the payload over (moved out of
  // record). The signed bytes are wiped in every case, the payload too when it fails.
  Bytes verify(const Bytes& header, SignedRecord& record, const ListBytes& key) const;
  // Wipes the payload and the signed bytes of a record that will not be verified.
  void discard(SignedRecord& record) const;

  // The periods in which account was a member, from family states of consecutive versions,
  // oldest first.
  static std::vector<Membership> memberships(const std::vector<FamilyState>& history, const ListBytes& account);
  // The last head of the membership period that contains head, if any.
  static std::optional<Head> departureBound(const std::vector<Membership>& memberships, const Head& head);
  // The first version of run when it chains, version by version, from head to last; only the
  // versions needed are looked at. A version in that window that does not decode throws the
  // codec's RecipientListException.
  std::optional<SignedVersion> linkedTo(const std::vector<SignedVersion>& run, const Head& head,
                                        const Head& last) const;

  static Bytes acceptMessage(const AcceptSubject& subject, const ListBytes& deviceKeyId, const Head& head,
                             std::int64_t revision);
  AcceptProof signAccept(const AcceptSubject& subject, const ListBytes& deviceKeyId, const Head& head,
                         std::int64_t revision, const Bytes& secretKey) const;
  // Returns when the proof is valid for the accepting account's verified state; throws
  // RecordSignatureException otherwise.
  void verifyAccept(const AcceptSubject& subject, const AcceptProof& proof,
                    const std::optional<AccountState>& state) const;

 private:
  std::shared_ptr<ICryptoBox> crypto_;
  RecipientListCodec codec_;
};

}  // namespace vorla::encryption
