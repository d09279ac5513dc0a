// The account setup view model over the real login and PIN setup flows and scripted
// repositories: routing a loaded account, the PIN entry on a virtual clock, starting over,
// back, and what a replaced setup run or a second tap may no longer do.
#include <gtest/gtest.h>

#include <thread>

#include "platform/async/job.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/values.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/services/storage/platform_storage_preparation.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/account_setup_fakes.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::account_setup_test {
namespace {

using namespace std::chrono_literals;
using account_setup::PinEntry;
using flowcoordinator::AccountFlowResult;
using flowcoordinator::FlowBackResult;
using flowcoordinator::LoginFlowCoordinator;
using flowcoordinator::LoginFlowOrigin;
using flowcoordinator::LoginFlowStep;
using flowcoordinator::PinSetupFlowCoordinator;
using flowcoordinator::PinSetupMode;
using flowcoordinator::PinSetupStep;
using testing_support::eventually;
using testing_support::FakeAccountSetupRepo;
using testing_support::FakeAuthRepo;
using testing_support::FakeDeviceOwner;
using testing_support::FakeHostRepo;
using testing_support::FakeLifecycle;
using testing_support::FakePinAccountRepo;
using testing_support::Gate;
using testing_support::RecordingAccessRepo;
namespace pin_entry = family::pin_entry;

// Where the tests' monotonic time starts, in milliseconds. It is well above zero, so a deadline
// slightly in the past, such as kStart - 5 = 999,995, is still a positive time.
constexpr std::int64_t kStart = 1'000'000;

// Fills in both ids whatever the availability, so a test about a missing id has to reset it
// itself.
family::FamilySetupSnapshot snapshotOf(family::FamilySetupAvailability availability) {
  family::FamilySetupSnapshot snapshot;
  snapshot.availability = availability;
  snapshot.personalSpaceId = "space-1";
  snapshot.deviceKeyId = "device-1";
  return snapshot;
}

// The registration id is what decides the route: with it the setup goes to PIN_ENTRY, without it
// to NO_RECOVERY. The result is not const, so a test can set attempts or a wait before handing it
// over.
std::shared_ptr<family::PinRecoveryMaterial> materialWith(bool registered, bool hasTrustedDevices = false) {
  auto material = std::make_shared<family::PinRecoveryMaterial>();
  material->accountId = "account-1";
  if (registered) material->registrationId = "registration-1";
  material->familyId = "family-1";
  material->runner = family::PinRunnerIdentity{};
  material->hasTrustedDevices = hasTrustedDevices;
  return material;
}

// The fakes for setup, access, lifecycle and hosts all write into the call log of `pins`, so one
// count or one order can span several repositories. Time comes in two parts that a test moves
// separately: `clock` fires the timers, `nowMs` is what the view model reads as the current time.
class AccountSetupThreads : public ::testing::Test {
 protected:
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // Delays in this scope run on the virtual clock, so they end when a test advances it and not
  // with real time.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<FakePinAccountRepo> pins = std::make_shared<FakePinAccountRepo>();
  std::shared_ptr<FakeAccountSetupRepo> setup = std::make_shared<FakeAccountSetupRepo>(pins);
  std::shared_ptr<RecordingAccessRepo> access = std::make_shared<RecordingAccessRepo>(pins);
  std::shared_ptr<FakeAuthRepo> auth = std::make_shared<FakeAuthRepo>();
  std::shared_ptr<FakeLifecycle> lifecycle = std::make_shared<FakeLifecycle>(pins);
  std::shared_ptr<FakeHostRepo> hosts = std::make_shared<FakeHostRepo>(pins);
  std::shared_ptr<family::AccountUnlockSnapshot> unlocked = std::make_shared<family::AccountUnlockSnapshot>();
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<PinSetupFlowCoordinator> pinFlow = std::make_shared<PinSetupFlowCoordinator>();
  std::shared_ptr<DefaultPinSetupSharedViewModel> pinSetup;
  std::unique_ptr<DefaultAccountSetupSharedViewModel> vm;
  std::atomic<std::int64_t> nowMs{kStart};

  // The account is signed in before the view model exists; a test that wants it signed out changes
  // the auth state afterwards.
  void SetUp() override {
    auth->signIn("account-1", "ada@example.test");
    pinSetup = std::make_shared<DefaultPinSetupSharedViewModel>(
        pins, pinFlow, std::make_shared<FakeDeviceOwner>(), std::make_shared<lumar::NoOpAnalyticsService>(), scope);
    DefaultAccountSetupSharedViewModel::Collaborators k;
    k.setup = setup;
    k.access = access;
    k.authRepo = auth;
    k.lifecycle = lifecycle;
    k.loginCoordinator = login;
    k.analytics = std::make_shared<lumar::NoOpAnalyticsService>();
    k.scope = scope;
    k.pins = pins;
    k.pinSetup = pinSetup;
    // Captures the fixture, which outlives the view model because TearDown resets it. The value is
    // atomic, since the view model's tasks may read it while a test raises it.
    k.monotonicNow = [this] { return nowMs.load(); };
    k.unlocked = unlocked;
    k.hosts = hosts;
    vm = std::make_unique<DefaultAccountSetupSharedViewModel>(std::move(k));
  }
  // Lets go of the view models before the scope is cancelled, and waits for its tasks while the
  // fakes they call still exist.
  void TearDown() override {
    vm.reset();
    pinSetup.reset();
    scope.job()->cancelAndJoin();
  }

