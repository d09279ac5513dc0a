/*
 * Drives the background account setup from outside: a test changes the sign-in, foreground, online
 * or root state, moves a virtual clock and reads the login state that results. The fixture hands
 * its streams, login coordinator and callbacks to one BackgroundAccountSetup. The first group of
 * tests calls retry and returnToBackground directly and checks the result at once. The second
 * group starts the loops, which run in the fixture's scope and share its clock. There a test waits
 * for a pending timer before it moves the clock, because a delay armed after the move would fall
 * due later than the test expects.
 */
#include "shared/flowcoordinator/root/background_account_setup.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/async/timer_clock.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"

namespace vorla::flowcoordinator::background_account_setup_test {
namespace {

using namespace std::chrono_literals;
using testing::awaitValue;

// The sign-in state as the test sets it; nothing else is used.
class ScriptedAuthRepo final : public account::IAuthRepo {
 public:
  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held.asStateStream(); }
  // Counts its calls, which tells a test how far the quiet retry has got.
  platform::StateStream<account::AuthState> state() const override {
    // The count rises before the stream is handed out, so seeing the n-th read proves that the
    // caller got this far, not that it has already judged the value. The method is const, hence
    // the mutable counter.
    stateReads.update([](int n) { return n + 1; });
    return current.asStateStream();
  }
  account::AuthResult changeEmail(const std::string&) override { throw unused(); }
  account::AuthResult clearLocalSession() override { throw unused(); }
  std::optional<std::string> getCurrentToken() override { throw unused(); }
  std::optional<std::string> heldAccount() const override { throw unused(); }
  // Does nothing rather than throw, as does retryInitialization, so a call to either passes
  // without a trace, while the methods that throw unused() turn a call into a logic_error.
  void initialize() override {}
  account::AuthResult logout() override { throw unused(); }
  account::AuthResult logoutOtherSessions() override { throw unused(); }
  platform::Result<bool> rejectSession(const std::string&) override { throw unused(); }
  account::AuthResult resendEmailChange(const std::string&) override { throw unused(); }
  account::AuthResult resendOTP(const std::string&) override { throw unused(); }
  void retryInitialization() override {}
  account::AuthResult sendOTP(const std::string&) override { throw unused(); }
  account::AuthResult verifyEmailChange(const std::string&, const std::string&) override { throw unused(); }
  platform::Result<account::AuthUser> verifyOTP(const std::string&, const std::string&) override { throw unused(); }

  void signIn() { current.set(account::auth_state::Authenticated{account::AuthUser{"account-1", "a@example.com"}}); }
  void signOut() { current.set(account::auth_state::Unauthenticated{}); }

  // Starts signed out, so a test of the quiet retry has to call signIn() before the delay can
  // begin.
  platform::MutableStateStream<account::AuthState> current{account::auth_state::Unauthenticated{}};
  platform::MutableStateStream<std::optional<std::string>> held{std::nullopt};
  mutable platform::MutableStateStream<int> stateReads{0};

 private:
  // Returns the exception and leaves the throw to the caller, so each override is one throw
  // expression and needs no value of its own return type.
  static std::logic_error unused() { return std::logic_error("not used by the background setup"); }
};

// A route call and the login step at the moment it came.
struct RouteCall {
  RootState state;
  LoginFlowStep loginStep;
  // Memberwise equality lets a test compare the whole list of calls at once, so an extra, missing
  // or reordered route fails the same check.
  bool operator==(const RouteCall&) const = default;
};

// Owns everything the setup under test refers to. Members are destroyed in reverse order of
// declaration, so `setup` goes first and the streams and the mutex that its callbacks use go after
// it.
class BackgroundAccountSetupFixture : public ::testing::Test {
 protected:
  // Stops the loops before any member is destroyed. Without the join a loop could still be inside
  // a callback from build(), which uses `mutex`, `routes` and `root` through `this`.
  ~BackgroundAccountSetupFixture() override {
    scope.cancel();
    scope.join();
  }

