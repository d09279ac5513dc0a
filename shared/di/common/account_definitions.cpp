// The signed-in session and the backend: the qualified secure storages, the session store and
// the backend client, the auth service and repository, the account lifecycle, the profile.
#include "platform/backend/backend_client.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/account/access/account_deletion_repo.hpp"
#include "shared/account/access/account_discards.hpp"
#include "shared/account/access/account_lifecycle_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/deletion/account_deletion_service.hpp"
#include "shared/account/deletion/pending_account_deletion_store.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/account/status/account_status_repo.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/connectors/kept_connections.hpp"
#include "shared/desktop/push_token_service.hpp"
#include "shared/di/common/common_definitions.hpp"
#include "shared/di/service_settings.hpp"
#include "shared/family/devices/devices_repo.hpp"
#include "shared/family/runner/runner_status_cache.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/auth/secure_session_manager.hpp"
#include "shared/lumar/auth/supabase_auth_service.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"
#include "shared/persistence/store/store_manager.hpp"
#include "shared/services/account_profile_service.hpp"
#include "shared/services/prepared_secure_storage.hpp"
#include "shared/services/push/push_registration_repo.hpp"
#include "shared/services/review_sign_in_service.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/services/rpc/simulated_offline.hpp"
#include "shared/services/storage/secure_storage_names.hpp"
#include "shared/services/vorla_supabase_auth_service.hpp"

