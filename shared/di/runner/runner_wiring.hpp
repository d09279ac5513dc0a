#pragma once
// Inside the runner module: the factories of its definitions (one per definition, named after
// the bound type, given the container that builds it) and the small lookups they share. The
// module file registers them in list order; each area file holds the factories of one part of
// the graph.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "shared/di/wiring_support.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/backend/backend_client.hpp"
#include "platform/di/container.hpp"
#include "platform/time/clock.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/access/account_discards.hpp"
#include "shared/account/status/account_refresh.hpp"
#include "shared/account/status/account_status_repo.hpp"
#include "shared/account/versions/app_version_gate.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/conversation/agent_conversations_repo.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/family/agents/agent_link_requests.hpp"
#include "shared/family/agents/agent_list_repo.hpp"
#include "shared/family/agents/agent_names.hpp"
#include "shared/family/devices/device_labels.hpp"
#include "shared/family/devices/devices_repo.hpp"
#include "shared/family/family_repo.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/identity/device_identity_store.hpp"
#include "shared/family/invitations/family_invitation_repo.hpp"
#include "shared/family/invitations/invitation_inbox.hpp"
#include "shared/family/invitations/join_host_consent.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/pin/pin_guard_maintainer.hpp"
#include "shared/family/pin/pin_recovery_repo.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/family/runner/family_runner_repo.hpp"
#include "shared/family/runner/runner_replacement_adopter.hpp"
#include "shared/family/runner/runner_status_cache.hpp"
#include "shared/family/runner_connection/runner_backend.hpp"
#include "shared/family/runner_connection/verified_runner_connection.hpp"
#include "shared/family/setup/account_completion.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/note/action_proposal_repo.hpp"
#include "shared/note/note_repo.hpp"
#include "shared/note/suggested_update_repo.hpp"
#include "shared/account/status/inactive_device_sign_out.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/client/runner_command_journal.hpp"
#include "shared/runner/client/runner_device_tools.hpp"
#include "shared/runner/client/runner_warmup_repo.hpp"
#include "shared/runner/runner_guard_client.hpp"
#include "shared/runner/trust/secure_chain_repo.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/services/push/push_preview_keys.hpp"
#include "shared/services/storage/push_preview_secret.hpp"
#include "shared/services/unlock_answer.hpp"
#include "shared/sharedviewmodel/settings/access_changes.hpp"
#include "shared/space/authority_events.hpp"
#include "shared/space/conversation_cache.hpp"
#include "shared/space/conversation_deletion_store.hpp"
#include "shared/space/conversation_history.hpp"
#include "shared/space/conversation_metadata_store.hpp"
#include "shared/space/history_access.hpp"
#include "shared/space/shared_space_watcher.hpp"
#include "shared/space/space_conversations_interface.hpp"
#include "shared/space/space_record_backend.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_record_writer.hpp"
#include "shared/chat/chat_draft_repo.hpp"
#include "shared/sharedviewmodel/settings/runner_settings_shared_view_model.hpp"

namespace vorla::account {
class IAuthRepo;
}

