/*
 * Runs the account clean-up operations against recording fakes and compares the exact order of
 * steps, the access state left behind and the failures that were reported. The step callbacks are
 * fixture fields which the repository reaches through lambdas, so a test changes one step by
 * assigning a field. An operation runs as a task in the fixture's scope, and what it threw is
 * handed back for checking once the task has ended. Sign-in and space access are two separate
 * states, and several cases differ only in which of the two is set.
 */
#include "shared/account/access/account_lifecycle_repo.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/account/tests/access_test_support.hpp"

namespace vorla::account::account_lifecycle_repo_test {
namespace {

using namespace std::chrono_literals;
using model::AccountAccessState;
using model::account_access::Revoked;
using model::account_access::SpaceReady;
using testing_support::CallLog;
using Calls = std::vector<std::string>;

// The lifecycle over fakes that all write to one call log; its tasks run on a virtual clock.
class AccountLifecycleRepoTest : public ::testing::Test {
 protected:
  // Ends the tasks while the fields still exist: a running operation reaches the callbacks through
  // this.
  ~AccountLifecycleRepoTest() override { scope.job()->cancelAndJoin(); }

  // Built on first use and then kept. The lambdas read the callback fields when a step runs, so a
  // test may replace a step even after the repository exists, as the second half of
  // WhatEndsACleanUpAtOnce does.
  AccountLifecycleRepo& repo() {
    if (!repo_) {
      repo_ = std::make_unique<AccountLifecycleRepo>(AccountLifecycleRepo::Collaborators{
          .authRepo = auth,
          .access = access,
          .storeManager = stores,
          .errorReporting = reporting,
          .beforeStoreChange = [this] { beforeStoreChange(); },
          .forgetPinMaterial = [this](const std::string& id) { forgetPinMaterial(id); },
          .removeFromOwnList = [this](const std::string& id) { removeFromOwnList(id); },
          .revokePushToken = [this] { revokePushToken(); },
          .toasts = toasts});
    }
    return *repo_;
  }

