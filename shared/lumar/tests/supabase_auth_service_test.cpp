#include "shared/lumar/auth/supabase_auth_service.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include "platform/async/flow.hpp"
#include "platform/core/values.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "testing/backend/local_backend.hpp"

namespace lumar::supabase_auth_service_test {
namespace {

using namespace std::chrono_literals;
using vorla::localservices::LocalBackend;

const char* kEmail = "ada@example.test";

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class SupabaseAuthServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-auth-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    storage_ = std::make_shared<KeychainSecureStorage>(
        "svc", SecureStoragePolicy::STANDARD, false, std::make_shared<platform::FileKeychain>(root_ / "keychain"));
    store_ = std::make_shared<SecureSessionManager>(storage_, NoOpLegacySessionCleaner::shared(), sessionJson, "session",
                                                    [] { return true; });
  }
  void TearDown() override {
    clients_.clear();
    std::filesystem::remove_all(root_);
  }

  SupabaseAuthConfig config(const std::string& url) const {
    return SupabaseAuthConfig{url, backend_.publishableKey(), true, false};
  }

  std::shared_ptr<SupabaseAuthService> service(std::optional<std::string> url = std::nullopt) {
    auto client = createSupabaseAuthClient(config(url.value_or(backend_.url())), store_);
    clients_.push_back(client);
    return std::make_shared<SupabaseAuthService>(client, true);
  }

  platform::BackendSession expiredSession(const std::string& email) {
    auto session = platform::decodeBackendSession(backend_.issueSession(email));
    session.expiresAt = nowSeconds() - 10;
    return session;
  }

  SupabaseAuthUser signIn(SupabaseAuthService& auth) {
    auth.sendOTP(kEmail);
    return auth.verifyOTP(kEmail, backend_.latestCode(kEmail).value());
  }

  template <class F>
  void expectSessionFailure(F call, SupabaseSessionFailure failure, const std::string& message) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const SupabaseSessionException& e) {
      EXPECT_EQ(e.failure(), failure);
      EXPECT_EQ(std::string(e.what()), message);
    }
  }

  LocalBackend backend_;
  std::filesystem::path root_;
  std::shared_ptr<ISecureStorage> storage_;
  std::shared_ptr<SecureSessionManager> store_;
  std::vector<std::shared_ptr<platform::BackendClient>> clients_;
};

TEST_F(SupabaseAuthServiceTest, AMailedCodeSignsInAndANewClientRestoresIt) {
  auto auth = service();
  EXPECT_EQ(auth->restoreSession(), std::nullopt);
  EXPECT_EQ(platform::first(auth->observeSession()), SupabaseSessionState(supabase_session_state::Unauthenticated{}));
  EXPECT_EQ(auth->getAccessToken(), std::nullopt);

  auto user = signIn(*auth);
  EXPECT_EQ(user, (SupabaseAuthUser{backend_.userId(kEmail).value(), kEmail}));
  EXPECT_TRUE(storage_->exists("session"));
  EXPECT_EQ(platform::first(auth->observeSession()), SupabaseSessionState(supabase_session_state::Authenticated{user}));
  EXPECT_EQ(platform::toText(SupabaseSessionState(supabase_session_state::Authenticated{user})),
            "Authenticated(user=SupabaseAuthUser(id=" + user.id + ", email=" + kEmail + "))");

  auto again = service();
  EXPECT_EQ(again->restoreSession(), user);

  // The token is read locally.
  backend_.server().clearLog();
  EXPECT_TRUE(again->getAccessToken());
  EXPECT_TRUE(backend_.server().requests().empty());
}

TEST_F(SupabaseAuthServiceTest, AWrongCodeCarriesTheBackendsCode) {
  auto auth = service();
  auth->sendOTP(kEmail);
  const auto wrong = backend_.latestCode(kEmail) == "000000" ? "111111" : "000000";
  try {
    auth->verifyOTP(kEmail, wrong);
    ADD_FAILURE() << "a wrong code signed in";
  } catch (const SupabaseAuthRequestException& e) {
    EXPECT_STREQ(e.what(), "Authentication request failed.");
    EXPECT_EQ(e.code(), "otp_expired");
    EXPECT_TRUE(e.cause());
  }
  EXPECT_FALSE(storage_->exists("session"));
}

