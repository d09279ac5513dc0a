/*
 * Declares the definitions through which a container builds the runner, family, space, note and
 * chat objects, and adds three helpers that work on account access and on those objects.
 * runnerModule() runs declare() once and hands out the same module from then on. A single pairs a
 * type with the factory that builds it, while an alias gives a further interface to an object
 * defined elsewhere in the list. spaceReadyRead() is the gate on account access, and
 * historyAccess() passes through it before it looks at a family id. ownWrites() ties two of the
 * declared objects together, the space watcher and the conversation list.
 */
#include "shared/di/runner_module.hpp"

#include <variant>

#include "platform/core/errors.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/di/graph_scopes.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::di {

namespace {

using platform::Container;
using namespace runner_wiring;

// The module's definitions, in their fixed order. An interface that an object of the module
// implements is a definition of its own that resolves that object.
std::shared_ptr<platform::Module> declare() {
  auto m = platform::Module::create();
  // Gives the bare flag a name where it is passed below. It is the third argument of single, after
  // the qualifier, which is why eager definitions without a qualifier pass an empty {} first.
  const bool eager = true;

  // Every object with background work takes a child scope of these; closing the container
  // cancels their root job and with it all of that work, and waits for it to end before the
  // container releases the objects it uses.
  m->single<GraphScopes>(
      [](Container&) { return std::make_shared<GraphScopes>(platform::Dispatchers::defaultDispatcher()); }, {}, false,
      [](GraphScopes& scopes) { scopes.closeAndJoin(); });
  // Defined with a qualifier, so code that wants this storage has to name spaceIdentityQualifier()
  // as well as the interface.
  m->single<lumar::ISecureStorage>(makeSpaceIdentityStorage, spaceIdentityQualifier());
  m->single<services::IAppRpc>(makeAppRpc);
  m->single<services::IAccountRpc>(makeAccountRpc);
  m->single<family::IFamilySetupBackend>(makeFamilySetupBackend);
  m->single<account::AccountRefresh>(makeAccountRefresh, {}, eager);
  // An alias rather than a second single: both types lead to one AccountRefresh and its one state.
  // A second single with the same factory would build another object beside it.
  m->alias<account::IAccountRefresh, account::AccountRefresh>();
  m->single<account::AccountDiscards>(makeAccountDiscards);
  m->single<account::IAccountStatusRepo>(makeAccountStatusRepo);
  m->single<family::RecipientListRepo>(makeRecipientListRepo);
  // One recipient list serves the encryption code and the family code through two interfaces, so
  // both see the same lists.
  m->alias<encryption::IRecordLists, family::RecipientListRepo>();
  m->alias<family::IRecipientListRepo, family::RecipientListRepo>();
  m->single<family::FamilyRepo>(makeFamilyRepo, {}, eager);
  m->alias<family::IFamilyRepo, family::FamilyRepo>();
  m->alias<family::IFamilyMembersRepo, family::FamilyRepo>();
  m->single<sharedviewmodel::AccessChangesSource>(makeAccessChangesSource, {}, eager);
  m->single<family::FamilyInvitationRepo>(makeFamilyInvitationRepo, {}, eager);
  m->alias<family::IInvitationJoinRepo, family::FamilyInvitationRepo>();
  m->alias<family::IInvitationsRepo, family::FamilyInvitationRepo>();
  m->single<family::InvitationInbox>(makeInvitationInbox, {}, eager);
  m->single<family::JoinHostConsent>(makeJoinHostConsent, {}, eager);
  m->single<family::AccountSetupOwners>(makeAccountSetupOwners);
  m->single<family::DeviceIdentityStore>(makeDeviceIdentityStore);
  m->single<family::AccountSetupRepo>(makeAccountSetupRepo);
  m->single<family::DeviceLabelStore>(makeDeviceLabelStore);
  m->alias<family::IOwnDeviceLabels, family::DeviceLabelStore>();
  m->single<family::IDevicesRepo>(makeDevicesRepo);
  m->alias<family::IAccountSetupRepo, family::AccountSetupRepo>();
  // An alias finds its target by type, so it need not stand next to it; DeviceIdentityStore is
  // defined a few lines above.
  m->alias<family::IFamilyDeviceAccess, family::DeviceIdentityStore>();
  m->single<services::IPushPreviewSecrets>(makePushPreviewSecrets);
  m->single<services::IPushPreviewKeys>(makePushPreviewKeys);
  m->single<services::PushPreviewReader>(makePushPreviewReader);
  m->single<family::IFamilyRunnerBackend>(makeFamilyRunnerBackend);
  m->single<runner::SecureChainRepo>(makeSecureChainRepo);
  m->alias<runner::ISecureChainRepo, runner::SecureChainRepo>();
  m->single<account::AppVersionGateRepo>(makeAppVersionGateRepo);
  m->alias<account::IAppVersionGateRepo, account::AppVersionGateRepo>();
  m->single<runner::VerifiedRunnerTransport>(makeVerifiedRunnerTransport);
  m->single<family::IFamilyRunnerConnection>(makeFamilyRunnerConnection);
  m->single<family::RunnerStatusCache>(makeRunnerStatusCache);
  m->single<family::FamilyRunnerRepo>(makeFamilyRunnerRepo, {}, eager);
  m->single<family::AgentListRepo>(makeAgentListRepo, {}, eager);
  m->alias<family::IAgentListRepo, family::AgentListRepo>();
  m->single<runner::IRunnerClientSessionSource>(makeRunnerSessionSource);
  // Commands go through the same VerifiedRunnerTransport object that is defined above, not through
  // a transport of their own.
  m->alias<runner::IRunnerCommandTransport, runner::VerifiedRunnerTransport>();
  m->single<runner::RunnerClient>(makeRunnerClient);
  m->single<runner::IRunnerWarmupRepo>(makeRunnerWarmupRepo);
  m->single<family::AccountUnlockSnapshot>(makeAccountUnlockSnapshot);
  m->single<sharedviewmodel::RunnerSettingsSharedViewModel>(makeRunnerSettingsViewModel);
  m->single<family::IFamilyHostRepo>(makeFamilyHostRepo);
  m->single<runner::RunnerDeviceTools>(makeRunnerDeviceTools);
  m->single<runner::RunnerCommandJournal>(makeRunnerCommandJournal);
  m->single<runner::RunnerGuardClient>(makeRunnerGuardClient);
  m->single<family::PinRecoveryRepo>(makePinRecoveryRepo, {}, eager);
  m->single<account::InactiveDeviceSignOut>(makeInactiveDeviceSignOut, {}, eager);
  m->single<family::PinGuardMaintainer>(makePinGuardMaintainer, {}, eager);
  m->single<family::RunnerReplacementAdopter>(makeRunnerReplacementAdopter, {}, eager);
  m->single<space::ISpaceRecordBackend>(makeSpaceRecordBackend);
  m->single<space::SpaceRecordReader>(makeSpaceRecordReader);
  m->single<space::ConversationHistory>(makeConversationHistory);
  m->single<space::IConversationCache>(makeConversationCache);
  m->single<chat::IChatDraftRepo>(makeChatDraftRepo);
  // Not an alias of ConversationHistory above: the interface has a factory of its own. Code that
  // asks for space::IConversationHistory therefore gets what makeCachedConversationHistory builds,
  // and code that asks for the class gets what makeConversationHistory builds. Choose the type
  // with care when adding a user of either.
  m->single<space::IConversationHistory>(makeCachedConversationHistory);
  m->single<space::SpaceRecordWriter>(makeSpaceRecordWriter);
  m->single<space::ConversationMetadataStore>(makeConversationMetadataStore);
  m->single<note::NoteRepo>(makeNoteRepo);
  m->alias<note::INoteRepo, note::NoteRepo>();
  m->single<note::SuggestedUpdateRepo>(makeSuggestedUpdateRepo);
  m->alias<note::ISuggestedUpdateRepo, note::SuggestedUpdateRepo>();
  m->single<note::ActionProposalRepo>(makeActionProposalRepo);
  m->alias<note::IActionProposalRepo, note::ActionProposalRepo>();
  m->single<space::ConversationDeletionStore>(makeConversationDeletionStore);
  m->single<space::ISpaceConversations>(makeSpaceConversations);
  // ownWrites() looks this object up by its class, not by IConversationListRepo, so the definition
  // has to stay under the concrete type.
  m->single<chat::ConversationListRepo>(makeConversationListRepo);
  m->single<services::UnlockAnswer>(makeUnlockAnswer);
  m->alias<chat::IConversationListRepo, chat::ConversationListRepo>();
  m->single<chat::AgentConversationsRepo>(makeAgentConversationsRepo);
  m->alias<chat::IAgentConversationsRepo, chat::AgentConversationsRepo>();
  m->single<family::AgentNamesRepo>(makeAgentNamesRepo);
  m->alias<family::IAgentNamesRepo, family::AgentNamesRepo>();
  m->single<family::IAgentLinkRequestsRepo>(makeAgentLinkRequestsRepo);
  m->single<space::AuthorityEventHub>(makeAuthorityEventHub);
  m->alias<space::IAuthorityEvents, space::AuthorityEventHub>();
  // Also looked up by its class in ownWrites(), which fails at its first report if this definition
  // is missing.
  m->single<space::SharedSpaceWatcher>(makeSharedSpaceWatcher);
  m->single<chat::IChatRepo>(makeChatRepo);
  return m;
}

}  // namespace

