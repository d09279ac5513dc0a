// The PIN setting status and the guard maintainer over the PIN recovery repository with a
// scripted setup backend, session source and runner guard.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "platform/async/scope.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/family/pin/pin_account_repo.hpp"
#include "shared/family/pin/pin_guard_maintainer.hpp"
#include "shared/family/tests/pin_fakes.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/runner_fakes.hpp"

namespace vorla::family::pin_guard_maintainer_test {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Json = platform::OrderedJson;
using Op = FamilySetupOperation;
using Outcome = PinMaintenanceOutcome;
using Trigger = PinMaintenanceTrigger;

// The server's status names CURRENT by default. OLDER is used for material left on the device from
// a registration the server no longer names.
constexpr const char* CURRENT = "81818181-8181-4181-8181-818181818181";
constexpr const char* OLDER = "82828282-8282-4282-8282-828282828282";

// Wires the PIN repository, the account view and the maintainer to the same fakes, so one change
// to the status, the guard or the storage is seen by all three. Tests drive them through `status`,
// `signedIn` and `generation`, which the callbacks read at call time.
class PinGuardTest : public RepoFixture {
 protected:
  PinGuardTest() {
    // Returns whatever `status` holds when the call comes, so setRegistration() takes effect
    // without a new handler.
    backend_->handlers[Op::PIN_STATUS] = [this](const Json&) { return status; };
    setRegistration(CURRENT);
  }
  void setRegistration(const std::optional<std::string>& id, bool locked = false) {
    // The whole object is rebuilt, so a registration id from an earlier call cannot linger: with
    // no id the key is absent, not null.
    status = Json{{"registered", id.has_value()},
                  {"attempts", locked ? 25 : 0},
                  {"retry_after_ms", 0},
                  {"locked", locked},
                  {"trusted_device_count", 3},
                  {"password_backup_present", false},
                  {"personal_space_id", "b0b0b0b0-b0b0-b0b0-b0b0-b0b0b0b0b0b0"},
                  {"personal_epoch", 0},
                  {"personal_authority_revision", 1}};
    if (id) status["registration_id"] = *id;
  }
  void hold(const std::optional<std::string>& registrationId) {
    if (!registrationId) {
      storage->deleteItem("pin." + accountId);
      return;
    }
    encryption::PinRecoveryCodec codec(crypto);
    // Written with the real codec under the key the repository reads, so the code under test
    // decodes it as it would its own material.
    storage->storeString("pin." + accountId, codec.encodeGuardMaterial(encryption::PinGuardMaterial(
                                                 *registrationId, Bytes(32, 5), Bytes(32, 6))));
  }
  bool held() { return storage->retrieveString("pin." + accountId).has_value(); }
  void guardState(runner::PinGuardState state) { guard->guardStatus.state = state; }
  // Checks that each line starts with a trace id, strips that varying part and empties the buffer.
  // A second call therefore returns just the lines written since the first.
  std::vector<std::string> untraced() {
    std::lock_guard lock(mutex);
    static const std::regex trace("^trace=[0-9a-f-]{36} ");
    std::vector<std::string> out;
    for (const auto& line : lines) {
      EXPECT_TRUE(std::regex_search(line, trace)) << line;
      out.push_back(std::regex_replace(line, trace, ""));
    }
    lines.clear();
    return out;
  }

  // The PIN repository's collaborators: the fixture's fakes and an empty device identity.
  PinRecoveryRepo::Collaborators pinParts() {
    // Called from the initializer of `pins`, so the backend, sessions and guard fields must stay
    // declared above that field; otherwise null pointers would be copied in here.
    PinRecoveryRepo::Collaborators k;
    k.backend = backend_;
    k.devices = std::make_shared<FakeDeviceAccess>(FamilyDeviceIdentity{});
    k.storage = storage;
    k.crypto = crypto;
    k.sessions = sessions;
    k.guard = guard;
    k.currentAccount = [this] { return signedIn; };
    k.lists = repo;
    return k;
  }

