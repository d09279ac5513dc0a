// The account's deletion and clean-up wired as the application wires them, against the local
// stand-in of the backend: a real sign-in, the real deletion transport and the keychain.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <variant>

#include "platform/async/scope.hpp"
#include "platform/http/http_client.hpp"
#include "platform/json/json.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/account/access/account_deletion_repo.hpp"
#include "shared/account/access/account_discards.hpp"
#include "shared/account/tests/access_test_support.hpp"
#include "shared/lumar/auth/secure_session_manager.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "testing/backend/account_functions.hpp"
#include "testing/backend/local_backend.hpp"

namespace vorla::account::account_deletion_backend_test {
namespace {

const char* kEmail = "ada@example.test";
using model::AccountAccessState;
using model::account_access::Revoked;
using model::account_access::SpaceReady;
using testing_support::CallLog;

// Launches share the backend, the HTTP client, the log and the keychain directory, but each builds
// its own repositories. Calling `launch()` again therefore acts like a restart that finds what an
// earlier launch stored. Earlier launches stay alive until TearDown.
class AccountDeletionBackendTest : public ::testing::Test {
 protected:
  // One launch of the application: its keychain view, session store, auth repository, clean-up
  // and deletion.
  struct Launch {
    std::shared_ptr<lumar::ISecureStorage> storage;
    std::shared_ptr<PendingAccountDeletionStore> pending;
    std::shared_ptr<platform::BackendClient> client;
    // Handed to the auth repository for its tasks. The destructor cancels it and waits for them.
    platform::Scope scope = platform::Scope::create();
    std::shared_ptr<AuthRepo> auth;
    std::shared_ptr<AccountAccessRepo> access = std::make_shared<AccountAccessRepo>();
    std::shared_ptr<AccountLifecycleRepo> lifecycle;
    std::shared_ptr<AccountDeletionRepo> deletion;

    // Lets go of the users before what they use: the deletion holds the lifecycle and the auth
    // repository, and the lifecycle holds the auth repository. The scope is then cancelled and
    // joined while the Launch still exists, since the session-loss callback refers to it.
    ~Launch() {
      deletion.reset();
      lifecycle.reset();
      auth.reset();
      scope.job()->cancelAndJoin();
    }
  };

  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string that ends with
    // them. Each test gets a directory, and with it a keychain, of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-deletion-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // Registered for both reasons. The lifecycle wired in `launch()` discards with SIGNED_OUT,
    // which produces the "forget:" entries the tests expect.
    discards_.registerOwner({AccountDiscard::SIGNED_OUT, AccountDiscard::DEAD},
                            [this](const std::string& id) { log_->add("forget:" + id); });
  }
  void TearDown() override {
    // The launches go first, as their keychains work inside the directory that is removed next.
    launches_.clear();
    std::filesystem::remove_all(root_);
  }

