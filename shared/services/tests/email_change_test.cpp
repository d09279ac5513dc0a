/*
 * Runs the confirmation of a new email address against a local backend with two kinds of client:
 * the main one, which holds the signed-in session, and short-lived ones that the service gets from
 * a factory to check the code. The fixture persists the main session in a file keychain and keeps
 * weak references to the verification clients. That lets a test compare the session before and
 * after a call, in memory and on disk, and see whether the clients were let go. A test that needs
 * a pending change signs in by mailed code and asks for the new address first.
 */
#include "shared/services/vorla_supabase_auth_service.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <mutex>

#include "platform/async/scope.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "testing/backend/local_backend.hpp"

namespace vorla::services::email_change_test {
namespace {

using namespace std::chrono_literals;
using localservices::Hold;
using localservices::Reply;
using localservices::RouteScript;

const char* kEmail = "ada@example.test";
const char* kNewEmail = "ada.new@example.test";

class EmailChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable string that ends in
    // exactly those characters.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-email-change-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // Kept as a member because storedSession() reads back, under the key "session", what the
    // session manager wrote through this same storage.
    storage_ = std::make_shared<lumar::KeychainSecureStorage>(
        "svc", lumar::SecureStoragePolicy::STANDARD, false, std::make_shared<platform::FileKeychain>(root_ / "kc"));
    auto store = std::make_shared<lumar::SecureSessionManager>(storage_, lumar::NoOpLegacySessionCleaner::shared(),
                                                               lumar::sessionJson, "session", [] { return true; });
    main_ = lumar::createSupabaseAuthClient({backend_.url(), backend_.publishableKey(), true, false}, store);
    // The cancellation test calls the service from a launched job, so the factory takes the mutex
    // before it touches the list.
    auth_ = std::make_unique<VorlaSupabaseAuthService>(main_, [this] {
      auto client = createEmailVerificationClient({backend_.url(), backend_.publishableKey()});
      std::lock_guard lock(mutex_);
      verificationClients_.push_back(client);
      return client;
    });
  }
  void TearDown() override {
    // The service goes before the client it was built on is closed, and the directory that holds
    // the keychain goes last.
    auth_.reset();
    main_->close();
    std::filesystem::remove_all(root_);
  }

  void signInAndAskForChange() {
    auth_->sendOTP(kEmail);
    // value() throws when no code was mailed, so a broken sign-in stops the test here and not at a
    // later comparison.
    auth_->verifyOTP(kEmail, backend_.latestCode(kEmail).value());
    auth_->changeEmail(kNewEmail);
  }
  std::string changeCode() { return backend_.latestCode(kNewEmail).value(); }
  std::string storedSession() { return storage_->retrieveString("session").value_or(""); }

  // Every verification client made so far has been closed and let go.
  void expectVerificationClientsGone() {
    std::lock_guard lock(mutex_);
    // Without this check the loop below would pass when the service had made no client at all.
    EXPECT_FALSE(verificationClients_.empty());
    for (const auto& client : verificationClients_) EXPECT_TRUE(client.expired());
  }

  localservices::LocalBackend backend_;
  std::filesystem::path root_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<platform::BackendClient> main_;
  std::unique_ptr<VorlaSupabaseAuthService> auth_;
  std::mutex mutex_;
  // Weak on purpose: a shared pointer here would keep the clients alive, and expired() could not
  // become true.
  std::vector<std::weak_ptr<platform::BackendClient>> verificationClients_;
};

TEST_F(EmailChangeTest, NobodySignedInIsAMissingValue) {
  try {
    auth_->verifyEmailChange(kNewEmail, "123456");
    ADD_FAILURE() << "no failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Required value was null.");
  }
}