namespace vorla::di::common {

using platform::Container;
using platform::Qualifier;

// A factory runs when its type is first asked for, or at start if marked eager, not when it is
// registered. A row may therefore use types that later rows or other groups register.
void registerSessionAndBackend(platform::Module& m) {
  using services::SecureStorageNamespaces;
  using services::SecureStorageQualifiers;
  // The two secure storages, each under its qualifier only: the sign-in one and the local vault's.
  m.single<lumar::ISecureStorage>(
      [](Container&) {
        return services::createPreparedSecureStorage(std::string(SecureStorageNamespaces::AUTH),
                                                     lumar::SecureStoragePolicy::STANDARD);
      },
      Qualifier{std::string(SecureStorageQualifiers::Auth)});
  m.single<lumar::ISecureStorage>(
      [](Container&) {
        return services::createPreparedSecureStorage(std::string(SecureStorageNamespaces::LOCAL_VAULT),
                                                     lumar::SecureStoragePolicy::DEVICE_ONLY);
      },
      Qualifier{std::string(SecureStorageQualifiers::LocalVault)});
  // The legacy session cleaner.
  m.single<lumar::ILegacySessionCleaner>([](Container& c) {
    return std::make_shared<lumar::SettingsLegacySessionCleaner>(c.get<platform::SettingsStore>(),
                                                                 serviceSettings(c).backendAddress);
  });
  // The pending account deletion store.
  m.single<account::PendingAccountDeletionStore>(
      [](Container& c) { return std::make_shared<account::PendingAccountDeletionStore>(authStorage(c)); });
  // The account deletion service.
  m.single<account::IAccountDeletionService>([](Container& c) {
    auto settings = serviceSettings(c);
    // The HTTP client is handed over as a function that looks it up on the first call, so
    // resolving this service does not build that client. The procedure client is resolved at once.
    return std::make_shared<account::HttpAccountDeletionService>(lazyHttpClient(c), c.get<services::IAppRpc>(),
                                                                 settings.backendAddress, settings.publishableKey);
  });
  // The review sign-in service.
  m.single<services::IReviewSignInService>([](Container& c) {
    auto settings = serviceSettings(c);
    // The late HTTP client counts here too, since the auth repository resolves this service while
    // it is being built.
    return std::make_shared<services::HttpReviewSignInService>(lazyHttpClient(c), settings.backendAddress,
                                                               settings.publishableKey);
  });
  // The account deletion repo.
  m.single<account::IAccountDeletionRepo>([](Container& c) {
    // The auth and lifecycle repositories are resolved directly, which works because neither
    // definition asks for the deletion repository in turn. A direct lookup back from either would
    // make the container resolve in a circle.
    auto service = c.get<account::IAccountDeletionService>();
    auto pending = c.get<account::PendingAccountDeletionStore>();
    auto auth = c.get<account::IAuthRepo>();
    auto lifecycle = c.get<account::IAccountLifecycleRepo>();
    return std::make_shared<account::AccountDeletionRepo>(std::move(service), std::move(pending), std::move(auth),
                                                          std::move(lifecycle));
  });
  // The session store: sessions are saved and loaded only while no account deletion is pending.
  m.single<platform::SessionStore>([](Container& c) {
    auto storage = authStorage(c);
    auto cleaner = c.get<lumar::ILegacySessionCleaner>();
    // The marker store is looked up at each check, so a deletion that becomes pending while the
    // app runs counts from the next check on. The lambda holds the container by reference, so it
    // must not run after the container is gone.
    return std::make_shared<lumar::SecureSessionManager>(
        std::move(storage), std::move(cleaner), lumar::sessionJson, "session",
        [&c] { return !c.get<account::PendingAccountDeletionStore>()->exists(); });
  });
  // The backend client.
  m.single<platform::BackendClient>(
      [](Container& c) {
        // The auth repository resolves this same store to read the stored account id, so the
        // client and the repository work on one stored session.
        auto store = c.get<platform::SessionStore>();
        auto status = c.get<inference::INetworkStatusRepo>();
        auto settings = serviceSettings(c);
        platform::BackendClientConfig config;
        config.baseUrl = settings.backendAddress;
        config.publishableKey = settings.publishableKey;
        // The default configuration logs nothing.
        config.http = lumar::createPlatformHttpClient(lumar::NetworkConfig::DEFAULT,
                                                      lumar::HttpClientFactory::defaultJson());
        // Done before the configuration is moved into the client below. The function reads the
        // simulation's current value at each call, so switching it needs no new client, and its
        // copy of the pointer keeps the status repository alive.
        services::failWhileOffline(*config.http, [status] { return status->isSimulatingOffline().value(); });
        config.store = std::move(store);
        config.autoRefresh = true;
        config.loadFromStorage = true;
        config.saveSessions = true;
        // The procedure calls name their schema ("app_api") and require a session themselves.
        platform::BackendRealtimeSettings realtime;
        if (settings.localStandIns) {
          if (!settings.realtimeOrigin.empty()) realtime.origin = settings.realtimeOrigin;
          realtime.allowPlainLoopback = true;
        }
        config.realtime = realtime;
        // The arguments after this factory mean no qualifier, not eager, and a callback that
        // closes the client when the container closes. Dropping the callback would leave the
        // client's end to its destructor.
        return std::make_shared<platform::BackendClient>(std::move(config));
      },
      {}, false, [](platform::BackendClient& client) { client.close(); });
}

void registerAccountAccess(platform::Module& m) {
  // The account access repo.
  m.single<account::IAccountAccessRepo>([](Container&) { return std::make_shared<account::AccountAccessRepo>(); });
}

void registerAuthServiceAndLifecycle(platform::Module& m) {
  // The Supabase auth service.
  m.single<lumar::ISupabaseAuthService>([](Container& c) {
    auto client = c.get<platform::BackendClient>();
    auto settings = serviceSettings(c);
    // Copied into the lambda below, which runs after this factory's locals are gone. Each
    // verification client it makes is an object of its own, with the same address and key as the
    // shared backend client.
    services::SupabaseConfig config{settings.backendAddress, settings.publishableKey};
    return std::make_shared<services::VorlaSupabaseAuthService>(
        std::move(client), [config] { return services::createEmailVerificationClient(config); });
  });
  // The account lifecycle repo: the clean-up steps look their objects up each time they run.
  m.single<account::IAccountLifecycleRepo>([](Container& c) {
    // Fetching the auth repository directly works only because that repository looks this one up
    // late, in its session-loss callback.
    auto auth = c.get<account::IAuthRepo>();
    auto access = c.get<account::IAccountAccessRepo>();
    auto stores = c.get<persistence::IStoreManager>();
    auto errors = c.get<lumar::IErrorReportingService>();
    // The steps run in this order, and one that throws skips those after it. Because they are
    // looked up late, building the lifecycle repository does not itself build the chat, the
    // connectors or the family cache.
    auto beforeStoreChange = [&c] {
      c.get<account::IAccountStatusRepo>()->forgetAll();
      c.get<family::RunnerStatusCache>()->forgetAll();
      c.get<chat::IChatRepo>()->resetSessions();
      c.get<connectors::KeptConnectionsStore>()->clear();
    };
    // The caller names the account, here and in the next step, so neither depends on who is signed
    // in when it runs.
    auto forgetPinMaterial = [&c](const std::string& accountId) {
      c.get<account::AccountDiscards>()->discard(accountId, account::AccountDiscard::SIGNED_OUT);
    };
    // What removeSelf answers is dropped, so the lifecycle repository can learn of a failed
    // removal only from an exception.
    auto removeFromOwnList = [&c](const std::string& accountId) {
      (void)c.get<family::IDevicesRepo>()->removeSelf(accountId);
    };
    auto revokePushToken = [&c] { c.get<services::IPushRegistrationRepo>()->unregisterDevice(); };
    // Designated initialisers must follow the order in which Collaborators declares its fields, so
    // an added one goes at its declared place.
    return std::make_shared<account::AccountLifecycleRepo>(
        account::AccountLifecycleRepo::Collaborators{.authRepo = std::move(auth),
                                                     .access = std::move(access),
                                                     .storeManager = std::move(stores),
                                                     .errorReporting = std::move(errors),
                                                     .beforeStoreChange = beforeStoreChange,
                                                     .forgetPinMaterial = forgetPinMaterial,
                                                     .removeFromOwnList = removeFromOwnList,
                                                     .revokePushToken = revokePushToken});
  });
  // The access token provider.
  m.single<services::AccessTokenProvider>([](Container& c) -> std::shared_ptr<services::AccessTokenProvider> {
    // The provider is the auth repository itself seen through another interface: the cast shares
    // ownership, so both lookups reach one object.
    auto tokens = std::dynamic_pointer_cast<services::AccessTokenProvider>(c.get<account::IAuthRepo>());
    // A failed cast gives null. Throwing here stops at the lookup, with the reason, instead of
    // handing a null provider to whoever asked.
    if (!tokens) throw platform::IllegalStateError("The auth repository gives no access tokens.");
    return tokens;
  });
  // The push token service.
  m.single<services::IPushTokenService>([](Container&) { return std::make_shared<desktop::PushTokenService>(); });
}

// The profile repository is eager and resolves the auth repository. That one, with its auth
// service, the backend client and the session store, is therefore built at start too, though none
// of them is marked eager. Slow work added to their constructors would delay the start.
void registerProfileAndAuth(platform::Module& m) {
  // The account profile service.
  m.single<services::IAccountProfileService>(
      [](Container& c) { return std::make_shared<services::AccountProfileService>(c.get<services::IAppRpc>()); });
  // The profile repo.
  m.single<account::IProfileRepo>(
      [](Container& c) {
        auto service = c.get<services::IAccountProfileService>();
        auto storage = authStorage(c);
        auto auth = c.get<account::IAuthRepo>();
        return std::make_shared<account::ProfileRepo>(std::move(service), std::move(storage), std::move(auth),
                                                      graphScope(c));
      },
      {}, true);
  // The auth repo.
  m.single<account::IAuthRepo>([](Container& c) {
    auto sessions = c.get<platform::SessionStore>();
    auto authService = c.get<lumar::ISupabaseAuthService>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    // Safe to hold directly, unlike the lifecycle repository: this store needs nothing but the
    // secure storage, so resolving it cannot lead back here.
    auto pending = c.get<account::PendingAccountDeletionStore>();
    auto review = c.get<services::IReviewSignInService>();
    // The lookup has to wait until a session is lost. The lifecycle repository's factory resolves
    // IAuthRepo, so asking for it while this factory runs would start building the auth repository
    // again before it is finished.
    auto onSessionLoss = [&c] { c.get<account::IAccountLifecycleRepo>()->handleSessionLoss(); };
    // Loads from the session store at each call, so the answer follows what is stored then, not
    // what was stored when the repository was built.
    auto storedSessionAccountId = [sessions]() -> std::optional<std::string> {
      auto session = sessions->loadSessionOrNull();
      // No stored session and a session stored without its user both give no account id. The
      // second test also keeps the next line from reading through an empty user.
      if (!session || !session->user) return std::nullopt;
      return session->user->id;
    };
    return std::make_shared<account::AuthRepo>(
        account::AuthRepo::Collaborators{.authService = std::move(authService),
                                         .scope = graphScope(c),
                                         .analytics = std::move(analytics),
                                         .isAccountDeletionPending = [pending] { return pending->exists(); },
                                         .onSessionLoss = onSessionLoss,
                                         .storedSessionAccountId = storedSessionAccountId,
                                         .reviewSignIn = std::move(review)});
  });
}

}  // namespace vorla::di::common