  Launch& launch() {
    // The vector holds pointers, so a later launch that makes it grow does not move this one. Both
    // the returned reference and the `&l` captured below depend on that.
    auto& l = *launches_.emplace_back(std::make_unique<Launch>());
    // Each launch opens a new keychain object over the same directory. The stored session and the
    // pending deletion pass from one launch to the next through these files alone.
    l.storage = std::make_shared<lumar::KeychainSecureStorage>(
        "svc", lumar::SecureStoragePolicy::STANDARD, false, std::make_shared<platform::FileKeychain>(root_ / "keychain"));
    l.pending = std::make_shared<PendingAccountDeletionStore>(l.storage);
    // The predicate looks at the store on each call, so it turns false as soon as a deletion
    // record is written and true again once the record is cleared.
    auto sessions = std::make_shared<lumar::SecureSessionManager>(
        l.storage, lumar::NoOpLegacySessionCleaner::shared(), lumar::sessionJson, "session",
        [pending = l.pending] { return !pending->exists(); });
    l.client = lumar::createSupabaseAuthClient(
        lumar::SupabaseAuthConfig{backend_.url(), backend_.publishableKey(), true, false}, sessions);
    // While a deletion is pending no token is handed out, and a lost session clears locally.
    l.auth = std::make_shared<AuthRepo>(AuthRepo::Collaborators{
        .authService = std::make_shared<lumar::SupabaseAuthService>(l.client, true),
        .scope = l.scope,
        .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
        .isAccountDeletionPending = [pending = l.pending] { return pending->exists(); },
        .onSessionLoss = [&l] { l.lifecycle->handleSessionLoss(); },
        .storedSessionAccountId = [] { return std::optional<std::string>(); },
        // No `reviewSignIn`: no reviewer signs in here.
    });
    // The callbacks only log, apart from the discard, which reaches the log through the registered
    // owner. `removeFromOwnList` and `revokePushToken` log as well, so their absence from the
    // expected lists shows that deletion and session loss do not call them.
    l.lifecycle = std::make_shared<AccountLifecycleRepo>(AccountLifecycleRepo::Collaborators{
        .authRepo = l.auth,
        .access = l.access,
        .storeManager = stores_,
        .errorReporting = reporting_,
        .beforeStoreChange = [this] { log_->add("beforeStoreChange"); },
        .forgetPinMaterial = [this](const std::string& id) { discards_.discard(id, AccountDiscard::SIGNED_OUT); },
        .removeFromOwnList = [this](const std::string& id) { log_->add("removeFromOwnList:" + id); },
        .revokePushToken = [this] { log_->add("revokePushToken"); },
        .toasts = toasts_});
    auto http = http_;
    auto rpc = std::make_shared<services::SupabaseAppRpc>([http] { return http; }, l.client, backend_.url(),
                                                          backend_.publishableKey());
    l.deletion = std::make_shared<AccountDeletionRepo>(
        std::make_shared<HttpAccountDeletionService>([http] { return http; }, rpc, backend_.url(),
                                                     backend_.publishableKey()),
        l.pending, l.auth, l.lifecycle);
    // Runs last because the auth repository and the lifecycle need each other. The lifecycle takes
    // the repository when it is built, while the repository's session-loss callback looks up
    // `l.lifecycle` when it is called. Initialising earlier could report a lost session while that
    // pointer is still null.
    l.auth->initialize();
    return l;
  }

  AuthUser signIn(Launch& l) {
    // The code has to be requested before `latestCode` can read it from the backend. EXPECT is
    // used because ASSERT returns without a value and does not compile in a function that returns
    // one.
    EXPECT_TRUE(l.auth->sendOTP(kEmail).isSuccess());
    auto user = l.auth->verifyOTP(kEmail, backend_.latestCode(kEmail).value()).getOrThrow();
    // The repository publishes the signed-in state from its session observer, a task of its
    // own: the clean-up reads the account from that state, so wait until it is there.
    platform::withTimeout(std::chrono::seconds(10), [&] {
      l.auth->state().waitUntil(
          [](const AuthState& state) { return std::holds_alternative<auth_state::Authenticated>(state); });
    });
    // Leaves the initial access state, so that a later Revoked can only come from the clean-up.
    l.access->transition(SpaceReady{user.id, "device-key", "personal"});
    return user;
  }

  // The request id of every deletion request the backend received.
  std::vector<std::string> sentRequestIds() {
    std::vector<std::string> ids;
    for (const auto& request : backend_.server().requests("/functions/v1/account-delete")) {
      ids.push_back(platform::Json::parse(request.body).at("p_request_id").get<std::string>());
    }
    return ids;
  }

  // One request to the backend with the publishable key, and a bearer token when given.
  platform::HttpResponse send(const std::string& method, const std::string& path, const std::string& body,
                              const std::optional<std::string>& token) {
    // Goes straight to the backend, past the launch's repositories and their stored session, so a
    // test can present a token that the application itself has already dropped.
    platform::HttpRequest request{.method = method, .url = backend_.url() + path};
    request.headers.emplace_back("apikey", backend_.publishableKey());
    if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
    if (!body.empty()) {
      request.headers.emplace_back("Content-Type", "application/json");
      request.body = body;
    }
    return http_->execute(std::move(request));
  }