  Json status;
  std::optional<std::string> signedIn = accountId;
  // Empty means that no runner connection is saved; another number stands for a new connection and
  // so for a new key in the maintainer's memory.
  std::optional<std::int64_t> generation = 1;
  std::shared_ptr<FakeSetupBackend> backend_ = std::make_shared<FakeSetupBackend>();
  std::shared_ptr<FakeSessions> sessions = std::make_shared<FakeSessions>(accountId);
  std::shared_ptr<FakeGuard> guard = std::make_shared<FakeGuard>();
  std::shared_ptr<PinRecoveryRepo> pins = std::make_shared<PinRecoveryRepo>(pinParts());
  PinAccountRepo accounts{nullptr, pins, sessions, guard};
  std::mutex mutex;
  std::vector<std::string> lines;
  // Declared last because its callbacks use the fields above, the log's mutex and buffer included;
  // it is thus also destroyed before them.
  PinGuardMaintainer maintainer{{.pins = pins,
                                 .sessions = sessions,
                                 .guard = guard,
                                 .currentAccount = [this] { return signedIn; },
                                 .runnerGeneration = [this](const std::string&) { return generation; },
                                 .retryDelaysMs = PinGuardMaintainer::DEFAULT_RETRY_DELAYS_MS(),
                                 .log =
                                     [this](const std::string& line) {
                                       // Retries log from a task's thread while the test may read
                                       // the lines, so both sides take the mutex.
                                       std::lock_guard lock(mutex);
                                       lines.push_back(line);
                                     }}};
};

// NEEDS_SET_AGAIN needs two things at once: the runner says the guard is missing, and the device
// holds no material of the current registration. A runner that cannot be asked gives ON, so an
// outage does not tell the user to set the PIN again.
TEST_F(PinGuardTest, TheSettingStatusFollowsTheRegistrationTheGuardAndTheHeldMaterial) {
  const auto unreachable = std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE));
  struct Case {
    const char* name;
    std::optional<std::string> registration;
    bool locked;
    std::optional<runner::PinGuardState> guard;  // none: the runner cannot be asked
    std::optional<std::string> heldMaterial;
    PinSettingState expected;
  };
  const std::vector<Case> cases{
      {"not registered", std::nullopt, false, runner::PinGuardState::MISSING, std::nullopt, PinSettingState::OFF},
      {"locked", CURRENT, true, runner::PinGuardState::MISSING, std::nullopt, PinSettingState::LOCKED},
      {"unreachable runner", CURRENT, false, std::nullopt, std::nullopt, PinSettingState::ON},
      {"guard present", CURRENT, false, runner::PinGuardState::READY, std::nullopt, PinSettingState::ON},
      {"missing, own material", CURRENT, false, runner::PinGuardState::MISSING, CURRENT, PinSettingState::ON},
      {"missing, older material", CURRENT, false, runner::PinGuardState::MISSING, OLDER,
       PinSettingState::NEEDS_SET_AGAIN},
      {"missing, no material", CURRENT, false, runner::PinGuardState::MISSING, std::nullopt,
       PinSettingState::NEEDS_SET_AGAIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setRegistration(c.registration, c.locked);
    // Cleared as well as set, so a failure does not carry over into the next row. The guard state
    // does carry over: the unreachable row still has MISSING from the row before and no material,
    // yet expects ON, because the session fails before the guard is asked.
    sessions->failure = c.guard ? nullptr : unreachable;
    if (c.guard) guardState(*c.guard);
    hold(c.heldMaterial);
    // The 3 is the trusted device count from setRegistration(), passed through whatever the state.
    EXPECT_EQ(accounts.settingStatus(accountId), (PinSettingStatus{c.expected, 3}));
  }
  // A session of another account counts as not missing.
  setRegistration(CURRENT);
  sessions->failure = nullptr;
  // The inputs equal those of the last row, which gave NEEDS_SET_AGAIN; just the account of the
  // lent session differs.
  sessions->accountId = "90000000-0000-4000-8000-000000000009";
  guardState(runner::PinGuardState::MISSING);
  hold(std::nullopt);
  EXPECT_EQ(accounts.settingStatus(accountId).state, PinSettingState::ON);
}