  AccountSetupUiState ui() const { return vm->uiState().value(); }
  // Repeats `act` until `done` holds: an action made while the previous operation is still
  // finishing is dropped, and one made while its own operation runs is dropped too.
  static bool until(const std::function<void()>& act, const std::function<bool()>& done) {
    // `done` is asked before each `act`, so an action that has already taken hold is not made
    // again. Callers that wait for a count compare it with the exact next number, so one action
    // too many shows as a failure.
    return eventually([&] {
      if (done()) return true;
      act();
      return done();
    });
  }
  LoginFlowStep step() const { return login->currentState().currentStep; }
  // Signs in through the login flow up to the account setup, which the view model follows.
  void enterAccountSetup() {
    // Returns as soon as the flow has moved; the view model loads in its own task, so a caller has
    // to wait for a step or a page before it checks anything. The tests call it again for another
    // run once the last one has ended.
    login->start(LoginFlowOrigin::ONBOARDING, "session-1");
    login->onOtpSent("ada@example.test");
    login->onOtpVerified(false);
  }
  bool awaitStep(LoginFlowStep expected) {
    // The step and the page are two observables that may change one after the other, so both are
    // awaited and ui() can be read right afterwards. It does not suit a test that expects the page
    // to stay Working.
    return eventually([&] { return step() == expected && !std::holds_alternative<account_setup::Working>(ui()); });
  }
  bool awaitReady() {
    // The result is empty while the flow runs and an empty one does not equal READY. A flow that
    // ends as CANCELLED makes this wait run out and return false.
    return eventually([&] { return login->currentState().result == AccountFlowResult::READY; });
  }
  // At PIN_ENTRY (NO_RECOVERY without a registration) over `material`.
  void enterPinEntry(std::shared_ptr<family::PinRecoveryMaterial> material) {
    // Installs its own onLoad and onBeginRecovery, replacing what a test or an earlier round had
    // set. Handlers for what follows the PIN, such as a load that now answers READY, must
    // therefore be set after this call.
    const auto expected = material->registrationId ? LoginFlowStep::PIN_ENTRY : LoginFlowStep::NO_RECOVERY;
    setup->onLoad = [] { return snapshotOf(family::FamilySetupAvailability::RECOVERY_REQUIRED); };
    pins->onBeginRecovery = [material] { return material; };
    enterAccountSetup();
    ASSERT_TRUE(awaitStep(expected));
  }
  // Needs the PIN setup at its intro. It returns once the confirmation is reported as shown; what
  // the account setup does with the saved PIN is left for the caller to await.
  void savePin() {
    pinSetup->setAcknowledged(true);
    pinSetup->continueFromIntro();
    ASSERT_TRUE(pinSetup->firstPinEntered("135791"));
    pinSetup->confirmPinEntered("135791", "135791");
    ASSERT_TRUE(eventually([&] { return pinSetup->uiState().value().saved; }));
    pinSetup->savedConfirmationShown();
  }
};

TEST_F(AccountSetupThreads, AReadyAccountWithAPrefetchedRegistrationCompletes) {
  // The kept owner is known before the load, which lets the setup ask for the registration ahead
  // of it.
  setup->kept = model::account_access::SpaceReady{"account-1", "device-1", "space-1"};
  pins->onRegistration = [] { return family::PinRegistrationStatus{true}; };
  setup->onLoad = [] { return snapshotOf(family::FamilySetupAvailability::READY); };
  enterAccountSetup();
  ASSERT_TRUE(awaitReady());
  ASSERT_TRUE(eventually([&] { return std::holds_alternative<account_setup::Idle>(ui()); }));
  // The registration asked for ahead serves the whole run: a second read after the load would make
  // this 2.
  EXPECT_EQ(pins->count("registration"), 1);
  EXPECT_EQ(access->current(), (model::AccountAccessState{model::account_access::SpaceReady{"account-1", "device-1", "space-1"}}));
  // The loaded snapshot is handed over here for whoever needs it next. The hand-over is checked
  // for null first, as it is dereferenced on the next line.
  ASSERT_TRUE(unlocked->held().value());
  EXPECT_EQ(unlocked->held().value()->snapshot, snapshotOf(family::FamilySetupAvailability::READY));
  EXPECT_EQ(step(), LoginFlowStep::DISMISS);
  // Back is unblocked when the operation's task ends, which may come after the state shown.
  EXPECT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
}

TEST_F(AccountSetupThreads, AReadyAccountWithoutPinSetsAFirstPinAndCompletesWithTheLoadedSnapshot) {
  // No kept owner and no registration handler: the account is ready on this device but has no PIN,
  // which gives FIRST_ON_TRUSTED rather than NEW_ACCOUNT.
  setup->onLoad = [] { return snapshotOf(family::FamilySetupAvailability::READY); };
  enterAccountSetup();
  ASSERT_TRUE(awaitStep(LoginFlowStep::PIN_SETUP));
  EXPECT_EQ(ui(), (AccountSetupUiState{account_setup::PinSetupHost{PinSetupMode::FIRST_ON_TRUSTED}}));
  EXPECT_EQ(pins->count("registration"), 1);
  savePin();
  ASSERT_TRUE(awaitReady());
  EXPECT_EQ(access->current(), (model::AccountAccessState{model::account_access::SpaceReady{"account-1", "device-1", "space-1"}}));
  EXPECT_EQ(pins->count("load"), 1);  // the pending snapshot, not a second load
  EXPECT_TRUE(eventually([&] { return pinFlow->currentState().currentStep == PinSetupStep::IDLE; }));
}

// Delivers a change on the thread that made it.
struct InlineDispatcher final : platform::Dispatcher {
  // The task runs before dispatch returns, so a subscriber that blocks also holds up the thread
  // that made the change.
  void dispatch(Task task) override { task(); }
};

TEST_F(AccountSetupThreads, APinSavedBeforeTheOperationThatShowedItsStepHasEndedStillCompletes) {
  // The operation that moves the flow to the PIN setup is held right there until the PIN is
  // saved, so the saved outcome arrives while that operation has not ended. The watch is made
  // while the operation loads, once this thread has made its own changes of the flow: the
  // move is then delivered on the operation's thread.
  auto loading = std::make_shared<Gate>();
  // Holds the operation in its load until the watch below is in place.
  setup->onLoad = [loading] {
    loading->pass();
    return snapshotOf(family::FamilySetupAvailability::READY);
  };
  enterAccountSetup();
  ASSERT_TRUE(loading->awaitWaiter());
  auto held = std::make_shared<Gate>();
  // Changes made by the test thread must pass the watch untouched: this thread is the one that
  // opens `held`, so waiting there would stop the test for good.
  const auto testThread = std::this_thread::get_id();
  auto watch = login->state().subscribe(std::make_shared<InlineDispatcher>(), [held, testThread](const auto& state) {
    if (state.currentStep == LoginFlowStep::PIN_SETUP && std::this_thread::get_id() != testThread) held->pass();
  });
  loading->open();
  // From here the operation's thread stands inside the delivery of its own move to PIN_SETUP, and
  // its operation cannot end before `held` opens.
  ASSERT_TRUE(held->awaitWaiter());
  ASSERT_TRUE(awaitStep(LoginFlowStep::PIN_SETUP));
  savePin();
  // The setup has taken the saved outcome (its invocation is consumed) before the operation ends.
  ASSERT_TRUE(eventually([&] { return !pinFlow->currentState().invocation; }));
  // The outcome was taken while the operation was still running, so it has to survive until that
  // ends; if it were dropped like a second tap, READY would not come.
  held->open();
  ASSERT_TRUE(awaitReady());
  EXPECT_EQ(access->current(), (model::AccountAccessState{model::account_access::SpaceReady{"account-1", "device-1", "space-1"}}));
  watch.cancel();
}

TEST_F(AccountSetupThreads, RecoveryPublishesTheMissingKeysFirstAndRoutesByTheMaterial) {
  enterPinEntry(materialWith(true, true));
  // A copy of the log in the order of the calls; "publish other" stands for a published state that
  // is not SpaceReady.
  const auto calls = pins->recorded();
  const auto published = std::find(calls.begin(), calls.end(), "publish other");
  ASSERT_NE(published, calls.end());
  // Compares places in the log: with "publish other" at 1 and "beginRecovery" at 2, 1 < 2 holds.
  // The app learns that the keys are missing before the recovery is asked for.
  EXPECT_LT(published - calls.begin(), std::find(calls.begin(), calls.end(), "beginRecovery") - calls.begin());
  EXPECT_EQ(access->current(), (model::AccountAccessState{model::account_access::Unavailable{
                                   model::AccountAccessUnavailableReason::MISSING_KEY_MATERIAL}}));
  // The 25 is the number of attempts left when the material reports none used. The first true is
  // the trusted-devices flag of the material.
  EXPECT_EQ(ui(), (AccountSetupUiState{PinEntry{pin_entry::Ready{25}, std::nullopt, true, false, std::nullopt}}));
}

TEST_F(AccountSetupThreads, NoRegistrationLeadsToNoRecoveryWithEitherTrustedFlag) {
  struct Case {
    bool snapshotTrusted;
    bool materialTrusted;
  };
  // Either source is enough: false/false shows NoRecovery{false}, while true/false and false/true
  // both show NoRecovery{true}.
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(::testing::Message() << c.snapshotTrusted << c.materialTrusted);
    // Captures the case by value, because the fake keeps the handler after this round of the loop.
    setup->onLoad = [c] {
      auto snapshot = snapshotOf(family::FamilySetupAvailability::RECOVERY_REQUIRED);
      snapshot.hasTrustedDevices = c.snapshotTrusted;
      return snapshot;
    };
    pins->onBeginRecovery = [c] { return materialWith(false, c.materialTrusted); };
    enterAccountSetup();
    ASSERT_TRUE(awaitStep(LoginFlowStep::NO_RECOVERY));
    EXPECT_EQ(ui(), (AccountSetupUiState{account_setup::NoRecovery{c.snapshotTrusted || c.materialTrusted}}));
    // Ends this run and waits for the empty page, so the next round enters a fresh setup and its
    // awaitStep cannot be met by the page of this one.
    login->finish(AccountFlowResult::CANCELLED);
    ASSERT_TRUE(eventually([&] { return std::holds_alternative<account_setup::Idle>(ui()); }));
  }
}

