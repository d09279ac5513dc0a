/*
 * Runs BackendClient against a local backend and checks sign-in, start-up, refreshes, sign-out,
 * procedure calls, unanswered requests, logging and realtime channels. The fixture ties three
 * clocks together: the timer clock of the client's scope, the client's wall clock and the
 * backend's clock all follow one virtual clock, so an hour passes by advancing it. Background work
 * still runs on real threads, so a test first waits until a timer is pending, then advances, then
 * waits for the resulting status. Sessions are compared by pointer to tell a new one from the same
 * one, and by value against the store.
 */
#include "platform/backend/backend_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/async/timer_clock.hpp"
#include "platform/bytes/base64.hpp"
#include "platform/core/values.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/loopback/loopback_server.hpp"
#include "testing/realtime/local_realtime.hpp"

namespace platform::backend_client_test {
namespace {

using namespace std::chrono_literals;
using vorla::localservices::LocalBackend;
using vorla::localservices::LocalRealtime;
using vorla::localservices::Hold;
using vorla::localservices::Reply;
using vorla::localservices::RouteScript;

// Epoch seconds added to the virtual clock's reading, so a session issued with the virtual clock
// at 0 for 3600 s expires at 1'800'003'600.
constexpr std::int64_t kStart = 1'800'000'000;
const std::string kEmail = "ada@example.test";

// The client's wall clock follows the virtual timer clock, so refreshes are due on it.
class VirtualWallClock final : public WallClock {
 public:
  explicit VirtualWallClock(std::shared_ptr<VirtualClock> clock) : clock_(std::move(clock)) {}
  Instant now() const override {
    return Instant{std::chrono::seconds(kStart)} + std::chrono::duration_cast<Millis>(clock_->now());
  }
  std::int64_t seconds() const { return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count(); }

 private:
  std::shared_ptr<VirtualClock> clock_;
};

// A store whose load waits until the test opens it, so the start-up status can be seen.
class GatedStore final : public SessionStore {
 public:
  // Only loading waits for the gate. Saves and deletes go straight to the inner store, so a
  // sign-in can store its session while the start-up is still held in loadSession. Once opened,
  // the gate stays open.
  explicit GatedStore(std::shared_ptr<SessionStore> inner) : inner_(std::move(inner)) {}
  void open() { gate_.set(true); }
  void saveSession(const BackendSession& session) override { inner_->saveSession(session); }
  BackendSession loadSession() override {
    gate_.waitUntil([](bool open) { return open; });
    return inner_->loadSession();
  }
  void deleteSession() override { inner_->deleteSession(); }

 private:
  std::shared_ptr<SessionStore> inner_;
  MutableStateStream<bool> gate_{false};
};

template <class Pred>
BackendSessionStatus awaitStatus(const BackendClient& client, Pred pred) {
  // This scope is not given the virtual clock, so the 10 s limit does not run out when a test
  // advances time by an hour.
  auto scope = Scope::create();
  return scope.async([&] { return withTimeout(10s, [&] { return client.status().waitUntil(pred); }); }).await();
}

bool isAuthenticated(const BackendSessionStatus& status) {
  return std::holds_alternative<backend_status::Authenticated>(status);
}

class BackendClientTest : public testing::Test {
 protected:
  BackendClientTest() {
    // The backend stamps its sessions from the client's wall clock. With separate clocks,
    // `expiresAt` would not match the moment the client's refresh falls due.
    backend_.setClock([this] { return wall_->seconds(); });
  }

