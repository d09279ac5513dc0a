// The conversation deletions, the space-level conversation operations, the conversation list
// and the gate that holds list and chat work while the user is asked to unlock the account.
#include "platform/async/operators.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/di/runner_module.hpp"
#include "shared/family/family_state.hpp"
#include "shared/family/setup/kept_owners.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/model/presentation/toasts.hpp"
#include "shared/space/space_conversations.hpp"

namespace vorla::di::runner_wiring {

namespace {

constexpr const char* kListRefreshFailed = "Could not refresh your conversations. Please try again.";

}  // namespace

// Deletions need both sides: the space's history and record writer, and the backend procedures
// together with the family's device access. The own-write reporter is included so that writes made
// here can be announced as this device's own.
std::shared_ptr<space::ConversationDeletionStore> makeConversationDeletionStore(Container& c) {
  auto backendClient = c.get<platform::BackendClient>();
  auto history = c.get<space::ConversationHistory>();
  auto writer = c.get<space::SpaceRecordWriter>();
  auto rpc = c.get<services::IAccountRpc>();
  auto devices = c.get<family::IFamilyDeviceAccess>();
  return std::make_shared<space::ConversationDeletionStore>(
      space::ConversationDeletionStore::Collaborators{.history = std::move(history),
                                                      .writer = std::move(writer),
                                                      .procedures = std::move(rpc),
                                                      .devices = std::move(devices),
                                                      .ownWrites = ownWrites(c),
                                                      .currentAccount = signedInUser(std::move(backendClient))});
}

// Puts history, metadata, deletions and the record writer behind one interface.
// makeConversationListRepo uses it as its backend.
std::shared_ptr<space::ISpaceConversations> makeSpaceConversations(Container& c) {
  auto familyRepo = c.get<family::IFamilyRepo>();
  AccessStates access = accessStates(c);
  auto history = c.get<space::IConversationHistory>();
  auto metadata = c.get<space::ConversationMetadataStore>();
  auto deletions = c.get<space::ConversationDeletionStore>();
  auto writer = c.get<space::SpaceRecordWriter>();
  // The access, the account's family status, then the access again.
  auto resolveAccess = [familyRepo, access] {
    // The inner calls finish before historyAccess starts. It is given the access handle, not the
    // account read for the status, so a change of account while the status was being fetched can
    // still be noticed.
    return historyAccess(access, familyRepo->status(readyAccount(access)).familyId);
  };
  return std::make_shared<space::SpaceConversations>(std::move(history), std::move(metadata), std::move(deletions),
                                                     std::move(writer), std::move(resolveAccess));
}

// The list works from the space when it can and from the conversation cache otherwise. Its hooks
// hold shared pointers or the container, and none of them refers to a local of this function.
std::shared_ptr<chat::ConversationListRepo> makeConversationListRepo(Container& c) {
  AccessStates access = accessStates(c);
  // Shared by the list's own work and by the kept-owner lookup below, so both end together.
  platform::Scope scope = childScope(c);
  const auto held = c.get<account::IAuthRepo>()->heldAccountId();
  auto backend = c.get<space::ISpaceConversations>();
  // Shown only while online; the network state is read when a refresh fails.
  auto onRefreshFailure = [container = &c] {
    // The network repository is resolved at the failure, not while the list is built. Offline, the
    // failure shows no message.
    if (container->get<inference::INetworkStatusRepo>()->isOnline().value()) {
      model::ToastManager::shared().showToast(kListRefreshFailed, "alert_circle");
    }
  };
  auto cache = c.get<space::IConversationCache>();
  auto history = c.get<space::IConversationHistory>();
  // Failures of the cache go to error reporting, separately from failed refreshes, which are shown
  // to the user.
  auto onCacheFailure = captureException(c.get<::lumar::IErrorReportingService>());
  // Combines the setup repository with the held account id, so that the list can find an owner for
  // cached conversations before the account is ready.
  auto keptOwner = family::keptOwners(c.get<family::IAccountSetupRepo>(), held, scope);
  auto unlock = c.get<services::UnlockAnswer>();
  auto repo = std::make_shared<chat::ConversationListRepo>(
      chat::ConversationListRepo::Collaborators{.backend = std::move(backend),
                                                .owner = std::move(access),
                                                .scope = scope,
                                                .onRefreshFailure = std::move(onRefreshFailure),
                                                // No `nowMillis`: the system's clock.
                                                .cache = std::move(cache),
                                                .history = std::move(history),
                                                .onCacheFailure = std::move(onCacheFailure),
                                                .keptOwner = std::move(keptOwner),
                                                .awaitUnlock = [unlock] { unlock->await(); }});
  // Family membership is not among the collaborators: it is a flow, followed once the list exists
  // to receive its changes.
  repo->followFamily(family::membership(c.get<family::IFamilyRepo>()->state().asFlow()));
  return repo;
}

// Joins two flows: the account access, and whether the login flow stands at account setup. The
// chat repository and the conversation list both wait on the result before they go on, so
// resolving it from the container gives them one answer.
std::shared_ptr<services::UnlockAnswer> makeUnlockAnswer(Container& c) {
  auto login = c.get<flowcoordinator::LoginFlowCoordinator>();
  // Reduces the login state to a boolean: a state at the ACCOUNT_SETUP step gives true, every
  // other step gives false.
  auto unlocking = platform::map(login->state().asFlow(), [](const flowcoordinator::LoginFlowState& state) {
    return state.currentStep == flowcoordinator::LoginFlowStep::ACCOUNT_SETUP;
  });
  return std::make_shared<services::UnlockAnswer>(accessStates(c).asFlow(), std::move(unlocking));
}

}  // namespace vorla::di::runner_wiring
