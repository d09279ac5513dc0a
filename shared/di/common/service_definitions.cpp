// The app's services over the backend and the settings: legal texts, feedback, the model
// library and catalogue, settings, diagnostics, the composer's capabilities and connectors.
#include "platform/settings/settings_store.hpp"
#include "platform/time/clock.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/agent/composer_capabilities.hpp"
#include "shared/chat/feedback/feedback_repo.hpp"
#include "shared/connectors/connector_capability_cache.hpp"
#include "shared/connectors/connectors_repo.hpp"
#include "shared/connectors/connectors_service.hpp"
#include "shared/connectors/kept_connections.hpp"
#include "shared/desktop/app_facts.hpp"
#include "shared/desktop/app_group_storage.hpp"
#include "shared/desktop/diagnostics_service.hpp"
#include "shared/desktop/model_download_service.hpp"
#include "shared/di/common/common_definitions.hpp"
#include "shared/di/service_settings.hpp"
#include "shared/flowcoordinator/coordinator/push_notification_coordinator.hpp"
#include "shared/flowcoordinator/coordinator/push_open_router.hpp"
#include "shared/flowcoordinator/push_permission_flow.hpp"
#include "shared/inference/hosted_model_catalog_repo.hpp"
#include "shared/inference/model_library.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/services/feedback_service.hpp"
#include "shared/services/inference/app_model_policy.hpp"
#include "shared/services/inference/model_package.hpp"
#include "shared/services/legal_repo.hpp"
#include "shared/services/legal_services.hpp"
#include "shared/services/push/push_registration_repo.hpp"
#include "shared/services/push/push_token_records.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/services/rpc/web_tools.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"
#include "shared/services/vorla_settings_service.hpp"
#include "shared/sharedviewmodel/settings/push_permission_shared_view_model.hpp"

