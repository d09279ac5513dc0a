#pragma once
// The owner of the application's top-level place. It works out where launch leads from the
// settings, the sign-in state, the forced-update gate and pending links; it opens and closes
// the flows over the main content and answers the user's back and pop requests; it runs the
// account flow over onboarding or settings, or as its own place, and turns verification links
// into the login or settings flow. The user interface observes `rootState`, `navigationState`
// and `visibleRoute`.
//
// `rootState` is written only by `publish`, from `requestedState` unless an update is required.
// The followers run in a child scope of the given one, which the destructor cancels and joins.
//
// The settings follower and the launch follower each collect the settings on a stream of their
// own, so either may be behind the other. Every rule that weighs legal acceptance (the two
// followers' and `toMain`'s) therefore decides from `latestSettings_`, the settings follower's
// newest snapshot, under `legalRuleMutex_`: a stale value can no longer bring back the legal
// screen after the documents were accepted.
//
// A link that arrives while the current legal documents wait for acceptance is held and marked
// (`linkAwaitsLegal_`); the settings follower runs it again at its first snapshot that no longer
// asks for acceptance, however the acceptance came (the legal screen, another device) and
// whichever snapshots it skipped on the way.

#include <boost/describe.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/async/flow.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/versions/app_version_gate.hpp"
#include "shared/flowcoordinator/app_update_flow.hpp"
#include "shared/flowcoordinator/coordinator/deep_link_coordinator.hpp"
#include "shared/flowcoordinator/flow_back_result.hpp"
#include "shared/flowcoordinator/legal_update_flow.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/onboarding_flow.hpp"
#include "shared/flowcoordinator/root/background_account_setup.hpp"
#include "shared/flowcoordinator/root/flow_navigation_state.hpp"
#include "shared/flowcoordinator/root/root_navigation.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"
#include "shared/flowcoordinator/settings_flow.hpp"
#include "shared/lumar/flowcoordinator/child_flow_host.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/services/settings_repo.hpp"

namespace vorla::flowcoordinator {

// The sign-in state as the launch rules see it.
enum class LaunchAuthState { INITIALIZING, SIGNED_OUT, UNAVAILABLE, AUTHENTICATED };
BOOST_DESCRIBE_ENUM(LaunchAuthState, INITIALIZING, SIGNED_OUT, UNAVAILABLE, AUTHENTICATED)

LaunchAuthState launchAuthStateOf(const account::AuthState& state);

struct LaunchAccountState {
  bool hasCompletedOnboarding = false;
  bool hasAcceptedCurrentLegal = false;
  LaunchAuthState authState = LaunchAuthState::INITIALIZING;
  bool operator==(const LaunchAccountState&) const = default;
};
BOOST_DESCRIBE_STRUCT(LaunchAccountState, (), (hasCompletedOnboarding, hasAcceptedCurrentLegal, authState))

// Onboarding complete and the current legal documents not accepted.
bool needsLegalReacceptance(const model::VorlaSettings& settings);

// The route analytics reports for a snapshot under the child flows; absent where the user sees
// no named place (launch, a flow at DISMISS, an idle login).
std::optional<RootRoute> rootRouteOf(const RootNavigationSnapshot& snapshot, const ChildFlowEntries& children);

// The root state joined with the three flows' states and the child flows: the sheet's
// navigation state, held from construction, and the visible route, computed per collector.
class RootNavigationProjection {
 public:
  RootNavigationProjection(platform::StateStream<RootState> rootState,
                           std::shared_ptr<OnboardingFlowCoordinator> onboarding,
                           std::shared_ptr<LoginFlowCoordinator> login,
                           std::shared_ptr<SettingsFlowCoordinator> settings,
                           platform::StateStream<ChildFlowEntries> childEntries, const platform::Scope& scope);

  platform::Flow<RootNavigationSnapshot> snapshots() const;
  platform::StateStream<FlowNavigationState> navigationState() const { return navigationState_; }
  platform::Flow<std::optional<RootRoute>> visibleRoute() const;
  // From the current values at the moment of the call.
  RootNavigationSnapshot currentSnapshot() const;
  FlowNavigationState currentNavigation() const;

 private:
  platform::StateStream<RootState> rootState_;
  std::shared_ptr<OnboardingFlowCoordinator> onboarding_;
  std::shared_ptr<LoginFlowCoordinator> login_;
  std::shared_ptr<SettingsFlowCoordinator> settings_;
  platform::StateStream<ChildFlowEntries> childEntries_;
  platform::StateStream<FlowNavigationState> navigationState_;
};

class RootCoordinator {
 public:
  using AccountAccess = platform::StateStream<std::optional<model::AccountAccessState>>;
  static constexpr const char* TAG = "RootCoordinator";

  // Everything the coordinator is built from, by name. The flows, the settings and the auth
  // repository are always given; the others may be null or none as each comment says.
  struct Collaborators {
    std::shared_ptr<services::ISettingsRepo> settingsRepo;
    std::shared_ptr<OnboardingFlowCoordinator> onboardingFlowCoordinator;
    std::shared_ptr<SettingsFlowCoordinator> settingsFlowCoordinator;
    std::shared_ptr<LoginFlowCoordinator> loginFlowCoordinator;
    std::shared_ptr<DeepLinkCoordinator> deepLinkCoordinator;
    std::shared_ptr<account::IAuthRepo> authRepo;
    std::shared_ptr<LegalUpdateFlowCoordinator> legalUpdateFlowCoordinator;
    // None: the account's access is never consulted, so no setup runs in the background.
    std::optional<AccountAccess> accountAccessState;
    // Null: no forced update is ever required.
    std::shared_ptr<account::IAppVersionGateRepo> appVersionGate;
    std::shared_ptr<AppUpdateFlowCoordinator> appUpdateFlowCoordinator;
    // None: a quiet setup is not retried when the application returns to the foreground.
    std::optional<platform::StateStream<bool>> appForeground;
    // None: the quiet setup does not wait for the network.
    std::optional<platform::StateStream<bool>> networkOnline;
    std::chrono::nanoseconds quietSetupRetryDelay{0};
    // The coordinator's tasks run in a child scope of this one.
    platform::Scope scope{std::shared_ptr<platform::Job>()};
  };

