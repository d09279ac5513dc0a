// The setup lists' recovery of a device with the recovery key, the family list's reset and the
// seal permits of setting up.

#include <limits>
#include <set>
#include <utility>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/family/lists/list_ids.hpp"
#include "shared/family/lists/setup_lists.hpp"
#include "shared/family/pin/pin_records.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using encryption::ListSigningKey;
using encryption::VerifiedAccount;
using platform::OrderedJson;

namespace {

// Being noreturn, this lets runnerEntryOf read the material's optional runner and family id right
// after its checks, since control gets past them only when both are present.
[[noreturn]] void runnerChanged() { throw platform::IllegalStateError("Runner identity changed"); }

// A member's key: present and not null, read as text.
std::string requiredText(const OrderedJson& object, std::string_view key) {
  const OrderedJson* member = platform::json_detail::findMember(object, key);
  // An absent member and a JSON null raise the same error, so callers need not tell the two apart.
  if (member == nullptr || member->is_null()) throw platform::IllegalArgumentError("Required value was null.");
  return platform::primitiveContent(*member);
}

}  // namespace

// Compares the recovery material with the runner at hand before building the entry the account
// list is checked against. A missing runner or family id, another family, or a difference in one
// of the five compared fields ends in the same error, so no partly matching entry gets out.
RunnerEntry SetupLists::runnerEntryOf(const PinRecoveryMaterial& material, const FamilyRunnerIdentity& runner) {
  if (!material.runner || !material.familyId || *material.familyId != runner.familyId) runnerChanged();
  const PinRunnerIdentity& named = *material.runner;
  const bool same = named.installationId == runner.installationId && named.enrollmentId == runner.enrollmentId &&
                    named.generation == runner.generation && named.signingPublicKey == runner.signingPublicKey &&
                    named.encryptionPublicKey == runner.encryptionPublicKey;
  if (!same) runnerChanged();
  // The entry is filled by position: enrollment id before installation id, encryption key before
  // signing key. These four values are all ListBytes, so a swapped pair would still compile.
  return RunnerEntry{idBytes(named.enrollmentId), idBytes(named.installationId),
                     ListBytes(platform::fromHex(named.encryptionPublicKey)),
                     ListBytes(platform::fromHex(named.signingPublicKey)),
                     static_cast<std::uint64_t>(named.generation)};
}

// Prepares, but does not append, the account list version that adds this device under the recovery
// key. It fetches the chain, checks that the seed matches the list's recovery key, then reuses a
// queued addition or signs and queues a new one. The returned view is the account as it stood
// before the addition.
RecoveryDeviceAdd SetupLists::recoveryDeviceAdd(const FamilyDeviceIdentity& identity,
                                                const std::string& devicePublicKey,
                                                const PinRecoveryMaterial& material,
                                                const FamilyRunnerIdentity& runner,
                                                const platform::Bytes& recoverySeed) {
  const std::string& accountId = identity.accountId;
  const ListBytes account = idBytes(accountId);
  // The runner is checked before anything is fetched.
  const RunnerEntry entry = runnerEntryOf(material, runner);
  const std::uint32_t incarnation = accountIncarnation(accountId);
  std::pair<AccountChain, std::vector<SignedVersion>> fetched = [&] {
    try {
      return lists_->accountFromGenesis(accountId, account, incarnation, entry);
    } catch (const encryption::RecipientListException&) {
      // A list error during the fetch becomes a conflict on the personal list; other exceptions
      // pass through unchanged.
      throw ListConflictException(ListSpace::PERSONAL);
    }
  }();
  const VerifiedAccount latest = fetched.first.latest();
  const ListBytes recoveryKeyId = idBytes(material.recoveryKeyId);
  // The callback returns just the public key, which is all the comparison below needs.
  const ListBytes recoveryPublic = keys_.withRecovery(recoverySeed, account, recoveryKeyId,
                                                      [](const ListSigningKey& key) { return key.publicKey(); });
  // Both the key id and the public key derived from the seed must equal those in the latest state.
  // The right id with a wrong seed gives another public key and stops here, before anything is
  // signed or queued.
  if (latest.state.recovery.keyId != recoveryKeyId || latest.state.recovery.ed25519 != recoveryPublic) {
    throw ListConflictException(ListSpace::PERSONAL);
  }
  OwnAccountView view{account, incarnation, ListSync::CURRENT, fetched.first, false};
  std::optional<SignedVersion> version =
      pendingRecoveryAdd(accountId, incarnation, latest, identity.keyId, devicePublicKey);
  if (!version) {
    const ListBytes commitment = label(accountId, identity.keyId);
    // The recovery key signs the version, while the device key made from identity.seed goes into
    // the new entry. The calls are nested because deviceAdd needs both keys at once.
    version = keys_.withRecovery(recoverySeed, account, recoveryKeyId, [&](const ListSigningKey& signer) {
      return keys_.withDevice(identity.seed, idBytes(identity.keyId), [&](const ListSigningKey& device) {
        return author_.deviceAdd(
            latest, encryption::DeviceEntryKeys{device, ListBytes(platform::fromHex(devicePublicKey)), commitment},
            signer);
      });
    });
    // Queued under the op that pendingRecoveryAdd searches for, so a retry on the same head picks
    // up this version instead of signing a second one.
    lists_->store()->putPending(accountId, PendingListOperation{DEVICE_ADD_RECOVERY, ListKind::ACCOUNT, account,
                                                                incarnation, *version, OrderedJson::object()});
  }
  // Reused and freshly signed versions both pass through this check against the latest state
  // before they are returned.
  lists_->verifier().verifyAccount(latest, *version, entry);
  return RecoveryDeviceAdd{std::move(view), std::move(fetched.second), *version, entry};
}

