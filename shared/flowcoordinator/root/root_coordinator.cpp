/*
 * Decides which top-level screen shows by turning changes of settings, sign-in, app version, deep
 * links and flows into root steps. requestedState_ holds the step asked for; publish copies it to
 * rootState_ unless a required app update covers it. Follower tasks started by the constructor
 * apply the rules, and navigation calls from outside end in the same route and request. An open
 * account flow is a child flow plus accountInvocation_, tied to the login state by a shared id.
 * legalRuleMutex_ keeps the newest settings and the legal rule in step; deepLinkMutex_ admits one
 * link at a time.
 */
#include "shared/flowcoordinator/root/root_coordinator.hpp"

#include <utility>
#include <variant>

#include "platform/async/operators.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"

namespace vorla::flowcoordinator {

namespace {

bool isAuthenticated(const account::AuthState& state) {
  return std::holds_alternative<account::auth_state::Authenticated>(state);
}

template <class A, class B>
std::pair<A, B> pairOf(const A& a, const B& b) {
  return {a, b};
}

}  // namespace

// Drops the details of the auth state, so that the launch follower reacts to a change of kind and
// not to a new value of the same kind. An alternative added without a branch here makes the lambda
// return void for it, which std::visit rejects at compile time.
LaunchAuthState launchAuthStateOf(const account::AuthState& state) {
  return std::visit(
      [](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, account::auth_state::Initializing>) return LaunchAuthState::INITIALIZING;
        if constexpr (std::is_same_v<T, account::auth_state::Unauthenticated>) return LaunchAuthState::SIGNED_OUT;
        if constexpr (std::is_same_v<T, account::auth_state::Error>) return LaunchAuthState::UNAVAILABLE;
        if constexpr (std::is_same_v<T, account::auth_state::Authenticated>) return LaunchAuthState::AUTHENTICATED;
      },
      state);
}

// Someone still in onboarding gets false even with nothing accepted: the legal screen is for those
// who finished onboarding and whose acceptance is no longer current.
bool needsLegalReacceptance(const model::VorlaSettings& settings) {
  return settings.hasCompletedOnboarding && !hasAcceptedCurrentLegalDocuments(settings);
}

std::optional<RootRoute> rootRouteOf(const RootNavigationSnapshot& snapshot, const ChildFlowEntries& children) {
  // An account flow opened over settings or onboarding leaves the root step unchanged, so the top
  // child has to override it. With the root at SETTINGS_FLOW and an account child on top, the
  // route is a login one.
  const bool accountOnTop = !children.empty() && children.back()->kind == ChildFlowKind::ACCOUNT;
  const RootStep step = accountOnTop ? RootStep::LOGIN_FLOW : snapshot.root.currentStep;
  auto fixed = [](const char* name, const char* flow, const char* stepText) {
    return RootRoute{name, flow, stepText, {}};
  };
  switch (step) {
    // An absent route means that no screen is there to report; NavigationAnalyticsCoordinator
    // skips it and keeps the last reported route for its comparison.
    case RootStep::LOADING:
      return std::nullopt;
    case RootStep::MAIN:
      return fixed("chat", "main", "chat");
    case RootStep::ONBOARDING_FLOW: {
      if (snapshot.onboarding.currentStep == OnboardingFlowStep::DISMISS) return std::nullopt;
      const auto text = routeStepText(snapshot.onboarding.currentStep);
      return RootRoute{"onboarding_" + text, "onboarding", text, {}};
    }
    case RootStep::LOGIN_FLOW: {
      const auto loginStep = snapshot.login.currentStep;
      if (loginStep == LoginFlowStep::IDLE || loginStep == LoginFlowStep::DISMISS) return std::nullopt;
      const auto text = routeStepText(loginStep);
      RootRoute route{"login_" + text, "login", text, {}};
      // The origin travels as a dimension, not in the name, so the screen name stays within the
      // fixed list while the event still tells where the login was opened from.
      if (snapshot.login.origin) route.dimensions.put("origin", routeStepText(*snapshot.login.origin));
      return route;
    }
    case RootStep::SETTINGS_FLOW: {
      if (snapshot.settings.currentStep == SettingsFlowStep::DISMISS) return std::nullopt;
      const auto text = routeStepText(snapshot.settings.currentStep);
      return RootRoute{"settings_" + text, "settings", text, {}};
    }
    case RootStep::CONNECTORS_FLOW:
      return fixed("connectors", "connectors", "accounts");
    case RootStep::AGENTS_FLOW:
      return fixed("agents", "agents", "links");
    case RootStep::LEGAL_UPDATE:
      return fixed("legal_update", "legal", "review");
    case RootStep::APP_UPDATE:
      return fixed("app_update", "app_update", "update_required");
  }
  return std::nullopt;
}

// ---- projection ----

