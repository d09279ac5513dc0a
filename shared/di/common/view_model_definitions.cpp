// The shared view models the screens read: chat, chat list, notes, the settings pages (main, cloud
// sync, account deletion, sign-out, trusted devices), the on-device models, feedback, account setup and PIN, the family
// screens, sign-in and the e-mail change; the note chats and the connector names of the notes;
// and the device owner's check.
#include <algorithm>
#include <vector>

#include "platform/settings/settings_store.hpp"
#include "shared/account/access/account_lifecycle_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/lifecycle/app_lifecycle_repo.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/agent/composer_capabilities.hpp"
#include "shared/chat/chat_draft_repo.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/conversation/agent_conversations_repo.hpp"
#include "shared/chat/conversation/conversation_read_repo.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/chat/feedback/feedback_repo.hpp"
#include "shared/chat/feedback/response_feedback_repo.hpp"
#include "shared/chat/search/chat_search_repo.hpp"
#include "shared/connectors/connectors_repo.hpp"
#include "shared/di/common/common_definitions.hpp"
#include "shared/di/common_module.hpp"
#include "shared/space/authority_events.hpp"
#include "shared/family/agents/agent_names.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/invitations/invitation_inbox.hpp"
#include "shared/family/invitations/invitation_values.hpp"
#include "shared/family/invitations/join_host_consent.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/family/pin/pin_account_repo.hpp"
#include "shared/family/pin/pin_recovery_repo.hpp"
#include "shared/family/setup/account_completion.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/flowcoordinator/chat_flow.hpp"
#include "shared/flowcoordinator/coordinator/push_notification_coordinator.hpp"
#include "shared/flowcoordinator/coordinator/push_open_router.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/notes_flow.hpp"
#include "shared/flowcoordinator/pin_setup_flow.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/inference/hosted_model_catalog_repo.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/note/action_proposal_repo.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/note/note_seen_store.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/client/runner_warmup_repo.hpp"
#include "shared/runner/runner_guard_client.hpp"
#include "shared/runner/trust/secure_chain_repo.hpp"
#include "shared/services/device_owner.hpp"
#include "shared/space/conversation_metadata_store.hpp"
#include "shared/services/device_owner_repo.hpp"
#include "shared/services/push/push_registration_repo.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/email_auth_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/preferred_name_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/sign_in_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"
#include "shared/sharedviewmodel/chatlist/chat_list_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_access_request_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_departure_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/family_step_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/join_landing.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/held_family_access_shared_view_model.hpp"
#include "shared/sharedviewmodel/feedback/feedback_shared_view_model.hpp"
#include "shared/sharedviewmodel/models/models_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/connector_names.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/page_note_body.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/delete_account_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/edit_email_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/email_change_verification_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_main_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/settings_pin_host.hpp"
#include "shared/sharedviewmodel/settings/sign_out_shared_view_model.hpp"
#include "shared/sharedviewmodel/settings/trusted_devices_shared_view_model.hpp"

namespace vorla::di::common {

using platform::Container;
namespace fc = flowcoordinator;
namespace svm = sharedviewmodel;

namespace {

// Whether the signed-in user's family state names a family; false while nobody is signed in.
// The family repository is looked up at each check.
std::function<bool()> familyMembership(std::shared_ptr<account::IAuthRepo> auth, Container& c) {
  // The function owns a share of the auth repository but holds the container by reference, so it
  // must not be called after the container is gone. Because the sign-in state is read at each
  // call, the answer follows a sign-out or a change of user without the function being made again.
  return [auth = std::move(auth), &c] {
    // The state is copied into a local because get_if returns a pointer into it. The copy keeps
    // that pointer, and the user id read through it, valid even if the repository moves to another
    // state meanwhile.
    const auto state = auth->state().value();
    const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&state);
    if (!signedIn) return false;
    // The lookup is by the signed-in user's id, so the state of another account does not count. A
    // family state with a familyId gives true; one without gives false, the same answer as for
    // nobody signed in.
    return c.get<family::IFamilyRepo>()->current(signedIn->user.id).familyId.has_value();
  };
}

// The family memberships of the family repository's states, repeats dropped, shared from a
// scope the container keeps; it starts from the membership of the current state.
platform::StateStream<family::FamilyMembership> familyAccess(Container& c, const family::IFamilyRepo& families) {
  // The stream is taken once and used twice below, for its present value and for its later states,
  // so the first membership and the updates come from the same source.
  auto states = families.state();
  // The membership operator works on flows, so the current state is wrapped in a flow of one value
  // and collected on the spot. The collect ends after that value, which is why the lambda may
  // capture the local by reference. If the operator emitted nothing, the default-constructed
  // membership would stand.
  family::FamilyMembership initial;
  family::membership(platform::flowOf<family::FamilyState>({states.value()}))
      .collect([&initial](const family::FamilyMembership& m) { initial = m; });
  // The sharing runs in a scope of its own. It is used by stateIn first and moved to the container
  // afterwards; the other way round, stateIn would get a moved-from scope. Without the hand-over
  // the scope would be a local that goes away on return, while the returned stream still depends
  // on it.
  auto scope = newSupervisorScope();
  auto stream = platform::stateIn(family::membership(states.asFlow()), scope, std::move(initial));
  adoptScope(c, std::move(scope));
  return stream;
}

}  // namespace

