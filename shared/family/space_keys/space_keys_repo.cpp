/*
 * Moves a space to its next key epoch and checks whether this device can read a family's key.
 * commitDueEpoch decides from a status whether an epoch is due and picks one of two wrappers,
 * which share commitEpoch and differ in the failures they absorb. The prepared request is kept in
 * storage under a key per account and space, from before it is sent until the server's status
 * shows a higher epoch. That way an interrupted commit can be repeated with the same content.
 */
#include "shared/family/space_keys/space_keys_repo.hpp"

#include <set>
#include <utility>
#include <vector>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using platform::OrderedJson;

namespace {

constexpr std::int64_t kMaxEpoch = 9'007'199'254'740'991;  // 2^53 - 1

// A status member that the operation needs: absent names the member.
const OrderedJson& member(const OrderedJson& object, std::string_view key) {
  const OrderedJson* found = platform::json_detail::findMember(object, key);
  if (found == nullptr) throw platform::NoSuchElementError("Key " + std::string(key) + " is missing in the map.");
  return *found;
}
std::int64_t integerMember(const OrderedJson& object, std::string_view key) {
  return platform::readValue<std::int64_t>(member(object, key));
}
const OrderedJson& recipientsOf(const OrderedJson& status) {
  const OrderedJson& recipients = member(status, "recipients");
  if (!recipients.is_array()) {
    platform::json_detail::wrongType(platform::json_detail::Location{}, "an array", recipients.type_name());
  }
  return recipients;
}
std::vector<std::int32_t> kindsOf(const OrderedJson& recipients) {
  std::vector<std::int32_t> kinds;
  for (const OrderedJson& recipient : recipients) {
    platform::json_detail::requireObject(recipient);
    kinds.push_back(platform::readValue<std::int32_t>(member(recipient, "kind")));
  }
  return kinds;
}
bool hasRunner(const std::vector<std::int32_t>& kinds) {
  for (std::int32_t kind : kinds) {
    if (kind == encryption::wireValue(encryption::SpaceKeyRecipientKind::RUNNER)) return true;
  }
  return false;
}
// An epoch the server gave must leave room for one more within exact JSON integers.
std::int64_t checkedEpoch(std::int64_t epoch) {
  if (epoch < 0 || epoch > kMaxEpoch) throw platform::IllegalArgumentError("Failed requirement.");
  return epoch;
}
// Present and not null, as text.
std::string requiredText(const OrderedJson& object, std::string_view key) {
  const OrderedJson* found = platform::json_detail::findMember(object, key);
  if (found == nullptr || found->is_null()) throw platform::IllegalArgumentError("Required value was null.");
  return platform::primitiveContent(*found);
}
// A missing value, a string or a fraction such as 3.0 does not match 3, so a stored record in an
// odd form is not reused.
bool sameInteger(const OrderedJson* value, std::int64_t expected) {
  return value != nullptr && value->is_number_integer() && value->get<std::int64_t>() == expected;
}

// Wipes the buffer when the scope is left.
struct Wiped {
  encryption::ICryptoBox& crypto;
  platform::Bytes& bytes;
  ~Wiped() { crypto.wipe(bytes); }
};

}  // namespace

// The backend is copied into backend_ and moved into reads_. Members are initialized in the order
// the class declares them, not the order listed here, so backend_ has to be declared before
// reads_.
SpaceKeysRepo::SpaceKeysRepo(std::shared_ptr<IFamilySetupBackend> backend,
                             std::shared_ptr<lumar::ISecureStorage> storage,
                             std::shared_ptr<encryption::ICryptoBox> crypto, std::shared_ptr<RecipientListRepo> lists,
                             std::shared_ptr<DeviceIdentityStore> identities)
    : backend_(backend),
      storage_(std::move(storage)),
      crypto_(crypto),
      lists_(lists),
      identities_(std::move(identities)),
      setup_(lists, crypto),
      reads_(SpaceKeyReads::over(std::move(backend))),
      envelopes_(crypto) {}

