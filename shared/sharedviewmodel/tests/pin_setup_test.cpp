// The PIN setup view model over the real PIN setup flow and a scripted PIN repository: the PIN
// rule, the confirmation, the save and its hold on a virtual clock, the outcomes and failures.
#include <gtest/gtest.h>

#include "platform/async/timer_clock.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/model/account_access.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/account_setup_fakes.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::pin_setup_test {
namespace {

using namespace std::chrono_literals;
using flowcoordinator::PinSetupFlowCoordinator;
using flowcoordinator::PinSetupMode;
using flowcoordinator::PinSetupResult;
using flowcoordinator::PinSetupStep;
using testing_support::eventually;
using testing_support::FakeDeviceOwner;
using testing_support::FakePinAccountRepo;

// The scripted repository and the expected outcomes both use this, so an equal snapshot shows that
// the view model passed the repository's answer through unchanged.
family::FamilySetupSnapshot readySnapshot() {
  family::FamilySetupSnapshot snapshot;
  snapshot.availability = family::FamilySetupAvailability::READY;
  snapshot.personalSpaceId = "space-1";
  snapshot.deviceKeyId = "device-1";
  return snapshot;
}

// Each test walks the view model through the steps INTRO, CREATE, CONFIRM and SAVING; a change of
// PIN ends on DONE. Saves run in `scope` on other threads, so their results are awaited with
// `eventually`, while the hold after a save moves only when the test advances `clock`. `vm` is
// declared last because its initializer uses the members above it.
class PinSetupThreads : public ::testing::Test {
 protected:
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  // Records its calls by name, and its `on...` hooks let a test script an answer, a failure or a
  // wait.
  std::shared_ptr<FakePinAccountRepo> pins = std::make_shared<FakePinAccountRepo>();
  std::shared_ptr<PinSetupFlowCoordinator> flow = std::make_shared<PinSetupFlowCoordinator>();
  std::shared_ptr<FakeDeviceOwner> owner = std::make_shared<FakeDeviceOwner>();
  std::unique_ptr<DefaultPinSetupSharedViewModel> vm = std::make_unique<DefaultPinSetupSharedViewModel>(
      pins, flow, owner, std::make_shared<lumar::NoOpAnalyticsService>(), scope);

  // `vm.reset()` destroys the view model; it is not the view model's own `reset`, which a test
  // calls as `vm->reset()`. The join then waits for tasks still running, so a test that parks a
  // save behind a gate has to open that gate before it ends.
  void TearDown() override {
    vm.reset();
    scope.job()->cancelAndJoin();
  }
  PinSetupUiState ui() const { return vm->uiState().value(); }
  // From a fresh run to CONFIRM with `pin` typed once.
  std::string toConfirm(PinSetupMode mode, const std::string& pin = "135791") {
    // Returns the id of the run, which its outcome carries and which `consumeInvocation` needs in
    // order to clear it. The acknowledgement must come before `continueFromIntro`, or the run
    // stays on INTRO.
    auto invocation = vm->begin(mode, "account-1");
    vm->setAcknowledged(true);
    vm->continueFromIntro();
    EXPECT_TRUE(vm->firstPinEntered(pin));
    return invocation;
  }
};

TEST_F(PinSetupThreads, TheFirstPinFollowsTheRule) {
  vm->begin(PinSetupMode::NEW_ACCOUNT, "account-1");
  vm->continueFromIntro();  // without the tick: stays
  EXPECT_EQ(ui().step, PinSetupStep::INTRO);
  vm->setAcknowledged(true);
  vm->continueFromIntro();
  ASSERT_EQ(ui().step, PinSetupStep::CREATE);
  vm->setAcknowledged(false);  // outside INTRO: ignored
  EXPECT_TRUE(ui().acknowledged);

  // Too short, too long, a letter, one digit repeated, and straight runs up and down. A refusal
  // stays on CREATE with its error, so the next PIN can be tried at once.
  for (const char* refused : {"12345", "1234567", "12a456", "111111", "123456", "654321"}) {
    EXPECT_FALSE(vm->firstPinEntered(refused)) << refused;
    EXPECT_EQ(ui().step, PinSetupStep::CREATE) << refused;
    EXPECT_EQ(ui().entryError, PinEntryError::NOT_ALLOWED) << refused;
  }
  // Pairs of equal digits are allowed, and "890123" passes because going from 9 to 0 does not
  // count as a run.
  for (const char* allowed : {"112233", "135791", "890123"}) {
    EXPECT_TRUE(vm->firstPinEntered(allowed)) << allowed;
    EXPECT_EQ(ui().step, PinSetupStep::CONFIRM) << allowed;
    EXPECT_EQ(ui().entryError, std::nullopt) << allowed;
    // Goes back from CONFIRM to CREATE, where the next PIN of the loop has to be entered.
    vm->requestBack();
  }
}

TEST_F(PinSetupThreads, AMismatchStartsTheNewPinAgain) {
  toConfirm(PinSetupMode::NEW_ACCOUNT);
  vm->confirmPinEntered("135791", "135792");
  EXPECT_EQ(ui().step, PinSetupStep::CREATE);
  EXPECT_EQ(ui().entryError, PinEntryError::MISMATCH);
  // CONFIRM is taken off the navigation rather than CREATE being added again, so going back from
  // here leads to INTRO.
  EXPECT_EQ(flow->currentState().navigation.steps(), (std::vector{PinSetupStep::INTRO, PinSetupStep::CREATE}));
  EXPECT_TRUE(pins->recorded().empty());
}

TEST_F(PinSetupThreads, BeginRefusesAChangeAndRejoinsTheSameMode) {
  // The message is checked inside and the exception thrown on, so that `EXPECT_THROW` still sees
  // its type.
  EXPECT_THROW(
      {
        try {
          vm->begin(PinSetupMode::CHANGE, "account-1");
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "Changing the PIN starts from Settings");
          throw;
        }
      },
      std::invalid_argument);
  EXPECT_EQ(ui().step, PinSetupStep::IDLE);

