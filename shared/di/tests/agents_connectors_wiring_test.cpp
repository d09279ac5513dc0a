// The agents, agent-link and connectors view models as the application wires them: the real
// modules over the local stand-ins, one signed-in account, and the links the app is asked to
// open reaching the view models that take them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <variant>

#include "platform/di/container.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/di/init_container.hpp"
#include "runner-client/main/vorla_runner_client.h"
#include "shared/di/inject.hpp"
#include "shared/di/runner_module.hpp"
#include "shared/di/runner_native_call.hpp"
#include "shared/di/tests/common_test_doubles.hpp"
#include "shared/di/tests/container_start_fixture.hpp"
#include "shared/di/tests/local_walk_support.hpp"
#include "shared/flowcoordinator/agent_link_flow.hpp"
#include "shared/flowcoordinator/coordinator/deep_link_coordinator.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/host/runner_settings_phase.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"
#include "shared/sharedviewmodel/agents/agent_link_shared_view_model.hpp"
#include "shared/sharedviewmodel/agents/agents_shared_view_model.hpp"
#include "shared/sharedviewmodel/connectors/connectors_shared_view_model.hpp"
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"
#include "testing/program/local_services.hpp"

namespace vorla::di::agents_connectors_wiring_test {
namespace {

using flowcoordinator::AgentLinkStep;
using flowcoordinator::RootStep;

const char* kEmail = "agents-user@example.com";

// Never prompts: this device has no lock.
class NoLock final : public desktop::IDeviceOwnerPromptBridge {
 public:
  bool hasDeviceLock() override { return false; }
  void authenticate(const std::string&, std::function<void(model::DeviceOwnerDecision)> completion) override {
    completion(model::device_owner::NoDeviceLock{});
  }
};

class AgentsAndConnectorsWiring : public testing::Test {
 protected:
  AgentsAndConnectorsWiring() { platform::Dispatchers::setMain(main); }
  ~AgentsAndConnectorsWiring() override {
    testing_support::closeContainerAndDrain(*main);
    platform::Dispatchers::setMain(nullptr);
  }

  // Runs the main thread's tasks until `done` holds, for up to twenty seconds.
  template <class F>
  bool eventually(F done) {
    return testing_support::drainUntil(*main, done, 20);
  }

