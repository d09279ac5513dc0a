/*
 * Registers a recovery PIN for an account and later tries that PIN against the family's runner to
 * recover the account on a pending device. Registration reads the status, builds new keys and a
 * signed list version, re-seals the space keys for the recovery key, sends it all in one backend
 * call, then stores the guard material and tries to install it on the runner. An attempt derives
 * keys from the PIN and the recovery material, sends the check over a pending session, and
 * completes the recovery if the runner releases its share. The paths share the guard material in
 * storage, keyed by account, and wipe their secrets through scope guards.
 */
#include "shared/family/pin/pin_recovery_repo.hpp"

#include "platform/async/scope.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/family/family_checks.hpp"
#include "shared/family/identity/device_identity_store.hpp"
#include "shared/family/lists/list_flows.hpp"
#include "shared/family/pin/pin_registration_mint.hpp"
#include "shared/family/runner/runner_status_reads.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/lumar/log.hpp"
#include "shared/model/pin_policy.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using Json = platform::OrderedJson;
using encryption::ListBytes;
using platform::Bytes;

// Throws with the same type and text as the parsers, so callers see one failure for a malformed
// reply and for a reply that names the wrong ids.
[[noreturn]] void unexpectedResponse() { throw platform::IllegalStateError("Unexpected PIN response"); }

// The entry a failed check shows, its cause logged (the PIN and the keys are in no failure).
PinEntryState failedCheck(const char* what, const std::exception_ptr& failure) {
  // The std::get below relies on afterFailure yielding Unavailable; with another alternative it
  // would throw out of the handler that called this function, and no entry would be returned.
  const PinEntryState entry = PinEntryStates::afterFailure(failure);
  lumar::logWarning("PinRecoveryRepo", std::string(what) + " failed (" +
                                           platform::toText(std::get<pin_entry::Unavailable>(entry).reason) +
                                           "): " + PinEntryStates::describe(failure));
  return entry;
}

// Hex text with a leading backslash and x, as bytea parameters are written: the bytes 01 20 become
// \x0120.
std::string bytea(const Bytes& bytes) { return "\\x" + platform::toHex(bytes); }
std::string bytea(const ListBytes& bytes) { return "\\x" + platform::toHex(bytes.view()); }

// Compared separately in requireCanonical, so it is refused even though it has the shape of a
// well-formed id.
constexpr const char* kNilUuid = "00000000-0000-0000-0000-000000000000";

// Refuses any spelling that canonicalUuid would change. Account ids are appended to storage
// prefixes, so two spellings of one account would otherwise lead to two different stored items.
void requireCanonical(const std::string& accountId) {
  if (model::canonicalUuid(accountId) != accountId || accountId == kNilUuid) failedRequirement();
}

// A reply member that must be a string equal to `expected`.
bool textEquals(const Json& reply, const char* key, const std::string& expected) {
  // A missing key and a value of another type both count as not equal; the type is tested before
  // the get, so a wrong type gives false here and not a JSON type error.
  const auto found = reply.find(key);
  return found != reply.end() && found->is_string() && found->get<std::string>() == expected;
}

// Runs `last` on every way out of the enclosing block.
template <class F>
class Finally {
 public:
  // The callable usually captures locals by reference. Destruction runs in reverse order, so the
  // guard must be declared after whatever it touches.
  explicit Finally(F f) : f_(std::move(f)) {}
  // A destructor is noexcept by default and may run during unwinding, so the callable must not
  // throw: that would end the process.
  ~Finally() { f_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F f_;
};

// Forwards each call unchanged and adds no retries or error handling; those decisions stay in the
// repository, which sees the client's exceptions as they are thrown.
class GuardClient final : public IPinGuard {
 public:
  explicit GuardClient(std::shared_ptr<runner::RunnerGuardClient> client) : client_(std::move(client)) {}
  runner::PinInstallResult install(const runner::RunnerClientSession& session, const std::string& registrationId,
                                   const Bytes& check, const Bytes& share) override {
    return client_->install(session, registrationId, check, share);
  }
  runner::PinGuardStatus status(const runner::RunnerClientSession& session) override {
    return client_->status(session);
  }
  runner::PinAttemptReply attempt(const runner::PendingRunnerSession& session, const std::string& registrationId,
                                  const Bytes& check) override {
    return client_->attempt(session, registrationId, check);
  }
  runner::PinAttemptStatus attemptStatus(const runner::PendingRunnerSession& session,
                                         const std::string& registrationId) override {
    return client_->attemptStatus(session, registrationId);
  }