  // Declared before `functions_`, which is built on it and so must be destroyed first.
  localservices::LocalBackend backend_;
  localservices::LocalAccountFunctions functions_{backend_};
  std::shared_ptr<platform::HttpClient> http_ = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{});
  std::filesystem::path root_;
  // Has to stand above `stores_`, whose initialiser reads it. The callbacks and the stores write
  // into this one log, which makes the order between them visible.
  std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
  std::shared_ptr<testing_support::ScriptedStores> stores_ = std::make_shared<testing_support::ScriptedStores>(log_);
  std::shared_ptr<testing_support::RecordingErrorReporting> reporting_ =
      std::make_shared<testing_support::RecordingErrorReporting>();
  model::ToastManager toasts_;
  AccountDiscards discards_;
  std::vector<std::unique_ptr<Launch>> launches_;
};

TEST_F(AccountDeletionBackendTest, ASignedInUserDeletesTheAccount) {
  auto& app = launch();
  const auto user = signIn(app);
  // Drops whatever the sign-in logged, so the list below holds the entries of the deletion alone.
  log_->clear();

  app.deletion->deleteWithCurrentSession();

  const auto ids = sentRequestIds();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(functions_.deletedAccount(ids[0]), user.id);
  // The order matters: the hook before the store change comes first, then the account's material
  // is forgotten under its id, then the space cache is cleared.
  EXPECT_EQ(log_->calls(), (std::vector<std::string>{"beforeStoreChange", "forget:" + user.id, "clearSpaceCache"}));
  EXPECT_EQ(*app.access->state().value(), AccountAccessState(Revoked{}));
  EXPECT_EQ(app.auth->state().value(), AuthState(auth_state::Unauthenticated{}));
  EXPECT_FALSE(app.pending->exists());
  EXPECT_FALSE(app.deletion->hasPendingDeletion().value());
  EXPECT_TRUE(reporting_->captured().empty());

  // Nothing of the session is left for the next launch.
  auto& next = launch();
  EXPECT_EQ(next.auth->state().value(), AuthState(auth_state::Unauthenticated{}));
}

// The deleted account is gone on the backend: every session of it is refused, and the next
// sign-in with its address is a new account that sees nothing of the old one.
TEST_F(AccountDeletionBackendTest, ADeletedAccountIsGoneAndItsAddressSignsUpAnew) {
  auto& app = launch();
  const auto user = signIn(app);
  // Gives the old account a name, so the null name read at the end shows that nothing was carried
  // over.
  functions_.setStoredName(user.id, "Ada");
  // Taken before the deletion, because a signed-out repository has no token left to try against
  // the backend.
  const auto token = app.auth->getCurrentToken();
  ASSERT_TRUE(token);
  // The account is signed in on another device too.
  const auto other = backend_.issueSession(kEmail);

  app.deletion->deleteWithCurrentSession();
  // Read before the table below, which sends one more request to the deletion endpoint by hand.
  const auto ids = sentRequestIds();
  ASSERT_EQ(ids.size(), 1u);
  const std::string profileOfOld = platform::Json{{"expected_account_id", user.id}}.dump();
  const std::string sameRequest = platform::Json{{"p_request_id", ids[0]}}.dump();

  struct Row {
    const char* what;
    std::string method, path, body;
    std::optional<std::string> token;
    long status;
  };
  // Four rows present an access token of the deleted account and get 401. The refresh row carries
  // its token in the body, without a bearer token, and gets 400.
  const std::vector<Row> refused{
      {"the user, with the deleting session", "GET", "/auth/v1/user", "", *token, 401},
      {"the user, with the other device's session", "GET", "/auth/v1/user", "",
       other.at("access_token").get<std::string>(), 401},
      {"the profile", "POST", "/rest/v1/rpc/account_profile_get", profileOfOld, *token, 401},
      {"the same deletion again", "POST", "/functions/v1/account-delete", sameRequest, *token, 401},
      {"a refresh of the other device's session", "POST", "/auth/v1/token?grant_type=refresh_token",
       platform::Json{{"refresh_token", other.at("refresh_token")}}.dump(), std::nullopt, 400},
  };
  for (const auto& row : refused) {
    EXPECT_EQ(send(row.method, row.path, row.body, row.token).status, row.status) << row.what;
  }
  // The deletion stays the completed one for its request id.
  const auto status = send("POST", "/rest/v1/rpc/account_deletion_status", sameRequest, std::nullopt);
  // The query carries no bearer token: the request id alone is enough. That lets a client learn
  // the outcome after the deletion has ended its session.
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(platform::Json::parse(status.body).at("completed"), true);
  EXPECT_EQ(functions_.deletedAccount(ids[0]), user.id);

  auto& next = launch();
  const auto again = signIn(next);
  // The same address leads to a new id, and the backend's lookup by address now gives that one.
  EXPECT_NE(again.id, user.id);
  EXPECT_EQ(backend_.userId(kEmail), again.id);
  const auto fresh = next.auth->getCurrentToken();
  ASSERT_TRUE(fresh);
  const auto profile = send("POST", "/rest/v1/rpc/account_profile_get",
                            platform::Json{{"expected_account_id", again.id}}.dump(), *fresh);
  EXPECT_EQ(profile.status, 200);
  EXPECT_EQ(platform::Json::parse(profile.body).at("preferred_name"), nullptr);
}

