// The shared account-unlock snapshot and the family host repository over its operations.
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/family/host/family_host_operations.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace vorla::di::runner_wiring {

std::shared_ptr<family::AccountUnlockSnapshot> makeAccountUnlockSnapshot(Container&) {
  return std::make_shared<family::AccountUnlockSnapshot>();
}

std::shared_ptr<family::IFamilyHostRepo> makeFamilyHostRepo(Container& c) {
  using namespace std::chrono_literals;
  auto setup = c.get<family::IAccountSetupRepo>();
  auto runnerRepo = c.get<family::FamilyRunnerRepo>();
  auto connection = c.get<family::IFamilyRunnerConnection>();
  auto sessions = c.get<runner::IRunnerClientSessionSource>();
  auto operationsAccess = c.get<account::IAccountAccessRepo>();
  auto auth = c.get<account::IAuthRepo>();
  auto unlocked = c.get<family::AccountUnlockSnapshot>();
  auto familyRepo = c.get<family::IFamilyRepo>();
  auto deviceStatus = c.get<account::IAccountStatusRepo>();
  auto operations = std::make_shared<family::FamilyHostOperations>(
      std::move(setup), runnerRepo, std::move(connection), std::move(sessions), std::move(operationsAccess),
      std::move(auth), 1s, std::move(unlocked), familyRepo, std::move(deviceStatus), monotonicClock(),
      account::IAccountStatusRepo::MAX_AGE, 30s);

  auto access = c.get<account::IAccountAccessRepo>();
  platform::Scope scope = childScope(c);
  // A forced secure-chain check each time the host answers, when the graph has a secure chain.
  auto onHostAnswering = [container = &c] {
    if (auto chain = container->getOrNull<runner::ISecureChainRepo>()) chain->check(true);
  };
  auto events = c.get<space::IAuthorityEvents>();
  platform::Flow<family::FamilyState> familyStates = familyRepo->state().asFlow();
  platform::Flow<std::string> connections = c.get<family::FamilyRunnerRepo>()->connections();
  auto analytics = c.get<::lumar::IAnalyticsService>();
  auto repo = std::make_shared<family::FamilyHostRepo>(
      std::move(operations), std::move(access), scope, family::FamilyHostRepo::kFreshForMs, wallNowMillis,
      std::move(onHostAnswering), std::move(events), 1s, std::move(familyStates), std::move(connections),
      std::move(analytics));
  // Starts a background refresh without force and returns at once.
  followWithDefaults(*c.get<account::IAccountRefresh>(), repo,
                     [](family::FamilyHostRepo& host) { host.refreshInBackground(false); });
  return repo;
}

}  // namespace vorla::di::runner_wiring
