#pragma once
// To whom a space key may be sealed. A SealTarget says whom the caller wants to seal to and
// carries what it has in hand; SealPermit::check compares it with the verified own-account and
// family views and yields a permit naming exactly the recipients it proved. A permit is the
// only way to obtain a recipient's public key for sealing, so an envelope can only be
// addressed to a proven recipient.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/encryption/protocol/recipient_sets.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/lists/list_views.hpp"

namespace vorla::family {

// What check needs of the recipient-list repository, which implements it.
class ISealLists {
 public:
  virtual ~ISealLists() = default;
  // The next own-account version after the own view's latest verified one. Fails with an
  // IllegalArgumentError "own account list not anchored" without a verified chain, else as
  // the verifier does.
  virtual encryption::VerifiedAccount verifyNextAccount(const OwnAccountView& own,
                                                        const encryption::SignedVersion& version,
                                                        const std::optional<encryption::RunnerEntry>& familyRunner) const = 0;
  virtual const encryption::RecipientListVerifier& verifier() const = 0;
};

namespace seal_target {

using encryption::Recipient;

struct PersonalSpace {
  std::vector<Recipient> server;
  bool operator==(const PersonalSpace&) const = default;
};
BOOST_DESCRIBE_STRUCT(PersonalSpace, (), (server))

struct FamilySpace {
  std::vector<Recipient> server;
  std::set<encryption::ListBytes> withheld;
  bool operator==(const FamilySpace&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilySpace, (), (server, withheld))

struct Self {
  Recipient device;
  std::optional<encryption::SignedVersion> version;
  bool operator==(const Self&) const = default;
};
BOOST_DESCRIBE_STRUCT(Self, (), (device, version))

struct NewRecovery {
  Recipient recovery;
  std::optional<encryption::SignedVersion> version;
  bool operator==(const NewRecovery&) const = default;
};
BOOST_DESCRIBE_STRUCT(NewRecovery, (), (recovery, version))

struct FamilyRunner {
  Recipient runner;
  std::optional<encryption::SignedVersion> version;
  bool operator==(const FamilyRunner&) const = default;
};
BOOST_DESCRIBE_STRUCT(FamilyRunner, (), (runner, version))

struct PersonalRunner {
  Recipient recipient;
  std::optional<encryption::SignedVersion> version;
  bool operator==(const PersonalRunner&) const = default;
};
BOOST_DESCRIBE_STRUCT(PersonalRunner, (), (recipient, version))

struct Invitee {
  encryption::AccountChain chain;
  encryption::Head acceptedHead;
  std::vector<Recipient> server;
  bool operator==(const Invitee&) const = default;
};
BOOST_DESCRIBE_STRUCT(Invitee, (), (chain, acceptedHead, server))

}  // namespace seal_target

using SealTarget = std::variant<seal_target::PersonalSpace, seal_target::FamilySpace, seal_target::Self,
                                seal_target::NewRecovery, seal_target::FamilyRunner, seal_target::PersonalRunner,
                                seal_target::Invitee>;

// Immutable; may be kept and used from any task.
class SealPermit {
 public:
  // The permit for `target`, or ListConflictException, ListUnverifiedException,
  // RecipientsUnverifiedException, a RecipientListException of the server-set checks, or a
  // failure of verifying the target's new version. Synchronous: no server call.
  static SealPermit check(const SealTarget& target, const std::optional<OwnAccountView>& own,
                          const std::optional<FamilyView>& family, const ISealLists& lists);

  const std::vector<encryption::Recipient>& recipients() const noexcept { return recipients_; }
  std::set<encryption::ListBytes> keyIds() const;
  // A copy of the permitted recipient's key; RecipientsUnverifiedException
  // (SERVER_RECIPIENT_UNVERIFIED) for a recipient the permit does not hold.
  encryption::ListBytes publicKey(const encryption::ListBytes& keyId, std::int32_t kind) const;
  // The envelope of contentKey for the context's recipient, which the permit must hold.
  platform::Bytes seal(encryption::SpaceKeyEnvelopeCodec& codec, const encryption::SpaceKeyEnvelopeContext& context,
                       const platform::Bytes& contentKey) const;

 private:
  explicit SealPermit(std::vector<encryption::Recipient> recipients) : recipients_(std::move(recipients)) {}
  std::vector<encryption::Recipient> recipients_;
};

}  // namespace vorla::family
