// The container start with the real modules, as the application starts it, against the local
// stand-ins in this process: every eager singleton builds, in the module's order, and every
// accessor the screens read resolves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <type_traits>
#include <typeindex>

#include "platform/di/container.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/lifecycle/app_lifecycle_repo.hpp"
#include "shared/account/status/analytics_identity_repo.hpp"
#include "shared/account/versions/app_version_gate.hpp"
#include "shared/di/close_container.hpp"
#include "shared/di/common_module.hpp"
#include "shared/di/graph_scopes.hpp"
#include "shared/di/init_container.hpp"
#include "shared/di/inject.hpp"
#include "shared/di/tests/common_test_doubles.hpp"
#include "shared/di/tests/container_start_fixture.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/invitations/join_host_consent.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/coordinator/connectivity_notice_coordinator.hpp"
#include "shared/sharedviewmodel/settings/push_permission_shared_view_model.hpp"
#include "shared/flowcoordinator/coordinator/app_coordinator.hpp"
#include "shared/flowcoordinator/coordinator/deep_link_coordinator.hpp"
#include "shared/flowcoordinator/coordinator/push_notification_coordinator.hpp"
#include "shared/flowcoordinator/coordinator/push_open_router.hpp"
#include "shared/flowcoordinator/push_permission_flow.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/flowcoordinator/root/navigation_analytics.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/persistence/store/retired_local_data_cleanup.hpp"
#include "shared/persistence/store/store_manager.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/services/push/push_registration_repo.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/feedback/feedback_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/email_auth_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/preferred_name_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/sign_in_verification_shared_view_model.hpp"
#include "shared/account/access/account_lifecycle_repo.hpp"
#include "shared/family/pin/pin_account_repo.hpp"
#include "shared/note/action_proposal_repo.hpp"
#include "shared/note/note_codec.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/note/suggested_update_repo.hpp"
#include "shared/space/space_record_writer.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_access_request_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_departure_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_step_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/held_family_access_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/delete_account_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/edit_email_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_main_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/sign_out_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/email_change_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/runner_settings_shared_view_model.hpp"
#include "shared/runner/trust/secure_chain_repo.hpp"
#include "testing/program/local_services.hpp"
#include "shared/account/auth/auth_repo.hpp"

#include <chrono>
#include <thread>

namespace vorla::di::container_start_test {
namespace {

using platform::Container;
using platform::DefinitionKey;

// The common module's eager rows, then the network module's; the runner module's come after.
const std::vector<std::type_index>& eagerRows() {
  static const std::vector<std::type_index> rows = {
      typeid(persistence::IStoreManager),
      typeid(persistence::RetiredLocalDataCleanup),
      typeid(flowcoordinator::ConnectivityNoticeCoordinator),
      typeid(services::IPushRegistrationRepo),
      typeid(flowcoordinator::IPushNotificationCoordinator),
      typeid(account::IProfileRepo),
      typeid(family::JoinedHostConnector),
      typeid(flowcoordinator::AppCoordinator),
      typeid(flowcoordinator::RootCoordinator),
      typeid(flowcoordinator::NavigationAnalyticsCoordinator),
      typeid(account::AnalyticsIdentityRepo),
      typeid(sharedviewmodel::ChatSharedViewModel),
      typeid(sharedviewmodel::NotesSharedViewModel),
      typeid(sharedviewmodel::AccountSetupSharedViewModel),
      typeid(sharedviewmodel::FamilyInvitationsSharedViewModel),
      typeid(sharedviewmodel::JoinInvitationSharedViewModel),
  };
  return rows;
}

class ContainerStart : public testing::Test {
 protected:
  ContainerStart() {
    // The test's thread is the main thread: the view models deliver their follows to it.
    platform::Dispatchers::setMain(main);
    Container::setConstructionRecorderForTesting([this](const DefinitionKey& key) {
      std::lock_guard lock(mutex);
      asked.push_back(key.type);
    });
  }
  ~ContainerStart() override {
    // Closed while the stand-ins still answer; what the close left for the main thread runs.
    Container::closeGlobal();
    main->drain();
    Container::setConstructionRecorderForTesting({});
    platform::Dispatchers::setMain(nullptr);
  }