// commitDueEpoch and forget must both build the name here; a different form in one of them would
// leave stored requests behind.
std::string SpaceKeysRepo::epochKey(const std::string& accountId, const std::string& spaceId) {
  return "epoch." + accountId + "." + spaceId;
}

OrderedJson SpaceKeysRepo::status(const std::string& accountId, const std::string& spaceId) {
  return reads_.status(accountId, spaceId);
}

// An epoch is due in two cases: the space has none yet, or it is the personal space, is not
// writable and has no runner among its recipients. A personal space at epoch 4 that is not
// writable and has no runner goes to 5; the same space while writable stays at 4. The status
// returned is the one to go on with, whether or not it changed.
OrderedJson SpaceKeysRepo::commitDueEpoch(const std::string& accountId, const std::string& spaceId,
                                          const LocalSetupIdentity& identity, const OrderedJson& status) {
  const std::string key = epochKey(accountId, spaceId);
  const std::int64_t epoch = checkedEpoch(integerMember(status, "epoch"));
  const OrderedJson& recipients = recipientsOf(status);
  const bool writable = platform::readValue<bool>(member(status, "writable"));
  const bool personal = spaceId == identity.personalSpaceId;
  const std::vector<std::int32_t> kinds = kindsOf(recipients);
  std::optional<std::int64_t> next;
  if (epoch == 0) {
    next = 1;
  } else if (personal && !writable && !hasRunner(kinds)) {
    next = epoch + 1;
  }
  if (!next) {
    // With nothing due, a request left from an earlier attempt has no further use.
    storage_->deleteItem(key);
    return status;
  }
  // Epochs below 0 were refused above, so 1 can only come from epoch 0; every later step gives at
  // least 2.
  if (*next == 1) return commitFirstEpoch(accountId, spaceId, identity, status, key);
  return commitLaterEpoch(accountId, spaceId, identity, status, key);
}

OrderedJson SpaceKeysRepo::commitFirstEpoch(const std::string& accountId, const std::string& spaceId,
                                            const LocalSetupIdentity& identity, const OrderedJson& status,
                                            const std::string& key) {
  try {
    return commitEpoch(accountId, spaceId, identity, status, key);
  } catch (const model::AccountRpcException& e) {
    // A 409 may mean that another device was faster. If a fresh status has moved from 0 to 1, that
    // result is as good as our own; if it still says 0, the conflict is thrown on.
    if (e.statusCode() != 409) throw;
    OrderedJson fresh = reads_.status(accountId, spaceId);
    if (integerMember(fresh, "epoch") > integerMember(status, "epoch")) return fresh;
    throw;
  }
}

// Unlike the first epoch, this one may fail quietly. Unverified or conflicting lists hand back the
// old status, so a later call finds the epoch still due and tries again.
OrderedJson SpaceKeysRepo::commitLaterEpoch(const std::string& accountId, const std::string& spaceId,
                                            const LocalSetupIdentity& identity, const OrderedJson& status,
                                            const std::string& key) {
  try {
    return commitEpoch(accountId, spaceId, identity, status, key);
  } catch (const ListConflictException&) {
    return status;
  } catch (const ListUnverifiedException&) {
    return status;
  } catch (const RecipientsUnverifiedException&) {
    return status;
  } catch (const model::AccountRpcException& e) {
    const bool moved = e.statusCode() == 409;
    // A runner that owns the epochs now, like a 409, means the status in hand is outdated, so a
    // fresh one is returned without requiring a higher epoch. Other refusals reach the caller.
    const bool runnerOwned = e.statusCode() == 403 && e.reason() == std::optional<std::string>("epoch_runner_owned");
    if (!moved && !runnerOwned) throw;
    return reads_.status(accountId, spaceId);
  }
}

