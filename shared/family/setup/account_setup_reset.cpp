// Starting the personal keys over from a device that waits for approval, creating a family,
// and withdrawing this device's pending approval.
#include <utility>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "shared/family/family_access.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/family/setup/setup_values.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/pin_policy.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

using platform::Bytes;
using platform::OrderedJson;
using setup_values::memberText;

namespace {

// A missing member or one that is not a string counts as a mismatch and throws nothing, so callers
// need only one test.
bool textEquals(const OrderedJson& object, const char* key, const std::string& expected) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

}  // namespace

PersonalResetPreview AccountSetupRepo::personalResetPreview(const std::string& accountId) {
  return exclusive([&] {
    identities_->requireAccount(accountId);
    const OrderedJson reply = backend_->call(accountId, FamilySetupOperation::PERSONAL_RESET_PREVIEW);
    const std::optional<PersonalResetFamilyMode> mode =
        personalResetFamilyModeOf(requireReplyString(reply, "family_mode"));
    if (!mode) throw platform::IllegalStateError(std::string(kUnexpectedFamilyAccessResponse));
    const std::optional<std::string> reason = optionalReplyString(reply, "reason");
    // The only reason understood is a stale session. Any other text fails the whole preview, so
    // sessionStale can be derived from the mere presence of a reason.
    if (reason && *reason != "session_stale") throw platform::IllegalStateError(std::string(kUnexpectedPinResponse));
    PersonalResetPreview preview;
    preview.familyMode = *mode;
    preview.allowed = requireReplyBoolean(reply, "allowed");
    preview.sessionStale = reason.has_value();
    preview.otherDeviceSignedIn = requireReplyBoolean(reply, "other_device_signed_in");
    return preview;
  });
}

FamilySetupSnapshot AccountSetupRepo::personalReset(const std::string& accountId, const std::string& pin,
                                                    const StageCallback& onStage) {
  return exclusive([&] { return resetHeld(accountId, pin, onStage); });
}

