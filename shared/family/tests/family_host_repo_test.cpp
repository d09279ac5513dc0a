// The family host repository over scripted host operations: the freshness window, reads and
// their failures, the followers, the repair runs and their failure reports. Its followers and
// runs are tasks of a scope on a virtual clock, so every suite here races threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "shared/encryption/protocol/list_errors.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/host/runner_settings_phase.hpp"
#include "shared/family/tests/family_host_fakes.hpp"
#include "shared/family/tests/family_host_repo_fakes.hpp"
#include "shared/model/account_access.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family::family_host_repo_test {
namespace {

using namespace testing;
using Kind = space::AuthorityEventKind;
using Stage = HostSetupStage;
using SpaceReady = model::account_access::SpaceReady;

// Two accounts stand in most tests: kAccount is the ready one the fixture signs in, kOther is the
// one whose events, snapshots and reads must not mix with it.
const std::string kAccount = "account-a";
const std::string kOther = "account-b";
const std::string kFamily = "33333333-3333-4333-8333-333333333333";

RunnerSettingsSnapshot snapshotOf(const std::string& accountId, std::optional<std::string> familyId = std::nullopt) {
  RunnerSettingsSnapshot snapshot;
  snapshot.accountId = accountId;
  snapshot.familyId = std::move(familyId);
  return snapshot;
}

// A ready family whose host this device is connected to, with the grant in `state`.
RunnerSettingsSnapshot connected(std::optional<std::string> grantState, std::int64_t revision = 1) {
  // The identity is always filled in, but the grant only when a state is given, so
  // connected(std::nullopt) is a host that answers and has proposed nothing yet. The revision
  // counts only beside a grant, because it is set on the grant itself.
  RunnerSettingsSnapshot snapshot = snapshotOf(kAccount, kFamily);
  snapshot.familyReady = true;
  snapshot.identity = hostIdentity(kFamily, 1);
  snapshot.connected = true;
  if (grantState) {
    snapshot.personalAccess = personalGrant(*snapshot.identity, *grantState);
    snapshot.personalAccess->revision = revision;
  }
  return snapshot;
}

class HostRepoFixture : public ::testing::Test {
 protected:
  HostRepoFixture() {
    access->transition(SpaceReady{kAccount, "device-key", "personal-space"});
    // The scripted read takes its gate and its snapshot together on entry and drops the lock
    // before it waits. A test can therefore call serve() or gateReads() while a read is held: the
    // held read still returns what was served when it began, and the next one sees the change.
    operations->onRead = [this](const std::string& accountId, HostSetupSource) {
      std::shared_ptr<Gate> gate;
      RunnerSettingsSnapshot snapshot;
      {
        std::lock_guard lock(scriptMutex);
        gate = readGate;
        snapshot = served;
      }
      if (gate) {
        // Counted before the wait, so a test that sees the number rise knows the read has already
        // copied its gate and snapshot, and can change the script without touching that read.
        gatedReads.update([](int n) { return n + 1; });
        gate->await();
      }
      // Checked after the gate, so a held read fails or succeeds by the value of the flag when the
      // gate opens, unlike the snapshot, which was fixed on entry.
      if (readFails) throw platform::IllegalStateError();
      // The snapshot always carries the account that was asked for, so one served for kAccount
      // also answers a read for kOther.
      snapshot.accountId = accountId;
      return snapshot;
    };
    operations->onForget = [this] {
      if (!forgetBlocks) return;
      forgetEntered->complete();
      forgetGate->await();
    };
    // Lets the scripted operations note which stage the repository shows at the moment they are
    // called. A follower may already call them while the repository is still being constructed;
    // shownRepo is null until then and the stage is noted as absent.
    operations->stageShown = [this]() -> std::optional<HostSetupStage> {
      const FamilyHostRepo* shown = shownRepo.load();
      if (shown == nullptr) return std::nullopt;
      return shown->state().value().stage;
    };
  }
  ~HostRepoFixture() override {
    // Cleared before the repository goes, so that an operation called during its destruction finds
    // null here and not a pointer to an object being torn down.
    shownRepo = nullptr;
    repo.reset();
  }
  using Gate = platform::CompletableDeferred<void>;

  // Builds the repository; its ready-account follower reads the account at once.
  void start(bool awaitFirstRead = true) {
    FamilyHostRepo::Collaborators k;
    k.operations = operations;
    k.access = access;
    k.scope = scope;
    k.nowMs = [this] { return nowMs.load(); };
    k.onHostAnswering = [this] { answered.update([](int n) { return n + 1; }); };
    k.events = events;
    k.family = family.flow();
    k.connections = connections.flow();
    k.analytics = analytics;
    repo = std::make_unique<FamilyHostRepo>(std::move(k));
    shownRepo = repo.get();
    // Waits for a snapshot as well as for the end of refreshing, because the state before the
    // first read is not refreshing either. A test that gates the first read has to pass false, or
    // this wait would run into its timeout.
    if (awaitFirstRead) await([](const FamilyHostState& s) { return s.snapshot && !s.refreshing; });
  }