// A settled answer makes later ACCOUNT_READY and FOREGROUND runs skip. RUNNER_CONNECTED asks again
// regardless, and onForeground() lets the next FOREGROUND run ask again.
TEST_F(PinGuardTest, SettledAnswersAreRememberedUntilTheKeyChanges) {
  hold(CURRENT);
  guardState(runner::PinGuardState::READY);
  EXPECT_EQ(maintainer.maintain(Trigger::ACCOUNT_READY), Outcome::PRESENT);
  EXPECT_EQ(maintainer.maintain(Trigger::ACCOUNT_READY), Outcome::SKIPPED);
  EXPECT_EQ(maintainer.maintain(Trigger::FOREGROUND), Outcome::SKIPPED);
  EXPECT_EQ(maintainer.maintain(Trigger::RUNNER_CONNECTED), Outcome::PRESENT);
  maintainer.onForeground();
  guardState(runner::PinGuardState::MISSING);
  EXPECT_EQ(maintainer.maintain(Trigger::FOREGROUND), Outcome::INSTALLED);
  EXPECT_EQ(guard->installs.size(), 1u);
  // Five runs but three lines: the two skipped runs log nothing.
  EXPECT_EQ(untraced(), (std::vector<std::string>{
                            "pin_guard_maintenance trigger=account_ready outcome=present",
                            "pin_guard_maintenance trigger=runner_connected outcome=present",
                            "pin_guard_maintenance trigger=foreground outcome=installed",
                        }));

  // No saved connection: not remembered.
  generation.reset();
  EXPECT_EQ(maintainer.maintain(Trigger::ACCOUNT_READY), Outcome::NOT_CONNECTED);
  generation = 2;
  // Older material is dropped; the same key is then skipped.
  hold(OLDER);
  // Generation 2 makes a new key, so the answer settled under generation 1 does not cause a skip
  // here.
  EXPECT_EQ(maintainer.maintain(Trigger::ACCOUNT_READY), Outcome::STALE_MATERIAL_DROPPED);
  EXPECT_FALSE(held());
  EXPECT_EQ(maintainer.maintain(Trigger::ACCOUNT_READY), Outcome::SKIPPED);
  // Nobody signed in: skipped without a line.
  signedIn.reset();
  // RUNNER_CONNECTED asks even for a settled key, so this skip can come from nothing but the
  // missing account.
  EXPECT_EQ(maintainer.maintain(Trigger::RUNNER_CONNECTED), Outcome::SKIPPED);
  EXPECT_EQ(untraced(), (std::vector<std::string>{
                            "pin_guard_maintenance trigger=account_ready outcome=not_connected",
                            "pin_guard_maintenance trigger=account_ready outcome=stale_material_dropped",
                        }));
}

TEST_F(PinGuardTest, AGuardThatCannotBeInstalledLeavesTheKeyOpen) {
  hold(CURRENT);
  guardState(runner::PinGuardState::MISSING);
  // The material is gone by the time the install reads it.
  sessions->failure = nullptr;
  // Deletes the material during the status read, between the maintainer's first look at it and the
  // installation.
  backend_->handlers[Op::PIN_STATUS] = [this](const Json&) {
    hold(std::nullopt);
    return status;
  };
  EXPECT_EQ(maintainer.maintain(Trigger::ACCOUNT_READY), Outcome::NO_MATERIAL);
  backend_->handlers[Op::PIN_STATUS] = [this](const Json&) { return status; };
  // Not remembered: the next run goes on (and finds nothing held).
  EXPECT_EQ(maintainer.maintain(Trigger::ACCOUNT_READY), Outcome::NO_MATERIAL);
  // The second run found nothing held from the start, which is a settled answer, unlike material
  // that vanished midway.
  EXPECT_EQ(maintainer.maintain(Trigger::ACCOUNT_READY), Outcome::SKIPPED);

  hold(CURRENT);
  sessions->failure = std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE));
  // The key is settled by the run above, so ACCOUNT_READY would be skipped; RUNNER_CONNECTED gets
  // through to the failing session.
  EXPECT_EQ(maintainer.maintain(Trigger::RUNNER_CONNECTED), Outcome::FAILED);
  const auto logged = untraced();
  // Earlier runs have lines in the buffer too, hence the look at the last one.
  EXPECT_EQ(logged.back(), "pin_guard_maintenance trigger=runner_connected outcome=failed reason=runner_unavailable");
}

