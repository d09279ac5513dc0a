/*
 * Places an account by comparing the server's status with the identity and records kept here, and
 * answers with a snapshot. The checks run from final to hopeful: a removed device, leftovers of a
 * dead account, an account the server has not initialized, then a device the server shows active
 * with the same key. That last case goes through the personal space first, then through one of
 * three family outcomes: held, none, or member. The steps share one LoadedPersonal, and their
 * order matters because committing an epoch changes values that earlier steps record. The caller's
 * identity lock covers the whole run.
 */
#include "shared/family/setup/account_load.hpp"

#include <utility>
#include <vector>

#include "platform/async/context.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "platform/json/readers.hpp"
#include "shared/family/family_history_recovery.hpp"
#include "shared/lumar/log.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

using platform::OrderedJson;

// A text member: absent when missing or null, the content of any other primitive, and a
// failure for an object or array.
std::optional<std::string> memberText(const OrderedJson& object, const char* key) {
  const std::optional<OrderedJson> member = platform::readOptionalField<OrderedJson>(object, key);
  if (!member) return std::nullopt;
  if (member->is_string()) return member->get<std::string>();
  // A number or boolean is taken in its JSON spelling, so 12 becomes "12" and true becomes "true".
  if (member->is_primitive()) return member->dump();
  return platform::readValue<std::string>(*member);
}

bool initializedOf(const OrderedJson& status) { return platform::readField<bool>(status, "initialized"); }

// False when absent or another primitive; an object or array fails.
bool trustedDevicesOf(const OrderedJson& status) {
  const std::optional<OrderedJson> member = platform::readOptionalField<OrderedJson>(status, "has_trusted_devices");
  if (!member) return false;
  // Called for its failure on an object or array; the value is not used. A text such as "true"
  // passes this line and still counts as false below.
  if (!member->is_primitive()) platform::readValue<bool>(*member);
  return member->is_boolean() && member->get<bool>();
}

// Fields that a caller does not set afterwards keep the snapshot's defaults.
FamilySetupSnapshot only(FamilySetupAvailability availability) {
  FamilySetupSnapshot snapshot;
  snapshot.availability = availability;
  return snapshot;
}

}  // namespace

// The later members are built from lists_, crypto_, storage_ and the other members, not from k,
// whose pointers have been moved out by then. This relies on the header declaring setupLists_,
// completion_ and familyReads_ after the pointers they use.
AccountLoad::AccountLoad(Collaborators k)
    : backend_(std::move(k.backend)),
      lists_(std::move(k.lists)),
      crypto_(std::move(k.crypto)),
      storage_(std::move(k.storage)),
      identities_(std::move(k.identities)),
      spaceKeys_(std::move(k.spaceKeys)),
      upkeep_(std::move(k.upkeep)),
      status_(std::move(k.status)),
      discards_(std::move(k.discards)),
      labels_(std::move(k.labels)),
      setupLists_(lists_, crypto_),
      completion_(backend_, storage_, identities_, std::make_shared<SetupLists>(lists_, crypto_)),
      familyReads_(FamilyStatusReads::over(backend_)) {}

// The publisher runs after the lock is released, and not at all when the load throws.
FamilySetupSnapshot AccountLoad::load(const std::string& accountId) {
  FamilySetupSnapshot snapshot = identities_->exclusive([&] { return loadHeld(accountId); });
  if (labels_) labels_->loaded(accountId, snapshot);
  return snapshot;
}

// Reading the status blocks, so the signed-in account can change meanwhile. The second check keeps
// a status fetched for one account from being acted on under another.
OrderedJson AccountLoad::accountStatus(const std::string& accountId) {
  identities_->requireAccount(accountId);
  OrderedJson status = status_->read(accountId);
  identities_->requireAccount(accountId);
  return status;
}