RootNavigationProjection::RootNavigationProjection(platform::StateStream<RootState> rootState,
                                                   std::shared_ptr<OnboardingFlowCoordinator> onboarding,
                                                   std::shared_ptr<LoginFlowCoordinator> login,
                                                   std::shared_ptr<SettingsFlowCoordinator> settings,
                                                   platform::StateStream<ChildFlowEntries> childEntries,
                                                   const platform::Scope& scope)
    : rootState_(std::move(rootState)),
      onboarding_(std::move(onboarding)),
      login_(std::move(login)),
      settings_(std::move(settings)),
      childEntries_(std::move(childEntries)),
      navigationState_(platform::stateIn(
          platform::combine(snapshots(), childEntries_.asFlow(), flowNavigationState), scope, FlowNavigationState{})) {}

// Pairs the four states two by two and joins the pairs into one snapshot. The constructor calls
// this to build navigationState_, so the members read here must be initialised before that one.
// While several states change in turn, a snapshot may briefly mix new and old values.
platform::Flow<RootNavigationSnapshot> RootNavigationProjection::snapshots() const {
  auto upper = platform::combine(rootState_.asFlow(), onboarding_->state().asFlow(),
                                 pairOf<RootState, OnboardingFlowState>);
  auto lower = platform::combine(login_->state().asFlow(), settings_->state().asFlow(),
                                 pairOf<LoginFlowState, SettingsFlowState>);
  return platform::combine(upper, lower, [](const auto& a, const auto& b) {
    return RootNavigationSnapshot{a.first, a.second, b.first, b.second};
  });
}

platform::Flow<std::optional<RootRoute>> RootNavigationProjection::visibleRoute() const {
  return platform::combine(snapshots(), childEntries_.asFlow(), rootRouteOf);
}

RootNavigationSnapshot RootNavigationProjection::currentSnapshot() const {
  return RootNavigationSnapshot{rootState_.value(), onboarding_->currentState(), login_->currentState(),
                                settings_->currentState()};
}

// Computed from the current values instead of read from navigationState_, which a task in the
// scope updates and which may lag behind. Back and pop checks need the state as it is at the call.
FlowNavigationState RootNavigationProjection::currentNavigation() const {
  return flowNavigationState(currentSnapshot(), childEntries_.value());
}

// ---- construction and followers ----

RootCoordinator::RootCoordinator(Collaborators k)
    : settingsRepo_(std::move(k.settingsRepo)),
      onboarding_(std::move(k.onboardingFlowCoordinator)),
      settings_(std::move(k.settingsFlowCoordinator)),
      login_(std::move(k.loginFlowCoordinator)),
      deepLinks_(std::move(k.deepLinkCoordinator)),
      authRepo_(std::move(k.authRepo)),
      legalUpdate_(std::move(k.legalUpdateFlowCoordinator)),
      accountAccessState_(std::move(k.accountAccessState)),
      appVersionGate_(std::move(k.appVersionGate)),
      appUpdate_(std::move(k.appUpdateFlowCoordinator)),
      appForeground_(std::move(k.appForeground)),
      networkOnline_(std::move(k.networkOnline)),
      quietSetupRetryDelay_(k.quietSetupRetryDelay),
      scope_(platform::Scope::child(k.scope.job())) {
  // The projection, the login hooks and the followers come in this order: a follower may act as
  // soon as it is launched, and by then the hooks must be in place.
  projection_ = std::make_unique<RootNavigationProjection>(rootState_.asStateStream(), onboarding_, login_, settings_,
                                                           childFlows_.entries(), scope_);
  login_->setReturnToBackground([this] { return returnAccountSetupToBackground(); });
  login_->setBeforeReady([this](const LoginFlowState& state) { readyHook(state); });
  startFollowers();
}

// The hooks and the follower tasks capture this object. The hooks are removed first, then the
// tasks are cancelled and joined, so that none of them is still running when the members are
// destroyed.
RootCoordinator::~RootCoordinator() {
  login_->setReturnToBackground(nullptr);
  login_->setBeforeReady(nullptr);
  scope_.cancel();
  scope_.join();
}

// Keeps a follower alive when one of its rules throws: the failure is logged by type name and the
// follower goes on to the next value. Cancellation is thrown on, since swallowing it would keep a
// cancelled task collecting.
template <class F>
void RootCoordinator::guarded(F step) {
  try {
    step();
  } catch (...) {
    platform::rethrowIfCancelled(std::current_exception());
    lumar::logError(TAG, "Root rule failed (" + platform::shortTypeName(std::current_exception()) + ")");
  }
}