TEST_F(AccountSetupThreads, ARemovedAccountEndsTheFlowAndAMissingKeyShowsTheError) {
  // A removed account is passed to the lifecycle's removal handling and ends the flow as
  // cancelled, without an error page.
  setup->onLoad = [] { return snapshotOf(family::FamilySetupAvailability::REMOVED); };
  enterAccountSetup();
  ASSERT_TRUE(eventually([&] { return login->currentState().result == AccountFlowResult::CANCELLED; }));
  EXPECT_EQ(pins->count("handleRemoteRemoval"), 1);
  EXPECT_TRUE(eventually([&] { return std::holds_alternative<account_setup::Idle>(ui()); }));

  // The second half uses the same view model, so it also shows that a new run can start after a
  // cancelled one.
  setup->kept = model::account_access::SpaceReady{"account-1", "device-1", "space-1"};
  pins->onRegistration = [] { return family::PinRegistrationStatus{true}; };
  setup->onLoad = [] {
    auto snapshot = snapshotOf(family::FamilySetupAvailability::READY);
    // SpaceReady needs the account, the device key and the space. The snapshot says READY but
    // lacks the key, so the setup may neither publish the state nor hand the snapshot over, and
    // shows the error instead.
    snapshot.deviceKeyId.reset();
    return snapshot;
  };
  enterAccountSetup();
  ASSERT_TRUE(awaitStep(LoginFlowStep::ACCOUNT_SETUP_ERROR));
  EXPECT_EQ(ui(), (AccountSetupUiState{account_setup::Error{"Couldn’t finish account setup. Try again."}}));
  EXPECT_EQ(pins->count("publish SpaceReady"), 0);
  EXPECT_FALSE(unlocked->held().value());
  // Back is unblocked when the operation's task ends, which may come after the state shown.
  EXPECT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
}

TEST_F(AccountSetupThreads, SignedOutAtBeginShowsTheErrorWithoutBlockingBack) {
  auth->authState.set(account::auth_state::Unauthenticated{});
  enterAccountSetup();
  // Waits for the error page itself and not with awaitStep: the step stays ACCOUNT_SETUP here, so
  // awaitStep would already be met by the idle page before the setup has begun.
  ASSERT_TRUE(eventually([&] { return std::holds_alternative<account_setup::Error>(ui()); }));
  EXPECT_EQ(ui(), (AccountSetupUiState{account_setup::Error{"Sign in again to finish setting up your account."}}));
  EXPECT_EQ(step(), LoginFlowStep::ACCOUNT_SETUP);
  // Back is unblocked when the operation's task ends, which may come after the state shown.
  EXPECT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
  // Without a signed-in account there is no id to load for, so the repository is not asked at all.
  EXPECT_EQ(pins->count("load"), 0);
}

