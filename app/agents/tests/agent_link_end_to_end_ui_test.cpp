// Linking an agent on screen over every local stand-in, as the application wires it: the
// container's real agents and agent-link view models against the local backend and runner host,
// reached by the screens through Inject, and the device owner's check through the polkit
// stand-in on a private system bus, whose authority allows it. An agent link opens the flow at
// the start check with its code; Continue looks the code up ("Local agent"), the Family choice
// is turned off, Approve links it once the owner is confirmed, and Done leaves the agents screen
// listing the new agent with its personal notes.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <memory>
#include <mutex>
#include <variant>

#include "app/shell/mac_text_size.hpp"
#include "platform/dbus/private_bus.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "runner-client/main/vorla_runner_client.h"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/desktop/device_owner_authenticator.hpp"
#include "shared/di/init_container.hpp"
#include "shared/di/inject.hpp"
#include "shared/di/runner_module.hpp"
#include "shared/di/runner_native_call.hpp"
#include "shared/di/tests/common_test_doubles.hpp"
#include "shared/di/tests/container_start_fixture.hpp"
#include "shared/di/tests/local_walk_support.hpp"
#include "shared/family/host/family_host_repo.hpp"
#include "shared/family/host/runner_settings_phase.hpp"
#include "shared/flowcoordinator/agent_link_flow.hpp"
#include "shared/flowcoordinator/coordinator/deep_link_coordinator.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/root/root_coordinator.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/sharedviewmodel/agents/agent_link_shared_view_model.hpp"
#include "shared/sharedviewmodel/agents/agents_shared_view_model.hpp"
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"
#include "testing/program/local_services.hpp"
#include "testing/systembus/fake_authority.hpp"

namespace vorla::app::agent_link_end_to_end_ui_test {
namespace {

using flowcoordinator::AgentLinkStep;
using flowcoordinator::RootStep;
using platform::uitest::click;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;
using namespace std::chrono_literals;

constexpr const char* kEmail = "agent-link-user@example.com";

// The screen as the root flow's sheet holds it: its own view models, made over Inject.
constexpr const char* kSheet = R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Agents
Item {
  width: 1000; height: 760
  Environment.theme: AppTheme.theme
  AgentsView {}
}
)";

using di::local_walk::ReleasableOwnerPrompt;

class AgentLinkEndToEndThreads : public ::testing::Test {
 protected:
  ~AgentLinkEndToEndThreads() override {
    view.reset();
    prompt->release();
  }

  // The container over the local stand-ins, the runner client library bound and pointed at the
  // local runner host (once per process, as the application does at start).
  void start() {
    di::ServiceSettings settings = di::testing_support::localServiceSettings(services);
    di::RunnerLibraryFunctions library{vorla_runner_configure, vorla_runner_call, vorla_runner_free,
                                       vorla_runner_configure_gateway};
    di::bindRunnerLibrary(library);
    const auto document = services.servicesDocument();
    di::configureRunnerGateway(library, di::RunnerGatewaySettings{services.runnerHost().origin(),
                                                                  services.releaseList().origin(), services.listAnchor(),
                                                                  services.evidenceAuthority(),
                                                                  document["list_ca_pem"].get<std::string>()});
    settings.runnerOrigin = services.runnerHost().origin();
    di::initContainer(std::make_shared<di::testing_support::NullPostHogClient>(), prompt, false, settings);
    auth = platform::Container::global().get<account::IAuthRepo>();
    root = platform::Container::global().get<flowcoordinator::RootCoordinator>();
  }
  // Signed in with a mailed code, the new account's PIN set, onboarded with the current legal
  // documents, at the main screen with the personal space ready.
  void signedInAtMain() {
    ASSERT_TRUE(auth->sendOTP(kEmail).isSuccess());
    ASSERT_TRUE(auth->verifyOTP(kEmail, services.backend().latestCode(kEmail).value()).isSuccess());
    ASSERT_TRUE(waitUntil(
        [&] { return std::holds_alternative<account::auth_state::Authenticated>(auth->state().value()); }, 20s));
    auto login = inject.loginFlowCoordinator();
    ASSERT_TRUE(waitUntil(
        [&] { return login->currentState().currentStep == flowcoordinator::LoginFlowStep::PIN_SETUP; }, 20s))
        << platform::toText(login->currentState());
    auto pin = inject.pinSetupSharedViewModel();
    pin->setAcknowledged(true);
    pin->continueFromIntro();
    ASSERT_TRUE(pin->firstPinEntered("135791"));
    pin->confirmPinEntered("135791", "135791");
    ASSERT_TRUE(waitUntil([&] { return pin->uiState().value().saved; }, 20s));
    pin->savedConfirmationShown();

    auto settingsRepo = platform::Container::global().get<services::ISettingsRepo>();
    const auto current = flowcoordinator::currentLegalVersions(settingsRepo->get());
    settingsRepo->acceptLegal(current.privacyPolicyVersion, current.termsVersion, 1'700'000'000'000);
    settingsRepo->setHasCompletedOnboarding(true);
    root->toMain();
    ASSERT_TRUE(waitUntil([&] { return rootStep() == RootStep::MAIN; }, 20s))
        << platform::toText(root->rootState().value());
    ASSERT_TRUE(waitUntil(
        [&] {
          const auto access = platform::Container::global().get<account::IAccountAccessRepo>()->state().value();
          return std::holds_alternative<model::account_access::SpaceReady>(*access);
        },
        20s));
  }
  void hostFamily() { di::local_walk::hostFamilyOnTheLocalRunner(); }
  RootStep rootStep() { return root->rootState().value().currentStep; }