  // Does not start a loop; a test does that itself. With false both optionals stay empty, which
  // means that neither condition can be observed, not that it is false. A second call replaces the
  // earlier setup, as the retry table does for each row.
  void build(bool withForegroundAndOnline = true) {
    std::optional<platform::StateStream<bool>> appForeground;
    std::optional<platform::StateStream<bool>> networkOnline;
    if (withForegroundAndOnline) {
      appForeground = foreground.asStateStream();
      networkOnline = online.asStateStream();
    }
    setup = std::make_unique<BackgroundAccountSetup>(BackgroundAccountSetup::Collaborators{
        .loginFlowCoordinator = login,
        .authRepo = auth,
        .appForeground = appForeground,
        .networkOnline = networkOnline,
        .quietSetupRetryDelay = BackgroundAccountSetup::DEFAULT_QUIET_SETUP_RETRY_DELAY,
        .scope = scope,
        .rootState = root.asStateStream(),
        .isAccountReady =
            [this] {
              // Counted before the answer is given, so a test can wait until a retry has asked, or
              // prove with a count of 0 that none did.
              readinessChecks.update([](int n) { return n + 1; });
              return accountReady.load();
            },
        .route =
            [this](const RootState& state) {
              {
                // The lock covers only the record. `root.set` runs after it is released, so code
                // woken by the new root can call routeCalls() or route again without a deadlock.
                std::lock_guard lock(mutex);
                routes.push_back({state, login->currentState().currentStep});
              }
              root.set(state);
            }});
  }

  // A background run that has failed `runs` times before this one, now showing its failure.
  LoginFlowState failBackgroundRun(std::int32_t runs) {
    // The count of earlier failures is passed in, so a test picks directly whether this is a first
    // failure (0) or a later one. The counter gives each call its own id text, run-1, run-2 and so
    // on.
    login->resumeAccountSetup(LoginFlowOrigin::BACKGROUND, "run-" + std::to_string(++runCounter), runs);
    login->moveTo(LoginFlowStep::ACCOUNT_SETUP_ERROR);
    return login->currentState();
  }

  // The loop starts its run some time after the clock moves, so the state is awaited, not read. It
  // accepts any run at ACCOUNT_SETUP, which means a new one only if the flow stood at another step
  // before, as it does after failBackgroundRun.
  LoginFlowState awaitNewRun() {
    return awaitValue(login->state(),
                      [](const LoginFlowState& s) { return s.currentStep == LoginFlowStep::ACCOUNT_SETUP; });
  }

  // Both ids must differ from the failed run, since the step alone would also fit the old run
  // moved back to ACCOUNT_SETUP. `runs` counts the failures before the new run: a failure that had
  // 0 before it is followed by a run with 1.
  static void expectNewBackgroundRun(const LoginFlowState& run, const LoginFlowState& failed, std::int32_t runs) {
    EXPECT_EQ(run.currentStep, LoginFlowStep::ACCOUNT_SETUP);
    EXPECT_EQ(run.origin, LoginFlowOrigin::BACKGROUND);
    EXPECT_EQ(run.priorFailedRuns, runs);
    EXPECT_NE(run.sessionId, failed.sessionId);
    EXPECT_NE(run.setupId, failed.setupId);
  }

  // Hands out a copy made under the lock, so the caller can compare it while route calls still
  // come in.
  std::vector<RouteCall> routeCalls() {
    std::lock_guard lock(mutex);
    return routes;
  }

