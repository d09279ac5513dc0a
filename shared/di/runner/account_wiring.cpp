// The backend procedure clients, the two backend adapters, the account refresh, the account
// discards and the account status repository.
#include "platform/http/http_client.hpp"
#include "shared/account/status/status_repo.hpp"
#include "shared/di/graph_scopes.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/di/service_settings.hpp"
#include "shared/lumar/service/network/json_codec.hpp"
#include "shared/services/prepared_secure_storage.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/storage/secure_storage_names.hpp"

namespace vorla::di::runner_wiring {

std::shared_ptr<lumar::ISecureStorage> makeSpaceIdentityStorage(Container&) {
  return services::createPreparedSecureStorage(std::string(services::SecureStorageNamespaces::SPACE_IDENTITY),
                                               lumar::SecureStoragePolicy::DEVICE_ONLY);
}

// The backend client and the service settings are resolved while this is built; the HTTP client
// alone waits. The lambda shares ownership of the lazy holder, which therefore outlives this call.
std::shared_ptr<services::IAppRpc> makeAppRpc(Container& c) {
  // Taken on the first call that needs it, then kept.
  auto http = std::make_shared<platform::Lazy<platform::HttpClient>>(c);
  auto backend = c.get<platform::BackendClient>();
  const ServiceSettings settings = serviceSettings(c);
  return std::make_shared<services::SupabaseAppRpc>([http] { return http->get(); }, std::move(backend),
                                                    settings.backendAddress, settings.publishableKey);
}

// Wraps the plain procedure client in one that passes failures on to the account status
// repository. makeAccountStatusRepo takes the setup backend, and makeFamilySetupBackend takes
// IAccountRpc, so resolving the status repository while this is built would close a circle.
std::shared_ptr<services::IAccountRpc> makeAccountRpc(Container& c) {
  auto rpc = std::make_shared<services::AccountRpc>(c.get<services::IAppRpc>());
  // Looked up at each failure: the status repository's backend itself calls through here.
  auto failed = [container = &c](const std::string& accountId, const std::optional<std::string>& reason) {
    // The container is held by plain pointer, so it has to outlive the client that carries this
    // callback.
    container->get<account::IAccountStatusRepo>()->failed(accountId, reason);
  };
  return std::make_shared<account::VerdictReportingAccountRpc>(std::move(rpc), std::move(failed));
}

// Goes through IAccountRpc rather than IAppRpc, so failures of setup calls pass the reporting
// wrapper of makeAccountRpc. The runner backend below does the same.
std::shared_ptr<family::IFamilySetupBackend> makeFamilySetupBackend(Container& c) {
  return std::make_shared<family::SupabaseFamilySetupBackend>(c.get<services::IAccountRpc>());
}

std::shared_ptr<account::AccountRefresh> makeAccountRefresh(Container& c) {
  AccessStates access = accessStates(c);
  // Evaluated when the refresh asks, so it answers for the account that is ready then, not for the
  // one ready at construction.
  auto readyAccount = [access] { return readyAccountId(access); };
  // The refresh reads the events through a plain pointer: the hub outlives it in the container.
  auto events = c.get<space::IAuthorityEvents>();
  auto onFailure = captureException(c.get<::lumar::IErrorReportingService>());
  platform::Scope scope = childScope(c);
  return std::make_shared<account::AccountRefresh>(std::move(readyAccount), events.get(), scope, monotonicClock(),
                                                   std::move(onFailure), account::AccountRefresh::JOINED_COVERS);
}

// Starts without owners. Other factories register theirs while they run, as makePushPreviewKeys
// does, so this object needs no knowledge of who holds account data.
std::shared_ptr<account::AccountDiscards> makeAccountDiscards(Container&) {
  return std::make_shared<account::AccountDiscards>();
}

std::shared_ptr<account::IAccountStatusRepo> makeAccountStatusRepo(Container& c) {
  auto currentSession = sessionIdFor(c.get<platform::BackendClient>());
  auto backend = c.get<family::IFamilySetupBackend>();
  auto repo = std::make_shared<account::AccountStatusRepo>(std::move(backend), account::IAccountStatusRepo::MAX_AGE,
                                                           monotonicClock(), std::move(currentSession));
  // Subscribed after construction, since the repository has to exist before a refresh can reach
  // it.
  repo->followRefreshes(*c.get<account::IAccountRefresh>());
  return repo;
}

std::shared_ptr<family::IFamilyRunnerBackend> makeFamilyRunnerBackend(Container& c) {
  return std::make_shared<family::SupabaseFamilyRunnerBackend>(c.get<services::IAccountRpc>());
}

}  // namespace vorla::di::runner_wiring
