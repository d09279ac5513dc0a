/*
 * Turns a family's recovery envelopes into device envelopes in two steps joined by secure storage.
 * collect walks the server's pages from epoch 1 upwards through a RecoveryRun and stores the
 * resulting array under the progress key; deliver reads that array back, sends it and deletes it.
 * restore runs both at once, while prepare stops after collect and records a debt that restoreOwed
 * later pays through deliverStored. The array is built by position: index i holds epoch i + 1, so
 * its size is also the highest epoch sealed so far, and several checks and requests rest on that.
 */
#include "shared/family/family_history_recovery.hpp"

#include <utility>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/device/space_key_reads.hpp"
#include "shared/family/family_checks.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/lists/stored_values.hpp"

namespace vorla::family {

namespace {

using encryption::SpaceKeyEnvelopeContext;
using encryption::SpaceKeyRecipientKind;
using platform::OrderedJson;

// Upper bound for the epoch a page may report. A page that leaves the walk unfinished must still
// advance it by at least one epoch, so this also limits a walk to 4096 requests and the array to
// 4096 entries.
constexpr std::int64_t kMaxEpoch = 4096;

std::int64_t integer(const OrderedJson& object, std::string_view key) {
  return platform::readIntegerOnly<std::int64_t>(stored::member(object, key), key);
}

// One restore: the pages walked in order, the missing epochs sealed to this device.
struct RecoveryRun {
  std::string accountId;
  std::string familyId;
  std::string deviceKeyId;
  std::string recoveryKeyId;
  // Held by reference, like the permit, the backend and the crypto box, so a run must not outlive
  // the collect call that builds it.
  const platform::Bytes& recoverySeed;
  const SealPermit& permit;
  encryption::SpaceKeyEnvelopeCodec codec;
  IFamilySetupBackend& backend;
  SpaceKeyReads reads;
  encryption::ICryptoBox& crypto;
  // Whether this device's envelopes on the server are read and sent unchanged.
  bool readHeld = true;

  OrderedJson page(std::int64_t after) {
    OrderedJson parameters = OrderedJson::object();
    parameters["p_family_id"] = familyId;
    parameters["p_after_epoch"] = after;
    OrderedJson reply = backend.call(accountId, FamilySetupOperation::FAMILY_RECOVERY_MATERIAL, parameters);
    platform::json_detail::requireObject(reply);
    check(platform::readField<std::string>(reply, "space_id") == familyId);
    check(platform::readField<std::string>(reply, "recovery_key_id") == recoveryKeyId);
    return reply;
  }

  std::int64_t collectPage(const OrderedJson& envelopes, std::int64_t after, std::int64_t through,
                           OrderedJson& collected) {
    std::int64_t last = after;
    for (const auto& element : envelopes) {
      platform::json_detail::requireObject(element);
      const std::int64_t epoch = integer(element, "epoch");
      // Epochs must follow on without gap, repeat or overshoot, or the array's positions would
      // stop matching its epochs. With after 2 and through 4, a page of 3, 4 passes and the walk
      // goes on from 4, while a page starting at 4, or one holding 3, 4, 5, fails.
      check(epoch == last + 1 && epoch <= through);
      collect(element, epoch, collected);
      last = epoch;
    }
    return last;
  }

  // Opens the recovery copy even for an epoch already in the array, so a copy the seed cannot open
  // fails the run whatever the earlier progress. Sealing happens only past the array's end: with
  // two entries stored, epochs 1 and 2 are opened and wiped, and epoch 3 is sealed and becomes the
  // third entry.
  void collect(const OrderedJson& element, std::int64_t epoch, OrderedJson& collected) {
    const platform::Bytes sealed = platform::fromHex(platform::readField<std::string>(element, "ciphertext"));
    platform::Bytes key = codec.open(
        sealed, SpaceKeyEnvelopeContext(familyId, epoch, recoveryKeyId, SpaceKeyRecipientKind::RECOVERY), recoverySeed);
    try {
      if (static_cast<std::int64_t>(collected.size()) < epoch) {
        OrderedJson entry = OrderedJson::object();
        entry["epoch"] = epoch;
        entry["ciphertext"] = deviceCiphertext(epoch, key);
        collected.push_back(std::move(entry));
      }
    } catch (...) {
      crypto.wipe(key);
      throw;
    }
    crypto.wipe(key);
  }