TEST_F(AccountSetupThreads, RemainingSecondsRoundUp) {
  struct Case {
    std::int64_t inMs;
    std::optional<std::int64_t> seconds;
  };
  // Milliseconds are rounded up to whole seconds: 1 and 1000 give 1, 1001 gives 2. At 0 or below
  // the wait is over and there is no value, so a page does not show "0 seconds".
  for (const Case& c : {Case{1, 1}, Case{1000, 1}, Case{1001, 2}, Case{0, std::nullopt}, Case{-5, std::nullopt}}) {
    // The deadline comes first in Waiting and second in Incorrect, where it is optional. Both are
    // absolute times, compared with nowMs, which stays at kStart in this test.
    EXPECT_EQ(vm->remainingSeconds(pin_entry::Waiting{kStart + c.inMs, 20}), c.seconds) << c.inMs;
    EXPECT_EQ(vm->remainingSeconds(pin_entry::Incorrect{20, kStart + c.inMs}), c.seconds) << c.inMs;
  }
  EXPECT_EQ(vm->remainingSeconds(pin_entry::Incorrect{20, std::nullopt}), std::nullopt);
  EXPECT_EQ(vm->remainingSeconds(pin_entry::Ready{20}), std::nullopt);
}

TEST_F(AccountSetupThreads, TheCountdownTicksEverySecondUntilReady) {
  auto material = materialWith(true);
  // 5 attempts used leave 25 - 5 = 20, the number expected in Ready at the end. The wait of 2500
  // ms is shown as 3 seconds, rounded up.
  material->attempts = 5;
  material->retryAfterMs = 2500;
  enterPinEntry(material);
  auto seconds = [&] { return std::get<PinEntry>(ui()).secondsRemaining; };
  ASSERT_TRUE(eventually([&] { return seconds() == 3; }));
  EXPECT_FALSE(std::get<PinEntry>(ui()).canSubmit());
  // After 1000 ms there are 1500 left, shown as 2; after 2000 ms there are 500 left, shown as 1.
  // The third tick passes the deadline by 500 ms and makes the entry Ready.
  for (std::int64_t expected : {2, 1}) {
    // The next tick's timer has to exist before the clock moves; a timer set after the advance
    // would be due a second later and the expected number would not come.
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    // Raised before the clock is advanced, since the tick that the advance wakes reads this value
    // for the remaining time.
    nowMs += 1000;
    clock->advanceBy(1000ms);
    ASSERT_TRUE(eventually([&] { return seconds() == expected; })) << expected;
  }
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  nowMs += 1000;
  clock->advanceBy(1000ms);
  ASSERT_TRUE(eventually([&] { return std::holds_alternative<pin_entry::Ready>(std::get<PinEntry>(ui()).entry); }));
  EXPECT_EQ(ui(), (AccountSetupUiState{PinEntry{pin_entry::Ready{20}, std::nullopt, false, false, std::nullopt}}));
  // The countdown sets no further timer once the entry is ready.
  EXPECT_TRUE(eventually([&] { return clock->pendingTimers() == 0; }));
}

TEST_F(AccountSetupThreads, AnAcceptedPinShowsTheRecoveryStagesAndReconnectsTheHost) {
  enterPinEntry(materialWith(true));
  std::vector<std::optional<family::PinRecoveryStage>> stages;
  // Called from within the repository handlers, so it records the stage shown at the very moment
  // each call is made. The vector is read by the test once the flow is READY.
  auto stage = [&] {
    auto state = ui();
    stages.push_back(std::get<PinEntry>(state).recoveryStage);
  };
  pins->onAttempt = [&](const std::string&, const family::IPinAccountRepo::Released& onReleased) {
    // Reports that the key has been released. The stage is read on the next line, so the callback
    // must have changed the page by the time it returns.
    onReleased();
    stage();
    return family::PinEntryState{pin_entry::Recovering{}};
  };
  // Replaces the RECOVERY_REQUIRED load of enterPinEntry: after the PIN is accepted the account is
  // loaded again and is now ready.
  setup->onLoad = [&] {
    stage();
    return snapshotOf(family::FamilySetupAvailability::READY);
  };
  family::RunnerSettingsSnapshot host;
  // The host is reconnected because it belongs to this family, is ready and was approved on
  // another device; the next test leaves the last of these out and no repair follows.
  host.familyId = "family-1";
  host.familyReady = true;
  host.approvedOnAnotherDevice = true;
  hosts->refreshed.snapshot = host;
  hosts->onFix = [&] {
    stage();
    // Lets the repair end at once; otherwise the completion would wait on the virtual clock, which
    // nobody advances here.
    hosts->finishFix();
  };
  ASSERT_TRUE(until([&] { vm->submitPin("135791"); }, [&] { return pins->count("attempt") == 1; }));
  ASSERT_TRUE(awaitReady());
  EXPECT_EQ(stages, (std::vector<std::optional<family::PinRecoveryStage>>{
                        family::PinRecoveryStage::UNLOCKING, family::PinRecoveryStage::LOADING,
                        family::PinRecoveryStage::CONNECTING}));
  EXPECT_FALSE(unlocked->held().value());  // no hand-over after a recovery
}

TEST_F(AccountSetupThreads, AHostThatIsNotApprovedElsewhereIsNotConnected) {
  enterPinEntry(materialWith(true));
  setup->onLoad = [] { return snapshotOf(family::FamilySetupAvailability::READY); };
  family::RunnerSettingsSnapshot host;
  host.familyId = "family-1";
  host.familyReady = true;
  hosts->refreshed.snapshot = host;
  ASSERT_TRUE(until([&] { vm->submitPin("135791"); }, [&] { return pins->count("attempt") == 1; }));
  ASSERT_TRUE(awaitReady());
  // The host is still looked up after the recovery; what the missing approval prevents is the
  // repair.
  EXPECT_EQ(pins->count("refresh host"), 1);
  EXPECT_EQ(pins->count("fix"), 0);
}