void RootCoordinator::startFollowers() {
  scope_.launch([this] {
    settingsRepo_->observe().collect([this](const model::VorlaSettings& s) { guarded([&] { onSettings(s); }); });
  });
  scope_.launch([this] {
    login_->state().asFlow().collect([this](const LoginFlowState& s) { guarded([&] { onLoginState(s); }); });
  });
  scope_.launch([this] {
    deepLinks_->pendingEvent().asFlow().collect([this](const std::optional<DeepLinkEvent>& event) {
      if (event) guarded([&] { processDeepLink(*event); });
    });
  });
  if (appVersionGate_) {
    scope_.launch([this] {
      // Lives as long as the collection, so onUpdateRequired can tell the end of a required update
      // from an initial false, which must do nothing.
      bool wasRequired = false;
      auto required = platform::distinct(platform::map(
          appVersionGate_->state().asFlow(), [](const account::AppVersionGateState& s) { return s.updateRequired; }));
      required.collect([&](const bool& value) { guarded([&] { onUpdateRequired(value, wasRequired); }); });
    });
  }
  scope_.launch([this] {
    // The two as they are at each change of either: a pair of one's new value and the other's
    // old one (the onboarding resumed after a sign-out, its dismissal from before still paired
    // with the root's new step) must not end the onboarding it has just brought back.
    platform::changeSignals({rootState_.asStateStream().changeSource(), onboarding_->state().changeSource()})
        .collect([this](const std::monostate&) {
          if (rootState_.value().currentStep == RootStep::ONBOARDING_FLOW &&
              onboarding_->currentState().currentStep == OnboardingFlowStep::DISMISS) {
            guarded([&] { toMain(TabTarget::HOME); });
          }
        });
  });
  // The settings flow ends itself by moving to DISMISS. The root step is checked because that
  // state may change while another screen is showing.
  scope_.launch([this] {
    settings_->state().asFlow().collect([this](const SettingsFlowState& s) {
      if (s.currentStep == SettingsFlowStep::DISMISS && rootState_.value().currentStep == RootStep::SETTINGS_FLOW) {
        guarded([&] { toMain(); });
      }
    });
  });

  // Without an auth repository there is no background setup and no launch rule; onSettings then
  // moves the root off LOADING by itself.
  if (!authRepo_) return;
  // Created before the launch follower, whose rule calls it. It is given requestedState_ and not
  // rootState_, so a root waiting at LOADING beneath a required update is still recognised and
  // moved on.
  backgroundSetup_ = std::make_unique<BackgroundAccountSetup>(
      BackgroundAccountSetup::Collaborators{.loginFlowCoordinator = login_,
                                            .authRepo = authRepo_,
                                            .appForeground = appForeground_,
                                            .networkOnline = networkOnline_,
                                            .quietSetupRetryDelay = quietSetupRetryDelay_,
                                            .scope = scope_,
                                            .rootState = requestedState_.asStateStream(),
                                            .isAccountReady = [this] { return isAccountReady(); },
                                            .route = [this](const RootState& state) { route(state); }});
  // Reduces sign-in and settings to the three values the launch rule needs, dropping repeats at
  // each stage. A settings change that touches neither onboarding nor the legal acceptance
  // therefore doesn't run onLaunchAccount again, and so doesn't start another setup attempt.
  scope_.launch([this] {
    auto auth = platform::distinct(platform::map(authRepo_->state().asFlow(), launchAuthStateOf));
    auto legal = platform::distinct(platform::map(settingsRepo_->observe(), [](const model::VorlaSettings& s) {
      return std::pair<bool, bool>{s.hasCompletedOnboarding, hasAcceptedCurrentLegalDocuments(s)};
    }));
    auto launch = platform::distinct(
        platform::combine(auth, legal, [](const LaunchAuthState& a, const std::pair<bool, bool>& l) {
          return LaunchAccountState{l.first, l.second, a};
        }));
    launch.collect([this](const LaunchAccountState& s) { guarded([&] { onLaunchAccount(s); }); });
  });
  if (appForeground_) backgroundSetup_->startForegroundRetry();
  backgroundSetup_->startQuietRetry();
}

// Applies the newest settings in a fixed order of priority: unfinished onboarding first, then the
// legal update, then leaving LEGAL_UPDATE or LOADING. The decision is made under the lock together
// with storing the settings, so toMain and onLaunchAccount can't judge by an older snapshot in
// between.
void RootCoordinator::onSettings(const model::VorlaSettings& settings) {
  bool resumesOnboarding = false;
  bool runsHeldLink = false;
  {
    std::lock_guard lock(legalRuleMutex_);
    latestSettings_.set(settings);
    // Also true when onboarding is no longer completed: the legal rule then no longer applies, and
    // the held link may run.
    if (linkAwaitsLegal_ && !needsLegalReacceptance(settings)) {
      linkAwaitsLegal_ = false;
      runsHeldLink = true;
    }
    if (!settings.hasCompletedOnboarding) {
      // An onboarding already requested is left alone; resuming it at each settings change would
      // disturb the step the user is on.
      resumesOnboarding = requestedState_.value().currentStep != RootStep::ONBOARDING_FLOW;
    } else if (!hasAcceptedCurrentLegalDocuments(settings)) {
      presentLegalUpdate();
    } else {
      const RootStep requested = requestedState_.value().currentStep;
      // Reached with the documents accepted, so the legal screen has done its work. Other steps
      // stay where they are, and LOADING is left to the launch rule when there is an auth
      // repository.
      if (requested == RootStep::LEGAL_UPDATE) {
        request(RootStep::MAIN);
      } else if (requested == RootStep::LOADING && !authRepo_) {
        route(RootState{RootStep::MAIN, std::nullopt});
      }
    }
  }
  // The resume reads the settings and may wait: outside the lock.
  if (resumesOnboarding) {
    resetChildFlows();
    onboarding_->resume();
    request(RootStep::ONBOARDING_FLOW);
  }
  // Runs last, so that the link finds the root step chosen above. The lock is already released,
  // which matters because processDeepLink may wait and takes the same lock in linkWaitsForLegal.
  if (runsHeldLink) {
    if (auto pending = deepLinks_->pendingEvent().value()) processDeepLink(*pending);
  }
}

