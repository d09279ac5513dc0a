// The common module's definitions: its list (eager set and keys), the qualified storages, the
// aliases, and the constructions that carry rules of their own. The groups of definitions are
// loaded into small containers of the test's own, over a temporary machine.
#include "shared/di/common_module.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <typeindex>
#include <vector>

#include "platform/backend/backend_client.hpp"
#include "platform/http/http_client.hpp"
#include "shared/account/access/account_lifecycle_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/deletion/account_deletion_service.hpp"
#include "shared/account/deletion/pending_account_deletion_store.hpp"
#include "shared/account/lifecycle/app_lifecycle_repo.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/account/status/analytics_identity_repo.hpp"
#include "shared/chat/conversation/conversation_read_repo.hpp"
#include "shared/connectors/connectors_repo.hpp"
#include "shared/account/tests/access_test_support.hpp"
#include "shared/di/apple_provider_module.hpp"
#include "shared/di/common/common_definitions.hpp"
#include "shared/di/graph_scopes.hpp"
#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"
#include "shared/di/network_module.hpp"
#include "shared/di/service_settings.hpp"
#include "shared/di/tests/common_test_doubles.hpp"
#include "shared/di/tests/container_start_fixture.hpp"
#include "shared/family/invitations/join_host_consent.hpp"
#include "shared/flowcoordinator/coordinator/app_coordinator.hpp"
#include "shared/flowcoordinator/coordinator/push_notification_coordinator.hpp"
#include "shared/flowcoordinator/root/navigation_analytics.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/auth/secure_session_manager.hpp"
#include "shared/lumar/di/lumar_module.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/persistence/store/retired_local_data_cleanup.hpp"
#include "shared/persistence/store/store_manager.hpp"
#include "shared/services/push/push_registration_repo.hpp"
#include "shared/services/review_sign_in_service.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/services/storage/secure_storage_names.hpp"
#include "shared/services/telemetry/vorla_telemetry.hpp"
#include "shared/flowcoordinator/agent_link_flow.hpp"
#include "shared/flowcoordinator/coordinator/deep_link_coordinator.hpp"
#include "shared/sharedviewmodel/agents/agent_link_shared_view_model.hpp"
#include "shared/sharedviewmodel/agents/agents_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/connectors/connectors_shared_view_model.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/connector_names.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/coordinator/connectivity_notice_coordinator.hpp"
#include "shared/sharedviewmodel/settings/push_permission_shared_view_model.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/desktop/app_group_storage.hpp"
#include "shared/desktop/extraction/document_extraction.hpp"
#include "shared/desktop/model_download_service.hpp"
#include "shared/inference/model_library.hpp"
#include "shared/inference/hosted_model_catalog_repo.hpp"
#include "shared/services/legal_services.hpp"
#include "shared/desktop/document_text_extractor.hpp"
#include "shared/desktop/pdf_ocr/document_recognition_service.hpp"
#include "shared/desktop/pdf_ocr/pdf_engine.hpp"
#include "shared/desktop/pdf_ocr/tests/leak_suppressions.hpp"
#include "shared/desktop/pdf_ocr/tests/pdf_writer.hpp"
#include "shared/sharedviewmodel/tests/chat_view_model_collaborators.hpp"
#include "testing/loopback/loopback_server.hpp"
// The registered types of the module's list.
#include "platform/backend/session_store.hpp"
#include "platform/time/clock.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/access/account_deletion_repo.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/account/status/analytics_identity_service.hpp"
#include "shared/agent/composer_capabilities.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/chat/feedback/feedback_repo.hpp"
#include "shared/chat/feedback/response_feedback_repo.hpp"
#include "shared/chat/localchat/chat_service.hpp"
#include "shared/chat/search/chat_search_index.hpp"
#include "shared/chat/search/chat_search_repo.hpp"
#include "shared/chat/siteicon/site_icons_repo.hpp"
#include "shared/connectors/connectors_service.hpp"
#include "shared/connectors/kept_connections.hpp"
#include "shared/desktop/diagnostics_service.hpp"
#include "shared/desktop/extraction/document_text_extractor.hpp"
#include "shared/desktop/stored_attachment_service.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/invitations/invitation_inbox.hpp"
#include "shared/family/invitations/invitation_values.hpp"
#include "shared/family/pin/pin_account_repo.hpp"
#include "shared/flowcoordinator/app_update_flow.hpp"
#include "shared/flowcoordinator/coordinator/push_open_router.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/pin_setup_flow.hpp"
#include "shared/flowcoordinator/push_permission_flow.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/auth/supabase_auth_service.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/note/note_seen_store.hpp"
#include "shared/services/account_profile_service.hpp"
#include "shared/services/device_owner.hpp"
#include "shared/services/device_owner_repo.hpp"
#include "shared/services/feedback_service.hpp"
#include "shared/services/legal_repo.hpp"
#include "shared/services/location/location_service.hpp"
#include "shared/services/ocr/ocr_service.hpp"
#include "shared/services/push/push_token_records.hpp"
#include "shared/services/rpc/site_icons_service.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/services/storage/push.hpp"
#include "shared/services/vorla_settings_service.hpp"
#include "shared/sharedviewmodel/auth/email_auth_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/preferred_name_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/sign_in_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_access_request_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_departure_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_step_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/held_family_access_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"
#include "shared/sharedviewmodel/feedback/feedback_shared_view_model.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/delete_account_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/edit_email_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/email_change_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_main_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_pin_host.hpp"
#include "shared/sharedviewmodel/settings/sign_out_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"
#include "shared/space/authority_events.hpp"
// Stand-ins of the view models' collaborators.
#include "shared/sharedviewmodel/tests/account_setup_fakes.hpp"
#include "shared/sharedviewmodel/tests/family_join_fakes.hpp"
#include "shared/sharedviewmodel/tests/family_view_model_fakes.hpp"
#include "shared/sharedviewmodel/tests/view_model_support.hpp"

namespace vorla::di::common_module_test {
namespace {

using platform::Container;
using platform::DefinitionKey;
using platform::Qualifier;

// The runner module's procedure client, answering nothing.
struct SilentAppRpc : services::IAppRpc {
  // Whatever procedure is asked for, the answer is null, so a definition that resolves the
  // procedure client can be built without a transport behind it. A test that needs a real reply
  // has to bring a definition of its own.
  platform::OrderedJson call(const services::AppRpcBinding&, const std::string&,
                             const platform::OrderedJson&) override {
    return nullptr;
  }
};

// The two names under which the secure storages are registered. Both the list test and the storage
// tests take them from the same constants as the services, so a lookup matches by name and not by
// which object asks.
const Qualifier AUTH{std::string(services::SecureStorageQualifiers::Auth)};
const Qualifier LOCAL_VAULT{std::string(services::SecureStorageQualifiers::LocalVault)};

// Base of the container tests: it records each construction a container reports, starts a
// container from chosen groups of definitions, and closes it at the end. A test calls `start`,
// resolves what it needs, then asks `wasBuilt` or `wasBuiltHere` what that pulled in. The two
// records are written from whichever thread builds, so they are read and written under `mutex`.
class CommonModule : public testing::Test {
 protected:
  // The recorder is installed before a container exists, so constructions made while one starts
  // are recorded too. It is set on the Container class rather than on one container and captures
  // `this`, which is why the destructor has to take it out again.
  CommonModule() {
    Container::setConstructionRecorderForTesting([this](const DefinitionKey& key) {
      // Singletons may be built on pool threads by work that an earlier construction started, so
      // the recorder can run at the same time as the test body reads the lists.
      std::lock_guard lock(mutex);
      built.push_back(key);
      // A key built on the test's thread goes into both lists; one built on another thread goes
      // into `built` alone. `wasBuiltHere` rests on this difference.
      if (std::this_thread::get_id() == testThread) builtHere.push_back(key);
    });
  }
  ~CommonModule() override {
    // The order matters: closing first ends the container while the recorder, its lists and the
    // temporary machine still exist. Clearing the recorder afterwards keeps later containers from
    // calling into a destroyed fixture. The pointer is null when a test started no container.
    if (container) container->close();
    Container::setConstructionRecorderForTesting({});
  }

  // The foundation, the provider and the network modules, the given groups of definitions,
  // the test's own stand-ins of the runner module, then `more`.
  Container& start(const std::vector<void (*)(platform::Module&)>& groups, Container::Properties properties = {},
                   std::vector<std::shared_ptr<platform::Module>> more = {}) {
    // All groups write into one module, in the order given. A group is a plain function pointer,
    // so a lambda can serve as a group as long as it captures nothing.
    auto definitions = platform::Module::create();
    for (auto group : groups) group(*definitions);
    auto runner = platform::Module::create();
    // The procedure client and the graph scopes normally come from the runner module, so they are
    // supplied here; otherwise a common row that resolves either of them would fail to build.
    runner->single<services::IAppRpc>([](Container&) { return std::make_shared<SilentAppRpc>(); });
    // The graph's scopes, as the runner module has them: the common rows' work runs under them.
    runner->single<GraphScopes>(
        [](Container&) { return std::make_shared<GraphScopes>(platform::Dispatchers::defaultDispatcher()); }, {}, false,
        [](GraphScopes& scopes) { scopes.closeAndJoin(); });
    // The order of the modules is part of the setup: a later module's definition takes the place
    // of an earlier one with the same key. The definitions under test therefore stand after the
    // foundation, whose no-op reporting services the telemetry replaces.
    std::vector<std::shared_ptr<platform::Module>> modules{
        lumar::lumarModule(desktop::macAppGroupId(), lumar::NetworkConfig::DEFAULT,
                           lumar::HttpClientFactory::defaultJson()),
        appleProviderModule(std::make_shared<testing_support::NullPostHogClient>()), definitions, networkModule(), runner};
    modules.insert(modules.end(), more.begin(), more.end());
    // The fixture holds the container and callers get a reference to it. A second `start` in the
    // same test replaces the pointer, so a reference from the first must not be used after that,
    // and the first container has to be closed before.
    container = Container::create(modules, std::move(properties));
    return *container;
  }
  // Tells whether a definition was built on whatever thread. The qualifier must match as well:
  // without an argument it looks for the unqualified key, so asking for the secure storage this
  // way gives false even when both named storages were built.
  template <class T>
  bool wasBuilt(std::optional<std::string> qualifier = std::nullopt) {
    std::lock_guard lock(mutex);
    return std::any_of(built.begin(), built.end(), [&](const DefinitionKey& key) {
      return key.type == typeid(T) && key.qualifier == qualifier;
    });
  }
  // Built by a call the test made, not by work that call started on other threads.
  template <class T>
  bool wasBuiltHere() {
    // Same search as in `wasBuilt`, but over the constructions made on the test's thread, and for
    // unqualified keys alone. It suits types that background tasks may also ask for at an
    // unpredictable moment.
    std::lock_guard lock(mutex);
    return std::any_of(builtHere.begin(), builtHere.end(),
                       [&](const DefinitionKey& key) { return key.type == typeid(T) && !key.qualifier; });
  }