 private:
  std::shared_ptr<runner::RunnerGuardClient> client_;
};

// Joins two collaborators behind one interface: beginning and completing a recovery go to the
// setup repository, while the pending device's key comes from the identity store.
class SetupRecovery final : public IPinRecoverySetup {
 public:
  SetupRecovery(std::shared_ptr<AccountSetupRepo> setup, std::shared_ptr<DeviceIdentityStore> identities)
      : setup_(std::move(setup)), identities_(std::move(identities)) {}
  std::shared_ptr<const PinRecoveryMaterial> beginPinRecovery(const std::string& accountId) override {
    return setup_->beginPinRecovery(accountId);
  }
  void completePinRecovery(const PinRecoveryMaterial& material, const std::string& accountId,
                           const encryption::PinKeys& keys, const Bytes& share,
                           const std::optional<FamilyRunnerIdentity>& runner) override {
    setup_->completePinRecovery(material, accountId, keys, share, runner);
  }
  void withPendingDevice(const std::string& accountId, const PinRecoveryMaterial& material,
                         const PendingBlock& block) override {
    // The pending device is selected by the key id and public key in the material, so after a
    // renewal the fresh material has to be passed, not the earlier one.
    identities_->withPendingDeviceErased(accountId, material.deviceKeyId, material.devicePublicKey, block);
  }

 private:
  std::shared_ptr<AccountSetupRepo> setup_;
  std::shared_ptr<DeviceIdentityStore> identities_;
};

}  // namespace

// The adapter types are local to this source file, so these factories are how other code obtains
// them.
std::shared_ptr<IPinGuard> IPinGuard::over(std::shared_ptr<runner::RunnerGuardClient> client) {
  return std::make_shared<GuardClient>(std::move(client));
}

std::shared_ptr<IPinRecoverySetup> IPinRecoverySetup::over(std::shared_ptr<AccountSetupRepo> setup,
                                                           std::shared_ptr<DeviceIdentityStore> identities) {
  return std::make_shared<SetupRecovery>(std::move(setup), std::move(identities));
}

// Lives only for one attempt call. The dependencies and keys are references, the keys being owned
// and wiped by attempt; the registration id is a copy, because the material it came from is moved
// on and may be replaced.
struct PinRecoveryRepo::AttemptInputs {
  const PinRecoveryDependencies& dependencies;
  std::string accountId;
  std::string registrationId;
  const encryption::PinKeys& keys;
};

// Pairs a reply with the material that was used to get it. After a renewal that is not the
// material the caller passed in, and both the completion and the resulting entry must use the
// matching one.
struct PinRecoveryRepo::AttemptedPin {
  std::shared_ptr<const PinRecoveryMaterial> material;
  runner::PinAttemptReply reply;
};

// The collaborators are moved out of k, so the space key reads and the codecs are built from the
// members. This requires backend_ and crypto_ to be declared before them in the class, since
// members are initialised in declaration order.
PinRecoveryRepo::PinRecoveryRepo(Collaborators k)
    : backend_(std::move(k.backend)),
      devices_(std::move(k.devices)),
      storage_(std::move(k.storage)),
      crypto_(std::move(k.crypto)),
      sessions_(std::move(k.sessions)),
      guard_(std::move(k.guard)),
      currentAccount_(std::move(k.currentAccount)),
      recovery_(std::move(k.recovery)),
      lists_(std::move(k.lists)),
      spaceKeys_(SpaceKeyReads::over(backend_)),
      pinCodec_(crypto_),
      proofCodec_(crypto_),
      envelopeCodec_(crypto_) {
  // Supplies a real delay when the caller gave none, so attemptWithRetry can call pause without
  // testing it. Recovery itself is optional: without it, registration still works while attempt
  // and attemptStatus throw.
  if (recovery_ && !recovery_->pause) {
    recovery_->pause = [](std::int64_t ms) { platform::delay(std::chrono::milliseconds(ms)); };
  }
}