// Answers true when the link must stay pending. Suppose the first read finds the documents not
// accepted and the acceptance arrives before the second. If the follower had passed before the
// mark was set, the exchange finds true and the answer is false: this run continues. If the
// follower came after it, the exchange finds false and the answer is true: the follower runs the
// link. Either way one of the two handles it.
bool RootCoordinator::linkWaitsForLegal() {
  if (!needsLegalReacceptance(settingsRepo_->get())) return false;
  {
    std::lock_guard lock(legalRuleMutex_);
    linkAwaitsLegal_ = true;
  }
  // Read again once marked: an acceptance the settings follower handled before the mark would
  // otherwise leave the link waiting.
  if (needsLegalReacceptance(settingsRepo_->get())) return true;
  std::lock_guard lock(legalRuleMutex_);
  // When the follower took the mark, it runs the link again once this run ends.
  return !std::exchange(linkAwaitsLegal_, false);
}

// Applies the launch rule for one combination of onboarding, legal acceptance and sign-in. The
// legal update comes before the sign-in cases, so no account setup starts from here while the
// acceptance is outstanding.
void RootCoordinator::onLaunchAccount(const LaunchAccountState& state) {
  if (state.hasCompletedOnboarding && !state.hasAcceptedCurrentLegal) {
    // This value may be older than the settings follower's newest snapshot, which may have
    // accepted the documents and left the legal screen already; and when it is newer, the
    // settings follower presents the screen once it gets there.
    std::lock_guard lock(legalRuleMutex_);
    const auto settings = latestSettings_.value();
    if (settings && needsLegalReacceptance(*settings)) presentLegalUpdate();
    return;
  }
  switch (state.authState) {
    case LaunchAuthState::INITIALIZING:
      return;
    case LaunchAuthState::SIGNED_OUT:
      // Before onboarding is completed, being signed out is the normal state and calls for
      // nothing.
      if (!state.hasCompletedOnboarding) return;
      backgroundSetup_->returnToBackground();
      // Doesn't move the root itself: the changed setting reaches onSettings, which resumes the
      // onboarding.
      settingsRepo_->setHasCompletedOnboarding(false);
      return;
    case LaunchAuthState::UNAVAILABLE:
      if (!state.hasCompletedOnboarding) return;
      // When a background setup was ended here, leaving LOADING is left to onLoginState, which
      // handles the end of the login flow. Otherwise nothing else would move the root on, so it
      // goes to MAIN without an account.
      if (!backgroundSetup_->returnToBackground() && requestedState_.value().currentStep == RootStep::LOADING) {
        route(RootState{RootStep::MAIN, std::nullopt});
      }
      return;
    case LaunchAuthState::AUTHENTICATED:
      // Unfinished onboarding passes false for leaveLoading, so the setup may start while the root
      // waits for the onboarding.
      backgroundSetup_->retry(state.hasCompletedOnboarding, false);
      return;
  }
}

// Closes a login flow that has ended with a result. With an account flow open, the result goes to
// its invocation; without one, the ended run was a background setup, and a root still at LOADING
// moves to MAIN if onboarding is completed.
void RootCoordinator::onLoginState(const LoginFlowState& state) {
  if (state.currentStep != LoginFlowStep::DISMISS || !state.result) return;
  const auto invocation = account();
  // The end of an earlier run must not complete the account flow that is open now.
  if (invocation && state.sessionId != invocation->id()) return;
  // The collected state may be older than the current one; comparing sessions keeps a newer run
  // from being wiped.
  if (login_->currentState().sessionId == state.sessionId) login_->setCurrentState(LoginFlowState::fresh());
  if (invocation) {
    // Cleared first, so that an account flow the completion's restored place allows is not refused.
    accountInvocation_.compareAndSet(invocation, nullptr);
    invocation->complete(*state.result);
    return;
  }
  const auto settings = latestSettings_.value();
  if (requestedState_.value().currentStep == RootStep::LOADING && settings && settings->hasCompletedOnboarding) {
    route(RootState{RootStep::MAIN, std::nullopt});
  }
}