OrderedJson SpaceKeysRepo::commitEpoch(const std::string& accountId, const std::string& spaceId,
                                       const LocalSetupIdentity& identity, const OrderedJson& status,
                                       const std::string& key) {
  const std::int64_t epoch = checkedEpoch(integerMember(status, "epoch"));
  const std::int64_t revision = integerMember(status, "authority_revision");
  const OrderedJson& recipients = recipientsOf(status);
  if (recipients.size() < MIN_RECIPIENTS || recipients.size() > MAX_RECIPIENTS) {
    throw platform::IllegalArgumentError("Failed requirement.");
  }
  // The permit is obtained before any stored request is looked at, so even a repeated request is
  // sent only if the recipients verify now.
  const SealPermit permit = [&] {
    try {
      return setup_.epochPermit(accountId, identity.personalSpaceId, spaceId, status);
    } catch (const RecipientsUnverifiedException&) {
      // Noted here because commitLaterEpoch swallows this exception, and the notice would
      // otherwise be lost.
      lists_->note(accountId, NoticeChange::RECIPIENTS_UNVERIFIED, spaceId);
      throw;
    }
  }();

  std::optional<OrderedJson> parameters;
  // A stored request is repeated as it is, with its operation id and sealed key, if revision,
  // epoch and recipient key ids all still match. A record for epoch 4 and revision 7 is dropped
  // once the status says revision 8, and a new key is sealed. The ids are compared as a set, so
  // their order does not matter.
  if (const std::optional<std::string> stored = storage_->retrieveString(key)) {
    OrderedJson record = platform::parseStrict(*stored);
    platform::json_detail::requireObject(record);
    std::set<ListBytes> keyIds;
    if (const OrderedJson* entries = platform::json_detail::findMember(record, "p_envelopes");
        entries != nullptr && entries->is_array()) {
      for (const OrderedJson& entry : *entries) {
        platform::json_detail::requireObject(entry);
        keyIds.insert(ListBytes(model::uuidToBytes(requiredText(entry, "key_id"))));
      }
    }
    if (sameInteger(platform::json_detail::findMember(record, "p_expected_revision"), revision) &&
        sameInteger(platform::json_detail::findMember(record, "p_expected_epoch"), epoch) && keyIds == permit.keyIds()) {
      parameters = std::move(record);
    }
  }
  if (!parameters) {
    parameters = prepareEpoch(spaceId, epoch, revision, recipients, permit);
    // Stored before sending, so a lost answer does not lead to a second key for the same epoch.
    storage_->storeString(key, parameters->dump());
  }
  backend_->call(accountId, FamilySetupOperation::EPOCH_COMMIT, *parameters);
  OrderedJson fresh = reads_.status(accountId, spaceId);
  // The record is deleted only after the status proves that the epoch rose. Any exception before
  // that keeps it for the next attempt.
  if (!(integerMember(fresh, "epoch") > epoch)) throw platform::IllegalStateError("Check failed.");
  storage_->deleteItem(key);
  return fresh;
}

// Makes one random 32-byte space key and seals it once for each recipient. The returned parameters
// carry the key only in sealed form, and the plain copy is wiped on every way out.
OrderedJson SpaceKeysRepo::prepareEpoch(const std::string& spaceId, std::int64_t expectedEpoch,
                                        std::int64_t expectedRevision, const OrderedJson& recipients,
                                        const SealPermit& permit) {
  crypto_->initialize();
  platform::Bytes spaceKey = crypto_->randomBytes(32);
  Wiped wiped{*crypto_, spaceKey};
  OrderedJson entries = OrderedJson::array();
  for (const OrderedJson& recipient : recipients) {
    platform::json_detail::requireObject(recipient);
    const std::string keyId = requiredText(recipient, "key_id");
    const std::int32_t code = platform::readValue<std::int32_t>(member(recipient, "kind"));
    std::optional<encryption::SpaceKeyRecipientKind> kind;
    for (auto candidate : {encryption::SpaceKeyRecipientKind::DEVICE, encryption::SpaceKeyRecipientKind::RUNNER,
                           encryption::SpaceKeyRecipientKind::RECOVERY}) {
      if (encryption::wireValue(candidate) == code) kind = candidate;
    }
    // An unknown kind fails the whole request instead of skipping that recipient, who would
    // otherwise be left without the new key.
    if (!kind) throw platform::NoSuchElementError();
    // The envelope names the epoch being created, while the request names the one it replaces:
    // with expectedEpoch 4 the context says 5 and p_expected_epoch says 4.
    const encryption::SpaceKeyEnvelopeContext context(spaceId, expectedEpoch + 1, keyId, *kind);
    const platform::Bytes sealed = permit.seal(envelopes_, context, spaceKey);
    OrderedJson entry = OrderedJson::object();
    entry["key_id"] = keyId;
    entry["kind"] = code;
    entry["ciphertext"] = platform::toHex(sealed);
    entries.push_back(std::move(entry));
  }
  OrderedJson parameters = OrderedJson::object();
  parameters["p_space_id"] = spaceId;
  // The operation id is made only here, so a request taken from storage keeps its first one.
  parameters["p_operation_id"] = model::randomUuid(model::defaultRandomSource());
  parameters["p_expected_epoch"] = expectedEpoch;
  parameters["p_expected_revision"] = expectedRevision;
  parameters["p_envelopes"] = std::move(entries);
  return parameters;
}

