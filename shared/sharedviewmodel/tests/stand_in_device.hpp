#pragma once
// One account's device on the local stand-ins for the end-to-end tests of the view models: its
// keychain in a folder of its own, signed in through the real auth repository by a mailed code,
// its procedure client and its family repository (no recipient lists, no device identity).

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/async/scope.hpp"
#include "platform/http/http_client.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/lumar/auth/secure_session_manager.hpp"
#include "shared/lumar/auth/supabase_auth_service.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "testing/backend/local_backend.hpp"

namespace vorla::sharedviewmodel::testing_support {

inline std::shared_ptr<encryption::LibsodiumCryptoBox> crypto() {
  auto box = std::make_shared<encryption::LibsodiumCryptoBox>();
  box->initialize();
  return box;
}

// One member's device: its keychain, signed in by a mailed code, and its family repository.
struct StandInDevice {
  StandInDevice(localservices::LocalBackend& backend, const std::filesystem::path& folder, const std::string& email) {
    storage = std::make_shared<lumar::KeychainSecureStorage>("vorla.family", lumar::SecureStoragePolicy::STANDARD, false,
                                                             std::make_shared<platform::FileKeychain>(folder));
    auto sessions = std::make_shared<lumar::SecureSessionManager>(storage, lumar::NoOpLegacySessionCleaner::shared(),
                                                                  lumar::sessionJson, "session", [] { return true; });
    client = lumar::createSupabaseAuthClient(lumar::SupabaseAuthConfig{backend.url(), backend.publishableKey(), true, false},
                                             sessions, http);
    auth = std::make_shared<account::AuthRepo>(account::AuthRepo::Collaborators{
        .authService = std::make_shared<lumar::SupabaseAuthService>(client, true),
        .scope = scope,
        .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
        .isAccountDeletionPending = [] { return false; },
        .onSessionLoss = [] {},
        .storedSessionAccountId = [] { return std::optional<std::string>(); },
        // No `reviewSignIn`: no reviewer signs in here.
    });
    auth->initialize();
    if (auth->sendOTP(email).isFailure()) throw std::runtime_error("the sign-in code was not sent");
    accountId = auth->verifyOTP(email, backend.latestCode(email).value()).getOrThrow().id;
    rpc = std::make_shared<services::AccountRpc>(std::make_shared<services::SupabaseAppRpc>(
        [http = http] { return http; }, client, backend.url(), backend.publishableKey()));
    family = std::make_shared<family::FamilyRepo>(family::FamilyRepo::Collaborators{
        .backend = std::make_shared<family::SupabaseFamilySetupBackend>(rpc),
        // No `lists` nor `devices`: no member operations on this device.
        .crypto = crypto(),
        .storage = storage,
        // No `accessStates`: the account's access is not followed here.
        .scope = scope});
  }
  ~StandInDevice() {
    family.reset();
    scope.cancel();
    scope.join();
  }

  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<platform::HttpClient> http =
      std::make_shared<platform::HttpClient>(platform::HttpClientConfig{.requestTimeout = std::chrono::seconds(20)});
  std::shared_ptr<lumar::ISecureStorage> storage;
  std::shared_ptr<platform::BackendClient> client;
  std::shared_ptr<account::AuthRepo> auth;
  std::string accountId;
  std::shared_ptr<services::IAccountRpc> rpc;
  std::shared_ptr<family::FamilyRepo> family;
};

}  // namespace vorla::sharedviewmodel::testing_support
