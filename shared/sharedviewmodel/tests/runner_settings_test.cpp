// The family host settings page over a scripted host repository and the real settings flow: one
// owner per visit, one operation at a time with the flow's flag, the guards of each action, and
// the host states, refreshes and results that belong to someone else.
#include <gtest/gtest.h>

#include <map>

#include "shared/account/access/account_access_repo.hpp"
#include "shared/family/tests/family_host_fakes.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/runner/failures.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"
#include "shared/sharedviewmodel/settings/runner_settings_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::runner_settings_test {
namespace {

using namespace std::chrono_literals;
using family::FamilyHostState;
using family::RunnerSettingsPhase;
using family::RunnerSettingsSnapshot;
using flowcoordinator::SettingsFlowStep;
using testing_support::FakeAuthRepo;
using testing_support::Gate;
using State = RunnerSettingsUiState;

namespace hosts = vorla::family::testing;

// Each fixture test follows one path: the settings flow opens a visit, the view model reads the
// host stream and calls the scripted repository, and a result returns through publish() into that
// same stream. Operations run off the test's thread, so tests wait on streams with a 10 s limit,
// and hold a call at a Gate when they must look at the page in the middle of it. The tests without
// the fixture check message and text functions that need no running view model.
constexpr const char* kMe = "me";
constexpr const char* kFamily = "33333333-3333-4333-8333-333333333333";

// Sets just the fields that make family::phase() answer `phase`; open() relies on that match.
// CONNECT_HOST takes the default branch: a ready family and nothing else. LOADING and UNAVAILABLE
// would land there too, so tests reach those through a host state without a snapshot instead.
RunnerSettingsSnapshot snapshotOf(RunnerSettingsPhase phase, const std::string& accountId = kMe) {
  RunnerSettingsSnapshot s;
  s.accountId = accountId;
  // Leaves before a family id is set: having no family is what this phase means.
  if (phase == RunnerSettingsPhase::FAMILY_REQUIRED) return s;
  s.familyId = kFamily;
  s.familyReady = true;
  switch (phase) {
    case RunnerSettingsPhase::FAMILY_HELD:
      s.familyHeld = true;
      break;
    case RunnerSettingsPhase::FAMILY_WAITING:
      // Takes back the flag set above the switch: the family is known but not ready yet.
      s.familyReady = false;
      break;
    case RunnerSettingsPhase::REPLACE_HOST:
      // The replacement identity is all that sets this snapshot apart from the CONNECT_HOST one.
      s.replacementIdentity = hosts::hostIdentity(kFamily, 2, '2');
      break;
    case RunnerSettingsPhase::PERSONAL_ACCESS:
      s.connected = true;
      break;
    case RunnerSettingsPhase::READY:
      s.connected = true;
      // READY is PERSONAL_ACCESS plus an approved grant; without the grant the page would still
      // ask for personal access.
      s.personalAccess = hosts::personalGrant(hosts::hostIdentity(kFamily, 1), "approved");
      break;
    default:
      break;
  }
  return s;
}

// The state and its snapshot each carry an account id. hostOf(std::nullopt) therefore means "my
// account, nothing loaded", which the page shows as LOADING, while a state of another account
// needs the other id in both places.
FamilyHostState hostOf(std::optional<RunnerSettingsSnapshot> snapshot, bool failed = false,
                       std::optional<std::string> accountId = kMe) {
  FamilyHostState state;
  state.accountId = std::move(accountId);
  state.snapshot = std::move(snapshot);
  state.failed = failed;
  return state;
}

// Operations answer the snapshot scripted under their name, else the one they were given; each
// may wait at a gate or fail.
class ScriptedHostRepo final : public family::IFamilyHostRepo {
 public:
  // Public so that a test can set it directly and play a change on the host's side; state() hands
  // this same stream to the view model.
  platform::MutableStateStream<FamilyHostState> host{FamilyHostState{}};
  // What a refresh publishes, when set.
  std::optional<FamilyHostState> refreshed;