  // Runs the main thread's tasks until `done` holds, for up to ten seconds.
  template <class F>
  bool eventually(F done) {
    return testing_support::drainUntil(*main, done, 10);
  }

  ServiceSettings settings() {
    return testing_support::localServiceSettings(services);
  }
  Container& start() {
    return di::initContainer(std::make_shared<testing_support::NullPostHogClient>(), std::make_shared<testing_support::LockedBridge>(), false, settings());
  }
  // Where each type was first asked for; -1 when never.
  std::ptrdiff_t firstAsked(std::type_index type) {
    std::lock_guard lock(mutex);
    auto at = std::find(asked.begin(), asked.end(), type);
    return at == asked.end() ? -1 : at - asked.begin();
  }

  // Signs `email` in through the real view models, from the root's onboarding step to the
  // preferred-name step, with the code the stand-in backend mailed.
  void signInWithAMailedCode(const std::string& email) {
    Inject inject;
    // The root's first step resets the flows over it: the account flow opens over onboarding.
    ASSERT_TRUE(eventually([&] {
      return inject.rootCoordinator()->rootState().value().currentStep == flowcoordinator::RootStep::ONBOARDING_FLOW;
    }));
    auto login = inject.loginFlowCoordinator();
    login->start(flowcoordinator::LoginFlowOrigin::ONBOARDING, "first-run");
    auto emailAuth = inject.emailAuthSharedViewModel();
    // The e-mail step is on screen once the flow has its visit; a code asked for before is ignored.
    ASSERT_TRUE(eventually([&] { return login->currentState().navigation.current().has_value(); }));
    emailAuth->setEmail(email);
    emailAuth->sendOTP();
    ASSERT_TRUE(eventually([&] { return login->currentState().currentStep == flowcoordinator::LoginFlowStep::OTP_VERIFICATION; }))
        << emailAuth->uiState().value().errorMessage.value_or("no error") << " sending "
        << emailAuth->uiState().value().isSending;
    const auto code = services.backend().latestCode(email);
    ASSERT_TRUE(code.has_value());

    auto verification = inject.signInVerificationSharedViewModel();
    // The code-entry page takes up the address on the main thread before the code is typed.
    ASSERT_TRUE(eventually([&] { return verification->uiState().value().email == email; }));
    verification->setCode(*code);
    verification->verify();
    // A new account names itself next; the auth repository holds the signed-in user.
    EXPECT_TRUE(eventually([&] { return login->currentState().currentStep == flowcoordinator::LoginFlowStep::PREFERRED_NAME; }))
        << static_cast<int>(login->currentState().currentStep);
    auto auth = Container::global().get<account::IAuthRepo>();
    EXPECT_TRUE(eventually([&] {
      return std::holds_alternative<account::auth_state::Authenticated>(auth->state().value());
    }));
  }

  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  testing_support::ContainerMachine machine;
  localservices::LocalServices services;
  std::mutex mutex;
  std::vector<std::type_index> asked;
};

TEST_F(ContainerStart, EveryEagerSingletonIsBuiltInTheModulesOrder) {
  ASSERT_NO_THROW(start());
  const std::vector<std::type_index>& eager = eagerRows();
  std::ptrdiff_t previous = -1;
  for (const auto& type : eager) {
    const auto at = firstAsked(type);
    EXPECT_GT(at, previous) << type.name();
    previous = at;
  }
  EXPECT_GE(firstAsked(typeid(inference::INetworkStatusRepo)), 0);
}

TEST_F(ContainerStart, StartedForTheFirstWindowItBuildsWhatTheWindowAsksThenTheOtherEagerRowsInOrder) {
  di::initContainer(std::make_shared<testing_support::NullPostHogClient>(), std::make_shared<testing_support::LockedBridge>(), false,
                    settings(), platform::EagerBuilds::onRequest);
  for (const auto& type : eagerRows()) EXPECT_EQ(firstAsked(type), -1) << type.name();
  // The window opens over the root coordinator, which brings what it needs.
  ASSERT_NE(Inject().rootCoordinator(), nullptr);
  std::size_t askedByTheWindow = 0;
  {
    std::lock_guard lock(mutex);
    askedByTheWindow = asked.size();
  }
  Container::global().createEagerInstances();
  std::ptrdiff_t previous = -1;
  for (const auto& type : eagerRows()) {
    const auto at = firstAsked(type);
    ASSERT_GE(at, 0) << type.name();
    if (at < static_cast<std::ptrdiff_t>(askedByTheWindow)) continue;
    EXPECT_GT(at, previous) << type.name();
    previous = at;
  }
  EXPECT_GE(firstAsked(typeid(inference::INetworkStatusRepo)), 0);
  // The same instances as a start that built them at once would hand out.
  EXPECT_EQ(Inject().chatSharedViewModel(), Container::global().get<sharedviewmodel::ChatSharedViewModel>());
}

TEST_F(ContainerStart, EveryAccessorTheScreensReadResolves) {
  start();
  Inject inject;
  EXPECT_NE(inject.rootCoordinator(), nullptr);
  EXPECT_NE(inject.deepLinkCoordinator(), nullptr);
  EXPECT_NE(inject.chatFlowCoordinator(), nullptr);
  EXPECT_NE(inject.loginFlowCoordinator(), nullptr);
  EXPECT_EQ(inject.pushNotificationCoordinator(),
            Container::global().get<flowcoordinator::IPushNotificationCoordinator>());
  EXPECT_NE(inject.pushPermissionFlowCoordinator(), nullptr);
  EXPECT_EQ(inject.pushPermissionSharedViewModel(),
            Container::global().get<sharedviewmodel::PushPermissionSharedViewModel>());
  EXPECT_NE(inject.pushOpenRouter(), nullptr);
  // The instance the start built, not a new one.
  EXPECT_EQ(inject.chatSharedViewModel(), Container::global().get<sharedviewmodel::ChatSharedViewModel>());
  EXPECT_NE(inject.onboardingFlowCoordinator(), nullptr);
  EXPECT_NE(inject.legalUpdateFlowCoordinator(), nullptr);
  EXPECT_NE(inject.appVersionGate(), nullptr);
  EXPECT_EQ(inject.notesSharedViewModel(), Container::global().get<sharedviewmodel::NotesSharedViewModel>());
  EXPECT_EQ(inject.notesFlowCoordinator(), Container::global().get<flowcoordinator::NotesFlowCoordinator>());
  EXPECT_NE(inject.settingsMainSharedViewModel(), nullptr);
  EXPECT_NE(inject.cloudSyncSharedViewModel(), nullptr);
  EXPECT_NE(inject.deleteAccountSharedViewModel(), nullptr);
  EXPECT_NE(inject.signOutSharedViewModel(), nullptr);
  EXPECT_NE(inject.accountSetupSharedViewModel(), nullptr);
  EXPECT_NE(inject.emailAuthSharedViewModel(), nullptr);
  EXPECT_NE(inject.signInVerificationSharedViewModel(), nullptr);
  EXPECT_NE(inject.preferredNameSharedViewModel(), nullptr);
  EXPECT_EQ(inject.editEmailSharedViewModel(), Container::global().get<sharedviewmodel::EditEmailSharedViewModel>());
  EXPECT_NE(inject.emailChangeVerificationSharedViewModel(), nullptr);
  EXPECT_EQ(inject.feedbackSharedViewModel(), Container::global().get<sharedviewmodel::FeedbackSharedViewModel>());
  EXPECT_NE(inject.trustedDevicesSharedViewModel(), nullptr);
  EXPECT_NE(inject.networkStatusRepo(), nullptr);
  EXPECT_NE(inject.appLifecycle(), nullptr);
  EXPECT_NE(inject.familyHostRepo(), nullptr);
  EXPECT_NE(inject.pinSetupSharedViewModel(), nullptr);
  EXPECT_NE(inject.settingsPinHost(), nullptr);
  EXPECT_NE(inject.modelsSharedViewModel(), nullptr);
  EXPECT_NE(inject.runnerSettingsSharedViewModel(), nullptr);
  EXPECT_NE(inject.familyStepSharedViewModel(), nullptr);
  EXPECT_NE(inject.familyInvitationsSharedViewModel(), nullptr);
  EXPECT_NE(inject.joinInvitationSharedViewModel(), nullptr);
}

TEST_F(ContainerStart, TheSettingsAndFamilyViewModelsAreOneInstanceEach) {
  start();
  Container& c = Container::global();
  const auto landing = c.get<sharedviewmodel::FamilyDepartureLanding>();
  EXPECT_NE(std::dynamic_pointer_cast<sharedviewmodel::FamilyDepartureNewChat>(landing), nullptr);
  EXPECT_EQ(c.get<sharedviewmodel::FamilyDepartureLanding>(), landing);
  Inject first;
  Inject second;
  const auto sameTwice = [&](auto read, auto type) {
    using T = typename decltype(type)::type;
    const std::shared_ptr<T> resolved = c.get<T>();
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(c.get<T>(), resolved);
    EXPECT_EQ(read(first), resolved);
    EXPECT_EQ(read(second), resolved);
  };
  sameTwice([](const Inject& i) { return i.settingsMainSharedViewModel(); },
            std::type_identity<sharedviewmodel::SettingsMainSharedViewModel>{});
  sameTwice([](const Inject& i) { return i.cloudSyncSharedViewModel(); },
            std::type_identity<sharedviewmodel::CloudSyncSharedViewModel>{});
  sameTwice([](const Inject& i) { return i.deleteAccountSharedViewModel(); },
            std::type_identity<sharedviewmodel::DeleteAccountSharedViewModel>{});
  sameTwice([](const Inject& i) { return i.signOutSharedViewModel(); },
            std::type_identity<sharedviewmodel::SignOutSharedViewModel>{});
  sameTwice([](const Inject& i) { return i.familyAccessRequestSharedViewModel(); },
            std::type_identity<sharedviewmodel::FamilyAccessRequestSharedViewModel>{});
  sameTwice([](const Inject& i) { return i.heldFamilyAccessSharedViewModel(); },
            std::type_identity<sharedviewmodel::HeldFamilyAccessSharedViewModel>{});
  sameTwice([](const Inject& i) { return i.familyMembersSharedViewModel(); },
            std::type_identity<sharedviewmodel::FamilyMembersSharedViewModel>{});
  sameTwice([](const Inject& i) { return i.familyDepartureSharedViewModel(); },
            std::type_identity<sharedviewmodel::FamilyDepartureSharedViewModel>{});
  // The eager two are the instances the start built; the family step shares them.
  const auto invitations = c.get<sharedviewmodel::FamilyInvitationsSharedViewModel>();
  const auto join = c.get<sharedviewmodel::JoinInvitationSharedViewModel>();
  sameTwice([](const Inject& i) { return i.familyInvitationsSharedViewModel(); },
            std::type_identity<sharedviewmodel::FamilyInvitationsSharedViewModel>{});
  sameTwice([](const Inject& i) { return i.joinInvitationSharedViewModel(); },
            std::type_identity<sharedviewmodel::JoinInvitationSharedViewModel>{});
  EXPECT_EQ(first.familyInvitationsSharedViewModel(), invitations);
  EXPECT_EQ(first.joinInvitationSharedViewModel(), join);
  sameTwice([](const Inject& i) { return i.familyStepSharedViewModel(); },
            std::type_identity<sharedviewmodel::FamilyStepSharedViewModel>{});
  // Nobody is signed in: no invitations, nothing to join, and the step has no account.
  EXPECT_EQ(invitations->uiState().value(), sharedviewmodel::InvitationsUiState{});
  EXPECT_EQ(join->uiState().value(), sharedviewmodel::JoinUiState{sharedviewmodel::join_state::Hidden{}});
  EXPECT_EQ(first.familyStepSharedViewModel()->uiState().value().ownName, std::nullopt);
  sameTwice([](const Inject& i) { return i.modelsSharedViewModel(); },
            std::type_identity<sharedviewmodel::ModelsSharedViewModel>{});
  sameTwice([](const Inject& i) { return i.runnerSettingsSharedViewModel(); },
            std::type_identity<sharedviewmodel::RunnerSettingsSharedViewModel>{});
  // The settings main page's close goes to the one settings flow.
  sameTwice([](const Inject& i) { return i.settingsFlowCoordinator(); },
            std::type_identity<flowcoordinator::SettingsFlowCoordinator>{});
  // The runner page passes the graph's secure chain on; nobody is on the page, so it loads.
  EXPECT_EQ(first.runnerSettingsSharedViewModel()->secureChain().value(),
            c.get<runner::ISecureChainRepo>()->state().value());
  EXPECT_EQ(first.runnerSettingsSharedViewModel()->uiState().value(), sharedviewmodel::RunnerSettingsUiState{});
  // Nobody is signed in: the sync page checks, the lists are empty.
  EXPECT_TRUE(first.cloudSyncSharedViewModel()->uiState().value().isSyncing ||
              first.cloudSyncSharedViewModel()->uiState().value().isOffline);
  EXPECT_EQ(first.familyMembersSharedViewModel()->uiState().value(), sharedviewmodel::FamilyMembersUiState{});
}

TEST_F(ContainerStart, TheNoteChatsAreBuiltThroughTheChatAtStartAndSharedWithTheChatList) {
  start();
  Container& c = Container::global();
  // Built while the eager chat view model was built, before the next eager row.
  const auto noteChatsAt = firstAsked(typeid(sharedviewmodel::NoteChats));
  EXPECT_GT(noteChatsAt, firstAsked(typeid(sharedviewmodel::ChatSharedViewModel)));
  EXPECT_LT(noteChatsAt, firstAsked(typeid(sharedviewmodel::AccountSetupSharedViewModel)));
  EXPECT_LT(firstAsked(typeid(note::INoteRepo)), firstAsked(typeid(sharedviewmodel::AccountSetupSharedViewModel)));
  const auto noteChats = c.get<sharedviewmodel::NoteChats>();
  EXPECT_EQ(c.get<sharedviewmodel::NoteChats>(), noteChats);
  EXPECT_EQ(noteChats->notes(), c.get<note::INoteRepo>());
  // The chat list, built on first use, takes that one too: nothing builds a second.
  EXPECT_EQ(firstAsked(typeid(sharedviewmodel::ChatListSharedViewModel)), -1);
  EXPECT_NE(c.get<sharedviewmodel::ChatListSharedViewModel>(), nullptr);
  std::lock_guard lock(mutex);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), std::type_index(typeid(sharedviewmodel::NoteChats))), 1);
}

