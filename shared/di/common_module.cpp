#include "shared/di/common_module.hpp"

#include "platform/async/operators.hpp"
#include "shared/di/common/common_definitions.hpp"
#include "shared/di/network_module.hpp"
#include "shared/di/runner_module.hpp"
#include "shared/di/wiring_support.hpp"

namespace vorla::di {

namespace {

using flowcoordinator::RootStep;

// The definitions in the order of the module's list (the eager set keeps it). Rows whose
// objects are not built yet are not registered: the connectivity notice (22), text recognition
// (23), the push chain (31, 33-36), the agents, agent-link and connectors view models (68, 70,
// 71), the chat list (79), the seen notes (81), the notes side (84-86), the settings and models
// view models (87, 89-92), the family step (102), the family invitations (106), the join
// invitation (107) and the settings PIN host (108).
void registerDefinitions(platform::Module& m) {
  using namespace common;
  registerTelemetry(m);                            // 1-3
  registerSessionAndBackend(m);                    // 4-12
  registerCryptoAndAttachments(m);                 // 13, 14
  registerAccountAccess(m);                        // 15
  registerStores(m);                               // 16, 17
  registerChatSettingsLocation(m);                 // 18-21
  registerDocumentsAndDownloads(m);                // 24-26
  registerAuthServiceAndLifecycle(m);              // 27-30
  registerPushPermissionFlow(m);                   // 32
  registerLegal(m);                                // 37-39
  registerFeedbackService(m);                      // 40
  registerModels(m);                               // 41, 42
  registerProfileAndAuth(m);                       // 43-45
  registerJoinedHostConnector(m);                  // 46
  registerComposerCapabilities(m);                 // 47
  registerLifecycleAndConversations(m);            // 48-54
  registerSettingsAndFeedback(m);                  // 55-57
  registerAppAndFlowCoordinators(m);               // 58-64
  registerConnectors(m);                           // 65-67
  registerAgentLinkFlow(m);                        // 69
  registerDeepLinkAndRoot(m);                      // 72, 73
  registerAnalyticsIdentity(m);                    // 74-77
  registerChatViewModel(m);                        // 78
  registerNotesFlow(m);                            // 80
  registerSiteIcons(m);                            // 82, 83
  registerCloudSync(m);                            // 88
  registerFeedbackAccountSetupAndDeviceOwner(m);   // 93-96
  registerPin(m);                                  // 97-99
  registerFamilyViewModels(m);                     // 100, 101, 103-105
  registerSignInViewModels(m);                     // 109-113
}

// The file's values, made together on first use of any of them, in this order.
struct FileValues {
  std::shared_ptr<platform::Module> module;
  std::vector<RootStep> readySteps;
  std::vector<RootStep> presentedSteps;
};

const FileValues& fileValues() {
  static const FileValues values = [] {
    FileValues v;
    v.module = platform::Module::create();
    // Included modules load from the end of this list: the network module, then the runner.
    v.module->includes(runnerModule());
    v.module->includes(networkModule());
    registerDefinitions(*v.module);
    v.readySteps = {RootStep::MAIN, RootStep::CONNECTORS_FLOW, RootStep::AGENTS_FLOW, RootStep::SETTINGS_FLOW};
    v.presentedSteps = {RootStep::MAIN, RootStep::SETTINGS_FLOW, RootStep::CONNECTORS_FLOW, RootStep::AGENTS_FLOW,
                        RootStep::LOGIN_FLOW};
    return v;
  }();
  return values;
}

}  // namespace

const std::shared_ptr<platform::Module>& commonModule() { return fileValues().module; }
const std::vector<RootStep>& notesReadySteps() { return fileValues().readySteps; }
const std::vector<RootStep>& notesPresentedSteps() { return fileValues().presentedSteps; }

AccountReadyStream accountReady(const std::shared_ptr<account::IAccountAccessRepo>& access) {
  fileValues();
  auto states = access->state();
  auto scope = newSupervisorScope();
  auto ids = platform::distinct(platform::map(states.asFlow(), readyAccountId));
  auto stream = platform::stateIn(std::move(ids), scope, readyAccountId(states.value()));
  return AccountReadyStream{std::move(stream), scopeKeeper(std::move(scope))};
}

}  // namespace vorla::di
