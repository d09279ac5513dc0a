/*
 * Assembles the host snapshot for one account from the auth and access state, the account setup
 * and the runner's status. A read takes the ready access, gets a setup from the unlock hand-over,
 * the cache or a load, matches it to that access, and then looks up the host. The same access must
 * still hold at the end, or the read throws instead of returning. Cached setups are guarded by a
 * generation number taken before a load and compared when its result is stored.
 */
#include "shared/family/host/family_host_operations.hpp"

#include <utility>
#include <variant>

#include "platform/core/errors.hpp"
#include "shared/family/family_checks.hpp"
#include "shared/family/lists/shared_list_views.hpp"

namespace vorla::family {

namespace {

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Checks by hand the form the header gives as a pattern. The empty test must come before front().
// "a" and "host_2" pass, while "_host", "2host" and "Host" fail on the first character.
bool isReportableCode(std::string_view code) {
  if (code.empty() || code.size() > 64 || !isLower(code.front())) return false;
  for (char c : code.substr(1)) {
    if (!isLower(c) && !isDigit(c) && c != '_') return false;
  }
  return true;
}

FamilyHostOperations::FamilyHostOperations(Collaborators k)
    : setup_(std::move(k.setup)),
      runner_(std::move(k.runner)),
      connection_(std::move(k.connection)),
      sessions_(std::move(k.sessions)),
      access_(std::move(k.access)),
      auth_(std::move(k.auth)),
      revokeReloadPause_(k.revokeReloadPause),
      unlocked_(std::move(k.unlocked)),
      family_(std::move(k.family)),
      deviceStatus_(std::move(k.deviceStatus)),
      clock_(std::move(k.clock)),
      keptFor_(k.keptFor),
      sharedFor_(k.sharedFor) {
  // Tests the members, since the fields of `k` have been moved from by now. `family_` and
  // `deviceStatus_` may stay null; reusable() handles both cases.
  if (!setup_ || !runner_ || !connection_ || !sessions_ || !access_ || !auth_ || !unlocked_ || !clock_) {
    throw platform::IllegalArgumentError();
  }
}

// ---- Access.

FamilyHostOperations::SpaceReady FamilyHostOperations::readyAccess(const std::string& accountId) const {
  const account::AuthState signedIn = auth_->state().value();
  // `authenticated` points into the local `signedIn`, and `ready` below into the object held by
  // `state`, so both locals must outlive their pointers. The result is returned by value for the
  // same reason.
  const auto* authenticated = std::get_if<account::auth_state::Authenticated>(&signedIn);
  check(authenticated != nullptr && authenticated->user.id == accountId);
  const account::AccountAccessStatePtr state = access_->state().value();
  const auto* ready = state ? std::get_if<SpaceReady>(state.get()) : nullptr;
  if (ready == nullptr) throw platform::IllegalArgumentError("Required value was null.");
  check(ready->accountId == accountId);
  return *ready;
}

void FamilyHostOperations::requireSameAccess(const std::string& accountId, const SpaceReady& first) const {
  check(readyAccess(accountId) == first);
}

// ---- The kept setup.

FamilyHostOperations::Observation FamilyHostOperations::observe() const {
  std::int64_t generation = 0;
  {
    std::lock_guard lock(cacheMutex_);
    generation = cache_.generation;
  }
  return Observation{generation, platform::TimeMark::markNow(clock_)};
}

void FamilyHostOperations::keep(const std::string& accountId, const FamilySetupSnapshot& setup,
                                const Observation& observation) {
  // A setup that is not READY also raises the generation, so other loads already under way cannot
  // store their results either. forgetSetup takes the same non-recursive mutex, so it has to run
  // before the lock below.
  if (setup.availability != FamilySetupAvailability::READY) {
    forgetSetup();
    return;
  }
  std::lock_guard lock(cacheMutex_);
  // Example: a load observes generation 4, forgetSetup makes it 5, and the result is dropped here.
  // The caller of load() still receives its setup; it is just not kept.
  if (cache_.generation != observation.generation) return;
  cache_.kept = Kept{accountId, setup, observation.at};
}

void FamilyHostOperations::forgetSetup() {
  std::lock_guard lock(cacheMutex_);
  ++cache_.generation;
  cache_.kept.reset();
}

std::optional<FamilySetupSnapshot> FamilyHostOperations::keptSetupFor(const std::string& accountId,
                                                                      std::chrono::nanoseconds maxAge) const {
  std::optional<Kept> kept;
  {
    std::lock_guard lock(cacheMutex_);
    kept = cache_.kept;
  }
  // The limit is exclusive: with a maxAge of 30 s, a setup aged 29 s is returned and one aged
  // exactly 30 s is not.
  if (!kept || kept->accountId != accountId || kept->at.elapsedNow() >= maxAge) return std::nullopt;
  return kept->setup;
}

FamilySetupSnapshot FamilyHostOperations::load(const std::string& accountId) {
  const Observation observation = observe();
  FamilySetupSnapshot setup = setup_->load(accountId);
  keep(accountId, setup, observation);
  return setup;
}

// Decides whether a kept setup may stand in for a load on an ordinary read. Any disagreement gives
// none, and account() then loads. A kept setup without a ready family is refused here, so such an
// account is loaded again.
std::optional<FamilySetupSnapshot> FamilyHostOperations::reusable(const std::string& accountId,
                                                                  const SpaceReady& ready) const {
  if (!family_) return std::nullopt;
  auto kept = keptSetupFor(accountId, keptFor_);
  if (!kept || !kept->familyId || !kept->familyReady || kept->familyHeld() || kept->deviceKeyId != ready.deviceKeyId ||
      kept->personalSpaceId != ready.personalSpaceId) {
    return std::nullopt;
  }
  if (deviceStatus_) {
    const account::DeviceVerdicts verdicts = deviceStatus_->verdicts().value();
    // An account with no verdict yet passes; only a verdict that is not active, or is for another
    // device key, refuses the kept setup.
    if (auto found = verdicts.find(accountId); found != verdicts.end()) {
      const auto* active = std::get_if<account::device_verdict::Active>(&found->second.value);
      if (active == nullptr || active->device.deviceKeyId != ready.deviceKeyId) return std::nullopt;
    }
  }
  const FamilyState state = family_->current(accountId);
  // The kept family id is known to be set here, so a family state without an id counts as a
  // mismatch.
  if (state.familyId != kept->familyId || state.held) return std::nullopt;
  return kept;
}

// Chooses where the setup comes from. Cases that break fall through to the kept setup and finally
// to a load.
FamilySetupSnapshot FamilyHostOperations::account(const std::string& accountId, const SpaceReady& ready,
                                                  HostSetupSource source) {
  switch (source) {
    case HostSetupSource::UNLOCK:
      if (auto handed = unlocked_->take(accountId)) {
        Observation observation = observe();
        // Moves the mark back so the handed setup counts as already kUnlockAge old. It is then
        // reusable for only keptFor minus kUnlockAge, not for the full keptFor.
        observation.at -= kUnlockAge;
        keep(accountId, *handed, observation);
        return *handed;
      }
      break;
    case HostSetupSource::OPERATION:
      // Within sharedFor the kept setup is taken without the checks in reusable(). An older one
      // can still qualify below, under keptFor and those checks.
      if (auto kept = keptSetupFor(accountId, sharedFor_)) return *kept;
      break;
    case HostSetupSource::FULL:
      // Skips every kept setup, though the loaded one is itself kept for later reads.
      return load(accountId);
    case HostSetupSource::KEPT:
      break;
  }
  if (auto kept = reusable(accountId, ready)) return *kept;
  return load(accountId);
}

// ---- The read.

RunnerSettingsSnapshot FamilyHostOperations::read(const std::string& accountId, HostSetupSource source) {
  return withSharedListViews([&] { return readShared(accountId, source); });
}

RunnerSettingsSnapshot FamilyHostOperations::readShared(const std::string& accountId, HostSetupSource source) {
  const SpaceReady ready = readyAccess(accountId);
  const FamilySetupSnapshot setup = account(accountId, ready, source);
  // A setup from any source must match the access taken above. Each optional is tested before it
  // is dereferenced, so a missing id fails the check.
  check(setup.availability == FamilySetupAvailability::READY);
  check(setup.deviceKeyId && *setup.deviceKeyId == ready.deviceKeyId);
  check(setup.personalSpaceId && *setup.personalSpaceId == ready.personalSpaceId);

  RunnerSettingsSnapshot base;
  base.accountId = accountId;
  base.familyId = setup.familyId;
  base.familyReady = setup.familyReady;
  base.familyHeld = setup.familyHeld();
  base.familyNeedsHost = setup.familyNeedsHost;

  // A family that is not ready but needs a host is looked up too. In all other cases the snapshot
  // carries no host identity.
  RunnerSettingsSnapshot result = setup.familyId && (setup.familyReady || setup.familyNeedsHost)
                                      ? withHost(accountId, *setup.familyId, base)
                                      : std::move(base);
  // The calls above can block, and the account or its keys may change meanwhile; a snapshot built
  // for the earlier access is then discarded by the throw.
  requireSameAccess(accountId, ready);
  return result;
}

RunnerSettingsSnapshot FamilyHostOperations::withHost(const std::string& accountId, const std::string& familyId,
                                                      RunnerSettingsSnapshot base) {
  const FamilyRunnerStatus status = runner_->status(accountId, familyId);
  if (!status.identity) return base;
  const FamilyRunnerIdentity& identity = *status.identity;
  base.identity = identity;

  // A pending replacement comes before the connection: the snapshot returns without `connected`
  // set, and the current host is not asked for personal access.
  if (auto attested = runner_->attested(status)) {
    if (auto replacement = replacementOf(status, *attested)) {
      base.replacementIdentity = std::move(replacement);
      return base;
    }
  }
  if (status.familyReady && runner_->savedEndpoint(accountId, identity)) {
    base.connected = true;
    base.personalAccess = connectedPersonal(accountId, familyId, identity);
    return base;
  }
  // Not connected here, so the grant only tells what happened elsewhere. A missing grant, or one
  // neither approved nor revoked, leaves both flags false.
  const auto grant = personalElsewhere(accountId, identity);
  base.approvedOnAnotherDevice = grant && grant->approved();
  base.revokedOnAnotherDevice = grant && grant->state == "revoked";
  return base;
}

std::optional<FamilyRunnerIdentity> FamilyHostOperations::replacementOf(const FamilyRunnerStatus& status,
                                                                        const FamilyRunnerIdentity& candidate) {
  check(candidate.familyId == status.familyId);
  // Has to precede the generation check, which accepts only the next number: with the status at 7,
  // a candidate must be 8.
  if (status.identity == candidate) return std::nullopt;
  check(candidate.generation == status.generation + 1);
  // Even without a current identity, the candidate has already had to pass the family and
  // generation checks.
  if (!status.identity) return std::nullopt;
  const FamilyRunnerIdentity& current = *status.identity;
  check(candidate.installationId != current.installationId);
  check(candidate.enrollmentId != current.enrollmentId);
  check(candidate.signingPublicKey != current.signingPublicKey);
  check(candidate.encryptionPublicKey != current.encryptionPublicKey);
  return candidate;
}

FamilyRunnerPersonalAccess FamilyHostOperations::connectedPersonal(const std::string& accountId,
                                                                   const std::string& familyId,
                                                                   const FamilyRunnerIdentity& identity) {
  // An approved grant is returned without opening a session. Otherwise the host is asked first and
  // the grant read again; that second grant may still be unapproved, but it must exist.
  if (auto grant = runner_->personalAccess(accountId, identity); grant && grant->approved()) return *grant;
  askForPersonal(accountId, familyId, identity);
  auto grant = runner_->personalAccess(accountId, identity);
  if (!grant) throw platform::IllegalArgumentError("Required value was null.");
  return *grant;
}

std::optional<FamilyRunnerPersonalAccess> FamilyHostOperations::personalElsewhere(
    const std::string& accountId, const FamilyRunnerIdentity& identity) {
  try {
    return runner_->personalAccess(accountId, identity);
  } catch (...) {
    // Cancellation must still end the read. Any other failure becomes no grant, so the snapshot is
    // returned without it, whereas connectedPersonal lets failures through.
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
}

void FamilyHostOperations::askForPersonal(const std::string& accountId, const std::string& familyId,
                                          const FamilyRunnerIdentity& identity) {
  sessions_->withSession([&](const runner::RunnerClientSession& session) {
    // The session has to belong to this very account, family and enrollment before it is used, so
    // one opened to a previous host fails here.
    check(session.accountId == accountId);
    check(session.familyId == familyId);
    check(session.enrollmentId == identity.enrollmentId);
    runner_->personalRecipient(session);
  });
}

}  // namespace vorla::family