// The chat view model is built at start and the list on first use. They are given the same chat
// repo, conversation repo, flow coordinator and note chats, which is how what happens in one
// becomes visible to the other.
void registerChatViewModel(platform::Module& m) {
  // The chat's shared view model.
  m.single<svm::ChatSharedViewModel>(
      [](Container& c) {
        // The fields are filled by separate statements, so the lookups run from top to bottom. One
        // of them depends on that order: familyMembership reads k.authRepo, which has to be set
        // before it.
        svm::ChatSharedViewModel::Collaborators k;
        k.chatRepo = c.get<chat::IChatRepo>();
        k.conversationRepo = c.get<chat::IConversationRepo>();
        k.chatFlowCoordinator = c.get<fc::ChatFlowCoordinator>();
        k.modelRepo = c.get<inference::IModelCatalogRepo>();
        k.settingsRepo = c.get<services::ISettingsRepo>();
        k.authRepo = c.get<account::IAuthRepo>();
        k.analytics = c.get<lumar::IAnalyticsService>();
        k.responseFeedbackRepo = c.get<chat::IResponseFeedbackRepo>();
        k.rootCoordinator = c.get<fc::RootCoordinator>();
        k.composerCapabilities = c.get<agent::IComposerCapabilities>();
        k.connectorsRepo = c.get<connectors::IConnectorsRepo>();
        // The secure chain, the runner warmer and, further down, the chat drafts are looked up
        // with getOrNull. They may be missing from the container and are then null, so the view
        // model has to check them before use, unlike the collaborators fetched with get.
        k.secureChainRepo = c.getOrNull<runner::ISecureChainRepo>();
        k.runnerWarmer = c.getOrNull<runner::IRunnerWarmupRepo>();
        // The repository pointer is copied into the function, so k.authRepo stays set for the view
        // model itself.
        k.familyMembership = familyMembership(k.authRepo, c);
        // The root coordinator is looked up when the host screen is opened. The function keeps a
        // reference to the container and no pointer, so it depends on the container still being
        // there at the call.
        k.openFamilyHost = [&c] { c.get<fc::RootCoordinator>()->toFamilyHost(); };
        // The family repo is passed by reference and is needed just while familyAccess runs. What
        // lives on is the returned stream, whose scope the container has taken over.
        k.familyAccess = familyAccess(c, *c.get<family::IFamilyRepo>());
        k.noteChats = c.get<svm::NoteChats>();
        k.agentConversations = c.get<chat::IAgentConversationsRepo>();
        k.agentNames = c.get<family::IAgentNamesRepo>();
        k.conversationRead = c.get<chat::IConversationReadRepo>();
        // The view model receives the foreground stream alone, not the lifecycle repository behind
        // it.
        k.appForeground = c.get<account::IAppLifecycleRepo>()->foreground();
        k.chatDrafts = c.getOrNull<chat::IChatDraftRepo>();
        k.scope = graphScope(c);
        k.nowMillis = wallNowMillis;
        return std::make_shared<svm::ChatSharedViewModel>(std::move(k));
      },
      {}, true);
  // The chat list's shared view model, on first use, with the chat's note chats.
  m.single<svm::ChatListSharedViewModel>([](Container& c) {
    // The lookups can stand inside the braces here because a braced initializer is evaluated from
    // left to right. Turning it into a call with plain arguments would lose that order.
    return std::make_shared<svm::ChatListSharedViewModel>(
        svm::ChatListSharedViewModel::Collaborators{.conversationRepo = c.get<chat::IConversationRepo>(),
                                                    .chatRepo = c.get<chat::IChatRepo>(),
                                                    .chatFlowCoordinator = c.get<fc::ChatFlowCoordinator>(),
                                                    .analytics = c.get<lumar::IAnalyticsService>(),
                                                    .searchRepo = c.get<chat::IChatSearchRepo>(),
                                                    .scope = graphScope(c),
                                                    .noteChats = c.get<svm::NoteChats>(),
                                                    .agentNames = c.get<family::IAgentNamesRepo>()});
  });
}

void registerNoteSeenStore(platform::Module& m) {
  // The seen revisions of notes, kept in the foundation's settings store.
  m.single<note::INoteSeenStore>([](Container& c) -> std::shared_ptr<note::INoteSeenStore> {
    // The store is registered under its interface, so the notes view model depends on
    // INoteSeenStore and not on where the seen revisions are kept.
    return std::make_shared<note::SettingsNoteSeenStore>(c.get<platform::SettingsStore>());
  });
}

void registerNoteChats(platform::Module& m) {
  // The note chats the chat, the chat list and the notes share: a sent message about a note
  // links the conversation through the metadata store, failures go to the error reporting.
  m.single<svm::NoteChats>([](Container& c) {
    auto metadata = c.get<space::ConversationMetadataStore>();
    // The link function shares ownership of the metadata store, so the store lives as long as the
    // note chats can call it. The ids arrive in a set and leave as a vector, therefore sorted and
    // without repeats: the ids n2, n1 and n2 again become n1, n2. An empty set is passed on as an
    // empty vector.
    auto linkNotes = [metadata](const std::string& accountId, const std::string& spaceId,
                                const std::string& conversationId, const std::set<std::string>& noteIds) {
      metadata->linkNotes(accountId, spaceId, conversationId, std::vector<std::string>(noteIds.begin(), noteIds.end()));
    };
    // The reporter is copied into the failure callback and outlives this factory with it. The
    // failure travels as an exception_ptr, so it reaches the error reporting with its original
    // type.
    auto errors = c.get<lumar::IErrorReportingService>();
    return std::make_shared<svm::NoteChats>(
        c.get<fc::ChatFlowCoordinator>(), c.get<chat::IConversationRepo>(), c.get<note::INoteRepo>(),
        std::move(linkNotes), [errors](std::exception_ptr failure) { errors->captureException(failure); },
        c.get<fc::NotesFlowCoordinator>());
  });
}

// Turns the root coordinator's state into what the notes need to know about their surroundings:
// three yes-or-no flows, each asking whether the current step is in a list of steps, and a
// function that brings the notes forward. The notes view model thereby needs no access to the root
// coordinator.
svm::NotesHost notesHost(const platform::StateStream<fc::RootState>& rootState, std::function<void()> present) {
  // Each call builds an independent flow that owns its list of steps. The list is moved into the
  // mapping function because the flow is followed long after this function has returned.
  const auto whileIn = [rootState](std::vector<fc::RootStep> steps) {
    return platform::map(rootState.asFlow(), [steps = std::move(steps)](const fc::RootState& state) {
      // With the list holding just MAIN, a root state at MAIN gives true and one at
      // ONBOARDING_FLOW gives false; an empty list would give false for each state. There is one
      // answer per root state, so the same answer can come several times in a row.
      return std::find(steps.begin(), steps.end(), state.currentStep) != steps.end();
    });
  };
  // The values are matched to the host's fields by position, and the first three have the same
  // type. Swapping two of them would still compile and would give the notes the wrong condition.
  return svm::NotesHost{whileIn(notesPresentedSteps()), whileIn({fc::RootStep::MAIN}), whileIn(notesReadySteps()),
                        std::move(present)};
}