FamilySetupSnapshot AccountLoad::loadHeld(const std::string& accountId) {
  identities_->requireAccount(accountId);
  OrderedJson status = accountStatus(accountId);
  std::optional<LocalSetupIdentity> identity = identities_->readIdentity(accountId);
  // Has to come before the other checks: a revoked device whose key id still matches is not dead
  // by isDeadLocalAccount, and would otherwise end as RECOVERY_REQUIRED.
  if (isRemovedDevice(accountId, identity, status)) return only(FamilySetupAvailability::REMOVED);
  if (isDeadLocalAccount(accountId, identity, status)) {
    discards_->discard(accountId, account::AccountDiscard::DEAD);
    // From here the device counts as having no identity, so the load ends as NEW_ACCOUNT when the
    // server has not initialized the account and as RECOVERY_REQUIRED when it has.
    identity.reset();
  }
  if (!initializedOf(status)) {
    // An identity that gets this far on an uninitialized account has passed isResumableCreation,
    // since otherwise it would have been discarded above.
    if (!identity || !identity->confirmed) return only(FamilySetupAvailability::NEW_ACCOUNT);
    completion_.bootstrap(accountId, *identity);
    // The first status predates the registration. Without a second read, settling and the active
    // check below would still see an account without this device.
    status = accountStatus(accountId);
  }
  const std::optional<LocalSetupIdentity> settled = completion_.settleRegistration(accountId, identity, status);
  // State, key id and public key must all agree. An absent member equals no text, so it leads to
  // recovery just as a wrong one does.
  if (identity && memberText(status, "device_state") == "active" &&
      memberText(status, "device_key_id") == identity->deviceKeyId &&
      memberText(status, "device_public_key") == identity->devicePublicKey) {
    return loadReady(accountId, *identity, settled, status);
  }
  FamilySetupSnapshot recovery = only(FamilySetupAvailability::RECOVERY_REQUIRED);
  // These ids are the server's, which may differ from those in the kept identity.
  recovery.personalSpaceId = memberText(status, "personal_space_id");
  recovery.deviceKeyId = memberText(status, "device_key_id");
  recovery.hasTrustedDevices = trustedDevicesOf(status);
  return recovery;
}

// Compares the key the server calls revoked with the kept identity, or, without one, with the
// record left by an earlier removal. With record k1 and no identity, a status of revoked k1
// answers true; a status of active k2 deletes the record and answers false. A revoked state
// without a key id counts as not revoked.
bool AccountLoad::isRemovedDevice(const std::string& accountId, const std::optional<LocalSetupIdentity>& identity,
                                  const OrderedJson& status) {
  std::optional<std::string> revoked;
  if (memberText(status, "device_state") == "revoked") revoked = memberText(status, "device_key_id");
  const std::optional<std::string> record = storage_->retrieveString(removedKey(accountId));
  if (revoked && identity) {
    if (identity->deviceKeyId == *revoked) {
      forgetRemovedDevice(accountId, *identity);
      return true;
    }
  } else if (revoked && record == revoked) {
    return true;
  }
  // Reached when the record no longer describes the current standing, for instance when the
  // identity now holds another key than the revoked one.
  if (record) storage_->deleteItem(removedKey(accountId));
  return false;
}

void AccountLoad::forgetRemovedDevice(const std::string& accountId, const LocalSetupIdentity& identity) {
  // The record outlives the discard, so a later load without an identity still answers REMOVED.
  storage_->storeString(removedKey(accountId), identity.deviceKeyId);
  // Discarding comes second so that a load cut off between the two steps still finds the identity
  // and repeats both. In the other order neither would remain, and the next load would ask for
  // recovery.
  discards_->discard(accountId, account::AccountDiscard::DEAD);
}

// On an uninitialized account, local data is dead unless it belongs to a creation that can be
// resumed. On an initialized one, both the space and the key must differ: server s2/k2 against
// kept s1/k1 is dead, while s1/k2 is not, which spares a device that has asked to join with a new
// key.
bool AccountLoad::isDeadLocalAccount(const std::string& accountId, const std::optional<LocalSetupIdentity>& identity,
                                     const OrderedJson& status) {
  if (!initializedOf(status)) {
    if (isResumableCreation(accountId, identity)) return false;
    return holdsLocalAccount(accountId, identity);
  }
  if (!identity) return false;
  const std::optional<std::string> space = memberText(status, "personal_space_id");
  const std::optional<std::string> key = memberText(status, "device_key_id");
  return space != identity->personalSpaceId && key != identity->deviceKeyId;
}

// These are the pieces createHeld leaves behind. A genesis without an identity, or an identity
// without its PIN material, cannot be completed and falls to the dead-account check.
bool AccountLoad::isResumableCreation(const std::string& accountId, const std::optional<LocalSetupIdentity>& identity) {
  if (!identity || !identity->confirmed || !identity->pinRegistrationId || !identity->pendingPinMaterial) return false;
  return setupLists_.pending(accountId, SetupLists::ACCOUNT_GENESIS).has_value();
}

// One trace is enough, even without an identity: a family in the list store, a pending list
// version or a stored PIN entry.
bool AccountLoad::holdsLocalAccount(const std::string& accountId, const std::optional<LocalSetupIdentity>& identity) {
  if (identity) return true;
  if (!lists_->store()->families(accountId).empty()) return true;
  if (!lists_->store()->pending(accountId).empty()) return true;
  return storage_->exists(std::string(AccountCompletion::kPinPrefix) + accountId);
}

