// The shared account-unlock snapshot, the family host settings view model and the family host
// repository over its operations.
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/family/host/family_host_operations.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/settings/runner_settings_shared_view_model.hpp"

namespace vorla::di::runner_wiring {

// Default-constructed with no lookup, so the container parameter stays unnamed. makeFamilyHostRepo
// fetches this type from the container and hands it to the operations as `unlocked`.
std::shared_ptr<family::AccountUnlockSnapshot> makeAccountUnlockSnapshot(Container&) {
  return std::make_shared<family::AccountUnlockSnapshot>();
}

std::shared_ptr<sharedviewmodel::RunnerSettingsSharedViewModel> makeRunnerSettingsViewModel(Container& c) {
  auto host = c.get<family::IFamilyHostRepo>();
  auto settings = c.get<flowcoordinator::SettingsFlowCoordinator>();
  auto auth = c.get<account::IAuthRepo>();
  auto access = c.get<account::IAccountAccessRepo>();
  // The coordinator is needed just for this lookup; the view model receives its root state and not
  // the coordinator.
  auto root = c.get<flowcoordinator::RootCoordinator>()->rootState();
  auto analytics = c.get<::lumar::IAnalyticsService>();
  // A graph without a secure chain still builds the page; it then shows the default state.
  auto secureChain = c.getOrNull<runner::ISecureChainRepo>();
  // Designated initializers have to follow the declaration order of Collaborators, so a new
  // collaborator goes in at its declared position. The locals are moved because none of them is
  // used again.
  return std::make_shared<sharedviewmodel::RunnerSettingsSharedViewModel>(
      sharedviewmodel::RunnerSettingsSharedViewModel::Collaborators{.hostRepo = std::move(host),
                                                                    .coordinator = std::move(settings),
                                                                    .auth = std::move(auth),
                                                                    .access = std::move(access),
                                                                    .rootState = std::move(root),
                                                                    .analytics = std::move(analytics),
                                                                    .scope = childScope(c),
                                                                    .secureChain = std::move(secureChain)});
}

// Builds two layers: FamilyHostOperations takes the repositories and the time limits, and
// FamilyHostRepo takes those operations plus a scope, event sources and callbacks. The operations
// come first because the repository's Collaborators need the finished object.
std::shared_ptr<family::IFamilyHostRepo> makeFamilyHostRepo(Container& c) {
  using namespace std::chrono_literals;
  family::FamilyHostOperations::Collaborators k;
  k.setup = c.get<family::IAccountSetupRepo>();
  auto runnerRepo = c.get<family::FamilyRunnerRepo>();
  k.runner = runnerRepo;
  k.connection = c.get<family::IFamilyRunnerConnection>();
  k.sessions = c.get<runner::IRunnerClientSessionSource>();
  k.access = c.get<account::IAccountAccessRepo>();
  k.auth = c.get<account::IAuthRepo>();
  k.unlocked = c.get<family::AccountUnlockSnapshot>();
  // Kept in a local as well, because the operations' Collaborators are moved out below while the
  // family state is still needed for the repository's `family` flow.
  auto familyRepo = c.get<family::IFamilyRepo>();
  k.family = familyRepo;
  k.deviceStatus = c.get<account::IAccountStatusRepo>();
  k.revokeReloadPause = 1s;
  // Monotonic time does not jump when the device's date is changed, which suits durations. The
  // repository gets wall-clock milliseconds through `nowMs` instead.
  k.clock = monotonicClock();
  // The same constant is the age limit in makeRunnerStatusCache, so changing it alters both.
  k.keptFor = account::IAccountStatusRepo::MAX_AGE;
  k.sharedFor = 30s;
  auto operations = std::make_shared<family::FamilyHostOperations>(std::move(k));

  family::FamilyHostRepo::Collaborators h;
  h.operations = std::move(operations);
  h.access = c.get<account::IAccountAccessRepo>();
  h.scope = childScope(c);
  h.nowMs = wallNowMillis;
  // A forced secure-chain check each time the host answers, when the graph has a secure chain.
  h.onHostAnswering = [container = &c] {
    if (auto chain = container->getOrNull<runner::ISecureChainRepo>()) chain->check(true);
  };
  h.events = c.get<space::IAuthorityEvents>();
  h.proposalPause = 1s;
  h.family = familyRepo->state().asFlow();
  h.connections = c.get<family::FamilyRunnerRepo>()->connections();
  h.analytics = c.get<::lumar::IAnalyticsService>();
  auto repo = std::make_shared<family::FamilyHostRepo>(std::move(h));
  // Starts a background refresh without force and returns at once.
  followWithDefaults(*c.get<account::IAccountRefresh>(), repo,
                     [](family::FamilyHostRepo& host) { host.refreshInBackground(false); });
  return repo;
}

}  // namespace vorla::di::runner_wiring
