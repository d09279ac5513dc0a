// The app-level and root coordinators, the navigation flows, the agents, agent-link and
// connectors view models, deep links, screen analytics, the account's analytics identity and
// the website icons.
#include "platform/settings/settings_store.hpp"
#include "shared/account/access/account_deletion_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/lifecycle/app_lifecycle_repo.hpp"
#include "shared/account/status/analytics_identity_repo.hpp"
#include "shared/account/status/analytics_identity_service.hpp"
#include "shared/account/versions/app_version_gate.hpp"
#include "shared/chat/siteicon/site_icon_store.hpp"
#include "shared/chat/siteicon/site_icons_repo.hpp"
#include "shared/connectors/connectors_repo.hpp"
#include "shared/di/common/common_definitions.hpp"
#include "shared/di/service_settings.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/family/agents/agent_link_requests.hpp"
#include "shared/family/agents/agent_list_repo.hpp"
#include "shared/family/agents/agent_names.hpp"
#include "shared/family/device/family_device_access.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/host/runner_settings_phase.hpp"
#include "shared/flowcoordinator/agent_link_flow.hpp"
#include "shared/flowcoordinator/app_update_flow.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/coordinator/app_coordinator.hpp"
#include "shared/flowcoordinator/coordinator/connectivity_notice_coordinator.hpp"
#include "shared/flowcoordinator/coordinator/deep_link_coordinator.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/root/navigation_analytics.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/services/legal_repo.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/services/rpc/site_icons_service.hpp"
#include "shared/services/device_owner_repo.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/sharedviewmodel/agents/agent_link_shared_view_model.hpp"
#include "shared/sharedviewmodel/agents/agents_shared_view_model.hpp"
#include "shared/sharedviewmodel/connectors/connectors_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"
#include "shared/sharedviewmodel/root_flow_presence.hpp"
#include "shared/space/space_record_backend.hpp"