// Derives the names of the other family members from the members screen's state, so the notes
// follow the same rows that screen shows and need no member list of their own.
platform::Flow<std::vector<std::string>> familyMemberNames(
    const platform::StateStream<svm::FamilyMembersUiState>& members) {
  return platform::map(members.asFlow(), [](const svm::FamilyMembersUiState& state) {
    std::vector<std::string> names;
    for (const auto& row : state.rows) {
      // A row counts if it is not the user's own, is not pending and has a name. From the user's
      // own row Ann, a pending Ben, a row without a name and a joined Cleo, the result is just
      // Cleo. The order of the rows is kept, and two members with the same name appear twice.
      if (!row.isSelf && !row.pending && row.name) names.push_back(*row.name);
    }
    return names;
  });
}

// The two layers of optional say different things. An empty outer one means that nothing can be
// said yet, since the held account or the profile is missing. A filled outer one with an empty
// inner one is an answer: this account has no preferred name to use.
std::optional<std::optional<std::string>> preferredNameFor(const std::optional<std::string>& heldAccountId,
                                                          const std::optional<account::Profile>& profile) {
  if (!heldAccountId || !profile) return std::nullopt;
  // Both branches have the type of the inner optional, so the result is an answer in either case.
  // For held account a1, a profile of a1 named Ann gives Ann, and a profile of a2 gives an answer
  // without a name. A separate "return std::nullopt" for the mismatch would mean "not known yet"
  // instead, and the filter in preferredNameOfHeldAccount would drop it.
  return profile->accountId == *heldAccountId ? profile->preferredName : std::nullopt;
}

platform::Flow<std::optional<std::string>> preferredNameOfHeldAccount(
    const platform::StateStream<std::optional<std::string>>& heldAccountId,
    const platform::StateStream<std::optional<account::Profile>>& profile) {
  using Said = std::optional<std::optional<std::string>>;
  // The filter has to come before the last map, which dereferences the outer optional without a
  // check. While the account or the profile is missing nothing is emitted, so a follower keeps the
  // last name it got. When the account changes ahead of the profile, the mismatch emits an empty
  // name, and the former user's name is not carried over to the next one.
  return platform::map(platform::filter(platform::combine(heldAccountId.asFlow(), profile.asFlow(), &preferredNameFor),
                                        [](const Said& said) { return said.has_value(); }),
                       [](const Said& said) { return *said; });
}

// An account counts as soon as its proactive field is set, whatever the field contains. Without
// accounts the answer is false, because any_of over an empty range is false. Each connectors state
// yields one answer, repeated ones included.
platform::Flow<bool> mailOrCalendarConnected(const platform::StateStream<connectors::ConnectorsState>& state) {
  return platform::map(state.asFlow(), [](const connectors::ConnectorsState& connectors) {
    return std::any_of(connectors.accounts.begin(), connectors.accounts.end(),
                       [](const auto& account) { return account.proactive.has_value(); });
  });
}

// Assembles the notes view model from repositories, from flows derived by the helper functions
// above, and from callbacks. As it is built at start, all that its factory looks up directly is
// built at start too, the family members view model and the connector names among them.
void registerNotesViewModel(platform::Module& m) {
  // The notes view model, built at start, with a host over the root coordinator, a page body
  // reader and the system's day clock of its own.
  m.single<svm::NotesSharedViewModel>(
      [](Container& c) {
        // The coordinator is kept in a local because it is used twice: its state feeds the host's
        // flows, and the callback holds a share of it to switch to the main step.
        auto root = c.get<fc::RootCoordinator>();
        svm::NotesSharedViewModel::Collaborators k;
        k.coordinator = c.get<fc::NotesFlowCoordinator>();
        k.noteChats = c.get<svm::NoteChats>();
        k.conversations = c.get<chat::IConversationRepo>();
        k.seen = c.get<note::INoteSeenStore>();
        k.host = notesHost(root->rootState(), [root] { root->toMain(); });
        k.analytics = c.get<lumar::IAnalyticsService>();
        k.pushOpens = c.get<fc::PushOpenRouter>();
        // The push coordinator is fetched now and kept inside the callback. The callback has no
        // memory of earlier calls, so each report of a held note being shown goes on to the
        // coordinator.
        k.onHeldNoteShown = [push = c.get<fc::IPushNotificationCoordinator>()] { push->onFirstNoteWritten(); };
        // The members view model is needed at once here, for the stream of its state. The refresh
        // below looks it up through the container at the moment of the call.
        k.familyMemberNames = familyMemberNames(c.get<svm::FamilyMembersSharedViewModel>()->uiState());
        k.refreshFamily = [&c] { c.get<svm::FamilyMembersSharedViewModel>()->refresh(); };
        k.bodies = std::make_shared<const svm::PageNoteBody>();
        // The chat repo is found when a chat is moved and not held in between. The callback keeps
        // a reference to the container, which must therefore outlive the notes view model's use of
        // it.
        k.moveChatToFamily = [&c](const std::string& conversationId) {
          c.get<chat::IChatRepo>()->moveToFamily(conversationId);
        };
        k.suggestions = c.get<note::ISuggestedUpdateRepo>();
        // The held account id and the profile come from two repositories that change
        // independently. The helper puts them together and compares the account ids, so a profile
        // that still belongs to another account supplies no name.
        k.preferredName = preferredNameOfHeldAccount(c.get<account::IAuthRepo>()->heldAccountId(),
                                                     c.get<account::IProfileRepo>()->profile());
        k.foreground = c.get<account::IAppLifecycleRepo>()->foreground().asFlow();
        k.mailOrCalendar = mailOrCalendarConnected(c.get<connectors::IConnectorsRepo>()->state());
        // Only the flow is copied out of the ConnectorNames wrapper, which is there to give that
        // flow a type the container can look up.
        k.connectorNames = c.get<svm::ConnectorNames>()->names;
        // The agent name map is copied pair by pair into a std::map for each state, which gives
        // the view model a standard type ordered by key. An empty map stays empty.
        k.agentReturnHosts =
            platform::map(c.get<family::IAgentNamesRepo>()->returnHosts().asFlow(), [](const family::AgentNameMap& hosts) {
              return std::map<std::string, std::string>(hosts.begin(), hosts.end());
            });
        k.proposals = c.get<note::IActionProposalRepo>();
        k.dayClock = std::make_shared<const svm::HomeDayClock>(svm::HomeDayClock::system());
        k.scope = graphScope(c);
        return std::make_shared<svm::NotesSharedViewModel>(std::move(k));
      },
      {}, true);
}