  // Prefers the envelope the server already holds for this device to a new seal. Its family, epoch
  // and key id must match, otherwise a ciphertext belonging elsewhere would enter the array under
  // this epoch. A null answer, or readHeld switched off, leads to a fresh seal.
  std::string deviceCiphertext(std::int64_t epoch, const platform::Bytes& key) {
    const OrderedJson existing = readHeld ? reads.envelope(accountId, familyId, epoch) : OrderedJson(nullptr);
    if (!existing.is_null()) {
      check(platform::readField<std::string>(existing, "space_id") == familyId);
      check(integer(existing, "epoch") == epoch);
      check(platform::readField<std::string>(existing, "key_id") == deviceKeyId);
      return platform::readField<std::string>(existing, "ciphertext");
    }
    return platform::toHex(
        permit.seal(codec, SpaceKeyEnvelopeContext(familyId, epoch, deviceKeyId, SpaceKeyRecipientKind::DEVICE), key));
  }
};

}  // namespace

FamilyHistoryRecovery::FamilyHistoryRecovery(std::shared_ptr<IFamilySetupBackend> backend,
                                             std::shared_ptr<lumar::ISecureStorage> storage,
                                             std::shared_ptr<encryption::ICryptoBox> crypto)
    : backend_(std::move(backend)), storage_(std::move(storage)), crypto_(std::move(crypto)) {}

// The ids of the device and the recovery key are part of the key, so a set sealed to one device is
// not picked up for another. Changing the format would orphan sets already stored.
std::string FamilyHistoryRecovery::progressKey(const std::string& accountId, const std::string& familyId,
                                               const std::string& deviceKeyId, const std::string& recoveryKeyId) {
  return "family-recovery." + accountId + "." + familyId + "." + deviceKeyId + "." + recoveryKeyId;
}

std::string FamilyHistoryRecovery::owedKey(const std::string& accountId) { return "family-restore." + accountId; }

void FamilyHistoryRecovery::owe(const std::string& accountId, const std::string& deviceKeyId,
                                const std::string& recoveryKeyId) {
  OrderedJson owed = OrderedJson::object();
  owed["device_key_id"] = deviceKeyId;
  owed["recovery_key_id"] = recoveryKeyId;
  storage_->storeString(owedKey(accountId), owed.dump());
}

void FamilyHistoryRecovery::settle(const std::string& accountId) { storage_->deleteItem(owedKey(accountId)); }

bool FamilyHistoryRecovery::restoreOwed(const std::string& accountId, const std::string& deviceKeyId,
                                        const std::function<SealPermit()>& permitFor) {
  std::optional<std::string> text = storage_->retrieveString(owedKey(accountId));
  if (!text) return false;
  std::string recoveryKeyId;
  std::string owedDevice;
  platform::Bytes seed;
  bool seeded = false;
  try {
    // An entry of an earlier build holds the seed: read as a secret, its text quoted nowhere.
    const platform::SecretJson owed = platform::parseStrictSecret(*text);
    // The raw text may contain the seed, so it is wiped as soon as the parsed form exists. The
    // catch below wipes it too, for the case where parsing itself threw.
    platform::wipe(*text);
    const auto textOf = [&](const char* key) {
      const auto found = owed.find(key);
      if (found == owed.end() || !found->is_string()) {
        throw platform::JsonError(platform::JsonErrorKind::WrongType, std::string(key) + " is not a string");
      }
      return found->get_ref<const platform::SecretString&>();
    };
    if (!owed.is_object()) throw platform::JsonError(platform::JsonErrorKind::WrongType, "not an object");
    owedDevice = std::string(textOf("device_key_id"));
    recoveryKeyId = std::string(textOf("recovery_key_id"));
    if (owed.contains("recovery_seed")) {
      const platform::SecretString& hex = textOf("recovery_seed");
      std::optional<platform::Bytes> decoded = platform::tryFromHex(std::string_view(hex.data(), hex.size()));
      if (!decoded) throw platform::JsonError(platform::JsonErrorKind::WrongType, "recovery_seed is not hex");
      seed = std::move(*decoded);
      seeded = true;
    }
  } catch (...) {
    platform::wipe(*text);
    settle(accountId);
    throw;
  }
  // The debt's envelopes are sealed to owedDevice, so they are not delivered under another key id.
  // Just the debt is deleted; a set already stored stays under its own progress key.
  if (owedDevice != deviceKeyId) {
    crypto_->wipe(seed);
    settle(accountId);
    return false;
  }
  if (seeded) {
    // Sealed once with the seed, which then leaves the storage: only the sealed set waits.
    try {
      std::int64_t revision = 0;
      collect(accountId, deviceKeyId, recoveryKeyId, seed, permitFor, true, revision);
    } catch (...) {
      crypto_->wipe(seed);
      throw;
    }
    crypto_->wipe(seed);
    // The entry is rewritten without its seed only after collect has returned. In the reverse
    // order an interruption in between could leave neither the seed nor a finished set. As it
    // stands, the seed is still there after an interruption and the next call continues from
    // whatever collect stored.
    owe(accountId, deviceKeyId, recoveryKeyId);
  }
  // A throw here skips settle, so the debt survives for a later call.
  deliverStored(accountId, deviceKeyId, recoveryKeyId);
  settle(accountId);
  return true;
}

void FamilyHistoryRecovery::prepare(const std::string& accountId, const std::string& deviceKeyId,
                                    const std::string& recoveryKeyId, const platform::Bytes& recoverySeed,
                                    const std::function<SealPermit()>& permitFor) {
  std::int64_t revision = 0;
  // The set is stored before the debt is recorded. The revision is dropped, because deliverStored
  // reads the one current at delivery.
  if (collect(accountId, deviceKeyId, recoveryKeyId, recoverySeed, permitFor, false, revision)) {
    owe(accountId, deviceKeyId, recoveryKeyId);
  }
}

// Records no debt. If the delivery fails, the stored set stays and another restore with the same
// ids reuses its entries.
void FamilyHistoryRecovery::restore(const std::string& accountId, const std::string& deviceKeyId,
                                    const std::string& recoveryKeyId, const platform::Bytes& recoverySeed,
                                    const SealPermit& permit) {
  std::int64_t revision = 0;
  const std::optional<std::string> familyId =
      collect(accountId, deviceKeyId, recoveryKeyId, recoverySeed, [&] { return permit; }, true, revision);
  if (familyId) deliver(accountId, *familyId, deviceKeyId, recoveryKeyId, revision);
}

std::optional<std::string> FamilyHistoryRecovery::collect(const std::string& accountId, const std::string& deviceKeyId,
                                                          const std::string& recoveryKeyId,
                                                          const platform::Bytes& recoverySeed,
                                                          const std::function<SealPermit()>& permitFor,
                                                          bool readHeld, std::int64_t& revisionOut) {
  const OrderedJson status = FamilyStatusReads::over(backend_).status(accountId);
  if (status.is_null()) return std::nullopt;
  const std::string familyId = platform::primitiveContent(stored::member(status, "family_id"));
  const SealPermit permit = permitFor();

  const std::string key = progressKey(accountId, familyId, deviceKeyId, recoveryKeyId);
  OrderedJson collected = OrderedJson::array();
  if (auto text = storage_->retrieveString(key)) {
    collected = platform::parseStrict(*text);
    if (!collected.is_array()) platform::json_detail::wrongType({}, "an array", collected.type_name());
  }

  RecoveryRun run{accountId,    familyId, deviceKeyId, recoveryKeyId, recoverySeed, permit,
                  encryption::SpaceKeyEnvelopeCodec(crypto_), *backend_, SpaceKeyReads::over(backend_), *crypto_,
                  readHeld};
  std::int64_t after = 0;
  std::optional<std::int64_t> firstEpoch;
  std::optional<std::int64_t> revision;
  do {
    const OrderedJson page = run.page(after);
    const std::int64_t epoch = integer(page, "epoch");
    const std::int64_t pageRevision = integer(page, "authority_revision");
    check(epoch >= 0 && epoch <= kMaxEpoch);
    // Later pages must repeat the first page's epoch and revision. A change midway would mix two
    // states of the family, and the revision handed back for the delivery would not describe the
    // whole walk.
    if (firstEpoch) check(epoch == *firstEpoch && pageRevision == *revision);
    // The stored array may not reach past the family's epoch. Four entries against epoch 3 fail,
    // against epoch 4 leave nothing to seal, and against epoch 5 leave one.
    check(epoch >= static_cast<std::int64_t>(collected.size()));
    firstEpoch = epoch;
    revision = pageRevision;
    const OrderedJson& envelopes = stored::member(page, "envelopes");
    if (!envelopes.is_array()) platform::json_detail::wrongType({}, "an array", envelopes.type_name());
    // An empty page is accepted only when nothing is left to walk, as for a family at epoch 0.
    // Otherwise after would not move and the loop would keep requesting the same page.
    check(!envelopes.empty() || after == epoch);
    after = run.collectPage(envelopes, after, epoch, collected);
  } while (after < *firstEpoch);

  // Written once, after the whole walk. A failure on a later page leaves the previous progress as
  // it was, and the seals made in this run are lost.
  storage_->storeString(key, collected.dump());
  revisionOut = *revision;
  return familyId;
}

void FamilyHistoryRecovery::deliverStored(const std::string& accountId, const std::string& deviceKeyId,
                                          const std::string& recoveryKeyId) {
  // The family is looked up afresh and its id selects the stored set. With no family now, or no
  // set for it, the function returns quietly and restoreOwed still settles the debt.
  const OrderedJson status = FamilyStatusReads::over(backend_).status(accountId);
  if (status.is_null()) return;
  const std::string familyId = platform::primitiveContent(stored::member(status, "family_id"));
  const std::optional<std::string> text =
      storage_->retrieveString(progressKey(accountId, familyId, deviceKeyId, recoveryKeyId));
  if (!text) return;
  const OrderedJson collected = platform::parseStrict(*text);
  if (!collected.is_array()) platform::json_detail::wrongType({}, "an array", collected.type_name());
  // The revision the delivery is checked against, from the family's recovery material as it
  // stands now; its envelopes are not opened.
  OrderedJson parameters = OrderedJson::object();
  parameters["p_family_id"] = familyId;
  parameters["p_after_epoch"] = static_cast<std::int64_t>(collected.size());
  const OrderedJson page = backend_->call(accountId, FamilySetupOperation::FAMILY_RECOVERY_MATERIAL, parameters);
  platform::json_detail::requireObject(page);
  check(platform::readField<std::string>(page, "space_id") == familyId);
  check(platform::readField<std::string>(page, "recovery_key_id") == recoveryKeyId);
  // A server epoch above the set's size is accepted and the set goes out as it is. One below it
  // would mean the set claims epochs the family does not have.
  check(integer(page, "epoch") >= static_cast<std::int64_t>(collected.size()));
  deliver(accountId, familyId, deviceKeyId, recoveryKeyId, integer(page, "authority_revision"));
}

void FamilyHistoryRecovery::deliver(const std::string& accountId, const std::string& familyId,
                                    const std::string& deviceKeyId, const std::string& recoveryKeyId,
                                    std::int64_t revision) {
  const std::string key = progressKey(accountId, familyId, deviceKeyId, recoveryKeyId);
  const std::optional<std::string> text = storage_->retrieveString(key);
  if (!text) return;
  OrderedJson parameters = OrderedJson::object();
  parameters["p_family_id"] = familyId;
  parameters["p_recipient_key_id"] = deviceKeyId;
  parameters["p_expected_revision"] = revision;
  parameters["p_history_envelopes"] = platform::parseStrict(*text);
  backend_->call(accountId, FamilySetupOperation::FAMILY_DEVICE_DELIVER, parameters);
  // Reached only when the call did not throw. Deleting earlier would lose the set on a failed
  // delivery, and a debt that no longer holds a seed could not seal it again.
  storage_->deleteItem(key);
}

}  // namespace vorla::family