namespace vorla::di::runner_wiring {

using platform::Container;

// ---- Shared lookups.

// The family device identity's keychain store, the module's storage.
const platform::Qualifier& spaceIdentityQualifier();
std::shared_ptr<lumar::ISecureStorage> spaceIdentityStorage(Container& c);
// A new child scope of the graph scopes.
platform::Scope childScope(Container& c);
// The process's monotonic clock, as the constructors take it.
std::shared_ptr<const platform::MonotonicClock> monotonicClock();
// `captureException` of the error reporting service.
std::function<void(std::exception_ptr)> captureException(std::shared_ptr<::lumar::IErrorReportingService> reporting);
// The account id of a space-ready read (its failure when the access is not space-ready).
std::string readyAccount(const AccessStates& access);
// The current access value's account id when it is SpaceReady, read at each call.
std::optional<std::string> readyAccountId(const AccessStates& access);
// Registers `action` with the follower defaults (step REPOS, on foreground, no record kinds, not
// on joined changes); the refresh's arguments are ignored.
void followWithDefaults(account::IAccountRefresh& refresh, std::function<void()> action);
// The same with an action on `owner`, skipped once the owner is gone.
template <class T, class Action>
void followWithDefaults(account::IAccountRefresh& refresh, const std::shared_ptr<T>& owner, Action action) {
  followWithDefaults(refresh, [weak = std::weak_ptr<T>(owner), action = std::move(action)] {
    if (auto held = weak.lock()) action(*held);
  });
}
// Registers `forget(owner, accountId)` with the account discards for `reasons`.
template <class T, class Forget>
void forgetOnDiscard(Container& c, const std::shared_ptr<T>& owner, std::set<account::AccountDiscard> reasons,
                     Forget forget) {
  c.get<account::AccountDiscards>()->registerOwner(
      std::move(reasons), [weak = std::weak_ptr<T>(owner), forget = std::move(forget)](const std::string& accountId) {
        if (auto held = weak.lock()) forget(*held, accountId);
      });
}
inline const std::set<account::AccountDiscard>& bothDiscards() {
  static const std::set<account::AccountDiscard> reasons{account::AccountDiscard::SIGNED_OUT,
                                                         account::AccountDiscard::DEAD};
  return reasons;
}

// Over the backend client's current sign-in session, never refreshing it and never failing:
// the user's id; the access token when the user is the account and the token is not blank;
// the pair of both (blank token: none); the token's "session_id" claim for the account.
std::function<std::optional<std::string>()> signedInUser(std::shared_ptr<platform::BackendClient> backend);
std::function<std::optional<std::string>(const std::string&)> accessTokenFor(
    std::shared_ptr<platform::BackendClient> backend);
std::function<std::optional<std::pair<std::string, std::string>>()> signedInSession(
    std::shared_ptr<platform::BackendClient> backend);
std::function<std::optional<std::string>(const std::string&)> sessionIdFor(
    std::shared_ptr<platform::BackendClient> backend);

// ---- Factories, by definition.

// Backend clients and account (the first definitions).
std::shared_ptr<lumar::ISecureStorage> makeSpaceIdentityStorage(Container& c);
std::shared_ptr<services::IAppRpc> makeAppRpc(Container& c);
std::shared_ptr<services::IAccountRpc> makeAccountRpc(Container& c);
std::shared_ptr<family::IFamilySetupBackend> makeFamilySetupBackend(Container& c);
std::shared_ptr<account::AccountRefresh> makeAccountRefresh(Container& c);
std::shared_ptr<account::AccountDiscards> makeAccountDiscards(Container& c);
std::shared_ptr<account::IAccountStatusRepo> makeAccountStatusRepo(Container& c);
std::shared_ptr<family::IFamilyRunnerBackend> makeFamilyRunnerBackend(Container& c);

// Recipient lists and family.
std::shared_ptr<family::RecipientListRepo> makeRecipientListRepo(Container& c);
std::shared_ptr<family::FamilyRepo> makeFamilyRepo(Container& c);
std::shared_ptr<sharedviewmodel::AccessChangesSource> makeAccessChangesSource(Container& c);
std::shared_ptr<family::FamilyInvitationRepo> makeFamilyInvitationRepo(Container& c);
std::shared_ptr<family::InvitationInbox> makeInvitationInbox(Container& c);
std::shared_ptr<family::JoinHostConsent> makeJoinHostConsent(Container& c);

// Account setup, devices and push previews.
std::shared_ptr<family::AccountSetupOwners> makeAccountSetupOwners(Container& c);
std::shared_ptr<family::DeviceIdentityStore> makeDeviceIdentityStore(Container& c);
std::shared_ptr<family::AccountSetupRepo> makeAccountSetupRepo(Container& c);
std::shared_ptr<family::DeviceLabelStore> makeDeviceLabelStore(Container& c);
std::shared_ptr<family::IDevicesRepo> makeDevicesRepo(Container& c);
std::shared_ptr<services::IPushPreviewSecrets> makePushPreviewSecrets(Container& c);
// Revokes the push registrations of device key ids through IPushRegistrationRepo, looked up on
// each call: building the devices does not build the registration.
family::DevicesRepo::RevokeTokens pushTokenRevoker(Container& c);
// Registered with the account discards: signing out or a dead account forgets the secret.
std::shared_ptr<services::IPushPreviewKeys> makePushPreviewKeys(Container& c);
std::shared_ptr<services::PushPreviewReader> makePushPreviewReader(Container& c);

// Runner transport and secure chain.
std::shared_ptr<runner::SecureChainRepo> makeSecureChainRepo(Container& c);
std::shared_ptr<account::AppVersionGateRepo> makeAppVersionGateRepo(Container& c);
std::shared_ptr<runner::VerifiedRunnerTransport> makeVerifiedRunnerTransport(Container& c);
std::shared_ptr<family::IFamilyRunnerConnection> makeFamilyRunnerConnection(Container& c);
std::shared_ptr<runner::RunnerGuardClient> makeRunnerGuardClient(Container& c);

// Family runner and agent list.
std::shared_ptr<family::RunnerStatusCache> makeRunnerStatusCache(Container& c);
std::shared_ptr<family::FamilyRunnerRepo> makeFamilyRunnerRepo(Container& c);
std::shared_ptr<family::AgentListRepo> makeAgentListRepo(Container& c);

// Runner client.
std::shared_ptr<runner::IRunnerClientSessionSource> makeRunnerSessionSource(Container& c);
std::shared_ptr<runner::RunnerClient> makeRunnerClient(Container& c);
std::shared_ptr<runner::IRunnerWarmupRepo> makeRunnerWarmupRepo(Container& c);
std::shared_ptr<runner::RunnerDeviceTools> makeRunnerDeviceTools(Container& c);
std::shared_ptr<runner::RunnerCommandJournal> makeRunnerCommandJournal(Container& c);

// Family host.
std::shared_ptr<family::AccountUnlockSnapshot> makeAccountUnlockSnapshot(Container& c);
std::shared_ptr<sharedviewmodel::RunnerSettingsSharedViewModel> makeRunnerSettingsViewModel(Container& c);
std::shared_ptr<family::IFamilyHostRepo> makeFamilyHostRepo(Container& c);

// PIN guard and runner upkeep.
std::shared_ptr<family::PinRecoveryRepo> makePinRecoveryRepo(Container& c);
std::shared_ptr<account::InactiveDeviceSignOut> makeInactiveDeviceSignOut(Container& c);
std::shared_ptr<family::PinGuardMaintainer> makePinGuardMaintainer(Container& c);
std::shared_ptr<family::RunnerReplacementAdopter> makeRunnerReplacementAdopter(Container& c);

// Space records and history.
std::shared_ptr<space::ISpaceRecordBackend> makeSpaceRecordBackend(Container& c);
std::shared_ptr<space::SpaceRecordReader> makeSpaceRecordReader(Container& c);
std::shared_ptr<space::ConversationHistory> makeConversationHistory(Container& c);
std::shared_ptr<space::IConversationCache> makeConversationCache(Container& c);
std::shared_ptr<chat::IChatDraftRepo> makeChatDraftRepo(Container& c);
std::shared_ptr<space::IConversationHistory> makeCachedConversationHistory(Container& c);
std::shared_ptr<space::SpaceRecordWriter> makeSpaceRecordWriter(Container& c);
std::shared_ptr<space::ConversationMetadataStore> makeConversationMetadataStore(Container& c);

// Notes.
std::shared_ptr<note::NoteRepo> makeNoteRepo(Container& c);
std::shared_ptr<note::SuggestedUpdateRepo> makeSuggestedUpdateRepo(Container& c);
std::shared_ptr<note::ActionProposalRepo> makeActionProposalRepo(Container& c);
// The notes' snapshot in the cache when it is the local database one (else nothing is kept):
// `kept` waits at most 5000 ms for an owner (the access when SpaceReady, the kept owner while
// the access is not evaluated) and reads only for the held account.
std::shared_ptr<note::INoteSnapshots> makeNoteSnapshots(std::shared_ptr<space::IConversationCache> cache,
                                                        std::shared_ptr<account::IAuthRepo> auth,
                                                        AccessStates access,
                                                        platform::StateStream<chat::OwnerPtr> keptOwner);
// The signed-in account's spaces for the notes side, none while the live access is not
// SpaceReady; with `shownConversations`, each space the list shows with its conversations.
// Any other failure of the list's session access reaches the caller.
std::optional<note::NoteSpaces> readyNoteSpaces(chat::ConversationListRepo& list, const AccessStates& access,
                                                bool shownConversations);

// Conversation list.
std::shared_ptr<space::ConversationDeletionStore> makeConversationDeletionStore(Container& c);
std::shared_ptr<space::ISpaceConversations> makeSpaceConversations(Container& c);
std::shared_ptr<chat::ConversationListRepo> makeConversationListRepo(Container& c);
std::shared_ptr<services::UnlockAnswer> makeUnlockAnswer(Container& c);

// Agent origins, names and link requests.
std::shared_ptr<chat::AgentConversationsRepo> makeAgentConversationsRepo(Container& c);
std::shared_ptr<family::AgentNamesRepo> makeAgentNamesRepo(Container& c);
std::shared_ptr<family::IAgentLinkRequestsRepo> makeAgentLinkRequestsRepo(Container& c);

// Space watch.
std::shared_ptr<space::AuthorityEventHub> makeAuthorityEventHub(Container& c);
std::shared_ptr<space::SharedSpaceWatcher> makeSharedSpaceWatcher(Container& c);
// The watcher's authority fan-out: `list` (the conversation list) takes each event first, then
// the hub publishes it to the collectors of IAuthorityEvents; neither waits for a collector.
space::SharedSpaceWatcher::OnAuthority authorityFanOut(std::function<void(const space::AuthorityEvent&)> list,
                                                       std::shared_ptr<space::AuthorityEventHub> hub);
// The watcher's commit fan-out: the notes' refresh is woken without waiting, then the suggested
// updates, the action proposals and the read markers hear the commit, in this order, each
// looked up in the container when the fan-out runs.
space::SharedSpaceWatcher::OnCommit commitFanOut(Container& c);

// The chat repository.
std::shared_ptr<chat::IChatRepo> makeChatRepo(Container& c);

}  // namespace vorla::di::runner_wiring