// Finds a queued addition that still fits: same incarnation, linked to the current head, and
// listing this key id with this x25519 key. If the head moved from A to B after queuing, the
// version linked to A is skipped, nullopt comes back and the caller signs a new one on B.
std::optional<SignedVersion> SetupLists::pendingRecoveryAdd(const std::string& accountId, std::uint32_t incarnation,
                                                            const VerifiedAccount& latest, const std::string& keyId,
                                                            const std::string& devicePublicKey) {
  const ListBytes device = idBytes(keyId);
  const ListBytes x25519(platform::fromHex(devicePublicKey));
  for (const PendingListOperation& queued : lists_->store()->pending(accountId)) {
    if (queued.op != DEVICE_ADD_RECOVERY || queued.incarnation != incarnation) continue;
    if (codec_.link(queued.version).prevHash != latest.head.hash) continue;
    const encryption::Body body = codec_.decode(queued.version.body.view());
    const auto* state = std::get_if<encryption::AccountState>(&body.state);
    // A body that holds another kind of state is passed over, not treated as an error.
    if (state == nullptr) continue;
    const std::optional<encryption::Device> added = state->device(device);
    // The id alone is not enough: an entry with the same key id but another x25519 key would list
    // a key this call was not given.
    if (added && added->x25519 == x25519) return queued.version;
  }
  return std::nullopt;
}

// Fetches the chain from its genesis again and adopts the served versions under the same runner
// entry. Unlike recoveryDeviceAdd, it lets list errors through without turning them into a
// conflict.
void SetupLists::adoptAfterRecovery(const std::string& accountId, const PinRecoveryMaterial& material,
                                    const FamilyRunnerIdentity& runner) {
  const RunnerEntry entry = runnerEntryOf(material, runner);
  const std::uint32_t incarnation = accountIncarnation(accountId);
  const std::vector<SignedVersion> served =
      lists_->accountFromGenesis(accountId, idBytes(accountId), incarnation, entry).second;
  lists_->adoptAccount(accountId, served, entry);
}