  template <class Pred>
  FamilyHostState await(Pred pred) {
    return platform::withTimeout(10s, [&] { return repo->state().waitUntil(pred); });
  }
  // A state with no run yet is also not fixing, so the counter tells a finished run from one that
  // never began. It holds from the first run on, which is why tests with a second run wait for
  // fixesStarted == 2 instead.
  FamilyHostState settledRun() {
    return await([](const FamilyHostState& s) { return !s.fixing && s.fixesStarted > 0; });
  }
  // Changes only what later reads return; the state the repository already shows stays as it is
  // until one of them is made.
  void serve(RunnerSettingsSnapshot snapshot) {
    std::lock_guard lock(scriptMutex);
    served = std::move(snapshot);
  }
  // From now on every read waits for the returned gate.
  std::shared_ptr<Gate> gateReads() {
    auto gate = std::make_shared<Gate>();
    std::lock_guard lock(scriptMutex);
    readGate = gate;
    return gate;
  }
  int reads() const { return operations->count("read"); }
  // The family state of the account in its family, its status read.
  static FamilyState inTheFamily() {
    FamilyState state;
    state.accountId = kAccount;
    state.familyId = kFamily;
    state.statusRead = true;
    return state;
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // Built from the clock, so the clock has to be declared above it: members are initialised in
  // order of declaration. Delays inside the scope pass only when a test advances that clock.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::atomic<std::int64_t> nowMs{0};
  std::shared_ptr<account::AccountAccessRepo> access = std::make_shared<account::AccountAccessRepo>();
  std::shared_ptr<ScriptedHostOperations> operations = std::make_shared<ScriptedHostOperations>();
  std::shared_ptr<FeedEvents> events = std::make_shared<FeedEvents>();
  std::shared_ptr<RecordingHostAnalytics> analytics = std::make_shared<RecordingHostAnalytics>();
  HandledFeed<FamilyState> family;
  HandledFeed<std::string> connections;
  platform::MutableStateStream<int> answered{0};

  // What the scripted reads serve; a gate holds every read until it completes.
  std::mutex scriptMutex;
  RunnerSettingsSnapshot served = snapshotOf(kAccount);
  std::atomic<bool> readFails{false};
  // Null lets reads through. Replacing it does not free a read that waits at the former gate,
  // since that read keeps its own pointer, and a completed gate left in place holds nobody.
  std::shared_ptr<Gate> readGate;
  platform::MutableStateStream<int> gatedReads{0};  // reads that took their gate
  std::atomic<bool> forgetBlocks{false};
  std::shared_ptr<Gate> forgetGate = std::make_shared<Gate>();
  std::shared_ptr<Gate> forgetEntered = std::make_shared<Gate>();
  // Atomic because the scripted operations load it from the scope's threads while the test thread
  // sets and clears it.
  std::atomic<const FamilyHostRepo*> shownRepo{nullptr};
  std::unique_ptr<FamilyHostRepo> repo;
};

// ---- State and derived checks.

TEST(FamilyHostStateTest, DerivedChecks) {
  // No snapshot, or a snapshot without a family, counts as settled: there is nothing to wait for.
  // With a family, only ready and not held is settled, so of the four combinations below just the
  // first one passes.
  FamilyHostState state;
  EXPECT_TRUE(isSettled(state));
  state.snapshot = snapshotOf(kAccount);
  EXPECT_TRUE(isSettled(state));
  struct Row {
    bool ready, held, settled;
  };
  for (const Row& row : {Row{true, false, true}, Row{true, true, false}, Row{false, false, false}, Row{false, true, false}}) {
    state.snapshot = snapshotOf(kAccount, kFamily);
    state.snapshot->familyReady = row.ready;
    state.snapshot->familyHeld = row.held;
    EXPECT_EQ(isSettled(state), row.settled) << row.ready << row.held;
  }

  const std::string other = "44444444-4444-4444-8444-444444444444";
  // sameFamily compares only when the state holds a snapshot of the asked account. Without a
  // snapshot, or for another account as in the kOther check below, it answers true whatever family
  // and held flag are passed, so no move is seen where nothing can be compared.
  EXPECT_TRUE(sameFamily(FamilyHostState{}, kAccount, kFamily, true));
  state.snapshot = snapshotOf(kAccount, kFamily);
  EXPECT_TRUE(sameFamily(state, kAccount, kFamily, false));
  EXPECT_FALSE(sameFamily(state, kAccount, kFamily, true));
  EXPECT_FALSE(sameFamily(state, kAccount, other, false));
  EXPECT_FALSE(sameFamily(state, kAccount, std::nullopt, false));
  EXPECT_TRUE(sameFamily(state, kOther, std::nullopt, true));
  state.snapshot = snapshotOf(kAccount);
  EXPECT_TRUE(sameFamily(state, kAccount, std::nullopt, false));

  // A key exists only when everything holds at once: the grant approved, the host connected, the
  // family ready and no replacement identity waiting. The loop below breaks one condition at a
  // time on an otherwise good snapshot and expects the key to vanish.
  EXPECT_TRUE(approvedGrantKey(connected("approved")));
  EXPECT_FALSE(approvedGrantKey(connected("pending")));
  EXPECT_FALSE(approvedGrantKey(connected(std::nullopt)));
  for (auto change : std::vector<std::function<void(RunnerSettingsSnapshot&)>>{
           [](auto& s) { s.replacementIdentity = hostIdentity(kFamily, 2, '2'); },
           [](auto& s) { s.connected = false; }, [](auto& s) { s.familyReady = false; }}) {
    RunnerSettingsSnapshot snapshot = connected("approved");
    change(snapshot);
    EXPECT_FALSE(approvedGrantKey(snapshot));
  }
  // The revision is part of the key, so a grant approved anew under revision 2 is told from the
  // one under revision 1. HostAnsweringIsCalledOncePerNewGrantKey depends on this.
  EXPECT_NE(approvedGrantKey(connected("approved", 1)), approvedGrantKey(connected("approved", 2)));
  FamilyHostState counted;
  counted.fixesStarted = 1;
  EXPECT_EQ(std::hash<FamilyHostState>()(FamilyHostState{}), std::hash<FamilyHostState>()(FamilyHostState{}));
  EXPECT_NE(std::hash<FamilyHostState>()(counted), std::hash<FamilyHostState>()(FamilyHostState{}));
  EXPECT_EQ(wireValue(HostFix::FIX), "fix");
  EXPECT_EQ(wireValue(HostFix::CREATE_FAMILY), "create_family");
}

TEST(HostSetupFailureTest, ReasonAndCodeFromTheCauseChain) {
  // Wraps the cause two levels deep, so a row that uses it passes only if the whole chain of
  // causes is searched and not just the outer error.
  const auto nested = [](std::exception_ptr inner) {
    return std::make_exception_ptr(platform::IllegalStateError("outer", std::make_exception_ptr(
                                                                            platform::IllegalStateError("middle", inner))));
  };
  using Props = std::vector<std::pair<std::string, std::string>>;
  struct Row {
    HostFix kind;
    std::optional<Stage> stage;
    std::exception_ptr error;
    Props expected;
  };
  // The reason comes from the recognised cause, or is the error's type name when none is
  // recognised. A server code is passed on only in a plain form: "authority_changed" is kept,
  // while "Bad-Code" and a code of 65 letters are left out and the reason stays "server". An
  // absent stage is reported as "none".
  const std::vector<Row> rows{
      {HostFix::FIX, Stage::SHARING_KEYS,
       nested(std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE))),
       {{"operation", "fix"}, {"stage", "sharing_keys"}, {"reason", "runner"}, {"failure_code", "unavailable"}}},
      {HostFix::CREATE_FAMILY, Stage::CREATING_FAMILY,
       std::make_exception_ptr(model::AccountRpcException(409, "Bad-Code")),
       {{"operation", "create_family"}, {"stage", "creating_family"}, {"reason", "server"}}},
      {HostFix::FIX, std::nullopt, std::make_exception_ptr(model::AccountRpcException(409, "authority_changed")),
       {{"operation", "fix"}, {"stage", "none"}, {"reason", "server"}, {"failure_code", "authority_changed"}}},
      {HostFix::FIX, std::nullopt, std::make_exception_ptr(model::AccountRpcException(409, std::string(65, 'a'))),
       {{"operation", "fix"}, {"stage", "none"}, {"reason", "server"}}},
      {HostFix::FIX, Stage::STARTING_HOST,
       nested(std::make_exception_ptr(encryption::RecipientListException(encryption::ListError::BAD_MAGIC))),
       {{"operation", "fix"}, {"stage", "starting_host"}, {"reason", "list"}, {"failure_code", "bad_magic"}}},
      {HostFix::FIX, Stage::STARTING_HOST, nested(std::make_exception_ptr(FamilySpacePausedException())),
       {{"operation", "fix"}, {"stage", "starting_host"}, {"reason", "family_paused"}}},
      {HostFix::FIX, std::nullopt, std::make_exception_ptr(platform::IllegalArgumentError("Required value was null.")),
       {{"operation", "fix"}, {"stage", "none"}, {"reason", "IllegalArgumentError"}}},
  };
  for (const Row& row : rows) {
    lumar::AnalyticsProperties expected = lumar::AnalyticsProperties::object();
    for (const auto& [key, value] : row.expected) expected[key] = value;
    EXPECT_EQ(hostSetupFailure(row.kind, row.stage, row.error), expected) << expected.dump();
  }
}