void RootCoordinator::onUpdateRequired(bool required, bool& wasRequired) {
  if (required) {
    wasRequired = true;
    resetChildFlows();
    // resetChildFlows has just removed the account flow that LOGIN_FLOW was showing, so returning
    // to that step after the update would show an empty flow. MAIN is set without publishing;
    // publish follows once the update flow is presented.
    if (requestedState_.value().currentStep == RootStep::LOGIN_FLOW) requestedState_.set(RootState{RootStep::MAIN});
    appUpdate_->present();
    publish();
  } else if (wasRequired) {
    wasRequired = false;
    leaveAppUpdate();
  }
}

// ---- internal operations ----

void RootCoordinator::publish() {
  // Retries when another thread changed rootState_ between the read and the exchange, and reads
  // the request and the update gate afresh, so a slower caller can't overwrite a newer step with
  // an old one. With SETTINGS_FLOW requested and an update required, APP_UPDATE is shown and the
  // request stays stored for later.
  for (;;) {
    const RootState current = rootState_.value();
    const RootState next = isAppUpdateRequired() ? RootState{RootStep::APP_UPDATE} : requestedState_.value();
    if (rootState_.compareAndSet(current, next)) return;
  }
}

void RootCoordinator::route(const RootState& state) {
  requestedState_.set(state);
  publish();
}

void RootCoordinator::request(RootStep step) { route(RootState{step, std::nullopt}); }

bool RootCoordinator::isAppUpdateRequired() const {
  return appVersionGate_ && appVersionGate_->state().value().updateRequired;
}

// Ready means that the space is ready and belongs to the account signed in now. After a change of
// user, an access state left from the previous account has a different id and gives false, as do a
// missing repository and an unknown access state.
bool RootCoordinator::isAccountReady() const {
  if (!accountAccessState_ || !authRepo_) return false;
  // Kept in a local, like auth below, because std::get_if returns a pointer into it.
  const auto access = accountAccessState_->value();
  if (!access) return false;
  const auto* ready = std::get_if<model::account_access::SpaceReady>(&*access);
  if (!ready) return false;
  const auto auth = authRepo_->state().value();
  const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&auth);
  return signedIn && signedIn->user.id == ready->accountId;
}

// Drops the open account flow without completing it, so its callback can't be reached through
// accountInvocation_ any more. A login state with the origin BACKGROUND is kept: that setup
// belongs to no child flow and goes on while the user moves between screens.
void RootCoordinator::resetChildFlows() {
  childFlows_.reset();
  accountInvocation_.set(nullptr);
  if (login_->currentState().origin != LoginFlowOrigin::BACKGROUND) login_->setCurrentState(LoginFlowState::fresh());
}

// Called with legalRuleMutex_ held. Onboarding is not interrupted, and a legal screen already
// requested isn't presented a second time when further settings arrive.
void RootCoordinator::presentLegalUpdate() {
  const RootStep requested = requestedState_.value().currentStep;
  if (requested == RootStep::ONBOARDING_FLOW || requested == RootStep::LEGAL_UPDATE) return;
  resetChildFlows();
  legalUpdate_->present();
  request(RootStep::LEGAL_UPDATE);
}

// Goes through the legal rule first, so closing a flow can't lead past an outstanding acceptance;
// the tab target is dropped in that case. It takes legalRuleMutex_ itself, which is why
// onSettings, already holding it, uses request and route.
void RootCoordinator::toMain(std::optional<TabTarget> tabTarget) {
  std::lock_guard lock(legalRuleMutex_);
  const auto settings = latestSettings_.value();
  if (settings && needsLegalReacceptance(*settings)) {
    presentLegalUpdate();
    return;
  }
  resetChildFlows();
  route(RootState{RootStep::MAIN, tabTarget});
}

// Waits until the launch rules have chosen a first step. It watches the requested step, so a
// required update on show doesn't count as a resolved root.
RootState RootCoordinator::resolvedRootState() const {
  return requestedState_.waitUntil([](const RootState& s) { return s.currentStep != RootStep::LOADING; });
}

void RootCoordinator::leaveAppUpdate() {
  // Brings back the step requested beneath the update before the link is run. processDeepLink
  // refuses links while an update is required, so a link that arrived meanwhile is still pending.
  publish();
  if (auto pending = deepLinks_->pendingEvent().value()) processDeepLink(*pending);
}

// ---- navigation ----

void RootCoordinator::toOnboardingFlow() {
  resetChildFlows();
  // Replaced before the root moves: a DISMISS left from an earlier onboarding, seen together with
  // ONBOARDING_FLOW, would make the follower send the root to MAIN at once.
  onboarding_->setCurrentState(OnboardingFlowState{});
  request(RootStep::ONBOARDING_FLOW);
}

