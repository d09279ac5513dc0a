// The account deletion view model over the real settings flow, a scripted deletion repository
// and device owner, on a virtual clock: the guards, the owner's answers, the attempt's time
// limit, its failure texts, leaving the page mid-attempt and a completed deletion.
#include <gtest/gtest.h>

#include "platform/async/timer_clock.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "platform/core/values.hpp"
#include "shared/sharedviewmodel/settings/delete_account_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/sign_out_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/account_setup_fakes.hpp"
#include "shared/sharedviewmodel/tests/settings_view_model_fakes.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::delete_account_test {
namespace {

using namespace std::chrono_literals;
using flowcoordinator::SettingsFlowCoordinator;
using flowcoordinator::SettingsFlowStep;
using testing_support::eventually;
using VM = DeleteAccountSharedViewModel;

// The texts are compared in full, so a renamed, moved or added field fails here. An absent error
// message is printed as null.
TEST(SettingsPageStates, PrintEveryFieldInOrder) {
  const DeleteAccountUiState deletion{true, false, true, std::string("Couldn’t finish this step.")};
  EXPECT_EQ(platform::toText(deletion),
            "DeleteAccountUiState(acknowledged=true, isBusy=false, hasPendingDeletion=true, "
            "errorMessage=Couldn’t finish this step.)");
  EXPECT_EQ(platform::toText(DeleteAccountUiState{}),
            "DeleteAccountUiState(acknowledged=false, isBusy=false, hasPendingDeletion=false, errorMessage=null)");
  EXPECT_EQ(platform::toText(SignOutUiState{true, std::nullopt}), "SignOutUiState(isSigningOut=true, errorMessage=null)");
}

class DeleteAccountThreads : public ::testing::Test {
 protected:
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // The scope takes its time from the virtual clock, so a delay in its tasks ends when a test
  // advances the clock, not after real waiting.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<testing_support::FakeDeletionRepo> deletion = std::make_shared<testing_support::FakeDeletionRepo>();
  std::shared_ptr<SettingsFlowCoordinator> flow = std::make_shared<SettingsFlowCoordinator>();
  std::shared_ptr<testing_support::FakeDeviceOwner> owner = std::make_shared<testing_support::FakeDeviceOwner>();
  model::ToastManager toasts;
  std::unique_ptr<VM> vm = std::make_unique<VM>(deletion, flow, owner, std::make_shared<lumar::NoOpAnalyticsService>(),
                                                scope, &toasts);