  // An answer stays for all later calls of `op`, while a gate or a failure serves one call only.
  // The name must be the string the override passes to run(), or the script is never used.
  void answer(const std::string& op, RunnerSettingsSnapshot s) { with([&] { answers_[op] = std::move(s); }); }
  void hold(const std::string& op, std::shared_ptr<Gate> gate) { with([&] { gates_[op] = std::move(gate); }); }
  // Used up by the next call: after fail("refresh", e), one refresh throws and the one after it
  // succeeds unless a failure is scripted again.
  void fail(const std::string& op, std::exception_ptr e) { with([&] { failures_[op] = std::move(e); }); }
  // An operation that was never called has no entry in the map and counts as 0.
  int count(const std::string& op) const {
    const auto counts = counts_.value();
    const auto found = counts.find(op);
    return found == counts.end() ? 0 : found->second;
  }
  // Waits (at most 10 s) until `op` has been called `n` times.
  bool awaitCount(const std::string& op, int n) const {
    // A timeout gives an empty optional, so false means that the count was not reached in time.
    // The comparison is >=, so further calls do not spoil the wait.
    return platform::withTimeoutOrNull(10s, [&] {
             return counts_.asStateStream().waitUntil([&](const std::map<std::string, int>& counts) {
               const auto found = counts.find(op);
               return found != counts.end() && found->second >= n;
             });
           }).has_value();
  }
  // Returns a copy made under the lock, because publish() can add to the list from the view
  // model's thread.
  std::vector<RunnerSettingsSnapshot> published() {
    std::lock_guard lock(mutex_);
    return published_;
  }

  platform::StateStream<FamilyHostState> state() const override { return host.asStateStream(); }
  RunnerSettingsSnapshot approvePersonal(const RunnerSettingsSnapshot& s) override { return run("approvePersonal", s); }
  RunnerSettingsSnapshot connect(const RunnerSettingsSnapshot& s) override { return run("connect", s); }
  void createFamily() override {}
  RunnerSettingsSnapshot createFamily(const RunnerSettingsSnapshot& s) override { return run("createFamily", s); }
  void fix() override {}
  // As the repository does: the published snapshot becomes its state.
  void publish(const RunnerSettingsSnapshot& s) override {
    // Recorded before the stream changes: a test woken by the new state must already find the
    // snapshot in published(). The lock is released again before host.set().
    with([&] { published_.push_back(s); });
    host.set(hostOf(s, false, s.accountId));
  }
  void refresh(bool force) override {
    // Fails the test if the view model ever asks for a refresh that is not forced.
    EXPECT_TRUE(force);
    // The returned snapshot is dropped; the call is there for its count, gate and failure. A
    // scripted failure throws here, so nothing is published after it.
    run("refresh", {});
    std::optional<FamilyHostState> next;
    // Copied under the lock and set after it, so that mutex_ is not held while the stream takes
    // the new value.
    with([&] { next = refreshed; });
    if (next) host.set(*next);
  }
  void refreshInBackground(bool) override {}
  void reloadAccount() override {}
  RunnerSettingsSnapshot replace(const RunnerSettingsSnapshot& s) override { return run("replace", s); }
  RunnerSettingsSnapshot revokePersonal(const RunnerSettingsSnapshot& s) override { return run("revokePersonal", s); }

 private:
  template <class F>
  void with(F&& change) {
    // The mutex is not recursive: `change` must not call anything that locks it again, such as
    // published().
    std::lock_guard lock(mutex_);
    change();
  }
  // Common body of the scripted operations, in a fixed order: count, take the script, wait at the
  // gate, throw, answer. With nothing scripted the given snapshot comes back unchanged.
  RunnerSettingsSnapshot run(const std::string& op, const RunnerSettingsSnapshot& given) {
    std::shared_ptr<Gate> gate;
    std::exception_ptr failure;
    RunnerSettingsSnapshot result = given;
    // Counted before the gate, so awaitCount() and count() also see a call that is still held.
    counts_.update([&](std::map<std::string, int> counts) {
      ++counts[op];
      return counts;
    });
    with([&] {
      // The exchange leaves null in the map, which makes the gate serve a single call; the next
      // call of the same operation runs through.
      if (auto g = gates_.find(op); g != gates_.end()) gate = std::exchange(g->second, nullptr);
      if (auto f = failures_.find(op); f != failures_.end()) failure = std::exchange(f->second, nullptr);
      if (auto a = answers_.find(op); a != answers_.end()) result = a->second;
    });
    // Waits outside the lock. With mutex_ held here, a test could not script or read the
    // repository while the operation stands at the gate.
    if (gate) gate->pass();
    // Thrown after the gate, so one call can be held first and then fail.
    if (failure) std::rethrow_exception(failure);
    return result;
  }

