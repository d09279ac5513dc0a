/*
 * Builds the dependency container's main module and two lists of root steps on first request, then
 * hands out references to that one set of values. The accessors and accountReady all go through
 * the same function-local static, so whichever is called first triggers the whole registration.
 * accountReady also turns account access states into a shared stream of ids, paired with the owner
 * of the scope it runs in.
 */
#include "shared/di/common_module.hpp"

#include "platform/async/operators.hpp"
#include "shared/di/common/common_definitions.hpp"
#include "shared/di/network_module.hpp"
#include "shared/di/runner_module.hpp"
#include "shared/di/wiring_support.hpp"

namespace vorla::di {

namespace {

using flowcoordinator::RootStep;

// The definitions in the order of the module's list (the eager set keeps it). Each function's
// comments name the objects it registers.
void registerDefinitions(platform::Module& m) {
  using namespace common;
  // Moving a call here also moves its group's place in the eager order.
  registerTelemetry(m);
  registerSessionAndBackend(m);
  registerCryptoAndAttachments(m);
  registerAccountAccess(m);
  registerStores(m);
  registerChatSettingsLocation(m);
  registerConnectivityNotice(m);
  registerDocumentsAndDownloads(m);
  registerAuthServiceAndLifecycle(m);
  registerPushPermissionFlow(m);
  registerLegal(m);
  registerFeedbackService(m);
  registerModels(m);
  registerProfileAndAuth(m);
  registerJoinedHostConnector(m);
  registerComposerCapabilities(m);
  registerLifecycleAndConversations(m);
  registerSettingsAndFeedback(m);
  registerAppAndFlowCoordinators(m);
  registerConnectors(m);
  registerAgentsAndConnectors(m);
  registerDeepLinkAndRoot(m);
  registerAnalyticsIdentity(m);
  registerChatViewModel(m);
  registerNotesFlow(m);
  registerNoteSeenStore(m);
  registerSiteIcons(m);
  registerNoteChats(m);
  registerNotesViewModel(m);
  registerConnectorNames(m);
  registerCloudSync(m);
  registerFeedbackAccountSetupAndDeviceOwner(m);
  registerPin(m);
  registerFamilyViewModels(m);
  registerSignInViewModels(m);
}

// The file's values, made together on first use of any of them, in this order.
struct FileValues {
  std::shared_ptr<platform::Module> module;
  std::vector<RootStep> readySteps;
  std::vector<RootStep> presentedSteps;
};

const FileValues& fileValues() {
  // The static's initializer runs once even with concurrent first callers; if it throws, the next
  // call starts over. Registration must not call back into this function, because re-entering the
  // initializer is undefined behaviour.
  static const FileValues values = [] {
    FileValues v;
    v.module = platform::Module::create();
    // Included modules load from the end of this list: the network module, then the runner.
    v.module->includes(runnerModule());
    v.module->includes(networkModule());
    registerDefinitions(*v.module);
    v.readySteps = {RootStep::MAIN, RootStep::CONNECTORS_FLOW, RootStep::AGENTS_FLOW, RootStep::SETTINGS_FLOW};
    // LOGIN_FLOW is only in this list, so during login the notes host counts as presented but not
    // ready.
    v.presentedSteps = {RootStep::MAIN, RootStep::SETTINGS_FLOW, RootStep::CONNECTORS_FLOW, RootStep::AGENTS_FLOW,
                        RootStep::LOGIN_FLOW};
    return v;
  }();
  return values;
}

}  // namespace

// The references returned here and below point into the static, so callers needn't keep a copy
// alive.
const std::shared_ptr<platform::Module>& commonModule() { return fileValues().module; }
const std::vector<RootStep>& notesReadySteps() { return fileValues().readySteps; }
const std::vector<RootStep>& notesPresentedSteps() { return fileValues().presentedSteps; }

AccountReadyStream accountReady(const std::shared_ptr<account::IAccountAccessRepo>& access) {
  fileValues();
  auto states = access->state();
  auto scope = newSupervisorScope();
  // Mapping comes before the duplicate check, so a state change that leaves the id the same emits
  // nothing.
  auto ids = platform::distinct(platform::map(states.asFlow(), readyAccountId));
  // Seeding with the current state's id gives readers a value before the flow first emits.
  auto stream = platform::stateIn(std::move(ids), scope, readyAccountId(states.value()));
  // The scope is moved only now, after its last use in stateIn.
  return AccountReadyStream{std::move(stream), scopeKeeper(std::move(scope))};
}

}  // namespace vorla::di