  // Time moves only through advanceBy, so a delay of seconds costs no real time and its end can be
  // hit to the millisecond. It is declared above `scope`, whose initializer passes it on.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<LoginFlowCoordinator> login = std::make_shared<LoginFlowCoordinator>();
  std::shared_ptr<ScriptedAuthRepo> auth = std::make_shared<ScriptedAuthRepo>();
  platform::MutableStateStream<bool> foreground{true};
  platform::MutableStateStream<bool> online{true};
  platform::MutableStateStream<RootState> root{RootState{RootStep::MAIN, std::nullopt}};
  // Atomic because isAccountReady may be called from a loop while the test thread owns the value.
  std::atomic<bool> accountReady{false};
  platform::MutableStateStream<int> readinessChecks{0};
  std::mutex mutex;
  std::vector<RouteCall> routes;
  int runCounter = 0;
  std::unique_ptr<BackgroundAccountSetup> setup;
};

// ---- retry and returnToBackground, called directly --------------------------------------------

enum class Outcome { UNCHANGED, NEW_RUN, READY };

// One row of the table: `arrange`, `rootStep` and `ready` set the scene, `leaveLoading` and
// `quiet` are the two arguments of retry, and the rest is the expected result. `routesToMain` is
// apart from `outcome` because a ready account leaves loading without any change to the login
// flow. `runs` is read only for NEW_RUN.
struct RetryCase {
  const char* name;
  std::function<void(LoginFlowCoordinator&)> arrange;
  RootStep rootStep;
  bool ready;
  bool leaveLoading;
  bool quiet;
  bool routesToMain;
  Outcome outcome;
  std::int32_t runs;  // the new run's count of earlier failures
};

using BackgroundAccountSetupTest = BackgroundAccountSetupFixture;

// A background failure with 0 earlier ones moves on only when `quiet` is true, so a plain retry
// leaves it to the delayed one. From the next failure on, a plain retry is enough.
TEST_F(BackgroundAccountSetupTest, RetryActsOnlyOnAnIdleFlowOrABackgroundFailure) {
  auto idle = [](LoginFlowCoordinator&) {};
  auto failed = [](std::int32_t runs) {
    return [runs](LoginFlowCoordinator& l) {
      l.resumeAccountSetup(LoginFlowOrigin::BACKGROUND, "failed", runs);
      l.moveTo(LoginFlowStep::ACCOUNT_SETUP_ERROR);
    };
  };
  // Worked row, "a later failure": failed(1) leaves a run with 1 earlier failure at its error
  // step. That run now counts as well, so the new one must carry 2.
  const std::vector<RetryCase> cases = {
      {"restart: leaves loading, then a first run", idle, RootStep::LOADING, false, true, false, true,
       Outcome::NEW_RUN, 0},
      {"idle without leaving loading", idle, RootStep::LOADING, false, false, false, false, Outcome::NEW_RUN, 0},
      {"idle at main stays at main", idle, RootStep::MAIN, false, true, false, false, Outcome::NEW_RUN, 0},
      {"idle with the account ready", idle, RootStep::LOADING, true, true, false, true, Outcome::UNCHANGED, 0},
      {"a first failure waits for the quiet retry", failed(0), RootStep::MAIN, false, false, false, false,
       Outcome::UNCHANGED, 0},
      {"a first failure on the quiet retry", failed(0), RootStep::MAIN, false, false, true, false, Outcome::NEW_RUN,
       1},
      {"a later failure", failed(1), RootStep::MAIN, false, false, false, false, Outcome::NEW_RUN, 2},
      {"a failure with the account ready", failed(0), RootStep::MAIN, true, false, true, false, Outcome::READY, 0},
      {"a sign-in by hand is not touched",
       [](LoginFlowCoordinator& l) { l.start(LoginFlowOrigin::ONBOARDING, "by-hand"); }, RootStep::LOADING, false,
       true, true, false, Outcome::UNCHANGED, 0},
      {"a running background setup is not touched",
       [](LoginFlowCoordinator& l) { l.resumeAccountSetup(LoginFlowOrigin::BACKGROUND, "running", 0); },
       RootStep::MAIN, false, false, true, false, Outcome::UNCHANGED, 0},
      {"a failure on screen is not a background one",
       [](LoginFlowCoordinator& l) {
         // Has 1 earlier failure and is retried with `quiet` set, so neither the count nor the
         // flag explains why it stays as it is. The SETTINGS origin does.
         l.resumeAccountSetup(LoginFlowOrigin::SETTINGS, "on-screen", 1);
         l.moveTo(LoginFlowStep::ACCOUNT_SETUP_ERROR);
       },
       RootStep::MAIN, false, false, true, false, Outcome::UNCHANGED, 0},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one coordinator. `idle` arranges nothing and depends on this reset for its
    // idle state.
    login->reset();
    routes.clear();
    c.arrange(*login);
    root.set(RootState{c.rootStep, std::nullopt});
    accountReady = c.ready;
    build();
    // Taken after `arrange`, so UNCHANGED compares the complete arranged state, and NEW_RUN can
    // tell new ids from the ones that stood before the call.
    const LoginFlowState before = login->currentState();

    setup->retry(c.leaveLoading, c.quiet);

    const LoginFlowState after = login->currentState();
    if (c.routesToMain) {
      // The root leaves loading before the run starts.
      EXPECT_EQ(routeCalls(), (std::vector<RouteCall>{{RootState{RootStep::MAIN, std::nullopt}, before.currentStep}}));
    } else {
      EXPECT_TRUE(routeCalls().empty());
    }
    switch (c.outcome) {
      case Outcome::UNCHANGED:
        EXPECT_EQ(after, before);
        break;
      case Outcome::NEW_RUN:
        expectNewBackgroundRun(after, before, c.runs);
        break;
      case Outcome::READY:
        // With the account ready there is nothing left to run: the failed flow is closed with
        // READY and no new run takes its place.
        EXPECT_EQ(after.currentStep, LoginFlowStep::DISMISS);
        EXPECT_EQ(after.result, AccountFlowResult::READY);
        break;
    }
  }
}

// Each false row differs from the first in one thing: root step, login step or origin. So all
// three must fit, and LOADING counts as well as MAIN.
TEST_F(BackgroundAccountSetupTest, ReturnToBackgroundCancelsOnlyARunningBackgroundSetupUnderMain) {
  struct Case {
    const char* name;
    LoginFlowOrigin origin;
    LoginFlowStep step;
    RootStep rootStep;
    bool returns;
  };
  const std::vector<Case> cases = {
      {"under main", LoginFlowOrigin::BACKGROUND, LoginFlowStep::ACCOUNT_SETUP, RootStep::MAIN, true},
      {"while loading", LoginFlowOrigin::BACKGROUND, LoginFlowStep::ACCOUNT_SETUP, RootStep::LOADING, true},
      {"under settings", LoginFlowOrigin::BACKGROUND, LoginFlowStep::ACCOUNT_SETUP, RootStep::SETTINGS_FLOW, false},
      {"a failed run", LoginFlowOrigin::BACKGROUND, LoginFlowStep::ACCOUNT_SETUP_ERROR, RootStep::MAIN, false},
      {"a setup on screen", LoginFlowOrigin::ONBOARDING, LoginFlowStep::ACCOUNT_SETUP, RootStep::MAIN, false},
  };
  build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No reset is needed between rows: these two calls set the origin and step of the row over
    // whatever the last one left, such as a dismissed flow.
    login->resumeAccountSetup(c.origin, "run", 0);
    login->moveTo(c.step);
    root.set(RootState{c.rootStep, std::nullopt});
    const LoginFlowState before = login->currentState();

    EXPECT_EQ(setup->returnToBackground(), c.returns);
    if (c.returns) {
      EXPECT_EQ(login->currentState().currentStep, LoginFlowStep::DISMISS);
      EXPECT_EQ(login->currentState().result, AccountFlowResult::CANCELLED);
    } else {
      EXPECT_EQ(login->currentState(), before);
    }
  }
}