  std::mutex mutex_;
  std::map<std::string, RunnerSettingsSnapshot> answers_;
  std::map<std::string, std::shared_ptr<Gate>> gates_;
  std::map<std::string, std::exception_ptr> failures_;
  // A stream and not a plain map, because awaitCount() has to wait for it to change.
  platform::MutableStateStream<std::map<std::string, int>> counts_{{}};
  std::vector<RunnerSettingsSnapshot> published_;
};

// Joins the real settings flow and account access to scripted host and sign-in repositories.
// Members are public because the case tables hold lambdas that take a RunnerSettingsThreads&, and
// a test class derived from it could not reach protected members through such a reference.
class RunnerSettingsThreads : public ::testing::Test {
 public:
  // Prepares what an owner is made of except the visit: the account, its device and its space,
  // with the settings open at the root. The visit itself begins with onRunnerSelected().
  RunnerSettingsThreads() {
    auth->signIn(kMe, "ada@example.test");
    access->transition(model::account_access::SpaceReady{kMe, "device-1", "space-1"});
    root.set(flowcoordinator::RootState{flowcoordinator::RootStep::SETTINGS_FLOW});
  }
  ~RunnerSettingsThreads() override {
    // The view model goes first, while the scope its operations run on is still alive. Joining the
    // scope then makes sure that no task touches the streams below when they are destroyed.
    vm.reset();
    scope.job()->cancelAndJoin();
  }

  // Takes the collaborators as they are now: assigning `host` later reaches only a view model made
  // after that.
  void make() {
    vm = std::make_unique<RunnerSettingsSharedViewModel>(
        RunnerSettingsSharedViewModel::Collaborators{.hostRepo = host,
                                                     .coordinator = settings,
                                                     .auth = auth,
                                                     .access = access,
                                                     .rootState = root.asStateStream(),
                                                     .analytics = analytics,
                                                     .scope = scope});
  }
  // Opens the runner page (a new visit) showing `snapshot`, after the visit's refresh.
  void open(const RunnerSettingsSnapshot& snapshot) {
    // Set before the visit starts, so that the new owner finds this snapshot at once.
    host->host.set(hostOf(snapshot));
    // Read before the visit starts. An existing view model may refresh as soon as the page is
    // selected, and a count read later could include that call and make the wait below ask for one
    // too many.
    const int refreshes = host->count("refresh");
    settings->onRunnerSelected();
    if (!vm) make();
    ASSERT_TRUE(settles([&](const State& s) { return s.phase == family::phase(snapshot); }));
    ASSERT_TRUE(host->awaitCount("refresh", refreshes + 1));
    // The count rises when the refresh begins, not when it ends, so the page may still be busy at
    // this point.
    ASSERT_TRUE(settles([](const State& s) { return !s.busy; }));
  }
  // The flow refuses this while an operation runs, so a test must let the operation end or close
  // the settings another way.
  void leave() { settings->onBackNavigationRequested(SettingsFlowStep::SETTINGS_MAIN); }
  // False after 10 s without a match. `done` should describe where the page comes to rest, so that
  // a state() read straight afterwards sees the same page.
  bool settles(const std::function<bool(const State&)>& done) {
    return platform::withTimeoutOrNull(10s, [&] { return vm->uiState().waitUntil(done); }).has_value();
  }
  bool flag() const { return settings->currentState().isRunnerUpdateInProgress; }
  // The flag is written just after the state that ends an operation: waits (at most 10 s) for it.
  bool flagBecomes(bool value) const {
    return platform::withTimeoutOrNull(10s, [&] {
             return settings->state().waitUntil(
                 [value](const flowcoordinator::SettingsFlowState& s) { return s.isRunnerUpdateInProgress == value; });
           }).has_value();
  }
  State state() const { return vm->uiState().value(); }