TEST_F(AccountDeletionBackendTest, AnUnfinishedDeletionIsFinishedByTheNextLaunchWithTheSameRequest) {
  functions_.setDeletionCompletes(false);
  // The lambda keeps `app` out of the later steps and hands on only the user. The launch itself
  // stays in `launches_`, still holding its unfinished deletion.
  const auto user = [&] {
    auto& app = launch();
    const auto signedIn = signIn(app);
    EXPECT_THROW(app.deletion->deleteWithCurrentSession(), platform::IllegalStateError);
    EXPECT_TRUE(app.pending->exists());
    EXPECT_TRUE(app.deletion->hasPendingDeletion().value());
    // The session has not ended, but the pending record makes the auth repository withhold its
    // token. A retry therefore depends on the token kept in the record.
    EXPECT_EQ(app.auth->getCurrentToken(), std::nullopt);
    return signedIn;
  }();

  // A new launch keeps the session hidden while the deletion is pending.
  auto& second = launch();
  EXPECT_EQ(second.auth->state().value(), AuthState(auth_state::Unauthenticated{}));
  // The record is in the keychain, yet the flag is false: a new repository does not raise it until
  // a deletion is started or resumed.
  EXPECT_FALSE(second.deletion->hasPendingDeletion().value());
  EXPECT_THROW(second.deletion->resumePendingDeletion(), platform::IllegalStateError);

  functions_.setDeletionCompletes(true);
  auto& third = launch();
  log_->clear();
  EXPECT_TRUE(third.deletion->resumePendingDeletion());

  const auto ids = sentRequestIds();
  // One request from each launch: the first attempt, the failed resume and the successful one. All
  // carry the id stored by the first, so the backend sees one deletion repeated, not three.
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[1], ids[0]);
  EXPECT_EQ(ids[2], ids[0]);
  EXPECT_EQ(functions_.deletedAccount(ids[0]), user.id);
  EXPECT_FALSE(third.pending->exists());
  EXPECT_FALSE(third.deletion->hasPendingDeletion().value());
  // Nobody is signed in on this launch, so no account is named for its material to be forgotten.
  EXPECT_EQ(log_->calls(), (std::vector<std::string>{"beforeStoreChange", "clearSpaceCache"}));
  // This launch never reached SpaceReady, so Revoked shows that the clean-up also runs when nobody
  // is signed in.
  EXPECT_EQ(*third.access->state().value(), AccountAccessState(Revoked{}));
}

TEST_F(AccountDeletionBackendTest, ALostSessionClearsTheAccountLocally) {
  auto& app = launch();
  const auto user = signIn(app);
  log_->clear();
  const auto token = app.auth->getCurrentToken();
  ASSERT_TRUE(token);
  // Rejecting the token in use counts as losing the session, which leads through `onSessionLoss`
  // to the lifecycle. The clean-up leaves the same log as a completed deletion, though no deletion
  // was requested.
  EXPECT_TRUE(app.auth->rejectSession(*token).getOrThrow());
  EXPECT_EQ(log_->calls(), (std::vector<std::string>{"beforeStoreChange", "forget:" + user.id, "clearSpaceCache"}));
  EXPECT_EQ(*app.access->state().value(), AccountAccessState(Revoked{}));
}

}  // namespace
}  // namespace vorla::account::account_deletion_backend_test