TEST_F(EmailChangeTest, AWrongCodeFailsAsTheDelegateAndLeavesTheSession) {
  signInAndAskForChange();
  const auto session = main_->currentSessionOrNull();
  const auto stored = storedSession();
  // Picks a code that cannot match by chance: "000000" normally, or "111111" if the mailed code
  // happens to be "000000".
  const auto wrong = changeCode() == "000000" ? "111111" : "000000";
  try {
    auth_->verifyEmailChange(kNewEmail, wrong);
    ADD_FAILURE() << "a wrong code was accepted";
  } catch (const lumar::SupabaseAuthRequestException& e) {
    EXPECT_STREQ(e.what(), "Authentication request failed.");
    EXPECT_EQ(e.code(), "otp_expired");
  }
  // The failed check must leave both copies alone, the session in memory and the text in the
  // keychain.
  EXPECT_EQ(main_->currentSessionOrNull(), session);
  EXPECT_EQ(storedSession(), stored);
  expectVerificationClientsGone();
}

TEST_F(EmailChangeTest, ARightCodeWhileTheBackendKeepsTheOldAddressIsIncomplete) {
  signInAndAskForChange();
  // Set after the change was requested, so the code is a real one and only the address reported
  // afterwards is the old one.
  backend_.setEmailChangeKeepsOldAddress(true);
  const auto session = main_->currentSessionOrNull();
  try {
    auth_->verifyEmailChange(kNewEmail, changeCode());
    ADD_FAILURE() << "no failure";
  } catch (const std::logic_error& e) {
    // std::invalid_argument is a std::logic_error too, so the catch alone would also take the
    // "Required value was null." failure; the message tells them apart.
    EXPECT_STREQ(e.what(), "Email confirmation is incomplete");
  }
  // Only the backend's answer about the user was stored; the session is the same one.
  EXPECT_EQ(main_->currentSessionOrNull()->accessToken, session->accessToken);
  EXPECT_EQ(main_->currentUserOrNull()->email, kEmail);
  expectVerificationClientsGone();
}

TEST_F(EmailChangeTest, TheNewAddressInAnotherCaseCompletesTheChange) {
  signInAndAskForChange();
  // The scripted user below has to carry the id of the account that is signed in.
  const auto accountId = main_->currentUserOrNull()->id;
  const auto token = main_->currentAccessTokenOrNull();
  // The backend reports the address in its own letter case.
  backend_.server().script(
      "GET", "/auth/v1/user",
      {Reply{200, platform::OrderedJson{{"id", accountId}, {"aud", "authenticated"}, {"email", "Ada.New@Example.TEST"}}
                      .dump()}});
  // The address asked for is all lower case and the reported one is not, so this succeeds only if
  // the two are compared without regard to case. The main client then keeps the backend's
  // spelling.
  auth_->verifyEmailChange(kNewEmail, changeCode());
  EXPECT_EQ(main_->currentUserOrNull()->email, "Ada.New@Example.TEST");
  // The check's session stayed in the verification client.
  EXPECT_EQ(main_->currentAccessTokenOrNull(), token);
  // The stored session has to combine the old access token with the new user, just as the one in
  // memory does.
  auto stored = platform::OrderedJson::parse(storedSession());
  EXPECT_EQ(stored["access_token"], *token);
  EXPECT_EQ(stored["user"]["email"], "Ada.New@Example.TEST");
  expectVerificationClientsGone();
}

TEST_F(EmailChangeTest, CancellingDuringTheCheckStillClosesTheVerificationClient) {
  signInAndAskForChange();
  const auto stored = storedSession();
  // The reply is held before its headers, so the job is still waiting on the network when it is
  // cancelled and the 403 plays no part in the result.
  backend_.server().script("POST", "/auth/v1/verify", RouteScript{Reply{403, "{}"}, Hold::BeforeHeaders});
  auto scope = platform::Scope::create();
  auto job = scope.launch([&] { auth_->verifyEmailChange(kNewEmail, "123456"); });
  // Cancelling before the request has arrived could end the job before a verification client was
  // in use.
  ASSERT_TRUE(backend_.server().waitHeld(1));
  job->cancel("The user left");
  // The reply is still held here, so a cancel that did not interrupt the call would hang; the
  // limit turns that into a failure.
  platform::withTimeout(10s, [&] { job->join(); });
  EXPECT_TRUE(job->isCancelled());
  // Checked before the release, which shows that letting the client go does not depend on the
  // server's answer.
  expectVerificationClientsGone();
  backend_.server().release();
  EXPECT_EQ(storedSession(), stored);
  scope.job()->cancelAndJoin();
}

}  // namespace
}  // namespace vorla::services::email_change_test