const std::shared_ptr<platform::Module>& runnerModule() {
  // A function-local static is initialised once even when several threads arrive together, and the
  // reference returned stays valid until the process ends its statics.
  static const std::shared_ptr<platform::Module> module = declare();
  return module;
}

account::AccountAccessStatePtr spaceReadyRead(const platform::StateStream<account::AccountAccessStatePtr>& access) {
  // One read serves both the check and the result. Reading the stream again for the return could
  // give a later value that is no longer SpaceReady.
  account::AccountAccessStatePtr current = access.value();
  // The null test comes first because the variant is reached through the pointer; a missing value
  // is refused like any other state that is not ready.
  if (!current || !std::holds_alternative<model::account_access::SpaceReady>(*current)) {
    throw platform::IllegalArgumentError("Unlock your account first");
  }
  return current;
}

space::ConversationHistoryAccess historyAccess(const platform::StateStream<account::AccountAccessStatePtr>& access,
                                               const std::optional<std::string>& familyId) {
  // Keeps the value alive while `space` below refers into it, even if the stream moves on to
  // another value meanwhile.
  const account::AccountAccessStatePtr ready = spaceReadyRead(access);
  const auto& space = std::get<model::account_access::SpaceReady>(*ready);
  // With no family id the whole check is skipped. A present id is compared with its canonical form
  // and refused if a single character differs, never rewritten, so the id handed on is exactly the
  // one given. The personal space is refused here because it has its own field in the result.
  if (familyId && (model::canonicalUuid(*familyId) != *familyId || *familyId == space.personalSpaceId)) {
    throw platform::IllegalArgumentError();
  }
  return space::ConversationHistoryAccess{space.accountId, space.personalSpaceId, familyId};
}

std::function<void(const std::string& accountId, const space::OwnWrite& write)> ownWrites(
    platform::Container& container) {
  // Captures the container's address, not the objects, so they are looked up at each report and
  // not when the reporter is made. The container must outlive the returned function.
  return [container = &container](const std::string& accountId, const space::OwnWrite& write) {
    // The watcher notes the write first, so that an echo arriving while the list applies it is
    // already known as the device's own.
    container->get<space::SharedSpaceWatcher>()->noteOwnWrite(accountId, write);
    // Reached only when the watcher has taken the note; if that throws, the list is not told of
    // the write.
    container->get<chat::ConversationListRepo>()->ownWrite(accountId, write);
  };
}

}  // namespace vorla::di