// ---- Reads.

using FamilyHostReadThreads = HostRepoFixture;

TEST_F(FamilyHostReadThreads, ASettledStateIsServedFromTheWindowAndAnUnsettledOneAlwaysRead) {
  start();
  EXPECT_EQ(operations->callsOf("read").front().source, HostSetupSource::UNLOCK);
  EXPECT_EQ(reads(), 1);
  // The window is 300,000 ms from the last read, which was made at time 0. At 299,999 the refresh
  // is answered from the state and the count stays at 1; at exactly 300,000 the state is stale and
  // a second read is made.
  nowMs = 299'999;
  repo->refresh(false);
  EXPECT_EQ(reads(), 1);
  nowMs = 300'000;
  repo->refresh(false);
  EXPECT_EQ(reads(), 2);
  EXPECT_EQ(operations->callsOf("read").back().source, HostSetupSource::KEPT);
  // A family that is not ready yet: no window.
  RunnerSettingsSnapshot waiting = snapshotOf(kAccount, kFamily);
  serve(waiting);
  repo->refresh(true);
  // The forced refresh above was read 3. The clock has not moved since, yet both unforced calls
  // read again, 4 and 5, because a family that is not ready is unsettled and has no window.
  repo->refresh(false);
  repo->refresh(false);
  EXPECT_EQ(reads(), 5);
  EXPECT_EQ(repo->state().value().snapshot, waiting);
}

