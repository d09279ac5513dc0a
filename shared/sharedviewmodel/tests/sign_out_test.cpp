// The sign-out view model over the real settings flow and a scripted lifecycle, on a virtual
// clock: the guards, the minimum progress, the failure texts, resets during and after a
// sign-out, and leaving the step.
#include <gtest/gtest.h>

#include "platform/async/timer_clock.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/settings/sign_out_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/account_setup_fakes.hpp"
#include "shared/sharedviewmodel/tests/settings_view_model_fakes.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::sharedviewmodel::sign_out_test {
namespace {

using namespace std::chrono_literals;
using flowcoordinator::SettingsFlowCoordinator;
using flowcoordinator::SettingsFlowStep;
using testing_support::eventually;
using testing_support::Gate;
using VM = SignOutSharedViewModel;

class SignOutThreads : public ::testing::Test {
 protected:
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<testing_support::FakeSignOutLifecycle> lifecycle =
      std::make_shared<testing_support::FakeSignOutLifecycle>();
  std::shared_ptr<SettingsFlowCoordinator> flow = std::make_shared<SettingsFlowCoordinator>();
  model::ToastManager toasts;
  std::unique_ptr<VM> vm =
      std::make_unique<VM>(lifecycle, flow, std::make_shared<lumar::NoOpAnalyticsService>(), scope, &toasts);

  void TearDown() override {
    vm.reset();
    scope.job()->cancelAndJoin();
  }
  SignOutUiState ui() const { return vm->uiState().value(); }
  bool marked() const { return flow->currentState().isSignOutInProgress; }
  std::optional<std::string> toast() const { return testing_support::shownToast(toasts); }
  void openStep() {
    flow->onSignOutSelected();
    ASSERT_EQ(flow->currentState().currentStep, SettingsFlowStep::SIGN_OUT);
  }
  // Confirms once the previous sign-out's task has ended (a confirmation before is ignored),
  // then lets the minimum progress run out once the sign-out has been asked for.
  void confirmAndPassMinimum() {
    const auto before = lifecycle->calls.count("signOutCurrentDevice");
    ASSERT_TRUE(eventually([&] {
      vm->confirmSignOut();
      return ui().isSigningOut;
    }));
    ASSERT_TRUE(eventually([&] { return lifecycle->calls.count("signOutCurrentDevice") == before + 1; }));
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    clock->advanceBy(VM::MINIMUM_PROGRESS);
  }
  // Fails the next sign-out with `failure` and waits until the page shows it.
  void failWith(std::exception_ptr failure) {
    lifecycle->onSignOut = [failure] { std::rethrow_exception(failure); };
    confirmAndPassMinimum();
    ASSERT_TRUE(eventually([&] { return ui().errorMessage.has_value() && !marked(); }));
  }
};

TEST_F(SignOutThreads, OffTheStepNothingHappensAndTheFlowIsNotTold) {
  vm->confirmSignOut();
  EXPECT_EQ(ui(), SignOutUiState{});
  EXPECT_FALSE(marked());
  EXPECT_TRUE(lifecycle->calls.calls().empty());
}

TEST_F(SignOutThreads, AnInstantSignOutStillShowsProgressForTheMinimum) {
  openStep();
  vm->confirmSignOut();
  EXPECT_TRUE(ui().isSigningOut);
  EXPECT_TRUE(marked());
  ASSERT_TRUE(eventually([&] { return lifecycle->calls.count("signOutCurrentDevice") == 1; }));
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  vm->confirmSignOut();  // one at a time
  clock->advanceBy(VM::MINIMUM_PROGRESS - 1ms);
  EXPECT_TRUE(ui().isSigningOut);
  EXPECT_EQ(toast(), std::nullopt);
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::SIGN_OUT);
  clock->advanceBy(1ms);
  ASSERT_TRUE(eventually([&] { return flow->currentState().currentStep == SettingsFlowStep::SETTINGS_MAIN; }));
  EXPECT_EQ(toast(), "Signed out check_circle");
  EXPECT_EQ(ui(), SignOutUiState{});
  EXPECT_FALSE(marked());
  EXPECT_EQ(lifecycle->calls.count("signOutCurrentDevice"), 1);
}

