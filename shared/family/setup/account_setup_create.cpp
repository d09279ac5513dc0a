// Creating an account on this device with a PIN, and making this device a candidate device
// of an existing account.
#include <utility>
#include <vector>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/family/pin/pin_registration_mint.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/family/setup/setup_values.hpp"
#include "shared/model/pin_policy.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using platform::Bytes;
using platform::OrderedJson;

namespace setup_values {

// Missing and null both read as absent, while a container or a non-object parent throws. Other
// primitives come back as JSON text, so 12 gives "12".
std::optional<std::string> memberText(const OrderedJson& object, std::string_view key) {
  if (!object.is_object()) {
    throw platform::IllegalArgumentError("Element " + std::string(object.type_name()) + " is not a JSON object");
  }
  const auto found = object.find(std::string(key));
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (found->is_object() || found->is_array()) {
    throw platform::IllegalArgumentError("Element " + std::string(key) + " is not a JSON primitive");
  }
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

// For members the caller cannot go on without: an explicit null fails just like a missing key.
std::string requiredText(const OrderedJson& object, std::string_view key) {
  std::optional<std::string> text = memberText(object, key);
  if (!text) throw platform::IllegalArgumentError("Required value was null.");
  return std::move(*text);
}

}  // namespace setup_values

using setup_values::memberText;
using setup_values::requiredText;

FamilySetupSnapshot AccountSetupRepo::createWithPin(const std::string& accountId, const std::string& pin,
                                                    const StageCallback& onStage) {
  return exclusive([&] { return createHeld(accountId, pin, onStage); });
}

FamilySetupSnapshot AccountSetupRepo::createHeld(const std::string& accountId, const std::string& pin,
                                                 const StageCallback& onStage) {
  // A PIN the policy refuses ends the call before any key is made or anything is stored.
  if (!model::PinPolicy::isAllowedNew(pin)) throw platform::IllegalArgumentError();
  identities_->requireAccount(accountId);
  crypto_->initialize();
  const OrderedJson status = load_->accountStatus(accountId);
  // A missing or non-boolean member is a failure, not a false, so an unclear status cannot start a
  // creation over an existing account.
  const OrderedJson* initialized = platform::json_detail::findMember(status, "initialized");
  if (initialized == nullptr) {
    throw platform::JsonError(platform::JsonErrorKind::MissingKey, "Missing key \"initialized\"", "initialized",
                              "/initialized");
  }
  if (!initialized->is_boolean()) {
    throw platform::JsonError(platform::JsonErrorKind::WrongType, "Element initialized is not a JSON boolean",
                              "initialized", "/initialized");
  }
  if (initialized->get<bool>()) throw platform::IllegalStateError();
  const std::optional<LocalSetupIdentity> kept = identities_->readIdentity(accountId);
  // A confirmed identity belongs to a creation or device request already under way, and a new one
  // would overwrite its keys. An unconfirmed identity is simply replaced.
  if (kept && kept->confirmed) throw platform::IllegalStateError("Confirmed setup must be resumed");

  PinRegistrationMint mint(*crypto_, pinRecovery_, pin, accountId, true);
  // These are references into mint, so mint has to outlive their last use below.
  const Bytes& recoverySeed = mint.recoverySeed();
  const Bytes& deviceSeed = mint.deviceSeed();
  const std::string& registrationId = mint.registrationId();
  const std::string& recoveryKeyId = mint.recoveryKeyId();
  const encryption::RecoveryIdentityContext context(accountId, recoveryKeyId);

  encryption::CryptoKeyPair box = crypto_->seedKeypair(deviceSeed);
  // The public half is all that is needed from here on; the secret half goes to mint.
  mint.keep(std::move(box.secretKey));
  const std::string deviceKeyId = model::randomUuid(model::defaultRandomSource());
  const std::string personalSpaceId = model::randomUuid(model::defaultRandomSource());
  const encryption::RecoveryIdentityRegistration registration = recoveryProofs_.create(context, recoverySeed);

  {
    // The block limits how long this extra copy of the seed and the opened recovery key exist. The
    // wipe is declared after the device, so it is destroyed first, while the device it refers to
    // is still alive.
    FamilyDeviceIdentity device{accountId, personalSpaceId, deviceKeyId, deviceSeed};
    const SeedWipe deviceWipe(device);
    const OpenRecoveryKey recovery(recoveryKeyId, platform::SecretBytes(Bytes(recoverySeed)), registration.publicKey);
    // Stored before the identity on purpose of order: if the creation stops in between, the next
    // load finds a pending list without an identity, treats it as dead and discards it. An
    // identity without a genesis could not be resumed.
    setupLists_.accountGenesis(device, box.publicKey, recovery, 1, SetupLists::ACCOUNT_GENESIS);
  }

  // Needs the recovery public key, so it follows the registration.
  const PinRegistrationMint::Sealed sealed = mint.seal(registration.publicKey);
  const Bytes& blob = sealed.blob;
  const Bytes& commitment = sealed.commitment;
  if (onStage) onStage(PinSaveStage::SAVING);

  // The encoded text is what is kept; the guard's own copies go now.
  std::string material = mint.guardMaterial();

  // The seed is kept as base64, while the public keys, proofs, PIN blob and commitment are kept as
  // hex.
  LocalSetupIdentity identity;
  identity.deviceSeed = platform::toBase64(deviceSeed);
  identity.deviceKeyId = deviceKeyId;
  identity.devicePublicKey = platform::toHex(box.publicKey);
  identity.personalSpaceId = personalSpaceId;
  identity.recoveryKeyId = recoveryKeyId;
  identity.recoveryPublicKey = platform::toHex(registration.publicKey);
  identity.proofEnvelope = platform::toHex(registration.proofEnvelope);
  identity.proofHash = platform::toHex(registration.proofHash);
  // Together with the registration id and the pending material below, this flag is what lets a
  // later load resume the creation.
  identity.confirmed = true;
  identity.pinRegistrationId = registrationId;
  identity.pinBlob = platform::toHex(blob);
  identity.pinCommitment = platform::toHex(commitment);
  identity.pendingPinMaterial = std::move(material);
  // From this write on, a failure no longer loses the account: the next load finds the pieces and
  // repeats the bootstrap.
  identities_->writeIdentity(accountId, identity);
  platform::wipe(identity.deviceSeed);
  platform::wipe(*identity.pendingPinMaterial);
  // The registration with the server happens in here, through the same path that resumes an
  // interrupted creation. loadHeld is used because load would take the identity lock that this
  // call already runs under.
  return load_->loadHeld(accountId);
}

// Keeps one device key across repeated requests for the same session, and makes a new one when the
// kept identity no longer fits or its key has lapsed.
LocalSetupIdentity AccountSetupRepo::requestDevice(const std::string& accountId, const OrderedJson& status,
                                                   const OrderedJson& recovery) {
  const std::string sessionId = requiredText(status, "session_id");
  const std::string recoveryKeyId = requiredText(recovery, "recovery_key_id");
  const std::string personalSpaceId = requiredText(status, "personal_space_id");
  const std::optional<std::string> serverKey = memberText(status, "device_key_id");
  std::optional<platform::Instant> expiresAt;
  if (std::optional<std::string> expiry = memberText(status, "device_expires_at")) {
    expiresAt = platform::parseInstant(*expiry);
  }
  const std::optional<std::string> state = memberText(status, "device_state");
  // A pending key is stale from the very instant of its expiry: with expiry 10:00, a clock at
  // 10:00 already counts. Without an expiry a pending key does not go stale.
  const bool stale = state == "revoked" || (state == "pending" && expiresAt && clock_->now() >= *expiresAt);

  std::optional<LocalSetupIdentity> identity = identities_->readIdentity(accountId);
  // The server may show no key, this identity's key, or the key it is replacing. Say k1 expired
  // and k2 was made to replace it: if the request was lost, the server still shows k1, and k2 is
  // used again rather than a third key being made. Once k2 itself is stale, it is not reused.
  const bool reuse = identity && identity->sessionId == sessionId && identity->recoveryKeyId == recoveryKeyId &&
                     identity->personalSpaceId == personalSpaceId &&
                     (!serverKey || *serverKey == identity->deviceKeyId || serverKey == identity->replacesDeviceKeyId) &&
                     !(serverKey == identity->deviceKeyId && stale);
  if (!reuse) {
    identity = newDeviceIdentity(sessionId, personalSpaceId, recovery);
    // A key that is still live is not named for replacement, so the request below is then a plain
    // one.
    identity->replacesDeviceKeyId = stale ? serverKey : std::nullopt;
    // Written before the call, so a retry after a lost reply sends the same key.
    identities_->writeIdentity(accountId, *identity);
  }

  OrderedJson parameters = OrderedJson::object();
  // Follows the kept identity, not the current status: a repeated request stays a renewal even
  // after the server shows the new key.
  const bool renew = identity->replacesDeviceKeyId.has_value();
  if (renew) parameters["p_previous_key_id"] = *identity->replacesDeviceKeyId;
  parameters["p_key_id"] = identity->deviceKeyId;
  // The identity keeps bare hex; the prefix belongs to the parameter alone.
  parameters["p_public_key"] = "\\x" + identity->devicePublicKey;
  backend_->call(accountId, renew ? FamilySetupOperation::DEVICE_REQUEST_RENEW : FamilySetupOperation::DEVICE_REQUEST,
                 parameters);
  // The returned identity still carries the encoded device seed.
  return std::move(*identity);
}

LocalSetupIdentity AccountSetupRepo::newDeviceIdentity(const std::string& sessionId,
                                                       const std::string& personalSpaceId,
                                                       const OrderedJson& recovery) {
  crypto_->initialize();
  // Wipes what it keeps when the function is left, also by an exception.
  SecretWipe wipes(*crypto_);
  Bytes& seed = wipes.keep(crypto_->randomBytes(32));
  encryption::CryptoKeyPair box = crypto_->seedKeypair(seed);
  wipes.keep(std::move(box.secretKey));

  LocalSetupIdentity identity;
  identity.deviceSeed = platform::toBase64(seed);
  identity.deviceKeyId = model::randomUuid(model::defaultRandomSource());
  identity.devicePublicKey = platform::toHex(box.publicKey);
  // The encoded seed is a separate copy outside wipes, so a missing recovery member has to clear
  // it here before the failure goes on.
  try {
    identity.recoveryKeyId = requiredText(recovery, "recovery_key_id");
    identity.recoveryPublicKey = requiredText(recovery, "recovery_public_key");
    identity.proofEnvelope = requiredText(recovery, "proof_envelope");
  } catch (...) {
    platform::wipe(identity.deviceSeed);
    throw;
  }
  identity.personalSpaceId = personalSpaceId;
  identity.proofHash = "";
  // Confirmed, yet without PIN registration or pending material, so isResumableCreation does not
  // take this identity for an unfinished account creation.
  identity.confirmed = true;
  // requestDevice compares this on the next call; another session leads to a new key.
  identity.sessionId = sessionId;
  return identity;
}

}  // namespace vorla::family