// Starts the family list anew, one incarnation above the highest known one. The own account list
// is refreshed first because its head goes into the genesis; the genesis is then found in the
// queue or signed, verified, appended and adopted, in that order.
void SetupLists::resetFamilyGenesis(const std::string& accountId, const std::string& familyId,
                                    const std::string& keyId, const platform::Bytes& seed) {
  const ListBytes family = idBytes(familyId);
  const ListBytes account = idBytes(accountId);
  const OwnAccountView view = lists_->refreshAccount(accountId, std::nullopt);
  const Head ownHead = currentLatest(view).head;
  const std::optional<Head> head = lists_->maximumIncarnation(accountId, ListKind::FAMILY, family);
  // The largest 32-bit value has no successor: 4294967295 + 1 would wrap to 0, below the
  // incarnations already used.
  if (head && head->incarnation == std::numeric_limits<std::uint32_t>::max()) {
    throw platform::IllegalStateError("Check failed.");
  }
  // A highest incarnation of 3 gives 4; with no family head the count starts at 1.
  const std::uint32_t incarnation = head ? head->incarnation + 1 : 1;
  const encryption::AccountChains chains = chainsOf(view);

  auto signNew = [&] {
    // The own account enters with its real head and the others with Head::PENDING. Skipping the
    // own id in the loop keeps it from being listed twice.
    std::vector<encryption::Member> members{encryption::Member{account, ownHead}};
    for (const ListBytes& id : lists_->familyMembers(accountId, family)) {
      if (id != account) members.push_back(encryption::Member{id, Head::PENDING});
    }
    SignedVersion made = keys_.withDevice(seed, idBytes(keyId), [&](const ListSigningKey& signer) {
      return author_.familyGenesis(family, incarnation, members, account, signer);
    });
    // Queued before the append, so a pass that fails later can resume with this genesis.
    lists_->store()->putPending(accountId, PendingListOperation{RESET_FAMILY_GENESIS, ListKind::FAMILY, family,
                                                                incarnation, made, OrderedJson::object()});
    return made;
  };

  std::optional<SignedVersion> version;
  for (const PendingListOperation& queued : lists_->store()->pending(accountId)) {
    if (queued.op == RESET_FAMILY_GENESIS && queued.listId == family && queued.incarnation == incarnation) {
      version = queued.version;
      break;
    }
  }
  if (version) {
    // The server's family head is the one the queued genesis was written against; when the
    // queued genesis no longer verifies (the own list moved on since), a new one replaces it,
    // else every later pass would fail on it.
    try {
      // The nullopt takes the place of a previous version, which a genesis does not have.
      lists_->verifier().verifyFamily(std::nullopt, *version, chains);
    } catch (const encryption::RecipientListException&) {
      version = signNew();
      lists_->verifier().verifyFamily(std::nullopt, *version, chains);
    }
  } else {
    version = signNew();
    lists_->verifier().verifyFamily(std::nullopt, *version, chains);
  }
  // The append comes first because the adoption reads from the server and is given the hash of
  // exactly this version.
  lists_->backend()->append(accountId, *version);
  lists_->adoptFamilyFromServer(accountId, family, incarnation, codec_.hash(*version));
}

// One malformed element fails the whole list, while an empty array gives an empty result.
std::vector<encryption::Recipient> SetupLists::parseRecipients(const OrderedJson& array) {
  if (!array.is_array()) platform::json_detail::wrongType(platform::json_detail::Location{}, "an array", array.type_name());
  std::vector<encryption::Recipient> recipients;
  recipients.reserve(array.size());
  for (const OrderedJson& element : array) {
    platform::json_detail::requireObject(element);
    const std::string keyId = requiredText(element, "key_id");
    const std::int32_t kind = platform::readField<std::int32_t>(element, "kind");
    const std::string publicKey = requiredText(element, "public_key");
    recipients.push_back(encryption::Recipient{idBytes(keyId), kind, ListBytes(platform::fromHex(publicKey))});
  }
  return recipients;
}

encryption::Recipient SetupLists::selfRecipient(const std::string& keyId, const std::string& publicKey) {
  return encryption::Recipient{idBytes(keyId), encryption::Recipient::DEVICE, ListBytes(platform::fromHex(publicKey))};
}

// Chooses the seal target by space id: the personal space, or the family space when a family view
// exists and carries that id. Any other id is refused as unverified, so no permit is checked for a
// space without a matching view.
SealPermit SetupLists::epochPermit(const std::string& accountId, const std::string& personalSpaceId,
                                   const std::string& spaceId, const OrderedJson& status) {
  const OrderedJson* found = platform::json_detail::findMember(status, "recipients");
  // A default-made value is JSON null, so a status without recipients fails as a non-array and is
  // not read as an empty list.
  static const OrderedJson missing;
  std::vector<encryption::Recipient> recipients = parseRecipients(found == nullptr ? missing : *found);
  const ListViews views = lists_->views(accountId);
  std::optional<SealTarget> target;
  if (spaceId == personalSpaceId) {
    target = seal_target::PersonalSpace{std::move(recipients)};
  } else if (views.second && views.second->familyId == idBytes(spaceId)) {
    // Withheld accounts travel with the family target so that the permit check can take them into
    // account.
    const std::vector<ListBytes> held = lists_->withheld(accountId, *views.second);
    target = seal_target::FamilySpace{std::move(recipients), std::set<ListBytes>(held.begin(), held.end())};
  } else {
    throw ListUnverifiedException();
  }
  return SealPermit::check(*target, views.first, views.second, *lists_);
}

// The target names this device as its one recipient, built from the arguments and not from a
// server reply.
SealPermit SetupLists::selfPermit(const std::string& accountId, const std::string& keyId,
                                  const std::string& devicePublicKey) {
  const ListViews views = lists_->views(accountId);
  return SealPermit::check(seal_target::Self{selfRecipient(keyId, devicePublicKey), std::nullopt}, views.first,
                           views.second, *lists_);
}

}  // namespace vorla::family