  auto first = vm->begin(PinSetupMode::NEW_ACCOUNT, "account-1");
  vm->setAcknowledged(true);
  // Beginning again in the same mode joins the current run: same id, acknowledgement kept. This
  // lets a screen that is shown again call `begin` without losing progress.
  EXPECT_EQ(vm->begin(PinSetupMode::NEW_ACCOUNT, "account-1"), first);
  EXPECT_TRUE(ui().acknowledged);
  EXPECT_TRUE(vm->isAtRoot());
  // Another mode replaces the run with a fresh state.
  EXPECT_NE(vm->begin(PinSetupMode::FIRST_ON_TRUSTED, "account-1"), first);
  EXPECT_FALSE(ui().acknowledged);
}

TEST_F(PinSetupThreads, ASavedPinIsHeldUntilShownOrAtMostTheHold) {
  // Reports the SAVING stage before it answers; that stage is still what the state shows while the
  // saved PIN is held.
  pins->onCreateAccount = [](const family::IPinAccountRepo::StageCallback& onStage) {
    onStage(family::PinSaveStage::SAVING);
    return readySnapshot();
  };
  struct Case {
    const char* name;
    bool shown;
    std::chrono::milliseconds advanced;
  };
  // Both cases stop one millisecond short. In the first, the confirmation is reported at 199 ms
  // and the outcome follows with no more time passing. In the second, there is none at 1499 ms and
  // it comes at 1500 ms.
  for (const Case& c : {Case{"shown at 200 ms", true, 200ms}, Case{"never shown", false, 1500ms}}) {
    SCOPED_TRACE(c.name);
    vm->savedConfirmationShown();  // before the hold: does not shorten it
    auto invocation = toConfirm(PinSetupMode::NEW_ACCOUNT);
    vm->confirmPinEntered("135791", "135791");
    // `saved` turns true while the step stays SAVING: the PIN is stored, but the outcome is held
    // back so that the confirmation can be seen.
    ASSERT_TRUE(eventually([&] { return ui().saved; }));
    EXPECT_EQ(ui().step, PinSetupStep::SAVING);
    EXPECT_EQ(ui().saveStage, family::PinSaveStage::SAVING);
    // The hold's timer has to be registered before the clock moves, or the advance would not count
    // towards it.
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    clock->advanceBy(c.advanced - 1ms);
    if (c.shown) {
      EXPECT_FALSE(vm->outcome().value());
      vm->savedConfirmationShown();
    } else {
      EXPECT_FALSE(vm->outcome().value());
      clock->advanceBy(1ms);
    }
    ASSERT_TRUE(eventually([&] { return vm->outcome().value().has_value(); }));
    EXPECT_EQ(*vm->outcome().value(),
              (PinSetupOutcome{invocation, PinSetupMode::NEW_ACCOUNT, PinSetupResult::COMPLETED, readySnapshot(), false}));
    // Consuming the outcome clears both the UI state and the flow, which the next case relies on
    // to start from IDLE.
    vm->consumeInvocation(invocation);
    EXPECT_EQ(ui(), PinSetupUiState{});
    EXPECT_EQ(flow->currentState().currentStep, PinSetupStep::IDLE);
  }
}