TEST_F(AccountSetupThreads, AHangingRepairHoldsTheCompletionAtMostThirtySeconds) {
  enterPinEntry(materialWith(true));
  setup->onLoad = [] { return snapshotOf(family::FamilySetupAvailability::READY); };
  family::RunnerSettingsSnapshot host;
  host.familyId = "family-1";
  host.familyReady = true;
  host.approvedOnAnotherDevice = true;
  hosts->refreshed.snapshot = host;
  ASSERT_TRUE(until([&] { vm->submitPin("135791"); }, [&] { return pins->count("attempt") == 1; }));
  // No onFix is set, so nothing calls finishFix and the repair stays open.
  ASSERT_TRUE(eventually([&] { return pins->count("fix") == 1; }));
  // The limit's timer must be set before the clock moves, so that the 30 seconds are counted in
  // full: at 29,999 ms the flow has no result yet, and one more millisecond ends the wait. The
  // account still becomes READY, although the repair did not finish.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(29'999ms);
  EXPECT_FALSE(login->currentState().result);
  clock->advanceBy(1ms);
  ASSERT_TRUE(awaitReady());
}

TEST_F(AccountSetupThreads, AFailedCheckLeavesThePinEntryUnavailable) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    family::PinUnavailableReason reason;
  };
  for (const Case& c :
       {Case{"a nested list conflict",
             std::make_exception_ptr(platform::Error(std::string("attempt failed"),
                                                     std::make_exception_ptr(family::ListConflictException()))),
             family::PinUnavailableReason::LIST_BLOCKED},
        Case{"a network failure", std::make_exception_ptr(platform::IoError(std::string("offline"))),
             family::PinUnavailableReason::UNREACHABLE}}) {
    SCOPED_TRACE(c.name);
    enterPinEntry(materialWith(true, true));
    pins->onAttempt = [&](const std::string&, const auto&) -> family::PinEntryState {
      std::rethrow_exception(c.failure);
    };
    // The log keeps growing over both cases, so each waits for one more attempt than it found.
    const int attempts = pins->count("attempt");
    ASSERT_TRUE(until([&] { vm->submitPin("135791"); }, [&] { return pins->count("attempt") == attempts + 1; }));
    ASSERT_TRUE(eventually([&] {
      auto state = ui();
      const auto* entry = std::get_if<PinEntry>(&state);
      return entry && std::holds_alternative<pin_entry::Unavailable>(entry->entry);
    }));
    EXPECT_EQ(ui(), (AccountSetupUiState{PinEntry{pin_entry::Unavailable{c.reason}, std::nullopt, true, false, std::nullopt}}));
    // These failures stay on the PIN page, where the user can try again, and do not lead to the
    // error page.
    EXPECT_EQ(step(), LoginFlowStep::PIN_ENTRY);
    EXPECT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
    login->finish(AccountFlowResult::CANCELLED);
    ASSERT_TRUE(eventually([&] { return std::holds_alternative<account_setup::Idle>(ui()); }));
  }
}

// A keyring that is locked or refuses, met by the setup's first read, a PIN attempt and the PIN
// entry's "Try again": each shows the error page in the keyring's words, whether the keychain
// call failed itself or the storage could not be prepared, directly or beneath another failure.
TEST_F(AccountSetupThreads, AKeyringThatRefusesShowsItsWordsOnTheErrorPage) {
  const std::string words = "Vorla can't use your keyring: it is locked or refused access. Unlock it and try again.";
  const auto refused = [] {
    return std::make_exception_ptr(lumar::SecureStorageException("Keychain operation failed.", -36));
  };
  // Each entry builds its exception when called, so every round throws a new one. The last two
  // wrap the refusal, once as a failed preparation and once as the cause of a general error.
  const std::vector<std::pair<const char*, std::function<std::exception_ptr()>>> failures = {
      {"a failed keychain call", refused},
      {"a storage that could not be prepared",
       [&] { return std::make_exception_ptr(services::PlatformStorageUnavailableException(refused())); }},
      {"beneath another failure",
       [&] { return std::make_exception_ptr(platform::Error(std::string("attempt failed"), refused())); }},
  };
  enum class Where { load, attempt, refresh };
  for (const auto& [name, failure] : failures) {
    // Three failures at three places make nine rounds, all ending on the same page.
    for (const Where where : {Where::load, Where::attempt, Where::refresh}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(static_cast<int>(where)));
      if (where == Where::load) {
        // Copies the function into the handler, because the fake keeps the handler beyond this
        // round and a structured binding cannot be captured by its plain name in C++17.
        setup->onLoad = [failure = failure]() -> family::FamilySetupSnapshot { std::rethrow_exception(failure()); };
        enterAccountSetup();
      } else {
        // Also puts a working load back in place of the failing one from the `load` round.
        enterPinEntry(materialWith(true, true));
        if (where == Where::attempt) {
          pins->onAttempt = [failure = failure](const std::string&, const auto&) -> family::PinEntryState {
            std::rethrow_exception(failure());
          };
          const int attempts = pins->count("attempt");
          ASSERT_TRUE(until([&] { vm->submitPin("135791"); }, [&] { return pins->count("attempt") == attempts + 1; }));
        } else {
          pins->onAttemptStatus = [failure = failure]() -> family::PinEntryState { std::rethrow_exception(failure()); };
          const int asked = pins->count("attemptStatus");
          ASSERT_TRUE(until([&] { vm->refreshPinEntry(); }, [&] { return pins->count("attemptStatus") == asked + 1; }));
        }
      }
      // A refused keyring leaves the PIN page for the error page, unlike a network failure or a
      // list conflict, which show the entry as unavailable.
      ASSERT_TRUE(awaitStep(LoginFlowStep::ACCOUNT_SETUP_ERROR));
      EXPECT_EQ(ui(), AccountSetupUiState{account_setup::Error{words}});
      login->finish(AccountFlowResult::CANCELLED);
      ASSERT_TRUE(eventually([&] { return std::holds_alternative<account_setup::Idle>(ui()); }));
    }
  }
}