  // The view model is closed first, then the scope's job is cancelled and joined, so no task
  // outlives the flow, the fakes or the toasts.
  void TearDown() override {
    vm.reset();
    scope.job()->cancelAndJoin();
  }
  DeleteAccountUiState ui() const { return vm->uiState().value(); }
  bool deletionMarked() const { return flow->currentState().isDeletionInProgress; }
  std::optional<std::string> toast() const { return testing_support::shownToast(toasts); }
  // A failed ASSERT in a helper like this one returns from the helper alone; the calling test goes
  // on.
  void openPage() {
    flow->onDeleteAccountSelected();
    ASSERT_EQ(flow->currentState().currentStep, SettingsFlowStep::DELETE_ACCOUNT);
  }
  void acknowledge() {
    vm->setAcknowledged(true);
    ASSERT_TRUE(ui().acknowledged);
  }
  // A deletion that waits on the scope's clock until cancelled.
  void deletionHangs(std::atomic<bool>* ended = nullptr) {
    deletion->onDelete = [ended] {
      try {
        // Longer than the attempt's limit, so the wait is ended by the time-out or a cancellation
        // and not by running out.
        platform::delay(24h);
      } catch (...) {
        if (ended) *ended = true;
        // Passed on so that the attempt sees its own cancellation; the flag merely notes that the
        // wait was left.
        throw;
      }
    };
  }
  // Waits for two separate states: the page's busy flag and the mark in the settings flow.
  // Checking one alone could let a test go on while the attempt is still finishing.
  void awaitIdle() { ASSERT_TRUE(eventually([&] { return !ui().isBusy && !deletionMarked(); })); }
};

TEST_F(DeleteAccountThreads, NothingStartsWithoutTheTickOffThePageOrWhileBusy) {
  openPage();
  vm->beginDeletion();  // not acknowledged
  // Without the tick the attempt stops before the device owner is asked, not just before the
  // repository is called.
  EXPECT_TRUE(owner->reasons.empty());
  EXPECT_FALSE(deletionMarked());

  flow->moveTo(SettingsFlowStep::SETTINGS_MAIN);
  vm->retryDeletion();  // off the page
  EXPECT_FALSE(deletionMarked());
  EXPECT_TRUE(deletion->calls.calls().empty());

  openPage();
  acknowledge();
  std::atomic<bool> ended{false};
  deletionHangs(&ended);
  vm->beginDeletion();
  // Checked without waiting: busy and the flow's mark are set within the call, which is what keeps
  // a second call out.
  EXPECT_TRUE(ui().isBusy);
  EXPECT_TRUE(deletionMarked());
  // Waits until the deletion is really under way, so the two calls below meet a running attempt.
  ASSERT_TRUE(eventually([&] { return deletion->calls.count("deleteWithCurrentSession") == 1; }));
  vm->beginDeletion();
  vm->retryDeletion();
  // Neither a repeated start nor a retry got through: one prompt and one repository call in total.
  EXPECT_EQ(owner->reasons.size(), 1u);
  EXPECT_EQ(deletion->calls.calls().size(), 1U);
  // The tick stays as it was while the attempt runs.
  vm->setAcknowledged(false);
  EXPECT_TRUE(ui().acknowledged);
  // Cancels the running attempt and restores the default state, including the tick that could not
  // be changed a moment ago.
  vm->reset();
  EXPECT_TRUE(eventually([&] { return ended.load(); }));
  EXPECT_EQ(ui(), DeleteAccountUiState{});
  EXPECT_FALSE(deletionMarked());
  vm->setAcknowledged(true);
  // With no attempt running, the tick can be set again.
  EXPECT_TRUE(ui().acknowledged);
}

TEST_F(DeleteAccountThreads, TheOwnerIsAskedAndEachAnswerLogged) {
  struct Case {
    model::DeviceOwnerDecision decision;
    const char* line;
    // Whether the answer lets the attempt go on to the repository. A device without a lock counts
    // as permission, just like a confirmed owner.
    bool deletes;
  };
  const std::vector<Case> cases = {
      {model::device_owner::Authenticated{}, "[DeleteAccount] device owner: authenticated", true},
      {model::device_owner::NoDeviceLock{}, "[DeleteAccount] device owner: no device lock", true},
      {model::device_owner::Cancelled{}, "[DeleteAccount] device owner: prompt cancelled", false},
      {model::device_owner::Failed{}, "[DeleteAccount] device owner: prompt failed", false},
  };
  // The deletion "fails" so that the flow stays on the page for the next case.
  deletion->onDelete = [] { throw std::runtime_error("backend down"); };
  openPage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    owner->decision = c.decision;
    // The call list grows over the cases, so each case is measured by the difference: one more
    // call if the answer permits the deletion, otherwise none.
    const auto before = deletion->calls.calls().size();
    acknowledge();
    ::testing::internal::CaptureStderr();
    vm->beginDeletion();
    awaitIdle();
    // Read after the attempt is idle, so a line written by its task is included.
    const auto log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(owner->reasons.back(), "Confirm it’s you before deleting your account.");
    EXPECT_EQ(deletion->calls.calls().size(), before + (c.deletes ? 1 : 0));
    // A refusal is no failure: no text.
    EXPECT_EQ(ui().errorMessage, c.deletes ? std::optional<std::string>(std::string(VM::FAILED)) : std::nullopt);
    EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::DELETE_ACCOUNT);
    // Removes the failure text, so the next case starts without one and a refusal can be seen to
    // add none.
    vm->dismissError();
  }
}

TEST_F(DeleteAccountThreads, ARetryWithNothingPendingRefreshesTheMark) {
  deletion->pending.set(true);
  openPage();
  // The pending mark reaches the page through a stream, so it has to be awaited before the retry.
  ASSERT_TRUE(eventually([&] { return ui().hasPendingDeletion; }));
  // Returning false means there was nothing to resume. The repository clears its own mark on the
  // way, and the page has to follow.
  deletion->onResume = [this] {
    deletion->pending.set(false);
    return false;
  };
  vm->retryDeletion();
  awaitIdle();
  EXPECT_FALSE(ui().hasPendingDeletion);
  EXPECT_EQ(ui().errorMessage, std::nullopt);
  // A retry does not ask the device owner, and a resume that did nothing shows neither a toast nor
  // an error.
  EXPECT_TRUE(owner->reasons.empty());
  EXPECT_EQ(toast(), std::nullopt);
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::DELETE_ACCOUNT);
}

TEST_F(DeleteAccountThreads, AnActionStillRunningAtTheLimitTimesOut) {
  openPage();
  acknowledge();
  std::atomic<bool> ended{false};
  deletionHangs(&ended);
  vm->beginDeletion();
  // Both timers have to be registered before the clock moves. If it moved earlier, the limit would
  // count from a later time and the checks one millisecond apart would no longer hold.
  ASSERT_TRUE(clock->awaitPendingTimers(2));  // the limit and the deletion's wait
  // One millisecond short of the limit the attempt still runs; the next step reaches the limit
  // exactly and ends it.
  clock->advanceBy(VM::ATTEMPT_LIMIT - 1ms);
  EXPECT_TRUE(ui().isBusy);
  EXPECT_FALSE(ended);
  clock->advanceBy(1ms);
  awaitIdle();
  EXPECT_TRUE(ended);
  EXPECT_EQ(ui().errorMessage, std::string(VM::TIMED_OUT));
  // The tick survives a time-out, so the user can start again without setting it anew.
  EXPECT_TRUE(ui().acknowledged);
}

