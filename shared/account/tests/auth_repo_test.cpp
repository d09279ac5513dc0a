/*
 * Drives AuthRepo against scripted collaborators and checks the resulting state, the returned
 * results, the analytics events and the backend calls. The fixture's repo() wires the repository
 * to ScriptedAuthService, to the event recorder and to callbacks that read the fixture's flags, so
 * a test changes behaviour by replacing a script or setting a flag. Session values enter through
 * the service's session stream and are handled by an observer that runs beside the test's own
 * calls. Tests that depend on this interleaving hold one side with a deferred or a future and
 * wait, with a time limit, for the other side to reach a known point. The hook for the deletion
 * check must be set before repo() is called.
 */
#include "shared/account/auth/auth_repo.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/async/completable_deferred.hpp"
#include "platform/core/errors.hpp"

namespace vorla::account::auth_repo_test {
namespace {

using namespace std::chrono_literals;
using lumar::SupabaseAuthUser;
using lumar::SupabaseSessionState;
namespace ss = lumar::supabase_session_state;
using ::testing::ElementsAre;

// A backend auth service whose every answer the test scripts; records the calls it gets.
class ScriptedAuthService : public lumar::ISupabaseAuthService {
 public:
  // The call is noted before the script runs, so it is recorded even when the script throws or
  // blocks. The other scripted calls keep the same order.
  std::optional<SupabaseAuthUser> restoreSession() override {
    note("restoreSession");
    return restore();
  }
  platform::Flow<SupabaseSessionState> observeSession() override { return session.asFlow(); }
  void sendOTP(const std::string& email) override { note("sendOTP " + email); }
  SupabaseAuthUser verifyOTP(const std::string& email, const std::string& code) override {
    note("verifyOTP " + email + " " + code);
    return verify(email, code);
  }
  void changeEmail(const std::string& e) override { note("changeEmail " + e); }
  void verifyEmailChange(const std::string& e, const std::string& code) override {
    note("verifyEmailChange " + e + " " + code);
  }
  void resendEmailChange(const std::string& e) override { note("resendEmailChange " + e); }
  void signOut() override {
    note("signOut");
    onSignOut();
  }
  void signOutOtherSessions() override { note("signOutOtherSessions"); }
  std::optional<std::string> getAccessToken() override {
    note("getAccessToken");
    return token();
  }
  void clearSession() override { note("clearSession"); }

  // Returns a copy made under the lock, so a test can walk through it while the observer adds more
  // calls.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex);
    return calls_;
  }
  void note(std::string call) {
    std::lock_guard lock(mutex);
    calls_.push_back(std::move(call));
  }

  std::function<std::optional<SupabaseAuthUser>()> restore = [] { return std::nullopt; };
  std::function<SupabaseAuthUser(const std::string&, const std::string&)> verify =
      [](const std::string& e, const std::string&) { return SupabaseAuthUser{"user-" + e, e}; };
  std::function<void()> onSignOut = [] {};
  std::function<std::optional<std::string>()> token = [] { return std::optional<std::string>("token-1"); };
  // Starts as Initializing, so an observer that subscribes before a test sets anything first
  // receives a value that says nothing about an account.
  platform::MutableStateStream<SupabaseSessionState> session{ss::Initializing{}};