TEST_F(FamilyHostReadThreads, AFailedReadKeepsTheSnapshotAndTheNextSuccessClearsEveryFailureFlag) {
  start();
  const RunnerSettingsSnapshot first = *repo->state().value().snapshot;
  // A creation run that fails, re-read without a family: both run flags are up.
  operations->onCreate = [](const RunnerSettingsSnapshot&) -> RunnerSettingsSnapshot {
    throw platform::IllegalStateError();
  };
  repo->createFamily();
  const FamilyHostState failedRun = settledRun();
  EXPECT_TRUE(failedRun.fixFailed);
  EXPECT_TRUE(failedRun.createFailed);

  readFails = true;
  // A failed read raises only its own flag: the last good snapshot stays shown, and the flags of
  // the failed run stay up too, since nothing has yet shown that the trouble is over.
  repo->refresh(true);  // returns normally
  FamilyHostState state = repo->state().value();
  EXPECT_TRUE(state.failed);
  EXPECT_FALSE(state.refreshing);
  EXPECT_EQ(state.snapshot, first);
  EXPECT_TRUE(state.fixFailed);
  repo->reloadAccount();
  EXPECT_EQ(operations->callsOf("read").back().source, HostSetupSource::FULL);

  readFails = false;
  repo->refresh(true);
  state = repo->state().value();
  // One good read clears the read's flag and both run flags together. The run counter is not a
  // failure flag and keeps its value, because waiters use it to tell one run from the next.
  EXPECT_FALSE(state.failed || state.fixFailed || state.createFailed || state.refreshing);
  EXPECT_EQ(state.fixesStarted, 1);
}

TEST_F(FamilyHostReadThreads, AReadSucceedingWhileARunStartsKeepsFixing) {
  start();
  const auto gate = gateReads();
  // The read is held at its gate so that the run starts in the middle of it. When the read then
  // publishes its snapshot, it has to leave the fixing flag as the run set it; writing back a
  // state taken before the run would end the run in the eyes of every observer.
  repo->refreshInBackground(true);
  await([](const FamilyHostState& s) { return s.refreshing; });
  repo->fix();  // the run starts now and waits for the read's mutex
  // Checked with no wait: fix() marks the state before it returns, even though the run itself
  // cannot go on until the read is done.
  EXPECT_TRUE(repo->state().value().fixing);
  gate->complete();
  const FamilyHostState run = settledRun();
  EXPECT_EQ(run.fixesStarted, 1);
  EXPECT_FALSE(run.fixFailed);
}

TEST_F(FamilyHostReadThreads, AnAccountChangeDuringAReadDropsItsResult) {
  const auto gateOfA = gateReads();
  start(false);
  // Makes sure the read for the first account is really out before the account changes; otherwise
  // the change could come first and there would be no late result to drop.
  platform::withTimeout(10s, [&] { gatedReads.waitUntil([](int n) { return n == 1; }); });
  std::vector<FamilyHostState> seen;
  std::mutex seenMutex;
  auto subscription = repo->state().subscribe(platform::Dispatchers::defaultDispatcher(), [&](const FamilyHostState& s) {
    std::lock_guard lock(seenMutex);
    seen.push_back(s);
  });
  access->transition(SpaceReady{kOther, "device-key", "personal-space"});
  // Set before the first gate opens. Reads take turns on the mutex, so the read for kOther, whose
  // turn comes after, is held here, and the state with no snapshot and a refresh under way can be
  // observed.
  const auto gateOfB = gateReads();
  gateOfA->complete();
  FamilyHostState expected;
  expected.accountId = kOther;
  expected.refreshing = true;
  EXPECT_EQ(await([](const FamilyHostState& s) { return s.accountId == kOther; }).snapshot, std::nullopt);
  await([&](const FamilyHostState& s) { return s == expected; });
  gateOfB->complete();
  EXPECT_EQ(await([](const FamilyHostState& s) { return s.snapshot.has_value(); }).snapshot->accountId, kOther);
  // The subscriber may still be adding states on another thread, so the list is read under its
  // lock. The subscription began while kAccount had no snapshot yet, so a kAccount snapshot
  // anywhere in the list could only be the dropped result.
  std::lock_guard lock(seenMutex);
  for (const auto& state : seen) {
    EXPECT_FALSE(state.snapshot && state.snapshot->accountId == kAccount) << platform::toText(state);
  }
}