// `history` is the way back, oldest first, and ends with `step` itself. For toFamilyHost, back
// leads from RUNNER to CLOUD_SYNC, then to SETTINGS_MAIN, and then out of settings. The state is
// stored before the root moves, so the sheet doesn't open on the previous visit's screen.
void RootCoordinator::openSettings(SettingsFlowStep step, const std::vector<SettingsFlowStep>& history) {
  resetChildFlows();
  SettingsFlowState state;
  state.currentStep = step;
  state.navigation = lumar::FlowHistory<SettingsFlowStep>::restore(history);
  settings_->setCurrentState(std::move(state));
  request(RootStep::SETTINGS_FLOW);
}

void RootCoordinator::toSettingsFlow() { openSettings(SettingsFlowStep::SETTINGS_MAIN, {SettingsFlowStep::SETTINGS_MAIN}); }

void RootCoordinator::toCloudSync() {
  openSettings(SettingsFlowStep::CLOUD_SYNC, {SettingsFlowStep::SETTINGS_MAIN, SettingsFlowStep::CLOUD_SYNC});
}

// A history of one visit: back from here closes settings instead of showing the settings list.
void RootCoordinator::toPinSetup() { openSettings(SettingsFlowStep::PIN_SETUP, {SettingsFlowStep::PIN_SETUP}); }

void RootCoordinator::toFamilyHost() {
  openSettings(SettingsFlowStep::RUNNER,
               {SettingsFlowStep::SETTINGS_MAIN, SettingsFlowStep::CLOUD_SYNC, SettingsFlowStep::RUNNER});
}

void RootCoordinator::toConnectorsFlow() {
  resetChildFlows();
  request(RootStep::CONNECTORS_FLOW);
}

void RootCoordinator::toAgentsFlow() {
  resetChildFlows();
  request(RootStep::AGENTS_FLOW);
}

void RootCoordinator::onFlowPresentationDismissed(RootStep step) {
  // The screen reports a sheet that has closed. If the root has moved on since, the report is out
  // of date and must not close the new step.
  if (rootState_.value().currentStep != step) return;
  // An account flow still open over the step keeps it in place.
  if (!childFlows_.entries().value().empty()) return;
  switch (step) {
    case RootStep::CONNECTORS_FLOW:
    case RootStep::AGENTS_FLOW:
      toMain();
      return;
    case RootStep::SETTINGS_FLOW:
      settings_->setCurrentState(SettingsFlowState{});
      request(RootStep::MAIN);
      return;
    default:
      return;
  }
}

bool RootCoordinator::settingsBusy() const {
  const auto s = settings_->currentState();
  return s.isEmailChangeInProgress || s.isSignOutInProgress || s.isDeletionInProgress || s.isRunnerUpdateInProgress ||
         s.isMemberRemovalInProgress || s.isFamilyDepartureInProgress;
}

// `fromDestinationId` is the screen the user pressed back on. On a double press with A below B,
// the first call from B shows A; the second still names B, no longer on top, and gets STALE
// instead of going back twice. An open account flow decides for itself; otherwise the host's own
// history does.
FlowBackResult RootCoordinator::requestBack(const std::string& fromDestinationId) {
  const auto navigation = projection_->currentNavigation();
  if (navigation.destinations.empty() || navigation.destinations.back().id != fromDestinationId) {
    return FlowBackResult::STALE;
  }
  const auto children = childFlows_.entries().value();
  if (!children.empty()) {
    // The account flow is the only kind of child flow.
    return login_->requestBack();
  }
  switch (rootState_.value().currentStep) {
    case RootStep::SETTINGS_FLOW: {
      if (settingsBusy()) return FlowBackResult::BLOCKED;
      if (auto previous = settings_->currentState().navigation.previous()) {
        settings_->popTo(previous->id);
      } else {
        // At the first settings screen, back closes the flow and still counts as NAVIGATED, unlike
        // onboarding, which answers AT_ROOT there.
        onFlowPresentationDismissed(RootStep::SETTINGS_FLOW);
      }
      return FlowBackResult::NAVIGATED;
    }
    case RootStep::ONBOARDING_FLOW:
      if (!onboarding_->currentState().navigation.previous()) return FlowBackResult::AT_ROOT;
      onboarding_->onBack();
      return FlowBackResult::NAVIGATED;
    default:
      return FlowBackResult::AT_ROOT;
  }
}