FamilySetupSnapshot AccountLoad::loadReady(const std::string& accountId, const LocalSetupIdentity& identity,
                                           const std::optional<LocalSetupIdentity>& settled,
                                           const OrderedJson& status) {
  const std::optional<std::string> personalSpaceId = memberText(status, "personal_space_id");
  if (!personalSpaceId) throw platform::NullValueError();
  // A matching key with a different space is not dead by isDeadLocalAccount, so the mismatch can
  // reach this line, where the load fails rather than work on the wrong space.
  if (*personalSpaceId != identity.personalSpaceId) throw platform::IllegalStateError();

  LoadedPersonal personal;
  personal.identity = identity;
  personal.personalSpaceId = *personalSpaceId;
  personal.views = SharedListViews::current();
  if (!personal.views) personal.views = std::make_shared<SharedListViews>();
  // Pending versions are settled with the identity as it stands after registration, falling back
  // to the one read at the start. The same views go to clearUnlisted later.
  platform::withContextElement(SharedListViews::Key, personal.views,
                               [&] { upkeep_->settlePendingVersions(accountId, settled.value_or(identity)); });

  const OrderedJson personalStatus = spaceKeys_->reads().status(accountId, personal.personalSpaceId);
  // A missing, negative or non-integer epoch is tolerated: epochBefore stays empty and no
  // departure is noted.
  if (const OrderedJson* epoch = platform::json_detail::findMember(personalStatus, "epoch");
      epoch != nullptr && epoch->is_number_integer() && epoch->get<std::int64_t>() >= 0) {
    personal.epochBefore = epoch->get<std::int64_t>();
  }
  // Must precede the commit below. If the epoch is 7 here and the commit raises it to 8, a
  // departed family has to be noted at 7.
  noteDepartures(accountId, personal);
  personal.personalSpace = spaceKeys_->commitDueEpoch(accountId, personal.personalSpaceId, identity, personalStatus);
  personal.personalReady = platform::readField<bool>(personal.personalSpace, "writable");
  personal.access = familyReads_.access(accountId);
  // A held family takes its own path, which skips both the history restore and the family status
  // read.
  if (personal.access.held) return loadHeldFamily(accountId, personal);
  restoreOwedHistory(accountId, identity);

  const OrderedJson familyStatus = familyReads_.status(accountId);
  if (familyStatus.is_null()) {
    // The JSON null says that the status was read and there is no family; the held path passes
    // nullopt because it reads none.
    upkeep_->clearUnlisted(accountId, identity, personal.views,
                           ClearingReads{personal.personalSpace, OrderedJson(nullptr), std::nullopt, std::nullopt});
    FamilySetupSnapshot snapshot = only(FamilySetupAvailability::READY);
    snapshot.personalSpaceId = personal.personalSpaceId;
    snapshot.personalReady = personal.personalReady;
    snapshot.deviceKeyId = identity.deviceKeyId;
    snapshot.familyAccess = personal.access;
    return snapshot;
  }
  if (!familyStatus.is_object()) {
    throw platform::JsonError(platform::JsonErrorKind::WrongType,
                              std::string("expected an object, found ") + familyStatus.type_name());
  }
  return loadFamily(accountId, personal, familyStatus);
}

void AccountLoad::restoreOwedHistory(const std::string& accountId, const LocalSetupIdentity& identity) {
  FamilyHistoryRecovery history(backend_, storage_, crypto_);
  try {
    // The permit is handed over as a callback, so it is made when the recovery asks for it.
    history.restoreOwed(accountId, identity.deviceKeyId, [&] {
      return setupLists_.selfPermit(accountId, identity.deviceKeyId, identity.devicePublicKey);
    });
  } catch (...) {
    // The family's earlier chats stay unreadable here until a later start restores them; the
    // account itself loads.
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    // Failures that are not ordinary have been rethrown by now; the rest end here and the load
    // goes on.
    const std::optional<std::string> message = platform::messageOf(std::current_exception());
    lumar::logWarning("AccountLoad", "restoring the family's history failed, kept for the next start: " +
                                         platform::shortTypeName(std::current_exception()) +
                                         (message ? ": " + message->substr(0, 200) : std::string()));
  }
}

void AccountLoad::noteDepartures(const std::string& accountId, const LoadedPersonal& personal) {
  // Before any epoch of this load: the departed family's runner held the key of this one at most.
  if (personal.epochBefore) lists_->noteDepartures(accountId, *personal.epochBefore);
}

