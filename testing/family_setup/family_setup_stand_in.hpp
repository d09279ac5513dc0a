#pragma once
// The backend's family setup and runner procedures on the local backend: "runner_status" from
// the runner state a test sets per family (generation, the enrolled runner or none, whether the
// family space is writable), and "runner_personal_status" from the grants set per account and
// enrollment (JSON null without one), "family_restart_status" from the restart set per
// account ({"restarted": false} without one), and "account_status" from the status object set
// per account (an account nobody set answers as not initialized). "runner_enrollment_begin"
// answers the enrollment challenge, naming the calling session's device, and keeps the
// enrollment pending until the runner reports it activated; "runner_status" then follows it. Once connected to the list and space stand-ins it
// also serves "list_account_bootstrap" and "list_runner_personal_grant_set", and provisions the
// enrolled runner: "list_runner_set" (family space at epoch 0) and "list_runner_family_provision"
// (the sealed history of epochs 1 to the space's, kept), each appending the family version
// that sets the runner; the family space is then paused until its next epoch is committed. A family nobody set is
// refused with 404 "family_not_found". With the lists and spaces connected it also serves the
// device requests ("device_request", "device_request_renew", "device_request_cancel": one state
// per key, a request pending for a day, the requesting session's device), "pin_material" (the
// bootstrapped registration, the calling device, the family the account is in, founded or
// joined, and its runner), "recovery_material" (the personal space's envelopes for the recovery
// key, `recoveryPageSize` a page), "list_pin_recovery_complete" (the calling device pending, else
// 409 "pin_device_not_pending"; the SHA-256 of "p_proof_token" against the registered proof
// hash, the device-add version appended, the history envelopes delivered to the device, the
// device made active and the account's spaces read with it by that session, while the account's
// other devices read with their own; the next proof kept),
// "personal_reset_preview" (as set per account, else no family mode, allowed),
// "list_personal_reset" (the new genesis verified and appended as a new incarnation, the
// registration replaced, the device active, the personal space started again at epoch 0) and
// "list_family_create" (409 "family_exists" while the caller is in a family; the family genesis
// decoded, checked to be the named family's first version naming the caller, and appended, so
// the id of a family that exists or ended is refused by the append; "family_status" then names
// the family, whose space waits at epoch 0 for a host). It also serves a family's recovery copies page by page
// ("family_recovery_material": the family space's envelopes sealed to the caller's recovery key,
// for the caller's own family; or the copies a test set with setRecoveryMaterial) and takes
// their delivery to a device ("family_device_deliver", the expected authority revision checked,
// only to the calling device once active, else 409 "device_not_active"; the envelopes it does
// not hold yet handed to the space stand-in, those it holds kept as they are). "account_status"
// names the calling session's own device (the one it bootstrapped or requested).
// "pin_status" answers from the account's registration and spaces (and the family the account
// is in); "list_pin_register" (a stale
// "p_expected_registration_id" refused with 409 "pin_registration_changed", the revisions
// checked, the "recovery_set" version decoded with the real codec and appended) replaces the
// registration, keeping blob, commitment, proof hash and both histories (the family's for the
// family the account is in, founded or joined), and hands the personal and the family history to the space stand-in as the new recovery key's envelopes. Every
// procedure can be scripted or refused with a status
// and a reason word, and records the parameters of each call.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/backend/scripted_procedures.hpp"
#include "testing/state/saved_state.hpp"

namespace vorla::localservices {

class ListStandIn;
class SpaceRecordStandIn;

// The runner states, grants, restarts and account statuses are its saved state.
class FamilySetupStandIn : public SavedState {
 public:
  using Json = nlohmann::ordered_json;

  struct RunnerIdentity {
    std::string installationId;
    std::string enrollmentId;
    std::string signingPublicKey;
    std::string encryptionPublicKey;
  };
  struct FamilyRunner {
    std::int64_t generation = 0;
    std::optional<RunnerIdentity> identity;
    bool spaceWritable = false;
    // The family space's epoch when the runner was provisioned: the space is writable again
    // once a later epoch is committed.
    std::optional<std::int64_t> provisionedEpoch;
  };

  // Registers the procedures on backend, which must outlive this object.
  explicit FamilySetupStandIn(LocalBackend& backend);
  // Takes the lock: the teardown is ordered after the last answer a server thread wrote.
  ~FamilySetupStandIn() override;

