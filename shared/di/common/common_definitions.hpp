#pragma once
// The common module's definitions, registered by the groups below. Each function registers a
// run of consecutive rows of the module's list; the module calls them in list order, so the
// eager set keeps the list's order. Internal to the wiring.

#include <functional>
#include <memory>
#include <string>

#include "platform/async/operators.hpp"
#include "platform/async/scope.hpp"
#include "platform/di/container.hpp"
#include "platform/http/http_client.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/connectors/connectors_state.hpp"
#include "shared/di/wiring_support.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/lumar/settings/settings_interfaces.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/services/rpc/web_tools.hpp"
#include "shared/sharedviewmodel/family/family_members_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"
#include "shared/sharedviewmodel/notes/notes_shared_view_model.hpp"
#include "shared/sharedviewmodel/ticks.hpp"

namespace vorla::di::common {

// The telemetry and its two aliases.
void registerTelemetry(platform::Module& m);
// The two qualified secure storages, the session clean-up, the pending-deletion marker, the
// deletion and review sign-in services, the deletion repository, the backend client's session
// store and the backend client.
void registerSessionAndBackend(platform::Module& m);
// The crypto box and the stored attachments.
void registerCryptoAndAttachments(platform::Module& m);
void registerAccountAccess(platform::Module& m);
// The store manager and the retired-data clean-up (both eager).
void registerStores(platform::Module& m);
// The chat service, the search index, the settings service and the location service.
void registerChatSettingsLocation(platform::Module& m);
// The connectivity notice (eager).
void registerConnectivityNotice(platform::Module& m);
// Document page limits, text extraction and the model file downloader.
void registerDocumentsAndDownloads(platform::Module& m);
// The auth service, the account lifecycle, the access-token alias and the push-token service.
void registerAuthServiceAndLifecycle(platform::Module& m);
// The push-open router, the permission flow, the push-token records, the push registration
// (eager), the push coordinator (eager) and the permission prompt's view model.
void registerPushPermissionFlow(platform::Module& m);
void registerLegal(platform::Module& m);
void registerFeedbackService(platform::Module& m);
void registerModels(platform::Module& m);
// The profile service, the profile repository (eager) and the auth repository.
void registerProfileAndAuth(platform::Module& m);
void registerJoinedHostConnector(platform::Module& m);
// What the space watcher and the notes follow: true while the app is in the foreground and the
// access is SpaceReady, emitted on every change of either.
platform::Flow<bool> activeInForeground(const platform::StateStream<bool>& foreground, const AccessStates& access);
void registerComposerCapabilities(platform::Module& m);
// The app lifecycle, read markers, response feedback, conversations and chat search.
void registerLifecycleAndConversations(platform::Module& m);
// The settings repository, diagnostics and the feedback repository.
void registerSettingsAndFeedback(platform::Module& m);
// The app coordinator (eager) and the flow coordinators of onboarding to login.
void registerAppAndFlowCoordinators(platform::Module& m);
// The connectors service, the kept connections and the connectors repository.
void registerConnectors(platform::Module& m);
// The agents view model, the agent link flow coordinator, the agent link view model and the
// connectors view model.
void registerAgentsAndConnectors(platform::Module& m);
// The deep-link coordinator and the root coordinator (eager).
void registerDeepLinkAndRoot(platform::Module& m);
// Screen analytics (eager) and the analytics identity (its repository eager).
void registerAnalyticsIdentity(platform::Module& m);
void registerChatViewModel(platform::Module& m);
void registerNotesFlow(platform::Module& m);
// The seen revisions of notes, over the foundation's settings store.
void registerNoteSeenStore(platform::Module& m);
// The website icons service and repository.
void registerSiteIcons(platform::Module& m);
// The note chats shared by the chat, the chat list and the notes.
void registerNoteChats(platform::Module& m);
// The notes view model (built at start) with its host over the root coordinator.
void registerNotesViewModel(platform::Module& m);
// The notes screens' host over the root states: each of its streams, collected, collects the
// root states itself and gives one flag per state, repeats included (presented: a step of
// notesPresentedSteps; in front: MAIN; ready: a step of notesReadySteps).
sharedviewmodel::NotesHost notesHost(const platform::StateStream<flowcoordinator::RootState>& rootState,
                                     std::function<void()> present);
// The names of the family's other members with a name, in row order, one list per state of
// the family members view model.
platform::Flow<std::vector<std::string>> familyMemberNames(
    const platform::StateStream<sharedviewmodel::FamilyMembersUiState>& members);
// The preferred name the home greets by, for an account held and a profile: the profile's name
// while it belongs to that account, else none (another account's profile, before the held one's
// comes). With no account held or no profile (the account leaving: its profile cleared, the home
// torn down) nothing: the name given last stays, so the greeting of a home that is going is not
// renamed ("Welcome, Robin!" to "Welcome!", told to a reader as the home goes).
std::optional<std::optional<std::string>> preferredNameFor(const std::optional<std::string>& heldAccountId,
                                                          const std::optional<account::Profile>& profile);
// preferredNameFor over the held account and the profile, each name it gives.
platform::Flow<std::optional<std::string>> preferredNameOfHeldAccount(
    const platform::StateStream<std::optional<std::string>>& heldAccountId,
    const platform::StateStream<std::optional<account::Profile>>& profile);
// Whether any connected account has a proactive value, one flag per connectors state.
platform::Flow<bool> mailOrCalendarConnected(const platform::StateStream<connectors::ConnectorsState>& state);
// The connector names the notes view model reads.
void registerConnectorNames(platform::Module& m);
// The settings pages' view models: main settings, cloud sync, account deletion, sign-out and
// trusted devices; then the on-device models view model.
void registerCloudSync(platform::Module& m);
// One tick for the current value of the online state and one for the sign-in state's, then one
// after each change of either, a change undone before the follower looks included (changes of
// one state that come while the follower is busy make one tick). Never ends by itself.
platform::Flow<sharedviewmodel::Tick> modelAvailabilityChanges(const inference::INetworkStatusRepo& network,
                                                               const account::IAuthRepo& auth);
// The feedback view model, the account setup view model (eager) and the device owner.
void registerFeedbackAccountSetupAndDeviceOwner(platform::Module& m);
// The PIN account repository, the PIN setup flow and its view model.
void registerPin(platform::Module& m);
// The family access request, held access, family step, members and departure view models,
// the departure's landing, and the family invitations view model (eager) with its refresher.
void registerFamilyViewModels(platform::Module& m);
// The join invitation view model (eager: started and following the account refresh), the
// settings PIN host, and the sign-in and e-mail change view models.
void registerSignInViewModels(platform::Module& m);

// The e-mail sign-in's inputs over the join state, both cold: each collection follows the
// join state itself and gives one flag per state it receives, repeats included. `invitedBy`:
// true for Held; `invalidInviteBy`: true for Unavailable with INVALID_LINK.
platform::Flow<bool> invitedBy(const platform::StateStream<sharedviewmodel::JoinUiState>& join);
platform::Flow<bool> invalidInviteBy(const platform::StateStream<sharedviewmodel::JoinUiState>& join);
// Whether a join is announced now: true unless the root's current step is ONBOARDING_FLOW.
// `root` is asked at each call.
std::function<bool()> announcesOutsideOnboarding(
    std::function<platform::StateStream<flowcoordinator::RootState>()> root);
// Launches in `scope` a follower of `ready` that runs `refresh` for every account id it gives
// (none runs nothing); it does not wait for what `refresh` starts.
void refreshWhenReady(const platform::Scope& scope, platform::StateStream<std::optional<std::string>> ready,
                      std::function<void()> refresh);

// Helpers the definitions share.

// The container's unqualified HTTP client, looked up on the first call (once, under a lock)
// and kept.
std::function<std::shared_ptr<platform::HttpClient>()> lazyHttpClient(platform::Container& c);
std::shared_ptr<lumar::ISecureStorage> authStorage(platform::Container& c);
std::shared_ptr<lumar::ISecureStorage> localVaultStorage(platform::Container& c);
// What the edge-function calls tell about the app: its version, build and platform.
services::WebToolAppInfo webToolAppInfo();
// The app settings service as the source of settings snapshots it also is.
std::shared_ptr<lumar::ISettingsService<model::VorlaSettings>> settingsSnapshots(platform::Container& c);

// `source` with every value passed through `fn`, shared as a state stream from a scope the
// container keeps (for a collaborator that takes the values in another form).
template <class T, class F, class R = std::invoke_result_t<F, const T&>>
platform::StateStream<R> mapState(platform::Container& c, const platform::StateStream<T>& source, F fn) {
  auto scope = newSupervisorScope();
  R initial = fn(source.value());
  auto stream = platform::stateIn(platform::map(source.asFlow(), fn), scope, std::move(initial));
  adoptScope(c, std::move(scope));
  return stream;
}

}  // namespace vorla::di::common