FlowBackResult RootCoordinator::requestPop(const std::string& fromDestinationId, const std::string& toDestinationId) {
  const auto navigation = projection_->currentNavigation();
  const auto& destinations = navigation.destinations;
  if (destinations.empty() || destinations.back().id != fromDestinationId) return FlowBackResult::STALE;
  std::optional<std::size_t> target;
  // The last destination is left out, since it is the screen being left. With three destinations,
  // positions 0 and 1 are searched, and a pop from the top to itself ends as STALE.
  for (std::size_t i = 0; i + 1 < destinations.size(); ++i) {
    if (destinations[i].id == toDestinationId) {
      target = i;
      break;
    }
  }
  if (!target) return FlowBackResult::STALE;
  if (childFlows_.entries().value().empty()) {
    const auto& destination = destinations[*target];
    switch (destination.screen) {
      case FlowScreen::ONBOARDING:
        onboarding_->popTo(destination.id);
        return FlowBackResult::NAVIGATED;
      case FlowScreen::SETTINGS:
        if (settingsBusy()) return FlowBackResult::BLOCKED;
        settings_->popTo(destination.id);
        return FlowBackResult::NAVIGATED;
      default:
        return FlowBackResult::BLOCKED;
    }
  }
  // Over an open account flow a pop may go down one screen, and then it is an ordinary back with
  // the login flow's own rules. With three destinations, target 1 gives 1 + 2 = 3 and is allowed;
  // target 0 is BLOCKED.
  if (*target + 2 == destinations.size()) return requestBack(fromDestinationId);
  return FlowBackResult::BLOCKED;
}

void RootCoordinator::back() {
  const auto navigation = projection_->currentNavigation();
  if (!navigation.destinations.empty()) requestBack(navigation.destinations.back().id);
}

void RootCoordinator::popTo(const std::string& destinationId) {
  const auto navigation = projection_->currentNavigation();
  if (!navigation.destinations.empty()) requestPop(navigation.destinations.back().id, destinationId);
}

bool RootCoordinator::isCurrentDestination(const std::string& destinationId) const {
  const auto navigation = projection_->currentNavigation();
  return !navigation.destinations.empty() && navigation.destinations.back().id == destinationId;
}

// Foretells, without changing anything, whether requestBack would leave this screen. Its cases
// must be kept in step with requestBack: settings answer true even at their first screen because
// back closes them, while onboarding needs an earlier visit.
bool RootCoordinator::backNavigatesFrom(const std::string& destinationId) const {
  if (!isCurrentDestination(destinationId)) return false;
  const auto children = childFlows_.entries().value();
  if (!children.empty() && children.back()->kind == ChildFlowKind::ACCOUNT) {
    const auto login = login_->currentState();
    const auto step = login.currentStep;
    return !login.isBackBlocked && (step == LoginFlowStep::EMAIL_ENTRY || step == LoginFlowStep::OTP_VERIFICATION ||
                                    step == LoginFlowStep::PREFERRED_NAME);
  }
  switch (rootState_.value().currentStep) {
    case RootStep::SETTINGS_FLOW:
      return !settingsBusy();
    case RootStep::ONBOARDING_FLOW:
      return onboarding_->currentState().navigation.previous().has_value();
    default:
      return false;
  }
}

// The counterpart for the AT_ROOT answer of requestBack: true at the first onboarding screen,
// false for settings and under a child flow.
bool RootCoordinator::backStaysAtRootFrom(const std::string& destinationId) const {
  if (!isCurrentDestination(destinationId)) return false;
  if (!childFlows_.entries().value().empty()) return false;
  switch (rootState_.value().currentStep) {
    case RootStep::SETTINGS_FLOW:
      return false;
    case RootStep::ONBOARDING_FLOW:
      return !onboarding_->currentState().navigation.previous().has_value();
    default:
      return true;
  }
}

// ---- the account flow ----

void RootCoordinator::enterAccount(LoginFlowOrigin) {
  if (account()) return;
  const RootState before = requestedState_.value();
  // Onboarding and settings can show the account flow over their own screens, so their root step
  // stays. From another step, such as MAIN, the root moves to LOGIN_FLOW.
  const bool switched =
      before.currentStep != RootStep::ONBOARDING_FLOW && before.currentStep != RootStep::SETTINGS_FLOW;
  if (switched) request(RootStep::LOGIN_FLOW);
  auto handle = childFlows_.enter<AccountFlowResult>(ChildFlowKind::ACCOUNT, [this, before, switched](
                                                                                   const AccountFlowResult&) {
    // Restores the earlier root state, tab target included, unless something else has moved the
    // root in the meantime; that newer step wins.
    if (switched && requestedState_.value().currentStep == RootStep::LOGIN_FLOW) route(before);
  });
  accountInvocation_.set(std::make_shared<const AccountHandle>(std::move(handle)));
}

void RootCoordinator::toLoginFlow(LoginFlowOrigin origin) {
  if (account()) return;
  enterAccount(origin);
  // Someone already signed in needs no new login, just the rest of the setup. The enterAccount
  // call inside resumeAccountSetup then finds this invocation and does nothing.
  if (authRepo_ && isAuthenticated(authRepo_->state().value())) {
    resumeAccountSetup(origin);
    return;
  }
  // The invocation's id becomes the login session's id. flowNavigationState and onLoginState match
  // on it to show the screens and to deliver the result.
  if (auto invocation = account()) login_->start(origin, invocation->id());
}