TEST_F(ContainerStart, TheNotesViewModelIsBuiltAtStartOverTheProcesssFlows) {
  start();
  Inject inject;
  const auto notes = inject.notesSharedViewModel();
  EXPECT_EQ(Inject().notesSharedViewModel(), notes);
  EXPECT_EQ(Inject().notesFlowCoordinator(), inject.notesFlowCoordinator());
  const auto chat = inject.chatFlowCoordinator();
  // A first start onboards: no notes screen exists.
  ASSERT_TRUE(eventually([&] {
    return inject.rootCoordinator()->rootState().value().currentStep == flowcoordinator::RootStep::ONBOARDING_FLOW;
  }));
  EXPECT_EQ(notes->uiState().value().step, flowcoordinator::NotesFlowStep::IDLE);
  EXPECT_EQ(Container::global().get<flowcoordinator::NotesFlowCoordinator>()->currentState(),
            flowcoordinator::NotesFlowState{});
  // The state follows the process's chat flow, and closing the chat hides it there.
  chat->show();
  EXPECT_TRUE(eventually([&] { return notes->uiState().value().isChatShown; }));
  notes->closeChat();
  EXPECT_FALSE(chat->isShown().value());
  EXPECT_TRUE(eventually([&] { return !notes->uiState().value().isChatShown; }));
}