 private:
  std::mutex mutex;
  std::vector<std::string> calls_;
};

class Events : public lumar::IAnalyticsService {
 public:
  void logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) override {
    std::lock_guard lock(mutex);
    // An event logged without properties is kept with an empty object, so it still counts in
    // count() and named().
    all.emplace_back(name, params.value_or(lumar::AnalyticsProperties::object()));
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
  std::vector<lumar::AnalyticsProperties> named(const std::string& name) {
    std::lock_guard lock(mutex);
    std::vector<lumar::AnalyticsProperties> out;
    for (auto& [n, p] : all)
      if (n == name) out.push_back(p);
    return out;
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return all.size();
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, lumar::AnalyticsProperties>> all;
};

class FixedReview : public services::IReviewSignInService {
 public:
  // The answer differs from whatever code the tests type, so the backend call shows whether the
  // exchanged code or the typed one was passed on.
  std::string exchange(const std::string& email, const std::string& code) override {
    seen = email + " " + code;
    return "777777";
  }
  std::string seen;
};

std::string messageOf(const std::exception_ptr& error) { return platform::messageOf(error).value_or("<none>"); }

template <class Pred>
void waitFor(const platform::StateStream<AuthState>& state, Pred pred) {
  // The limit makes a state that never arrives end the test after 10 seconds instead of hanging
  // the run.
  platform::withTimeout(10s, [&] { state.waitUntil(pred); });
}
// Compares the id only; a test that cares about the address compares the whole state.
bool isUser(const AuthState& s, const std::string& id) {
  auto* a = std::get_if<auth_state::Authenticated>(&s);
  return a && a->user.id == id;
}

class AuthRepoTest : public ::testing::Test {
 protected:
  // The callbacks given to the repository capture this fixture. The destructor body runs before
  // the members are destroyed, so joining here ends the scope's jobs while the flags and hooks
  // they read still exist.
  ~AuthRepoTest() override { scope.job()->cancelAndJoin(); }

  // Keeps one repository at a time: a second call builds the new one and then destroys the old, so
  // a reference from an earlier call must not be used afterwards. Service, events and scope carry
  // over, including the calls and events already recorded.
  AuthRepo& repo(std::shared_ptr<services::IReviewSignInService> review = nullptr) {
    repo_ = std::make_unique<AuthRepo>(
        AuthRepo::Collaborators{.authService = auth,
                                .scope = scope,
                                .analytics = events,
                                .isAccountDeletionPending =
                                    [this] {
                                      // Counted before the hook runs, so a test can learn that a
                                      // check has begun even while the hook is holding it.
                                      pendingChecks.update([](int n) { return n + 1; });
                                      if (duringPendingCheck) duringPendingCheck();
                                      return pending.load();
                                    },
                                .onSessionLoss =
                                    [this] {
                                      // Counts attempts, not successes: a call that goes on to
                                      // throw is included.
                                      ++sessionLosses;
                                      if (failSessionLoss) throw platform::IoError("disk");
                                    },
                                .storedSessionAccountId = [this] { return std::optional<std::string>("stored-user"); },
                                .reviewSignIn = std::move(review),
                                .reviewers = ReviewerAccounts::of("review@vorla.ai")});
    return *repo_;
  }
  void signIn(AuthRepo& r, const std::string& email = "ada@example.com") {
    // ASSERT_TRUE leaves only this helper, not the calling test; the failure is still reported.
    ASSERT_TRUE(r.verifyOTP(email, "123456").isSuccess());
  }

  // Declared before repo_, so the repository is destroyed first and its collaborators outlive it.
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<ScriptedAuthService> auth = std::make_shared<ScriptedAuthService>();
  std::shared_ptr<Events> events = std::make_shared<Events>();
  std::atomic<bool> pending = false;
  std::atomic<bool> failSessionLoss = false;
  std::atomic<int> sessionLosses = 0;
  // A stream and not a plain counter, so that a test can wait for the next check to happen.
  platform::MutableStateStream<int> pendingChecks{0};
  // Set before the repository is made; runs in each check for a pending deletion.
  std::function<void()> duringPendingCheck;
  std::unique_ptr<AuthRepo> repo_;
};

// Races the session observer against the operations.
class AuthRepoThreads : public AuthRepoTest {};

// Delivers a change on the thread that made it, so that every state is seen.
struct InlineDispatcher final : platform::Dispatcher {
  // Runs the task before dispatch returns, so the thread that changes the state also runs the
  // subscriber. A subscriber that blocks would therefore hold up the repository.
  void dispatch(Task task) override { task(); }
};

TEST_F(AuthRepoTest, ColdStartWithoutSession) {
  auto& r = repo();
  r.initialize();
  EXPECT_EQ(r.state().value(), AuthState(auth_state::Unauthenticated{}));
  // Finding no session at start is reported as a session loss too, once, though nobody was signed
  // in during this run.
  EXPECT_EQ(sessionLosses.load(), 1);
  auto transitions = events->named("auth_session_transition");
  ASSERT_EQ(transitions.size(), 1u);  // initializing -> initializing logs nothing
  EXPECT_EQ(transitions[0]["source"], "session_restore");
  EXPECT_EQ(transitions[0]["to_state"], "unauthenticated");
  auto restores = events->named("auth_session_restore");
  ASSERT_EQ(restores.size(), 1u);
  EXPECT_EQ(restores[0]["attempt_number"], 1);
  EXPECT_EQ(restores[0]["attempt_type"], "cold_start");
  EXPECT_EQ(restores[0]["outcome"], "unauthenticated");
  EXPECT_TRUE(restores[0]["latency_ms"].is_number_integer());
}

// While a deletion is pending the stored session must not be touched: start-up settles on signed
// out without asking the backend and without reporting a session loss. A token request gives
// nothing, and rejecting a token succeeds with false, meaning that nothing was rejected.
TEST_F(AuthRepoTest, PendingDeletionAsksNothing) {
  pending = true;
  auto& r = repo();
  r.initialize();
  EXPECT_EQ(r.state().value(), AuthState(auth_state::Unauthenticated{}));
  EXPECT_EQ(sessionLosses.load(), 0);
  EXPECT_EQ(r.getCurrentToken(), std::nullopt);
  auto rejected = r.rejectSession("token-1");
  ASSERT_TRUE(rejected.isSuccess());
  EXPECT_FALSE(rejected.getOrThrow());
  auto calls = auth->calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "restoreSession"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "getAccessToken"), 0);
  // A sign-in code is refused as well, but with the general sending message and the code
  // "unknown_error", so the user isn't told about the deletion.
  auto send = r.sendOTP("ada@example.com");
  EXPECT_EQ(messageOf(send.exceptionOrNull()), "Couldn\u2019t send a sign-in code. Please try again.");
  EXPECT_EQ(events->named("auth_operation_failed").back()["failure_code"], "unknown_error");
}

