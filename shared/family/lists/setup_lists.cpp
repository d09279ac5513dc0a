/*
 * Creates the first versions of the own account list and of a family list, and later adopts them
 * once the server holds them. Each genesis is signed, verified and put in the store's pending
 * queue before it is returned, so a caller cannot submit a version that was not queued. settle
 * walks that queue, asks the server about each setup operation and adopts what it finds. The label
 * commitment feeds the account genesis, and the latest account head feeds the family genesis, so
 * the account list must be current before a family list is made.
 */
#include "shared/family/lists/setup_lists.hpp"
#include "shared/family/lists/list_ids.hpp"
#include "shared/family/pin/pin_records.hpp"

#include <limits>
#include <utility>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/desktop/app_facts.hpp"
#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using encryption::ListSigningKey;
using encryption::VerifiedAccount;

namespace {

constexpr std::size_t kLabelBytes = 64;
constexpr std::int32_t kSaltBytes = 32;
const char* const kFallbackLabel = "Device";

// The pending queue is shared with other operations, and these names select the ones settleAccount
// may act on. Adding a device by recovery belongs here although it is no genesis.
bool isAccountSetup(const std::string& op) {
  return op == SetupLists::ACCOUNT_GENESIS || op == SetupLists::RESET_GENESIS || op == SetupLists::DEVICE_ADD_RECOVERY;
}
bool isFamilySetup(const std::string& op) {
  return op == SetupLists::FAMILY_GENESIS || op == SetupLists::RESET_FAMILY_GENESIS;
}

// The model trimmed and cut to 64 bytes of UTF-8 on a character boundary (a character above
// the basic plane goes whole), trimmed again at its end; "Device" when nothing is left.
std::string labelText(const std::string& model) {
  std::string text = platform::trim(model);
  if (text.empty()) return kFallbackLabel;
  // Each pass finds the start of the last character and cuts there. With 63 ASCII bytes followed
  // by a two-byte character, the text has 65 bytes, the last offset is 63, and 63 bytes remain.
  while (text.size() > kLabelBytes) {
    std::size_t last = 0;
    platform::forEachCodePoint(text, [&](const platform::DecodedCodePoint&, std::size_t offset) { last = offset; });
    text.resize(last);
  }
  // The cut can expose a space that stood inside the model name, hence the second trim.
  text = platform::trimEnd(text);
  return text.empty() ? kFallbackLabel : text;
}

}  // namespace

// Members are initialised in their declared order: author_ is built from codec_, which must be
// declared before it, and crypto is moved only into keys_, its last user.
SetupLists::SetupLists(std::shared_ptr<RecipientListRepo> lists, std::shared_ptr<encryption::ICryptoBox> crypto,
                       DeviceModel deviceModel)
    : lists_(std::move(lists)),
      crypto_(crypto),
      deviceModel_(deviceModel ? std::move(deviceModel) : DeviceModel([] { return desktop::deviceInfo().deviceModel; })),
      codec_(crypto),
      author_(codec_),
      keys_(std::move(crypto)) {}

ListBytes SetupLists::label(const std::string& accountId, const std::string& keyId) {
  std::optional<DeviceLabel> stored = lists_->store()->label(accountId, keyId);
  // The salt is random, so a label made anew would give another commitment. Storing text and salt
  // together keeps the commitment the same on later calls.
  if (!stored) {
    const std::string text = labelText(deviceModel_());
    platform::Bytes salt = crypto_->randomBytes(kSaltBytes);
    DeviceLabel made{text, platform::toHex(salt)};
    crypto_->wipe(salt);
    lists_->store()->putLabel(accountId, keyId, made);
    stored = std::move(made);
  }
  // Declared outside the try block so that the handler can wipe it when the commitment fails.
  platform::Bytes salt;
  try {
    salt = platform::fromHex(stored->salt);
    // A stored label always carries its text, so the no-label commitment is never reached from
    // here; it stays for labels written without one.
    ListBytes commitment = stored->text.empty()
                               ? ListBytes(platform::Bytes(32, 0))
                               : keys_.keys().labelCommitment(salt, idBytes(accountId), idBytes(keyId), stored->text);
    crypto_->wipe(salt);
    return commitment;
  } catch (...) {
    crypto_->wipe(salt);
    throw;
  }
}