TEST_F(ContainerStart, AMailedCodeSignsANewAddressInThroughTheRealViewModels) {
  start();
  signInWithAMailedCode("first-run@example.com");
}

// The process container, signed in, closes cleanly: every close callback runs, the graph's work ends before its objects go, and nothing
// resolves afterwards (the sanitizers check what is released and what is left).
TEST_F(ContainerStart, ASignedInStartClosesCleanly) {
  Container& c = start();
  signInWithAMailedCode("closing@example.com");
  const std::shared_ptr<platform::Job> graph = c.get<GraphScopes>()->graphJob();
  ASSERT_TRUE(graph->isActive());
  c.close();
  EXPECT_TRUE(graph->isCompleted()) << "closing waits for the graph's work";
  EXPECT_EQ(graph->activeChildren(), 0u);
  EXPECT_THROW(c.get<account::IAuthRepo>(), platform::IllegalStateError);
  // Whatever the main thread still had queued runs against the closed container without harm.
  testing_support::drainUntil(*main, [] { return false; }, 1);
}

// The start test whose closes race the pools' threads.
using ContainerStartThreads = ContainerStart;

// The application's container, started and closed as the program does at launch and at quit,
// ten times in one process, signed in from the first sign-in on: each close ends the graph's
// work and every task the container started (the pools' threads all end, none left waiting),
// lets go of what it made (a reference kept finds it closed, the objects are gone) and leaves
// the process ready for the next start; the sanitizers see no fault and no leak across the
// rounds.
TEST_F(ContainerStartThreads, TheApplicationsContainerStartsAndClosesTenTimesInOneProcess) {
  const auto threadsOf = [](const std::shared_ptr<platform::Dispatcher>& pool) {
    return std::dynamic_pointer_cast<platform::ElasticPool>(pool)->threadCount();
  };
  // No task fails as the container closes under it (one that resolves as it ends, say).
  auto failures = std::make_shared<std::vector<std::string>>();
  auto failuresMutex = std::make_shared<std::mutex>();
  platform::setUncaughtFailureHandler([failures, failuresMutex](std::exception_ptr failure) {
    std::lock_guard lock(*failuresMutex);
    failures->push_back(platform::messageOf(failure).value_or("null"));
  });
  struct Restore {
    ~Restore() { platform::setUncaughtFailureHandler({}); }
  } restore;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Container& c = start();
    std::weak_ptr<flowcoordinator::RootCoordinator> root;
    std::weak_ptr<account::IAuthRepo> auth;
    if (round == 0) {
      // The first launch: onboarding, then a sign-in whose session the keychain keeps.
      signInWithAMailedCode("ten-starts@example.com");
      if (HasFatalFailure()) return;
    } else {
      // Every later launch finds the kept session and starts signed in, its followers running.
      ASSERT_TRUE(eventually([&] {
        return std::holds_alternative<account::auth_state::Authenticated>(c.get<account::IAuthRepo>()->state().value());
      }));
    }
    // The launch's clean-up of delivered notifications, as the push area starts it.
    Inject().startDeliveredPushCleanup([] {}, [](const std::string&) {});
    root = Inject().rootCoordinator();
    auth = c.get<account::IAuthRepo>();
    const std::shared_ptr<platform::Job> graph = c.get<GraphScopes>()->graphJob();
    ASSERT_TRUE(graph->isActive());

    // The bound only keeps a stray wait from holding the test.
    const auto closing = closeContainerWithin(std::chrono::seconds(60), *platform::systemTimerClock());
    ASSERT_TRUE(closing->finished());
    // No task is left waiting: every thread of both pools ended and was joined.
    EXPECT_TRUE(closing->poolsEnded()) << threadsOf(platform::Dispatchers::defaultDispatcher()) << " default and "
                                       << threadsOf(platform::Dispatchers::io()) << " IO threads are left";
    EXPECT_TRUE(graph->isCompleted()) << "closing waits for the graph's work";
    EXPECT_EQ(graph->activeChildren(), 0u);
    EXPECT_THROW(Container::global(), platform::IllegalStateError);
    EXPECT_THROW(c.get<account::IAuthRepo>(), platform::IllegalStateError) << "a reference kept finds it closed";
    EXPECT_EQ(c.getOrNull<account::IAuthRepo>(), nullptr);
    // What the close left for the main thread runs against the closed container.
    main->drain();
    // What those tasks started has ended too; nothing holds the objects any more.
    EXPECT_TRUE(platform::Dispatchers::endPools(std::chrono::seconds(60)));
    EXPECT_TRUE(root.expired()) << "the root coordinator is released";
    EXPECT_TRUE(auth.expired()) << "the auth repository is released";
    {
      std::lock_guard lock(*failuresMutex);
      EXPECT_THAT(*failures, testing::IsEmpty());
    }
    if (HasFailure()) return;
  }
}