FamilySetupSnapshot AccountLoad::loadHeldFamily(const std::string& accountId, const LoadedPersonal& personal) {
  const std::optional<std::string>& familyId = personal.access.familyId;
  // Access can be held without naming a family, and then no list is dropped.
  if (familyId) lists_->dropFamily(accountId, ListBytes(model::uuidToBytes(*familyId)));
  // Repeats the call from loadReady because the family dropped just above may have retired since
  // then. It still uses the epoch from before this load's commit.
  noteDepartures(accountId, personal);
  upkeep_->clearUnlisted(accountId, personal.identity, personal.views,
                         ClearingReads{personal.personalSpace, std::nullopt, std::nullopt, familyId.value_or("")});
  spendProposal(accountId, personal.identity, familyId);
  FamilySetupSnapshot snapshot = only(FamilySetupAvailability::READY);
  snapshot.personalSpaceId = personal.personalSpaceId;
  snapshot.familyId = familyId;
  snapshot.personalReady = personal.personalReady;
  snapshot.deviceKeyId = personal.identity.deviceKeyId;
  snapshot.familyAccess = personal.access;
  return snapshot;
}

FamilySetupSnapshot AccountLoad::loadFamily(const std::string& accountId, const LoadedPersonal& personal,
                                            const OrderedJson& familyStatus) {
  const std::optional<std::string> familyId = memberText(familyStatus, "family_id");
  if (!familyId) throw platform::NullValueError();

  std::optional<OrderedJson> familySpace;
  // Stays false unless all the family steps finish, so an exception or a missing host leaves the
  // family unreadable.
  bool familyReady = false;
  bool familyNeedsHost = false;
  // List trouble ends the family steps with the family unreadable; anything else fails the load.
  const auto familySteps = [&] {
    upkeep_->adoptMemberFamily(accountId, *familyId);
    const OrderedJson keyStatus = spaceKeys_->reads().status(accountId, *familyId);
    // While the family waits for a host, nothing is committed and readability is not tested; the
    // key status just read stands in as the family space.
    if (spaceKeys_->awaitsListedHost(accountId, *familyId, keyStatus)) {
      familyNeedsHost = true;
      familySpace = keyStatus;
      return;
    }
    familySpace = spaceKeys_->commitDueEpoch(accountId, *familyId, personal.identity, keyStatus);
    familyReady = spaceKeys_->canReadFamily(accountId, *familyId, *familySpace, personal.identity);
  };
  // How far the steps got shows in familySpace: empty when adopting the list failed, set when the
  // failure came after the commit. Clearing below runs in either case with what is there.
  try {
    familySteps();
  } catch (const ListProtocolException&) {
    familyReady = false;
  } catch (const ListConflictException&) {
    familyReady = false;
  } catch (const ListUnverifiedException&) {
    familyReady = false;
  } catch (const RecipientsUnverifiedException&) {
    familyReady = false;
  }

  upkeep_->clearUnlisted(accountId, personal.identity, personal.views,
                         ClearingReads{personal.personalSpace, familyStatus, familySpace, std::nullopt});
  spendProposal(accountId, personal.identity, familyId);
  FamilySetupSnapshot snapshot = only(FamilySetupAvailability::READY);
  snapshot.personalSpaceId = personal.personalSpaceId;
  snapshot.familyId = familyId;
  snapshot.memberCount =
      static_cast<std::int32_t>(platform::readField<std::vector<OrderedJson>>(familyStatus, "members").size());
  snapshot.personalReady = personal.personalReady;
  snapshot.familyReady = familyReady;
  snapshot.deviceKeyId = personal.identity.deviceKeyId;
  snapshot.familyAccess = personal.access;
  snapshot.familyNeedsHost = familyNeedsHost;
  return snapshot;
}

void AccountLoad::spendProposal(const std::string& accountId, const LocalSetupIdentity& loaded,
                                const std::optional<std::string>& familyId) {
  // Most loads hold no proposal: the identity is read again only to spend one.
  if (!familyId || loaded.proposedFamilyId != familyId) return;
  // The loaded identity may predate settleRegistration, which can change the kept one. Writing the
  // old copy back would undo that, so a fresh one is read, compared again and changed.
  std::optional<LocalSetupIdentity> kept = identities_->readIdentity(accountId);
  if (!kept || kept->proposedFamilyId != familyId) {
    if (kept) platform::wipe(kept->deviceSeed);
    return;
  }
  kept->proposedFamilyId.reset();
  try {
    identities_->writeIdentity(accountId, *kept);
  } catch (...) {
    // The fresh copy holds the encoded device seed, so it is wiped on each way out: no match,
    // failed write and success.
    platform::wipe(kept->deviceSeed);
    throw;
  }
  platform::wipe(kept->deviceSeed);
}

}  // namespace vorla::family