  // The visible item named `name` on the screen, or null.
  QQuickItem* shown(const char* name) const {
    QQuickItem* found = findItem(view->root(), QString::fromLatin1(name));
    return found && found->isVisible() ? found : nullptr;
  }
  // Whether a visible item named `name` below `under` reads `text`.
  static bool reads(QQuickItem* under, const QString& name, const QString& text) {
    if (!under || !under->isVisible()) return false;
    if (under->objectName() == name && under->property("text").toString() == text) return true;
    for (QQuickItem* child : under->childItems()) {
      if (reads(child, name, text)) return true;
    }
    return false;
  }
  QString headline(const char* screen) const {
    QQuickItem* hero = shown(screen) ? findItem(shown(screen), "agentLinkHero") : nullptr;
    return hero ? hero->property("headline").toString() : QString();
  }
  // Presses `name` once it is shown and enabled.
  void press(const char* name) {
    ASSERT_TRUE(waitUntil([&] { return shown(name) && !shown(name)->property("isDisabled").toBool(); }, 20s)) << name;
    click(shown(name));
  }

  // Before the machine: the container, and with it the owner check's bus connection, ends first.
  platform::PrivateSystemBus bus;
  // Authorized without a challenge: the owner is confirmed.
  localservices::FakeAuthority authority{localservices::AuthorityResult{.authorized = true}};
  std::shared_ptr<ReleasableOwnerPrompt> prompt = std::make_shared<ReleasableOwnerPrompt>();
  di::testing_support::ContainerMachine machine;
  localservices::LocalServices services;
  di::Inject inject;
  std::shared_ptr<account::IAuthRepo> auth;
  std::shared_ptr<flowcoordinator::RootCoordinator> root;
  std::unique_ptr<QmlView> view = std::make_unique<QmlView>();
};

TEST_F(AgentLinkEndToEndThreads, AnAgentLinkIsLookedUpApprovedByTheOwnerAndListed) {
  MacTextSize::shared().setScale(1.0);
  start();
  signedInAtMain();
  if (HasFatalFailure()) return;
  hostFamily();
  if (HasFatalFailure()) return;
  auto linking = inject.agentLinkSharedViewModel();

  // The link brings the agents sheet up at the start check, showing its code.
  inject.deepLinkCoordinator()->handleDeepLinkUrl("vorla://link#ABCD-EFGH");
  ASSERT_TRUE(waitUntil([&] { return rootStep() == RootStep::AGENTS_FLOW; }, 20s))
      << platform::toText(root->rootState().value());
  ASSERT_TRUE(view->loadText(kSheet)) << view->errors().toStdString();
  ASSERT_TRUE(waitUntil([&] { return shown("agentLinkStartCheck") != nullptr; }, 20s))
      << platform::toText(linking->uiState().value());
  EXPECT_EQ(headline("agentLinkStartCheck"), "Link an agent?");
  EXPECT_TRUE(reads(shown("agentLinkStartCheck"), "agentLinkStartCheckCode", "ABCD-EFGH"));

  // Continue looks the code up on the runner host: the approval names its agent.
  press("agentLinkStartCheckContinue");
  ASSERT_TRUE(waitUntil([&] { return headline("agentLinkApproval") == "Local agent"; }, 30s))
      << platform::toText(linking->uiState().value());
  const std::size_t askedBefore = authority.requests().size();

  // The account's family comes in on its own time, and with it the Family choice (on): the
  // link is given the personal notes alone.
  ASSERT_TRUE(waitUntil([&] { return shown("agentLinkApprovalFamily") != nullptr; }, 20s))
      << platform::toText(linking->uiState().value());
  press("agentLinkApprovalFamily");
  ASSERT_TRUE(waitUntil([&] { return !shown("agentLinkApprovalFamily")->property("isOn").toBool(); }))
      << platform::toText(linking->uiState().value());
  EXPECT_FALSE(linking->uiState().value().family);

  // Approve asks the owner through polkit, then links.
  press("agentLinkApprovalApprove");
  ASSERT_TRUE(waitUntil([&] { return headline("agentLinkLinked") == "Linked"; }, 30s))
      << platform::toText(linking->uiState().value());
  const auto requests = authority.requests();
  ASSERT_GT(requests.size(), askedBefore) << "the owner was asked";
  EXPECT_EQ(requests.back().actionId, desktop::kConfirmOwnerAction);

  // Done leaves the agents screen with the new agent's row and its spaces.
  press("agentLinkLinkedDone");
  ASSERT_TRUE(waitUntil([&] { return shown("agentLinkLinked") == nullptr; }, 20s));
  EXPECT_EQ(linking->uiState().value().step, AgentLinkStep::IDLE);
  QQuickItem* screen = shown("agentsView");
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(waitUntil(
      [&] { return reads(screen, "catalogRowTitle", "Local agent") && reads(screen, "catalogRowSubtitle", "Personal notes"); },
      30s))
      << platform::toText(inject.agentsSharedViewModel()->uiState().value());
}

}  // namespace
}  // namespace vorla::app::agent_link_end_to_end_ui_test