  void setRunner(const std::string& familyId, FamilyRunner runner);
  // The family's runner state, as "runner_status" answers from it; none for a family nobody set.
  std::optional<FamilyRunner> runnerOf(const std::string& familyId) const;
  // The identity of the family's enrolled runner as an invitee reaches it ("installation_id",
  // "enrollment_id", "family_id", "generation", "signing_public_key", "encryption_public_key");
  // none without an enrolled runner.
  std::optional<Json> enrolledRunner(const std::string& familyId) const;
  // The "runner_personal_status" reply for the account and enrollment (an object, or null).
  void setGrant(const std::string& accountId, const std::string& enrollmentId, Json grant);
  // The "family_restart_status" reply for the account.
  void setRestart(const std::string& accountId, Json reply);
  // The "account_status" reply for the account, served as set; an object without "session_id"
  // gets the calling session's.
  void setAccountStatus(const std::string& accountId, Json status);
  // Serves "list_account_bootstrap" and "list_runner_personal_grant_set". "list_account_bootstrap": the body and signature are decoded with the real codec and
  // verified as the genesis of the calling account's new list (400 "list_unverified"), must
  // name the personal space and device key of the parameters (400 "genesis_mismatch") and are
  // appended through `lists` (its refusals pass on). The account status then reads initialized
  // and "active" for the bootstrapped key, and the personal space is registered with `spaces` at
  // epoch 0 with the device and the recovery key as its recipients.
  // "list_runner_personal_grant_set" checks the grant's revision, recipient, key and authority
  // revision (409 "grant_changed"), decodes the version with the real codec (400
  // "list_unverified"), appends it through `lists` (its refusals pass on), keeps "p_history",
  // approves the grant with the scopes sent or revokes it with none, and answers {"list": head}.
  // Both stand-ins must outlive this object.
  void serveBootstrap(ListStandIn& lists, SpaceRecordStandIn& spaces, std::shared_ptr<encryption::ICryptoBox> crypto);
  // The runner activated this enrollment (begun by "runner_enrollment_begin"): the family's
  // runner becomes it at the next generation, unless the family moved on meanwhile. False when
  // no such enrollment is pending.
  bool activated(const std::string& enrollmentId);

  // A grant the runner's recipient proposes for the account's personal space: pending, without
  // scopes, at revision 1. Replaces any grant of the account and enrollment; returns it.
  struct GrantProposal {
    std::string accountId;
    std::string enrollmentId;
    std::string personalSpaceId;
    std::string recipientKeyId;
    std::string publicKey;  // X25519, lower-case hex
    std::int64_t epoch = 1;
    std::int64_t authorityRevision = 1;
  };
  Json proposeGrant(const GrantProposal& proposal);
  // What a host does once it has made its personal recipient for the account: proposes its
  // grant from it at the personal space's current epoch and authority revision (as the space
  // stand-in has them, else 1 and 1), unless the account and enrollment have a grant already.
  // The proposed grant, or none when one existed.
  std::optional<Json> hostProposes(const std::string& accountId, const std::string& enrollmentId,
                                   const std::string& personalSpaceId, const std::string& recipientKeyId,
                                   const std::string& publicKeyHex);
  // The "p_history" of the last accepted "list_runner_family_provision" of the family and
  // enrollment (null before one).
  Json familyHistory(const std::string& familyId, const std::string& enrollmentId) const;
  // The "p_history" of the last accepted "list_runner_personal_grant_set" of the account and
  // enrollment (null before one).
  Json grantHistory(const std::string& accountId, const std::string& enrollmentId) const;
  // The account's grant for the enrollment while it is approved: its revision and the
  // "p_history" its approval carried.
  struct ApprovedGrant {
    std::int64_t revision = 0;
    Json history;
  };
  std::optional<ApprovedGrant> approvedGrant(const std::string& accountId, const std::string& enrollmentId) const;
  // The public key of the account's device request under `deviceKeyId` while it is pending
  // ("device_request"), as the runner checks a device in PIN recovery.
  std::optional<platform::Bytes> pendingDeviceKey(const std::string& accountId, const std::string& deviceKeyId) const;

  // "recovery_material" answers at most `size` envelopes a page (0: all, the default).
  void recoveryPageSize(std::size_t size);
  // The "personal_reset_preview" reply for the account.
  void setResetPreview(const std::string& accountId, Json reply);
  // What "family_recovery_material" serves for a family once serveBootstrap ran: for each epoch
  // 1 to `epoch` a recovery copy of `epochKey(epoch)` sealed with the real envelope codec to
  // the recovery key, `pageSize` copies a page after "p_after_epoch". Not saved state.
  struct RecoveryMaterial {
    std::string recoveryKeyId;
    std::vector<std::uint8_t> recoveryPublicKey;
    std::int64_t epoch = 0;
    std::int64_t authorityRevision = 1;
    std::size_t pageSize = 2;
  };
  void setRecoveryMaterial(const std::string& familyId, RecoveryMaterial material);
  // Changes each page of the family's recovery material (given the page and "p_after_epoch")
  // before it is sent, until setRecoveryMaterial is called again.
  void editRecoveryPages(const std::string& familyId, std::function<void(Json& page, std::int64_t after)> edit);
  // The test key of an epoch: 32 bytes of the epoch's low byte.
  static std::vector<std::uint8_t> epochKey(std::int64_t epoch);