// A network failure during restore is not a sign-out. The state becomes an error, the account on
// the device stays held, and a retry can still bring it back.
TEST_F(AuthRepoTest, FailedRestoreKeepsTheStoredAccountAndRetries) {
  auth->restore = []() -> std::optional<SupabaseAuthUser> {
    throw lumar::SupabaseSessionException(lumar::SupabaseSessionFailure::NETWORK);
  };
  auto& r = repo();
  r.initialize();
  EXPECT_EQ(r.state().value(),
            AuthState(auth_state::Error{"Couldn\u2019t connect. Check your internet connection and try again."}));
  // No user has been authenticated yet, so this id can only come from the storedSessionAccountId
  // callback.
  EXPECT_EQ(r.heldAccount(), "stored-user");
  auto failed = events->named("auth_operation_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["operation"], "restore_session");
  // The event names the state in which the operation ran, not the error state it led to.
  EXPECT_EQ(failed[0]["auth_state"], "initializing");
  auto restores = events->named("auth_session_restore");
  ASSERT_EQ(restores.size(), 1u);
  EXPECT_EQ(restores[0]["outcome"], "failed");
  EXPECT_EQ(restores[0]["failure_code"], "session_network");
  EXPECT_EQ(events->named("auth_session_transition").back()["failure_code"], "session_network");

  auth->restore = [] { return std::optional<SupabaseAuthUser>(SupabaseAuthUser{"stored-user", "ada@example.com"}); };
  r.retryInitialization();
  EXPECT_TRUE(isUser(r.state().value(), "stored-user"));
  restores = events->named("auth_session_restore");
  EXPECT_EQ(restores.back()["attempt_number"], 2);
  EXPECT_EQ(restores.back()["attempt_type"], "retry");
  auto transitions = events->named("auth_session_transition");
  ASSERT_GE(transitions.size(), 2u);
  // The retry logs two transitions. The last is its outcome; the one before it records leaving the
  // error state, with the retry as its source.
  EXPECT_EQ(transitions[transitions.size() - 2]["from_state"], "error");
  EXPECT_EQ(transitions[transitions.size() - 2]["source"], "retry");
  // Searches the serialised properties of every event so far, so an address is found under
  // whatever key it might appear.
  for (auto& [name, properties] : events->all) EXPECT_EQ(properties.dump().find("ada@"), std::string::npos);
}

// The observer must drop a handler that still waits for the operation lock when a newer session
// value arrives. Otherwise the old handler would run after the sign-out and restore the session
// for a value that no longer holds.
TEST_F(AuthRepoTest, ANewerSessionValueCancelsAHandlerWaitingForTheLock) {
  auto& r = repo();
  r.initialize();
  signIn(r);
  // A sign-out holds the operation lock in its backend call.
  platform::CompletableDeferred<void> inSignOut, release;
  // Completing inSignOut tells the test that the lock is taken; waiting for release then keeps it
  // taken until the test lets go.
  auth->onSignOut = [&] {
    inSignOut.complete();
    release.await();
  };
  auto logout = scope.async([&] { return r.logout(); });
  platform::withTimeout(10s, [&] { inSignOut.await(); });
  // initialize() has already restored once, so the check at the end compares with this count and
  // not with zero.
  const auto callsBefore = auth->calls();
  const auto restoresBefore = std::count(callsBefore.begin(), callsBefore.end(), "restoreSession");
  const int checksBefore = pendingChecks.value();
  auth->session.set(ss::Unauthenticated{});
  // Let the observer start on that value (it asks for a pending deletion first), then
  // supersede it while it waits for the lock by a failure, which needs no lock.
  platform::withTimeout(10s, [&] { pendingChecks.waitUntil([&](int n) { return n > checksBefore; }); });
  auth->session.set(ss::Error{lumar::SupabaseSessionFailure::NETWORK});
  waitFor(r.state(), [](const AuthState& s) { return std::holds_alternative<auth_state::Error>(s); });
  release.complete();
  EXPECT_TRUE(logout.await().isSuccess());
  auto calls = auth->calls();
  // An unchanged count shows that the superseded handler never got as far as its restore. The
  // signed-out state below comes from the logout, which replaced the error published in between.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "restoreSession"), restoresBefore);
  EXPECT_EQ(r.state().value(), AuthState(auth_state::Unauthenticated{}));
}

// When the cleanup after a lost session fails, the repository remembers that it is owed. The next
// operation runs it again first, and the error state shows until then.
TEST_F(AuthRepoTest, AFailedSessionLossIsRepeatedBeforeTheNextOperation) {
  auto& r = repo();
  r.initialize();
  signIn(r);
  failSessionLoss = true;
  const int before = sessionLosses.load();
  auth->session.set(ss::Unauthenticated{});
  waitFor(r.state(), [](const AuthState& s) { return std::holds_alternative<auth_state::Error>(s); });
  EXPECT_EQ(r.state().value(), AuthState(auth_state::Error{"Couldn\u2019t finish account cleanup. Please try again."}));
  EXPECT_EQ(r.heldAccount(), "stored-user");
  failSessionLoss = false;
  EXPECT_TRUE(r.logoutOtherSessions().isSuccess());
  // One attempt failed when the session ended and one succeeded before the other sessions were
  // signed out, so two are added to the count taken earlier.
  EXPECT_EQ(sessionLosses.load(), before + 2);
}

// A reviewer's address is recognised after trimming and lower-casing. Requesting a code succeeds
// without any backend call, so no mail goes out, and verifying fails with its own failure code
// unless a review service is present.
TEST_F(AuthRepoTest, ReviewersGetNoMailAndNeedTheReviewService) {
  auto& r = repo();
  EXPECT_TRUE(r.sendOTP("  Review@Vorla.AI ").isSuccess());
  EXPECT_TRUE(auth->calls().empty());
  auto verified = r.verifyOTP("review@vorla.ai", "123456");
  EXPECT_EQ(messageOf(verified.exceptionOrNull()), "Email sign-in is temporarily unavailable. Please try again later.");
  EXPECT_EQ(events->named("auth_operation_failed").back()["failure_code"], "review_sign_in_unavailable");

  auto review = std::make_shared<FixedReview>();
  // Replaces the first repository, so r must not be used from here on.
  auto& withReview = repo(review);
  auto user = withReview.verifyOTP("review@vorla.ai", " 424242 ");
  ASSERT_TRUE(user.isSuccess());
  EXPECT_EQ(review->seen, "review@vorla.ai 424242");
  // The typed " 424242 " is trimmed and given to the review service, and the "777777" that comes
  // back is what reaches the backend as the code.
  EXPECT_EQ(auth->calls().back(), "verifyOTP review@vorla.ai 777777");
}

TEST_F(AuthRepoTest, AFailedVerifyWhoseSessionMatchesSucceeds) {
  auth->verify = [](const std::string&, const std::string&) -> SupabaseAuthUser {
    throw lumar::SupabaseAuthRequestException("otp_expired", "expired");
  };
  auth->restore = [] { return std::optional<SupabaseAuthUser>(SupabaseAuthUser{"u1", " Ada@Example.com"}); };
  auto& r = repo();
  auto user = r.verifyOTP(" ADA@example.com ", "123456");
  ASSERT_TRUE(user.isSuccess());
  EXPECT_EQ(user.getOrThrow().id, "u1");
  // The failed verification is still logged, even though the caller sees a success.
  EXPECT_EQ(events->named("auth_operation_failed").size(), 1u);
  EXPECT_EQ(events->named("auth_session_transition").back()["source"], "post_verification_restore");
  EXPECT_EQ(r.heldAccount(), "u1");
}

TEST_F(AuthRepoTest, EmailChangeChecksBeforeAnyCall) {
  auto& r = repo();
  auto early = r.changeEmail("new@example.com");
  EXPECT_EQ(messageOf(early.exceptionOrNull()), "Sign in before changing your email.");
  // Being signed out is refused without even an event, unlike the invalid codes below, which are
  // logged as validation errors.
  EXPECT_EQ(events->count(), 0u);
  signIn(r);
  const auto callsBefore = auth->calls().size();
  // Five digits, seven digits, a letter among six, and a multi-byte character followed by five
  // digits are all refused. The last literal is split in two because a hex escape takes in every
  // hex digit that follows it, so "\x8F23456" would be read as one escape.
  for (const char* code : {"12345", "1234567", "12a456", "\xF0\x9D\x9F\x8F" "23456"}) {
    auto result = r.verifyEmailChange("new@example.com", code);
    EXPECT_EQ(messageOf(result.exceptionOrNull()), "Enter the 6-digit code from your email.") << code;
  }
  EXPECT_EQ(auth->calls().size(), callsBefore);
  EXPECT_EQ(events->named("auth_operation_failed").back()["failure_code"], "validation_error");
  EXPECT_TRUE(r.verifyEmailChange(" New@Example.com", " 123456 ").isSuccess());
  EXPECT_EQ(auth->calls().back(), "verifyEmailChange new@example.com 123456");
  // A confirmed change updates only the address, trimmed and lower-cased. The id still shows the
  // address used at sign-in, because it identifies the account and doesn't follow the change.
  EXPECT_EQ(r.state().value(), AuthState(auth_state::Authenticated{AuthUser{"user-ada@example.com", "new@example.com"}}));
  EXPECT_TRUE(r.verifyEmailChange("other@example.com", "\u0661\u0662\u0663\u0664\u0665\u0666").isSuccess());

  auto same = r.changeEmail("  OTHER@example.COM ");
  EXPECT_EQ(messageOf(same.exceptionOrNull()), "Enter a different email address.");
  auto invalid = r.changeEmail("not an address");
  EXPECT_EQ(messageOf(invalid.exceptionOrNull()), "Enter a valid email address.");
  EXPECT_TRUE(r.resendEmailChange("Third@example.com").isSuccess());
  EXPECT_EQ(auth->calls().back(), "resendEmailChange third@example.com");
}

TEST_F(AuthRepoTest, StaleRejectionAndTokens) {
  auto& r = repo();
  signIn(r);
  // The service's current token is "token-1", so rejecting "token-0" is out of date: the call
  // succeeds with false and the user stays signed in. This keeps a late refusal of an old token
  // from ending a newer session.
  auto stale = r.rejectSession("token-0");
  ASSERT_TRUE(stale.isSuccess());
  EXPECT_FALSE(stale.getOrThrow());
  EXPECT_TRUE(isUser(r.state().value(), "user-ada@example.com"));
  EXPECT_EQ(authenticatedInferenceToken(r), "token-1");

  // The account switches while the token is being fetched.
  auth->restore = [] { return std::optional<SupabaseAuthUser>(SupabaseAuthUser{"user-a", "ada@example.com"}); };
  r.initialize();  // restores user-a and starts the observer
  ASSERT_TRUE(isUser(r.state().value(), "user-a"));
  // Switches the account in the middle of the fetch. The wait makes sure that the repository has
  // published user-b before the token is returned, and it can only end if session changes are
  // handled while a token request is under way.
  auth->token = [&] {
    // As the service: the session it restores is the one it announces.
    auth->restore = [] { return std::optional<SupabaseAuthUser>(SupabaseAuthUser{"user-b", "bea@example.com"}); };
    auth->session.set(ss::Authenticated{SupabaseAuthUser{"user-b", "bea@example.com"}});
    waitFor(r.state(), [](const AuthState& s) { return isUser(s, "user-b"); });
    return std::optional<std::string>("token-b");
  };
  // The request began for user-a and the token belongs to user-b, so no token is given out rather
  // than one from another account.
  EXPECT_EQ(authenticatedInferenceToken(r), std::nullopt);

  // A plain script again, or each later token request would repeat the switch. Now the rejected
  // token is the current one, so the session really ends.
  auth->token = [] { return std::optional<std::string>("token-b"); };
  auto current = r.rejectSession("token-b");
  ASSERT_TRUE(current.isSuccess());
  EXPECT_TRUE(current.getOrThrow());
  EXPECT_EQ(r.state().value(), AuthState(auth_state::Unauthenticated{}));
  EXPECT_EQ(r.heldAccount(), std::nullopt);
}

TEST_F(AuthRepoTest, SignOutsAndTheirFailures) {
  auto& r = repo();
  signIn(r);
  auth->onSignOut = [] { throw platform::IoError("offline"); };
  auto failed = r.logout();
  EXPECT_EQ(messageOf(failed.exceptionOrNull()), "Couldn\u2019t connect. Check your internet connection and try again.");
  // A logout the backend didn't confirm leaves the user signed in, so that it can be tried again.
  EXPECT_TRUE(isUser(r.state().value(), "user-ada@example.com"));
  // The sign-out script still throws at this point, so clearing the local session must succeed
  // without the backend's consent.
  EXPECT_TRUE(r.clearLocalSession().isSuccess());
  EXPECT_EQ(events->named("auth_session_transition").back()["source"], "local_session_cleared");
  EXPECT_EQ(events->named("auth_session_transition").back()["had_authenticated_session"], true);
}

// Cancelling the running job must come out as a CancellationError. If the repository turned it
// into a failed result, the await would return normally and the caller would carry on in a
// cancelled job.
TEST_F(AuthRepoTest, CancellationPropagates) {
  auto& r = repo();
  auto job = scope.async([&] {
    platform::currentJob()->cancel();
    return r.sendOTP("ada@example.com");
  });
  EXPECT_THROW(job.await(), platform::CancellationError);
}

TEST_F(AuthRepoThreads, ASessionValueReadBeforeASignInNeverSignsTheEarlierAccountInAgain) {
  // The device keeps user-a's session; the observer reads it and is held, as a busy machine
  // holds a thread, before it looks at the state. Meanwhile user-b signs in on the service.
  const SupabaseAuthUser a{"user-a", "ada@example.com"};
  const SupabaseAuthUser b{"user-b", "bea@example.com"};
  // What the observer's thread reads while the test goes on (and after the test's body, until the
  // repository the fixture keeps has stopped): the session the service holds, and the gate that
  // holds the observer once.
  struct Shared {
    std::mutex mutex;
    SupabaseAuthUser user;
    // Set when the object is made in the test body, so the gate can tell the test's own checks
    // from the observer's.
    std::thread::id testThread = std::this_thread::get_id();
    std::atomic<bool> holding = true;
    platform::CompletableDeferred<void> held;
    std::promise<void> release;
    // Initialised from release, so it must stay declared after it.
    std::shared_future<void> released = release.get_future().share();
  };
  const auto shared = std::make_shared<Shared>();
  shared->user = a;
  auth->restore = [shared] {
    std::lock_guard lock(shared->mutex);
    return std::optional<SupabaseAuthUser>(shared->user);
  };
  const auto holds = [shared](const SupabaseAuthUser& user) {
    std::lock_guard lock(shared->mutex);
    shared->user = user;
  };
  // Set before the repository starts, so the first value the observer reads is user-a's.
  auth->session.set(ss::Authenticated{a});
  duringPendingCheck = [shared] {
    // The thread is compared first, so the checks made by initialize() and the sign-in on the test
    // thread pass without using up the gate. exchange(false) then lets exactly one other check
    // through to the hold, and later ones run freely.
    if (std::this_thread::get_id() == shared->testThread || !shared->holding.exchange(false)) return;
    shared->held.complete();
    shared->released.wait();
  };
  auto& r = repo();
  r.initialize();
  platform::withTimeout(10s, [&] { shared->held.await(); });
  auth->verify = [&](const std::string&, const std::string&) {
    // As the service: the new session is installed and announced before the call returns.
    holds(b);
    auth->session.set(ss::Authenticated{b});
    return b;
  };
  signIn(r, b.email);
  platform::MutableStateStream<std::vector<std::string>> seen{{}};
  // Subscribed after the sign-in and before the observer is let go. The first entry is therefore
  // user-b's current state, and anything the held handler publishes is recorded after it.
  auto watch = r.state().subscribe(std::make_shared<InlineDispatcher>(), [&](const AuthState& state) {
    const auto* user = std::get_if<auth_state::Authenticated>(&state);
    const std::string shown = user ? user->user.id + " " + user->user.email : "signed out";
    seen.update([&](std::vector<std::string> all) {
      all.push_back(shown);
      return all;
    });
  });
  shared->release.set_value();
  // A later value of the same account, once the held one has been handled.
  const SupabaseAuthUser renamed{"user-b", "bea.b@example.com"};
  holds(renamed);
  auth->session.set(ss::Authenticated{renamed});
  platform::withTimeout(10s, [&] {
    // The renamed address marks the end: once it appears, the observer is past the value it was
    // held on. Without such a marker, the absence of user-a might only mean that the handler
    // hadn't run yet.
    seen.waitUntil([](const auto& all) { return !all.empty() && all.back() == "user-b bea.b@example.com"; });
  });
  watch.cancel();
  EXPECT_THAT(seen.value(), ElementsAre("user-b bea@example.com", "user-b bea.b@example.com"));
}

}  // namespace
}  // namespace vorla::account::auth_repo_test