// The flow of names is wrapped in a struct of its own because the container finds objects by type,
// and a bare flow of name tables would say nothing about its purpose at the lookup.
void registerConnectorNames(platform::Module& m) {
  // The connector names of the notes: one table per state of the connectors repository.
  m.single<svm::ConnectorNames>([](Container& c) {
    auto states = c.get<connectors::IConnectorsRepo>()->state();
    return std::make_shared<svm::ConnectorNames>(
        svm::ConnectorNames{platform::map(states.asFlow(), svm::connectorNamesState)});
  });
}

// Registers more than its name says: the main settings page, cloud sync, account deletion,
// sign-out, trusted devices and the on-device models. None of these entries is eager, so each view
// model is built when it is first asked for.
void registerCloudSync(platform::Module& m) {
  // The main settings view model: its own nine collaborators, in its order (neither the root
  // coordinator nor the network status is among them).
  m.single<svm::SettingsMainSharedViewModel>([](Container& c) {
    // All lookups are done before the view model is created. If one of them throws, no
    // half-equipped view model exists, and each local can be moved into its field because nothing
    // reads it afterwards.
    auto errorReporting = c.get<lumar::IErrorReportingService>();
    auto settings = c.get<services::ISettingsRepo>();
    auto auth = c.get<account::IAuthRepo>();
    auto coordinator = c.get<fc::SettingsFlowCoordinator>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    auto deletion = c.get<account::IAccountDeletionRepo>();
    auto profile = c.get<account::IProfileRepo>();
    auto push = c.get<services::IPushRegistrationRepo>();
    return std::make_shared<svm::SettingsMainSharedViewModel>(
        svm::SettingsMainSharedViewModel::Collaborators{.errorReporting = std::move(errorReporting),
                                                        .settingsRepo = std::move(settings),
                                                        .authRepo = std::move(auth),
                                                        .settingsCoordinator = std::move(coordinator),
                                                        .analyticsService = std::move(analytics),
                                                        .scope = graphScope(c),
                                                        .accountDeletion = std::move(deletion),
                                                        .profileRepo = std::move(profile),
                                                        .pushRegistration = std::move(push)});
  });
  // The cloud sync view model.
  m.single<svm::CloudSyncSharedViewModel>([](Container& c) {
    // The access repository fills the field called accessController; the view model gets the
    // repository itself here, where other entries pass on just its state stream.
    auto access = c.get<account::IAccountAccessRepo>();
    auto auth = c.get<account::IAuthRepo>();
    auto login = c.get<fc::LoginFlowCoordinator>();
    auto root = c.get<fc::RootCoordinator>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    auto network = c.get<inference::INetworkStatusRepo>();
    return std::make_shared<svm::CloudSyncSharedViewModel>(
        svm::CloudSyncSharedViewModel::Collaborators{.accessController = std::move(access),
                                                     .authRepo = std::move(auth),
                                                     .loginFlowCoordinator = std::move(login),
                                                     .rootCoordinator = std::move(root),
                                                     .analytics = std::move(analytics),
                                                     .scope = graphScope(c),
                                                     .network = std::move(network)});
  });
  // The account deletion view model.
  m.single<svm::DeleteAccountSharedViewModel>([](Container& c) {
    auto deletion = c.get<account::IAccountDeletionRepo>();
    auto coordinator = c.get<fc::SettingsFlowCoordinator>();
    // Account deletion gets the same device owner repo as the PIN setup, the e-mail change and the
    // family access request, so those view models rely on one authenticator.
    auto deviceOwner = c.get<services::IDeviceOwnerRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    return std::make_shared<svm::DeleteAccountSharedViewModel>(std::move(deletion), std::move(coordinator),
                                                               std::move(deviceOwner), std::move(analytics),
                                                               graphScope(c));
  });
  // The sign-out view model.
  m.single<svm::SignOutSharedViewModel>([](Container& c) {
    // Sign-out goes through the account lifecycle repo rather than the auth repo, unlike the
    // neighbouring settings view models that take the auth repo directly.
    auto lifecycle = c.get<account::IAccountLifecycleRepo>();
    auto coordinator = c.get<fc::SettingsFlowCoordinator>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    return std::make_shared<svm::SignOutSharedViewModel>(std::move(lifecycle), std::move(coordinator),
                                                         std::move(analytics), graphScope(c));
  });
  // The trusted devices view model.
  m.single<svm::TrustedDevicesSharedViewModel>([](Container& c) {
    auto devices = c.get<family::IDevicesRepo>();
    auto auth = c.get<account::IAuthRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    auto pins = c.get<family::IPinAccountRepo>();
    // The source of access changes is an object of its own in the container, apart from the
    // devices and PIN repos, so the view model has three separate inputs that can call for fresh
    // data.
    auto accessChanges = c.get<svm::AccessChangesSource>();
    return std::make_shared<svm::TrustedDevicesSharedViewModel>(
        svm::TrustedDevicesSharedViewModel::Collaborators{.devices = std::move(devices),
                                                          .authRepo = std::move(auth),
                                                          .analytics = std::move(analytics),
                                                          .scope = graphScope(c),
                                                          .pins = std::move(pins),
                                                          .accessChanges = std::move(accessChanges)});
  });
  // The on-device models view model: the availability of system-provided and hosted models is
  // asked again at every change of the connectivity or of the sign-in.
  m.single<svm::ModelsSharedViewModel>([](Container& c) {
    auto models = c.get<inference::IModelCatalogRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    // The two repositories are passed by reference, and the temporary pointers keep them alive for
    // the duration of the call. The result is a flow of ticks that the view model can follow
    // without knowing either repository.
    auto changes = modelAvailabilityChanges(*c.get<inference::INetworkStatusRepo>(), *c.get<account::IAuthRepo>());
    return std::make_shared<svm::ModelsSharedViewModel>(std::move(models), std::move(analytics), std::move(changes));
  });
}