// ---- The account check and the status.

void PinRecoveryRepo::requireAccount(const std::string& accountId) {
  // The form is checked first, so a malformed id fails as a bad argument and not as a changed
  // account.
  requireCanonical(accountId);
  if (currentAccount_() != accountId) checkFailed();
}

PinRegistrationStatus PinRecoveryRepo::status(const std::string& accountId) {
  requireAccount(accountId);
  const Json reply = backend_->call(accountId, FamilySetupOperation::PIN_STATUS);
  if (!reply.is_object()) unexpectedResponse();
  PinRegistrationStatus status = PinRegistrationStatus::parse(reply);
  // Checked again because the account may have switched while the call was under way; a status for
  // the former account must not be returned.
  requireAccount(accountId);
  return status;
}

// ---- Registration.

PinRegistrationReceipt PinRecoveryRepo::registerPin(const std::string& accountId, const std::string& pin,
                                                    const StageCallback& onStage) {
  // One registration at a time per repository, the retry included, so two callers cannot
  // interleave their list versions and guard material.
  return registrationLock_.withLock([&] {
    // Outside the try, so a refused PIN fails at once and is not considered for a rebuild.
    if (!model::PinPolicy::isAllowedNew(pin)) failedRequirement();
    try {
      return registerOnce(accountId, pin, onStage);
    } catch (const model::AccountRpcException& e) {
      // Two cases earn a second pass: failures that PinFailures classes as rebuild, and a list
      // head that moved between reading the list and registering. Other failures go straight to
      // the caller.
      const bool rebuild = PinFailures::action(std::current_exception(), false) ==
                               PinFailureAction::REBUILD_AND_RETRY_ONCE ||
                           e.reason() == "list_head_changed";
      if (!rebuild) throw;
    }
    // The whole pass is repeated, with a new status, mint and signed version, because the first
    // ones were built on state that has since changed. A failure here is final.
    return registerOnce(accountId, pin, onStage);
  });
}