  explicit RootCoordinator(Collaborators collaborators);
  ~RootCoordinator();
  RootCoordinator(const RootCoordinator&) = delete;
  RootCoordinator& operator=(const RootCoordinator&) = delete;

  platform::StateStream<RootState> rootState() const { return rootState_.asStateStream(); }
  platform::StateStream<RootState> requestedState() const { return requestedState_.asStateStream(); }
  platform::StateStream<FlowNavigationState> navigationState() const { return projection_->navigationState(); }
  platform::Flow<std::optional<RootRoute>> visibleRoute() const { return projection_->visibleRoute(); }
  platform::StateStream<ChildFlowEntries> childFlows() const { return childFlows_.entries(); }

  // Navigation.
  void toMain(std::optional<TabTarget> tabTarget = std::nullopt);
  void toOnboardingFlow();
  void toSettingsFlow();
  void toCloudSync();
  void toPinSetup();
  void toFamilyHost();
  void toConnectorsFlow();
  void toAgentsFlow();
  void onFlowPresentationDismissed(RootStep step);
  FlowBackResult requestBack(const std::string& fromDestinationId);
  FlowBackResult requestPop(const std::string& fromDestinationId, const std::string& toDestinationId);
  void back();
  void popTo(const std::string& destinationId);
  bool isCurrentDestination(const std::string& destinationId) const;
  bool backNavigatesFrom(const std::string& destinationId) const;
  bool backStaysAtRootFrom(const std::string& destinationId) const;

  // The account flow.
  void enterAccount(LoginFlowOrigin origin);
  void toLoginFlow(LoginFlowOrigin origin);
  void resumeAccountSetup(LoginFlowOrigin origin);
  void startOnboardingAccount();
  bool returnAccountSetupToBackground();
  // Blocks: the settings read and, for a sign-in link at launch, the wait for the first place.
  void processDeepLink(const DeepLinkEvent& event);

  bool isAppUpdateRequired() const;
  bool isAccountReady() const;

 private:
  using AccountHandle = lumar::ChildFlowHandle<AccountFlowResult>;

  void publish();
  void route(const RootState& state);
  void request(RootStep step);
  void resetChildFlows();
  void presentLegalUpdate();
  RootState resolvedRootState() const;
  void leaveAppUpdate();
  void readyHook(const LoginFlowState& state);
  bool settingsBusy() const;
  void openSettings(SettingsFlowStep step, const std::vector<SettingsFlowStep>& history);
  std::shared_ptr<const AccountHandle> account() const { return accountInvocation_.value(); }

  void startFollowers();
  void onSettings(const model::VorlaSettings& settings);
  void onLaunchAccount(const LaunchAccountState& state);
  void onLoginState(const LoginFlowState& state);
  void onUpdateRequired(bool required, bool& wasRequired);
  // Whether a link must wait for the current legal documents; when it must, it is marked for the
  // settings follower (deep-link lock held).
  bool linkWaitsForLegal();
  // Runs `step`, logging an ordinary failure by type; a cancellation passes.
  template <class F>
  void guarded(F step);

  std::shared_ptr<services::ISettingsRepo> settingsRepo_;
  std::shared_ptr<OnboardingFlowCoordinator> onboarding_;
  std::shared_ptr<SettingsFlowCoordinator> settings_;
  std::shared_ptr<LoginFlowCoordinator> login_;
  std::shared_ptr<DeepLinkCoordinator> deepLinks_;
  std::shared_ptr<account::IAuthRepo> authRepo_;
  std::shared_ptr<LegalUpdateFlowCoordinator> legalUpdate_;
  std::optional<AccountAccess> accountAccessState_;
  std::shared_ptr<account::IAppVersionGateRepo> appVersionGate_;
  std::shared_ptr<AppUpdateFlowCoordinator> appUpdate_;
  std::optional<platform::StateStream<bool>> appForeground_;
  std::optional<platform::StateStream<bool>> networkOnline_;
  std::chrono::nanoseconds quietSetupRetryDelay_;
  platform::Scope scope_;

  lumar::ChildFlowHost<ChildFlowKind> childFlows_;
  platform::MutableStateStream<std::optional<model::VorlaSettings>> latestSettings_{
      std::nullopt, [](const auto&, const auto&) { return false; }};
  platform::MutableStateStream<RootState> rootState_{RootState{}};
  platform::MutableStateStream<RootState> requestedState_{RootState{}};
  platform::MutableStateStream<std::shared_ptr<const AccountHandle>> accountInvocation_{nullptr};
  platform::Mutex deepLinkMutex_;
  // Held while a rule reads `latestSettings_` and requests the step legal acceptance calls for;
  // nothing waits while holding it. Recursive: a subscriber that runs inline (on the main
  // thread) may call back into `toMain`.
  std::recursive_mutex legalRuleMutex_;
  // A link waits for the current legal documents to be accepted; under `legalRuleMutex_`.
  bool linkAwaitsLegal_ = false;
  std::unique_ptr<RootNavigationProjection> projection_;
  std::unique_ptr<BackgroundAccountSetup> backgroundSetup_;
};

}  // namespace vorla::flowcoordinator