// Runs inside the exclusive section taken by personalReset, as the other calls ending in Held do
// here. The order is: mint and seal the new PIN registration, store it as pending, sign a new
// account genesis, call the server, then adopt that genesis locally.
FamilySetupSnapshot AccountSetupRepo::resetHeld(const std::string& accountId, const std::string& pin,
                                                const StageCallback& onStage) {
  // A PIN that the policy refuses ends the call before any status is read or any key is made.
  if (!model::PinPolicy::isAllowedNew(pin)) throw platform::IllegalArgumentError();
  accountStatus_->forget(accountId);
  const OrderedJson status = load_->accountStatus(accountId);
  std::optional<LocalSetupIdentity> kept = identities_->readIdentity(accountId);
  if (!kept) throw platform::IllegalArgumentError("Required value was null.");
  const LocalSetupIdentity& identity = *kept;
  const std::optional<std::string> state = memberText(status, "device_state");
  const bool ownKey = memberText(status, "device_key_id") == identity.deviceKeyId;
  // An active device with this key has nothing left to reset, for example when an earlier attempt
  // succeeded but its answer was lost. The call then just loads the account, and the PIN passed in
  // is not used.
  if (state == "active" && ownKey) return load_->loadHeld(accountId);
  // Only a device still waiting under its own key may go on. A missing state, another state or
  // another device's key id ends here, before anything is written.
  if (!(state == "pending" && ownKey)) throw platform::IllegalStateError();

  // This copy has no leftovers of an earlier attempt. It is the base of the pending identity and
  // also what is written back if the server refuses.
  LocalSetupIdentity fresh = identity;
  fresh.pendingPinMaterial.reset();
  fresh.pendingReset.reset();

  crypto_->initialize();
  PinRegistrationMint mint(*crypto_, pinRecovery_, pin, accountId);
  // These references point into the mint, so it has to outlive their last use in the request
  // parameters.
  const Bytes& recoverySeed = mint.recoverySeed();
  const std::string& registrationId = mint.registrationId();
  const std::string& recoveryKeyId = mint.recoveryKeyId();
  const encryption::RecoveryIdentityContext context(accountId, recoveryKeyId);

  const encryption::RecoveryIdentityRegistration registration = recoveryProofs_.create(context, recoverySeed);
  const PinRegistrationMint::Sealed sealed = mint.seal(registration.publicKey);
  const Bytes& blob = sealed.blob;
  const Bytes& commitment = sealed.commitment;
  if (onStage) onStage(PinSaveStage::SAVING);

  const PendingReset pendingReset{recoveryKeyId, platform::toHex(registration.publicKey),
                                  platform::toHex(registration.proofEnvelope), platform::toHex(registration.proofHash)};
  std::string material = mint.guardMaterial();
  LocalSetupIdentity pending = fresh;
  pending.pendingPinMaterial = std::move(material);
  pending.pendingReset = pendingReset;
  // Stored before the server is called: if the reset is accepted but the answer is lost, the PIN
  // material and recovery registration that belong to it are still on this device.
  identities_->writeIdentity(accountId, pending);
  // The written copy is no longer needed, so its secrets go now. The seed in kept is still needed
  // for signing, and the one in fresh for a possible write back.
  platform::wipe(*pending.pendingPinMaterial);
  platform::wipe(pending.deviceSeed);

  const SignedVersion genesis = identities_->withSeed(identity, [&](const Bytes& seed) {
    FamilyDeviceIdentity device{accountId, identity.personalSpaceId, identity.deviceKeyId, seed};
    const SeedWipe wipe(device);
    const Bytes devicePublicKey = platform::fromHex(identity.devicePublicKey);
    // The recovery key gets its own copy of the seed, because the mint keeps owning the original.
    const OpenRecoveryKey recovery(recoveryKeyId, platform::SecretBytes(Bytes(recoverySeed)), registration.publicKey);
    // The reset starts a new account list rather than extending the old one, so it takes the next
    // incarnation number for this account.
    const std::uint32_t incarnation = setupLists_.nextAccountIncarnation(accountId);
    return setupLists_.accountGenesis(device, devicePublicKey, recovery, incarnation, SetupLists::RESET_GENESIS);
  });

  OrderedJson parameters = OrderedJson::object();
  parameters["p_operation_id"] = model::randomUuid(model::defaultRandomSource());
  parameters["p_acknowledge_loss"] = true;
  parameters["p_recovery_key_id"] = recoveryKeyId;
  // The pending reset holds bare hex, so the prefix is added here: the bytes 01 20 are kept as
  // 0120 and sent as \x0120. The blob, commitment, body and signature are still raw bytes and go
  // through byteParameter instead.
  parameters["p_recovery_public_key"] = "\\x" + pendingReset.recoveryPublicKey;
  parameters["p_recovery_proof_envelope"] = "\\x" + pendingReset.proofEnvelope;
  parameters["p_recovery_proof_hash"] = "\\x" + pendingReset.proofHash;
  parameters["p_registration_id"] = registrationId;
  parameters["p_blob"] = byteParameter(blob);
  parameters["p_commitment"] = byteParameter(commitment);
  parameters["p_request_id"] = model::randomUuid(model::defaultRandomSource());
  parameters["p_body"] = byteParameter(genesis.body.view());
  parameters["p_signature"] = byteParameter(genesis.signature.view());
  OrderedJson reply;
  try {
    reply = backend_->call(accountId, FamilySetupOperation::LIST_PERSONAL_RESET, parameters);
  } catch (const model::AccountRpcException&) {
    // An AccountRpcException drops the pending material again. Other exceptions pass by this
    // handler and leave it stored, since the outcome on the server is then unknown.
    identities_->writeIdentity(accountId, fresh);
    throw;
  }
  platform::json_detail::requireObject(reply);
  // The reply must name both this device key and the registration just sent. On a mismatch the
  // genesis is not adopted and the pending identity stays stored.
  if (!textEquals(reply, "device_key_id", identity.deviceKeyId) ||
      !textEquals(reply, "registration_id", registrationId)) {
    throw platform::IllegalStateError();
  }
  setupLists_.lists()->adoptAccount(accountId, std::vector<SignedVersion>{genesis}, std::nullopt);
  platform::wipe(fresh.deviceSeed);
  platform::wipe(kept->deviceSeed);
  return load_->loadHeld(accountId);
}