platform::Flow<sharedviewmodel::Tick> modelAvailabilityChanges(const inference::INetworkStatusRepo& network,
                                                               const account::IAuthRepo& auth) {
  // Each state's changes, not its distinct values: a state that changes and changes back before
  // the follower looks (offline and online again, a sign-out and in) still ticks, and the
  // recomputation that read the passing value is followed by one that reads the current one.
  return platform::merge(platform::changeSignals({network.isOnline().changeSource()}),
                         platform::changeSignals({auth.state().changeSource()}));
}

// Besides the feedback and account setup view models, this registers the device owner's
// authenticator and the repo over it, which the PIN setup in registerPin needs.
void registerFeedbackAccountSetupAndDeviceOwner(platform::Module& m) {
  // The feedback shared view model.
  m.single<svm::FeedbackSharedViewModel>([](Container& c) {
    auto feedback = c.get<chat::IFeedbackRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    auto auth = c.get<account::IAuthRepo>();
    auto responseFeedback = c.get<chat::IResponseFeedbackRepo>();
    return std::make_shared<svm::FeedbackSharedViewModel>(std::move(feedback), std::move(analytics), std::move(auth),
                                                          std::move(responseFeedback));
  });
  // The account setup shared view model.
  m.single<svm::AccountSetupSharedViewModel>(
      [](Container& c) {
        // The collaborators struct is that of the concrete class, although the entry is registered
        // under the abstract AccountSetupSharedViewModel. Code that looks it up sees just the
        // abstract type.
        svm::DefaultAccountSetupSharedViewModel::Collaborators k;
        k.setup = c.get<family::IAccountSetupRepo>();
        k.access = c.get<account::IAccountAccessRepo>();
        k.authRepo = c.get<account::IAuthRepo>();
        k.lifecycle = c.get<account::IAccountLifecycleRepo>();
        k.loginCoordinator = c.get<fc::LoginFlowCoordinator>();
        k.analytics = c.get<lumar::IAnalyticsService>();
        k.pins = c.get<family::IPinAccountRepo>();
        // The container holds the PIN setup under its abstract type, but account setup needs the
        // concrete class. The cast yields null if another implementation has been registered.
        // Since account setup is eager, the check below turns such a wiring mistake into an
        // exception at start instead of a null pointer used later.
        k.pinSetup = std::dynamic_pointer_cast<svm::DefaultPinSetupSharedViewModel>(c.get<svm::PinSetupSharedViewModel>());
        if (!k.pinSetup) throw platform::IllegalStateError("The PIN setup view model is not the shared one.");
        // The unlock snapshot and the host repo are optional for account setup: null means that
        // the container has no entry for them, and the view model must allow for it.
        k.unlocked = c.getOrNull<family::AccountUnlockSnapshot>();
        k.hosts = c.getOrNull<family::IFamilyHostRepo>();
        k.scope = graphScope(c);
        return std::make_shared<svm::DefaultAccountSetupSharedViewModel>(std::move(k));
      },
      {}, true);
  // The device owner authenticator: replaced by the device-owner module loaded after this one.
  m.single<services::IDeviceOwnerAuthenticator>([](Container&) -> std::shared_ptr<services::IDeviceOwnerAuthenticator> {
    // This stand-by answer lets the device owner repo be built even when no platform authenticator
    // is registered. The shared instance is handed out instead of a new object.
    return services::UnavailableDeviceOwnerAuthenticator::shared();
  });
  // The device owner repo.
  m.single<services::IDeviceOwnerRepo>([](Container& c) {
    // The authenticator is looked up when the repo is built, so the repo takes whichever entry is
    // in force then. The eager account setup reaches this repo through the PIN setup view model,
    // so a module that replaces the authenticator has to be loaded before the eager objects are
    // built.
    return std::make_shared<services::DeviceOwnerRepo>(c.get<services::IDeviceOwnerAuthenticator>());
  });
}

void registerPin(platform::Module& m) {
  // The PIN account repo.
  m.single<family::IPinAccountRepo>([](Container& c) {
    // The setup and recovery repositories are requested by their concrete types, not by an
    // interface such as the IAccountSetupRepo used for account setup. The container therefore
    // needs entries under those concrete names as well.
    auto setup = c.get<family::AccountSetupRepo>();
    auto pins = c.get<family::PinRecoveryRepo>();
    auto sessions = c.get<runner::IRunnerClientSessionSource>();
    // The guard client is wrapped by IPinGuard::over, so the PIN repo talks to the guard through
    // that interface and not to the runner client directly.
    auto guard = family::IPinGuard::over(c.get<runner::RunnerGuardClient>());
    return std::make_shared<family::PinAccountRepo>(std::move(setup), std::move(pins), std::move(sessions),
                                                    std::move(guard));
  });
  // The PIN setup flow coordinator.
  m.single<fc::PinSetupFlowCoordinator>([](Container&) { return std::make_shared<fc::PinSetupFlowCoordinator>(); });
  // The PIN setup shared view model.
  m.single<svm::PinSetupSharedViewModel>([](Container& c) {
    auto pins = c.get<family::IPinAccountRepo>();
    auto coordinator = c.get<fc::PinSetupFlowCoordinator>();
    auto deviceOwner = c.get<services::IDeviceOwnerRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    // This has to stay a DefaultPinSetupSharedViewModel. Account setup and the settings PIN host
    // both cast the container's instance to that class and throw when the cast fails, so replacing
    // it with another implementation breaks both, the first of them already at start.
    return std::make_shared<svm::DefaultPinSetupSharedViewModel>(std::move(pins), std::move(coordinator),
                                                                 std::move(deviceOwner), std::move(analytics),
                                                                 graphScope(c));
  });
}