TEST_F(FamilyHostReadThreads, PublishShowsOnlyTheReadyAccountsSnapshot) {
  start();
  // A snapshot for an account other than the ready one is ignored, and what was shown stays. The
  // ready account's own snapshot below replaces the state without a read.
  repo->publish(snapshotOf(kOther, kFamily));
  EXPECT_EQ(repo->state().value().snapshot, snapshotOf(kAccount));
  nowMs = 10;
  repo->publish(snapshotOf(kAccount, kFamily));
  FamilyHostState expected;
  expected.accountId = kAccount;
  expected.snapshot = snapshotOf(kAccount, kFamily);
  EXPECT_EQ(repo->state().value(), expected);
  access->transition(model::account_access::Revoked{});
  await([](const FamilyHostState& s) { return s == FamilyHostState{}; });
  // With no ready account even a forced refresh asks nothing: the count stays at the one read made
  // by start().
  repo->refresh(true);
  EXPECT_EQ(reads(), 1);
}

// ---- Followers.

using FamilyHostFollowerThreads = HostRepoFixture;

TEST_F(FamilyHostFollowerThreads, AuthorityEventsByKind) {
  start();
  // Starting up may itself forget a setup, so the test compares against the count after start()
  // and not against zero.
  const int forgets = operations->forgets.value();
  // These three change nothing: two kinds that do not concern the setup, and one that does but
  // belongs to another account. The count is compared right after the sends, so the test relies on
  // an event being handled by the time send() returns.
  events->send(kAccount, Kind::DEVICES);
  events->send(kAccount, Kind::INVITATIONS);
  events->send(kOther, Kind::LISTS);
  EXPECT_EQ(operations->forgets.value(), forgets);
  events->send(kAccount, Kind::LISTS);  // settled: only the setup is forgotten
  EXPECT_EQ(operations->forgets.value(), forgets + 1);
  repo->refresh(false);  // within the window: nothing
  EXPECT_EQ(reads(), 1);

  events->send(kAccount, Kind::RUNNER_GRANTS);  // refreshes even when settled
  ASSERT_TRUE(operations->awaitCalls("read", 2));
  EXPECT_EQ(operations->callsOf("read").back().source, HostSetupSource::KEPT);

  // Unsettled: a membership change forgets and refreshes.
  serve(snapshotOf(kAccount, kFamily));
  // This forced read is number 3 and leaves an unready family in the state. The same sort of event
  // that only forgot the setup while settled now also has to start a read, number 4, which is
  // awaited because it runs in the background.
  repo->refresh(true);
  events->send(kAccount, Kind::MEMBERSHIP);
  ASSERT_TRUE(operations->awaitCalls("read", 4));
}

TEST_F(FamilyHostFollowerThreads, AConnectionRefreshesOnlyOutsideARun) {
  start();
  Gate connecting;
  Gate release;
  // Holds the run inside its first connect. The snapshot goes back still unconnected, so the run
  // connects again up to its step limit, but release stays completed and the later calls pass
  // straight through. The gates are locals captured by reference, so the run has to end before the
  // test does; settledRun() sees to that.
  operations->onConnect = [&](const RunnerSettingsSnapshot& s) {
    connecting.complete();
    release.await();
    return s;
  };
  RunnerSettingsSnapshot ready = snapshotOf(kAccount, kFamily);
  ready.familyReady = true;
  serve(ready);
  repo->refresh(true);
  repo->fix();
  platform::withTimeout(10s, [&] { connecting.await(); });
  connections.send(kAccount);  // during the run: ignored
  connections.send(kOther);
  release.complete();
  settledRun();
  // Two reads are the one from start() and the forced one: neither connection notice caused a
  // read, and a run that does not fail makes no read of its own. The next notice for kAccount,
  // with no run going, gives the third.
  EXPECT_EQ(reads(), 2);
  connections.send(kAccount);
  ASSERT_TRUE(operations->awaitCalls("read", 3));
}

TEST_F(FamilyHostFollowerThreads, AFamilyMoveReadsOnlyWhenFamilyOrHeldChanged) {
  RunnerSettingsSnapshot ready = snapshotOf(kAccount, kFamily);
  ready.familyReady = true;
  serve(ready);
  start();
  FamilyState state = inTheFamily();
  const int forgets = operations->forgets.value();
  family.send(state);  // what the snapshot shows already
  // The forced read gives the count a known value: one from start() and this one make 2, so an
  // extra read caused by the unchanged family state would show up below.
  repo->refresh(true);
  EXPECT_EQ(operations->forgets.value(), forgets);
  EXPECT_EQ(reads(), 2);

  state.held = true;
  ready.familyHeld = true;
  // Served before the family state is sent, since the read that the change starts takes its
  // snapshot the moment it begins.
  serve(ready);
  family.send(state);
  ASSERT_TRUE(operations->awaitCalls("read", 3));
  EXPECT_EQ(operations->callsOf("read").back().source, HostSetupSource::KEPT);
  EXPECT_EQ(operations->forgets.value(), forgets + 1);
  EXPECT_TRUE(await([](const FamilyHostState& s) { return s.snapshot->familyHeld; }).snapshot->familyHeld);
}