// Changes one field at a time. BACKGROUND at a fresh step is not a failure, the error step makes
// it one, and another origin or none at all undoes it.
TEST(BackgroundAccountSetupFailureTest, IsABackgroundRunAtItsErrorStep) {
  LoginFlowState state = LoginFlowState::fresh(LoginFlowOrigin::BACKGROUND, "s");
  EXPECT_FALSE(BackgroundAccountSetup::showsBackgroundFailure(state));
  state.currentStep = LoginFlowStep::ACCOUNT_SETUP_ERROR;
  EXPECT_TRUE(BackgroundAccountSetup::showsBackgroundFailure(state));
  state.origin = LoginFlowOrigin::EXTERNAL_LINK;
  EXPECT_FALSE(BackgroundAccountSetup::showsBackgroundFailure(state));
  state.origin = std::nullopt;
  EXPECT_FALSE(BackgroundAccountSetup::showsBackgroundFailure(state));
}

// ---- the two loops, on the virtual clock -----------------------------------------------------

using BackgroundAccountSetupThreads = BackgroundAccountSetupFixture;

// Pins both edges of the default delay: at 2,999 ms the failure still stands, and 1 ms later the
// new run is due.
TEST_F(BackgroundAccountSetupThreads, AFirstFailureIsRetriedQuietlyAfterTheDelay) {
  auth->signIn();
  build();
  setup->startForegroundRetry();
  setup->startQuietRetry();
  const LoginFlowState failed = failBackgroundRun(0);

  // The loop reacts to the failure in its own time. If the clock moved before the timer was armed,
  // the delay would count from the later time and the run would not come at 3 s.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(2'999ms);
  EXPECT_EQ(login->currentState(), failed);
  // One timer, although both loops are running: the foreground loop adds none for a first failure.
  EXPECT_EQ(clock->pendingTimers(), 1u);

  clock->advanceBy(1ms);
  expectNewBackgroundRun(awaitNewRun(), failed, 1);
}