// True when the server already names a runner for a family without any epoch, but the family list
// held here has none yet.
bool SpaceKeysRepo::awaitsListedHost(const std::string& accountId, const std::string& familyId,
                                     const OrderedJson& status) {
  if (integerMember(status, "epoch") != 0) return false;
  if (!hasRunner(kindsOf(recipientsOf(status)))) return false;
  const std::optional<FamilyView> view = lists_->views(accountId).second;
  if (!view) return false;
  // The local list counts only if it is current, of this family and not outrun by a higher
  // incarnation. Otherwise its lack of a runner proves nothing, and the answer is false.
  if (view->familyId != ListBytes(model::uuidToBytes(familyId)) || view->sync != ListSync::CURRENT ||
      view->serverHasHigherIncarnation || !view->family) {
    return false;
  }
  return !view->family->state.runner.has_value();
}

bool SpaceKeysRepo::canReadFamily(const std::string& accountId, const std::string& familyId,
                                  const OrderedJson& status, const LocalSetupIdentity& identity) {
  const std::int64_t epoch = integerMember(status, "epoch");
  const OrderedJson reply = reads_.envelope(accountId, familyId, epoch);
  // No envelope for this device is an ordinary no, whereas an envelope for another space, epoch or
  // key is an error.
  if (reply.is_null()) return false;
  platform::json_detail::requireObject(reply);
  const std::int64_t replyEpoch = platform::readField<std::int64_t>(reply, "epoch");
  if (platform::stringOrNull(reply, "space_id") != std::optional<std::string>(familyId) || replyEpoch != epoch ||
      platform::stringOrNull(reply, "key_id") != std::optional<std::string>(identity.deviceKeyId)) {
    throw platform::IllegalStateError("Check failed.");
  }
  crypto_->initialize();
  platform::Bytes seed = platform::fromBase64(identity.deviceSeed);
  Wiped wipedSeed{*crypto_, seed};
  const platform::Bytes ciphertext = platform::fromHex(requiredText(reply, "ciphertext"));
  // The context must repeat the values used when sealing. An epoch committed from 4 was sealed as
  // 5, and the status now says 5, so the epoch is used here without adding one.
  const encryption::SpaceKeyEnvelopeContext context(familyId, epoch, identity.deviceKeyId,
                                                    encryption::SpaceKeyRecipientKind::DEVICE);
  platform::Bytes key = envelopes_.open(ciphertext, context, seed);
  // Opening the envelope is the whole test; the key is not handed out.
  crypto_->wipe(key);
  return true;
}

// The space ids come from the kept identity and the list store, so this must run while those still
// know the account. Without an identity, the listed families are still covered.
void SpaceKeysRepo::forget(const std::string& accountId) {
  const std::optional<LocalSetupIdentity> identity = identities_->keptIdentity(accountId);
  std::vector<std::string> spaces;
  if (identity) {
    spaces.push_back(identity->personalSpaceId);
    if (identity->proposedFamilyId) spaces.push_back(*identity->proposedFamilyId);
  }
  for (const ListBytes& family : lists_->store()->families(accountId)) {
    spaces.push_back(model::uuidFromBytes(family.view()));
  }
  for (const std::string& space : spaces) storage_->deleteItem(epochKey(accountId, space));
}

}  // namespace vorla::family
