/*
 * Carries an account through the end of its setup. The bootstrap call joins the local identity
 * with the pending account genesis and sends both to the backend; once a status reports this
 * device as active, settling turns the identity's pending pin and recovery values into its current
 * ones. Separately, a one-slot holder passes a setup snapshot from one step to a later one, for a
 * single use, by the same account and within an age limit.
 */
#include "shared/family/setup/account_completion.hpp"

#include <chrono>
#include <utility>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"

namespace vorla::family {

namespace {

// A byte value as a procedure parameter: backslash, x, lower-case hex.
std::string wireBytes(const std::string& hex) { return "\\x" + hex; }
// Bytes 0A FF become the text \x0aff.
std::string wireBytes(const ListBytes& bytes) { return wireBytes(platform::toHex(bytes.view())); }

// Returns a reference into the optional, so the result is valid only while that optional lives and
// keeps its value.
const std::string& required(const std::optional<std::string>& value) {
  if (!value) throw platform::NullValueError();
  return *value;
}

// A text member of the status; a missing, null or non-text member never matches.
std::optional<std::string> statusText(const platform::OrderedJson& status, const char* key) {
  if (!status.is_object()) return std::nullopt;
  auto found = status.find(key);
  if (found == status.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

AccountCompletion::AccountCompletion(std::shared_ptr<IFamilySetupBackend> backend,
                                     std::shared_ptr<lumar::ISecureStorage> storage,
                                     std::shared_ptr<DeviceIdentityStore> identities, std::shared_ptr<SetupLists> lists)
    : backend_(std::move(backend)),
      storage_(std::move(storage)),
      identities_(std::move(identities)),
      lists_(std::move(lists)) {}

platform::OrderedJson AccountCompletion::bootstrapParameters(const LocalSetupIdentity& identity,
                                                             const SignedVersion& genesis) {
  if (!identity.pinRegistrationId) throw platform::IllegalStateError("a password account has no signed list");
  platform::OrderedJson parameters = platform::OrderedJson::object();
  parameters["p_space_id"] = identity.personalSpaceId;
  parameters["p_device_key_id"] = identity.deviceKeyId;
  parameters["p_device_public_key"] = wireBytes(identity.devicePublicKey);
  parameters["p_recovery_key_id"] = identity.recoveryKeyId;
  parameters["p_recovery_public_key"] = wireBytes(identity.recoveryPublicKey);
  parameters["p_recovery_proof_envelope"] = wireBytes(identity.proofEnvelope);
  parameters["p_recovery_proof_hash"] = wireBytes(identity.proofHash);
  parameters["p_registration_id"] = *identity.pinRegistrationId;
  parameters["p_blob"] = wireBytes(required(identity.pinBlob));
  parameters["p_commitment"] = wireBytes(required(identity.pinCommitment));
  parameters["p_body"] = wireBytes(genesis.body);
  parameters["p_signature"] = wireBytes(genesis.signature);
  return parameters;
}

void AccountCompletion::bootstrap(const std::string& accountId, const LocalSetupIdentity& identity) {
  // The genesis must already be pending for this account; without it the method throws before the
  // backend is called.
  const std::optional<SignedVersion> genesis = lists_->pending(accountId, SetupLists::ACCOUNT_GENESIS);
  if (!genesis) throw platform::IllegalStateError("account genesis missing");
  backend_->call(accountId, FamilySetupOperation::LIST_ACCOUNT_BOOTSTRAP, bootstrapParameters(identity, *genesis));
}

std::optional<LocalSetupIdentity> AccountCompletion::settleRegistration(
    const std::string& accountId, const std::optional<LocalSetupIdentity>& identity,
    const platform::OrderedJson& status) {
  if (!identity) return std::nullopt;
  if (!identity->pendingPinMaterial) return identity;
  // An absent member compares unequal, so an incomplete status leaves everything pending. The key
  // id must match too, because an active state reported for another device key says nothing about
  // this one.
  if (statusText(status, "device_state") != "active" || statusText(status, "device_key_id") != identity->deviceKeyId) {
    return identity;
  }
  // Stored before the identity drops its pending copy: if the identity write then fails, the
  // pending material is still there and a later call can repeat both steps.
  storage_->storeString(std::string(kPinPrefix) + accountId, *identity->pendingPinMaterial);
  LocalSetupIdentity settled = *identity;
  // A pending reset replaces all four recovery fields together, so key and proof stay a matching
  // set. They are copied before pendingReset is cleared below.
  if (settled.pendingReset) {
    settled.recoveryKeyId = settled.pendingReset->recoveryKeyId;
    settled.recoveryPublicKey = settled.pendingReset->recoveryPublicKey;
    settled.proofEnvelope = settled.pendingReset->proofEnvelope;
    settled.proofHash = settled.pendingReset->proofHash;
  }
  settled.pendingPinMaterial.reset();
  settled.pendingReset.reset();
  identities_->writeIdentity(accountId, settled);
  storage_->deleteItem(std::string(kPinRecoveryPrefix) + accountId);
  return settled;
}

AccountUnlockSnapshot::AccountUnlockSnapshot(Clock clock) : clock_(std::move(clock)) {
  // An empty clock falls back to wall time in milliseconds, the unit in which take measures age.
  if (!clock_) {
    clock_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
}

void AccountUnlockSnapshot::offer(const std::string& accountId, const FamilySetupSnapshot& snapshot) {
  // There is one slot for all accounts, so a new offer replaces whatever was held.
  held_.set(Held{accountId, snapshot, clock_()});
}

std::optional<FamilySetupSnapshot> AccountUnlockSnapshot::take(const std::string& accountId) {
  std::optional<Held> taken;
  // The swap that succeeds hands its value to this caller alone.
  for (;;) {
    taken = held_.asStateStream().value();
    if (held_.compareAndSet(taken, std::nullopt)) break;
  }
  // The slot is already empty here, so asking with the wrong account or too late also uses up the
  // snapshot.
  if (!taken || taken->accountId != accountId) return std::nullopt;
  const std::int64_t age = clock_() - taken->offeredAtMs;
  // Wall time can be set back: offered at 1,000 and taken at 900 gives an age of -100, which is
  // refused. An age equal to MAX_AGE_MS is still accepted.
  if (age < 0 || age > MAX_AGE_MS) return std::nullopt;
  return std::move(taken->snapshot);
}

}  // namespace vorla::family