// The view models here refer to each other in two ways. The family step takes the invitations,
// join and members view models directly and so has them built first, while the members view model
// reaches the invitations through a late lookup, which creates no dependency during construction.
void registerFamilyViewModels(platform::Module& m) {
  // The family access request view model.
  m.single<svm::FamilyAccessRequestSharedViewModel>([](Container& c) {
    auto family = c.get<family::IFamilyRepo>();
    auto auth = c.get<account::IAuthRepo>();
    auto deviceOwner = c.get<services::IDeviceOwnerRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    return std::make_shared<svm::FamilyAccessRequestSharedViewModel>(std::move(family), std::move(auth),
                                                                     std::move(deviceOwner), std::move(analytics),
                                                                     graphScope(c));
  });
  // The held family access view model.
  m.single<svm::HeldFamilyAccessSharedViewModel>([](Container& c) {
    auto family = c.get<family::IFamilyRepo>();
    auto auth = c.get<account::IAuthRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    return std::make_shared<svm::HeldFamilyAccessSharedViewModel>(std::move(family), std::move(auth),
                                                                  std::move(analytics), graphScope(c));
  });
  // The family step of onboarding, on first use, over the same invitations, join and members view
  // models as the family screens.
  m.single<svm::FamilyStepSharedViewModel>([](Container& c) {
    auto hosts = c.get<family::IFamilyHostRepo>();
    // These are the container's own instances, so an invitation handled during onboarding is in
    // the same state when the family screens open later. Creating new view models here would split
    // that state in two.
    auto invitations = c.get<svm::FamilyInvitationsSharedViewModel>();
    auto join = c.get<svm::JoinInvitationSharedViewModel>();
    auto onboarding = c.get<fc::OnboardingFlowCoordinator>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    auto auth = c.get<account::IAuthRepo>();
    auto members = c.get<svm::FamilyMembersSharedViewModel>();
    auto profile = c.get<account::IProfileRepo>();
    return std::make_shared<svm::FamilyStepSharedViewModel>(
        svm::FamilyStepSharedViewModel::Collaborators{.hosts = std::move(hosts),
                                                      .invitations = std::move(invitations),
                                                      .join = std::move(join),
                                                      .onboarding = std::move(onboarding),
                                                      .analyticsService = std::move(analytics),
                                                      .auth = std::move(auth),
                                                      .members = std::move(members),
                                                      .profile = std::move(profile),
                                                      .scope = graphScope(c)});
  });
  // The family members view model.
  m.single<svm::FamilyMembersSharedViewModel>([](Container& c) {
    auto family = c.get<family::IFamilyRepo>();
    // Two repositories are involved: the family repo for the family itself and the members repo
    // for the people in it. The departure view model below takes just the second.
    auto members = c.get<family::IFamilyMembersRepo>();
    auto auth = c.get<account::IAuthRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    auto settings = c.get<fc::SettingsFlowCoordinator>();
    // One ready account (or none) per access state, in the collecting task.
    auto accountReady = platform::map(accessStates(c).asFlow(), readyAccountId);
    // Another set of members refreshes the invitations, found when it happens.
    auto refreshInvitations = [&c] { c.get<svm::FamilyInvitationsSharedViewModel>()->refresh(); };
    // The profile is passed as a stream, so a changed profile can reach the members view model
    // without it holding the repository.
    auto profile = c.get<account::IProfileRepo>()->profile();
    return std::make_shared<svm::FamilyMembersSharedViewModel>(
        svm::FamilyMembersSharedViewModel::Collaborators{.family = std::move(family),
                                                         .members = std::move(members),
                                                         .authRepo = std::move(auth),
                                                         .analytics = std::move(analytics),
                                                         .settings = std::move(settings),
                                                         .scope = graphScope(c),
                                                         .accountReady = std::move(accountReady),
                                                         .membersChanged = refreshInvitations,
                                                         .profile = std::move(profile)});
  });
  // The landing after a departure: a new chat and a toast.
  m.single<svm::FamilyDepartureLanding>([](Container& c) -> std::shared_ptr<svm::FamilyDepartureLanding> {
    // The landing is registered under an interface, which keeps the departure view model free of
    // the chat coordinator. What happens after leaving a family can be changed in this one entry.
    return std::make_shared<svm::FamilyDepartureNewChat>(c.get<fc::ChatFlowCoordinator>());
  });
  // The family departure view model.
  m.single<svm::FamilyDepartureSharedViewModel>([](Container& c) {
    auto members = c.get<family::IFamilyMembersRepo>();
    auto auth = c.get<account::IAuthRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    auto landing = c.get<svm::FamilyDepartureLanding>();
    auto settings = c.get<fc::SettingsFlowCoordinator>();
    return std::make_shared<svm::FamilyDepartureSharedViewModel>(std::move(members), std::move(auth),
                                                                 std::move(analytics), std::move(landing),
                                                                 std::move(settings), graphScope(c));
  });
  // The family invitations view model, built at start; a refresher of its own refreshes it for
  // every ready account.
  m.single<svm::FamilyInvitationsSharedViewModel>(
      [](Container& c) {
        // The result has two parts: a stream of the ready account's id and the owner of the scope
        // that feeds it. The owner is moved to the container because this local ends with the
        // factory, and the stream has to go on being fed. Moving that one member out leaves
        // ready.accountId usable below.
        AccountReadyStream ready = accountReady(c.get<account::IAccountAccessRepo>());
        c.adopt(std::move(ready.scopeOwner));
        auto auth = c.get<account::IAuthRepo>();
        auto invitations = c.get<family::IInvitationsRepo>();
        // The function reads the account from the auth repo at each call, so the view model works
        // with whoever is signed in at that moment and not with the user present at start.
        auto currentAccount = [auth] { return svm::currentAccountId(*auth); };
        auto vm = std::make_shared<svm::FamilyInvitationsSharedViewModel>(std::move(invitations),
                                                                          std::move(currentAccount), graphScope(c));
        // The refresher runs in its own scope and holds the view model weakly, so the endless
        // collection does not keep it alive. Once the view model is gone, lock() returns null and
        // the tick is ignored. The scope is handed to the container after the launch, because
        // adoptScope takes it by move.
        platform::Scope refresher = newSupervisorScope();
        refreshWhenReady(refresher, ready.accountId,
                         [weak = std::weak_ptr<svm::FamilyInvitationsSharedViewModel>(vm)] {
                           if (auto owner = weak.lock()) owner->refresh();
                         });
        adoptScope(c, std::move(refresher));
        return vm;
      },
      {}, true);
}