TEST_F(AccountSetupThreads, StartingOverAndBackAgain) {
  auto material = materialWith(true, true);
  enterPinEntry(material);
  // Unreachable: starting over is not offered.
  pins->onAttemptStatus = [] { return family::PinEntryState{pin_entry::Unavailable{family::PinUnavailableReason::UNREACHABLE}}; };
  ASSERT_TRUE(until([&] { vm->refreshPinEntry(); }, [&] { return pins->count("attemptStatus") == 1; }));
  ASSERT_TRUE(eventually([&] { return !std::get<PinEntry>(ui()).isSubmitting; }));
  // The refresh's operation has ended: back is unblocked only then.
  ASSERT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
  // Called when no operation is running any more, so it is the unreachable state that keeps it
  // from asking for a preview, and not the rule that drops a tap during an operation.
  vm->startOver();
  EXPECT_EQ(pins->count("resetPreview"), 0);

  pins->onAttemptStatus = [] { return family::PinEntryState{pin_entry::Unavailable{family::PinUnavailableReason::NO_HOST}}; };
  ASSERT_TRUE(until([&] { vm->refreshPinEntry(); }, [&] { return pins->count("attemptStatus") == 2; }));
  ASSERT_TRUE(eventually([&] { return !std::get<PinEntry>(ui()).isSubmitting; }));
  // The whole page is kept, to be compared once after leaving it and once after coming back.
  const auto noHost = ui();
  pins->onResetPreview = [] {
    family::PersonalResetPreview preview;
    // The preview is shown even though it forbids the reset; the refusal takes effect at
    // continueReset below, which does nothing although the reset is acknowledged.
    preview.allowed = false;
    return preview;
  };
  ASSERT_TRUE(until([&] { vm->startOver(); }, [&] { return pins->count("resetPreview") == 1; }));
  ASSERT_TRUE(awaitStep(LoginFlowStep::PERSONAL_RESET_CONFIRMATION));
  ASSERT_TRUE(std::holds_alternative<account_setup::PersonalResetConfirmation>(ui()));
  vm->setResetAcknowledged(true);
  vm->continueReset();  // not allowed: nothing
  EXPECT_EQ(step(), LoginFlowStep::PERSONAL_RESET_CONFIRMATION);
  EXPECT_EQ(vm->stateForStep(LoginFlowStep::PIN_ENTRY), noHost);

  ASSERT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
  // Going back brings the remembered PIN page, with its NO_HOST reason, and not a fresh one.
  EXPECT_EQ(login->requestBack(), FlowBackResult::NAVIGATED);
  EXPECT_EQ(step(), LoginFlowStep::PIN_ENTRY);
  EXPECT_EQ(ui(), noHost);
}

TEST_F(AccountSetupThreads, AStaleResetSessionSignsOutEvenUnacknowledged) {
  enterPinEntry(materialWith(false));
  ASSERT_TRUE(std::holds_alternative<account_setup::NoRecovery>(ui()));
  pins->onResetPreview = [] {
    family::PersonalResetPreview preview;
    // A stale session takes the other way out of continueReset: it signs out to get a new sign-in,
    // so it needs no acknowledgement, and none is given here.
    preview.sessionStale = true;
    return preview;
  };
  ASSERT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
  ASSERT_TRUE(until([&] { vm->startOver(); }, [&] { return pins->count("resetPreview") == 1; }));
  ASSERT_TRUE(awaitStep(LoginFlowStep::PERSONAL_RESET_CONFIRMATION));
  ASSERT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
  ASSERT_TRUE(until([&] { vm->continueReset(); }, [&] { return pins->count("signOut") == 1; }));
  ASSERT_TRUE(eventually([&] { return login->currentState().result == AccountFlowResult::CANCELLED; }));
  // Asked again after the flow has ended, so a repeated continueReset cannot have added a second
  // sign-out.
  EXPECT_EQ(pins->count("signOut"), 1);
}

TEST_F(AccountSetupThreads, ACancelledResetPinReturnsToTheConfirmation) {
  enterPinEntry(materialWith(false));
  pins->onResetPreview = [] {
    family::PersonalResetPreview preview;
    preview.allowed = true;
    return preview;
  };
  ASSERT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
  ASSERT_TRUE(until([&] { vm->startOver(); }, [&] { return pins->count("resetPreview") == 1; }));
  ASSERT_TRUE(awaitStep(LoginFlowStep::PERSONAL_RESET_CONFIRMATION));
  vm->setResetAcknowledged(true);
  // Taken after the acknowledgement, so the comparison at the end also requires that the tick is
  // still set when the user comes back.
  const auto confirmation = ui();
  ASSERT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
  vm->continueReset();
  ASSERT_TRUE(awaitStep(LoginFlowStep::PIN_SETUP));
  EXPECT_EQ(ui(), (AccountSetupUiState{account_setup::PinSetupHost{PinSetupMode::AFTER_RESET}}));
  // Cancelling the PIN of a reset leads one step back to the confirmation; the login flow goes on.
  pinSetup->cancel();
  ASSERT_TRUE(awaitStep(LoginFlowStep::PERSONAL_RESET_CONFIRMATION));
  EXPECT_EQ(ui(), confirmation);
}

TEST_F(AccountSetupThreads, ACancelledNewAccountPinChangesNothing) {
  setup->onLoad = [] { return snapshotOf(family::FamilySetupAvailability::NEW_ACCOUNT); };
  enterAccountSetup();
  ASSERT_TRUE(awaitStep(LoginFlowStep::PIN_SETUP));
  ASSERT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
  // At the PIN setup's first step: back asks to cancel the account, or returns the setup to the
  // background when it came from there and the root agrees.
  EXPECT_EQ(vm->navigateBack(), FlowBackResult::CONFIRM_ACCOUNT_CANCELLATION);
  // Changes a copy of the flow's state and sets it back whole, which gives the flow a background
  // origin without replaying a start.
  auto resumed = login->currentState();
  resumed.resumedFromBackground = true;
  login->setCurrentState(resumed);
  // The answer true means the root takes the setup back into the background, so the same call now
  // navigates instead of asking for a confirmation.
  login->setReturnToBackground([] { return true; });
  EXPECT_EQ(vm->navigateBack(), FlowBackResult::NAVIGATED);

  pinSetup->cancel();
  // Cancelling ends the PIN flow, but a new account has no earlier page to return to: the login
  // flow stays at PIN_SETUP with the same page.
  ASSERT_TRUE(eventually([&] { return pinFlow->currentState().currentStep == PinSetupStep::IDLE; }));
  EXPECT_EQ(ui(), (AccountSetupUiState{account_setup::PinSetupHost{PinSetupMode::NEW_ACCOUNT}}));
  EXPECT_EQ(step(), LoginFlowStep::PIN_SETUP);
}