PinRegistrationReceipt PinRecoveryRepo::registerOnce(const std::string& accountId, const std::string& pin,
                                                     const StageCallback& onStage) {
  // Read before anything is built: its epochs decide how many keys are re-sealed, and its
  // revisions and registration id are sent back as the expected values.
  const PinRegistrationStatus status = this->status(accountId);
  crypto_->initialize();
  PinRegistrationMint mint(*crypto_, pinCodec_, pin, accountId);
  const Bytes& seed = mint.recoverySeed();
  const std::string& registrationId = mint.registrationId();
  const std::string& recoveryKeyId = mint.recoveryKeyId();
  if (onStage) onStage(PinSaveStage::SAVING);

  const Json reply = devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& device) {
    // The status was read before the device was obtained. If they name different personal spaces,
    // the device's envelopes would not belong to the space being registered.
    if (device.personalSpaceId != status.personalSpaceId) checkFailed();
    encryption::RecoveryIdentityRegistration identity =
        proofCodec_.create(encryption::RecoveryIdentityContext(accountId, recoveryKeyId), seed);
    const encryption::Recipient recipient{ListBytes(model::uuidToBytes(recoveryKeyId)),
                                          encryption::Recipient::RECOVERY, ListBytes(identity.publicKey)};
    ListFlows flows(lists_, crypto_);
    const auto [own, family] = flows.views(accountId);
    std::optional<RunnerEntry> runnerEntry;
    // The runner entry is taken only from a family view that is current; otherwise it stays empty,
    // and recoverySet and commitAccount both receive that same empty value.
    if (family && family->sync == ListSync::CURRENT && family->family) runnerEntry = family->family->state.runner;
    // Takes its own copy of the seed, which wipes itself, so the mint keeps its seed for the seal
    // step further down.
    const OpenRecoveryKey recovery(recoveryKeyId, platform::SecretBytes(Bytes(seed)), identity.publicKey);
    const SignedVersion version = flows.recoverySet(accountId, own, runnerEntry, device, recovery);
    // Checks the new recovery recipient against the signed version and the list views before any
    // space key is sealed to it; reseal then takes the public key from this permit.
    const SealPermit permit =
        SealPermit::check(seal_target::NewRecovery{recipient, version}, own, family, *lists_);
    Json personalHistory = reseal(device, status.personalSpaceId, status.personalEpoch, recoveryKeyId, permit);
    // Three outcomes: null without a family, an empty array for a family with no epoch, and
    // otherwise one entry per epoch.
    Json familyHistory = status.familyId ? Json::array() : Json(nullptr);
    if (status.familyId && status.familyEpoch) {
      familyHistory = reseal(device, *status.familyId, *status.familyEpoch, recoveryKeyId, permit);
    }
    const PinRegistrationMint::Sealed sealed = mint.seal(identity.publicKey);
    const Bytes& blob = sealed.blob;
    const Bytes& commitment = sealed.commitment;

    Json parameters;
    // Drawn anew on each pass, so a rebuilt registration goes out under a different operation id
    // than the failed one.
    parameters["p_operation_id"] = model::randomUuid(model::defaultRandomSource());
    parameters["p_registration_id"] = registrationId;
    // The expected values repeat what the status reported at the start of this pass; null says
    // that there was no registration or no family then.
    parameters["p_expected_registration_id"] = status.registrationId ? Json(*status.registrationId) : Json(nullptr);
    parameters["p_expected_personal_revision"] = status.personalAuthorityRevision;
    parameters["p_family_id"] = status.familyId ? Json(*status.familyId) : Json(nullptr);
    parameters["p_expected_family_revision"] =
        status.familyAuthorityRevision ? Json(*status.familyAuthorityRevision) : Json(nullptr);
    parameters["p_recovery_key_id"] = recoveryKeyId;
    parameters["p_recovery_public_key"] = bytea(identity.publicKey);
    parameters["p_recovery_proof_envelope"] = bytea(identity.proofEnvelope);
    parameters["p_recovery_proof_hash"] = bytea(identity.proofHash);
    parameters["p_personal_recovery_history"] = std::move(personalHistory);
    parameters["p_family_recovery_history"] = std::move(familyHistory);
    parameters["p_blob"] = bytea(blob);
    parameters["p_commitment"] = bytea(commitment);
    parameters["p_body"] = bytea(version.body);
    parameters["p_signature"] = bytea(version.signature);
    Json answer = backend_->call(accountId, FamilySetupOperation::LIST_PIN_REGISTER, parameters);
    if (!answer.is_object()) throw platform::IllegalArgumentError("PIN registration reply is not a JSON object");
    // Runs only once the backend has answered with an object, so a refused call leaves the local
    // list record untouched. The version committed is the same one whose body and signature were
    // sent.
    lists_->commitAccount(accountId, own, version, ListFlows::listReceiptOf(answer), runnerEntry);
    return answer;
  });

  if (!textEquals(reply, "registration_id", registrationId) || !textEquals(reply, "recovery_key_id", recoveryKeyId)) {
    unexpectedResponse();
  }
  encryption::PinGuardMaterial material = mint.guard();
  // Stored before the install is tried, so the material is still there for a later installGuard if
  // the runner cannot be reached now. The call also wipes the local copy.
  writeGuardMaterial(accountId, material);
  // The registration stands and its guard is kept: the family reference follows the own list
  // that it moved, which no longer decides whether it succeeded.
  followOwnHead(accountId);
  // False means the PIN is registered but the runner does not hold its guard yet; the receipt
  // passes this on and the registration is not undone.
  const bool guardInstalled = installGuardAfterCommit(accountId);
  return PinRegistrationReceipt{registrationId, recoveryKeyId, guardInstalled};
}