SignedVersion SetupLists::accountGenesis(const FamilyDeviceIdentity& identity, const platform::Bytes& devicePublicKey,
                                         const OpenRecoveryKey& recovery, std::uint32_t incarnation,
                                         const std::string& op) {
  // The label is settled first because its commitment goes into the signed device entry. A later
  // failure leaves the label stored, and the next call uses it again.
  const ListBytes commitment = label(identity.accountId, identity.keyId);
  const ListBytes account = idBytes(identity.accountId);
  // A working copy of the seed, wiped on success and on failure alike. The caller's recovery key
  // is left as it is.
  platform::Bytes recoverySeed(recovery.seed.view().begin(), recovery.seed.view().end());
  SignedVersion version;
  try {
    // Two keys take part: the device key is derived in the outer callback and the recovery key in
    // the inner one. The author needs both at once, so the version is built where both are in
    // scope.
    version = keys_.withDevice(identity.seed, idBytes(identity.keyId), [&](const ListSigningKey& device) {
      return keys_.withRecovery(recoverySeed, account, idBytes(recovery.keyId), [&](const ListSigningKey& signer) {
        return author_.accountGenesis(account, incarnation, idBytes(identity.personalSpaceId),
                                      encryption::DeviceEntryKeys{device, ListBytes(devicePublicKey), commitment},
                                      encryption::RecoveryEntryKeys{signer, ListBytes(recovery.publicKey)});
      });
    });
  } catch (...) {
    crypto_->wipe(recoverySeed);
    throw;
  }
  crypto_->wipe(recoverySeed);
  // The new version is verified like any other before it is queued, so one that fails never
  // reaches the pending list.
  lists_->verifier().genesisChain(version, std::nullopt);
  lists_->store()->putPending(identity.accountId, PendingListOperation{op, ListKind::ACCOUNT, account, incarnation,
                                                                       version, platform::OrderedJson::object()});
  return version;
}

// The store's order decides when several operations share the name.
std::optional<SignedVersion> SetupLists::pending(const std::string& accountId, const std::string& op) {
  for (const PendingListOperation& queued : lists_->store()->pending(accountId)) {
    if (queued.op == op) return queued.version;
  }
  return std::nullopt;
}

// Only a current view may serve as the base of a new signature. A current view without a verified
// version breaks an assumption of this class and is reported as an illegal state, not as a list
// error.
VerifiedAccount SetupLists::currentLatest(const OwnAccountView& view) {
  switch (view.sync) {
    case ListSync::CURRENT: {
      std::optional<VerifiedAccount> latest = view.latest();
      if (!latest) throw platform::IllegalStateError("Required value was null.");
      return *latest;
    }
    case ListSync::CONFLICT:
      throw ListConflictException();
    default:
      throw ListUnverifiedException();
  }
}

// An account without a chain gives an empty set.
encryption::AccountChains SetupLists::chainsOf(const OwnAccountView& view) {
  encryption::AccountChains chains;
  if (view.chain) chains.insert(*view.chain);
  return chains;
}

SignedVersion SetupLists::familyGenesis(const std::string& accountId, const std::string& familyId,
                                        const std::string& keyId, const platform::Bytes& seed) {
  // A repeated call gets the version already queued, without a refresh or a new signature, so a
  // retry cannot produce a second, different genesis.
  if (std::optional<SignedVersion> queued = pending(accountId, FAMILY_GENESIS)) return *queued;
  const OwnAccountView view = lists_->refreshAccount(accountId, std::nullopt);
  const VerifiedAccount latest = currentLatest(view);
  const ListBytes account = idBytes(accountId);
  const ListBytes family = idBytes(familyId);
  const SignedVersion version = keys_.withDevice(seed, idBytes(keyId), [&](const ListSigningKey& signer) {
    // The list starts at incarnation 1 with the creator as sole member, bound to the head of the
    // account list just refreshed.
    return author_.familyGenesis(family, 1, {encryption::Member{account, latest.head}}, account, signer);
  });
  // The member's chain is passed along because the family version refers to an account head.
  // Queueing follows only when the verification did not throw.
  lists_->verifier().verifyFamily(std::nullopt, version, chainsOf(view));
  lists_->store()->putPending(accountId, PendingListOperation{FAMILY_GENESIS, ListKind::FAMILY, family, 1, version,
                                                              platform::OrderedJson::object()});
  return version;
}