namespace vorla::di::common {

using platform::Container;
namespace fc = flowcoordinator;
namespace svm = sharedviewmodel;

namespace {

// The family host is set up when its snapshot stands at READY; without a host repository it
// is not.
bool familyHostAlreadySetUp(Container& c) {
  // This runs whenever the onboarding coordinator asks, not when it is built, so the answer
  // depends on the container and the host at that moment.
  auto hosts = c.getOrNull<family::IFamilyHostRepo>();
  if (!hosts) return false;
  // The refresh has to come before the read below: the answer is taken from whatever the
  // repository holds once this call has returned.
  hosts->refresh(false);
  // A local copy keeps the null check and the phase on the same snapshot, even if the state
  // changes in between. No snapshot gives false, as does a phase other than READY.
  auto snapshot = hosts->state().value().snapshot;
  return snapshot && family::phase(*snapshot) == family::RunnerSettingsPhase::READY;
}

}  // namespace

// Registers the app coordinator and the flow coordinators. Only the app coordinator uses the eager
// form, the trailing true. The root coordinator's factory resolves the onboarding, legal update,
// app update, settings and login flows; the chat flow is not among its collaborators.
void registerAppAndFlowCoordinators(platform::Module& m) {
  // The app coordinator.
  m.single<fc::AppCoordinator>(
      [](Container& c) {
        auto settings = c.get<services::ISettingsRepo>();
        auto auth = c.get<account::IAuthRepo>();
        auto analytics = c.get<lumar::IAnalyticsService>();
        auto errors = c.get<lumar::IErrorReportingService>();
        auto legal = c.get<services::ILegalRepo>();
        auto scope = graphScope(c);
        auto deletion = c.get<account::IAccountDeletionRepo>();
        // Resolving the lifecycle repository also resolves what its own factory asks for, among
        // them the chat repository, the profile repository and the account refresh. None of these
        // may ask for the app coordinator while being built, or the lookups would run in a circle.
        auto foreground = c.get<account::IAppLifecycleRepo>()->foreground();
        return std::make_shared<fc::AppCoordinator>(
            fc::AppCoordinator::Collaborators{.settingsRepo = std::move(settings),
                                              .authRepo = std::move(auth),
                                              .analytics = std::move(analytics),
                                              .errorReporting = std::move(errors),
                                              .legal = std::move(legal),
                                              .scope = scope,
                                              .accountDeletion = std::move(deletion),
                                              .foreground = std::move(foreground)});
      },
      {}, true);
  // The onboarding flow coordinator.
  m.single<fc::OnboardingFlowCoordinator>([](Container& c) {
    // Separate statements fix the order of these three lookups. Written as arguments of the call
    // below they could run in any order.
    auto settings = c.get<services::ISettingsRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    auto legal = c.get<services::ILegalRepo>();
    // The clock goes in as a function, so the time is read when the coordinator asks for it. The
    // host check captures the container by reference, so the container must outlive every call to
    // it.
    return std::make_shared<fc::OnboardingFlowCoordinator>(std::move(settings), wallNowMillis, std::move(analytics),
                                                           std::move(legal),
                                                           [&c] { return familyHostAlreadySetUp(c); },
                                                           graphScope(c));
  });
  // The legal update flow coordinator.
  m.single<fc::LegalUpdateFlowCoordinator>([](Container& c) {
    return std::make_shared<fc::LegalUpdateFlowCoordinator>(c.get<services::ISettingsRepo>(), wallNowMillis);
  });
  // The app update flow coordinator.
  m.single<fc::AppUpdateFlowCoordinator>([](Container&) { return std::make_shared<fc::AppUpdateFlowCoordinator>(); });
  // The chat flow coordinator.
  m.single<fc::ChatFlowCoordinator>([](Container& c) {
    return std::make_shared<fc::ChatFlowCoordinator>(accessStates(c), graphScope(c));
  });
  // The settings flow coordinator.
  m.single<fc::SettingsFlowCoordinator>([](Container&) { return std::make_shared<fc::SettingsFlowCoordinator>(); });
  // The login flow coordinator.
  m.single<fc::LoginFlowCoordinator>([](Container&) { return std::make_shared<fc::LoginFlowCoordinator>(); });
}

// Registers the agents, agent link and connectors view models with the agent link flow. The agents
// view model reads the link flow's state while the agent link view model gets the flow coordinator
// itself. Both see the same flow because that coordinator is a single.
void registerAgentsAndConnectors(platform::Module& m) {
  // The agents view model; the website origin of its setup pages is the container's.
  m.single<svm::AgentsSharedViewModel>([](Container& c) {
    // The root coordinator is looked up twice but is a single, so the flow presence and the root
    // state come from one instance. Streams such as the family state, the link flow and the online
    // flag are passed instead of their owners, which leaves this view model able to observe them
    // but not to drive them through these fields.
    return std::make_shared<svm::AgentsSharedViewModel>(svm::AgentsSharedViewModel::Collaborators{
        .agentLists = c.get<family::IAgentListRepo>(),
        .agentNames = c.get<family::IAgentNamesRepo>(),
        .access = accessStates(c),
        .familyState = c.get<family::IFamilyRepo>()->state(),
        .analytics = c.get<lumar::IAnalyticsService>(),
        .coordinator = svm::RootFlowPresence::of(c.get<fc::RootCoordinator>()),
        .linkFlow = c.get<fc::AgentLinkFlowCoordinator>()->state(),
        .scope = graphScope(c),
        .rootState = c.get<fc::RootCoordinator>()->rootState(),
        .online = c.get<inference::INetworkStatusRepo>()->isOnline(),
        .websiteOrigin = serviceSettings(c).websiteOrigin});
  });
  // The agent link flow coordinator.
  m.single<fc::AgentLinkFlowCoordinator>([](Container&) { return std::make_shared<fc::AgentLinkFlowCoordinator>(); });
  // The agent link view model.
  m.single<svm::AgentLinkSharedViewModel>([](Container& c) {
    // Held in a local because it serves twice below: for its root state and as the target of the
    // weak pointer in showAgents.
    auto root = c.get<fc::RootCoordinator>();
    return std::make_shared<svm::AgentLinkSharedViewModel>(svm::AgentLinkSharedViewModel::Collaborators{
        .coordinator = c.get<fc::AgentLinkFlowCoordinator>(),
        .requests = c.get<family::IAgentLinkRequestsRepo>(),
        .agentLists = c.get<family::IAgentListRepo>(),
        .agentNames = c.get<family::IAgentNamesRepo>(),
        .deviceOwner = c.get<services::IDeviceOwnerRepo>(),
        .access = accessStates(c),
        .familyState = c.get<family::IFamilyRepo>()->state(),
        .analytics = c.get<lumar::IAnalyticsService>(),
        .rootState = root->rootState(),
        .showAgents =
            [weak = std::weak_ptr<fc::RootCoordinator>(root)] {
              // The callback holds the root coordinator weakly and so does not keep it alive. Once
              // the coordinator is gone, lock() gives null and the call does nothing.
              if (auto held = weak.lock()) held->toAgentsFlow();
            },
        .scope = graphScope(c)});
  });
  // The connectors view model.
  m.single<svm::ConnectorsSharedViewModel>([](Container& c) {
    return std::make_shared<svm::ConnectorsSharedViewModel>(svm::ConnectorsSharedViewModel::Collaborators{
        .repo = c.get<connectors::IConnectorsRepo>(),
        .coordinator = *svm::RootFlowPresence::of(c.get<fc::RootCoordinator>()),
        .analytics = c.get<lumar::IAnalyticsService>(),
        .scope = graphScope(c),
        .settings = c.get<services::ISettingsRepo>(),
        .chatCoordinator = c.get<fc::ChatFlowCoordinator>()});
  });
}

// These definitions form a ring: the root coordinator needs the deep link coordinator, which needs
// the agent link view model, which needs the root coordinator. It stays open only because the deep
// link coordinator gets functions that look up the view models later.
void registerDeepLinkAndRoot(platform::Module& m) {
  // The deep link coordinator: each join or agent link goes to its view model, resolved when
  // the link arrives.
  m.single<fc::DeepLinkCoordinator>([](Container& c) {
    auto auth = c.get<account::IAuthRepo>();
    auto connectors = c.get<connectors::IConnectorsRepo>();
    // Captures the container by reference, so it must not be called once the container is gone.
    auto invitationLinks = [&c](const std::string& url) {
      c.get<svm::JoinInvitationSharedViewModel>()->receive(url);
    };
    // Keep this lookup inside the function. Resolving the view model while this factory runs would
    // ask for the root coordinator, whose own factory may be waiting for this deep link
    // coordinator. When a link arrives after start-up, the root coordinator exists and the lookup
    // ends there.
    auto agentLinks = [&c](const std::string& url) { c.get<svm::AgentLinkSharedViewModel>()->receiveUrl(url); };
    return std::make_shared<fc::DeepLinkCoordinator>(std::move(auth), std::move(connectors), graphScope(c),
                                                     std::move(invitationLinks), std::move(agentLinks));
  });
  // The root coordinator.
  m.single<fc::RootCoordinator>(
      [](Container& c) {
        // Filled field by field, so the lookups run in the order written. The struct is moved into
        // the coordinator at the end and must not be read after that.
        fc::RootCoordinator::Collaborators k;
        k.settingsRepo = c.get<services::ISettingsRepo>();
        k.onboardingFlowCoordinator = c.get<fc::OnboardingFlowCoordinator>();
        k.settingsFlowCoordinator = c.get<fc::SettingsFlowCoordinator>();
        k.loginFlowCoordinator = c.get<fc::LoginFlowCoordinator>();
        k.deepLinkCoordinator = c.get<fc::DeepLinkCoordinator>();
        k.authRepo = c.get<account::IAuthRepo>();
        k.legalUpdateFlowCoordinator = c.get<fc::LegalUpdateFlowCoordinator>();
        // Turns the stream of shared pointers into one of optional values. A null pointer becomes
        // an empty optional, and any other state is copied out, so the root coordinator has no
        // pointer to check.
        k.accountAccessState = mapState(
            c, accessStates(c),
            [](const account::AccountAccessStatePtr& state) -> std::optional<model::AccountAccessState> {
              if (!state) return std::nullopt;
              return *state;
            });
        k.appVersionGate = c.get<account::IAppVersionGateRepo>();
        k.appUpdateFlowCoordinator = c.get<fc::AppUpdateFlowCoordinator>();
        // Comes from the same lifecycle repository as the app coordinator's foreground stream, so
        // both follow one source.
        k.appForeground = c.get<account::IAppLifecycleRepo>()->foreground();
        k.networkOnline = c.get<inference::INetworkStatusRepo>()->isOnline();
        k.quietSetupRetryDelay = std::chrono::seconds(3);
        k.scope = graphScope(c);
        return std::make_shared<fc::RootCoordinator>(std::move(k));
      },
      {}, true);
}

// Registers two separate paths. Navigation analytics leads from the root coordinator's visible
// route to the analytics service. The identity path leads from the crypto box through the identity
// service and the id source to the repository, which is given analytics and error reporting as its
// sinks.
void registerAnalyticsIdentity(platform::Module& m) {
  // The navigation analytics coordinator: the coordinator makes its own scope.
  m.single<fc::NavigationAnalyticsCoordinator>(
      [](Container& c) {
        // Resolving the root coordinator here builds it if it does not exist yet, so it does not
        // matter which of these two eager definitions is started first.
        auto route = c.get<fc::RootCoordinator>()->visibleRoute();
        return std::make_shared<fc::NavigationAnalyticsCoordinator>(std::move(route),
                                                                    c.get<lumar::IAnalyticsService>());
      },
      {}, true);
  // The analytics identity service.
  m.single<account::IAnalyticsIdentityService>([](Container& c) {
    return std::make_shared<account::AnalyticsIdentityService>(c.get<encryption::ICryptoBox>());
  });
  // The analytics id source.
  m.single<account::IAnalyticsIdSource>([](Container& c) {
    auto devices = c.get<family::IFamilyDeviceAccess>();
    auto backend = c.get<space::ISpaceRecordBackend>();
    auto identity = c.get<account::IAnalyticsIdentityService>();
    return std::make_shared<account::AnalyticsIdSource>(std::move(devices), std::move(backend), std::move(identity));
  });
  // The analytics identity repo: the repository makes its own scope.
  m.single<account::AnalyticsIdentityRepo>(
      [](Container& c) {
        auto auth = c.get<account::IAuthRepo>();
        auto access = accessStates(c);
        auto ids = c.get<account::IAnalyticsIdSource>();
        // Initialised by position, so the two services must stay in the order of the struct's
        // members.
        account::AnalyticsIdentitySinks sinks{c.get<lumar::IAnalyticsService>(), c.get<lumar::IErrorReportingService>()};
        auto settings = c.get<platform::SettingsStore>();
        // This throws when the settings service offers no snapshots. As the definition is eager,
        // such a failure appears when the eager singles are built, not at some later first use.
        auto snapshots = settingsSnapshots(c);
        // Whole seconds and minutes convert to nanoseconds without loss: two minutes become
        // 120,000,000,000. Waited out one after another, the four delays add up to 755 seconds, or
        // 12 minutes 35 seconds.
        std::vector<std::chrono::nanoseconds> retryDelays{std::chrono::seconds(5), std::chrono::seconds(30),
                                                          std::chrono::minutes(2), std::chrono::minutes(10)};
        // isExistingInstall shares ownership of the snapshot service and reads
        // hasCompletedOnboarding when it is called, not here. Its answer can therefore change if
        // onboarding is completed between construction and the call.
        return std::make_shared<account::AnalyticsIdentityRepo>(account::AnalyticsIdentityRepo::Collaborators{
            .authRepo = std::move(auth),
            .accountAccess = std::move(access),
            .analyticsIds = std::move(ids),
            .sinks = std::move(sinks),
            .settings = std::move(settings),
            .isExistingInstall = [snapshots] { return snapshots->get().hasCompletedOnboarding; },
            .scope = std::nullopt,
            .retryDelays = std::move(retryDelays)});
      },
      {}, true);
}

// The factory asks the container for nothing, so other factories can resolve this coordinator
// without risk of a circle.
void registerNotesFlow(platform::Module& m) {
  // The notes flow coordinator.
  m.single<fc::NotesFlowCoordinator>([](Container&) { return std::make_shared<fc::NotesFlowCoordinator>(); });
}

void registerSiteIcons(platform::Module& m) {
  // The site icons service.
  m.single<services::ISiteIconsService>([](Container& c) {
    // The HTTP client and the app facts go in as functions and are fetched when the service calls
    // them. The backend address is read once, here, so a later change to the settings would not
    // reach a service already built.
    return std::make_shared<services::SiteIconsService>(lazyHttpClient(c), c.get<services::AccessTokenProvider>(),
                                                        services::WebToolsConfig(serviceSettings(c).backendAddress),
                                                        webToolAppInfo);
  });
  // The site icons repo.
  m.single<chat::ISiteIconsRepo>([](Container& c) {
    auto service = c.get<services::ISiteIconsService>();
    // The icon store is not registered itself: it is made for this repository and handed over to
    // it. The settings store beneath it comes from the container, where the analytics identity
    // repository also gets its own.
    auto store = std::make_shared<chat::SettingsSiteIconStore>(c.get<platform::SettingsStore>());
    return std::make_shared<chat::SiteIconsRepo>(std::move(service), std::move(store), graphScope(c), 60);
  });
}

// The eager form builds this coordinator without waiting for a lookup, so the notice does not
// depend on a screen asking for it.
void registerConnectivityNotice(platform::Module& m) {
  // The connectivity notice (eager): the toast when the device has been offline a second.
  m.single<flowcoordinator::ConnectivityNoticeCoordinator>(
      [](Container& c) {
        auto online = c.get<inference::INetworkStatusRepo>()->isOnline();
        // The coordinator receives the delay and the way to show a message as arguments, so both
        // can be changed here without touching it.
        return std::make_shared<flowcoordinator::ConnectivityNoticeCoordinator>(
            std::move(online), graphScope(c), std::chrono::seconds(1),
            [](const std::string& message, const std::string& icon) {
              // The toast manager is reached through its static accessor on each call, not through
              // the container. The callback captures nothing and so puts no demand on the
              // container's lifetime.
              model::ToastManager::shared().showToast(message, icon);
            });
      },
      {}, true);
}

}  // namespace vorla::di::common
