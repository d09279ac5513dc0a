// PIN recovery, the sign-out of a device removed elsewhere, the PIN guard's upkeep and the
// adoption of an approved replacement runner: built at start, each follows the account.
#include "shared/account/access/account_lifecycle_repo.hpp"
#include "shared/chat/timing/runner_chat_timing.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/family/setup/family_setup_snapshot.hpp"

namespace vorla::di::runner_wiring {

std::shared_ptr<family::PinRecoveryRepo> makePinRecoveryRepo(Container& c) {
  auto currentAccount = signedInUser(c.get<platform::BackendClient>());
  auto backend = c.get<family::IFamilySetupBackend>();
  auto devices = c.get<family::IFamilyDeviceAccess>();
  auto storage = spaceIdentityStorage(c);
  auto crypto = c.get<encryption::ICryptoBox>();
  auto sessions = c.get<runner::IRunnerClientSessionSource>();
  auto guard = family::IPinGuard::over(c.get<runner::RunnerGuardClient>());
  family::PinRecoveryDependencies recovery;
  recovery.setup = family::IPinRecoverySetup::over(c.get<family::AccountSetupRepo>(),
                                                   c.get<family::DeviceIdentityStore>());
  recovery.connection = c.get<family::IFamilyRunnerConnection>();
  recovery.accessToken = accessTokenFor(c.get<platform::BackendClient>());
  auto lists = c.get<family::RecipientListRepo>();
  family::PinRecoveryRepo::Collaborators k;
  k.backend = std::move(backend);
  k.devices = std::move(devices);
  k.storage = std::move(storage);
  k.crypto = std::move(crypto);
  k.sessions = std::move(sessions);
  k.guard = std::move(guard);
  k.currentAccount = std::move(currentAccount);
  k.recovery = std::move(recovery);
  k.lists = std::move(lists);
  auto repo = std::make_shared<family::PinRecoveryRepo>(std::move(k));
  // A dead account keeps its PIN recovery state here.
  forgetOnDiscard(c, repo, {account::AccountDiscard::SIGNED_OUT},
                  [](family::PinRecoveryRepo& owner, const std::string& accountId) { owner.forget(accountId); });
  return repo;
}

std::shared_ptr<account::InactiveDeviceSignOut> makeInactiveDeviceSignOut(Container& c) {
  auto status = c.get<account::IAccountStatusRepo>();
  // A container that is closing has no open account: a verdict that comes meanwhile signs no one out.
  auto openAccount = [container = &c]() -> std::optional<std::string> {
    const auto access = container->getOrNull<account::IAccountAccessRepo>();
    return access ? readyAccountId(access->state()) : std::nullopt;
  };
  auto removed = [container = &c](const std::string& accountId) {
    return container->get<family::IAccountSetupRepo>()->load(accountId).availability ==
           family::FamilySetupAvailability::REMOVED;
  };
  auto signOut = [container = &c] { container->get<account::IAccountLifecycleRepo>()->handleRemoteRemoval(); };
  platform::Scope scope = childScope(c);
  return std::make_shared<account::InactiveDeviceSignOut>(std::move(status), std::move(openAccount), std::move(removed),
                                                          std::move(signOut), scope);
}

std::shared_ptr<family::PinGuardMaintainer> makePinGuardMaintainer(Container& c) {
  auto backend = c.get<platform::BackendClient>();
  auto runnerRepo = c.get<family::FamilyRunnerRepo>();
  platform::Scope scope = childScope(c);
  auto pins = c.get<family::PinRecoveryRepo>();
  auto sessions = c.get<runner::IRunnerClientSessionSource>();
  auto guard = family::IPinGuard::over(c.get<runner::RunnerGuardClient>());
  auto runnerGeneration = [runnerRepo](const std::string& accountId) { return runnerRepo->savedGeneration(accountId); };
  auto maintainer = std::make_shared<family::PinGuardMaintainer>(
      family::PinGuardMaintainer::Collaborators{.pins = std::move(pins),
                                                .sessions = std::move(sessions),
                                                .guard = std::move(guard),
                                                .currentAccount = signedInUser(std::move(backend)),
                                                .runnerGeneration = std::move(runnerGeneration),
                                                .retryDelaysMs = family::PinGuardMaintainer::DEFAULT_RETRY_DELAYS_MS(),
                                                .log = chat::RunnerChatTiming::defaultSink()});
  maintainer->followAccount(accessStates(c).asFlow(), scope);
  maintainer->followConnections(runnerRepo->connections(), scope);
  followWithDefaults(*c.get<account::IAccountRefresh>(), maintainer, [](family::PinGuardMaintainer& owner) {
    owner.onForeground();
    owner.maintain(family::PinMaintenanceTrigger::FOREGROUND);
  });
  return maintainer;
}

std::shared_ptr<family::RunnerReplacementAdopter> makeRunnerReplacementAdopter(Container& c) {
  auto backend = c.get<platform::BackendClient>();
  auto runnerRepo = c.get<family::FamilyRunnerRepo>();
  auto journal = c.get<runner::RunnerCommandJournal>();
  auto conversationIds = [container = &c] {
    std::vector<std::string> ids;
    for (const auto& row : container->get<chat::ConversationListRepo>()->conversations().value()) ids.push_back(row.id);
    return ids;
  };
  auto adopter = std::make_shared<family::RunnerReplacementAdopter>(
      family::RunnerReplacementAdopter::over(std::move(runnerRepo)),
      family::RunnerReplacementAdopter::over(std::move(journal)), signedInSession(std::move(backend)),
      std::move(conversationIds), chat::RunnerChatTiming::defaultSink());
  adopter->followAccount(accessStates(c).asFlow(), childScope(c));
  followWithDefaults(*c.get<account::IAccountRefresh>(), adopter, [](family::RunnerReplacementAdopter& owner) {
    owner.adopt(family::RunnerAdoptionTrigger::FOREGROUND);
  });
  return adopter;
}

}  // namespace vorla::di::runner_wiring