// Starts a task that calls refresh for each ready account it sees and returns without waiting for
// it. The task goes on until the stream or the scope ends, so the caller has to keep the scope
// alive. Both the stream and the callback are moved into the task, as the parameters are gone by
// the time it runs.
void refreshWhenReady(const platform::Scope& scope, platform::StateStream<std::optional<std::string>> ready,
                      std::function<void()> refresh) {
  scope.launch([ready = std::move(ready), refresh = std::move(refresh)] {
    // The inner lambda may capture by reference because refresh belongs to the enclosing task,
    // which is still running as long as collect has not returned.
    ready.asFlow().collect([&](const std::optional<std::string>& accountId) {
      // No account means nothing to refresh. If the task sees none, a1, none and a1 again, it
      // refreshes twice; the id itself is not passed on, so the callback has to find the current
      // account on its own.
      if (accountId) refresh();
    });
  });
}

// True while the join state is Held, whatever the held invitation contains. Every other state, an
// unavailable invitation included, gives false.
platform::Flow<bool> invitedBy(const platform::StateStream<svm::JoinUiState>& join) {
  return platform::map(join.asFlow(),
                       [](const svm::JoinUiState& state) { return std::holds_alternative<svm::join_state::Held>(state); });
}

platform::Flow<bool> invalidInviteBy(const platform::StateStream<svm::JoinUiState>& join) {
  return platform::map(join.asFlow(), [](const svm::JoinUiState& state) {
    // The whole state is compared, the reason included: Unavailable with INVALID_LINK gives true,
    // and Unavailable for another reason gives false. As Held and Unavailable are different
    // alternatives of the state, this flag and the one from invitedBy are never both true for the
    // same state.
    return state == svm::JoinUiState{svm::join_state::Unavailable{svm::JoinUnavailable::INVALID_LINK}};
  });
}

// Takes a function that yields the root state's stream and not the stream itself, so the source is
// looked up at each question and need not exist when the check is made. At step MAIN the answer is
// true; at ONBOARDING_FLOW it is false, since the onboarding screens are then showing the join
// themselves.
std::function<bool()> announcesOutsideOnboarding(std::function<platform::StateStream<fc::RootState>()> root) {
  return [root = std::move(root)] { return root().value().currentStep != fc::RootStep::ONBOARDING_FLOW; };
}