  // Declared first, so it is set up before the other members and destroyed after them: the
  // container's pointer is let go while the temporary machine is still in place.
  testing_support::ContainerMachine machine;
  std::shared_ptr<Container> container;
  // Taken while the members are initialised, so it is set before the constructor's body installs
  // the recorder. It is constant from then on and can be read from other threads without more
  // care.
  const std::thread::id testThread = std::this_thread::get_id();
  std::vector<DefinitionKey> builtHere;
  std::mutex mutex;
  // Keys in the order of construction, repeats kept. Because nothing is folded together, a test
  // can count how many times one key was built.
  std::vector<DefinitionKey> built;
};

// Reads the definitions without starting a container, so nothing is constructed and no machine is
// needed. It gathers the eager types in order, and counts both full keys and bare types to tell a
// true duplicate from one type under two names.
TEST(CommonModuleList, TheEagerSetKeepsTheListOrderAndOnlyTheSecureStorageIsRegisteredTwice) {
  std::vector<std::type_index> eager;
  // The keys are ordered by type and then by qualifier, where a missing qualifier sorts before a
  // name. The comparison has to be handed to the constructor, since the map's comparator type is a
  // function pointer and would be null by default.
  std::map<DefinitionKey, int, bool (*)(const DefinitionKey&, const DefinitionKey&)> seen(
      [](const DefinitionKey& a, const DefinitionKey& b) {
        return std::tie(a.type, a.qualifier) < std::tie(b.type, b.qualifier);
      });
  std::map<std::type_index, int> perType;
  for (const auto& definition : commonModule()->definitions()) {
    // Definitions built lazily are left out here, so a lazy row can be added or moved without
    // touching the expected eager list below.
    if (definition.createdAtStart) eager.push_back(definition.key.type);
    ++seen[definition.key];
    ++perType[definition.key.type];
  }
  // The match is by order as well as by content: two eager rows that change places fail here, as
  // does a row that gains or loses its eager flag. Changing the eager set means changing this list
  // in the same step.
  EXPECT_THAT(eager, testing::ElementsAre(std::type_index(typeid(persistence::IStoreManager)),
                                          std::type_index(typeid(persistence::RetiredLocalDataCleanup)),
                                          std::type_index(typeid(flowcoordinator::ConnectivityNoticeCoordinator)),
                                          std::type_index(typeid(services::IPushRegistrationRepo)),
                                          std::type_index(typeid(flowcoordinator::IPushNotificationCoordinator)),
                                          std::type_index(typeid(account::IProfileRepo)),
                                          std::type_index(typeid(family::JoinedHostConnector)),
                                          std::type_index(typeid(flowcoordinator::AppCoordinator)),
                                          std::type_index(typeid(flowcoordinator::RootCoordinator)),
                                          std::type_index(typeid(flowcoordinator::NavigationAnalyticsCoordinator)),
                                          std::type_index(typeid(account::AnalyticsIdentityRepo)),
                                          std::type_index(typeid(sharedviewmodel::ChatSharedViewModel)),
                                          std::type_index(typeid(sharedviewmodel::NotesSharedViewModel)),
                                          std::type_index(typeid(sharedviewmodel::AccountSetupSharedViewModel)),
                                          std::type_index(typeid(sharedviewmodel::FamilyInvitationsSharedViewModel)),
                                          std::type_index(typeid(sharedviewmodel::JoinInvitationSharedViewModel))));
  // A key registered twice would count 2 and fail here with its name. The secure storage passes,
  // since its two rows differ in the qualifier and so form two keys with a count of 1 each.
  for (const auto& [key, count] : seen) EXPECT_EQ(count, 1) << platform::describeKey(key);
  // The same rows counted without the qualifier: the two named secure storages add up to 2 under
  // one type, and each other type must stand at 1. A second row for some other type fails even if
  // it carries a new qualifier.
  for (const auto& [type, count] : perType) {
    EXPECT_EQ(count, type == typeid(lumar::ISecureStorage) ? 2 : 1) << type.name();
  }
  // The includes come before any definition: the runner module first, then the network module.
  ASSERT_EQ(commonModule()->included().size(), 2u);
}

// Makes a key the way a module does, turning the qualifier into its name, so that the result
// compares equal to the key of a registered definition. Without an argument the key is
// unqualified.
template <class T>
DefinitionKey key(std::optional<Qualifier> qualifier = std::nullopt) {
  return DefinitionKey{typeid(T), platform::Module::qualifierName(qualifier)};
}

// The module's whole list: each definition under its registered type and qualifier, in order.
TEST(CommonModuleList, TheDefinitionsAreRegisteredInListOrderUnderTheirTypesAndQualifiers) {
  namespace fc = flowcoordinator;
  namespace svm = sharedviewmodel;
  // The expected order, written out by hand. A row added to the module belongs here at the same
  // position. Interfaces that are aliases of a class have rows of their own, as with the lifecycle
  // repository, which stands first as the class and then as its interface.
  const std::vector<DefinitionKey> list{
      key<services::VorlaTelemetry>(),
      key<lumar::IAnalyticsService>(),
      key<lumar::IErrorReportingService>(),
      key<lumar::ISecureStorage>(AUTH),
      key<lumar::ISecureStorage>(LOCAL_VAULT),
      key<lumar::ILegacySessionCleaner>(),
      key<account::PendingAccountDeletionStore>(),
      key<account::IAccountDeletionService>(),
      key<services::IReviewSignInService>(),
      key<account::IAccountDeletionRepo>(),
      key<platform::SessionStore>(),
      key<platform::BackendClient>(),
      key<encryption::ICryptoBox>(),
      key<desktop::IStoredAttachmentService>(),
      key<account::IAccountAccessRepo>(),
      key<persistence::IStoreManager>(),
      key<persistence::RetiredLocalDataCleanup>(),
      key<chat::IChatService>(),
      key<chat::IChatSearchIndex>(),
      key<services::ISettingsService>(),
      key<services::ILocationService>(),
      key<fc::ConnectivityNoticeCoordinator>(),
      key<services::IOcrService>(),
      key<desktop::DocumentPageRenderingPolicy>(),
      key<desktop::IDocumentTextExtractor>(),
      key<desktop::IDownloadService>(),
      key<lumar::ISupabaseAuthService>(),
      key<account::IAccountLifecycleRepo>(),
      key<services::AccessTokenProvider>(),
      key<services::IPushTokenService>(),
      key<fc::PushOpenRouter>(),
      key<fc::PushPermissionFlowCoordinator>(),
      key<services::IPushTokenRecords>(),
      key<services::IPushRegistrationRepo>(),
      key<fc::IPushNotificationCoordinator>(),
      key<svm::PushPermissionSharedViewModel>(),
      key<services::ILegalAcceptanceService>(),
      key<services::ILegalVersionsService>(),
      key<services::ILegalRepo>(),
      key<services::IFeedbackService>(),
      key<inference::IModelLibrary>(),
      key<inference::IModelCatalogRepo>(),
      key<services::IAccountProfileService>(),
      key<account::IProfileRepo>(),
      key<account::IAuthRepo>(),
      key<family::JoinedHostConnector>(),
      key<agent::IComposerCapabilities>(),
      key<account::AppLifecycleRepo>(),
      key<account::IAppLifecycleRepo>(),
      key<chat::ConversationReadRepo>(),
      key<chat::IConversationReadRepo>(),
      key<chat::IResponseFeedbackRepo>(),
      key<chat::IConversationRepo>(),
      key<chat::IChatSearchRepo>(),
      key<services::ISettingsRepo>(),
      key<desktop::IDiagnosticsService>(),
      key<chat::IFeedbackRepo>(),
      key<fc::AppCoordinator>(),
      key<fc::OnboardingFlowCoordinator>(),
      key<fc::LegalUpdateFlowCoordinator>(),
      key<fc::AppUpdateFlowCoordinator>(),
      key<fc::ChatFlowCoordinator>(),
      key<fc::SettingsFlowCoordinator>(),
      key<fc::LoginFlowCoordinator>(),
      key<connectors::IConnectorsService>(),
      key<connectors::KeptConnectionsStore>(),
      key<connectors::IConnectorsRepo>(),
      key<svm::AgentsSharedViewModel>(),
      key<fc::AgentLinkFlowCoordinator>(),
      key<svm::AgentLinkSharedViewModel>(),
      key<svm::ConnectorsSharedViewModel>(),
      key<fc::DeepLinkCoordinator>(),
      key<fc::RootCoordinator>(),
      key<fc::NavigationAnalyticsCoordinator>(),
      key<account::IAnalyticsIdentityService>(),
      key<account::IAnalyticsIdSource>(),
      key<account::AnalyticsIdentityRepo>(),
      key<svm::ChatSharedViewModel>(),
      key<svm::ChatListSharedViewModel>(),
      key<fc::NotesFlowCoordinator>(),
      key<note::INoteSeenStore>(),
      key<services::ISiteIconsService>(),
      key<chat::ISiteIconsRepo>(),
      key<svm::NoteChats>(),
      key<svm::NotesSharedViewModel>(),
      key<svm::ConnectorNames>(),
      key<svm::SettingsMainSharedViewModel>(),
      key<svm::CloudSyncSharedViewModel>(),
      key<svm::DeleteAccountSharedViewModel>(),
      key<svm::SignOutSharedViewModel>(),
      key<svm::TrustedDevicesSharedViewModel>(),
      key<svm::ModelsSharedViewModel>(),
      key<svm::FeedbackSharedViewModel>(),
      key<svm::AccountSetupSharedViewModel>(),
      key<services::IDeviceOwnerAuthenticator>(),
      key<services::IDeviceOwnerRepo>(),
      key<family::IPinAccountRepo>(),
      key<fc::PinSetupFlowCoordinator>(),
      key<svm::PinSetupSharedViewModel>(),
      key<svm::FamilyAccessRequestSharedViewModel>(),
      key<svm::HeldFamilyAccessSharedViewModel>(),
      key<svm::FamilyStepSharedViewModel>(),
      key<svm::FamilyMembersSharedViewModel>(),
      key<svm::FamilyDepartureLanding>(),
      key<svm::FamilyDepartureSharedViewModel>(),
      key<svm::FamilyInvitationsSharedViewModel>(),
      key<svm::JoinInvitationSharedViewModel>(),
      key<svm::SettingsPinHost>(),
      key<svm::EmailAuthSharedViewModel>(),
      key<svm::SignInVerificationSharedViewModel>(),
      key<svm::PreferredNameSharedViewModel>(),
      key<svm::EditEmailSharedViewModel>(),
      key<svm::EmailChangeVerificationSharedViewModel>()};
  std::vector<DefinitionKey> registered;
  // Copies the keys out in registration order; neither factories nor eager flags play a part in
  // this comparison.
  for (const auto& definition : commonModule()->definitions()) registered.push_back(definition.key);
  // An assertion and not an expectation, because the loop below indexes both vectors with the same
  // counter and would read past the end of the shorter one.
  ASSERT_EQ(registered.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Positions in the message start at 1. A row that moved shows up as a run of mismatches: if
    // the third row goes to fifth place, positions 3, 4 and 5 are all reported, and the first of
    // them is where to look.
    EXPECT_EQ(registered[i], list[i]) << "at " << i + 1 << ": " << platform::describeKey(registered[i])
                                      << " instead of " << platform::describeKey(list[i]);
  }
}

// Checks relative order alone. Rows of other types may be put between these seven without failing
// it, so it still names the broken rule when the full list above has to change for another reason.
TEST(CommonModuleList, TheAgentAndConnectorRowsStandBetweenTheConnectorsRepositoryAndTheRoot) {
  std::vector<std::type_index> order;
  const std::vector<std::type_index> rows{
      typeid(connectors::IConnectorsRepo),         typeid(sharedviewmodel::AgentsSharedViewModel),
      typeid(flowcoordinator::AgentLinkFlowCoordinator), typeid(sharedviewmodel::AgentLinkSharedViewModel),
      typeid(sharedviewmodel::ConnectorsSharedViewModel), typeid(flowcoordinator::DeepLinkCoordinator),
      typeid(flowcoordinator::RootCoordinator)};
  for (const auto& definition : commonModule()->definitions()) {
    // Keeps the module's order and drops the types not asked about. A type registered twice would
    // appear twice and make the result longer than `rows`, so the comparison also needs each of
    // the seven to occur exactly once.
    if (std::find(rows.begin(), rows.end(), definition.key.type) != rows.end()) order.push_back(definition.key.type);
  }
  EXPECT_EQ(order, rows);
}

TEST_F(CommonModule, TheTwoSecureStoragesAreDistinctSingletonsAndNoneIsUnqualified) {
  // One group is enough here, as it holds both storage rows. The instances are compared by
  // pointer: the same name must give the same object again, and the two names different ones.
  Container& c = start({common::registerSessionAndBackend});
  auto auth = c.get<lumar::ISecureStorage>(AUTH);
  EXPECT_EQ(c.get<lumar::ISecureStorage>(AUTH), auth);
  auto vault = c.get<lumar::ISecureStorage>(LOCAL_VAULT);
  EXPECT_NE(vault, auth);
  // A lookup without a name does not fall back to one of the named storages. Code that forgets the
  // qualifier gets nothing instead of reading from whichever storage happens to be there.
  EXPECT_EQ(c.getOrNull<lumar::ISecureStorage>(), nullptr);

  // Two objects could still share one place on disk. Writing a key through one storage and missing
  // it through the other shows that their contents are apart as well.
  auth->storeString("probe", "auth");
  EXPECT_EQ(auth->retrieveString("probe"), "auth");
  EXPECT_EQ(vault->retrieveString("probe"), std::nullopt);
}

TEST_F(CommonModule, AliasesYieldTheInstanceOfTheirSource) {
  // Four groups are loaded together because the aliases and their sources lie in different groups.
  // Each part of the test resolves the interface and its source and compares the objects behind
  // them.
  Container& c = start({common::registerTelemetry, common::registerSessionAndBackend,
                        common::registerAuthServiceAndLifecycle, common::registerProfileAndAuth});
  // The two reporting interfaces replace the foundation's no-op services with the telemetry.
  auto telemetry = c.get<services::VorlaTelemetry>();
  // The interface pointer is cast back to the class before comparing, since an interface's address
  // inside an object may differ from the object's own. If another class stood behind the
  // interface, the cast would give null and the comparison would fail.
  EXPECT_EQ(dynamic_cast<services::VorlaTelemetry*>(c.get<lumar::IAnalyticsService>().get()), telemetry.get());
  EXPECT_EQ(dynamic_cast<services::VorlaTelemetry*>(c.get<lumar::IErrorReportingService>().get()), telemetry.get());
  // The foundation registers both keys; each was built once, as the telemetry, never as a no-op.
  const auto foundation = lumar::lumarModule(desktop::macAppGroupId(), lumar::NetworkConfig::DEFAULT,
                                             lumar::HttpClientFactory::defaultJson())
                              ->definitions();
  // First the foundation must really contain the key; otherwise there would be nothing to replace
  // and the count below would prove little.
  for (const DefinitionKey& replaced : {DefinitionKey{typeid(lumar::IAnalyticsService), std::nullopt},
                                        DefinitionKey{typeid(lumar::IErrorReportingService), std::nullopt}}) {
    EXPECT_TRUE(std::any_of(foundation.begin(), foundation.end(),
                            [&](const platform::Definition& d) { return d.key == replaced; }))
        << platform::describeKey(replaced);
    // Both interfaces were resolved above, so a count of 1 means the factory ran once and later
    // lookups reused its result. A count of 2 would mean that the foundation's row had been built
    // beside the telemetry's.
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count(built.begin(), built.end(), replaced), 1) << platform::describeKey(replaced);
  }
  EXPECT_EQ(dynamic_cast<lumar::NoOpAnalyticsService*>(c.get<lumar::IAnalyticsService>().get()), nullptr);
  auto auth = c.get<account::IAuthRepo>();
  // A cast from one interface across to another: it works when the object behind the token
  // provider also implements the auth repository. A separate provider object would give null here
  // and fail the comparison.
  EXPECT_EQ(dynamic_cast<account::IAuthRepo*>(c.get<services::AccessTokenProvider>().get()), auth.get());
  // Building the auth repository did not build the lifecycle repository.
  EXPECT_FALSE(wasBuilt<account::IAccountLifecycleRepo>());
}

// Read-marker records with nothing stored: a read finds no record and a write is dropped. That is
// enough to construct the repository, whose identity is all that the test compares.
struct NoReadRecords : chat::IConversationReadRecords {
  std::optional<chat::ConversationReadRecord> read(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  void write(const std::string&, const std::string&, std::int64_t, const chat::ConversationReadDoc&) override {}
};

// The lifecycle and read-marker interfaces over stand-ins of their classes (their own
// constructions need the runner's).
TEST_F(CommonModule, TheLifecycleAndReadMarkerInterfacesAreTheirClassesInstances) {
  // Captures nothing, so it converts to the plain function pointer that `start` takes and can be
  // passed along as one more group.
  auto sources = [](platform::Module& m) {
    // The collaborators do nothing and report no reply in flight. Analytics is null, so this
    // instance is good for comparing pointers and not for driving the lifecycle.
    m.single<account::AppLifecycleRepo>([](Container&) {
      auto none = [] {};
      return std::make_shared<account::AppLifecycleRepo>(
          account::AppLifecycleRepo::Collaborators{.analytics = nullptr,
                                                   .refreshConversations = none,
                                                   .onRefreshFailure = [](std::exception_ptr) {},
                                                   .scope = newSupervisorScope(),
                                                   .replyInFlight = [] { return false; },
                                                   .awaitReplies = none,
                                                   .refreshAccount = none,
                                                   .followForeground = [](platform::StateStream<bool>) {},
                                                   .onLeftForeground = none});
    });
    m.single<chat::ConversationReadRepo>([](Container& c) {
      return std::make_shared<chat::ConversationReadRepo>(std::make_shared<NoReadRecords>(), accessStates(c),
                                                          newSupervisorScope(),
                                                          [](std::exception_ptr) {}, wallNowMillis, 1500);
    });
  };
  // The lifecycle group brings the interface rows, and `sources` the classes behind them.
  // `sources` comes last so that its rows follow the group's own rows for the same two classes.
  Container& c = start({common::registerAccountAccess, common::registerLifecycleAndConversations, sources});
  // Comparing the raw pointers converts the class pointer to its interface first, so equal values
  // mean one object and not merely equal types.
  EXPECT_EQ(c.get<account::IAppLifecycleRepo>().get(), c.get<account::AppLifecycleRepo>().get());
  EXPECT_EQ(c.get<chat::IConversationReadRepo>().get(), c.get<chat::ConversationReadRepo>().get());
}

// What the watcher and the notes follow: the foreground and a SpaceReady access together, a
// value on every change of either.
TEST(ActiveInForegroundThreads, IsTrueOnlyInTheForegroundWithTheSpacesReady) {
  // The access stream carries pointers to constant states, so each value set below is wrapped in a
  // new shared object instead of changing one that a collector may still hold.
  const auto accessOf = [](model::AccountAccessState state) {
    return std::make_shared<const model::AccountAccessState>(std::move(state));
  };
  // The starting point fails both conditions, in the background and with access not evaluated, so
  // the first value collected has to be false.
  platform::MutableStateStream<bool> foreground{false};
  platform::MutableStateStream<account::AccountAccessStatePtr> access{
      accessOf(model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED})};
  // The collector runs on a thread of the scope while the test thread waits for its values. The
  // mutex guards `values`, and the condition variable wakes the waiting test when one is added.
  std::mutex mutex;
  std::condition_variable grew;
  std::vector<bool> values;
  platform::Scope scope = platform::Scope::create();
  scope.launch([&] {
    common::activeInForeground(foreground.asStateStream(), access.asStateStream()).collect([&](const bool& active) {
      std::lock_guard lock(mutex);
      values.push_back(active);
      grew.notify_all();
    });
  });
  // The value the change gave.
  const auto after = [&](const std::function<void()>& change) {
    // The count is taken before the change is made, so a value that arrives before the wait begins
    // is still noticed. The mutex is released around `change`, because the collector needs it to
    // store the value that the change brings about.
    std::unique_lock lock(mutex);
    const std::size_t count = values.size();
    lock.unlock();
    change();
    lock.lock();
    // Waits for growth and not for a particular value, so a change that leaves the flag as it was
    // must still produce a new entry. The wait has no time limit: a stream that dropped repeats
    // would hang here.
    grew.wait(lock, [&] { return values.size() > count; });
    return values.back();
  };
  {
    // The opening value is awaited before the first change. Otherwise `after` could count from
    // zero and take the opening value for the answer to its change.
    std::unique_lock lock(mutex);
    grew.wait(lock, [&] { return !values.empty(); });
    EXPECT_FALSE(values.front());
  }
  const model::AccountAccessState ready = model::account_access::SpaceReady{"a", "k", "p"};
  // Ready spaces alone are not enough. The flag goes from false to false here, and `after` returns
  // because the repeated value is still delivered.
  EXPECT_FALSE(after([&] { access.set(accessOf(ready)); })) << "in the background";
  EXPECT_TRUE(after([&] { foreground.set(true); }));
  // Two different ways of not being ready, each followed by a return to ready. Putting access back
  // restores true, so each round starts from the same state and the last check begins with the
  // flag set.
  for (const model::AccountAccessState& out :
       {model::AccountAccessState(model::account_access::Revoked{}),
        model::AccountAccessState(
            model::account_access::Unavailable{model::AccountAccessUnavailableReason::MISSING_KEY_MATERIAL})}) {
    EXPECT_FALSE(after([&] { access.set(accessOf(out)); })) << "in the foreground without the spaces";
    EXPECT_TRUE(after([&] { access.set(accessOf(ready)); }));
  }
  EXPECT_FALSE(after([&] { foreground.set(false); }));
  // The collector refers to the mutex, the vector and the streams on this stack frame, so it has
  // to be ended and joined before the function returns.
  scope.cancel();
  scope.join();
}

TEST_F(CommonModule, TheDeletionAndReviewServicesLookTheHttpClientUpOnlyWhenTheyFirstSend) {
  Container& c = start({common::registerSessionAndBackend});
  // The results are dropped on purpose: building both services is the whole action. The check
  // after it covers constructions on all threads, so a client built in the background by either
  // service would count too.
  c.get<account::IAccountDeletionService>();
  c.get<services::IReviewSignInService>();
  EXPECT_FALSE(wasBuilt<platform::HttpClient>());
}

TEST_F(CommonModule, SessionsAreKeptOnlyWhileNoAccountDeletionIsPending) {
  Container& c = start({common::registerSessionAndBackend});
  auto store = c.get<platform::SessionStore>();
  platform::BackendSession session;
  session.accessToken = "token";
  session.refreshToken = "refresh";
  session.expiresIn = 3600;
  session.tokenType = "bearer";
  session.expiresAt = 4102444800;
  session.user = platform::decodeBackendUser({{"id", "user-1"}, {"aud", "authenticated"}, {"email", "a@example.com"}});
  // With no deletion pending, a save followed by a load gives the same user back. This is the
  // baseline that the refusals below are measured against.
  store->saveSession(session);
  EXPECT_EQ(store->loadSession().user->id, "user-1");

  // The record is written through the container's own deletion store, not directly to disk. From
  // then on the session store refuses both directions: loading throws although a session was
  // saved, and saving throws as well.
  c.get<account::PendingAccountDeletionStore>()->write({"user-1", "a@example.com", "request", "token"});
  EXPECT_THROW(store->loadSession(), platform::NoSessionError);
  EXPECT_THROW(store->saveSession(session), platform::NoSessionError);

  c.get<account::PendingAccountDeletionStore>()->clear();
  // The session saved at the start is back without a new save, so a pending deletion hides the
  // stored session and does not erase it.
  EXPECT_EQ(store->loadSession().user->id, "user-1");
}

// Connectors whose state the test sets.
using ConnectorsStandIn = sharedviewmodel::testing::FakeConnectors;

// The repository the next container's connectors definition hands out.
std::shared_ptr<ConnectorsStandIn>& connectorsStandIn() {
  static std::shared_ptr<ConnectorsStandIn> repo;
  return repo;
}

void registerConnectorsStandIn(platform::Module& m) {
  // The holder is read when the definition is built, not when it is registered. If no test has
  // filled it, the result is a null repository.
  m.single<connectors::IConnectorsRepo>(
      [](Container&) -> std::shared_ptr<connectors::IConnectorsRepo> { return connectorsStandIn(); });
}

// The page limits are one instance, and neither the legal versions
// service nor the model catalogue reaches for what it uses only later.
TEST_F(CommonModule, TheDocumentLegalAndModelRowsBuildWhatTheyNeedAndNothingEarlier) {
  // The legal and model rows draw on rows from several other groups, so all of these are loaded.
  // The laziness checks further down depend on nothing else having been resolved before them.
  Container& c = start({common::registerTelemetry, common::registerSessionAndBackend, common::registerAccountAccess,
                        common::registerChatSettingsLocation, common::registerDocumentsAndDownloads,
                        common::registerAuthServiceAndLifecycle, common::registerLegal, common::registerModels,
                        common::registerProfileAndAuth, common::registerSettingsAndFeedback});
  auto policy = c.get<desktop::DocumentPageRenderingPolicy>();
  EXPECT_EQ(c.get<desktop::DocumentPageRenderingPolicy>(), policy);
  // The exact limits are pinned, so changing one in the module must be a deliberate step here too.
  // The byte limit is 8 x 1024 x 1024 = 8388608, and the cloud side allows twice the local pixel
  // dimension, 2048 against 1024.
  EXPECT_EQ(policy->localMaxPixelDimension, 1024);
  EXPECT_EQ(policy->cloudMaxPixelDimension, 2048);
  EXPECT_EQ(policy->cloudMaxRenderedBytes, 8388608);
  auto extractor = std::dynamic_pointer_cast<desktop::AppleDocumentTextExtractor>(c.get<desktop::IDocumentTextExtractor>());
  ASSERT_NE(extractor, nullptr);
  // The extractor reports the same byte limit as the shared policy; one built with limits of its
  // own could pass the checks above and differ here.
  EXPECT_EQ(extractor->pageRenderingPolicy().cloudMaxRenderedBytes, 8388608);

  ASSERT_NE(c.get<services::ILegalVersionsService>(), nullptr);
  // Looks at all threads, and is done before the model rows are touched. Once the model library
  // exists, its background tasks may build the client at a moment the test cannot foresee, and
  // this check could no longer tell who asked.
  EXPECT_FALSE(wasBuilt<platform::HttpClient>());
  // The model library's own start-up tasks (checking and restoring the installed models) reach
  // for the downloader on the pool whenever they run; building the catalogue does not.
  ASSERT_NE(c.get<inference::IModelCatalogRepo>(), nullptr);
  // Resolving the catalogue also builds the library, which sets those tasks going. The two checks
  // below therefore use the record of this thread alone: a downloader built on the pool is
  // allowed, one built by the lookup itself is not.
  EXPECT_TRUE(wasBuilt<inference::IModelLibrary>());
  EXPECT_FALSE(wasBuiltHere<desktop::IDownloadService>());
  EXPECT_FALSE(wasBuiltHere<platform::HttpClient>());
}

// The extractor recognises a scanned page with the container's recognition service.
TEST_F(CommonModule, TheExtractorRecognisesScannedPagesWithTheRecognitionService) {
  Container& c = start({common::registerDocumentsAndDownloads});
  auto ocr = c.get<services::IOcrService>();
  EXPECT_NE(dynamic_cast<desktop::AppleDocumentRecognitionService*>(ocr.get()), nullptr);
  EXPECT_EQ(c.get<services::IOcrService>(), ocr);
  auto extractor = std::dynamic_pointer_cast<desktop::AppleDocumentTextExtractor>(c.get<desktop::IDocumentTextExtractor>());
  ASSERT_NE(extractor, nullptr);
  // The same instance, not just the same class: the extractor takes its recogniser from the
  // container, so replacing that definition also changes how scanned pages are read.
  EXPECT_EQ(extractor->ocrService(), ocr);

  // A scan is made in two steps. A page with real text is rendered to an image, and that image
  // becomes the sole content of a second document, whose words then exist as pixels and can be
  // found by recognition alone.
  desktop::testpdf::Page original;
  original.texts.push_back({72, 700, 30, "Delivery note 4471"});
  auto rendered = desktop::openPdfDocument(desktop::testpdf::writePdf({original}))->renderPageData(1, 1700);
  // The rendering may come back empty, and its bytes are dereferenced just below, so the test has
  // to stop here if it failed.
  ASSERT_TRUE(rendered);
  desktop::testpdf::Page scan;
  scan.jpeg = *rendered;
  auto extraction = extractor->extractDocument("att", "scan.pdf", desktop::testpdf::writePdf({scan}),
                                               desktop::DocumentExtractionPolicy::BOUNDED_LOCAL);
  // If the extraction ended in another way, `std::get` throws and the test fails on this line. The
  // result is a reference into `extraction`, which has to stay alive while the units are read.
  const auto& units = std::get<desktop::Completed>(extraction).context.units;
  ASSERT_EQ(units.size(), 1u);
  // Searches for the phrase instead of comparing the whole text, so extra characters or line
  // breaks around the recognised words do not fail the test.
  EXPECT_NE(units[0].ocrText.find("Delivery note 4471"), std::string::npos) << units[0].ocrText;
}

// Every state of the connectors repository gives one table, equal tables included.
TEST_F(CommonModule, TheConnectorNamesMapEachConnectorsStateToOneTable) {
  // Fills the static holder and keeps a second pointer for the test. This has to happen before the
  // names are resolved, since the definition returns whatever the holder contains at that time.
  auto repo = connectorsStandIn() = std::make_shared<ConnectorsStandIn>();
  Container& c = start({registerConnectorsStandIn, common::registerConnectorNames});
  auto names = c.get<sharedviewmodel::ConnectorNames>();
  EXPECT_EQ(c.get<sharedviewmodel::ConnectorNames>(), names);

  connectors::ConnectorsState withGmail;
  withGmail.connectors = {model::dto::Connector{.id = "c1", .name = "Gmail", .toolkit = "gmail"}};
  // Differs from the first state in the query alone, so the table made from it is the same. It is
  // there to show that a repeated table is still delivered.
  connectors::ConnectorsState searched = withGmail;
  searched.query = "mail";
  const std::vector<connectors::ConnectorsState> next{withGmail, searched};
  std::vector<sharedviewmodel::ConnectorNameTable> tables;
  // Each state is set once the table of the one before has come.
  platform::collectWhile(names->names, [&](const sharedviewmodel::ConnectorNameTable& table) {
    tables.push_back(table);
    // With two states to come, the run goes like this: the empty table makes the size 1 and sets
    // the first state, the second table makes it 2 and sets the other, and the third makes it 3,
    // which exceeds 2 and ends the collection. Setting both states at once could let one overwrite
    // the other unseen.
    if (tables.size() > next.size()) return false;
    repo->current.set(next[tables.size() - 1]);
    return true;
  });
  // The table is keyed by the connector's toolkit and gives its display name; the connector's own
  // id plays no part in it.
  const sharedviewmodel::ConnectorNameTable gmail{{"gmail", "Gmail"}};
  EXPECT_EQ(tables, (std::vector<sharedviewmodel::ConnectorNameTable>{{}, gmail, gmail}));
}

// The ticks of the model availability's changes, counted as they come.
struct AvailabilityTicks {
  // Collection starts in the constructor, on the scope's threads. The task keeps referring to the
  // network repository and the auth repository, so both have to be declared before this object and
  // outlive it.
  AvailabilityTicks(const inference::INetworkStatusRepo& network, const account::IAuthRepo& auth) {
    scope.launch([&] {
      common::modelAvailabilityChanges(network, auth).collect([this](const sharedviewmodel::Tick&) {
        ticks.update([](int n) { return n + 1; });
      });
    });
  }
  // Ends the task and waits for it, because it writes to `ticks` through `this`. Without the join
  // it could still be counting while the members are destroyed.
  ~AvailabilityTicks() { scope.job()->cancelAndJoin(); }
  // Waits for at least `count` ticks and gives false after ten seconds. It does not notice extra
  // ticks; a test that needs an exact number must stop the scope first and then read the value.
  bool reaches(int count) {
    return platform::withTimeoutOrNull(std::chrono::seconds(10), [&] {
             return ticks.asStateStream().waitUntil([count](int n) { return n >= count; });
           }).has_value();
  }
  platform::MutableStateStream<int> ticks{0};
  platform::Scope scope = platform::Scope::create();
};

TEST(ModelAvailabilityChangesThreads, EachOnlineAndEachSignInValueTicksOnce) {
  inference::NetworkStatusRepo network(true, false);
  account::testing_support::ScriptedAuthRepo auth;
  AvailabilityTicks counted(network, auth);
  ASSERT_TRUE(counted.reaches(2));  // the current value of each
  // Each change is awaited before the next one is made, so two changes cannot merge into one tick
  // and spoil the exact count at the end.
  network.update(false);
  ASSERT_TRUE(counted.reaches(3));
  auth.current.set(account::auth_state::Authenticated{account::AuthUser{"user-1", "ada@example.test"}});
  ASSERT_TRUE(counted.reaches(4));
  // The task is stopped before the count is read, so no late tick can slip in after the check. The
  // sum is 2 opening values, 1 for going offline and 1 for signing in, which makes 4; a change
  // that ticked twice would show as 5.
  counted.scope.job()->cancelAndJoin();
  EXPECT_EQ(counted.ticks.value(), 4);
}

// A state that changes and changes back before the follower looks still ticks: the recomputation
// that may have read the passing value (offline, signed out) is followed by one that reads the
// current one, from every starting state of either stream.
TEST(ModelAvailabilityChangesThreads, AChangeUndoneBeforeTheFollowerLooksStillTicks) {
  const account::AuthState signedIn = account::auth_state::Authenticated{account::AuthUser{"user-1", "ada@example.test"}};
  const account::AuthState signedOut = account::auth_state::Unauthenticated{};
  struct Case {
    const char* name;
    bool online;
    account::AuthState auth;
    // Makes both changes in a row with no wait in between, so the follower may well see nothing
    // but the final state, which equals the one it started from.
    std::function<void(inference::NetworkStatusRepo&, account::testing_support::ScriptedAuthRepo&)> changeAndBack;
  };
  // The cases take each of the two streams from each of its two states. In a given case one stream
  // changes and the other stands still, so a missing tick can be traced to its source.
  const std::vector<Case> cases{
      {"offline and online again", true, signedIn,
       [](auto& network, auto&) {
         network.update(false);
         network.update(true);
       }},
      {"online and offline again", false, signedOut,
       [](auto& network, auto&) {
         network.update(true);
         network.update(false);
       }},
      {"signed out and in again", true, signedIn,
       [&](auto&, auto& auth) {
         auth.current.set(signedOut);
         auth.current.set(signedIn);
       }},
      {"signed in and out again", true, signedOut,
       [&](auto&, auto& auth) {
         auth.current.set(signedIn);
         auth.current.set(signedOut);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    inference::NetworkStatusRepo network(c.online, false);
    account::testing_support::ScriptedAuthRepo auth;
    // The sign-in state is set before counting begins, so it arrives as the opening value and not
    // as a change. The two opening ticks are then awaited, and what comes after them belongs to
    // the change.
    auth.current.set(c.auth);
    AvailabilityTicks counted(network, auth);
    ASSERT_TRUE(counted.reaches(2));  // the current value of each
    // A third tick is required and more are allowed: depending on timing, the follower may see the
    // two changes separately or as one. Asking for an exact number would make the result depend on
    // the scheduler.
    c.changeAndBack(network, auth);
    EXPECT_TRUE(counted.reaches(3));
  }
}

// The notes view model's host over root states the test sets: one flag per root state and step, repeats
// included, through the notes view model over the real notes and chat flows.
TEST(NotesHostThreads, TheHostGivesTheRootsStepsToTheNotesViewModel) {
  using flowcoordinator::NotesFlowStep;
  using flowcoordinator::RootState;
  using flowcoordinator::RootStep;
  platform::MutableStateStream<RootState> root{RootState{}};
  // Atomic, because the callback handed to the host may be called from another thread than the one
  // that reads the count.
  std::atomic<int> presents{0};
  auto host = common::notesHost(root.asStateStream(), [&] { ++presents; });
  struct Case {
    RootStep step;
    bool presented, inFront, ready;
  };
  // The three flags narrow step by step. Login over the main content keeps the notes presented but
  // not ready; settings, connectors and agents are also ready but not in front; the main step
  // gives all three. A new root step needs a row of its own here.
  for (const Case& c : std::vector<Case>{{RootStep::LOADING, false, false, false},
                                         {RootStep::ONBOARDING_FLOW, false, false, false},
                                         {RootStep::LEGAL_UPDATE, false, false, false},
                                         {RootStep::APP_UPDATE, false, false, false},
                                         {RootStep::LOGIN_FLOW, true, false, false},
                                         {RootStep::SETTINGS_FLOW, true, false, true},
                                         {RootStep::CONNECTORS_FLOW, true, false, true},
                                         {RootStep::AGENTS_FLOW, true, false, true},
                                         {RootStep::MAIN, true, true, true}}) {
    root.set(RootState{c.step, std::nullopt});
    EXPECT_EQ(platform::first(host.presented), c.presented) << static_cast<int>(c.step);
    EXPECT_EQ(platform::first(host.inFront), c.inFront) << static_cast<int>(c.step);
    EXPECT_EQ(platform::first(host.ready), c.ready) << static_cast<int>(c.step);
  }
  // From the main step to the settings: presented twice.
  std::vector<bool> presented;
  // The table above left the root at the main step, so the first value is true. Setting the
  // settings step from inside the collector gives a second true, and the collection ends at two
  // values. A stream that dropped repeats would never deliver the second.
  platform::collectWhile(host.presented, [&](bool value) {
    presented.push_back(value);
    root.set(RootState{RootStep::SETTINGS_FLOW, std::nullopt});
    return presented.size() < 2;
  });
  EXPECT_EQ(presented, (std::vector<bool>{true, true}));

  // The chat flow works under this scope, which is ended at the very bottom, after the view model
  // that uses the flow is gone.
  platform::Scope flows = platform::Scope::create();
  auto notesFlow = std::make_shared<flowcoordinator::NotesFlowCoordinator>();
  auto chat = std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, flows);
  {
    // The inner block limits the life of the view model, so it is destroyed while the flows and
    // the root stream it follows still exist.
    sharedviewmodel::NotesSharedViewModel::Collaborators k;
    k.coordinator = notesFlow;
    k.noteChats = std::make_shared<sharedviewmodel::NoteChats>(chat, nullptr, nullptr,
                                                               sharedviewmodel::NoteChats::LinkNotes{},
                                                               sharedviewmodel::NoteChats::OnFailure{}, notesFlow);
    // The same host whose flags were checked above now drives a real view model, so the rest of
    // the test shows what those flags lead to on screen.
    k.host = host;
    k.analytics = std::make_shared<lumar::NoOpAnalyticsService>();
    k.scope = newSupervisorScope();
    sharedviewmodel::NotesSharedViewModel notes(std::move(k));
    // Polls the state for up to ten seconds.
    const auto reaches = [&](NotesFlowStep step, bool chatShown) {
      // The state settles on other threads after the root changes, so it is polled every 2
      // milliseconds until it matches or ten seconds have passed. It returns at the first match
      // and does not show that the state stays that way.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      for (;;) {
        const auto s = notes.uiState().value();
        if (s.step == step && s.isChatShown == chatShown) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
    // The root still stands at the settings step from the collection above. Moving to the main
    // step opens the feed with no chat shown.
    root.set(RootState{RootStep::MAIN, std::nullopt});
    EXPECT_TRUE(reaches(NotesFlowStep::FEED, false));
    // Onboarding does not present the notes, so the view model falls back to idle. The login step
    // after it presents them again without the main step in between, and the feed returns.
    root.set(RootState{RootStep::ONBOARDING_FLOW, std::nullopt});
    EXPECT_TRUE(reaches(NotesFlowStep::IDLE, false));
    // Signing in over the main content keeps the notes screens.
    root.set(RootState{RootStep::LOGIN_FLOW, std::nullopt});
    EXPECT_TRUE(reaches(NotesFlowStep::FEED, false));
    // Opening a note and showing the chat are two separate flows; the expected state has to
    // reflect both, the focused note and the chat over it.
    notesFlow->openNote({"space", "note"});
    chat->show();
    EXPECT_TRUE(reaches(NotesFlowStep::FOCUS, true));
    // One call has three effects, checked in turn: the host's callback ran once, the chat is
    // hidden, and the notes are back at the feed. The count of 1 also shows that none of the root
    // changes before it used the callback.
    notes.showFeed();
    EXPECT_EQ(presents, 1);
    // Read directly, without polling: the chat has to be hidden by the time `showFeed` returns,
    // while the view model's own state may follow later.
    EXPECT_FALSE(chat->isShown().value());
    EXPECT_TRUE(reaches(NotesFlowStep::FEED, false));
  }
  flows.cancel();
  flows.join();
}

// The notes view model's derived sources: the family's other named members, the preferred name of the held
// account only, and whether any connection has a proactive value.
TEST(NotesViewModelSources, EachSourceGivesTheValueTheGreetingAndTheFeedRead) {
  using sharedviewmodel::FamilyMemberRow;
  using sharedviewmodel::FamilyMembersUiState;
  // Five rows for the filter: the reader's own row, two named members, a newcomer with the last
  // flag set, and one with no name. The own row, the newcomer and the nameless one drop out, which
  // leaves Ann and Bob in row order.
  FamilyMembersUiState family;
  family.rows = {FamilyMemberRow{"me", "Me", true}, FamilyMemberRow{"ann", "Ann"},
                 FamilyMemberRow{"new", "Newcomer", false, true}, FamilyMemberRow{"anon", std::nullopt},
                 FamilyMemberRow{"bob", "Bob"}};
  platform::MutableStateStream<FamilyMembersUiState> members{family};
  EXPECT_EQ(platform::first(common::familyMemberNames(members.asStateStream())),
            (std::vector<std::string>{"Ann", "Bob"}));
  // With nobody left after filtering, the source gives an empty list and not the absence of a
  // value, so what reads it is not kept waiting.
  members.set(FamilyMembersUiState{std::nullopt, {FamilyMemberRow{"me", "Me", true},
                                                  FamilyMemberRow{"new", "Newcomer", false, true}}});
  EXPECT_TRUE(platform::first(common::familyMemberNames(members.asStateStream())).empty());

  // The name the home greets by: the held account's; a held account's own profile with no name,
  // or another account's profile (before the held one's comes), none; and nothing said while no
  // account is held or its profile is gone (the account leaving, its home torn down): the name
  // given last stays, so the greeting of a home that is going is not renamed.
  using Said = std::optional<std::optional<std::string>>;
  // Two levels of optional tell two answers apart: the outer one empty means nothing is said,
  // while the outer one filled with an empty inner one says that there is no name. `in_place`
  // builds the second; a plain `nullopt` would give the first.
  const Said noName{std::in_place};
  struct NameCase {
    const char* what;
    std::optional<std::string> held;
    std::optional<account::Profile> profile;
    Said said;
  };
  for (const auto& c : std::vector<NameCase>{
           {"the held account's name", "a-1", account::Profile{"a-1", "Ada"}, Said{"Ada"}},
           {"the held account without a name", "a-1", account::Profile{"a-1", std::nullopt}, noName},
           {"another account's profile", "a-1", account::Profile{"a-2", "Bea"}, noName},
           {"no account held, its profile still there", std::nullopt, account::Profile{"a-1", "Ada"}, std::nullopt},
           {"the held account's profile gone", "a-1", std::nullopt, std::nullopt},
           {"no account, no profile", std::nullopt, std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.what);
    // The rule is checked as a plain function first, where saying nothing is a value that can be
    // compared. The stream version below can show it only by staying silent.
    EXPECT_EQ(common::preferredNameFor(c.held, c.profile), c.said);
    // In these cases the stream has no value to give, so asking for its first one would wait for
    // something that does not come.
    if (!c.said) continue;
    const platform::MutableStateStream<std::optional<std::string>> held{c.held};
    const platform::MutableStateStream<std::optional<account::Profile>> profile{c.profile};
    // The same expectation through the streams: the outer optional is taken off, since an emitted
    // value is always something said, and the inner one is the name or its absence.
    EXPECT_EQ(platform::first(common::preferredNameOfHeldAccount(held.asStateStream(), profile.asStateStream())),
              *c.said);
  }

  connectors::ConnectorsState state;
  const platform::MutableStateStream<connectors::ConnectorsState> none{state};
  EXPECT_FALSE(platform::first(common::mailOrCalendarConnected(none.asStateStream())));
  // Two connections that exist but carry no proactive value still count as no; the number of
  // accounts alone does not decide.
  state.accounts.resize(2);
  const platform::MutableStateStream<connectors::ConnectorsState> quiet{state};
  EXPECT_FALSE(platform::first(common::mailOrCalendarConnected(quiet.asStateStream())));
  // The value is set on the second account, so looking at the first one alone would miss it. It
  // reads "off" and counts all the same: what matters is that a value is present, not what it
  // says.
  state.accounts[1].proactive = "off";
  const platform::MutableStateStream<connectors::ConnectorsState> proactive{state};
  EXPECT_TRUE(platform::first(common::mailOrCalendarConnected(proactive.asStateStream())));
}

// Adds a server on the loopback address to the container tests, so a real backend client can send
// requests and the test can look up in the server's log which of them arrived.
class BackendClientDefinition : public CommonModule {
 protected:
  BackendClientDefinition() {
    // A successful empty reply for the one procedure that `probe` calls. The client's result is
    // not looked at; that the call ended without an error, and the server's log, are what count.
    server.route("POST", "/rest/v1/rpc/probe",
                 [](const localservices::LoggedRequest&) { return localservices::Reply{200, "{}"}; });
  }
  // The settings module the program passes and the offline switch.
  Container& startWithServices(bool localStandIns, bool simulateOffline, std::string realtime = "") {
    // The offline switch is passed as a container property in text form, and is set in both cases
    // instead of being left out when it is off. The service settings come as an extra module after
    // the others.
    return start({common::registerSessionAndBackend}, {{SIMULATE_OFFLINE_PROPERTY, simulateOffline ? "true" : "false"}},
                 {serviceSettingsModule({.backendAddress = server.origin(),
                                         .publishableKey = "sb_publishable_test",
                                         .realtimeOrigin = std::move(realtime),
                                         .websiteOrigin = server.origin(),
                                         .localStandIns = localStandIns})});
  }
  // Turns the outcome of one call into a text that can be compared: "sent" if it went through, or
  // the message of the input/output error. An exception of another kind is not caught and fails
  // the test.
  std::string probe(platform::BackendClient& client) {
    try {
      client.callProcedure("probe", platform::OrderedJson::object(), "app_api", false);
      return "sent";
    } catch (const platform::IoError& e) {
      return e.what();
    }
  }

  // Holds a log of the requests it received, by path. Its origin serves as both the backend
  // address and the website origin in the settings.
  localservices::LoopbackServer server;
};

TEST_F(BackendClientDefinition, TheSimulatedOfflineSwitchStopsEveryRequestUntilItIsTurnedOff) {
  Container& c = startWithServices(true, true);
  auto client = c.get<platform::BackendClient>();
  EXPECT_EQ(probe(*client), "No connection");
  // The error text alone would not show where the call ended. The empty log shows that the request
  // was stopped before it reached the network.
  EXPECT_TRUE(server.requests("/rest/v1/rpc/probe").empty());

  // The switch is turned off through the network status repository while the client stays the same
  // object, so the client has to look at the status for each call and not once when it is built.
  c.get<inference::INetworkStatusRepo>()->simulateOffline(false);
  EXPECT_EQ(probe(*client), "sent");
  // Exactly one request: the call that was refused earlier was not kept back and sent along once
  // the connection returned.
  EXPECT_EQ(server.requests("/rest/v1/rpc/probe").size(), 1u);
}

TEST_F(BackendClientDefinition, PlainLoopbackRealtimeIsAllowedOnlyForTheLocalStandIns) {
  // The stand-ins speak http on loopback; the built-in services never do.
  EXPECT_THROW(startWithServices(false, false).get<platform::BackendClient>(),
               platform::InstanceCreationError);
  // The fixture holds one container at a time, and the next `start` replaces the pointer. Its
  // destructor then sees the second container alone, so the first is closed by hand.
  container->close();

  // A second server gives the realtime origin an address of its own. With one server for both, the
  // test could not tell which setting the socket had used.
  localservices::LoopbackServer realtime;
  Container& c = startWithServices(true, false, realtime.origin());
  auto client = c.get<platform::BackendClient>();
  ASSERT_NE(client->realtime(), nullptr);
  // Subscribing to a channel is what makes the client open its socket. That happens in the
  // background, so the server's log is polled afterwards: 200 rounds of 10 milliseconds, about two
  // seconds at most.
  client->realtime()->channel("probe")->subscribe();
  // The socket is opened at the realtime origin, not at the backend address.
  for (int i = 0; i < 200 && realtime.requests("/realtime/v1/websocket").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(realtime.requests("/realtime/v1/websocket").empty());
  // The counterpart to the check above: the backend server must not have seen the socket request,
  // even though it is the address used for ordinary calls.
  EXPECT_TRUE(server.requests("/realtime/v1/websocket").empty());
}

}  // namespace
}  // namespace vorla::di::common_module_test

namespace vorla::di::common_module_test {
namespace {

TEST(JoinStateFlagsThreads, InvitedWhileALinkWaitsAndInvalidOnlyForAnInvalidLink) {
  using namespace sharedviewmodel::join_state;
  using sharedviewmodel::JoinUiState;
  using sharedviewmodel::JoinUnavailable;
  platform::MutableStateStream<JoinUiState> join{JoinUiState{Hidden{}}};
  // Both flags are derived once and then read again for each state, so the table also shows that a
  // derived stream follows later changes of its source.
  const auto invited = common::invitedBy(join.asStateStream());
  const auto invalid = common::invalidInviteBy(join.asStateStream());
  struct Case {
    JoinUiState state;
    bool invited, invalid;
  };
  // One row for each join state, with the unavailable state split by reason. A held link alone
  // counts as invited; once it is being checked or previewed it no longer does. Of the three
  // reasons, the invalid link alone sets the second flag.
  for (const Case& c : std::vector<Case>{{Hidden{}, false, false},
                                         {Held{}, true, false},
                                         {Checking{}, false, false},
                                         {Preview{}, false, false},
                                         {Waiting{}, false, false},
                                         {Joined{}, false, false},
                                         {AlreadyMember{}, false, false},
                                         {Unavailable{JoinUnavailable::INVALID_LINK}, false, true},
                                         {Unavailable{JoinUnavailable::UNAVAILABLE}, false, false},
                                         {Unavailable{JoinUnavailable::ALREADY_IN_FAMILY}, false, false}}) {
    join.set(c.state);
    // The first value of a derived stream reflects the state just set, so no wait is needed
    // between setting the state and reading the flags.
    EXPECT_EQ(platform::first(invited), c.invited) << platform::toText(c.state);
    EXPECT_EQ(platform::first(invalid), c.invalid) << platform::toText(c.state);
  }
  // Each join state gives a flag, the same one twice included.
  join.set(Hidden{});
  std::vector<bool> seen;
  platform::collectWhile(invited, [&](bool value) {
    seen.push_back(value);
    // The states Hidden and Checking both give false, so the flag does not change while the state
    // does. Two collected values show that the repeat is passed on; the second one ends the
    // collection.
    join.set(Checking{});
    return seen.size() < 2;
  });
  EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}

TEST(JoinLandingAnnouncesThreads, NothingIsAnnouncedDuringOnboarding) {
  using flowcoordinator::RootState;
  using flowcoordinator::RootStep;
  platform::MutableStateStream<RootState> root{RootState{}};
  // Counts how often the root's stream is asked for, which shows when the root is looked up and
  // not merely what the answer is.
  int asked = 0;
  const auto announces = common::announcesOutsideOnboarding([&] {
    ++asked;
    return root.asStateStream();
  });
  // Making the function must not look up the root. Whoever builds an object with it can do so
  // before the root exists, as long as the function is not called until later.
  EXPECT_EQ(asked, 0);
  root.set(RootState{RootStep::ONBOARDING_FLOW, std::nullopt});
  EXPECT_FALSE(announces());
  root.set(RootState{RootStep::MAIN, std::nullopt});
  EXPECT_TRUE(announces());
  // Login is not onboarding: joining is announced there as it is over the main content. The final
  // count of 3 matches the three calls, so the root is asked for anew each time and no answer is
  // kept.
  root.set(RootState{RootStep::LOGIN_FLOW, std::nullopt});
  EXPECT_TRUE(announces());
  EXPECT_EQ(asked, 3);
}

// The common module's own definition of T, registered lazily into `m` without the rest of its
// group (whose eager rows would need the whole graph).
template <class T>
void listDefinition(platform::Module& m) {
  // Searches for the unqualified key, so this helper does not find a definition registered under a
  // name, such as the secure storages.
  for (const auto& definition : commonModule()->definitions()) {
    if (definition.key == DefinitionKey{typeid(T), std::nullopt}) {
      // The factory is copied into the new definition, which can then outlive the module it came
      // from. It is the one thing carried over, so the row becomes lazy whatever its eager flag
      // was. The cast needs the factory to hold exactly a shared pointer to T and throws
      // otherwise.
      m.single<T>([factory = definition.factory](Container& c) { return std::any_cast<std::shared_ptr<T>>(factory(c)); });
      return;
    }
  }
  // Records a failure and carries on. The container then lacks the definition, so a later lookup
  // fails too; this message is the one that names the cause.
  ADD_FAILURE() << "The common module has no definition of " << typeid(T).name();
}

// A stand-in definition that fails when built: the recorder still sees it asked for.
template <class T>
void failingDefinition(platform::Module& m) {
  // The failure happens inside the container's construction and reaches the caller as an
  // `InstanceCreationError`. The recorder has noted the key by then, so `wasBuilt` gives true for
  // a definition whose factory threw.
  m.single<T>([](Container&) -> std::shared_ptr<T> { throw platform::IllegalStateError("not in this test"); });
}

TEST_F(CommonModule, BuildingThePinHostBuildsNeitherTheTrustedDevicesViewModelNorTheRoot) {
  namespace fc = flowcoordinator;
  namespace svm = sharedviewmodel;
  namespace support = sharedviewmodel::testing_support;
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor);
  auto standIns = platform::Module::create();
  standIns->single<svm::PinSetupSharedViewModel>([scope](Container&) -> std::shared_ptr<svm::PinSetupSharedViewModel> {
    return std::make_shared<svm::DefaultPinSetupSharedViewModel>(
        std::make_shared<support::FakePinAccountRepo>(), std::make_shared<fc::PinSetupFlowCoordinator>(),
        std::make_shared<support::FakeDeviceOwner>(), std::make_shared<lumar::NoOpAnalyticsService>(), scope);
  });
  standIns->single<fc::SettingsFlowCoordinator>([](Container&) { return std::make_shared<fc::SettingsFlowCoordinator>(); });
  standIns->single<account::IAuthRepo>(
      [](Container&) -> std::shared_ptr<account::IAuthRepo> { return std::make_shared<support::FakeAuthRepo>(); });
  // Two traps: if building the host resolved either of them, the first lookup below would throw,
  // and the record would show which one was asked for.
  failingDefinition<svm::TrustedDevicesSharedViewModel>(*standIns);
  failingDefinition<fc::RootCoordinator>(*standIns);
  Container& c = start({listDefinition<svm::SettingsPinHost>}, {}, {standIns});

  auto host = c.get<svm::SettingsPinHost>();
  EXPECT_FALSE(wasBuilt<svm::TrustedDevicesSharedViewModel>());
  EXPECT_FALSE(wasBuilt<fc::RootCoordinator>());
  // A finished change lets the devices page reload the PIN status: only now is it looked up.
  EXPECT_THROW(host->onOutcome(svm::PinSetupOutcome{"run-1", fc::PinSetupMode::CHANGE, fc::PinSetupResult::COMPLETED}),
               platform::InstanceCreationError);
  EXPECT_TRUE(wasBuilt<svm::TrustedDevicesSharedViewModel>());
  // Passing on the outcome reaches the trusted devices and goes no further: the root has not been
  // asked for even now.
  EXPECT_FALSE(wasBuilt<fc::RootCoordinator>());
  scope.job()->cancelAndJoin();
}

// The account refresh over its real follower rules and a hub the test publishes into; it
// records what each follower registered through it asked for, and counts their runs.
class RecordingRefresh final : public account::IAccountRefresh {
 public:
  // The refresh works for the fixed account "me", so events and access states in a test have to
  // use that name to be served. The clock is wrapped in a shared pointer that owns nothing, since
  // the system clock is not this object's to delete.
  explicit RecordingRefresh(platform::Scope scope)
      : real(std::make_unique<account::AccountRefresh>(
            [] { return std::optional<std::string>("me"); }, &hub, std::move(scope),
            std::shared_ptr<const platform::MonotonicClock>(std::shared_ptr<void>(), &platform::systemMonotonicClock()),
            [](std::exception_ptr) {}, account::AccountRefresh::JOINED_COVERS)) {}

  void follow(account::FollowOptions options, Refresh refresh) override {
    {
      // The lock covers the copy of the options and is released before the real refresh is called,
      // so a callback that starts right away does not run under it. The copy comes first because
      // the options are moved on afterwards.
      std::lock_guard lock(mutex);
      asked.push_back(options);
    }
    real->follow(std::move(options), [this, refresh = std::move(refresh)](const std::string& accountId,
                                                                           const account::RefreshCause& cause) {
      // The count goes up after the callback has returned, so waiting for n runs means that n
      // callbacks have finished, not merely begun.
      refresh(accountId, cause);
      runs.update([](int n) { return n + 1; });
    });
  }
  // Takes the counter as an argument, so the same bounded wait serves both the runs counted here
  // and a counter of the test's own. It gives false after ten seconds.
  bool reaches(const platform::MutableStateStream<int>& count, int wanted) {
    return platform::withTimeoutOrNull(std::chrono::seconds(10), [&] {
             return count.asStateStream().waitUntil([wanted](int n) { return n >= wanted; });
           }).has_value();
  }

  std::mutex mutex;
  // What each follower asked for, in the order of registration. Guarded by `mutex`, so readers
  // have to take the lock as well.
  std::vector<account::FollowOptions> asked;
  platform::MutableStateStream<int> runs{0};
  space::AuthorityEventHub hub{64};
  // Last: its tasks end before what they use is destroyed.
  std::unique_ptr<account::AccountRefresh> real;
};

class JoinInvitationFollowerThreads : public CommonModule {};

// The join invitation view model re-checks a waiting invitation on a membership or invitations
// change of the ready account and on a return to the foreground, never on a change of devices.
TEST_F(JoinInvitationFollowerThreads, MembershipInvitationsAndTheForegroundRecheckTheWaitingInvitation) {
  namespace fc = flowcoordinator;
  namespace svm = sharedviewmodel;
  namespace support = sharedviewmodel::testing_support;
  using space::AuthorityEventKind;
  // One scope carries the refresh, the chat flow and through them the followers; cancelling and
  // joining it at the end stops all of that work together.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor);
  auto refresh = std::make_shared<RecordingRefresh>(scope);
  space::AuthorityEventHub& hub = refresh->hub;
  auto joins = std::make_shared<support::FakeJoinRepo>();
  // The repository answers that the invitation is still waiting, so a check changes nothing that
  // would stop later checks and each trigger can be counted on its own.
  joins->setWait(family::InvitationWait{family::invitation_wait::Waiting{"Ada", false}});
  // Shared by the invitation inbox and the host consent, so both read and write one store. Their
  // clocks are fixed at the same moment, which keeps time out of the test.
  auto storage = std::make_shared<support::MemoryStorage>();
  auto access = std::make_shared<account::AccountAccessRepo>();
  // The account is made ready before the container starts, and under the same name that the
  // refresh uses, so the view model finds a ready account from its first moment.
  access->transition(model::account_access::SpaceReady{"me", "k", "p"});

  auto standIns = platform::Module::create();
  standIns->single<family::IInvitationJoinRepo>(
      [joins](Container&) -> std::shared_ptr<family::IInvitationJoinRepo> { return joins; });
  standIns->single<family::InvitationInbox>([storage](Container&) {
    return std::make_shared<family::InvitationInbox>(storage, [] { return std::int64_t{1'000}; });
  });
  standIns->single<account::IAccountAccessRepo>(
      [access](Container&) -> std::shared_ptr<account::IAccountAccessRepo> { return access; });
  standIns->single<family::IFamilyHostRepo>(
      [](Container&) -> std::shared_ptr<family::IFamilyHostRepo> { return std::make_shared<support::ScriptedHostRepo>(); });
  standIns->single<fc::ChatFlowCoordinator>(
      [scope](Container&) { return std::make_shared<fc::ChatFlowCoordinator>(std::nullopt, scope); });
  standIns->single<family::JoinHostConsent>([storage](Container&) {
    return std::make_shared<family::JoinHostConsent>(storage, [] { return std::int64_t{1'000}; });
  });
  standIns->single<family::IFamilyMembersRepo>(
      [](Container&) -> std::shared_ptr<family::IFamilyMembersRepo> { return std::make_shared<support::FakeFamilyRepo>(); });
  standIns->single<account::IAccountRefresh>(
      [refresh](Container&) -> std::shared_ptr<account::IAccountRefresh> { return refresh; });
  Container& c = start({listDefinition<svm::JoinInvitationSharedViewModel>}, {}, {standIns});

  auto join = c.get<svm::JoinInvitationSharedViewModel>();
  EXPECT_FALSE(wasBuilt<fc::RootCoordinator>());
  {
    std::lock_guard lock(refresh->mutex);
    // Exactly one follower must have been registered by building the view model. The test stops
    // here if not, because the next line takes the first entry and would have none to take from an
    // empty list.
    ASSERT_EQ(refresh->asked.size(), 1u);
    const account::FollowOptions& options = refresh->asked.front();
    // The set is compared as a whole, so listening to one more kind of change, such as devices,
    // fails here even before an event is published.
    EXPECT_EQ(options.kinds, (std::set<AuthorityEventKind>{AuthorityEventKind::MEMBERSHIP, AuthorityEventKind::INVITATIONS}));
    EXPECT_EQ(options.step, account::RefreshStep::REPOS);
    EXPECT_TRUE(options.onForeground);
    EXPECT_TRUE(options.joinsFeed());
  }
  // A follower of the devices of its own, to know when a devices change has been served.
  platform::MutableStateStream<int> devicesServed{0};
  // Registered on the real refresh directly, so it appears neither in `asked` nor in `runs`. It
  // listens to devices alone and not to the return to the foreground, so its counter moves for the
  // devices event and nothing else.
  refresh->real->follow(account::FollowOptions{.onForeground = false, .kinds = {AuthorityEventKind::DEVICES},
                                               .onJoined = false},
                        [&](const std::string&, const account::RefreshCause&) {
                          devicesServed.update([](int n) { return n + 1; });
                        });
  // The refresh subscribes from its own tasks. Publishing waits for that subscription, so the
  // first event has someone to receive it.
  hub.awaitSubscribers(1);
  const auto changed = [&](AuthorityEventKind kind, std::int64_t revision) {
    // Each event names the account "me" and carries a higher revision than the one before, 1, 2
    // and 3, so none of them looks older than what was already served.
    hub.publish(space::AuthorityEvent{space::authority_event::Changed{"me", "space-1", kind, revision}});
  };

  // That something does not happen cannot be awaited. The devices change is therefore sent first
  // and its serving confirmed by the extra follower; if the view model listened to it too, the run
  // count after the membership change would come to 2 instead of 1.
  changed(AuthorityEventKind::DEVICES, 1);
  ASSERT_TRUE(refresh->reaches(devicesServed, 1));
  changed(AuthorityEventKind::MEMBERSHIP, 2);
  ASSERT_TRUE(refresh->reaches(refresh->runs, 1));
  // The run is counted when the callback returns, while the check it started may still be going.
  // The test waits for the check to end before it counts the checks.
  ASSERT_TRUE(joins->ended("waiting"));
  // The devices change ran nothing of the view model: one pass, one check.
  EXPECT_EQ(refresh->runs.value(), 1);
  EXPECT_EQ(joins->count("waiting"), 1u);
  // The state is published after the check, possibly on another thread, so it is awaited and not
  // read at once. It carries the name from the repository's answer.
  EXPECT_TRUE(support::becomes<svm::JoinUiState>(join->uiState(), [](const svm::JoinUiState& state) {
    return state == svm::JoinUiState{svm::join_state::Waiting{"Ada", false, false}};
  }));

  changed(AuthorityEventKind::INVITATIONS, 3);
  // The totals are cumulative: membership gave 1, invitations make it 2 and the foreground makes
  // it 3. Each trigger is awaited before the next, so two of them cannot be joined into one run.
  ASSERT_TRUE(refresh->reaches(refresh->runs, 2));
  ASSERT_TRUE(joins->called("waiting", 2));
  // Called on the refresh itself, in place of an application really coming to the front. No event
  // is published, so the third run can come from the foreground alone.
  refresh->real->onForeground();
  ASSERT_TRUE(refresh->reaches(refresh->runs, 3));
  ASSERT_TRUE(joins->called("waiting", 3));
  // The extra follower refers to a counter on this stack frame, so the tasks have to be over
  // before the function returns and the counter is gone.
  scope.job()->cancelAndJoin();
}

TEST(InvitationsRefresherThreads, EveryReadyAccountRefreshesAndNoneDoesNot) {
  // An account is ready from the start, so the opening value must already cause a refresh, without
  // a change having to come first.
  platform::MutableStateStream<std::optional<std::string>> ready{std::string("ada")};
  platform::MutableStateStream<int> refreshes{0};
  platform::Scope scope = platform::Scope::create();
  common::refreshWhenReady(scope, ready.asStateStream(), [&] { refreshes.update([](int n) { return n + 1; }); });
  const auto reaches = [&](int count) {
    return platform::withTimeoutOrNull(std::chrono::seconds(10), [&] {
      return refreshes.asStateStream().waitUntil([&](int n) { return n >= count; });
    }).has_value();
  };
  ASSERT_TRUE(reaches(1));
  ready.set("bea");
  ASSERT_TRUE(reaches(2));
  // The absence and the next account are set without a wait between them. Whether or not the
  // follower gets to see the absence, the new account has to bring exactly one more refresh.
  ready.set(std::nullopt);
  ready.set("cai");
  ASSERT_TRUE(reaches(3));
  scope.job()->cancelAndJoin();
  // Read after the scope has ended, so no refresh can still be on its way. Three accounts give 3;
  // a refresh for the absent account would have made it 4.
  EXPECT_EQ(refreshes.value(), 3);
}

}  // namespace
}  // namespace vorla::di::common_module_test