// The notes side in the running graph: an account signed in and set up on this device, the
// app in the foreground; a note stored in the personal space reaches the notes through the
// realtime feed's signal alone, and after the sign-out no repository keeps the account.
TEST_F(ContainerStart, TheNotesFollowTheSignedInAccountsSpacesAndLetGoAfterTheSignOut) {
  start();
  Container& c = Container::global();
  // Waits (bounded, on the condition) while the main thread's tasks run.
  const auto until = [&](auto done) {
    for (int i = 0; i < 3000; ++i) {
      main->drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  const std::string email = "notes-user@example.com";
  auto auth = c.get<account::IAuthRepo>();
  ASSERT_TRUE(auth->sendOTP(email).isSuccess());
  ASSERT_TRUE(auth->verifyOTP(email, services.backend().latestCode(email).value()).isSuccess());
  ASSERT_TRUE(until([&] { return auth->heldAccount().has_value(); }));
  const std::string accountId = *auth->heldAccount();

  // Set up as the account setup does it: a new account with a PIN, then its spaces are ready.
  const family::FamilySetupSnapshot setup = c.get<family::IPinAccountRepo>()->createAccount(accountId, "135791", {});
  ASSERT_TRUE(setup.deviceKeyId && setup.personalSpaceId);
  const std::string personal = *setup.personalSpaceId;
  auto lifecycle = c.get<account::AppLifecycleRepo>();
  c.get<account::IAccountAccessRepo>()->transition(
      model::account_access::SpaceReady{accountId, *setup.deviceKeyId, personal});
  lifecycle->onForegrounded();

  auto notes = c.get<note::INoteRepo>();
  const auto ready = [&]() -> std::optional<note::notes_state::Ready> {
    const note::NotesState state = notes->state().value();
    if (const auto* shown = std::get_if<note::notes_state::Ready>(&state)) return *shown;
    return std::nullopt;
  };
  ASSERT_TRUE(until([&] { return ready().has_value(); }));
  EXPECT_EQ(ready()->spaces.accountId, accountId);
  EXPECT_EQ(ready()->spaces.personalSpaceId, personal);
  EXPECT_TRUE(ready()->notes.empty());

  // A note written into the personal space the way the runner writes one.
  const std::string noteId = "d1111111-1111-4111-8111-111111111111";
  note::NotePayload payload;
  payload.text = "Water the plants";
  payload.weight = 0.5;
  payload.size = note::NoteSize::FULL;
  platform::Bytes body = note::NoteCodec::shared().encode(payload, note::Json::object());
  c.get<space::SpaceRecordWriter>()->put(
      accountId, space::SpaceRecordAddress{personal, noteId, space::SpaceRecordKind::NOTE, std::nullopt}, 0, body);
  ASSERT_TRUE(until([&] {
    const auto shown = ready();
    return shown && shown->notes.size() == 1 && shown->notes[0].objectId == noteId;
  })) << "the feed's signal reaches the notes without a refresh call";
  EXPECT_EQ(ready()->notes[0].payload.text, "Water the plants");
  auto suggestions = c.get<note::ISuggestedUpdateRepo>();
  auto proposals = c.get<note::IActionProposalRepo>();
  suggestions->refresh();
  proposals->refresh();
  EXPECT_EQ(suggestions->state().value(), (note::SuggestedUpdates{accountId, {}}));
  EXPECT_EQ(proposals->state().value(), (note::ActionProposals{accountId, {}}));

  // Signed out: a refresh (as the notes screen asks for one) finds no account anywhere.
  c.get<account::IAccountLifecycleRepo>()->signOutCurrentDevice();
  auto access = c.get<account::IAccountAccessRepo>();
  ASSERT_TRUE(until([&] {
    const auto state = access->state().value();
    return state && !std::holds_alternative<model::account_access::SpaceReady>(*state);
  }));
  EXPECT_NO_THROW(notes->refresh());
  EXPECT_NO_THROW(suggestions->refresh());
  EXPECT_NO_THROW(proposals->refresh());
  EXPECT_TRUE(std::holds_alternative<note::notes_state::NotReady>(notes->state().value()));
  EXPECT_EQ(suggestions->state().value(), note::SuggestedUpdates{});
  EXPECT_EQ(proposals->state().value(), note::ActionProposals{});
}

// The home on the stand-ins: a note written into the personal space shows as a row of the notes
// view model, and pinning it there writes the stand-in's record at its next revision.
TEST_F(ContainerStart, ANoteOfThePersonalSpaceShowsOnTheHomeAndPinsOnTheStandIns) {
  start();
  Container& c = Container::global();
  const auto until = [&](auto done) {
    for (int i = 0; i < 3000; ++i) {
      main->drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  const std::string email = "home-user@example.com";
  auto auth = c.get<account::IAuthRepo>();
  ASSERT_TRUE(auth->sendOTP(email).isSuccess());
  ASSERT_TRUE(auth->verifyOTP(email, services.backend().latestCode(email).value()).isSuccess());
  ASSERT_TRUE(until([&] { return auth->heldAccount().has_value(); }));
  const std::string accountId = *auth->heldAccount();
  const family::FamilySetupSnapshot setup = c.get<family::IPinAccountRepo>()->createAccount(accountId, "135791", {});
  ASSERT_TRUE(setup.deviceKeyId && setup.personalSpaceId);
  const std::string personal = *setup.personalSpaceId;
  c.get<account::IAccountAccessRepo>()->transition(
      model::account_access::SpaceReady{accountId, *setup.deviceKeyId, personal});
  c.get<account::AppLifecycleRepo>()->onForegrounded();

  const std::string noteId = "d2222222-2222-4222-8222-222222222222";
  note::NotePayload payload;
  payload.text = "Book the dentist";
  platform::Bytes body = note::NoteCodec::shared().encode(payload, note::Json::object());
  c.get<space::SpaceRecordWriter>()->put(
      accountId, space::SpaceRecordAddress{personal, noteId, space::SpaceRecordKind::NOTE, std::nullopt}, 0, body);
  ASSERT_EQ(services.spaces().stored(personal, noteId)->revision, 1);

  auto notes = Inject().notesSharedViewModel();
  const auto row = [&]() -> std::optional<sharedviewmodel::NoteRow> {
    for (const auto& shown : notes->uiState().value().notes) {
      if (shown.objectId == noteId) return shown;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(until([&] { return row().has_value(); })) << "the note reaches the home through the feed's signal";
  EXPECT_EQ(row()->text, "Book the dentist");
  EXPECT_FALSE(row()->isPinned);

  notes->setPinned(*row(), true);
  ASSERT_TRUE(until([&] { return row() && row()->isPinned; }));
  EXPECT_EQ(services.spaces().stored(personal, noteId)->revision, 2);
  EXPECT_FALSE(notes->uiState().value().noteUpdateFailed);
}

}  // namespace
}  // namespace vorla::di::container_start_test