  // An empty `url` means the local backend; another address lets a test point the client at a port
  // that refuses connections. Clients made here share the fixture's scope and clock, and keep the
  // default margin of 60 s and retry delay of 10 s.
  BackendClientConfig config(std::shared_ptr<SessionStore> store, std::string url = {}) {
    BackendClientConfig config;
    config.baseUrl = url.empty() ? backend_.url() : url;
    config.publishableKey = backend_.publishableKey();
    config.http = std::make_shared<HttpClient>(HttpClientConfig{.requestTimeout = 20s, .logLevel = HttpLogLevel::HEADERS,
                                                                  .logSink = [this](const std::string& line) {
                                                                    // Requests also run on the client's background
                                                                    // scope, so lines can arrive while the test thread
                                                                    // reads the log.
                                                                    std::lock_guard lock(logMutex_);
                                                                    log_.push_back(line);
                                                                  }});
    config.store = std::move(store);
    config.wallClock = wall_;
    config.scope = scope_;
    return config;
  }

  std::shared_ptr<const BackendSession> signIn(BackendClient& client) {
    client.signInWithOtp(kEmail);
    // `value()` throws when no code was mailed, which fails the test here instead of sending an
    // empty code.
    return client.verifyEmailOtp(OtpType::EMAIL, kEmail, backend_.latestCode(kEmail).value());
  }

  std::vector<std::string> log() {
    std::lock_guard lock(logMutex_);
    return log_;
  }

  LocalBackend backend_;
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  std::shared_ptr<VirtualWallClock> wall_ = std::make_shared<VirtualWallClock>(clock_);
  Scope scope_ = Scope::create(Job::Kind::Supervisor, nullptr, clock_);
  std::shared_ptr<MemorySessionStore> store_ = std::make_shared<MemorySessionStore>();
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(BackendClientTest, ACodeSignsInAndTheSessionCarriesTheTokenClaims) {
  BackendClient client(config(store_));
  EXPECT_EQ(client.awaitInitialized(), BackendSessionStatus(backend_status::NotAuthenticated{}));
  client.signInWithOtp(kEmail);
  auto code = backend_.latestCode(kEmail);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->size(), 6u);

  auto session = client.verifyEmailOtp(OtpType::EMAIL, kEmail, *code);
  // Authenticated compares the session pointer, so this holds only if the client published the
  // very object it returned.
  EXPECT_EQ(client.status().value(), BackendSessionStatus(backend_status::Authenticated{session}));
  // The store hands back a copy, hence the comparison by value.
  EXPECT_EQ(store_->loadSession(), *session);
  ASSERT_TRUE(session->user);
  EXPECT_EQ(session->user->id, backend_.userId(kEmail));
  EXPECT_EQ(session->user->email, kEmail);
  EXPECT_EQ(session->expiresAt, wall_->seconds() + 3600);

  auto parts = session->accessToken;
  // The token has three parts joined by dots; the claims are the middle one, in base64url without
  // padding. For "aa.bbb.cc" the dots are at 2 and 6, and substr(3, 3) gives "bbb".
  auto first = parts.find('.'), second = parts.find('.', first + 1);
  auto payload = tryFromBase64Url(parts.substr(first + 1, second - first - 1), Base64Padding::Without);
  ASSERT_TRUE(payload);
  auto claims = Json::parse(std::string(payload->begin(), payload->end()));
  EXPECT_EQ(claims["sub"], session->user->id);
  EXPECT_TRUE(claims["session_id"].is_string());
  EXPECT_EQ(toText(*session), "BackendSession(REDACTED)");