void registerSignInViewModels(platform::Module& m) {
  // The join invitation view model, built at start: it looks a kept link up at once and checks a
  // waiting invitation on every refresh of the account's memberships and invitations. Its
  // landing asks the root coordinator, at each announcement, whether onboarding is shown.
  m.single<svm::JoinInvitationSharedViewModel>(
      [](Container& c) {
        auto invitations = c.get<family::IInvitationJoinRepo>();
        auto inbox = c.get<family::InvitationInbox>();
        // This is a second, separate ready-account stream beside the one of the invitations view
        // model, with its own scope owner. It too must go to the container before the factory
        // returns.
        AccountReadyStream ready = accountReady(c.get<account::IAccountAccessRepo>());
        c.adopt(std::move(ready.scopeOwner));
        // The host repo is used by the landing and again by readAccountAgain, so it is copied in
        // both places and not moved like the other collaborators.
        auto hosts = c.get<family::IFamilyHostRepo>();
        // The lambda postpones the lookup of the root coordinator until an announcement is made.
        // This eager factory thus does not ask for the coordinator while it is still building the
        // join view model.
        auto landing = std::make_shared<svm::FamilyJoinLanding>(
            hosts, c.get<fc::ChatFlowCoordinator>(),
            announcesOutsideOnboarding([&c] { return c.get<fc::RootCoordinator>()->rootState(); }));
        auto consent = c.get<family::JoinHostConsent>();
        auto members = c.get<family::IFamilyMembersRepo>();
        auto vm = std::make_shared<svm::JoinInvitationSharedViewModel>(svm::JoinInvitationSharedViewModel::Collaborators{
            .invitations = std::move(invitations),
            .inbox = std::move(inbox),
            .accountReady = ready.accountId,
            .scope = graphScope(c),
            .landing = std::move(landing),
            .hostConsent = std::move(consent),
            .members = std::move(members),
            .readAccountAgain = [hosts] { hosts->reloadAccount(); }});
        // The view model is started before it is made to follow the account refresh, so no refresh
        // from that source can reach it before start() has run.
        vm->start();
        account::FollowOptions options;
        // Just these two kinds of event are named in the options: changes of the account's
        // memberships and of its invitations, the two that can alter what a waiting invitation
        // means.
        options.kinds = {space::AuthorityEventKind::MEMBERSHIP, space::AuthorityEventKind::INVITATIONS};
        // The callback ignores both the account id and the cause and runs the same check as a
        // return to the foreground. It holds the view model weakly, so following the refresh does
        // not prolong its life, and a call after its end does nothing.
        c.get<account::IAccountRefresh>()->follow(
            options, [weak = std::weak_ptr<svm::JoinInvitationSharedViewModel>(vm)](const std::string&,
                                                                                     const account::RefreshCause&) {
              if (auto owner = weak.lock()) owner->onForeground();
            });
        return vm;
      },
      {}, true);
  // The settings PIN host: it runs on the container's PIN setup view model, whose settings-only
  // operations the abstract type lacks; each callback finds its target when it is called.
  m.single<svm::SettingsPinHost>([](Container& c) {
    // The cast and the check are the same as in account setup, but this entry is not eager: a
    // wrong implementation shows up here when the settings PIN host is first requested.
    auto pinSetup = std::dynamic_pointer_cast<svm::DefaultPinSetupSharedViewModel>(c.get<svm::PinSetupSharedViewModel>());
    if (!pinSetup) throw platform::IllegalStateError("The PIN setup view model is not the shared one.");
    auto settings = c.get<fc::SettingsFlowCoordinator>();
    auto auth = c.get<account::IAuthRepo>();
    // The three callbacks are matched by position and share one signature, so swapping them would
    // compile unnoticed. In order, they refresh the PIN status of the trusted devices, resume
    // account setup with the settings as its origin, and open the PIN setup.
    return std::make_shared<svm::SettingsPinHost>(
        std::move(pinSetup), std::move(settings), std::move(auth),
        [&c] { c.get<svm::TrustedDevicesSharedViewModel>()->refreshPinStatus(); },
        [&c] { c.get<fc::RootCoordinator>()->resumeAccountSetup(fc::LoginFlowOrigin::SETTINGS); },
        [&c] { c.get<fc::RootCoordinator>()->toPinSetup(); });
  });
  // The email auth shared view model: invited while a link waits for the sign-in, the invite invalid while the
  // join state says so.
  m.single<svm::EmailAuthSharedViewModel>([](Container& c) {
    // One stream serves both invite flags below, so they are derived from the same join states. It
    // is const and copied from, since two flows need it.
    const auto join = c.get<svm::JoinInvitationSharedViewModel>()->uiState();
    auto auth = c.get<account::IAuthRepo>();
    auto login = c.get<fc::LoginFlowCoordinator>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    return std::make_shared<svm::EmailAuthSharedViewModel>(
        svm::EmailAuthSharedViewModel::Collaborators{.authRepo = std::move(auth),
                                                     .loginCoordinator = std::move(login),
                                                     .analytics = std::move(analytics),
                                                     .scope = graphScope(c),
                                                     .invited = invitedBy(join),
                                                     .invalidInvite = invalidInviteBy(join)});
  });
  // The sign-in verification shared view model: its scope runs on the default pool, not on the
  // main thread. Its tasks wait (the resend countdown); run on the main thread they froze the
  // window. Only the delivery of what the screens follow goes to the main thread.
  m.single<svm::SignInVerificationSharedViewModel>([](Container& c) {
    // This view model takes its collaborators as plain arguments in a fixed order. The lookups
    // come first and the scope last, so the call itself does nothing but move finished objects and
    // fetch the scope.
    auto auth = c.get<account::IAuthRepo>();
    auto profile = c.get<account::IProfileRepo>();
    auto login = c.get<fc::LoginFlowCoordinator>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    return std::make_shared<svm::SignInVerificationSharedViewModel>(
        std::move(auth), std::move(profile), std::move(login), std::move(analytics), graphScope(c));
  });
  // The preferred name shared view model.
  m.single<svm::PreferredNameSharedViewModel>([](Container& c) {
    auto auth = c.get<account::IAuthRepo>();
    auto profile = c.get<account::IProfileRepo>();
    // Both coordinators go in, the login flow's and the settings flow's, because the one
    // registered view model serves the name step of either flow.
    auto login = c.get<fc::LoginFlowCoordinator>();
    auto settings = c.get<fc::SettingsFlowCoordinator>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    return std::make_shared<svm::PreferredNameSharedViewModel>(
        svm::PreferredNameSharedViewModel::Collaborators{.authRepo = std::move(auth),
                                                         .profileRepo = std::move(profile),
                                                         .login = std::move(login),
                                                         .settings = std::move(settings),
                                                         .analytics = std::move(analytics),
                                                         .scope = graphScope(c)});
  });
  // The edit email shared view model.
  m.single<svm::EditEmailSharedViewModel>([](Container& c) {
    auto auth = c.get<account::IAuthRepo>();
    auto settings = c.get<fc::SettingsFlowCoordinator>();
    // The device owner repo is given to the screen where the new address is entered; the
    // verification view model that follows does without it.
    auto deviceOwner = c.get<services::IDeviceOwnerRepo>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    return std::make_shared<svm::EditEmailSharedViewModel>(std::move(auth), std::move(settings),
                                                           std::move(deviceOwner), std::move(analytics),
                                                           graphScope(c));
  });
  // The email change verification shared view model: on the default pool, not the main thread,
  // for the same reason as the sign-in verification's (its resend countdown waits).
  m.single<svm::EmailChangeVerificationSharedViewModel>([](Container& c) {
    // Compared with the sign-in verification, this one takes the settings coordinator in place of
    // the login coordinator and has no profile repo: the user is already signed in and goes back
    // to the settings.
    auto auth = c.get<account::IAuthRepo>();
    auto settings = c.get<fc::SettingsFlowCoordinator>();
    auto analytics = c.get<lumar::IAnalyticsService>();
    return std::make_shared<svm::EmailChangeVerificationSharedViewModel>(
        std::move(auth), std::move(settings), std::move(analytics), graphScope(c));
  });
}

}  // namespace vorla::di::common