TEST_F(SupabaseAuthServiceTest, FailedRefreshesAreServiceOrNetworkFailures) {
  store_->saveSession(expiredSession(kEmail));
  backend_.server().script("POST", "/auth/v1/token", {vorla::localservices::Reply{500, "{}"}});
  auto auth = service();
  expectSessionFailure([&] { auth->restoreSession(); }, SupabaseSessionFailure::SERVICE,
                       "Authentication session failed: service");
  EXPECT_EQ(platform::first(auth->observeSession()),
            SupabaseSessionState(supabase_session_state::Error{SupabaseSessionFailure::SERVICE}));
  // A server failure keeps the stored session.
  EXPECT_TRUE(storage_->exists("session"));

  std::string closedUrl;
  {
    LocalBackend gone;
    closedUrl = gone.url();
  }
  auto offline = service(closedUrl);
  expectSessionFailure([&] { offline->restoreSession(); }, SupabaseSessionFailure::NETWORK,
                       "Authentication session failed: network");
  EXPECT_EQ(platform::toText(platform::first(offline->observeSession())), "Error(failure=NETWORK)");
}

TEST_F(SupabaseAuthServiceTest, AUserWithoutAnAddressIsAnInvalidResponse) {
  auto session = platform::decodeBackendSession(backend_.issueSession(kEmail));
  session.user->email = "";
  session.user->record["email"] = "";
  store_->saveSession(session);
  auto auth = service();
  expectSessionFailure([&] { auth->restoreSession(); }, SupabaseSessionFailure::INVALID_RESPONSE,
                       "Authentication session failed: invalid_response");
  EXPECT_EQ(platform::first(auth->observeSession()),
            SupabaseSessionState(supabase_session_state::Error{SupabaseSessionFailure::INVALID_RESPONSE}));
  EXPECT_EQ(toAuthUser(platform::BackendUser{" ", "a", kEmail, {}}), std::nullopt);
}

TEST_F(SupabaseAuthServiceTest, SignOutOfOthersKeepsThisSessionAndSignOutEndsIt) {
  auto auth = service();
  signIn(*auth);
  auto token = auth->getAccessToken().value();
  auth->signOutOtherSessions();
  EXPECT_EQ(auth->getAccessToken(), token);
  EXPECT_TRUE(backend_.acceptsAccessToken(token));
  EXPECT_TRUE(storage_->exists("session"));

  auth->signOut();
  EXPECT_EQ(auth->getAccessToken(), std::nullopt);
  EXPECT_FALSE(backend_.acceptsAccessToken(token));
  EXPECT_FALSE(storage_->exists("session"));
  EXPECT_EQ(service()->restoreSession(), std::nullopt);

  signIn(*auth);
  auth->clearSession();
  EXPECT_FALSE(storage_->exists("session"));
  EXPECT_EQ(platform::first(auth->observeSession()), SupabaseSessionState(supabase_session_state::Unauthenticated{}));
}

TEST_F(SupabaseAuthServiceTest, AnEmailChangeIsConfirmedWithTheMailedCode) {
  auto auth = service();
  signIn(*auth);
  auth->changeEmail("new@example.test");
  auth->resendEmailChange("new@example.test");
  EXPECT_EQ(backend_.mailbox("new@example.test").size(), 2u);
  EXPECT_THROW(auth->verifyEmailChange("new@example.test", "x"), SupabaseAuthRequestException);
  auth->verifyEmailChange("new@example.test", backend_.latestCode("new@example.test").value());
  EXPECT_EQ(auth->restoreSession()->email, "new@example.test");
}

TEST_F(SupabaseAuthServiceTest, TheModuleBindsTheStoreClientAndService) {
  auto container = platform::Container::create({supabaseAuthModule(
      config(backend_.url()), storage_, NoOpLegacySessionCleaner::shared(), [] { return true; })});
  auto auth = container->get<ISupabaseAuthService>();
  EXPECT_EQ(auth->restoreSession(), std::nullopt);
  auth->sendOTP(kEmail);
  auth->verifyOTP(kEmail, backend_.latestCode(kEmail).value());
  EXPECT_TRUE(storage_->exists("session"));
  EXPECT_NE(dynamic_cast<SecureSessionManager*>(container->get<platform::SessionStore>().get()), nullptr);
  container->close();
}

}  // namespace
}  // namespace lumar::supabase_auth_service_test