void RootCoordinator::resumeAccountSetup(LoginFlowOrigin origin) {
  enterAccount(origin);
  const auto invocation = account();
  if (!invocation) return;
  if (isAccountReady()) {
    // The login state takes on this invocation's id before it is finished, so that onLoginState
    // can match the result to it.
    login_->presentCurrentAccountSetup(origin, invocation->id());
    login_->finish(AccountFlowResult::READY);
    return;
  }
  const auto login = login_->currentState();
  // A background setup in progress or failed is brought to the front under the new id instead of
  // being started a second time.
  if (login.origin == LoginFlowOrigin::BACKGROUND && login.currentStep != LoginFlowStep::IDLE &&
      login.currentStep != LoginFlowStep::DISMISS) {
    login_->presentCurrentAccountSetup(origin, invocation->id());
    return;
  }
  login_->resumeAccountSetup(origin, invocation->id(), 0);
}

void RootCoordinator::startOnboardingAccount() {
  if (rootState_.value().currentStep != RootStep::ONBOARDING_FLOW) return;
  if (onboarding_->currentState().currentStep != OnboardingFlowStep::WELCOME) return;
  if (isAccountReady()) {
    // Launched so that the caller needn't wait for it, and guarded because no follower is there to
    // catch a failure. readyHook makes the same call when the account becomes ready through the
    // login flow.
    scope_.launch([this] { guarded([&] { onboarding_->continueAfterAccount(true); }); });
    return;
  }
  toLoginFlow(LoginFlowOrigin::ONBOARDING);
}

// Hands a setup on screen over to the background without ending it. It applies when the account
// flow is the sole child; otherwise nothing changes and the answer is false.
bool RootCoordinator::returnAccountSetupToBackground() {
  const auto invocation = account();
  if (!invocation) return false;
  const auto entries = childFlows_.entries().value();
  if (entries.size() != 1 || entries.front()->id != invocation->id()) return false;
  // Not resetChildFlows: the login state still has its foreground origin here, so that call would
  // replace it and lose the running setup.
  childFlows_.reset();
  accountInvocation_.set(nullptr);
  login_->presentCurrentAccountSetup(LoginFlowOrigin::BACKGROUND, login_->currentState().sessionId);
  if (requestedState_.value().currentStep == RootStep::LOGIN_FLOW) request(RootStep::MAIN);
  return true;
}

// Moves the onboarding on before the login flow reports READY. The session check keeps a run that
// belongs to another invocation from advancing it.
void RootCoordinator::readyHook(const LoginFlowState& state) {
  const auto invocation = account();
  if (state.origin == LoginFlowOrigin::ONBOARDING && invocation && state.sessionId == invocation->id()) {
    onboarding_->continueAfterAccount(true);
  }
}

// Runs one pending link to its end. It is called by the link follower, by onSettings and by
// leaveAppUpdate, so the mutex makes a second caller wait. The event is consumed last; a run that
// stops early for an update or the legal screen leaves it pending for a later call.
void RootCoordinator::processDeepLink(const DeepLinkEvent& event) {
  deepLinkMutex_.lock();
  platform::Mutex::Held held(deepLinkMutex_);
  // Checked after the lock is held: another run may have consumed or replaced the event during the
  // wait, and the same link must not be opened twice.
  if (deepLinks_->pendingEvent().value() != std::optional<DeepLinkEvent>(event) || isAppUpdateRequired()) return;
  if (linkWaitsForLegal()) return;

  if (const auto* signIn = std::get_if<deep_link_event::AuthVerification>(&event)) {
    const RootState resolved = resolvedRootState();
    const auto loginOrigin = login_->currentState().origin.value_or(LoginFlowOrigin::EXTERNAL_LINK);
    LoginFlowOrigin origin = LoginFlowOrigin::EXTERNAL_LINK;
    // A login already under way keeps its origin. Otherwise the origin follows the screen beneath,
    // and EXTERNAL_LINK remains for the rest, such as MAIN.
    if (account() || resolved.currentStep == RootStep::LOGIN_FLOW) {
      origin = loginOrigin;
    } else if (resolved.currentStep == RootStep::SETTINGS_FLOW) {
      origin = LoginFlowOrigin::SETTINGS;
    } else if (resolved.currentStep == RootStep::ONBOARDING_FLOW) {
      origin = LoginFlowOrigin::ONBOARDING;
    }
    // The code goes into the open flow when there is one, so the user continues where the login
    // was begun; a new account flow is opened otherwise.
    if (account()) {
      login_->receiveAuthVerification(signIn->email, signIn->code);
    } else {
      enterAccount(origin);
      if (auto invocation = account()) {
        login_->startAuthVerification(origin, signIn->email, signIn->code, invocation->id());
      }
    }
  } else {
    const auto& change = std::get<deep_link_event::EmailChangeVerification>(event);
    // Called for the wait alone: the settings are not opened before the launch has chosen its
    // first screen.
    resolvedRootState();
    resetChildFlows();
    settings_->startEmailChangeVerification(change.email, change.code);
    request(RootStep::SETTINGS_FLOW);
  }
  deepLinks_->consumeEvent();
}

}  // namespace vorla::flowcoordinator
