#pragma once
// The app's objects below the repositories for an account signed in on the stand-ins of
// host_fixture.hpp: the keychain in the stand-ins' keychain folder, the backend client (with
// realtime channels on the stand-ins' websocket), the auth repository over the local backend,
// the procedure client, the recipient-list repository and the account setup. A client made
// again over the same folder is the same device after a restart.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/scope.hpp"
#include "platform/backend/backend_client.hpp"
#include "platform/http/http_client.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/family/lists/recipient_clearing.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/lumar/auth/secure_session_manager.hpp"
#include "shared/lumar/auth/supabase_auth_service.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/network/json_codec.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/family/host_fixture.hpp"

namespace vorla::localservices {

inline std::shared_ptr<encryption::LibsodiumCryptoBox> initializedCrypto() {
  auto crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  crypto->initialize();
  return crypto;
}

// The stand-ins' account, or another one signed in over the same keychain.
class HostClient {
 public:
  explicit HostClient(HostStandIns& standIns)
      : storage(std::make_shared<lumar::KeychainSecureStorage>(
            "vorla.family-host", lumar::SecureStoragePolicy::STANDARD, false,
            std::make_shared<platform::FileKeychain>(standIns.keychainFolder()))),
        http(std::make_shared<platform::HttpClient>(platform::HttpClientConfig{.requestTimeout = std::chrono::seconds(30)})) {
    auto sessions = std::make_shared<lumar::SecureSessionManager>(
        storage, lumar::NoOpLegacySessionCleaner::shared(), lumar::sessionJson, "session", [] { return true; });
    // As the application's client: sessions kept in the keychain, realtime channels on the
    // stand-ins' websocket.
    platform::BackendClientConfig config;
    config.baseUrl = standIns.backend().url();
    config.publishableKey = standIns.backend().publishableKey();
    config.http = http;
    config.store = sessions;
    config.autoRefresh = false;
    config.realtime =
        platform::BackendRealtimeSettings{.origin = standIns.realtime().origin(), .allowPlainLoopback = true};
    backendClient = std::make_shared<platform::BackendClient>(std::move(config));
    auth = std::make_shared<account::AuthRepo>(account::AuthRepo::Collaborators{
        .authService = std::make_shared<lumar::SupabaseAuthService>(backendClient, true),
        .scope = scope,
        .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
        .isAccountDeletionPending = [] { return false; },
        .onSessionLoss = [] {},
        .storedSessionAccountId = [] { return std::optional<std::string>(); },
        // No `reviewSignIn`: no reviewer signs in here.
    });
    auth->initialize();
    rpc = std::make_shared<services::AccountRpc>(std::make_shared<services::SupabaseAppRpc>(
        [http = http] { return http; }, backendClient, standIns.backend().url(), standIns.backend().publishableKey()));
    setupBackend = std::make_shared<family::SupabaseFamilySetupBackend>(rpc);
    listRepo = std::make_shared<family::RecipientListRepo>(
        std::make_shared<family::SupabaseRecipientListBackend>(rpc), std::make_shared<family::RecipientListStore>(storage),
        crypto, std::make_shared<family::RecipientNoticeStore>(storage));
    const auto signedIn = [auth = auth] { return auth->heldAccount(); };
    family::AccountSetupOwners::Collaborators k;
    k.backend = setupBackend;
    k.storage = storage;
    k.crypto = crypto;
    k.json = std::make_shared<lumar::JsonCodec>();
    k.lists = listRepo;
    k.clearing = std::make_shared<family::RecipientClearing>(listRepo, rpc, crypto);
    k.discards = std::make_shared<account::AccountDiscards>();
    k.currentAccount = signedIn;
    k.heldAccount = signedIn;
    owners = std::make_unique<family::AccountSetupOwners>(std::move(k));
  }
  ~HostClient() {
    scope.cancel();
    scope.join();
  }

  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = initializedCrypto();
  std::shared_ptr<lumar::ISecureStorage> storage;
  std::shared_ptr<platform::HttpClient> http;
  std::shared_ptr<platform::BackendClient> backendClient;
  std::shared_ptr<account::AuthRepo> auth;
  std::shared_ptr<services::IAccountRpc> rpc;
  std::shared_ptr<family::IFamilySetupBackend> setupBackend;
  std::shared_ptr<family::RecipientListRepo> listRepo;
  std::unique_ptr<family::AccountSetupOwners> owners;
};

}  // namespace vorla::localservices