  std::shared_ptr<ScriptedHostRepo> host = std::make_shared<ScriptedHostRepo>();
  std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> settings =
      std::make_shared<flowcoordinator::SettingsFlowCoordinator>();
  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<account::AccountAccessRepo> access = std::make_shared<account::AccountAccessRepo>();
  platform::MutableStateStream<flowcoordinator::RootState> root{flowcoordinator::RootState{}};
  std::shared_ptr<lumar::testing::RecordingAnalytics> analytics = std::make_shared<lumar::testing::RecordingAnalytics>();
  platform::Scope scope = platform::Scope::create();
  // Null until make() or the first open(); declared last, so it is also destroyed before
  // everything it uses.
  std::unique_ptr<RunnerSettingsSharedViewModel> vm;
};

TEST_F(RunnerSettingsThreads, AVisitShowsTheHostStateAndRefreshesOnce) {
  make();
  EXPECT_EQ(state(), State{});
  EXPECT_EQ(vm->refresh(), nullptr);  // nobody served yet
  open(snapshotOf(RunnerSettingsPhase::CONNECT_HOST));
  EXPECT_EQ(host->count("refresh"), 1);
  // The values are, in order, the phase, busy, hasError, the failure message and the open revoke
  // confirmation.
  EXPECT_EQ(state(), (State{RunnerSettingsPhase::CONNECT_HOST, false, false, std::nullopt, false}));
  EXPECT_EQ(vm->secureChain().value(), runner::SecureChainState{});
  ASSERT_EQ(analytics->events().size(), 1u);
  EXPECT_EQ(analytics->events()[0].second.dump(),
            R"({"screen_name":"runnerSettings","screen_class":"RunnerSettingsSharedViewModel"})");

  // Host states the repository publishes are followed; a state of another account is not.
  host->host.set(hostOf(snapshotOf(RunnerSettingsPhase::READY, "someone-else"), false, "someone-else"));
  // Set after the foreign state, so reaching this phase shows that the page went on following past
  // it.
  host->host.set(hostOf(snapshotOf(RunnerSettingsPhase::PERSONAL_ACCESS)));
  ASSERT_TRUE(settles([](const State& s) { return s.phase == RunnerSettingsPhase::PERSONAL_ACCESS; }));
  // A state without a snapshot takes the page back to LOADING instead of leaving the old phase on
  // show.
  host->host.set(hostOf(std::nullopt));
  ASSERT_TRUE(settles([](const State& s) { return s.phase == RunnerSettingsPhase::LOADING; }));

  // Leaving the page resets it; a new visit applies the current host state and refreshes again.
  leave();
  ASSERT_TRUE(settles([](const State& s) { return s == State{}; }));
  host->host.set(hostOf(snapshotOf(RunnerSettingsPhase::READY)));
  EXPECT_EQ(state(), State{});  // nobody served: ignored
  open(snapshotOf(RunnerSettingsPhase::READY));
  // Two in total, one for each visit; the host states published in between caused none.
  EXPECT_EQ(host->count("refresh"), 2);
}

TEST_F(RunnerSettingsThreads, RefreshFailuresMarkThePage) {
  // Before any snapshot: unavailable.
  host->fail("refresh", std::make_exception_ptr(std::runtime_error("offline")));
  host->host.set(hostOf(std::nullopt));
  // open() cannot be used here: it waits for the phase of a snapshot, and this case has none. The
  // failure is scripted before the visit, so the visit's own refresh meets it.
  make();
  settings->onRunnerSelected();
  ASSERT_TRUE(settles([](const State& s) { return s.hasError; }));
  EXPECT_EQ(state(), (State{RunnerSettingsPhase::UNAVAILABLE, false, true, std::nullopt, false}));
  EXPECT_FALSE(host->host.value().failed);  // the failed copy is not written back

  // With a snapshot: its phase, marked, no message.
  host->host.set(hostOf(snapshotOf(RunnerSettingsPhase::FAMILY_HELD)));
  ASSERT_TRUE(settles([](const State& s) { return s.phase == RunnerSettingsPhase::FAMILY_HELD && !s.hasError; }));
  // Scripted again because the first refresh used up the earlier failure.
  host->fail("refresh", std::make_exception_ptr(std::runtime_error("offline")));
  auto refresh = vm->refresh();
  ASSERT_NE(refresh, nullptr);
  // Joining the returned job is enough to read the final page directly, without waiting on the
  // stream.
  refresh->join();
  EXPECT_EQ(state(), (State{RunnerSettingsPhase::FAMILY_HELD, false, true, std::nullopt, false}));
}

// The gate keeps connect running, so the test can try a second operation, a refresh and a host
// change against a busy page, then let the first one finish.
TEST_F(RunnerSettingsThreads, OneOperationAtATimeWithTheFlowsFlag) {
  open(snapshotOf(RunnerSettingsPhase::CONNECT_HOST));
  auto gate = std::make_shared<Gate>();
  host->hold("connect", gate);
  host->answer("connect", snapshotOf(RunnerSettingsPhase::PERSONAL_ACCESS));
  vm->connectHost();
  // Checked without waiting: the page is busy and the flow's flag is set by the time connectHost()
  // returns, which is what stops a quick second tap.
  EXPECT_TRUE(state().busy);
  EXPECT_TRUE(flag());
  ASSERT_TRUE(gate->awaitWaiter());
  // Refused because of the running operation; the count of 1 further down is the proof.
  vm->connectHost();
  EXPECT_EQ(vm->refresh(), nullptr);
  // Host states that arrive meanwhile do not replace the busy page.
  host->host.set(hostOf(snapshotOf(RunnerSettingsPhase::FAMILY_WAITING)));
  gate->open();
  // The result is published to the repository, whose state then holds it.
  ASSERT_TRUE(settles([](const State& s) { return !s.busy && s.phase == RunnerSettingsPhase::PERSONAL_ACCESS; }));
  EXPECT_EQ(host->count("connect"), 1);
  EXPECT_EQ(host->published(), (std::vector<RunnerSettingsSnapshot>{snapshotOf(RunnerSettingsPhase::PERSONAL_ACCESS)}));
  ASSERT_TRUE(flagBecomes(false));

  // The next operation, approvePersonal, works on the snapshot its result left.
  host->answer("approvePersonal", snapshotOf(RunnerSettingsPhase::READY));
  vm->approvePersonal();
  ASSERT_TRUE(settles([](const State& s) { return s.canRevokePersonal(); }));
}

// A refused action must leave no trace: the same page, no flag in the flow and no call to the
// repository.
TEST_F(RunnerSettingsThreads, EachActionOnlyInItsPhase) {
  struct Case {
    const char* name;
    RunnerSettingsPhase phase;
    std::function<void(RunnerSettingsSharedViewModel&)> action;
    const char* operation;
  };
  // Each row pairs an action with a phase that does not allow it. The last one has the right
  // phase, but confirming needs an earlier requestRevokePersonal(). `operation` is the name under
  // which the repository counts the call.
  const std::vector<Case> refused = {
      {"createFamily with a family", RunnerSettingsPhase::CONNECT_HOST, [](auto& vm) { vm.createFamily(); },
       "createFamily"},
      {"connectHost when ready", RunnerSettingsPhase::READY, [](auto& vm) { vm.connectHost(); }, "connect"},
      {"replaceHost without a replacement", RunnerSettingsPhase::CONNECT_HOST, [](auto& vm) { vm.replaceHost(); },
       "replace"},
      {"approvePersonal when ready", RunnerSettingsPhase::READY, [](auto& vm) { vm.approvePersonal(); },
       "approvePersonal"},
      {"revoke without a request", RunnerSettingsPhase::READY, [](auto& vm) { vm.confirmRevokePersonal(); },
       "revokePersonal"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    open(snapshotOf(c.phase));
    // Compared right after the action, so even a short busy state set by the call itself would
    // show up as a difference.
    const auto before = state();
    c.action(*vm);
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(flag());
    EXPECT_EQ(host->count(c.operation), 0);
    leave();
  }
  // A revoke request outside READY, and keeping access without one, change nothing.
  open(snapshotOf(RunnerSettingsPhase::FAMILY_REQUIRED));
  // Shows that the refusals above come from the phase: without a family, createFamily is offered,
  // and it runs at the end of this test.
  EXPECT_TRUE(state().canCreateFamily());
  vm->requestRevokePersonal();
  vm->keepPersonalAccess();
  EXPECT_EQ(state(), (State{RunnerSettingsPhase::FAMILY_REQUIRED, false, false, std::nullopt, false}));
  host->answer("createFamily", snapshotOf(RunnerSettingsPhase::CONNECT_HOST));
  vm->createFamily();
  ASSERT_TRUE(settles([](const State& s) { return s.phase == RunnerSettingsPhase::CONNECT_HOST; }));
}

TEST_F(RunnerSettingsThreads, StartingAnOperationClearsTheConfirmationAndTheLastFailure) {
  open(snapshotOf(RunnerSettingsPhase::READY));
  vm->requestRevokePersonal();
  EXPECT_TRUE(state().confirmingRevoke);
  vm->keepPersonalAccess();
  EXPECT_FALSE(state().confirmingRevoke);
  // A failed revoke keeps the page's phase and marks it.
  vm->requestRevokePersonal();
  host->fail("revokePersonal", std::make_exception_ptr(platform::IoError("host down")));
  vm->confirmRevokePersonal();
  ASSERT_TRUE(settles([](const State& s) { return s.hasError; }));
  // No message, although the revoke failed: an IoError counts as a failure to connect, for which
  // failureMessage() gives none. The confirmation is closed as well.
  EXPECT_EQ(state(), (State{RunnerSettingsPhase::READY, false, true, std::nullopt, false}));
  EXPECT_TRUE(host->published().empty());

  // The next start clears what the failure and the request left.
  vm->requestRevokePersonal();
  auto gate = std::make_shared<Gate>();
  // Held so that the busy page can be compared before the result replaces it. The earlier failure
  // is used up, so this second revoke succeeds.
  host->hold("revokePersonal", gate);
  host->answer("revokePersonal", snapshotOf(RunnerSettingsPhase::PERSONAL_ACCESS));
  vm->confirmRevokePersonal();
  // Right after the start: busy is on, while the error mark and the confirmation are both gone,
  // and the phase is still READY until the result arrives.
  EXPECT_EQ(state(), (State{RunnerSettingsPhase::READY, true, false, std::nullopt, false}));
  gate->open();
  ASSERT_TRUE(settles([](const State& s) { return s.phase == RunnerSettingsPhase::PERSONAL_ACCESS && !s.busy; }));
}

TEST_F(RunnerSettingsThreads, AResultForAnotherAccountIsAFailureAndIsNotPublished) {
  open(snapshotOf(RunnerSettingsPhase::REPLACE_HOST));
  // The repository answers normally here; it is only the account id inside the snapshot that makes
  // the result unusable.
  host->answer("replace", snapshotOf(RunnerSettingsPhase::READY, "someone-else"));
  vm->replaceHost();
  ASSERT_TRUE(settles([](const State& s) { return s.hasError; }));
  // The phase stays that of the old snapshot. The message is FAILED and not empty, since this is
  // no failure to connect.
  EXPECT_EQ(state(), (State{RunnerSettingsPhase::REPLACE_HOST, false, true,
                            std::string(RunnerSettingsSharedViewModel::FAILED), false}));
  EXPECT_TRUE(host->published().empty());
  EXPECT_TRUE(flagBecomes(false));
}

TEST_F(RunnerSettingsThreads, AnOwnerChangeDuringAnOperationDropsItsLateResult) {
  struct Case {
    const char* name;
    std::function<void(RunnerSettingsThreads&)> change;
    // Counts the calls on the case's own repository, including the one from open(): 1 + 1 = 2 with
    // a new owner, and 1 after a revoke, when nobody is served.
    int refreshes;  // a new owner refreshes once it is recorded
  };
  const std::vector<Case> cases = {
      {"a new visit", [](RunnerSettingsThreads& t) {
         // Back is blocked while the operation runs: the settings are closed and opened again.
         t.root.set(flowcoordinator::RootState{flowcoordinator::RootStep::MAIN});
         t.settings->reset();
         t.settings->onRunnerSelected();
         t.root.set(flowcoordinator::RootState{flowcoordinator::RootStep::SETTINGS_FLOW});
       },
       2},
      {"another account", [](RunnerSettingsThreads& t) {
         t.auth->signIn("other", "bo@example.test");
         t.access->transition(model::account_access::SpaceReady{"other", "device-2", "space-2"});
       },
       2},
      {"access revoked", [](RunnerSettingsThreads& t) { t.access->revoke(); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back the owner that the previous case replaced or revoked; on the first pass it only
    // repeats the constructor.
    auth->signIn(kMe, "ada@example.test");
    access->transition(model::account_access::SpaceReady{kMe, "device-1", "space-1"});
    leave();
    open(snapshotOf(RunnerSettingsPhase::CONNECT_HOST));
    auto gate = std::make_shared<Gate>();
    host->hold("connect", gate);
    host->answer("connect", snapshotOf(RunnerSettingsPhase::READY));
    vm->connectHost();
    // The operation must be inside the repository before the owner changes, or its result would
    // not be a late one.
    ASSERT_TRUE(gate->awaitWaiter());
    host->host.set(hostOf(std::nullopt));  // what the new owner will see
    c.change(*this);
    ASSERT_TRUE(settles([](const State& s) { return !s.busy; }));
    ASSERT_TRUE(host->awaitCount("refresh", c.refreshes));
    ASSERT_TRUE(flagBecomes(false));
    EXPECT_EQ(state().phase, RunnerSettingsPhase::LOADING);
    // The flag is someone else's now: the late end must leave it alone.
    settings->setRunnerUpdateInProgress(true);
    // Keeps hold of the stream beyond vm.reset(), so that the last page can be read after the view
    // model is gone.
    const auto page = vm->uiState();
    gate->open();
    vm.reset();  // waits for the operation's end
    EXPECT_EQ(host->count("connect"), 1);
    EXPECT_TRUE(host->published().empty());
    EXPECT_EQ(page.value().phase, RunnerSettingsPhase::LOADING);
    EXPECT_FALSE(page.value().busy);
    EXPECT_TRUE(flag());
    settings->setRunnerUpdateInProgress(false);
    // A new repository for each case: counts and published snapshots start from nothing. The view
    // model was reset above, so the next open() makes one that uses it.
    host = std::make_shared<ScriptedHostRepo>();
  }
}

// The page asks to check the connection only when the failure is one of reaching the backend or
// the host: any other failure without words of its own says only that it did not work.
TEST(RunnerSettingsFailures, TheConnectionIsBlamedOnlyForAFailureToConnect) {
  struct Row {
    const char* name;
    std::exception_ptr failure;
    std::optional<std::string> message;
  };
  const std::string failed(RunnerSettingsSharedViewModel::FAILED);
  // Three of these rows are RunnerClientException with different codes: UNAVAILABLE and HOST_BUSY
  // give no message, AUTHORIZATION gives FAILED. The code decides, not the exception's type.
  const Row rows[] = {
      {"no transfer", std::make_exception_ptr(platform::IoError("HTTP transfer failed")), std::nullopt},
      {"host unreachable", std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::UNAVAILABLE)),
       std::nullopt},
      {"host busy", std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::HOST_BUSY)),
       std::nullopt},
      {"a check of the host's answer", std::make_exception_ptr(platform::IllegalStateError("Check failed.")), failed},
      {"refused by the host", std::make_exception_ptr(runner::RunnerClientException(runner::RunnerClientFailure::AUTHORIZATION)),
       failed},
      {"a list not confirmed", std::make_exception_ptr(family::ListUnverifiedException()),
       ListMessages::forFailure(std::make_exception_ptr(family::ListUnverifiedException()))},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(RunnerSettingsSharedViewModel::failureMessage(row.failure), row.message) << row.name;
  }
}

TEST(RunnerSettingsUiState, TheTextFormShowsNeitherTheMessageNorTheConfirmation) {
  // Every field is filled in, so anything the text form let through would appear in it.
  const State state{RunnerSettingsPhase::READY, true, true, "Can’t reach the host", true};
  EXPECT_EQ(state.toText(), "RunnerSettingsUiState(phase=READY, busy=true, hasError=true)");
  // READY alone is not enough: a busy page offers no revoke. The next line checks the same for
  // creating a family.
  EXPECT_FALSE(state.canRevokePersonal());
  EXPECT_FALSE((State{RunnerSettingsPhase::FAMILY_REQUIRED, true}).canCreateFamily());
  // The two differ only in the message. Equality must notice that even though the text form leaves
  // it out, or a changed message could pass for the same page.
  EXPECT_NE(state, (State{RunnerSettingsPhase::READY, true, true, std::nullopt, true}));
  EXPECT_EQ(platform::toText(RunnerSettingsSharedViewModel::Owner{"a", "d", "s", "v"}),
            "Owner(accountId=a, deviceKeyId=d, personalSpaceId=s, visitId=v)");
}

}  // namespace
}  // namespace vorla::sharedviewmodel::runner_settings_test