void PinRecoveryRepo::followOwnHead(const std::string& accountId) {
  try {
    devices_->withDevice(accountId, [&](const FamilyDeviceIdentity& device) {
      ListFlows(lists_, crypto_).followOwnHeadAfterChange(accountId, device.keyId, device.seed);
    });
  } catch (...) {
    // Only ordinary failures are logged and dropped. Anything else, as isOrdinaryFailure decides,
    // continues to the caller.
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    lumar::logWarning("PinRecoveryRepo", "the device could not follow its own list after the PIN registration: " +
                                             platform::shortTypeName(std::current_exception()));
  }
}

// Opens this device's envelope for each epoch of a space and seals the same key to the recovery
// key. Epochs count from 1, so epoch 3 yields entries 1, 2 and 3, and epoch 0 yields an empty
// array. One bad envelope fails the whole history, so a partial one is not returned.
Json PinRecoveryRepo::reseal(const FamilyDeviceIdentity& device, const std::string& spaceId, std::int64_t epoch,
                             const std::string& recoveryKeyId, const SealPermit& permit) {
  // The epoch comes from a backend reply and sets the number of reads below, so it is bounded
  // before the loop starts.
  if (epoch < 0 || epoch > kMaxResealEpoch) failedRequirement();
  Json history = Json::array();
  for (std::int64_t e = 1; e <= epoch; ++e) {
    const Json envelope = spaceKeys_.envelope(device.accountId, spaceId, e);
    // The envelope must name the space, this device's key and the epoch that were asked for; a
    // mismatch fails here, before decryption is tried.
    if (!envelope.is_object() || !textEquals(envelope, "space_id", spaceId) ||
        !textEquals(envelope, "key_id", device.keyId) || runner_reply::integerOf(envelope, "epoch") != e) {
      unexpectedResponse();
    }
    const auto ciphertext = runner_reply::textOf(envelope, "ciphertext");
    if (!ciphertext) throw platform::NullValueError();
    Bytes spaceKey = envelopeCodec_.open(
        platform::fromHex(*ciphertext),
        encryption::SpaceKeyEnvelopeContext(spaceId, e, device.keyId, encryption::SpaceKeyRecipientKind::DEVICE),
        device.seed);
    // Declared inside the loop, so each space key is wiped at the end of its own epoch, and also
    // when sealing throws.
    Finally wipeKey([&] { crypto_->wipe(spaceKey); });
    const encryption::SpaceKeyEnvelopeContext context(spaceId, e, recoveryKeyId,
                                                      encryption::SpaceKeyRecipientKind::RECOVERY);
    // Looked up through the permit and not passed in as a key, so sealing depends on the recipient
    // that the permit was checked for.
    const Bytes recoveryKey =
        permit.publicKey(ListBytes(model::uuidToBytes(recoveryKeyId)), encryption::Recipient::RECOVERY).toByteArray();
    const Bytes sealed = envelopeCodec_.seal(context, spaceKey, recoveryKey);
    // Plain hex without the bytea prefix, unlike the binary parameters of the registration call.
    history.push_back(Json{{"epoch", e}, {"ciphertext", platform::toHex(sealed)}});
  }
  return history;
}

// ---- Guard material.

std::optional<encryption::PinGuardMaterial> PinRecoveryRepo::readGuardMaterial(const std::string& accountId) {
  // Reading is tied to the account now in use; an absent item is a normal result and gives
  // nullopt.
  requireAccount(accountId);
  auto stored = storage_->retrieveString(std::string(kPinPrefix) + accountId);
  if (!stored) return std::nullopt;
  // The encoded text holds the same secrets as the decoded material, so it is overwritten after
  // decoding, even if decoding throws.
  Finally wipeText([&] { std::fill(stored->begin(), stored->end(), '\0'); });
  return pinCodec_.decodeGuardMaterial(*stored);
}