TEST_F(SignOutThreads, ASlowSignOutEndsWhenItReturns) {
  auto gate = std::make_shared<Gate>();
  lifecycle->onSignOut = [gate] { gate->pass(); };
  openStep();
  vm->confirmSignOut();
  ASSERT_TRUE(gate->awaitWaiter());
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(10s);
  EXPECT_TRUE(ui().isSigningOut);
  // Neither a reset nor cancel touches a running sign-out.
  vm->reset();
  vm->cancel();
  EXPECT_TRUE(ui().isSigningOut);
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::SIGN_OUT);
  gate->open();
  ASSERT_TRUE(eventually([&] { return flow->currentState().currentStep == SettingsFlowStep::SETTINGS_MAIN; }));
  EXPECT_EQ(toast(), "Signed out check_circle");
}

TEST_F(SignOutThreads, AFailureShowsItsOwnMessageOrTheFallback) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"with a message", std::make_exception_ptr(account::AuthException(std::string("You’re offline."))),
       "You’re offline."},
      {"without one", std::make_exception_ptr(account::AuthException(std::nullopt)), std::string(VM::FAILED)},
      {"not an exception", std::make_exception_ptr(42), std::string(VM::FAILED)},
      // A cancellation from inside the sign-out is its failure, not this task's.
      {"a cancellation inside", std::make_exception_ptr(platform::CancellationError("inner")), "inner"},
  };
  openStep();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    failWith(c.failure);
    EXPECT_EQ(ui(), (SignOutUiState{false, c.text}));
    EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::SIGN_OUT);
    EXPECT_EQ(toast(), std::nullopt);
  }
  vm->dismissError();
  EXPECT_EQ(ui(), SignOutUiState{});
}

// Signed out on this computer though the backend was not reached (the clean-up's own failure,
// which comes once the account is gone from here): the sign-out ends as any other does, with its
// toast and the flow moved on, and no failure is left on a page no one sees.
TEST_F(SignOutThreads, ASignOutHereWithTheBackendUnreachedEndsAsASignOut) {
  lifecycle->onSignOut = [] {
    throw account::AccountCleanupException(std::make_exception_ptr(platform::IoError("unreachable")));
  };
  openStep();
  confirmAndPassMinimum();
  ASSERT_TRUE(eventually([&] { return !marked() && !ui().isSigningOut; }));
  EXPECT_EQ(flow->currentState().currentStep, SettingsFlowStep::SETTINGS_MAIN);
  EXPECT_EQ(toast(), "Signed out check_circle");
  EXPECT_EQ(ui().errorMessage, std::nullopt);
}

TEST_F(SignOutThreads, AFailureWaitsForTheMinimumToo) {
  lifecycle->onSignOut = [] { throw platform::IoError("unreachable"); };
  openStep();
  vm->confirmSignOut();
  ASSERT_TRUE(eventually([&] { return lifecycle->calls.count("signOutCurrentDevice") == 1; }));
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(VM::MINIMUM_PROGRESS - 1ms);
  EXPECT_EQ(ui(), (SignOutUiState{true, std::nullopt}));
  clock->advanceBy(1ms);
  EXPECT_TRUE(eventually([&] { return ui() == SignOutUiState{false, std::string("unreachable")}; }));
  // A new confirmation clears the text and tries again.
  lifecycle->onSignOut = nullptr;
  confirmAndPassMinimum();
  EXPECT_TRUE(eventually([&] { return flow->currentState().currentStep == SettingsFlowStep::SETTINGS_MAIN; }));
}

TEST_F(SignOutThreads, AResetAfterTheSignOutRestoresTheDefaults) {
  openStep();
  failWith(std::make_exception_ptr(platform::IoError("unreachable")));
  // The task ends just after the flow is told; from then on a reset acts.
  EXPECT_TRUE(eventually([&] {
    vm->reset();
    return ui() == SignOutUiState{};
  }));
}

TEST_F(SignOutThreads, LeavingTheStepAfterAFailureClearsIt) {
  openStep();
  failWith(std::make_exception_ptr(platform::IoError("unreachable")));
  vm->cancel();
  ASSERT_EQ(flow->currentState().currentStep, SettingsFlowStep::SETTINGS_MAIN);
  EXPECT_TRUE(eventually([&] { return ui() == SignOutUiState{}; }));
}

TEST_F(SignOutThreads, ClosingTheScopeMidSignOutShowsNoFailure) {
  auto gate = std::make_shared<Gate>();
  lifecycle->onSignOut = [gate] {
    gate->pass();
    platform::ensureActive();
  };
  openStep();
  vm->confirmSignOut();
  ASSERT_TRUE(gate->awaitWaiter());
  const auto states = vm->uiState();
  scope.cancel();
  gate->open();
  vm.reset();
  EXPECT_EQ(states.value().errorMessage, std::nullopt);
  EXPECT_EQ(toast(), std::nullopt);
}

}  // namespace
}  // namespace vorla::sharedviewmodel::sign_out_test