namespace vorla::di::common {

using platform::Container;

namespace {

// The aliasing constructor pairs an empty owner with the clock's address, so the pointer has no
// control block: copying it counts nothing, and dropping the last copy never deletes the clock. It
// still tests as non-null, while its use_count() is 0 and a weak_ptr made from it is expired at
// once. This form fits only an object that outlives each copy.
std::shared_ptr<const platform::MonotonicClock> monotonicTimeSource() {
  // The system's clock lives for the whole process.
  return std::shared_ptr<const platform::MonotonicClock>(std::shared_ptr<void>(), &platform::systemMonotonicClock());
}

}  // namespace

// The entries form a chain: the token records go into the registration repo, the repo into the
// notification coordinator, and the coordinator into the permission view model. The repo and the
// coordinator are eager, so building them at start also builds the records, the open router and
// the permission flow. The flow and the router have entries of their own because more than one
// object must meet at the same instance.
void registerPushPermissionFlow(platform::Module& m) {
  // The push-open router.
  m.single<flowcoordinator::PushOpenRouter>(
      [](Container&) { return std::make_shared<flowcoordinator::PushOpenRouter>(); });
  // The push permission flow coordinator.
  m.single<flowcoordinator::PushPermissionFlowCoordinator>(
      [](Container&) { return std::make_shared<flowcoordinator::PushPermissionFlowCoordinator>(); });
  // The push-token records.
  m.single<services::IPushTokenRecords>([](Container& c) {
    // Lookups written as separate statements run in the order shown. As arguments of the call
    // below, C++ would leave their order unspecified, and with it the order in which the
    // dependencies get built. The preview keys are the one container lookup left in the call.
    auto writer = c.get<space::SpaceRecordWriter>();
    auto reader = c.get<space::SpaceRecordReader>();
    auto storage = localVaultStorage(c);
    return std::make_shared<services::PushTokenRecords>(std::move(writer), std::move(reader), std::move(storage),
                                                        nullptr, nullptr, c.get<services::IPushPreviewKeys>());
  });
  // The push registration repo (eager).
  m.single<services::IPushRegistrationRepo>(
      [](Container& c) {
        // The repo is given the stream of access states, not the access repository itself, so it
        // can follow the account but has no handle on the repository's operations.
        auto access = c.get<account::IAccountAccessRepo>()->state();
        auto tokens = c.get<services::IPushTokenService>();
        auto records = c.get<services::IPushTokenRecords>();
        // The retry delays are milliseconds, in the order of the list: none, 1 second, 5 seconds
        // and 30 seconds, which makes 36 seconds if they are all waited through. The designated
        // names must stay in the order the struct declares its fields, or this does not compile.
        return std::make_shared<services::PushRegistrationRepo>(services::PushRegistrationRepo::Collaborators{
            .access = std::move(access),
            .tokens = std::move(tokens),
            .records = std::move(records),
            .appVersion = nullptr,
            .timeZone = nullptr,
            .dispatcher = platform::Dispatchers::defaultDispatcher(),
            .retryDelaysMillis = std::vector<std::int64_t>{0, 1000, 5000, 30000}});
      },
      {}, true);
  // The push notification coordinator (eager).
  m.single<flowcoordinator::IPushNotificationCoordinator>(
      [](Container& c) {
        auto access = c.get<account::IAccountAccessRepo>()->state();
        auto registration = c.get<services::IPushRegistrationRepo>();
        auto settings = c.get<platform::SettingsStore>();
        // This must be the instance the permission view model also gets, since the two share the
        // flow's state through it. A coordinator created on the spot here would be cut off from
        // the view model's.
        auto flow = c.get<flowcoordinator::PushPermissionFlowCoordinator>();
        auto opens = c.get<flowcoordinator::PushOpenRouter>();
        return std::make_shared<flowcoordinator::PushNotificationCoordinator>(
            std::move(access), std::move(registration), std::move(settings), std::move(flow), std::move(opens),
            platform::Dispatchers::defaultDispatcher());
      },
      {}, true);
  // The push permission view model.
  m.single<sharedviewmodel::PushPermissionSharedViewModel>([](Container& c) {
    auto coordinator = c.get<flowcoordinator::IPushNotificationCoordinator>();
    auto flow = c.get<flowcoordinator::PushPermissionFlowCoordinator>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    return std::make_shared<sharedviewmodel::PushPermissionSharedViewModel>(std::move(coordinator), std::move(flow),
                                                                            std::move(analytics));
  });
}

void registerLegal(platform::Module& m) {
  // The legal acceptance service.
  m.single<services::ILegalAcceptanceService>([](Container& c) {
    return std::make_shared<services::SupabaseLegalAcceptanceService>(c.get<services::IAppRpc>());
  });
  // The legal versions service.
  m.single<services::ILegalVersionsService>([](Container& c) {
    // The address is a plain concatenation with a path that starts with a slash, so the website
    // origin must come without a trailing one; an origin ending in a slash would give two in a
    // row. It is put together once, when the service is built.
    return std::make_shared<services::HttpLegalVersionsService>(
        lazyHttpClient(c), serviceSettings(c).websiteOrigin + "/legal/versions.json");
  });
  // The legal repo.
  m.single<services::ILegalRepo>([](Container& c) {
    auto acceptance = c.get<services::ILegalAcceptanceService>();
    auto versions = c.get<services::ILegalVersionsService>();
    return std::make_shared<services::LegalRepo>(std::move(acceptance), std::move(versions));
  });
}

void registerFeedbackService(platform::Module& m) {
  // The feedback service.
  m.single<services::IFeedbackService>([](Container& c) {
    // The backend address is read from the settings while the service is being built and goes in
    // wrapped in a WebToolsConfig. A later change of the setting would not reach a service that
    // already exists.
    return std::make_shared<services::FeedbackService>(lazyHttpClient(c), c.get<services::AccessTokenProvider>(),
                                                       services::WebToolsConfig(serviceSettings(c).backendAddress),
                                                       webToolAppInfo);
  });
}

void registerModels(platform::Module& m) {
  // The model library.
  m.single<inference::IModelLibrary>([](Container& c) {
    // The library gets a function instead of the service, so the download service is looked up
    // when the library asks for it and not while the library is built. The Lazy sits in a
    // shared_ptr so that each copy of the function uses the same one.
    auto downloads = std::make_shared<platform::Lazy<desktop::IDownloadService>>(c);
    // Two kinds of value go in here. The memory size, storage directory, file check and package
    // are functions, passed uncalled and evaluated whenever the library needs them. The available
    // and retired variants are lists taken from the model policy now, and they stay as they are
    // for the life of the library.
    return std::make_shared<inference::ModelLibrary>(inference::ModelLibrary::Collaborators{
        .downloadService = [downloads] { return downloads->get(); },
        .readPhysicalMemoryBytes = desktop::physicalMemoryBytes,
        .resolveStorageDirectory = desktop::modelStorageDirectoryOrNull,
        .fileExists = desktop::fileExistsAtPath,
        .resolveModelPackage = [](const inference::ModelVariant& variant) -> std::optional<services::ModelPackage> {
          return services::modelPackageForCurrentPlatform(variant);
        },
        .availableVariants = services::AppModelPolicy::enabledVariants(),
        .retiredVariants = services::AppModelPolicy::retiredDownloads(),
        .scope = graphScope(c),
        .platform = inference::ModelPlatform::MACOS});
  });
  // The model catalog repo.
  m.single<inference::IModelCatalogRepo>([](Container& c) {
    // These lookups run when the catalog is built, not when the module is filled. That is why the
    // settings repo can be registered by registerSettingsAndFeedback, whichever of the two
    // functions is called first.
    auto library = c.get<inference::IModelLibrary>();
    auto settings = c.get<services::ISettingsRepo>();
    auto auth = c.get<account::IAuthRepo>();
    auto network = c.get<inference::INetworkStatusRepo>();
    return std::make_shared<inference::HostedModelCatalogRepo>(std::move(library), std::move(settings),
                                                               std::move(auth), std::move(network),
                                                               graphScope(c));
  });
}

void registerComposerCapabilities(platform::Module& m) {
  // The composer capabilities.
  m.single<agent::IComposerCapabilities>([](Container& c) {
    auto settings = c.get<services::ISettingsRepo>();
    auto auth = c.get<account::IAuthRepo>();
    auto network = c.get<inference::INetworkStatusRepo>();
    auto connectors = c.get<connectors::IConnectorsRepo>();
    return std::make_shared<agent::ComposerCapabilities>(std::move(settings), std::move(auth), std::move(network),
                                                         std::move(connectors));
  });
}

void registerSettingsAndFeedback(platform::Module& m) {
  // The settings repo.
  m.single<services::ISettingsRepo>([](Container& c) {
    auto snapshots = settingsSnapshots(c);
    return std::make_shared<services::SettingsRepo>(std::move(snapshots), c.get<services::ISettingsService>());
  });
  // The diagnostics service: the variants the model policy offers.
  m.single<desktop::IDiagnosticsService>([](Container& c) {
    // The function captures nothing and asks the model policy again at each call, unlike the model
    // library, which keeps the list it was given. Of each variant it copies just the id and the
    // display name into the diagnostics' own type; a policy without variants yields an empty list.
    return std::make_shared<desktop::DiagnosticsService>(settingsSnapshots(c), [] {
      std::vector<desktop::EnabledModelVariant> variants;
      for (const auto& variant : services::AppModelPolicy::enabledVariants())
        variants.push_back({variant.id, variant.displayName});
      return variants;
    });
  });
  // The feedback repo.
  m.single<chat::IFeedbackRepo>([](Container& c) {
    auto feedback = c.get<services::IFeedbackService>();
    auto diagnostics = c.get<desktop::IDiagnosticsService>();
    auto auth = c.get<account::IAuthRepo>();
    return std::make_shared<chat::FeedbackRepo>(std::move(feedback), std::move(diagnostics), std::move(auth));
  });
}

void registerConnectors(platform::Module& m) {
  // The connectors service.
  m.single<connectors::IConnectorsService>([](Container& c) {
    const auto settings = serviceSettings(c);
    // The function path is appended to the backend address as it stands, with no separator added
    // here. An empty connect host means "not set" and selects the default host, while a host such
    // as "connect.test" is used unchanged. The explicit std::string gives both branches of the
    // choice the same type.
    return std::make_shared<connectors::ConnectorsService>(
        lazyHttpClient(c), settings.backendAddress + connectors::kConnectorsFunctionPath, webToolAppInfo,
        settings.connectHost.empty() ? std::string(connectors::kDefaultConnectHost) : settings.connectHost);
  });
  // The kept connections store.
  m.single<connectors::KeptConnectionsStore>(
      [](Container& c) { return std::make_shared<connectors::KeptConnectionsStore>(authStorage(c)); });
  // The connectors repo.
  m.single<connectors::IConnectorsRepo>([](Container& c) {
    auto service = c.get<connectors::IConnectorsService>();
    auto auth = c.get<account::IAuthRepo>();
    auto network = c.get<inference::INetworkStatusRepo>();
    // The capability cache is created here and has no entry in the container, so this repo is its
    // one holder. The kept connections come from the container instead, where other objects can
    // look up the same store.
    auto hints = std::make_shared<connectors::ConnectorCapabilityCache>(authStorage(c));
    auto kept = c.get<connectors::KeptConnectionsStore>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    // The five-minute freshness goes together with a monotonic time source: a user or a time sync
    // that moves the wall clock neither ages a capability early nor keeps it fresh for longer.
    return std::make_shared<connectors::ConnectorsRepo>(
        connectors::ConnectorsRepo::Collaborators{.service = std::move(service),
                                                  .auth = std::move(auth),
                                                  .network = std::move(network),
                                                  .scope = graphScope(c),
                                                  .analytics = std::move(analytics),
                                                  .capabilityFreshness = std::chrono::minutes(5),
                                                  .timeSource = monotonicTimeSource(),
                                                  .capabilityHints = std::move(hints),
                                                  .keptConnections = std::move(kept)});
  });
}

}  // namespace vorla::di::common