// The family gone from the family state (left, ended, the account removed from it) shows as no
// family at once, while the read that confirms it is still out (what follows the same state, the
// chat it closes and the new chat's composer, comes before that read is back); the read is still
// made, the kept setup forgotten. A family that comes, or stays, waits for its read.
TEST_F(FamilyHostFollowerThreads, TheFamilyGoneShowsAtOnceAndIsStillRead) {
  RunnerSettingsSnapshot ready = connected("approved");
  serve(ready);
  start();
  FamilyState state = inTheFamily();
  family.send(state);  // what the snapshot shows already
  // Baselines are taken after the unchanged state was sent, so the later counts hold only what the
  // family's going causes.
  const int readsBefore = reads();
  const int forgets = operations->forgets.value();
  const std::shared_ptr<Gate> gate = gateReads();
  serve(snapshotOf(kAccount));
  state.familyId = std::nullopt;
  family.send(state);
  // Read with no wait while the confirming read is still held, so what is shown here can only come
  // from the family state. The shown snapshot loses its connection along with its family; starting
  // from an approved, connected host is what gives that check its meaning.
  const FamilyHostState shown = repo->state().value();
  ASSERT_TRUE(shown.snapshot.has_value());
  EXPECT_EQ(shown.snapshot->accountId, kAccount);
  EXPECT_EQ(shown.snapshot->familyId, std::nullopt);
  EXPECT_FALSE(shown.snapshot->connected);
  EXPECT_EQ(composerPhase(shown), RunnerSettingsPhase::FAMILY_REQUIRED);
  // The read still comes, and what it finds is shown.
  platform::withTimeout(10s, [&] { return gatedReads.waitUntil([](int n) { return n >= 1; }); });
  EXPECT_EQ(operations->forgets.value(), forgets + 1);
  gate->complete();
  ASSERT_TRUE(operations->awaitCalls("read", readsBefore + 1));
  await([](const FamilyHostState& s) { return !s.refreshing; });

  // A family that comes is shown once read, not before.
  const std::shared_ptr<Gate> again = gateReads();
  serve(ready);
  state.familyId = kFamily;
  family.send(state);
  // The opposite direction is not shown early: the family state names only the family, and whether
  // it is ready or its host connected is known only from the read, still held here.
  EXPECT_EQ(repo->state().value().snapshot->familyId, std::nullopt);
  again->complete();
  EXPECT_EQ(await([](const FamilyHostState& s) { return s.snapshot->familyId.has_value(); }).snapshot->familyId, kFamily);
}

// A read already out when the family goes was made under the family that was: what it finds
// never replaces the family's going shown, nor is any of it shown; the read the going makes
// after it is the one shown.
TEST_F(FamilyHostFollowerThreads, AReadOutWhenTheFamilyGoesNeverBringsItBack) {
  serve(connected("approved"));
  start();
  FamilyState state = inTheFamily();
  family.send(state);  // what the snapshot shows already
  const int readsBefore = reads();
  const std::shared_ptr<Gate> early = gateReads();
  repo->refreshInBackground(true);  // finds the family, held at its gate
  // The held read has now copied the connected family as its result. Without this wait the serve()
  // below could reach it first, and there would be no outdated answer to test.
  platform::withTimeout(10s, [&] { return gatedReads.waitUntil([](int n) { return n == 1; }); });
  const std::shared_ptr<Gate> following = gateReads();
  serve(snapshotOf(kAccount));
  state.familyId = std::nullopt;
  family.send(state);
  ASSERT_EQ(repo->state().value().snapshot->familyId, std::nullopt);
  std::vector<FamilyHostState> seen;
  std::mutex seenMutex;
  // Subscribed only after the family's going is shown, so a state with a family in this list means
  // that it was brought back.
  auto subscription = repo->state().subscribe(platform::Dispatchers::defaultDispatcher(), [&](const FamilyHostState& s) {
    std::lock_guard lock(seenMutex);
    seen.push_back(s);
  });
  early->complete();
  // The early read is done once the read that follows the going holds the mutex and its gate.
  platform::withTimeout(10s, [&] { return gatedReads.waitUntil([](int n) { return n == 2; }); });
  // Looks at the moment between the two reads: the outdated result has been discarded, which
  // counts neither as a failure nor as the end of refreshing, because the read that follows is
  // still out.
  const FamilyHostState between = repo->state().value();
  EXPECT_EQ(between.snapshot->familyId, std::nullopt) << platform::toText(between);
  EXPECT_TRUE(between.refreshing);
  EXPECT_FALSE(between.failed);
  following->complete();
  ASSERT_TRUE(operations->awaitCalls("read", readsBefore + 2));
  const FamilyHostState last = await([](const FamilyHostState& s) { return !s.refreshing; });
  EXPECT_EQ(last.snapshot, snapshotOf(kAccount));
  EXPECT_FALSE(last.failed);
  subscription.cancel();
  std::lock_guard lock(seenMutex);
  for (const auto& shown : seen) {
    EXPECT_FALSE(shown.snapshot && shown.snapshot->familyId) << platform::toText(shown);
  }
}