void SetupLists::adoptFamily(const std::string& accountId, const std::string& familyId, const SignedVersion& genesis) {
  // The incarnation matches the 1 used in familyGenesis, and the hash tells the repository which
  // genesis is meant.
  lists_->adoptFamilyFromServer(accountId, idBytes(familyId), 1, codec_.hash(genesis));
}

std::uint32_t SetupLists::accountIncarnation(const std::string& accountId) {
  // The own account list has the account's id as its list id, here and in settleAccount.
  const std::optional<Head> head = lists_->maximumIncarnation(accountId, ListKind::ACCOUNT, idBytes(accountId));
  if (!head) throw ListUnverifiedException();
  return head->incarnation;
}

// Incarnation 3 gives 4, while 4294967295 throws.
std::uint32_t SetupLists::nextAccountIncarnation(const std::string& accountId) {
  const std::uint32_t current = accountIncarnation(accountId);
  if (current == std::numeric_limits<std::uint32_t>::max()) throw platform::IllegalStateError("Check failed.");
  return current + 1;
}

void SetupLists::settle(const std::string& accountId, const std::optional<RunnerEntry>& familyRunner) {
  // Only the two list exceptions below are swallowed per operation. Anything else, such as a
  // failed server call, leaves the loop, and the later operations stay unsettled in this call.
  for (const PendingListOperation& operation : lists_->store()->pending(accountId)) {
    try {
      switch (operation.kind) {
        case ListKind::ACCOUNT:
          settleAccount(accountId, operation, familyRunner);
          break;
        case ListKind::FAMILY:
          settleFamily(accountId, operation);
          break;
        default:
          break;
      }
    } catch (const encryption::RecipientListException&) {
    } catch (const ListConflictException&) {
    }
  }
}

void SetupLists::settleAccount(const std::string& accountId, const PendingListOperation& operation,
                               const std::optional<RunnerEntry>& familyRunner) {
  // Besides foreign operations, this skips entries that name a list other than the own account's.
  if (!isAccountSetup(operation.op) || operation.listId != idBytes(accountId)) return;
  std::vector<SignedVersion> served;
  try {
    // Reads the whole run of the queued incarnation from its genesis, so that the queued version
    // can be looked for at any position.
    served = lists_->accountFromGenesis(accountId, operation.listId, operation.incarnation, familyRunner).second;
  } catch (const ListProtocolException&) {
    return;
  }
  for (const SignedVersion& version : served) {
    // The complete served run is adopted, not just the queued version, since others may follow it.
    // If the queued version is absent, nothing is adopted.
    if (version == operation.version) {
      lists_->adoptAccount(accountId, served, familyRunner);
      return;
    }
  }
}

void SetupLists::settleFamily(const std::string& accountId, const PendingListOperation& operation) {
  if (!isFamilySetup(operation.op)) return;
  const std::optional<Head> head = lists_->maximumIncarnation(accountId, ListKind::FAMILY, operation.listId);
  // A lower incarnation on the server means the queued one has not arrived: queued at 2 with the
  // server at 1, nothing happens. An equal or higher one leads to adoption, always of the queued
  // incarnation and with the hash of the queued version.
  if (!head || head->incarnation < operation.incarnation) return;
  lists_->adoptFamilyFromServer(accountId, operation.listId, operation.incarnation, codec_.hash(operation.version));
}

}  // namespace vorla::family
