// The auth repository against the local stand-in of the backend: a real mailed code and a
// real stored session.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "platform/keychain/file_keychain.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/lumar/auth/secure_session_manager.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "testing/backend/local_backend.hpp"

namespace vorla::account::auth_repo_backend_test {
namespace {

const char* kEmail = "ada@example.test";

class AuthRepoBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-authrepo-XXXXXX").string();
    // mkdtemp writes the unique suffix over the XXXXXX in place, so it needs the string's mutable
    // buffer and not a constant.
    root_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override {
    // The order matters: repositories go first, then their scopes are cancelled and joined so that
    // no job still runs, and only then are the clients dropped and the keychain directory removed.
    repos_.clear();
    for (auto& scope : scopes_) scope.job()->cancelAndJoin();
    clients_.clear();
    std::filesystem::remove_all(root_);
  }

  // One launch of the app: a new keychain view, session store, client and repository.
  AuthRepo& launch() {
    // The same directory under root_ backs the keychain of every launch. It is how a later launch
    // finds the session an earlier one stored, since nothing else on the device side is shared.
    auto storage = std::make_shared<lumar::KeychainSecureStorage>(
        "svc", lumar::SecureStoragePolicy::STANDARD, false, std::make_shared<platform::FileKeychain>(root_ / "keychain"));
    auto store = std::make_shared<lumar::SecureSessionManager>(storage, lumar::NoOpLegacySessionCleaner::shared(),
                                                               lumar::sessionJson, "session", [] { return true; });
    auto client = lumar::createSupabaseAuthClient(
        lumar::SupabaseAuthConfig{backend_.url(), backend_.publishableKey(), true, false}, store);
    clients_.push_back(client);
    auto service = std::make_shared<lumar::SupabaseAuthService>(client, true);
    scopes_.push_back(platform::Scope::create());
    repos_.push_back(std::make_unique<AuthRepo>(AuthRepo::Collaborators{
        .authService = service,
        .scope = scopes_.back(),
        .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
        .isAccountDeletionPending = [] { return false; },
        .onSessionLoss = [] {},
        .storedSessionAccountId = [] { return std::optional<std::string>(); },
        // No `reviewSignIn`: no reviewer signs in here.
    }));
    // The reference stays valid when a later launch grows the vector, because only the owning
    // pointers move.
    return *repos_.back();
  }

  localservices::LocalBackend backend_;
  std::filesystem::path root_;
  std::vector<platform::Scope> scopes_;
  std::vector<std::shared_ptr<platform::BackendClient>> clients_;
  std::vector<std::unique_ptr<AuthRepo>> repos_;
};

TEST_F(AuthRepoBackendTest, AMailedCodeSignsInAndARestartRestoresTheSession) {
  auto& first = launch();
  first.initialize();
  EXPECT_EQ(first.state().value(), AuthState(auth_state::Unauthenticated{}));
  ASSERT_TRUE(first.sendOTP(" Ada@Example.test ").isSuccess());
  // The wrong attempt comes first on purpose: the mailed code must still work after one failed
  // try.
  auto wrong = first.verifyOTP(kEmail, "000000");
  EXPECT_EQ(platform::messageOf(wrong.exceptionOrNull()),
            "That code is invalid or has expired. Request a new code and try again.");
  auto user = first.verifyOTP(kEmail, backend_.latestCode(kEmail).value());
  ASSERT_TRUE(user.isSuccess());
  EXPECT_EQ(user.getOrThrow().id, backend_.userId(kEmail).value());
  EXPECT_TRUE(first.getCurrentToken().has_value());

  // The first launch is still alive here, so the second must get the session from the keychain and
  // not from an object handed over.
  auto& second = launch();
  second.initialize();
  EXPECT_EQ(second.state().value(), AuthState(auth_state::Authenticated{user.getOrThrow()}));
  EXPECT_EQ(second.heldAccount(), user.getOrThrow().id);
}

}  // namespace
}  // namespace vorla::account::auth_repo_backend_test
