// The actions of FamilyHostOperations. Each takes the snapshot the user was shown, checks that
// it still fits before any server call, changes the state through the account setup or the
// runner, proves the signed-in access again around every change and returns a fresh read.

#include <exception>
#include <utility>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "shared/family/family_checks.hpp"
#include "shared/family/host/family_host_operations.hpp"

namespace vorla::family {

namespace {

// Returns a reference into the optional passed in, so the snapshot that holds it must outlive the
// result.
template <class T>
const T& required(const std::optional<T>& value) {
  if (!value) throw platform::IllegalArgumentError("Required value was null.");
  return *value;
}

bool needsOrHasHost(const RunnerSettingsSnapshot& snapshot) { return snapshot.familyReady || snapshot.familyNeedsHost; }

}  // namespace

RunnerSettingsSnapshot allowAfterConnecting(IFamilyHostOperations& operations,
                                            const RunnerSettingsSnapshot& connected) {
  // Approves just when the host is connected, no replacement is waiting and a grant is present but
  // not yet approved. In the other cases the snapshot comes back unchanged, without a call.
  if (connected.connected && !connected.replacementIdentity && connected.personalAccess &&
      !connected.personalAccess->approved()) {
    return operations.approvePersonal(connected);
  }
  return connected;
}

// ---- Private steps shared by the actions.

FamilySetupSnapshot FamilyHostOperations::currentSetup(const std::string& accountId) {
  if (auto kept = keptSetupFor(accountId, sharedFor_)) return *kept;
  return load(accountId);
}

RunnerSettingsSnapshot FamilyHostOperations::reread(const std::string& accountId, const FamilySetupSnapshot& setup) {
  // This setup was obtained before the host was allowed, so its "needs a host" is out of date
  // after the change. It is forgotten first, and the read then asks for the full setup.
  if (setup.familyNeedsHost) {
    forgetSetup();
    return read(accountId, HostSetupSource::FULL);
  }
  return read(accountId, HostSetupSource::OPERATION);
}

// Used after a failed revoke. No grant, or one that is not approved, means the revoke took effect;
// a read that fails proves nothing and counts as still approved.
bool FamilyHostOperations::stillApproved(const std::string& accountId, const FamilyRunnerIdentity& identity) {
  try {
    const auto grant = runner_->personalAccess(accountId, identity);
    return grant && grant->approved();
  } catch (...) {
    platform::rethrowIfCancelled();
    return true;  // unconfirmed: the revoke is reported as failed
  }
}

// Makes two attempts with a pause between them. The first failure is dropped unless it is a
// cancellation; the second reaches the caller.
RunnerSettingsSnapshot FamilyHostOperations::reloadAfterRevoke(const std::string& accountId) {
  try {
    return read(accountId, HostSetupSource::FULL);
  } catch (...) {
    platform::rethrowIfCancelled();
  }
  platform::delay(revokeReloadPause_);
  return read(accountId, HostSetupSource::FULL);
}

// ---- The actions.

RunnerSettingsSnapshot FamilyHostOperations::createFamily(const RunnerSettingsSnapshot& snapshot) {
  const std::string& accountId = snapshot.accountId;
  // The access found here is the reference for the later requireSameAccess() calls, which compare
  // the current access with it.
  const SpaceReady ready = readyAccess(accountId);
  check(!snapshot.familyId);
  requireSameAccess(accountId, ready);

  // Observed before the creation, so what keep() receives with the new setup dates from before the
  // change.
  const Observation observation = observe();
  const FamilySetupSnapshot created = setup_->createFamily(accountId);
  // The family repository is optional; where there is one, it reads the change before the snapshot
  // returned below is built.
  if (family_) readAfterChange(*family_, accountId);
  keep(accountId, created, observation);
  return read(accountId, HostSetupSource::OPERATION);
}

RunnerSettingsSnapshot FamilyHostOperations::connect(const RunnerSettingsSnapshot& snapshot) {
  const std::string& accountId = snapshot.accountId;
  const SpaceReady ready = readyAccess(accountId);
  check(needsOrHasHost(snapshot));
  check(!snapshot.connected);
  check(!snapshot.replacementIdentity);
  const std::string& familyId = required(snapshot.familyId);

  const FamilySetupSnapshot current = currentSetup(accountId);
  // The snapshot may be older than this setup, so the family and its need for a host are tested
  // again on the current one.
  check(current.familyId == familyId && (current.familyReady || current.familyNeedsHost));

  const FamilyRunnerIdentity prepared = runner_->prepareConnection(accountId, familyId);
  // A snapshot without an identity accepts whatever was prepared. If one was shown to the user,
  // the prepared identity must equal it.
  check(!snapshot.identity || *snapshot.identity == prepared);

  // Proven before allowFamily(), so the change is not made under a different sign-in, and once
  // more after it, so its result is not returned under one.
  requireSameAccess(accountId, ready);
  runner_->allowFamily(accountId, prepared);
  requireSameAccess(accountId, ready);
  return reread(accountId, current);
}

RunnerSettingsSnapshot FamilyHostOperations::replace(const RunnerSettingsSnapshot& snapshot) {
  const std::string& accountId = snapshot.accountId;
  const SpaceReady ready = readyAccess(accountId);
  check(needsOrHasHost(snapshot));
  check(!snapshot.connected);
  const FamilyRunnerIdentity& identity = required(snapshot.identity);
  const FamilyRunnerIdentity& replacement = required(snapshot.replacementIdentity);
  const std::string& familyId = required(snapshot.familyId);

  const FamilySetupSnapshot current = currentSetup(accountId);
  check(current.familyId == familyId && (current.familyReady || current.familyNeedsHost));

  const FamilyRunnerStatus status = runner_->status(accountId, familyId);
  // The replacement the user saw must still be what the connection offers for that family and
  // generation.
  const auto offered = connection_->identity(replacement.familyId, replacement.generation);
  check(offered && *offered == replacement);
  // With identity A and replacement B shown, a status of B passes at once, as the switch has
  // already happened. A status of A passes only if its replacement is B, and a status of C is
  // refused.
  if (status.identity != replacement) {
    check(status.identity == identity);
    check(replacementOf(status, replacement) == replacement);
  }

  requireSameAccess(accountId, ready);
  runner_->allowFamily(accountId, replacement);
  requireSameAccess(accountId, ready);
  return reread(accountId, current);
}

// Returns the grant as the runner has it now, which may be none. With askHost the host is asked
// first; without it this is just another look, which is how the repair run polls.
std::optional<FamilyRunnerPersonalAccess> FamilyHostOperations::personalProposal(const RunnerSettingsSnapshot& snapshot,
                                                                                 bool askHost) {
  const std::string& accountId = snapshot.accountId;
  const SpaceReady ready = readyAccess(accountId);
  const FamilyRunnerIdentity& identity = required(snapshot.identity);
  check(snapshot.connected);
  check(!snapshot.replacementIdentity);
  check(snapshot.familyId == identity.familyId);

  if (askHost) askForPersonal(accountId, identity.familyId, identity);
  auto grant = runner_->personalAccess(accountId, identity);
  requireSameAccess(accountId, ready);
  return grant;
}

RunnerSettingsSnapshot FamilyHostOperations::approvePersonal(const RunnerSettingsSnapshot& snapshot) {
  const std::string& accountId = snapshot.accountId;
  const SpaceReady ready = readyAccess(accountId);
  check(snapshot.connected);
  const FamilyRunnerPersonalAccess& grant = required(snapshot.personalAccess);
  // The grant must belong to the identity and the family shown in the same snapshot, so that the
  // user approves what was on display.
  check(snapshot.identity == grant.identity);
  check(snapshot.familyId == grant.identity.familyId);

  // The approval needs the session's access token, so it runs inside the session. That session
  // must be of this account and of the enrollment the grant names, and access is proven again
  // right before the call.
  sessions_->withSession([&](const runner::RunnerClientSession& session) {
    check(session.accountId == accountId);
    check(session.enrollmentId == grant.identity.enrollmentId);
    requireSameAccess(accountId, ready);
    runner_->approvePersonal(accountId, grant, session.accessToken);
  });
  requireSameAccess(accountId, ready);
  return read(accountId, HostSetupSource::OPERATION);
}

RunnerSettingsSnapshot FamilyHostOperations::revokePersonal(const RunnerSettingsSnapshot& snapshot) {
  const std::string& accountId = snapshot.accountId;
  const SpaceReady ready = readyAccess(accountId);
  check(snapshot.connected);
  check(!snapshot.replacementIdentity);
  const FamilyRunnerPersonalAccess& grant = required(snapshot.personalAccess);
  check(grant.approved());
  check(snapshot.identity == grant.identity);
  check(snapshot.familyId == grant.identity.familyId);
  requireSameAccess(accountId, ready);

  // The failure is held back and not thrown at once, because a revoke can take effect and still
  // report an error. For example, if the reply is lost but the next read finds no approved grant,
  // the action carries on as a success.
  std::exception_ptr revokeFailure;
  try {
    runner_->revokePersonal(accountId, grant.identity);
  } catch (...) {
    platform::rethrowIfCancelled();
    revokeFailure = std::current_exception();
  }
  // A revocation that a follow-up read shows to have taken effect counts as done.
  if (revokeFailure && stillApproved(accountId, grant.identity)) std::rethrow_exception(revokeFailure);

  requireSameAccess(accountId, ready);
  // The revoke is done by now, so an error from here on concerns the reading of the new snapshot.
  return reloadAfterRevoke(accountId);
}

}  // namespace vorla::family