void PinRecoveryRepo::writeGuardMaterial(const std::string& accountId, encryption::PinGuardMaterial& material) {
  // Set up before the account check, so the caller's material is wiped even when that check or the
  // store fails. After this call the caller must not use the material again.
  Finally consume([&] { material.wipe(*crypto_); });
  requireAccount(accountId);
  std::string text = pinCodec_.encodeGuardMaterial(material);
  Finally wipeText([&] { std::fill(text.begin(), text.end(), '\0'); });
  storage_->storeString(std::string(kPinPrefix) + accountId, text);
}

void PinRecoveryRepo::deleteGuardMaterial(const std::string& accountId) {
  // Asks only for a canonical id, not for the current account, so the material of an account that
  // is no longer in use can still be removed.
  requireCanonical(accountId);
  storage_->deleteItem(std::string(kPinPrefix) + accountId);
}

void PinRecoveryRepo::forget(const std::string& accountId) {
  // Goes first because it also validates the id that the second storage key is built from.
  deleteGuardMaterial(accountId);
  storage_->deleteItem(std::string(kPinRecoveryPrefix) + accountId);
}

// Sends the stored guard material to the runner. Returns nullopt when nothing is stored; a guard
// error is rethrown after deciding whether the stored material is still of use.
std::optional<runner::PinInstallResult> PinRecoveryRepo::installGuard(const std::string& accountId) {
  auto material = readGuardMaterial(accountId);
  if (!material) return std::nullopt;
  Finally wipeMaterial([&] { material->wipe(*crypto_); });
  std::optional<runner::PinInstallResult> result;
  try {
    sessions_->withSession([&](const runner::RunnerClientSession& session) {
      // The session may have been opened for another account; the check stops this account's share
      // from being sent over it.
      if (session.accountId != accountId) checkFailed();
      result = guard_->install(session, material->registrationId(), material->check(), material->share());
    });
  } catch (const runner::RunnerGuardException& e) {
    if (e.error() == runner::RunnerGuardError::REGISTRATION_CHANGED) {
      // The runner's word alone does not discard the material: the backend is asked, and the
      // material goes only if the registration there differs or is gone. If that status call
      // throws, its error replaces the guard error and the material stays.
      if (status(accountId).registrationId != material->registrationId()) deleteGuardMaterial(accountId);
    } else if (e.error() == runner::RunnerGuardError::COMMITMENT_MISMATCH) {
      // Here the material is dropped without asking the backend, so a later installGuard finds
      // nothing and returns nullopt.
      deleteGuardMaterial(accountId);
    }
    throw;
  }
  // Reached without a result only if withSession returned without running the block.
  if (!result) throw platform::IllegalStateError();
  return result;
}

bool PinRecoveryRepo::installGuardAfterCommit(const std::string& accountId) {
  try {
    return installGuard(accountId).has_value();
  } catch (const platform::CancellationError&) {
    // Cancellation has to reach the caller; the handler below would otherwise report it as a guard
    // that was not installed.
    throw;
  } catch (...) {
    return false;
  }
}

// ---- Attempts.

PinEntryState PinRecoveryRepo::attempt(const std::string& accountId,
                                       std::shared_ptr<const PinRecoveryMaterial> material, const std::string& pin,
                                       const MonotonicNow& nowMonotonicMs, const Released& onReleased) {
  using pin_entry::Unavailable;
  // A malformed PIN and a repository without recovery are caller errors and throw, while gaps in
  // the material are expected states and come back as entries, tested in a fixed order:
  // registration and blob, then family, then runner.
  if (!model::PinPolicy::isWellFormed(pin)) failedRequirement();
  if (!recovery_) throw platform::IllegalArgumentError("PIN recovery is not available here");
  if (!material->registrationId || !material->blob) return Unavailable{PinUnavailableReason::NOT_READY};
  if (!material->familyId) return Unavailable{PinUnavailableReason::NO_FAMILY};
  if (!material->runner) return Unavailable{PinUnavailableReason::NO_HOST};
  // The salt comes from the blob, and the derivation also takes the account and registration ids,
  // so the keys fit this one registration. Both steps precede the try, so their failures reach the
  // caller as exceptions.
  Bytes salt = pinCodec_.blobSalt(*material->blob, *material->registrationId);
  encryption::PinKeys keys = pinCodec_.derive(pin, salt, accountId, *material->registrationId);
  Finally wipeKeys([&] { keys.wipe(*crypto_); });
  const AttemptInputs inputs{*recovery_, accountId, *material->registrationId, keys};
  try {
    // The material can be moved away here because the inputs already hold their own copy of the
    // registration id.
    return attemptWithKeys(inputs, std::move(material), nowMonotonicMs, onReleased);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception&) {
    return failedCheck("PIN attempt", std::current_exception());
  }
}