TEST_F(FamilyHostFollowerThreads, HostAnsweringIsCalledOncePerNewGrantKey) {
  start();
  repo->publish(connected("approved", 1));
  platform::withTimeout(10s, [&] { answered.waitUntil([](int n) { return n == 1; }); });
  // Same revision, so the same key, though the state differs and observers are told of it. The
  // calls run: revision 1 gives the first, revision 1 again gives none, revision 2 gives the
  // second.
  RunnerSettingsSnapshot sameKey = connected("approved", 1);
  sameKey.familyNeedsHost = true;  // another state, the same grant
  repo->publish(sameKey);
  repo->publish(connected("approved", 2));
  platform::withTimeout(10s, [&] { answered.waitUntil([](int n) { return n == 2; }); });
  EXPECT_EQ(answered.value(), 2);
}

// ---- Repair runs.

using FamilyHostRunThreads = HostRepoFixture;

TEST_F(FamilyHostRunThreads, AFixWithoutSnapshotWhileFixingOrForAnotherAccountChangesNothing) {
  const auto gate = gateReads();
  start(false);
  // Without a snapshot there is nothing to judge a repair by, so the request is dropped, not
  // queued: the counter is still 0 and no run begins when the read completes.
  repo->fix();  // no snapshot yet
  EXPECT_EQ(repo->state().value().fixesStarted, 0);
  gate->complete();
  await([](const FamilyHostState& s) { return s.snapshot.has_value(); });

  // Two requests at once start one run; one made while it runs is dropped.
  Gate release;
  operations->onCreate = [&](const RunnerSettingsSnapshot& s) {
    release.await();
    RunnerSettingsSnapshot created = s;
    created.familyId = kFamily;
    return created;
  };
  // Both threads may find no run going at the same moment, so checking and marking the run have to
  // be one step. The creation is held at release, which keeps the run alive for the third request
  // below.
  std::thread other([&] { repo->fix(); });
  repo->fix();
  other.join();
  repo->fix();
  EXPECT_EQ(repo->state().value().fixesStarted, 1);
  release.complete();
  const FamilyHostState run = settledRun();
  EXPECT_EQ(run.fixesStarted, 1);
  EXPECT_EQ(operations->count("createFamily"), 1);

  // Another account is ready while the published snapshot is still this one's.
  forgetBlocks = true;
  access->transition(SpaceReady{kOther, "device-key", "personal-space"});
  // The account's follower is now stopped in forget, after the new account became ready and before
  // its state is published. In that gap the shown snapshot belongs to kAccount and the ready
  // account is kOther, so fix() has to compare the two and refuse.
  platform::withTimeout(10s, [&] { forgetEntered->await(); });
  repo->fix();
  EXPECT_EQ(repo->state().value().fixesStarted, 1);
  EXPECT_EQ(repo->state().value().snapshot->accountId, kAccount);
  forgetGate->complete();
  await([](const FamilyHostState& s) { return s.accountId == kOther && s.snapshot; });
}

TEST_F(FamilyHostRunThreads, AHostThatNeverProposesEndsTheRunAfterSixteenRequests) {
  serve(connected(std::nullopt));
  start();
  repo->fix();
  ASSERT_TRUE(operations->awaitCalls("personalProposal", 1));
  for (int wait = 1; wait <= 15; ++wait) {
    // The clock may be advanced only once the run has set its timer; an advance made earlier would
    // pass before the wait began, and the wait would then last longer than the test allows for.
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    clock->advanceBy(999ms);
    // Each pause is one second exactly. In round 1 the count is still 1 after 999 ms and becomes 2
    // at 1,000 ms; round 15 brings request 16 at 15 s, and the run ends without another pause.
    EXPECT_EQ(operations->count("personalProposal"), wait);  // still waiting
    clock->advanceBy(1ms);
    ASSERT_TRUE(operations->awaitCalls("personalProposal", wait + 1));
  }
  const FamilyHostState run = settledRun();
  const auto proposals = operations->callsOf("personalProposal");
  ASSERT_EQ(proposals.size(), 16u);
  // Only the first request asks the host to propose; the other fifteen just look whether the
  // proposal has arrived.
  EXPECT_TRUE(proposals.front().askHost);
  for (std::size_t i = 1; i < proposals.size(); ++i) EXPECT_FALSE(proposals[i].askHost);
  for (const auto& call : proposals) EXPECT_EQ(call.stage, Stage::SHARING_KEYS);
  // Running out of requests is an ordinary end: no failure flag, no grant and no failure report.
  EXPECT_FALSE(run.fixFailed);
  EXPECT_FALSE(run.snapshot->personalAccess);
  EXPECT_EQ(clock->now(), 15s);
  EXPECT_TRUE(analytics->events().empty());
}

TEST_F(FamilyHostRunThreads, ARunnerGrantsEventEndsTheProposalWaitAtOnce) {
  serve(connected(std::nullopt));
  start();
  operations->onProposal = [this](const RunnerSettingsSnapshot& s, bool) -> std::optional<FamilyRunnerPersonalAccess> {
    // The count already includes the call being answered, so the first request finds nothing and
    // the second finds the pending grant.
    if (operations->count("personalProposal") < 2) return std::nullopt;
    return personalGrant(*s.identity, "pending");
  };
  operations->onApprove = [](const RunnerSettingsSnapshot& s) {
    RunnerSettingsSnapshot approved = s;
    approved.personalAccess->state = "approved";
    return approved;
  };
  // The event's own refresh reads after the run, and finds the grant approved.
  serve(connected("approved"));
  repo->fix();
  // The event has to arrive while the run is waiting between two requests, as it is that wait
  // which the event ends. The clock is never advanced, so the time of 0 s checked below proves
  // that the second request did not come from the timer.
  platform::withTimeout(10s, [&] { repo->awaitProposalWaiters(1); });
  events->send(kAccount, Kind::RUNNER_GRANTS);
  const FamilyHostState run = settledRun();
  EXPECT_EQ(clock->now(), 0s);
  EXPECT_EQ(operations->count("personalProposal"), 2);
  EXPECT_EQ(operations->callsOf("approvePersonal").front().stage, Stage::SHARING_KEYS);
  EXPECT_TRUE(approvedGrantKey(*run.snapshot));
}