// The retries wait on the task's virtual clock; a new connection cancels them from another task.
using PinGuardThreads = PinGuardTest;

// The alias gives this test a suite name of its own on the same fixture.
TEST_F(PinGuardThreads, AFailureAfterAConnectionIsRetriedOnTheScheduleThenGivenUp) {
  hold(CURRENT);
  sessions->failure = std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE));
  auto clock = std::make_shared<platform::VirtualClock>();
  auto scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::mutex momentsMutex;
  std::vector<std::chrono::nanoseconds> moments;
  // Each run reads the status once before its session fails, so the virtual times of these reads
  // are the times of the runs.
  backend_->handlers[Op::PIN_STATUS] = [&](const Json&) {
    std::lock_guard lock(momentsMutex);
    moments.push_back(clock->now());
    return status;
  };
  const auto reads = [&] {
    std::lock_guard lock(momentsMutex);
    return moments.size();
  };
  auto deferred = scope.async([&] { return maintainer.afterConnecting(); });
  while (!deferred.isCompleted()) {
    // Time moves just while the task is waiting on a timer. Moving it earlier would shift the
    // start of the next wait and with it the recorded moments. Steps of one second cannot
    // overshoot, as the waits are whole seconds.
    if (clock->awaitPendingTimers(1, 20ms)) clock->advanceBy(1s);
  }
  EXPECT_EQ(deferred.await(), Outcome::FAILED);
  // The first run comes at once, then the waits are 1, 2, 4, 8, 15, 30 and 60 seconds: 0+1=1,
  // 1+2=3, 3+4=7, 7+8=15, up to 60+60=120. After the eighth failure the outcome is final.
  EXPECT_EQ(moments, (std::vector<std::chrono::nanoseconds>{0s, 1s, 3s, 7s, 15s, 30s, 60s, 120s}));
  EXPECT_EQ(untraced().size(), 8u);

  // A new connection element cancels the pending retries and starts over.
  platform::MutableSharedStream<std::string> connections(0, 8);
  {
    std::lock_guard lock(momentsMutex);
    moments.clear();
  }
  auto job = maintainer.followConnections(connections.asFlow(), scope);
  // Gives the follower up to 500 × 10 ms, or 5 s, to subscribe, so the first element has a
  // receiver.
  for (int i = 0; i < 500 && connections.subscriptionCount() == 0; ++i) std::this_thread::sleep_for(10ms);
  connections.tryEmit(accountId);
  while (reads() < 2) {
    // The count is checked again because the pending timer may already be the 2 s wait after the
    // second read. Advancing then could bring on a third read by time alone and spoil the check
    // below.
    if (clock->awaitPendingTimers(1, 20ms) && reads() < 2) clock->advanceBy(1s);
  }
  connections.tryEmit(accountId);
  // The clock stands still from here on, so a third read can come from the restart alone.
  for (int i = 0; i < 500 && reads() < 3; ++i) std::this_thread::sleep_for(10ms);
  job->cancelAndJoin();
  // Read without the mutex, since the job has been joined and no longer writes.
  ASSERT_EQ(moments.size(), 3u);
  EXPECT_EQ(moments[2], moments[1]);  // started over at once, not after the 2 s wait
  // The status handler and the task refer to locals of this test, so all work must have ended
  // before they go out of scope.
  scope.cancel();
  scope.join();
}

}  // namespace
}  // namespace vorla::family::pin_guard_maintainer_test