  // Runs one operation as a task of the test's scope and returns its failure, if any.
  std::exception_ptr run(void (AccountLifecycleRepo::*operation)()) {
    try {
      // await() passes on what the task threw, so any failure lands in the catch below, whatever
      // its type. A cancellation comes back the same way and is told apart with isCancellation.
      scope.async([&] { (repo().*operation)(); }).await();
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  }

  // Sets both states that a full sign-out reads: the session, and the ready space. Tests that need
  // only one of them set it by hand.
  void signInReady(const std::string& id) {
    auth->signIn(id, id + "@example.test");
    access->transition(SpaceReady{id, "device-key", "personal-" + id});
  }

  // Must stay the first of these fields: members are initialised in declaration order, and the
  // fakes below take the log in their constructors.
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::shared_ptr<testing_support::ScriptedAuthRepo> auth = std::make_shared<testing_support::ScriptedAuthRepo>(log);
  std::shared_ptr<AccountAccessRepo> access = std::make_shared<AccountAccessRepo>();
  std::shared_ptr<testing_support::ScriptedStores> stores = std::make_shared<testing_support::ScriptedStores>(log);
  std::shared_ptr<testing_support::RecordingErrorReporting> reporting =
      std::make_shared<testing_support::RecordingErrorReporting>();
  model::ToastManager toasts;

  // The default steps only log their name, with the account id after a colon where they get one. A
  // test's replacement logs nothing unless it does so itself, so a replaced step is usually absent
  // from the expected calls.
  std::function<void()> beforeStoreChange = [this] { log->add("beforeStoreChange"); };
  std::function<void(const std::string&)> forgetPinMaterial = [this](const std::string& id) {
    log->add("forgetPinMaterial:" + id);
  };
  std::function<void(const std::string&)> removeFromOwnList = [this](const std::string& id) {
    log->add("removeFromOwnList:" + id);
  };
  std::function<void()> revokePushToken = [this] { log->add("revokePushToken"); };

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // Declared after the clock, which its initialiser uses. The supervisor job keeps the scope
  // usable after a failed operation; one test runs a second operation once the first has thrown.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);

 private:
  std::unique_ptr<AccountLifecycleRepo> repo_;
};

// The local part of a sign-out for account "acc", in order. The best-effort steps, when they run,
// come before it.
const Calls kLocalSignOut{"beforeStoreChange", "forgetPinMaterial:acc", "logout", "clearLocalSession",
                          "clearSpaceCache"};

TEST_F(AccountLifecycleRepoTest, SignOutAbandonsAHangingPushRevokeAfterTenSeconds) {
  signInReady("acc");
  platform::CompletableDeferred<void> revoking;
  // The lambda holds a copy of the deferred, and completing that copy wakes the test's await on
  // the original. It is mutable because complete() is called on the captured copy.
  revokePushToken = [this, revoking]() mutable {
    log->add("revokePushToken");
    revoking.complete();
    // Nobody completes this fresh deferred, so the step ends only when the time limit cancels it.
    platform::CompletableDeferred<void>().await();
  };
  auto signingOut = scope.async([&] { repo().signOutCurrentDevice(); });
  // The time limit starts before the revoke is called: wait for both before moving the clock.
  revoking.await();
  // A timer registered after the clock has moved would count from the later time, and the advances
  // below would no longer add up to its limit.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  // One millisecond short of the limit: sign-out is still held up in the revoke. The next advance
  // makes it 10,000 ms and lets it go on.
  clock->advanceBy(9'999ms);
  EXPECT_EQ(log->calls(), Calls{"revokePushToken"});
  clock->advanceBy(1ms);
  signingOut.await();

  // The timeout costs only the revoke: removal from the own list still runs, followed by the whole
  // local part.
  Calls expected{"revokePushToken", "removeFromOwnList:acc"};
  expected.insert(expected.end(), kLocalSignOut.begin(), kLocalSignOut.end());
  EXPECT_EQ(log->calls(), expected);
  EXPECT_EQ(*access->state().value(), AccountAccessState(Revoked{}));
  EXPECT_TRUE(reporting->captured().empty());
}

TEST_F(AccountLifecycleRepoTest, SignOutDropsFailedBestEffortStepsUnreported) {
  signInReady("acc");
  // Neither replacement logs, so the log holds just the local part. Both throw, yet nothing is
  // returned to the caller or captured by the reporting.
  revokePushToken = [] { throw platform::IoError("push offline"); };
  removeFromOwnList = [](const std::string&) { throw model::AccountRpcException(500); };
  EXPECT_EQ(run(&AccountLifecycleRepo::signOutCurrentDevice), nullptr);
  EXPECT_EQ(log->calls(), kLocalSignOut);
  EXPECT_TRUE(reporting->captured().empty());
}

TEST_F(AccountLifecycleRepoTest, SignOutBeforeTheKeysAreReadySkipsTheBestEffortSteps) {
  // Only the session is set, so access never reaches SpaceReady and the two best-effort steps are
  // left out. The PIN material is still forgotten, since the account id is known from the session.
  auth->signIn("acc", "acc@example.test");
  EXPECT_EQ(run(&AccountLifecycleRepo::signOutCurrentDevice), nullptr);
  EXPECT_EQ(log->calls(), kLocalSignOut);
  EXPECT_EQ(*access->state().value(), AccountAccessState(Revoked{}));
}

TEST_F(AccountLifecycleRepoTest, SignOutWithNobodySignedInForgetsNoMaterial) {
  // The reverse case: the space is ready but the session is gone. The own-list step still gets
  // "acc" from the access state, while sign-out forgets no PIN material without a session.
  // finishAccountDeletion differs here and does forget it.
  access->transition(SpaceReady{"acc", "device-key", "personal"});
  auth->signOut();
  EXPECT_EQ(run(&AccountLifecycleRepo::signOutCurrentDevice), nullptr);
  EXPECT_EQ(log->calls(), (Calls{"revokePushToken", "removeFromOwnList:acc", "beforeStoreChange", "logout",
                                 "clearLocalSession", "clearSpaceCache"}));
  EXPECT_EQ(*access->state().value(), AccountAccessState(Revoked{}));
}

TEST_F(AccountLifecycleRepoTest, SignOutCollectsEveryFailureReportsThemAndThrowsTheFirst) {
  auth->signIn("acc", "acc@example.test");
  // Equality of exception_ptr compares the exception object, not its text. Each failure is
  // therefore made once and rethrown, so that the checks below can recognise it.
  auto forgetFailure = std::make_exception_ptr(platform::IoError("keychain locked"));
  forgetPinMaterial = [&](const std::string&) { std::rethrow_exception(forgetFailure); };
  auto logoutFailure = std::make_exception_ptr(platform::IoError("offline"));
  auth->logoutResult = testing_support::failedWith(logoutFailure);
  stores->clearFailure = std::make_exception_ptr(platform::IllegalStateError("cache busy"));

  auto error = run(&AccountLifecycleRepo::signOutCurrentDevice);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(platform::messageOf(error), "The account was signed out, but local cleanup needs to be retried.");
  // Three steps fail and the first becomes the cause. The reports list all three in the order of
  // the steps: forgetting the material, logout, clearing the cache.
  EXPECT_EQ(platform::causeOf(error), forgetFailure);
  EXPECT_EQ(reporting->captured(), (std::vector<std::exception_ptr>{forgetFailure, logoutFailure, stores->clearFailure}));
  // The forget step is absent because its replacement throws without logging. Logout and cache
  // clearing are logged although they fail, which shows that an early failure does not stop later
  // steps.
  EXPECT_EQ(log->calls(), (Calls{"beforeStoreChange", "logout", "clearLocalSession", "clearSpaceCache"}));
  EXPECT_EQ(*access->state().value(), AccountAccessState(Revoked{}));
}

TEST_F(AccountLifecycleRepoTest, SessionLossWithoutReadyKeysOrCacheDoesNothing) {
  auth->signIn("acc", "acc@example.test");
  const auto before = access->state().value();
  EXPECT_EQ(run(&AccountLifecycleRepo::handleSessionLoss), nullptr);
  // Asking whether a cache is held is the only call. The answer is no, so the operation ends
  // there.
  EXPECT_EQ(log->calls(), Calls{"holdsSpaceCache"});
  EXPECT_EQ(access->state().value(), before);
}

TEST_F(AccountLifecycleRepoTest, SessionLossClearsLocallyWithoutTouchingTheSession) {
  signInReady("acc");
  EXPECT_EQ(run(&AccountLifecycleRepo::handleSessionLoss), nullptr);
  // With the space ready the cache question is not even asked. Neither "logout" nor
  // "clearLocalSession" appears, so the session is left as it is.
  EXPECT_EQ(log->calls(), (Calls{"beforeStoreChange", "forgetPinMaterial:acc", "clearSpaceCache"}));
  EXPECT_EQ(*access->state().value(), AccountAccessState(Revoked{}));

  // Keys not ready, but a cache is held: the same clean-up.
  log->clear();
  // The first run left the state Revoked; this moves it to another state that is not ready. The
  // session is still signed in, so its id is available for forgetting the material.
  access->transition(model::account_access::Unavailable{model::AccountAccessUnavailableReason::MISSING_KEY_MATERIAL});
  stores->holds = true;
  EXPECT_EQ(run(&AccountLifecycleRepo::handleSessionLoss), nullptr);
  EXPECT_EQ(log->calls(), (Calls{"holdsSpaceCache", "beforeStoreChange", "forgetPinMaterial:acc", "clearSpaceCache"}));
}

// A recorded deletion hides the session at once, so the signed-in state may be gone before the
// clean-up reads it: the account whose space is ready still has its material forgotten.
TEST_F(AccountLifecycleRepoTest, TheReadyAccountsMaterialGoesEvenWhenTheSessionIsAlreadyHidden) {
  signInReady("acc");
  // Drops the session but leaves SpaceReady in place, so "acc" can now come only from the access
  // state.
  auth->signOut();
  EXPECT_EQ(run(&AccountLifecycleRepo::finishAccountDeletion), nullptr);
  EXPECT_EQ(log->calls(), (Calls{"beforeStoreChange", "forgetPinMaterial:acc", "clearLocalSession", "clearSpaceCache"}));
  EXPECT_EQ(*access->state().value(), AccountAccessState(Revoked{}));
}

TEST_F(AccountLifecycleRepoTest, AFailedSessionLossCleanUpKeepsTheAccessState) {
  auth->signIn("acc", "acc@example.test");
  stores->holds = true;
  stores->clearFailure = std::make_exception_ptr(platform::IoError("disk full"));
  // Kept for the last check: after a failed session-loss clean-up the state is not moved to
  // Revoked, whereas a failed deletion clean-up does revoke.
  const auto before = access->state().value();

  auto error = run(&AccountLifecycleRepo::handleSessionLoss);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(platform::shortTypeName(error), "AccountCleanupException");
  EXPECT_EQ(platform::causeOf(error), stores->clearFailure);
  EXPECT_EQ(reporting->captured(), std::vector<std::exception_ptr>{stores->clearFailure});
  EXPECT_EQ(access->state().value(), before);
}

TEST_F(AccountLifecycleRepoTest, RemoteRemovalRevokesReportsAndTellsTheUserInsteadOfThrowing) {
  signInReady("acc");
  auto failure = std::make_exception_ptr(platform::IoError("keychain locked"));
  forgetPinMaterial = [&](const std::string&) { std::rethrow_exception(failure); };

  // The step fails, yet the operation returns normally: the failure goes to the reporting and the
  // user gets a toast. The steps after the failed one still run.
  EXPECT_EQ(run(&AccountLifecycleRepo::handleRemoteRemoval), nullptr);
  EXPECT_EQ(log->calls(), (Calls{"beforeStoreChange", "clearLocalSession", "clearSpaceCache"}));
  EXPECT_EQ(*access->state().value(), AccountAccessState(Revoked{}));
  EXPECT_EQ(reporting->captured(), std::vector<std::exception_ptr>{failure});
  auto toast = toasts.toastState().value();
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->content().message, "This device was removed. Sign in again to reconnect.");
  EXPECT_EQ(toast->content().icon, "log-out");
}

TEST_F(AccountLifecycleRepoTest, AFailedCleanUpAfterDeletionRevokesReportsAndThrows) {
  signInReady("acc");
  stores->clearFailure = std::make_exception_ptr(platform::IoError("disk full"));

  auto error = run(&AccountLifecycleRepo::finishAccountDeletion);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(platform::shortTypeName(error), "AccountCleanupException");
  EXPECT_EQ(platform::causeOf(error), stores->clearFailure);
  EXPECT_EQ(log->calls(), (Calls{"beforeStoreChange", "forgetPinMaterial:acc", "clearLocalSession", "clearSpaceCache"}));
  EXPECT_EQ(*access->state().value(), AccountAccessState(Revoked{}));
  EXPECT_EQ(reporting->captured(), std::vector<std::exception_ptr>{stores->clearFailure});
  // Here the caller receives the exception, and no toast is shown.
  EXPECT_EQ(toasts.toastState().value(), nullptr);
}

TEST_F(AccountLifecycleRepoTest, WhatEndsACleanUpAtOnce) {
  signInReady("acc");
  const auto before = access->state().value();
  // A failing first step is not collected: nothing else runs.
  beforeStoreChange = [] { throw platform::IoError("chat busy"); };
  auto error = run(&AccountLifecycleRepo::finishAccountDeletion);
  // The raw IoError arrives, not an AccountCleanupException: failures are collected only from the
  // steps after beforeStoreChange.
  EXPECT_EQ(platform::shortTypeName(error), "IoError");
  EXPECT_TRUE(log->calls().empty());

  // A cancellation inside a step passes on.
  beforeStoreChange = [] {};
  // Unlike an ordinary failure, a cancellation is neither collected nor reported, and the access
  // state stays as it was before both runs.
  forgetPinMaterial = [](const std::string&) { throw platform::CancellationError("stop"); };
  error = run(&AccountLifecycleRepo::finishAccountDeletion);
  EXPECT_TRUE(platform::isCancellation(error));
  EXPECT_EQ(access->state().value(), before);
  EXPECT_TRUE(reporting->captured().empty());
}

TEST_F(AccountLifecycleRepoTest, AFailureOfUnknownTypeIsReportedWrapped) {
  signInReady("acc");
  // An int has no message and is no exception class, so it is wrapped before it is reported. The
  // chain is then the returned error, the wrapper as its cause, and the int as the wrapper's
  // cause.
  forgetPinMaterial = [](const std::string&) { throw 42; };
  auto error = run(&AccountLifecycleRepo::finishAccountDeletion);
  // Must be an ASSERT: front() on an empty list is undefined.
  ASSERT_EQ(reporting->captured().size(), 1u);
  auto reported = reporting->captured().front();
  EXPECT_EQ(platform::causeOf(error), reported);
  EXPECT_EQ(platform::messageOf(reported), "A clean-up step failed with an exception of unknown type.");
  EXPECT_THROW(std::rethrow_exception(platform::causeOf(reported)), int);
}

}  // namespace
}  // namespace vorla::account::account_lifecycle_repo_test