TEST_F(AccountSetupThreads, BackIsBlockedWhileAnOperationRunsAndStateForStepRemembers) {
  auto gate = std::make_shared<Gate>();
  setup->onLoad = [gate] {
    gate->pass();
    return snapshotOf(family::FamilySetupAvailability::RECOVERY_REQUIRED);
  };
  pins->onBeginRecovery = [] { return materialWith(false); };
  enterAccountSetup();
  ASSERT_TRUE(gate->awaitWaiter());
  // Both ways back are closed while the load is held at the gate: the one through the view model
  // and the one directly on the flow.
  EXPECT_EQ(vm->navigateBack(), FlowBackResult::BLOCKED);
  EXPECT_EQ(login->requestBack(), FlowBackResult::BLOCKED);
  EXPECT_EQ(vm->stateForStep(LoginFlowStep::ACCOUNT_SETUP), (AccountSetupUiState{account_setup::Working{"Unlocking your encrypted account…"}}));
  gate->open();
  ASSERT_TRUE(awaitStep(LoginFlowStep::NO_RECOVERY));

  EXPECT_EQ(vm->stateForStep(LoginFlowStep::NO_RECOVERY), ui());
  // The page of a step already left is remembered as it was, so a transition can still draw it.
  // PIN_ENTRY, which this run did not visit, gives Idle.
  EXPECT_EQ(vm->stateForStep(LoginFlowStep::ACCOUNT_SETUP), (AccountSetupUiState{account_setup::Working{"Unlocking your encrypted account…"}}));
  EXPECT_EQ(vm->stateForStep(LoginFlowStep::PIN_ENTRY), (AccountSetupUiState{account_setup::Idle{}}));
}