  // `withRunner`: the runner client library linked into the test, bound and pointed at the
  // local runner host (once per process, as the application does at start).
  void start(bool withRunner = false) {
    ServiceSettings settings = testing_support::localServiceSettings(services);
    if (withRunner) {
      RunnerLibraryFunctions library{vorla_runner_configure, vorla_runner_call, vorla_runner_free,
                                     vorla_runner_configure_gateway};
      bindRunnerLibrary(library);
      const auto document = services.servicesDocument();
      configureRunnerGateway(library, RunnerGatewaySettings{services.runnerHost().origin(),
                                                            services.releaseList().origin(), services.listAnchor(),
                                                            services.evidenceAuthority(),
                                                            document["list_ca_pem"].get<std::string>()});
      settings.runnerOrigin = services.runnerHost().origin();
    }
    di::initContainer(std::make_shared<testing_support::NullPostHogClient>(), std::make_shared<NoLock>(), false, settings);
    auto& c = platform::Container::global();
    auth = c.get<account::IAuthRepo>();
    root = c.get<flowcoordinator::RootCoordinator>();
  }
  // Onboarded, with the current legal documents accepted, at the main screen.
  void finishOnboarding() {
    auto settingsRepo = platform::Container::global().get<services::ISettingsRepo>();
    const auto current = flowcoordinator::currentLegalVersions(settingsRepo->get());
    settingsRepo->acceptLegal(current.privacyPolicyVersion, current.termsVersion, 1'700'000'000'000);
    settingsRepo->setHasCompletedOnboarding(true);
    root->toMain();
  }
  void signIn() {
    ASSERT_TRUE(auth->sendOTP(kEmail).isSuccess());
    ASSERT_TRUE(auth->verifyOTP(kEmail, services.backend().latestCode(kEmail).value()).isSuccess());
    ASSERT_TRUE(eventually(
        [&] { return std::holds_alternative<account::auth_state::Authenticated>(auth->state().value()); }));
  }
  // The new account's setup, as its screens drive it: a PIN, set and confirmed.
  void setUpAccount() {
    auto login = inject.loginFlowCoordinator();
    if (!eventually([&] { return login->currentState().currentStep == flowcoordinator::LoginFlowStep::PIN_SETUP; })) {
      FAIL() << platform::toText(login->currentState());
    }
    auto pin = inject.pinSetupSharedViewModel();
    pin->setAcknowledged(true);
    pin->continueFromIntro();
    ASSERT_TRUE(pin->firstPinEntered("135791"));
    pin->confirmPinEntered("135791", "135791");
    ASSERT_TRUE(eventually([&] { return pin->uiState().value().saved; }));
    pin->savedConfirmationShown();
  }
  void hostFamily() { di::local_walk::hostFamilyOnTheLocalRunner(); }
  bool spaceReady() {
    const auto access = platform::Container::global().get<account::IAccountAccessRepo>()->state().value();
    return std::holds_alternative<model::account_access::SpaceReady>(*access);
  }
  RootStep rootStep() { return root->rootState().value().currentStep; }

  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  testing_support::ContainerMachine machine;
  localservices::LocalServices services;
  Inject inject;
  std::shared_ptr<account::IAuthRepo> auth;
  std::shared_ptr<flowcoordinator::RootCoordinator> root;
};

TEST_F(AgentsAndConnectorsWiring, EachAccessorGivesItsRowsOneInstance) {
  start();
  Inject other;
  auto& c = platform::Container::global();
  EXPECT_EQ(inject.connectorsSharedViewModel(), other.connectorsSharedViewModel());
  EXPECT_EQ(inject.agentsSharedViewModel(), other.agentsSharedViewModel());
  EXPECT_EQ(inject.agentLinkSharedViewModel(), other.agentLinkSharedViewModel());
  EXPECT_EQ(inject.agentLinkSharedViewModel(), c.get<sharedviewmodel::AgentLinkSharedViewModel>());
  EXPECT_EQ(inject.agentsSharedViewModel(), c.get<sharedviewmodel::AgentsSharedViewModel>());
  EXPECT_EQ(inject.connectorsSharedViewModel(), c.get<sharedviewmodel::ConnectorsSharedViewModel>());
  // The setup pages are on the container's website.
  EXPECT_EQ(inject.agentsSharedViewModel()->setupUrl(sharedviewmodel::AvailableAgent::CLAUDE),
            services.backend().url() + "/agents#claude");
}

// Signed in and ready at the main screen: an agent link brings the agents pane up and starts
// the flow from it, the local runner's request is approved and linked, and the agents pane
// lists the new agent; a link without a code opens code entry; a join link reaches the join
// invitation view model.
TEST_F(AgentsAndConnectorsWiring, LinksReachTheirViewModelsAndAnApprovedAgentIsListed) {
  start(true);
  signIn();
  setUpAccount();
  finishOnboarding();
  ASSERT_TRUE(eventually([&] { return rootStep() == RootStep::MAIN; })) << platform::toText(root->rootState().value());
  ASSERT_TRUE(eventually([&] { return spaceReady(); }));
  hostFamily();
  auto agents = inject.agentsSharedViewModel();
  auto linking = inject.agentLinkSharedViewModel();
  auto deepLinks = inject.deepLinkCoordinator();

  deepLinks->handleDeepLinkUrl("vorla://link#ABCD-EFGH");
  ASSERT_TRUE(eventually([&] {
    const auto state = linking->uiState().value();
    return state.step == AgentLinkStep::CONFIRM_STARTED && state.code == "ABCD-EFGH";
  })) << platform::toText(linking->uiState().value());
  EXPECT_EQ(rootStep(), RootStep::AGENTS_FLOW);

  linking->confirmStarted();
  ASSERT_TRUE(eventually([&] {
    const auto state = linking->uiState().value();
    return state.step == AgentLinkStep::APPROVE && !state.isLookingUp;
  })) << platform::toText(linking->uiState().value());
  EXPECT_EQ(linking->uiState().value().agentName, "Local agent");
  linking->approve();
  ASSERT_TRUE(eventually([&] { return linking->uiState().value().step == AgentLinkStep::LINKED; }))
      << platform::toText(linking->uiState().value());
  ASSERT_TRUE(eventually([&] {
    const auto rows = agents->uiState().value().links;
    return rows.size() == 1 && rows[0].name == "Local agent";
  })) << platform::toText(agents->uiState().value());
  linking->done();

  deepLinks->handleDeepLinkUrl("vorla://link");
  EXPECT_TRUE(eventually([&] {
    const auto state = linking->uiState().value();
    return state.step == AgentLinkStep::ENTER_CODE && state.code.empty();
  })) << platform::toText(linking->uiState().value());

  auto join = inject.joinInvitationSharedViewModel();
  deepLinks->handleDeepLinkUrl("vorla://join#v1.not-a-token");
  EXPECT_TRUE(eventually([&] {
    return join->uiState().value() ==
           sharedviewmodel::JoinUiState{sharedviewmodel::join_state::Unavailable{
               sharedviewmodel::JoinUnavailable::INVALID_LINK}};
  })) << platform::toText(join->uiState().value());
}

}  // namespace
}  // namespace vorla::di::agents_connectors_wiring_test