FamilySetupSnapshot AccountSetupRepo::createFamily(const std::string& accountId) {
  return exclusive([&] {
    const FamilySetupSnapshot loaded = load_->loadHeld(accountId);
    if (loaded.availability != FamilySetupAvailability::READY) throw platform::IllegalStateError();
    // An account that already has a family gets it back unchanged, so calling again founds no
    // second one.
    if (loaded.familyId) return loaded;
    // Runs at most twice. The first pass uses the stored proposal A; if its list position is
    // taken, continue sets newId, the second pass stores a new id B, and a further refusal is
    // thrown to the caller.
    for (bool newId = false;; newId = true) {
      // Read anew on each pass, because the previous pass wiped the seed of its copy.
      std::optional<LocalSetupIdentity> identity = identities_->readIdentity(accountId);
      if (!identity) throw platform::IllegalArgumentError("Required value was null.");
      if (!identity->proposedFamilyId || newId) {
        identity->proposedFamilyId = model::randomUuid(model::defaultRandomSource());
        // The id is stored before it is used, so an attempt that breaks off later is repeated with
        // the same family id.
        identities_->writeIdentity(accountId, *identity);
      }
      const std::string familyId = *identity->proposedFamilyId;
      // A queued genesis of another family belongs to a proposal already spent: that family
      // exists, or existed and ended, and its genesis can found no new one.
      const std::shared_ptr<RecipientListStore> store = setupLists_.lists()->store();
      const ListBytes proposed(model::uuidToBytes(familyId));
      for (const PendingListOperation& queued : store->pending(accountId)) {
        if (queued.op == SetupLists::FAMILY_GENESIS && queued.listId != proposed) {
          store->removePending(accountId, queued.version);
        }
      }
      const SignedVersion genesis = identities_->withSeed(*identity, [&](const Bytes& seed) {
        return setupLists_.familyGenesis(accountId, familyId, identity->deviceKeyId, seed);
      });
      platform::wipe(identity->deviceSeed);
      OrderedJson parameters = OrderedJson::object();
      parameters["p_family_id"] = familyId;
      parameters["p_body"] = byteParameter(genesis.body.view());
      parameters["p_signature"] = byteParameter(genesis.signature.view());
      try {
        backend_->call(accountId, FamilySetupOperation::LIST_FAMILY_CREATE, parameters);
      } catch (const model::AccountRpcException& refused) {
        // The account is in no family, yet its proposed id is a family's: one founded under it
        // that has since ended (the proposal outlived it), whose list keeps the id for good. A
        // new family takes a new id, once.
        if (newId || refused.reason() != "list_position_taken") throw;
        continue;
      }
      // Reached only once the server has accepted the genesis; a refused one is never adopted as
      // the family's list.
      setupLists_.adoptFamily(accountId, familyId, genesis);
      return load_->loadHeld(accountId);
    }
  });
}

void AccountSetupRepo::cancelApproval(const std::string& accountId) {
  exclusive([&] {
    std::optional<LocalSetupIdentity> identity = identities_->readIdentity(accountId);
    if (!identity) return;
    // Only the key id is needed from here on, so the seed is wiped before the status request,
    // which may fail.
    platform::wipe(identity->deviceSeed);
    const OrderedJson status = load_->accountStatus(accountId);
    // The request is withdrawn only while this very key is pending. If the device has been
    // approved in the meantime, or the status names another key, nothing is sent.
    if (memberText(status, "device_key_id") == identity->deviceKeyId &&
        memberText(status, "device_state") == "pending") {
      backend_->call(accountId, FamilySetupOperation::DEVICE_REQUEST_CANCEL,
                     OrderedJson{{"p_key_id", identity->deviceKeyId}});
    }
  });
}

}  // namespace vorla::family