TEST_F(BackgroundAccountSetupThreads, InTheBackgroundNothingHappensUntilTheForegroundThenTheDelay) {
  auth->signIn();
  foreground.set(false);
  build();
  setup->startForegroundRetry();
  setup->startQuietRetry();
  const LoginFlowState failed = failBackgroundRun(0);

  // No timer is armed while the app is in the background, so these ten seconds do not count
  // towards the delay, and the full 3 s must follow the return.
  clock->advanceBy(10s);
  EXPECT_EQ(clock->pendingTimers(), 0u);
  EXPECT_EQ(login->currentState(), failed);

  // The foreground loop sees this return too, but leaves a failure with 0 earlier ones alone, so
  // the state is still unchanged at 2,999 ms.
  foreground.set(true);
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(2'999ms);
  EXPECT_EQ(login->currentState(), failed);
  clock->advanceBy(1ms);
  expectNewBackgroundRun(awaitNewRun(), failed, 1);
}

TEST_F(BackgroundAccountSetupThreads, AConditionLostDuringTheDelayMakesTheQuietRetryWaitAgain) {
  auth->signIn();
  build();
  setup->startQuietRetry();
  const LoginFlowState failed = failBackgroundRun(0);

  // The check after the delay reads the foreground and online states, then asks the auth
  // repository for its state: that call is seen once the first two are decided. The sign-in state
  // itself is decided only when the loop next asks for the state to wait on it.
  struct Loss {
    const char* name;
    std::function<void(bool)> hold;
    // How many more state() calls the test must see before the loop has surely noticed that the
    // condition is missing.
    int readsUntilDecided;
  };
  const std::vector<Loss> losses = {
      {"offline", [&](bool holds) { online.set(holds); }, 1},
      {"in the background", [&](bool holds) { foreground.set(holds); }, 1},
      {"signed out", [&](bool holds) { holds ? auth->signIn() : auth->signOut(); }, 2},
  };
  for (const Loss& loss : losses) {
    SCOPED_TRACE(loss.name);
    ASSERT_TRUE(clock->awaitPendingTimers(1));
    // Read while the loop sleeps on its timer, so the base count stands still. With 4 reads so far
    // the test waits for the 5th when offline or in the background, and for the 6th when signed
    // out.
    const int decided = auth->stateReads.value() + loss.readsUntilDecided;
    // The condition is taken away before the clock moves, so it is already missing when the timer
    // fires.
    loss.hold(false);
    clock->advanceBy(3s);
    // Without this wait the unchanged state could just mean that the loop had not woken yet.
    awaitValue(auth->stateReads.asStateStream(), [decided](int n) { return n >= decided; });
    EXPECT_EQ(login->currentState(), failed);
    // Giving the condition back lets the loop arm a new full delay, which the next row, or the
    // check after the table, waits for.
    loss.hold(true);
  }

  // Three delays have come to nothing by now, yet the run carries 1: only failed runs count, not
  // abandoned waits.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(3s);
  expectNewBackgroundRun(awaitNewRun(), failed, 1);
}

TEST_F(BackgroundAccountSetupThreads, TheForegroundLoopLeavesAFirstFailureAndRetriesLaterOnes) {
  auth->signIn();
  // Starts false so that the later true is a change which the loop gets to see.
  foreground.set(false);
  build();
  setup->startForegroundRetry();

  const LoginFlowState first = failBackgroundRun(0);
  foreground.set(true);
  // The check shows that the loop handled the return and asked about the account. Without it, an
  // unchanged state could mean that the loop had not run at all.
  awaitValue(readinessChecks.asStateStream(), [](int n) { return n >= 1; });
  EXPECT_EQ(login->currentState(), first);

  foreground.set(false);
  // The quiet loop is not started in this test, so a new run can come only from the foreground
  // loop.
  const LoginFlowState second = failBackgroundRun(1);
  // The foreground stream never repeats a value to the loop: a leave and return both made while
  // the loop still handled the first return are no return at all, so they are made again until
  // the loop retries.
  std::optional<LoginFlowState> run;
  for (int attempt = 0; attempt < 40 && !run; ++attempt) {
    foreground.set(true);
    try {
      run = platform::withTimeout(std::chrono::milliseconds(250), [&] {
        return login->state().waitUntil(
            [](const LoginFlowState& s) { return s.currentStep == LoginFlowStep::ACCOUNT_SETUP; });
      });
    } catch (const platform::TimeoutError&) {
      foreground.set(false);
      // Real time, not the virtual clock: the loop needs a moment to see the false before the next
      // true. The pause grows with each miss, from 5 ms and 10 ms up to 200 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * (attempt + 1)));
    }
  }
  ASSERT_TRUE(run.has_value());
  expectNewBackgroundRun(*run, second, 2);
}

// The account is ready from the start, yet the delay is still armed. Readiness decides only how
// the due retry ends: with READY instead of a new run.
TEST_F(BackgroundAccountSetupThreads, AnAccountReadyWhenTheRetryIsDueEndsTheFlow) {
  auth->signIn();
  accountReady = true;
  build();
  setup->startQuietRetry();
  failBackgroundRun(0);

  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(3s);
  const LoginFlowState ended =
      awaitValue(login->state(), [](const LoginFlowState& s) { return s.currentStep == LoginFlowStep::DISMISS; });
  EXPECT_EQ(ended.result, AccountFlowResult::READY);
}

TEST_F(BackgroundAccountSetupThreads, WithoutForegroundAndOnlineOnlyTheSignInAndTheDelayAreAwaited) {
  build(false);
  // There is no foreground stream to follow, so no loop is started and the result is null.
  EXPECT_EQ(setup->startForegroundRetry(), nullptr);
  setup->startQuietRetry();
  const LoginFlowState failed = failBackgroundRun(0);

  clock->advanceBy(10s);
  EXPECT_EQ(clock->pendingTimers(), 0u);
  EXPECT_EQ(login->currentState(), failed);

  // The sign-in was the last condition to wait for. The ten seconds before it do not count, so the
  // delay starts here.
  auth->signIn();
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(3s);
  expectNewBackgroundRun(awaitNewRun(), failed, 1);
}

TEST_F(BackgroundAccountSetupThreads, ASignInByHandIsNeverTouched) {
  auth->signIn();
  // LOADING together with retry(true, ...) is the setting in which an idle flow would be routed to
  // main, so the empty route list below proves something.
  root.set(RootState{RootStep::LOADING, std::nullopt});
  build();
  setup->startForegroundRetry();
  setup->startQuietRetry();
  login->start(LoginFlowOrigin::ONBOARDING, "by-hand");
  const LoginFlowState byHand = login->currentState();

  foreground.set(false);
  foreground.set(true);
  clock->advanceBy(10s);
  setup->retry(true, false);
  setup->retry(false, true);
  EXPECT_EQ(login->currentState(), byHand);
  EXPECT_EQ(clock->pendingTimers(), 0u);
  // The flow is turned away before the account is even asked about, in the loops as well as in the
  // two direct calls.
  EXPECT_EQ(readinessChecks.value(), 0);
  EXPECT_TRUE(routeCalls().empty());
}

}  // namespace
}  // namespace vorla::flowcoordinator::background_account_setup_test