TEST_F(DeleteAccountThreads, EachFailureHasItsText) {
  struct Case {
    const char* name;
    std::function<bool()> resume;
    std::string_view text;
  };
  const std::vector<Case> cases = {
      {"expired",
       [this]() -> bool {
         deletion->pending.set(false);  // the repository forgets an expired deletion
         throw account::AccountDeletionExpiredException();
       },
       VM::SESSION_ENDED},
      {"other", []() -> bool { throw platform::IoError("connection reset"); }, VM::FAILED},
      // A time-out inside the repository is not the attempt's limit.
      {"timeout inside", []() -> bool { throw platform::TimeoutError("socket"); }, VM::FAILED},
  };
  openPage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, because the expired one clears it.
    deletion->pending.set(true);
    deletion->onResume = c.resume;
    vm->retryDeletion();
    awaitIdle();
    EXPECT_EQ(ui().errorMessage, std::string(c.text));
    // The page shows what the repository says after the failure. The expired case ends with
    // nothing pending, while the other two keep the deletion available for another retry.
    EXPECT_EQ(ui().hasPendingDeletion, deletion->pending.value());
    if (c.text == VM::SESSION_ENDED) EXPECT_FALSE(ui().hasPendingDeletion);
  }
  // The next attempt clears the text as it starts.
  deletion->onResume = [] { return false; };
  vm->retryDeletion();
  // Checked before waiting, so the old text has to be gone as soon as the call returns.
  EXPECT_EQ(ui().errorMessage, std::nullopt);
  awaitIdle();
}

TEST_F(DeleteAccountThreads, LeavingThePageCancelsTheAttemptWhoseEndChangesNothing) {
  // The repository still has a pending deletion throughout, yet the page returns to its plain
  // defaults once it is left.
  deletion->pending.set(true);
  openPage();
  acknowledge();
  std::atomic<bool> ended{false};
  deletionHangs(&ended);
  vm->beginDeletion();
  ASSERT_TRUE(eventually([&] { return deletion->calls.count("deleteWithCurrentSession") == 1; }));
  // Signing out may be chosen while the deletion runs.
  flow->onSignOutSelected();
  ASSERT_EQ(flow->currentState().currentStep, SettingsFlowStep::SIGN_OUT);
  // The change of step alone cancels the attempt; the test calls neither reset nor anything else
  // on the view model.
  ASSERT_TRUE(eventually([&] { return ended.load(); }));
  EXPECT_EQ(ui(), DeleteAccountUiState{});
  // The dropped attempt no longer holds the flow.
  EXPECT_TRUE(eventually([&] { return !deletionMarked(); }));
  // Closing joins every task: the attempt's end has run by now and changed nothing.
  const auto states = vm->uiState();
  vm.reset();
  EXPECT_EQ(states.value(), DeleteAccountUiState{});
  EXPECT_EQ(toast(), std::nullopt);
  // The end of the cancelled attempt must not lead back to the main page, as a completed deletion
  // does.
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::SIGN_OUT);
}

TEST_F(DeleteAccountThreads, ACompletedDeletionToastsOnceAndReturnsToTheMainPage) {
  openPage();
  acknowledge();
  // onDelete is not set, so the fake completes the deletion with its default behaviour.
  vm->beginDeletion();
  ASSERT_TRUE(eventually([&] { return flow->currentState().currentStep == SettingsFlowStep::SETTINGS_MAIN; }));
  EXPECT_EQ(toast(), "Account deleted check_circle");
  EXPECT_EQ(deletion->calls.calls(), std::vector<std::string>{"deleteWithCurrentSession"});
  // Awaited separately, since the flow may reach the main page before the page's own state is
  // restored.
  EXPECT_TRUE(eventually([&] { return ui() == DeleteAccountUiState{}; }));
  EXPECT_FALSE(deletionMarked());
  // A resumed deletion completes the same way.
  toasts.dismissToast();
  deletion->onResume = [] { return true; };
  openPage();
  // No tick is set after reopening the page: a retry works without it.
  vm->retryDeletion();
  ASSERT_TRUE(eventually([&] { return flow->currentState().currentStep == SettingsFlowStep::SETTINGS_MAIN; }));
  EXPECT_EQ(toast(), "Account deleted check_circle");
  // Still one prompt, from the first deletion; resuming asked for no confirmation.
  EXPECT_TRUE(owner->reasons.size() == 1u);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::delete_account_test
