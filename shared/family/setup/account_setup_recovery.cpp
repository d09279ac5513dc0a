// PIN recovery on a new device: the candidate device registered, the recovery material fetched,
// and, once the PIN opened the blob, the recovery request built, kept, sent and settled.
#include <utility>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "shared/family/family_history_recovery.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/family/setup/setup_values.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using platform::Bytes;
using platform::OrderedJson;
using setup_values::memberText;
using setup_values::requiredText;

namespace {

// The member when it is a JSON string equal to `expected`.
bool textEquals(const OrderedJson& object, const char* key, const std::string& expected) {
  // An absent member or one of another type gives false instead of throwing. The type test has to
  // stay ahead of get_ref, which requires a string.
  const auto found = object.find(key);
  return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

// Used for replies and stored state that must agree with this device. A failed check throws, so
// the steps after it do not run.
void checkThat(bool condition) {
  if (!condition) throw platform::IllegalStateError();
}

// An integer member, else "Check failed.".
std::int64_t checkedInteger(const OrderedJson& object, const char* key) {
  // The presence and type tests run before the read. A number written as text, such as "3", is
  // refused rather than converted.
  const auto found = object.find(key);
  checkThat(found != object.end() && found->is_number_integer());
  return found->get<std::int64_t>();
}

}  // namespace

// The identity is stored twice under one lock: first inside requestDevice, then again here once
// the server's reply has supplied the recovery public key and proof envelope. completePinRecovery
// later reads that stored identity back and compares it with the material returned here.
std::shared_ptr<const PinRecoveryMaterial> AccountSetupRepo::beginPinRecovery(const std::string& accountId) {
  return exclusive([&] {
    const OrderedJson status = load_->accountStatus(accountId);
    OrderedJson description = OrderedJson::object();
    description["account_id"] = accountId;
    description["recovery_key_id"] = requiredText(status, "recovery_key_id");
    // These two values are known only from the PIN_MATERIAL reply, so they start blank and are
    // filled in before the second write.
    description["recovery_public_key"] = "";
    description["proof_envelope"] = "";
    LocalSetupIdentity identity = requestDevice(accountId, status, description);

    const OrderedJson reply = backend_->call(accountId, FamilySetupOperation::PIN_MATERIAL);
    platform::json_detail::requireObject(reply);
    std::shared_ptr<const PinRecoveryMaterial> material = PinRecoveryMaterial::parse(reply);
    // All four values must match before anything from the reply is copied into the identity. On a
    // mismatch the exception leaves the stored identity as requestDevice wrote it.
    checkThat(material->accountId == accountId && material->deviceKeyId == identity.deviceKeyId &&
              material->devicePublicKey == identity.devicePublicKey &&
              material->recoveryKeyId == identity.recoveryKeyId);
    identity.recoveryPublicKey = platform::toHex(material->recoveryPublicKey);
    identity.proofEnvelope = platform::toHex(material->proofEnvelope);
    identities_->writeIdentity(accountId, identity);
    // Wiping comes after writeIdentity because the write still needs the seed. The returned
    // material does not contain it.
    platform::wipe(identity.deviceSeed);
    return material;
  });
}

FamilySetupSnapshot AccountSetupRepo::completePinRecovery(const PinRecoveryMaterial& material,
                                                          const std::string& accountId,
                                                          const encryption::PinKeys& keys, const Bytes& share,
                                                          const std::optional<FamilyRunnerIdentity>& runner) {
  return exclusive([&] { return completeHeld(material, accountId, keys, share, runner); });
}

// The PIN secrets open the blob and give the recovery seed, which everything after depends on:
// building the request, preparing the history, opening the proof token and restoring the history.
// The order lets an interrupted run be repeated: the request is stored before it is sent, and
// deleted only after the server's reply has been checked and the new guard material stored.
FamilySetupSnapshot AccountSetupRepo::completeHeld(const PinRecoveryMaterial& material, const std::string& accountId,
                                                   const encryption::PinKeys& keys, const Bytes& share,
                                                   const std::optional<FamilyRunnerIdentity>& runner) {
  if (!material.registrationId) throw platform::IllegalArgumentError("Required value was null.");
  const std::string& registrationId = *material.registrationId;
  std::optional<LocalSetupIdentity> kept = identities_->readIdentity(accountId);
  if (!kept) throw platform::IllegalArgumentError("Required value was null.");
  const LocalSetupIdentity& identity = *kept;
  // The stored identity may have been replaced since the material was fetched. With another device
  // key or recovery key, the request would describe a different device from the one the material
  // was issued for.
  checkThat(identity.deviceKeyId == material.deviceKeyId && identity.recoveryKeyId == material.recoveryKeyId);
  if (!material.blob) throw platform::IllegalArgumentError("Required value was null.");

  encryption::PinBlobSecrets secrets{keys, share};
  SecretWipe wipes(*crypto_);
  wipes.hold(secrets.keys);
  wipes.hold(secrets.share);
  const encryption::PinBlobBinding binding{registrationId, accountId, material.recoveryKeyId};
  // This reference points to the value held by wipes and is used until the explicit wipe near the
  // end. A new step that needs the seed must go before that wipe.
  Bytes& recoverySeed =
      wipes.keep(pinRecovery_.openBlob(*material.blob, binding, secrets, material.recoveryPublicKey));

  const encryption::RecoveryIdentityContext context(accountId, material.recoveryKeyId);
  const std::string storageKey = recoveryRequestKey(accountId);
  OrderedJson request;
  // Filled at once when a new request is built. It stays empty when a saved request is reused, and
  // the callback given to prepare then makes the permit only if asked.
  std::optional<SealPermit> devicePermit;
  if (std::optional<OrderedJson> saved = savedRecoveryRequest(storageKey, registrationId, identity)) {
    request = std::move(*saved);
  } else {
    RecoveryAdd add = recoveryAdd(context, material, identity, recoverySeed, runner);
    request = requestFor(context, material, identity, recoverySeed, add);
    devicePermit = std::move(add.permit);
    // Stored before the call, so a run that ends after sending finds the same request again, with
    // the same random operation id and signed body. The stored form keeps device_key_id for the
    // matching in savedRecoveryRequest and holds no proof token.
    storage_->storeString(storageKey, json_->encode(request));
  }
  // The family's history sealed to this device before the server adds it, and kept: should
  // this run end before the delivery, a later start delivers it with no seed kept anywhere.
  FamilyHistoryRecovery history(backend_, storage_, crypto_);
  // The callback keeps the permit it makes, so asking twice does not run recoveryAdd twice.
  history.prepare(accountId, identity.deviceKeyId, identity.recoveryKeyId, recoverySeed, [&] {
    if (!devicePermit) devicePermit = recoveryAdd(context, material, identity, recoverySeed, runner).permit;
    return *devicePermit;
  });

  {
    Bytes& token = wipes.keep(recoveryProofs_.open(material.proofEnvelope, context, recoverySeed));
    // The token goes into a copy, so the stored request stays free of it. device_key_id is removed
    // because it serves only the local match.
    OrderedJson sent = request;
    sent.erase("device_key_id");
    // The token is sent as a backslash, an x and hex digits: the bytes 01 02 become \x0102.
    sent["p_proof_token"] = "\\x" + platform::toHex(token);
    crypto_->wipe(token);
    OrderedJson reply;
    try {
      // The hex text of the token is a second copy of the secret, apart from the wiped bytes, so
      // it is cleared both when the call throws and when it returns.
      reply = backend_->call(accountId, FamilySetupOperation::LIST_PIN_RECOVERY_COMPLETE, sent);
    } catch (...) {
      platform::wipe(sent["p_proof_token"].get_ref<std::string&>());
      throw;
    }
    platform::wipe(sent["p_proof_token"].get_ref<std::string&>());
    platform::json_detail::requireObject(reply);
    // The reply must name this registration and this device before the guard is stored. If it does
    // not, the saved request is still there for another attempt.
    checkThat(textEquals(reply, "registration_id", registrationId) &&
              textEquals(reply, "device_key_id", identity.deviceKeyId));
  }
  encryption::PinGuardMaterial guard(registrationId, secrets.keys.check, secrets.share);
  std::string encoded;
  try {
    encoded = pinRecovery_.encodeGuardMaterial(guard);
  } catch (...) {
    guard.wipe(*crypto_);
    throw;
  }
  guard.wipe(*crypto_);
  try {
    // This has to succeed before the saved request is deleted. If storing fails, the encoded text
    // is wiped, the exception goes on and the request remains.
    storage_->storeString(std::string(kPinPrefix) + accountId, encoded);
  } catch (...) {
    platform::wipe(encoded);
    throw;
  }
  platform::wipe(encoded);
  storage_->deleteItem(storageKey);

  // With a reused request, recoveryAdd may not have run, so the runner is tested here before it is
  // dereferenced.
  if (!runner) throw platform::IllegalStateError("Runner identity changed");
  setupLists_.adoptAfterRecovery(accountId, material, *runner);
  // A new permit is obtained after the list is adopted. The earlier devicePermit was checked
  // against the view that came with the device add.
  const SealPermit permit = setupLists_.selfPermit(accountId, identity.deviceKeyId, identity.devicePublicKey);
  history.restore(accountId, identity.deviceKeyId, identity.recoveryKeyId, recoverySeed, permit);
  history.settle(accountId);
  crypto_->wipe(recoverySeed);
  // identity refers to *kept, so the device seed is cleared only after the last step that uses
  // identity.
  platform::wipe(kept->deviceSeed);
  // The identity lock is already held here, so loadHeld is called rather than load, which takes
  // the lock itself.
  return load_->loadHeld(accountId);
}

std::optional<OrderedJson> AccountSetupRepo::savedRecoveryRequest(const std::string& storageKey,
                                                                  const std::string& registrationId,
                                                                  const LocalSetupIdentity& identity) {
  if (std::optional<std::string> text = storage_->retrieveString(storageKey)) {
    OrderedJson saved = json_->decodeOrdered(*text);
    platform::json_detail::requireObject(saved);
    // Both ids must match because the kept body adds one particular device under one registration.
    // If registration A was saved and the material now names B, the saved request is dropped and a
    // new one is built.
    if (textEquals(saved, "p_registration_id", registrationId) &&
        textEquals(saved, "device_key_id", identity.deviceKeyId) && saved.contains("p_body")) {
      return saved;
    }
  }
  // Reached when nothing was kept as well as when the kept request did not match.
  storage_->deleteItem(storageKey);
  return std::nullopt;
}

// The device add is made while withSeed lends the device seed, and the permit is made afterwards
// without it. Both are returned together because the permit is tied to the version in this add.
AccountSetupRepo::RecoveryAdd AccountSetupRepo::recoveryAdd(const encryption::RecoveryIdentityContext& context,
                                                            const PinRecoveryMaterial& material,
                                                            const LocalSetupIdentity& identity,
                                                            const Bytes& recoverySeed,
                                                            const std::optional<FamilyRunnerIdentity>& runner) {
  RecoveryDeviceAdd added = identities_->withSeed(identity, [&](const Bytes& seed) {
    if (!runner) throw platform::IllegalStateError("Runner identity changed");
    FamilyDeviceIdentity device{context.accountId(), identity.personalSpaceId, identity.deviceKeyId, seed};
    // Declared after device, so it is destroyed first, while device still exists.
    const SeedWipe wipe(device);
    return setupLists_.recoveryDeviceAdd(device, identity.devicePublicKey, material, *runner, recoverySeed);
  });
  // The permit reads the version and view of added, so it must be built before added is moved into
  // the result.
  SealPermit permit =
      SealPermit::check(seal_target::Self{SetupLists::selfRecipient(identity.deviceKeyId, identity.devicePublicKey),
                                          added.version},
                        added.view, std::nullopt, *setupLists_.lists());
  return RecoveryAdd{std::move(added), std::move(permit)};
}

// Gives the same request as the new-request branch of completeHeld but drops the permit.
// completeHeld calls the two steps separately because it still needs the permit for the family
// history.
OrderedJson AccountSetupRepo::newRecoveryRequest(const encryption::RecoveryIdentityContext& context,
                                                 const PinRecoveryMaterial& material,
                                                 const LocalSetupIdentity& identity, const Bytes& recoverySeed,
                                                 const std::optional<FamilyRunnerIdentity>& runner) {
  return requestFor(context, material, identity, recoverySeed, recoveryAdd(context, material, identity, recoverySeed, runner));
}

OrderedJson AccountSetupRepo::requestFor(const encryption::RecoveryIdentityContext& context,
                                         const PinRecoveryMaterial& material, const LocalSetupIdentity& identity,
                                         const Bytes& recoverySeed, const RecoveryAdd& add) {
  const RecoveryDeviceAdd& added = add.added;
  // The history part comes first and creates the object; the proof, registration and signed list
  // version are then added to it. The same permit seals every epoch key to the device that this
  // version adds.
  OrderedJson request = prepareRecoveryHistory(context.accountId(), identity, recoverySeed, add.permit);
  // This makes the next proof from the same recovery seed. It is separate from the token in
  // material.proofEnvelope, which completeHeld opens just before sending.
  const encryption::RecoveryIdentityRegistration proof = recoveryProofs_.create(context, recoverySeed);
  if (!material.registrationId) throw platform::IllegalArgumentError("Required value was null.");
  request["p_registration_id"] = *material.registrationId;
  request["p_next_proof_envelope"] = byteParameter(proof.proofEnvelope);
  request["p_next_proof_hash"] = byteParameter(proof.proofHash);
  request["device_key_id"] = identity.deviceKeyId;
  request["p_body"] = byteParameter(added.version.body.view());
  request["p_signature"] = byteParameter(added.version.signature.view());
  return request;
}

// Reads the envelopes page by page, with after as the last epoch handled. If the epoch is 3 and
// the first page holds 1 and 2, the next call asks for those after 2, gets 3 and ends the loop.
// With epoch 0, an empty first page is accepted and the result is an empty array.
OrderedJson AccountSetupRepo::prepareRecoveryHistory(const std::string& accountId, const LocalSetupIdentity& identity,
                                                     const Bytes& recoverySeed, const SealPermit& permit) {
  OrderedJson envelopes = OrderedJson::array();
  std::int64_t after = 0;
  std::optional<std::int64_t> revision;
  std::optional<std::int64_t> epoch;
  do {
    const OrderedJson page =
        backend_->call(accountId, FamilySetupOperation::RECOVERY_MATERIAL, OrderedJson{{"p_after_epoch", after}});
    checkThat(page.is_object() && textEquals(page, "space_id", identity.personalSpaceId) &&
              textEquals(page, "recovery_key_id", identity.recoveryKeyId) &&
              textEquals(page, "device_key_id", identity.deviceKeyId) &&
              textEquals(page, "device_public_key", identity.devicePublicKey));
    const std::int64_t pageRevision = checkedInteger(page, "authority_revision");
    const std::int64_t pageEpoch = checkedInteger(page, "epoch");
    // Pages read at different revisions or epochs cannot be combined, so a change between two
    // calls stops the recovery. It also keeps p_expected_revision true for the whole history.
    checkThat(!revision || (*revision == pageRevision && *epoch == pageEpoch));
    checkThat(pageEpoch >= 0 && pageEpoch <= kMaxRecoveryEpoch);
    revision = pageRevision;
    epoch = pageEpoch;

    const auto listed = page.find("envelopes");
    checkThat(listed != page.end() && listed->is_array());
    // An empty page is accepted only when nothing is left to read. Otherwise after would not move
    // and the loop would repeat the same call.
    checkThat(!listed->empty() || after == *epoch);
    for (const OrderedJson& envelope : *listed) {
      checkThat(envelope.is_object());
      const std::int64_t at = checkedInteger(envelope, "epoch");
      // Epochs must follow one another without gaps or repeats, across pages too: after 2 only 3
      // is accepted, and nothing above the announced epoch.
      checkThat(at == after + 1 && at <= *epoch);
      const std::optional<std::string> ciphertext = memberText(envelope, "ciphertext");
      checkThat(ciphertext.has_value());
      const encryption::SpaceKeyEnvelopeContext fromRecovery(identity.personalSpaceId, at, identity.recoveryKeyId,
                                                             encryption::SpaceKeyRecipientKind::RECOVERY);
      // Space and epoch are the same as in the context used for opening; only the recipient
      // changes, from the recovery key to this device.
      const encryption::SpaceKeyEnvelopeContext toDevice(identity.personalSpaceId, at, identity.deviceKeyId,
                                                         encryption::SpaceKeyRecipientKind::DEVICE);
      // Declared inside the loop, so its lifetime ends with each envelope instead of gathering the
      // keys of all epochs.
      SecretWipe wipes(*crypto_);
      const Bytes& key = wipes.keep(envelopes_.open(platform::fromHex(*ciphertext), fromRecovery, recoverySeed));
      const Bytes sealed = permit.seal(envelopes_, toDevice, key);
      // The history envelopes travel as plain hex text, unlike the byte parameters.
      envelopes.push_back(OrderedJson{{"epoch", at}, {"ciphertext", platform::toHex(sealed)}});
      after = at;
    }
  } while (after < *epoch);

  OrderedJson history = OrderedJson::object();
  history["p_operation_id"] = model::randomUuid(model::defaultRandomSource());
  history["p_recovery_key_id"] = identity.recoveryKeyId;
  // The loop body runs at least once, so revision has a value here.
  history["p_expected_revision"] = *revision;
  history["p_history_envelopes"] = std::move(envelopes);
  return history;
}

}  // namespace vorla::family