// A run in the background (a start after a restart) whose load cannot reach the services tries
// the load again by itself, 2 s and then 4 s later, and completes once they answer, never showing
// the failure it met on the way; a run someone watches, or another failure, shows it at once.
TEST_F(AccountSetupThreads, ABackgroundRunTriesALoadThatCouldNotReachTheServicesAgainByItself) {
  setup->kept = model::account_access::SpaceReady{"account-1", "device-1", "space-1"};
  pins->onRegistration = [] { return family::PinRegistrationStatus{true}; };
  std::atomic<int> loads{0};
  // Read and then lowered by each load: 2 and 1 throw, 0 does not, so the third load is the first
  // to succeed.
  std::atomic<int> unreachable{2};
  setup->onLoad = [&]() -> family::FamilySetupSnapshot {
    ++loads;
    if (unreachable-- > 0) {
      throw platform::IoError(std::string("HTTP transfer failed: Couldn't connect to server"));
    }
    return snapshotOf(family::FamilySetupAvailability::READY);
  };
  login->resumeAccountSetup(LoginFlowOrigin::BACKGROUND, "setup-1", 0);
  ASSERT_TRUE(eventually([&] { return loads == 1; }));
  // The retry's timer is set after the failed load, so the test waits for it before moving the
  // clock; the 2 seconds then count from this point.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  // One millisecond short of the delay nothing has happened, neither a load nor an error page. The
  // second wait is checked the same way, at 3,999 ms of 4,000 and counted anew from the second
  // failure.
  clock->advanceBy(1'999ms);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(step(), LoginFlowStep::ACCOUNT_SETUP);
  clock->advanceBy(1ms);
  ASSERT_TRUE(eventually([&] { return loads == 2; }));
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(3'999ms);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(step(), LoginFlowStep::ACCOUNT_SETUP);
  clock->advanceBy(1ms);
  ASSERT_TRUE(awaitReady());
  EXPECT_EQ(loads, 3);
  EXPECT_EQ(access->current(), (model::AccountAccessState{model::account_access::SpaceReady{"account-1", "device-1", "space-1"}}));

  // Each row lacks one of the two conditions for a retry: the first is not in the background, the
  // second is not a connection failure.
  const struct {
    const char* name;
    LoginFlowOrigin origin;
    std::exception_ptr failure;
  } shown[] = {
      {"a sign-in someone watches", LoginFlowOrigin::ONBOARDING,
       std::make_exception_ptr(platform::IoError(std::string("Couldn't connect to server")))},
      {"another failure in the background", LoginFlowOrigin::BACKGROUND,
       std::make_exception_ptr(platform::IllegalStateError(std::string("not a connection failure")))},
  };
  int run = 1;
  for (const auto& row : shown) {
    loads = 0;
    setup->onLoad = [&loads, failure = row.failure]() -> family::FamilySetupSnapshot {
      ++loads;
      std::rethrow_exception(failure);
    };
    // The ids run from setup-2 to setup-3. Each differs from the one before, which makes the view
    // model begin a new run instead of keeping the finished one.
    login->resumeAccountSetup(row.origin, "setup-" + std::to_string(++run), 0);
    ASSERT_TRUE(awaitStep(LoginFlowStep::ACCOUNT_SETUP_ERROR)) << row.name;
    EXPECT_EQ(loads, 1) << row.name;
    // No timer waits, so the single load counted above will not be followed by a late retry.
    EXPECT_EQ(clock->pendingTimers(), 0u) << row.name;
  }
}

TEST_F(AccountSetupThreads, ANewSetupRunDropsTheOldRunsResult) {
  auto first = std::make_shared<Gate>();
  auto second = std::make_shared<Gate>();
  std::atomic<int> loads{0};
  // The task of the first run's load.
  std::shared_ptr<platform::Job> firstLoad;
  setup->onLoad = [&]() -> family::FamilySetupSnapshot {
    // The first load belongs to the old run and fails once released; the second belongs to the new
    // run and is held at its own gate, so the new run is still working when the old failure
    // arrives.
    if (++loads == 1) {
      // Stored before the gate is reached, so it is there for the test thread once awaitWaiter has
      // returned.
      firstLoad = platform::currentJob();
      first->pass();
      throw platform::IoError(std::string("offline"));
    }
    second->pass();
    return snapshotOf(family::FamilySetupAvailability::NEW_ACCOUNT);
  };
  enterAccountSetup();
  ASSERT_TRUE(first->awaitWaiter());
  auto next = login->currentState();
  // The changed setup id alone is what marks a new run; the step and everything else in the state
  // stay the same.
  next.setupId = "setup-2";
  login->setCurrentState(next);
  ASSERT_TRUE(second->awaitWaiter());  // reset, then begun again for the new run
  // The old run, cancelled by the reset: the outermost of the cancelled jobs its load ran in.
  ASSERT_NE(firstLoad, nullptr);
  std::shared_ptr<platform::Job> oldRun = firstLoad;
  while (oldRun->parent() && oldRun->parent()->isCancelled()) oldRun = oldRun->parent();
  ASSERT_TRUE(oldRun->isCancelled());
  // Opened when the new run is already in its load. Had the old failure come earlier, the test
  // would not show that it leaves the new run alone.
  first->open();
  // The old run's failure, handled to its end, shows nothing and leaves the new run's block on
  // back.
  ASSERT_TRUE(eventually([&] { return oldRun->isCompleted(); }));
  // Still two loads: the old run's failure has not started another.
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(ui(), (AccountSetupUiState{account_setup::Working{"Unlocking your encrypted account…"}}));
  // The block now belongs to the new run, so the old one must not lift it when its task ends.
  EXPECT_TRUE(login->currentState().isBackBlocked);
  EXPECT_EQ(step(), LoginFlowStep::ACCOUNT_SETUP);
  second->open();
  ASSERT_TRUE(awaitStep(LoginFlowStep::PIN_SETUP));
}

// "Cancel Sign In" from each step that asks for it, over a sign-out that signs the account out
// as the real one does (the signed-in account changes while it still runs) and then ends, fails,
// or waits on the clock: the flow ends cancelled each time, leaving no page behind.
TEST_F(AccountSetupThreads, CancellingFromEachStepEndsTheSignInWhateverTheSignOutMeetsAfterwards) {
  enum class After { nothing, aFailure, aWait };
  // Brings the flow to the wanted step: PIN_ENTRY through a recovery, PIN_SETUP through a ready
  // account without a PIN, and ACCOUNT_SETUP_ERROR through a load that fails with something other
  // than a connection error.
  const auto enter = [&](LoginFlowStep at) {
    if (at == LoginFlowStep::PIN_ENTRY) {
      enterPinEntry(materialWith(true, true));
      return;
    }
    if (at == LoginFlowStep::PIN_SETUP) {
      setup->onLoad = [] { return snapshotOf(family::FamilySetupAvailability::READY); };
    } else {
      setup->onLoad = []() -> family::FamilySetupSnapshot { throw platform::IllegalStateError(); };
    }
    enterAccountSetup();
    ASSERT_TRUE(awaitStep(at));
  };
  for (const LoginFlowStep at : {LoginFlowStep::PIN_ENTRY, LoginFlowStep::PIN_SETUP, LoginFlowStep::ACCOUNT_SETUP_ERROR}) {
    for (const After after : {After::nothing, After::aFailure, After::aWait}) {
      SCOPED_TRACE(std::string(platform::toText(at)) + " " + std::to_string(static_cast<int>(after)));
      // Each round's sign-out leaves the auth state Unauthenticated, so the next one has to sign
      // in again before it enters the setup.
      auth->signIn("account-1", "ada@example.test");
      enter(at);
      ASSERT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
      lifecycle->onSignOut = [&] {
        // Comes before the failure or the wait, so the setup sees its account disappear while its
        // own sign-out is still running. That must not stop the sign-out from ending the flow.
        auth->authState.set(account::auth_state::Unauthenticated{});
        if (after == After::aFailure) throw platform::IoError(std::string("offline"));
        if (after == After::aWait) platform::delay(std::chrono::milliseconds(1000));
      };
      const int signOuts = pins->count("signOut");
      ASSERT_TRUE(until([&] { vm->backOut(); }, [&] { return pins->count("signOut") == signOuts + 1; }));
      if (after == After::aWait) {
        // The sign-out is now waiting on the virtual clock; advancing before its timer exists
        // would leave it waiting.
        ASSERT_TRUE(clock->awaitPendingTimers(1));
        clock->advanceBy(1000ms);
      }
      ASSERT_TRUE(eventually([&] { return login->currentState().result == AccountFlowResult::CANCELLED; }));
      EXPECT_TRUE(eventually([&] { return std::holds_alternative<account_setup::Idle>(ui()); }));
      EXPECT_EQ(pins->count("signOut"), signOuts + 1);
      // The handler refers to variables of this round, so it is removed before they go out of
      // scope.
      lifecycle->onSignOut = nullptr;
    }
  }
}

TEST_F(AccountSetupThreads, BackingOutTwiceSignsOutOnce) {
  auto gate = std::make_shared<Gate>();
  setup->onLoad = [] { return snapshotOf(family::FamilySetupAvailability::RECOVERY_REQUIRED); };
  pins->onBeginRecovery = [] { return materialWith(false); };
  // Holds the first backOut in its cancelled approval while the second one is made, then fails to
  // show that the sign-out follows all the same.
  setup->onCancelApproval = [gate] {
    gate->pass();
    throw platform::IoError(std::string("offline"));  // does not stop the sign-out
  };
  enterAccountSetup();
  ASSERT_TRUE(awaitStep(LoginFlowStep::NO_RECOVERY));
  ASSERT_TRUE(eventually([&] { return !login->currentState().isBackBlocked; }));
  // Waits until the first call has taken hold, so the one on the next line is certainly a second
  // tap during a running operation.
  ASSERT_TRUE(until([&] { vm->backOut(); }, [&] { return std::holds_alternative<account_setup::Working>(ui()); }));
  vm->backOut();
  ASSERT_TRUE(gate->awaitWaiter());
  EXPECT_EQ(ui(), (AccountSetupUiState{account_setup::Working{"Signing out…"}}));
  gate->open();
  ASSERT_TRUE(eventually([&] { return login->currentState().result == AccountFlowResult::CANCELLED; }));
  // One of each: the second tap was dropped and not queued behind the first.
  EXPECT_EQ(pins->count("cancelApproval"), 1);
  EXPECT_EQ(pins->count("signOut"), 1);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::account_setup_test