TEST_F(PinSetupThreads, AChangeEndsOnDoneWithoutSnapshot) {
  std::atomic<int> started{0};
  vm->beginFromSettings("account-1", [&] { ++started; });
  // The device owner is asked on another thread, and the callback runs once the check has passed;
  // by then the run stands at INTRO.
  ASSERT_TRUE(eventually([&] { return started == 1; }));
  EXPECT_EQ(ui().step, PinSetupStep::INTRO);
  EXPECT_FALSE(ui().isAuthenticating);
  EXPECT_EQ(owner->reasons, std::vector<std::string>{"Confirm it’s you before changing your PIN or giving family access."});
  vm->beginFromSettings("account-1", [&] { ++started; });  // a run is active: nothing
  vm->setAcknowledged(true);
  vm->continueFromIntro();
  vm->firstPinEntered("135791");
  vm->confirmPinEntered("135791", "135791");
  ASSERT_TRUE(eventually([&] { return ui().step == PinSetupStep::DONE; }));
  // Unlike the other modes tested here, a finished change waits on DONE: the outcome is published
  // by `acknowledgeDone`, not by the save.
  EXPECT_FALSE(vm->outcome().value());
  vm->acknowledgeDone();
  ASSERT_TRUE(vm->outcome().value());
  EXPECT_EQ(vm->outcome().value()->result, PinSetupResult::COMPLETED);
  EXPECT_EQ(vm->outcome().value()->mode, PinSetupMode::CHANGE);
  // A change goes through `registerPin`, which returns nothing, so there is no snapshot to hand
  // on.
  EXPECT_EQ(vm->outcome().value()->snapshot, std::nullopt);
  // The second `beginFromSettings` neither ran its callback nor started another run.
  EXPECT_EQ(started, 1);
  EXPECT_EQ(pins->recorded(), std::vector<std::string>{"registerPin"});
  // Another invocation's consumption leaves the outcome alone.
  vm->consumeInvocation("another");
  EXPECT_TRUE(vm->outcome().value());
  EXPECT_EQ(flow->currentState().currentStep, PinSetupStep::DONE);
}

TEST_F(PinSetupThreads, ARefusedOwnerStartsNothing) {
  owner->decision = model::device_owner::Cancelled{};
  std::atomic<bool> started{false};
  vm->beginFromSettings("account-1", [&] { started = true; });
  ASSERT_TRUE(eventually([&] { return !ui().isAuthenticating; }));  // set back once the check returned
  // The owner was asked once, so it is the cancelled answer that kept the run from starting.
  EXPECT_EQ(owner->reasons.size(), 1u);
  EXPECT_FALSE(started);
  EXPECT_EQ(ui().step, PinSetupStep::IDLE);
  EXPECT_FALSE(ui().isAuthenticating);
}