TEST_F(FamilyHostRunThreads, ConnectingAndApprovingAProposedGrantIsOneStep) {
  RunnerSettingsSnapshot notConnected = connected(std::nullopt);
  notConnected.connected = false;
  serve(notConnected);
  start();
  operations->onConnect = [](const RunnerSettingsSnapshot& s) {
    RunnerSettingsSnapshot next = connected("pending");
    next.accountId = s.accountId;
    return next;
  };
  operations->onApprove = [](const RunnerSettingsSnapshot& s) {
    RunnerSettingsSnapshot approved = s;
    approved.personalAccess->state = "approved";
    return approved;
  };
  repo->fix();
  const FamilyHostState run = settledRun();
  const auto calls = operations->calls();
  // Reads are left out, and the rest is compared as a whole with order and stage. A connect that
  // already returns a pending grant leads straight to the approval, so no personalProposal call
  // may appear in between.
  std::vector<std::pair<std::string, std::optional<Stage>>> made;
  for (const auto& call : calls) {
    if (call.name != "read") made.emplace_back(call.name, call.stage);
  }
  EXPECT_EQ(made, (std::vector<std::pair<std::string, std::optional<Stage>>>{
                      {"connect", Stage::STARTING_HOST}, {"approvePersonal", Stage::SHARING_KEYS}}));
  EXPECT_TRUE(approvedGrantKey(*run.snapshot));
  EXPECT_EQ(run.stage, std::nullopt);
  EXPECT_FALSE(run.fixing || run.fixFailed || run.createFailed);
}

TEST_F(FamilyHostRunThreads, ARunNeverMakesMoreThanNineteenSteps) {
  RunnerSettingsSnapshot notConnected = connected(std::nullopt);
  notConnected.connected = false;
  serve(notConnected);
  start();
  repo->fix();  // every connect leaves the host unconnected
  const FamilyHostState run = settledRun();
  // The limit ends a run that makes no progress, and reaching it is not reported as a failure.
  EXPECT_EQ(operations->count("connect"), 19);
  EXPECT_FALSE(run.fixFailed);
  // A family neither ready nor asking for a host: nothing to do.
  serve(snapshotOf(kAccount, kFamily));
  repo->refresh(true);
  repo->fix();
  // A run is still started and counted, so the state goes through fixing and back, but it finds no
  // step to take and the connect count stays at 19.
  await([](const FamilyHostState& s) { return !s.fixing && s.fixesStarted == 2; });
  EXPECT_EQ(operations->count("connect"), 19);
}

TEST_F(FamilyHostRunThreads, AFailedCreationReportsAndPublishesTheReread) {
  start();
  operations->onCreate = [](const RunnerSettingsSnapshot&) -> RunnerSettingsSnapshot {
    throw platform::IllegalStateError("wrapped", std::make_exception_ptr(
                                                     model::AccountRpcException(409, "family_exists")));
  };
  repo->createFamily();
  FamilyHostState run = settledRun();
  EXPECT_TRUE(run.fixFailed);
  EXPECT_TRUE(run.createFailed);
  EXPECT_FALSE(run.failed || run.refreshing);
  // A failed run is followed by a read of its own, so the state shown is what really exists after
  // the failure and not what the run assumed.
  EXPECT_EQ(operations->callsOf("read").back().source, HostSetupSource::KEPT);
  ASSERT_EQ(analytics->events().size(), 1u);
  EXPECT_EQ(analytics->events()[0].first, "host_setup_failed");
  EXPECT_EQ(analytics->events()[0].second.dump(),
            R"({"operation":"create_family","stage":"creating_family","reason":"server","failure_code":"family_exists"})");

  // The re-read shows the family after all: not a failed creation.
  serve(snapshotOf(kAccount, kFamily));
  // The shown snapshot still has no family, since serve() changes only later reads, so this
  // request does start a run. Creation fails again, but the read after it finds the family: the
  // run counts as failed, the creation does not.
  repo->createFamily();
  run = await([](const FamilyHostState& s) { return !s.fixing && s.fixesStarted == 2; });
  EXPECT_FALSE(run.createFailed);
  EXPECT_TRUE(run.fixFailed);
  EXPECT_EQ(run.snapshot, snapshotOf(kAccount, kFamily));
  // A family shown: createFamily asks for nothing.
  repo->createFamily();
  EXPECT_EQ(repo->state().value().fixesStarted, 2);
}

}  // namespace
}  // namespace vorla::family::family_host_repo_test