  // Told after each change of the saved state (the local services program saves then).
  void onChange(std::function<void()> changed);

  // Replaces the answer of one procedure; return none to answer as usual.
  void script(const std::string& procedure, std::function<std::optional<Reply>(const BackendCall&)> script);
  // Refuses every later call of the procedure with `status` and {"message": reason}, as the
  // backend refuses, until allow(); replaces the procedure's script.
  void refuse(const std::string& procedure, int status, const std::string& reason);
  // Ends a refusal or script: the procedure answers as usual again.
  void allow(const std::string& procedure);
  // The family "list_family_create" last created for each account (a refused creation made
  // none), in id order.
  std::vector<std::string> createdFamilyIds() const;
  // The parameters each call of a procedure carried, in order.
  std::vector<Json> calls(const std::string& procedure) const;
  // Forgets the calls recorded so far: a test that puts a saved state back starts its count there.
  void clearCalls();

  Json saveState() const override;
  void loadState(const Json& state) override;

 private:
  Reply answer(const std::string& procedure, const BackendCall& call,
               const std::function<Json(const std::string& accountId, const Json& parameters)>& handle);
  Json runnerStatus(const Json& parameters) const;
  Json personalStatus(const std::string& accountId, const Json& parameters) const;
  void changed();
  Json bootstrap(const std::string& accountId, const std::optional<std::string>& sessionId, const Json& parameters);
  Json enrollmentBegin(const std::string& accountId, const Json& parameters);
  Json grantSet(const std::string& accountId, const Json& parameters);
  Json runnerProvision(const std::string& accountId, const Json& parameters, bool withHistory);
  Json recoveryPage(const std::string& accountId, const Json& parameters) const;
  Json deliver(const std::string& accountId, const Json& parameters);
  // The caller's own family, else 404 "family_not_found".
  void requireOwnFamily(const std::string& accountId, const std::string& familyId) const;
  // The family the account is in, whether it founded it or joined it by invitation.
  std::optional<std::string> familyOf(const std::string& accountId) const;
  // The account status as the calling device sees it: the device members are those of the
  // device its session registered (bootstrapped or requested), when it registered one.
  Json statusSeen(const std::string& accountId) const;

  // An enrollment begun and not yet activated.
  struct PendingEnrollment {
    std::string familyId;
    std::int64_t expectedGeneration = 0;
    RunnerIdentity identity;
  };
  void serveSetup();
  Json deviceRequest(const std::string& accountId, const Json& parameters, bool renew);
  Json deviceRequestCancel(const std::string& accountId, const Json& parameters);
  Json pinMaterial(const std::string& accountId) const;
  Json recoveryMaterial(const std::string& accountId, const Json& parameters) const;
  Json pinRecoveryComplete(const std::string& accountId, const Json& parameters);
  Json personalReset(const std::string& accountId, const Json& parameters);
  Json familyCreate(const std::string& accountId, const Json& parameters);
  Json pinStatus(const std::string& accountId) const;
  Json pinRegister(const std::string& accountId, const Json& parameters);

  LocalBackend& backend_;
  ListStandIn* lists_ = nullptr;
  SpaceRecordStandIn* spaces_ = nullptr;
  std::shared_ptr<encryption::ICryptoBox> crypto_;

  mutable std::mutex mutex_;
  std::map<std::string, FamilyRunner> runners_;
  std::map<std::pair<std::string, std::string>, Json> grants_;
  ScriptedProcedures procedures_;
  std::map<std::string, Json> restarts_;
  std::map<std::string, Json> accountStatuses_;
  std::map<std::string, PendingEnrollment> enrollments_;  // by enrollment id
  std::map<std::pair<std::string, std::string>, Json> histories_;
  std::map<std::pair<std::string, std::string>, Json> familyHistories_;  // by family, enrollment
  // Per account: the bootstrapped PIN registration, the device requests by key, the preview,
  // the family it created last.
  std::map<std::string, Json> registrations_;
  // Every device of the account by key: the bootstrapped one and each one requested.
  std::map<std::string, std::map<std::string, Json>> deviceRequests_;
  // The device each signed-in session registered, by account and session.
  std::map<std::pair<std::string, std::string>, std::string> sessionDevices_;
  // The session of the call being answered (under the lock), if it has one.
  std::optional<std::string> callSession_;
  std::map<std::string, Json> resetPreviews_;
  std::map<std::string, std::string> createdFamilies_;
  std::size_t recoveryPageSize_ = 0;
  std::map<std::string, RecoveryMaterial> recoveries_;  // by family
  std::map<std::string, std::function<void(Json&, std::int64_t)>> recoveryEdits_;
  std::function<void()> changed_;
};

}  // namespace vorla::localservices