PinEntryState PinRecoveryRepo::attemptWithKeys(const AttemptInputs& inputs,
                                               std::shared_ptr<const PinRecoveryMaterial> material,
                                               const MonotonicNow& nowMonotonicMs, const Released& onReleased) {
  std::optional<AttemptedPin> attempted = attemptRenewingOnce(inputs, std::move(material));
  if (!attempted) return pin_entry::Unavailable{PinUnavailableReason::CHANGED};
  // A released share is the one reply that leads on to completion; the others are turned into an
  // entry at the end.
  if (const auto* released = std::get_if<std::shared_ptr<const runner::pin_attempt::Released>>(&attempted->reply)) {
    const std::shared_ptr<const runner::pin_attempt::Released> share = *released;
    // Told before the completion starts, so the caller hears of the release even if completing
    // then fails and attempt returns a failure entry.
    if (onReleased) onReleased();
    completeReleased(inputs, *attempted->material, *share);
    return pin_entry::Recovering{};
  }
  // The clock is read after the reply has arrived, so the time spent on retries and the busy pause
  // is already behind it.
  return PinEntryStates::afterReply(attempted->reply, attempted->material->hasTrustedDevices, nowMonotonicMs());
}

// Tries once and, if the failure calls for a new device, fetches fresh material and tries once
// more. Each try may itself repeat after a busy runner, so one PIN entry opens at most four
// sessions. Empty means the registration changed in between.
std::optional<PinRecoveryRepo::AttemptedPin> PinRecoveryRepo::attemptRenewingOnce(
    const AttemptInputs& inputs, std::shared_ptr<const PinRecoveryMaterial> material) {
  try {
    runner::PinAttemptReply reply = attemptWithRetry(inputs, *material);
    return AttemptedPin{std::move(material), std::move(reply)};
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception&) {
    if (PinFailures::action(std::current_exception(), true) != PinFailureAction::RENEW_DEVICE_AND_RETRY_ONCE) throw;
  }
  std::shared_ptr<const PinRecoveryMaterial> fresh = inputs.dependencies.setup->beginPinRecovery(inputs.accountId);
  // The keys were derived for the original registration id, so against another registration they
  // would send a check that cannot match; the attempt stops before using them.
  if (!fresh || fresh->registrationId != inputs.registrationId) return std::nullopt;
  runner::PinAttemptReply reply = attemptWithRetry(inputs, *fresh);
  return AttemptedPin{std::move(fresh), std::move(reply)};
}

runner::PinAttemptReply PinRecoveryRepo::attemptWithRetry(const AttemptInputs& inputs,
                                                          const PinRecoveryMaterial& material) {
  // Each run opens its own session, so the runner identity and the access token are looked up
  // again after the pause.
  const auto once = [&] {
    std::optional<runner::PinAttemptReply> reply;
    withPendingSession(inputs.dependencies, inputs.accountId, material,
                       [&](const runner::PendingRunnerSession& session) {
                         reply = guard_->attempt(session, inputs.registrationId, inputs.keys.check);
                       });
    if (!reply) throw platform::IllegalStateError();
    return std::move(*reply);
  };
  try {
    return once();
  } catch (const runner::RunnerGuardException& e) {
    // Only a busy runner is retried, and only once; a second busy reply goes to the caller like
    // the other errors.
    if (e.error() != runner::RunnerGuardError::BUSY) throw;
  }
  inputs.dependencies.pause(kBusyPauseMs);
  return once();
}