TEST_F(PinSetupThreads, AFailedSaveShowsItsMessageOrAsksToSignInAgain) {
  // The registration changed elsewhere: back to CREATE with the message.
  pins->onRegisterPin = [](const auto&) -> void {
    throw model::AccountRpcException(409, std::string("pin_registration_changed"));
  };
  toConfirm(PinSetupMode::FIRST_ON_TRUSTED);
  vm->confirmPinEntered("135791", "135791");
  ASSERT_TRUE(eventually([&] { return ui().errorMessage.has_value(); }));
  EXPECT_EQ(ui().step, PinSetupStep::CREATE);
  EXPECT_EQ(ui().errorMessage, "Your PIN was just changed on another device.");
  // Both INTRO and CREATE remain, as after a mismatch, so the person can choose a new PIN without
  // beginning the run again.
  EXPECT_EQ(flow->currentState().navigation.steps(), (std::vector{PinSetupStep::INTRO, PinSetupStep::CREATE}));
  EXPECT_FALSE(vm->outcome().value());

  // A stale reset session: exactly one outcome, cancelled, asking to sign in again.
  pins->onPersonalReset = [](const auto&) -> family::FamilySetupSnapshot {
    throw model::AccountRpcException(401, std::string("reset_session_stale"));
  };
  std::vector<std::optional<PinSetupOutcome>> seen;
  std::mutex seenMutex;
  // Queues the subscriber's calls until `drain`, so the outcomes published up to then are counted
  // together.
  auto main = std::make_shared<platform::ManualDispatcher>();
  auto watch = vm->outcome().subscribe(main, [&](const auto& o) {
    std::lock_guard lock(seenMutex);
    seen.push_back(o);
  });
  auto invocation = toConfirm(PinSetupMode::AFTER_RESET);
  vm->confirmPinEntered("135791", "135791");
  // Waits for the outcome and the step together, as they are separate values and one may be
  // visible before the other.
  ASSERT_TRUE(eventually([&] { return vm->outcome().value().has_value() && ui().step == PinSetupStep::CREATE; }));
  vm->syncFromFlow();  // a later synchronisation publishes nothing new
  main->drain();
  EXPECT_EQ(*vm->outcome().value(),
            (PinSetupOutcome{invocation, PinSetupMode::AFTER_RESET, PinSetupResult::CANCELLED, std::nullopt, true}));
  std::lock_guard lock(seenMutex);
  // Counts only filled outcomes; the subscriber may also be given the empty value that stands
  // before the run ends.
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& o) { return o.has_value(); }), 1);
  // The last field of the outcome asks for a new sign-in, so no error text is shown beside it.
  EXPECT_EQ(ui().errorMessage, std::nullopt);
}

// A save task may still be winding down when its failure shows (here a task it left behind
// keeps it open): the PIN confirmed again right then is saved, not dropped.
TEST_F(PinSetupThreads, APinConfirmedAsSoonAsAFailureShowsIsSavedAgain) {
  auto lingering = std::make_shared<testing_support::Gate>();
  // Opens the gate on every way out of the test, a failed `ASSERT` included. Otherwise the
  // lingering task would stay parked and the join in `TearDown` would wait for it.
  struct OpenAtEnd {
    std::shared_ptr<testing_support::Gate> gate;
    ~OpenAtEnd() { gate->open(); }
  } openAtEnd{lingering};
  pins->onRegisterPin = [lingering](const auto&) -> void {
    // Launched as a child of the save's own job, which cannot complete while the child is parked,
    // even though the save itself has already thrown.
    platform::Scope(platform::currentJob()).launch([lingering] { lingering->pass(); });
    throw model::AccountRpcException(409, std::string("pin_registration_changed"));
  };
  toConfirm(PinSetupMode::FIRST_ON_TRUSTED);
  vm->confirmPinEntered("135791", "135791");
  // Makes sure the child is parked, so the second save is really tried while the first job is
  // still open.
  ASSERT_TRUE(lingering->awaitWaiter());
  ASSERT_TRUE(eventually([&] { return ui().errorMessage.has_value(); }));
  ASSERT_EQ(ui().step, PinSetupStep::CREATE);

  ASSERT_TRUE(vm->firstPinEntered("135791"));
  vm->confirmPinEntered("135791", "135791");
  EXPECT_TRUE(eventually([&] { return pins->count("registerPin") == 2; }));
}

TEST_F(PinSetupThreads, AResetDuringTheSaveEndsItSilently) {
  auto gate = std::make_shared<testing_support::Gate>();
  // Parks the save inside the repository, so that the reset surely falls between the request and
  // its answer.
  pins->onPersonalReset = [gate](const auto&) {
    gate->pass();
    return readySnapshot();
  };
  toConfirm(PinSetupMode::AFTER_RESET);
  vm->confirmPinEntered("135791", "135791");
  ASSERT_TRUE(gate->awaitWaiter());
  vm->confirmPinEntered("135791", "135791");  // a save is running: nothing
  // The view model's own `reset`, called before the gate opens: the successful answer then returns
  // to a run that has been given up, and it must not publish an outcome.
  vm->reset();
  gate->open();
  ASSERT_TRUE(eventually([&] { return pins->count("personalReset") == 1; }));
  // A real pause, since something that must not happen cannot be awaited; it gives a late
  // continuation time to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // `reset` clears the UI state but leaves the flow where it was, so SAVING here shows that the
  // late answer did not move it.
  EXPECT_EQ(flow->currentState().currentStep, PinSetupStep::SAVING);  // not moved on to DONE
  EXPECT_FALSE(vm->outcome().value());
  EXPECT_EQ(ui(), PinSetupUiState{});
}

}  // namespace
}  // namespace vorla::sharedviewmodel::pin_setup_test
