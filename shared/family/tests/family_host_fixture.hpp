/*
 * Builds one consistent signed-in world around FamilyHostOperations and lets each test disturb it.
 * The constructor gives the account, setup, family state, session and runner status matching ids,
 * then creates the operations over them. Tests and operations share the same collaborator objects
 * through shared pointers, so scripting a fake after construction still reaches the operations.
 * Time comes from two separate sources, the virtual clock for pauses and wallMs for the unlock
 * snapshot, and moving one leaves the other where it is.
 */
#pragma once
// The host operations over scripted collaborators, a virtual monotonic clock, and a signed-in
// account with space access whose family is ready and whose runner names `host`.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/family/host/family_host_operations.hpp"
#include "shared/family/tests/family_host_fakes.hpp"
#include "shared/family/tests/family_host_operations_fakes.hpp"
#include "shared/family/tests/runner_fakes.hpp"

namespace vorla::family::testing {

using namespace std::chrono_literals;
using SpaceReady = model::account_access::SpaceReady;

inline const std::string kAccount = "account";
inline const std::string kFamily = "33333333-3333-4333-8333-333333333333";
inline const std::string kOtherFamily = "44444444-4444-4444-8444-444444444444";
inline const std::string kDeviceKey = "device-key";
inline const std::string kSpace = "personal-space";
// The tests expect this text with IllegalStateError, and kNull with IllegalArgumentError.
inline const std::string kCheckFailed = "Check failed.";
inline const std::string kNull = "Required value was null.";

// Passing nullopt removes the family id and the family access; familyReady still follows its own
// argument and stays true by default.
inline FamilySetupSnapshot readySetup(std::optional<std::string> familyId = kFamily, bool familyReady = true,
                               bool needsHost = false, bool held = false) {
  FamilySetupSnapshot setup;
  setup.availability = FamilySetupAvailability::READY;
  setup.personalSpaceId = kSpace;
  setup.familyId = familyId;
  setup.memberCount = 1;
  setup.personalReady = true;
  setup.familyReady = familyReady;
  setup.deviceKeyId = kDeviceKey;
  setup.familyNeedsHost = needsHost;
  if (familyId) setup.familyAccess = FamilyAccessStatus{familyId, held, std::nullopt};
  return setup;
}

// The message of the failure fn throws as E; fails the test when it throws nothing or else.
template <class E>
std::string failureOf(const std::function<void()>& fn) {
  // E is tried first, and types derived from it match too. Anything that is not a std::exception
  // passes through to the caller.
  try {
    fn();
  } catch (const E& error) {
    return platform::messageOf(error).value_or("");
  } catch (const std::exception& error) {
    // ADD_FAILURE does not end the test, so the empty string goes back to the caller's comparison,
    // which then fails as well.
    ADD_FAILURE() << "unexpected failure: " << error.what();
    return "";
  }
  ADD_FAILURE() << "no failure";
  return "";
}

class FamilyHostFixture : public ::testing::Test {
 protected:
  // The ids set here have to agree with each other, because the operations compare them. A test of
  // a refusal usually changes one of them.
  FamilyHostFixture() {
    auth->signIn(kAccount);
    access->transition(SpaceReady{kAccount, kDeviceKey, kSpace});
    setup->set(readySetup());
    FamilyState state;
    state.accountId = kAccount;
    state.familyId = kFamily;
    family->published.set(state);
    sessions->accountId = kAccount;
    sessions->familyId = kFamily;
    // Approving a grant is refused when the session's enrollment is not that of the host.
    sessions->enrollmentId = host.enrollmentId;
    // Generation 1 is also the generation of `host`; a status at 0 counts as behind.
    runner->runnerStatus = FamilyRunnerStatus{kFamily, 1, host, true};
    operations = std::make_shared<FamilyHostOperations>(collaborators(family, deviceStatus));
  }

  // The fixture's collaborators, with `family` and `deviceStatus` as given.
  FamilyHostOperations::Collaborators collaborators(std::shared_ptr<IFamilyRepo> withFamily,
                                                    std::shared_ptr<account::IAccountStatusRepo> withStatus) {
    // Copies pointers, not fakes. Family and device status are parameters so that a test can build
    // other operations with its own versions of these two.
    FamilyHostOperations::Collaborators k;
    k.setup = setup;
    k.runner = runner;
    k.connection = connection;
    k.sessions = sessions;
    k.access = access;
    k.auth = auth;
    // Measured on the virtual clock, so a test has to advance it by a full second before a revoke
    // reloads again.
    k.revokeReloadPause = 1s;
    k.unlocked = unlocked;
    k.family = std::move(withFamily);
    k.deviceStatus = std::move(withStatus);
    k.clock = clock;
    return k;
  }

  // Counts since the log was last cleared; a test that reads first should compare differences.
  int loads() const { return setup->log.count("load"); }
  RunnerSettingsSnapshot read(HostSetupSource source) { return operations->read(kAccount, source); }

  // Saved connection and approved grant: the host is fully set up on this device.
  void connectedAndApproved() {
    runner->endpointFor = host;
    runner->grant = std::optional(personalGrant(host, "approved"));
  }
  // Leaves out identity, connection and grant, so an operation that needs a known host fails on it
  // with kNull.
  RunnerSettingsSnapshot baseSnapshot() {
    RunnerSettingsSnapshot snapshot;
    snapshot.accountId = kAccount;
    snapshot.familyId = kFamily;
    snapshot.familyReady = true;
    return snapshot;
  }

  const FamilyRunnerIdentity host = hostIdentity(kFamily, 1, '1');
  // One generation after `host` and with another seed, so ids and keys differ as well as the
  // generation.
  const FamilyRunnerIdentity next = hostIdentity(kFamily, 2, '2');
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::atomic<std::int64_t> wallMs{1'700'000'000'000};
  std::shared_ptr<SignedInState> auth = std::make_shared<SignedInState>();
  std::shared_ptr<account::AccountAccessRepo> access = std::make_shared<account::AccountAccessRepo>();
  std::shared_ptr<ScriptedAccountSetup> setup = std::make_shared<ScriptedAccountSetup>();
  std::shared_ptr<ScriptedFamilyRepo> family = std::make_shared<ScriptedFamilyRepo>();
  std::shared_ptr<ScriptedDeviceStatus> deviceStatus = std::make_shared<ScriptedDeviceStatus>();
  std::shared_ptr<ScriptedHostRunner> runner = std::make_shared<ScriptedHostRunner>();
  std::shared_ptr<ScriptedRunnerConnection> connection = std::make_shared<ScriptedRunnerConnection>();
  std::shared_ptr<ScriptedSessions> sessions = std::make_shared<ScriptedSessions>();
  // The function keeps a pointer to the fixture and reads wallMs at each call, so a test can
  // change the time later, but the object must not be used once the fixture is gone.
  std::shared_ptr<AccountUnlockSnapshot> unlocked =
      std::make_shared<AccountUnlockSnapshot>([this] { return wallMs.load(); });
  // Declared last and so destroyed first, while the fixture's other members still exist.
  std::shared_ptr<FamilyHostOperations> operations;
};

}  // namespace vorla::family::testing