// Runs the block with a session for the device that is still being recovered. The checks go from
// local to sensitive: material, runner identity, access token, and only then the pending device's
// seed.
void PinRecoveryRepo::withPendingSession(const PinRecoveryDependencies& dependencies, const std::string& accountId,
                                         const PinRecoveryMaterial& material,
                                         const std::function<void(const runner::PendingRunnerSession&)>& block) {
  if (!material.runner || !material.familyId) throw platform::IllegalArgumentError("Required value was null.");
  const PinRunnerIdentity& runner = *material.runner;
  const FamilyRunnerIdentity expected(runner.installationId, runner.enrollmentId, *material.familyId,
                                      runner.generation, runner.signingPublicKey, runner.encryptionPublicKey);
  // The connection must know exactly the runner that the material names, keys included. A
  // connection with no identity for this family and generation also compares unequal and fails.
  if (dependencies.connection->identity(*material.familyId, runner.generation) != expected) {
    throw platform::IllegalStateError("Runner identity changed");
  }
  const auto token = dependencies.accessToken(accountId);
  if (!token) throw platform::IllegalArgumentError("Sign in again");
  // The session is built inside the callback because the key id and seed are handed over there;
  // the block should not keep the session beyond its own run.
  dependencies.setup->withPendingDevice(accountId, material, [&](const std::string& keyId, const Bytes& seed) {
    const runner::PendingRunnerSession session(dependencies.connection->endpoint(), accountId, *material.familyId,
                                               runner.enrollmentId, runner.generation,
                                               platform::fromHex(runner.encryptionPublicKey), keyId, seed, *token);
    block(session);
  });
}

void PinRecoveryRepo::completeReleased(const AttemptInputs& inputs, const PinRecoveryMaterial& material,
                                       const runner::pin_attempt::Released& released) {
  // The released reply owns its share; it is wiped here whatever the completion does.
  Finally wipeShare([&] { crypto_->wipe(const_cast<Bytes&>(released.share)); });
  if (!material.runner || !material.familyId) throw platform::IllegalArgumentError("Required value was null.");
  // Looked up again after the attempt, since the completion needs the connection's identity record
  // and the runner may have changed while the reply was awaited.
  const auto identity = inputs.dependencies.connection->identity(*material.familyId, material.runner->generation);
  if (!identity) throw platform::IllegalStateError("Runner identity changed");
  // The completion takes the device identity lock itself; wrapping it in the lock again would
  // wait for itself.
  inputs.dependencies.setup->completePinRecovery(material, inputs.accountId, inputs.keys, released.share, identity);
}

// Asks the runner about the attempts without spending one. It takes no PIN and derives no keys, so
// a missing blob is not tested, and it neither repeats on a busy runner nor renews the device:
// such failures become the returned entry.
PinEntryState PinRecoveryRepo::attemptStatus(const std::string& accountId,
                                             std::shared_ptr<const PinRecoveryMaterial> material,
                                             const MonotonicNow& nowMonotonicMs) {
  using pin_entry::Unavailable;
  if (!recovery_) throw platform::IllegalArgumentError("PIN recovery is not available here");
  if (!material->registrationId) return Unavailable{PinUnavailableReason::NOT_READY};
  if (!material->familyId) return Unavailable{PinUnavailableReason::NO_FAMILY};
  if (!material->runner) return Unavailable{PinUnavailableReason::NO_HOST};
  try {
    std::optional<runner::PinAttemptStatus> status;
    withPendingSession(*recovery_, accountId, *material, [&](const runner::PendingRunnerSession& session) {
      status = guard_->attemptStatus(session, *material->registrationId);
    });
    if (!status) throw platform::IllegalStateError();
    return PinEntryStates::fromStatus(*status, material->hasTrustedDevices, nowMonotonicMs());
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception&) {
    return failedCheck("PIN attempt status", std::current_exception());
  }
}

}  // namespace vorla::family