  // Each code is good once.
  try {
    client.verifyEmailOtp(OtpType::EMAIL, kEmail, *code);
    ADD_FAILURE() << "a used code was accepted";
  } catch (const BackendAuthError& e) {
    EXPECT_EQ(e.status(), 403);
    EXPECT_EQ(e.errorCode(), "otp_expired");
  }
}

TEST_F(BackendClientTest, AWrongCodeIsOtpExpired) {
  BackendClient client(config(store_));
  client.signInWithOtp(kEmail);
  try {
    // The mailed code could happen to be "000000", so the wrong one switches to "111111" in that
    // case.
    client.verifyEmailOtp(OtpType::EMAIL, kEmail, "000000" == backend_.latestCode(kEmail) ? "111111" : "000000");
    ADD_FAILURE() << "a wrong code was accepted";
  } catch (const BackendAuthError& e) {
    EXPECT_EQ(e.errorCode(), "otp_expired");
  }
  EXPECT_EQ(store_->loadSessionOrNull(), std::nullopt);
}

TEST_F(BackendClientTest, ANewClientLoadsTheStoredSession) {
  // Declared outside the block so that it outlives the first client, which ends without signing
  // out and so leaves its session in the store.
  std::shared_ptr<const BackendSession> session;
  {
    BackendClient first(config(store_));
    session = signIn(first);
  }
  // Without the gate the load could finish before the next check, and Initializing would not be
  // seen reliably.
  auto gated = std::make_shared<GatedStore>(store_);
  BackendClient second(config(gated));
  EXPECT_EQ(second.status().value(), BackendSessionStatus(backend_status::Initializing{}));
  gated->open();
  auto status = awaitStatus(second, isAuthenticated);
  // Compared by value: the second client built its own object from the store.
  EXPECT_EQ(*std::get<backend_status::Authenticated>(status).session, *session);
  EXPECT_EQ(second.currentAccessTokenOrNull(), session->accessToken);
}

TEST_F(BackendClientTest, ASignInWhileTheStoreIsReadWinsOverTheStartUp) {
  // The start-up reads the store only after the sign-in has saved its session.
  auto gated = std::make_shared<GatedStore>(store_);
  BackendClient client(config(gated));
  auto session = signIn(client);
  gated->open();
  // The start-up has read the store and ended once the scope has no task but the refresh loop.
  ASSERT_TRUE(clock_->awaitPendingTimers(1));
  // A real-time deadline, so a start-up that never ends fails the assertion below instead of
  // spinning forever.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (scope_.job()->activeChildren() > 1 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_EQ(scope_.job()->activeChildren(), 1u);
  // The start-up read a session equal in value to this one, so only the pointer shows that it did
  // not replace the one signed in.
  EXPECT_EQ(client.currentSessionOrNull(), session);
  EXPECT_EQ(client.status().value(), BackendSessionStatus(backend_status::Authenticated{session}));
}

TEST_F(BackendClientTest, RefreshesBeforeExpiryOnTheClientsClock) {
  BackendClient client(config(store_));
  auto session = signIn(client);
  // The refresh loop sets its timer in the background. Advancing before the timer exists would
  // make the wait start from a later time than the arithmetic below assumes.
  ASSERT_TRUE(clock_->awaitPendingTimers(1));
  // The refresh is due at 3600 - 60 = 3540 s. This stops at 3539 s, where the session must be
  // unchanged, and the next second reaches it.
  clock_->advanceBy(3600s - 61s);
  EXPECT_EQ(client.currentSessionOrNull(), session);
  clock_->advanceBy(1s);
  // The status was Authenticated all along, so the predicate must also ask for a different session
  // object.
  auto status = awaitStatus(client, [&](const BackendSessionStatus& s) {
    return isAuthenticated(s) && std::get<backend_status::Authenticated>(s).session != session;
  });
  auto refreshed = std::get<backend_status::Authenticated>(status).session;
  EXPECT_NE(refreshed->refreshToken, session->refreshToken);
  EXPECT_EQ(refreshed->user, session->user);
  EXPECT_EQ(store_->loadSession(), *refreshed);
  // The old refresh token was rotated away.
  EXPECT_EQ(backend_.server().requests("/auth/v1/token").size(), 1u);
}

TEST_F(BackendClientTest, AFailedRefreshIsRetriedLater) {
  // Scripted before the client exists, so the background refresh's first attempt is certain to
  // meet the 503.
  backend_.server().script("POST", "/auth/v1/token", RouteScript{.reply = Reply{503, "{}"}});
  BackendClient client(config(store_));
  auto session = signIn(client);
  ASSERT_TRUE(clock_->awaitPendingTimers(1));
  clock_->advanceBy(3600s - 60s);
  awaitStatus(client, [](const BackendSessionStatus& s) {
    return s == BackendSessionStatus(backend_status::RefreshFailure{backend_status::RefreshFailureCause::SERVER});
  });
  EXPECT_EQ(client.currentSessionOrNull(), session);
  // Cleared before time moves on, so that the retry reaches the backend's normal handler.
  backend_.server().clearScript("POST", "/auth/v1/token");
  // The failure status alone does not show that the retry's timer is set, so the advance waits for
  // it.
  ASSERT_TRUE(clock_->awaitPendingTimers(1));
  // The retry comes at 3540 + 10 = 3550 s, when the old session still has 50 s left.
  clock_->advanceBy(10s);
  auto status = awaitStatus(client, isAuthenticated);
  EXPECT_NE(std::get<backend_status::Authenticated>(status).session, session);
  // One request for the 503 and one for the retry.
  EXPECT_EQ(backend_.server().requests("/auth/v1/token").size(), 2u);
}

TEST_F(BackendClientTest, RefreshFailuresAreNetworkServerOrSignOut) {
  {
    BackendClient client(config(store_));
    signIn(client);
    // Both failures are tried on the same client: the 503 must keep the session in memory and in
    // the store, otherwise the 401 after it would have nothing to sign out.
    backend_.server().script("POST", "/auth/v1/token", RouteScript{.reply = Reply{503, "{}"}});
    EXPECT_THROW(client.refreshCurrentSession(), BackendAuthError);
    EXPECT_EQ(client.status().value(), BackendSessionStatus(backend_status::RefreshFailure{backend_status::RefreshFailureCause::SERVER}));
    EXPECT_TRUE(client.currentSessionOrNull());
    EXPECT_TRUE(store_->loadSessionOrNull());

    backend_.server().script("POST", "/auth/v1/token",
                             RouteScript{.reply = Reply{401, R"({"code":401,"error_code":"bad_jwt","msg":"no"})"}});
    EXPECT_THROW(client.refreshCurrentSession(), BackendAuthError);
    EXPECT_EQ(client.status().value(), BackendSessionStatus(backend_status::NotAuthenticated{}));
    EXPECT_EQ(client.currentSessionOrNull(), nullptr);
    EXPECT_EQ(store_->loadSessionOrNull(), std::nullopt);
  }
  const vorla::localservices::RefusedPort refused;
  BackendClient offline(config(store_, refused.origin()));
  // The start-up finds an empty store and ends before the import, so its result cannot mix with
  // the status awaited below.
  offline.awaitInitialized();
  // The session is issued by the running backend although this client cannot reach it; importing
  // is the way to give an offline client a session.
  auto session = decodeBackendSession(backend_.issueSession(kEmail));
  session.expiresAt = wall_->seconds() + 30;  // already inside the margin: refreshed at once
  offline.importSession(session);
  awaitStatus(offline, [](const BackendSessionStatus& s) {
    return s == BackendSessionStatus(backend_status::RefreshFailure{backend_status::RefreshFailureCause::NETWORK});
  });
  EXPECT_TRUE(offline.currentSessionOrNull());
}

TEST_F(BackendClientTest, AClientThatSavesNothingKeepsItsSessionToItself) {
  auto cfg = config(store_);
  cfg.saveSessions = false;
  // With the refresh loop off as well, nothing in the background touches the session between the
  // sign-in and the checks.
  cfg.autoRefresh = false;
  BackendClient client(std::move(cfg));
  client.awaitInitialized();
  client.signInWithOtp(kEmail);
  auto session = client.verifyEmailOtp(OtpType::EMAIL, kEmail, backend_.latestCode(kEmail).value());
  ASSERT_TRUE(session);
  EXPECT_EQ(client.currentSessionOrNull(), session);
  EXPECT_EQ(store_->loadSessionOrNull(), std::nullopt);
}

TEST_F(BackendClientTest, ACheckThatIssuesNoSessionLeavesTheSessionAsItWas) {
  BackendClient client(config(store_));
  client.awaitInitialized();
  client.signInWithOtp(kEmail);
  auto session = client.verifyEmailOtp(OtpType::EMAIL, kEmail, backend_.latestCode(kEmail).value());
  // Asks for the address change, which mails a code to the new address; that code is checked
  // below.
  client.updateUser(OrderedJson{{"email", "new@example.test"}});
  // Makes the backend accept the code without issuing a session, the case where verifyEmailOtp
  // returns null.
  backend_.setEmailChangeKeepsOldAddress(true);
  auto none = client.verifyEmailOtp(OtpType::EMAIL_CHANGE, "new@example.test",
                                    backend_.latestCode("new@example.test").value());
  EXPECT_EQ(none, nullptr);
  // Compares tokens, not pointers: updateUser has put a new user into the session since `session`
  // was taken.
  EXPECT_EQ(client.currentSessionOrNull()->accessToken, session->accessToken);
}

TEST_F(BackendClientTest, SignOutAndTheUserRoutes) {
  BackendClient client(config(store_));
  auto session = signIn(client);
  auto updated = client.updateUser(OrderedJson{{"email", "new@example.test"}});
  // The change is still pending: the record carries the new address under "new_email" until its
  // code is verified.
  EXPECT_EQ(updated.record["new_email"], "new@example.test");
  EXPECT_TRUE(backend_.latestCode("new@example.test"));
  EXPECT_EQ(client.retrieveUserAndStore().id, session->user->id);
  // The user routes write through to the store, so a later run loads the changed record too.
  EXPECT_EQ(store_->loadSession().user->record["new_email"], "new@example.test");

  // OTHERS comes first because it must leave this client signed in; LOCAL then drops the session
  // that both requests need.
  client.signOut(SignOutScope::OTHERS);
  EXPECT_TRUE(client.currentSessionOrNull());
  EXPECT_EQ(backend_.server().requests("/auth/v1/logout").back().queryValue("scope"), "others");
  client.signOut(SignOutScope::LOCAL);
  EXPECT_EQ(client.currentSessionOrNull(), nullptr);
  EXPECT_EQ(store_->loadSessionOrNull(), std::nullopt);
  EXPECT_EQ(client.status().value(), BackendSessionStatus(backend_status::NotAuthenticated{}));
}

TEST_F(BackendClientTest, ProceduresRefreshAnExpiringSessionFirstAndNeedOne) {
  backend_.procedure("whoami", [](const vorla::localservices::BackendCall& call) {
    // Echoes the user the backend recognised, so the reply shows whether a session's token or only
    // the publishable key came with the call.
    return Reply{200, OrderedJson{{"user", call.userId.value_or("none")}}.dump()};
  });
  BackendClient client(config(store_));
  // Nobody is signed in yet: the default demands a session, while the next call passes false and
  // goes out with the publishable key.
  EXPECT_THROW(client.callProcedure("whoami", OrderedJson::object(), "app_api"), NoSessionError);
  EXPECT_EQ(client.callProcedure("whoami", OrderedJson::object(), "app_api", false), R"({"user":"none"})");
  auto session = signIn(client);
  // 3570 s have passed, leaving 30 s of the 3600, which is less than the 60 s margin.
  clock_->advanceBy(3600s - 30s);  // inside the margin; the loop's timer has not been run yet
  auto reply = client.callProcedure("whoami", OrderedJson::object(), "app_api");
  EXPECT_EQ(OrderedJson::parse(reply)["user"], session->user->id);
  EXPECT_NE(client.currentSessionOrNull(), session);
  auto request = backend_.server().requests("/rest/v1/rpc/whoami").back();
  // The schema argument travels in these two headers, not in the path or the body.
  EXPECT_EQ(request.header("Content-Profile"), "app_api");
  EXPECT_EQ(request.header("Accept-Profile"), "app_api");
}

// A request whose answer has not begun 3 s (on the client's clock) after it was sent is told
// once, whichever door it went through (a caller's own client for the backend among them); one
// answered within its wait tells nothing.
TEST_F(BackendClientTest, ARequestLeftUnansweredIsToldOnceAfterItsWait) {
  // One way of sending a request. `method` and `path` must name the route that `call` really
  // reaches, because the test holds that route by them.
  struct Door {
    const char* name;
    const char* method;
    const char* path;
    std::function<void(BackendClient&)> call;
  };
  const std::vector<Door> doors = {
      {"a procedure", "POST", "/rest/v1/rpc/whoami",
       [](BackendClient& c) { c.callProcedure("whoami", OrderedJson::object(), "app_api"); }},
      {"the auth service", "GET", "/auth/v1/user", [](BackendClient& c) { c.retrieveUserAndStore(); }},
      {"a request through a client of the caller's", "POST", "/rest/v1/rpc/whoami",
       [own = std::make_shared<HttpClient>(HttpClientConfig{.requestTimeout = 20s})](BackendClient& c) {
         HttpRequest request;
         request.method = "POST";
         request.url = c.baseUrl() + "/rest/v1/rpc/whoami";
         request.body = "{}";
         c.execute(*own, std::move(request));
       }},
  };
  backend_.procedure("whoami", [](const vorla::localservices::BackendCall&) { return Reply{200, "{}"}; });
  BackendClient client(config(store_));
  signIn(client);
  // The callback runs on the client's scope, so the count sits in a stream that the test thread
  // can wait on.
  MutableStateStream<int> told{0};
  client.watchAnswers(3s, [&] { told.update([](int n) { return n + 1; }); });
  auto waitTold = [&](int n) {
    auto scope = Scope::create();
    return scope.async([&] { return withTimeout(10s, [&] { return told.waitUntil([n](int t) { return t >= n; }); }); })
        .await();
  };
  for (const auto& door : doors) {
    SCOPED_TRACE(door.name);
    told.set(0);
    door.call(client);
    // The whole wait passes after the answer has come; a watch left running would be told now.
    // Each row advances 3 + 3 + 3 = 9 s, so the three rows use 27 s and stay far from the refresh
    // due at 3540 s.
    clock_->advanceBy(3s);
    EXPECT_EQ(told.value(), 0) << "answered within its wait";

    // Holding before the headers means the answer has not begun, which is what the watch measures.
    backend_.server().script(door.method, door.path, RouteScript{.reply = Reply{200, "{}"}, .hold = Hold::BeforeHeaders});
    {
      // Let go and ended however the row ends.
      struct Held {
        vorla::localservices::LoopbackServer& server;
        std::thread thread;
        // The release must come before the join, or the join would wait for a request that is
        // still held. This also covers a failed ASSERT, which returns from the test while the
        // thread is running.
        ~Held() {
          server.release();
          thread.join();
        }
      } held{backend_.server(), std::thread([&] {
               // The scripted "{}" is no user record, so retrieveUserAndStore throws once the
               // reply is released; an exception leaving the thread would end the whole test
               // program.
               try {
                 door.call(client);
               } catch (const std::exception&) {
                 // Only whether the wait told it matters here.
               }
             })};
      ASSERT_TRUE(backend_.server().waitHeld(1));
      // The request being held does not prove that its watch is set. Waiting for a timer due
      // exactly 3 s from now does, and tells it from the refresh loop's timer.
      ASSERT_TRUE(clock_->awaitTimerDueAt(clock_->now() + 3s));
      // 2'999 ms is one short of the wait, so nothing may be told; the next millisecond completes
      // the 3'000.
      clock_->advanceBy(2'999ms);
      EXPECT_EQ(told.value(), 0);
      clock_->advanceBy(1ms);
      // The callback runs in the background after the clock moves, so the count is awaited here,
      // not just read.
      EXPECT_EQ(waitTold(1), 1);
    }
    clock_->advanceBy(3s);
    EXPECT_EQ(told.value(), 1) << "told once";
    // The next row begins with a call that must be answered at once, and the first and last rows
    // share a route.
    backend_.server().clearScript(door.method, door.path);
    backend_.server().rearm();
  }
}

TEST_F(BackendClientTest, NoLogLineHoldsATokenOrTheKey) {
  BackendClient client(config(store_));
  auto session = signIn(client);
  // A refresh adds its own request and a second session, so the log covers more than the sign-in.
  client.refreshCurrentSession();
  auto current = client.currentSessionOrNull();
  // An empty log would let the loop below pass without checking anything.
  ASSERT_FALSE(log().empty());
  for (const auto& line : log()) {
    for (const auto& secret : {session->accessToken, current->accessToken, backend_.publishableKey()}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace platform::backend_client_test

namespace platform::backend_client_test {
namespace {

TEST_F(BackendClientTest, RealtimeChannelsAreCarriedOnlyWhenAskedFor) {
  BackendClient without(config(store_));
  EXPECT_EQ(without.realtime(), nullptr);
}

TEST_F(BackendClientTest, RealtimeJoinsCarryTheSessionTokenAndEachRefreshReachesEveryJoinedChannel) {
  // The realtime server asks the same backend whether a token is good, so a join succeeds only
  // with one the backend accepts. It is declared before the client and so outlives it.
  LocalRealtime realtime({.publishableKey = backend_.publishableKey(),
                          .acceptsToken = [this](const std::string& token) { return backend_.acceptsAccessToken(token); }});
  auto settings = config(store_);
  // The channels live at an address of their own here, and the local server speaks plain ws, which
  // has to be allowed explicitly.
  settings.realtime = BackendRealtimeSettings{.origin = realtime.origin(), .allowPlainLoopback = true};
  BackendClient client(std::move(settings));
  client.awaitInitialized();
  // The sign-in precedes the subscriptions so that the joins have a session token to carry.
  auto session = signIn(client);
  ASSERT_NE(client.realtime(), nullptr);
  auto a = client.realtime()->channel("a");
  auto b = client.realtime()->channel("b");
  a->subscribe();
  b->subscribe();
  auto subscribed = [](const std::shared_ptr<RealtimeChannel>& channel) {
    auto scope = Scope::create();
    return scope
        .async([&] {
          return withTimeout(10s, [&] {
            // Waits for any status other than SUBSCRIBING, so a refused join shows up at once in
            // the assertions below and not as a timeout.
            return channel->status().waitUntil([](auto s) { return s != RealtimeChannelStatus::SUBSCRIBING; });
          });
        })
        .await();
  };
  ASSERT_EQ(subscribed(a), RealtimeChannelStatus::SUBSCRIBED);
  ASSERT_EQ(subscribed(b), RealtimeChannelStatus::SUBSCRIBED);
  auto join = realtime.awaitFrame([](const LocalRealtime::Frame& f) { return f.event() == "phx_join"; });
  ASSERT_TRUE(join);
  EXPECT_EQ(join->payloadAt("access_token"), session->accessToken);

  // A later expiry makes a different token.
  clock_->advanceBy(10s);
  auto refreshed = client.refreshCurrentSession();
  ASSERT_NE(refreshed->accessToken, session->accessToken);
  // On the wire a channel's topic is its name with "realtime:" in front, so channel "a" is
  // "realtime:a".
  for (const std::string topic : {"realtime:a", "realtime:b"}) {
    auto sent = realtime.awaitFrame([&](const LocalRealtime::Frame& f) {
      // Matching the refreshed token itself keeps a frame with an earlier token from passing for
      // the new one.
      return f.topic() == topic && f.event() == "access_token" && f.payloadAt("access_token") == refreshed->accessToken;
    });
    EXPECT_TRUE(sent) << topic;
  }
  client.close();
  // Read without waiting: the channel must already be unsubscribed when close() returns.
  EXPECT_EQ(a->status().value(), RealtimeChannelStatus::UNSUBSCRIBED);
}

}  // namespace
}  // namespace platform::backend_client_test
