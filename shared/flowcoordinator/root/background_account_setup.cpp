/*
 * Keeps a background account setup going with two independent loops that watch the login flow, the
 * sign-in, the app's foreground and the network. Both end in the static retry, which reads the
 * login state, may move the root off LOADING, and then ends a failed run as READY, starts another
 * or does nothing. The number of prior failed runs kept in the login state decides which loop
 * acts: 0 belongs to the quiet retry, higher numbers to the foreground retry.
 */
#include "shared/flowcoordinator/root/background_account_setup.hpp"

#include <string>
#include <utility>
#include <variant>

#include "platform/async/operators.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::flowcoordinator {

// Shared and const, so that a loop holding its own pointer can outlive the object that started it.
struct BackgroundAccountSetup::Inputs {
  std::shared_ptr<LoginFlowCoordinator> login;
  std::shared_ptr<account::IAuthRepo> authRepo;
  std::optional<platform::StateStream<bool>> appForeground;
  std::optional<platform::StateStream<bool>> networkOnline;
  std::chrono::nanoseconds quietSetupRetryDelay;
  platform::Scope scope;
  platform::StateStream<RootState> rootState;
  IsAccountReady isAccountReady;
  Route route;
};

namespace {

bool isAuthenticated(const account::AuthState& state) {
  return std::holds_alternative<account::auth_state::Authenticated>(state);
}

bool isTrue(const bool& value) { return value; }

}  // namespace

// Inputs is filled by position: the order here must follow its declaration. appForeground and
// networkOnline have the same type, so swapping them would still compile.
BackgroundAccountSetup::BackgroundAccountSetup(Collaborators k)
    : inputs_(std::make_shared<const Inputs>(Inputs{std::move(k.loginFlowCoordinator), std::move(k.authRepo),
                                                    std::move(k.appForeground), std::move(k.networkOnline),
                                                    k.quietSetupRetryDelay, std::move(k.scope), std::move(k.rootState),
                                                    std::move(k.isAccountReady), std::move(k.route)})) {}

bool BackgroundAccountSetup::showsBackgroundFailure(const LoginFlowState& state) {
  return state.origin == LoginFlowOrigin::BACKGROUND && state.currentStep == LoginFlowStep::ACCOUNT_SETUP_ERROR;
}

bool BackgroundAccountSetup::returnToBackground() const {
  const LoginFlowState login = inputs_->login->currentState();
  // A failed run, at ACCOUNT_SETUP_ERROR, is left as it stands and answers false.
  if (login.origin != LoginFlowOrigin::BACKGROUND || login.currentStep != LoginFlowStep::ACCOUNT_SETUP) return false;
  const RootStep root = inputs_->rootState.value().currentStep;
  if (root != RootStep::LOADING && root != RootStep::MAIN) return false;
  inputs_->login->finish(AccountFlowResult::CANCELLED);
  return true;
}

void BackgroundAccountSetup::retry(bool leaveLoading, bool quiet) const { retry(*inputs_, leaveLoading, quiet); }

void BackgroundAccountSetup::retry(const Inputs& inputs, bool leaveLoading, bool quiet) {
  const LoginFlowState before = inputs.login->currentState();
  const bool failing = showsBackgroundFailure(before);
  const bool idle = before.currentStep == LoginFlowStep::IDLE;
  // Anything else is a sign-in or a setup the user is going through: not ours to touch.
  if (!failing && !idle) return;

  // Comes before the readiness check, so the root leaves LOADING even when no new run is needed.
  if (leaveLoading && inputs.rootState.value().currentStep == RootStep::LOADING) {
    inputs.route(RootState{RootStep::MAIN, std::nullopt});
  }

  const std::int32_t runs = inputs.login->currentState().priorFailedRuns;
  if (inputs.isAccountReady()) {
    if (failing) inputs.login->finish(AccountFlowResult::READY);
    return;
  }
  // A first failure is left to the quiet retry.
  if (!failing || runs != 0 || quiet) {
    // The number passed on limits the quiet retry to one per series: a first failure has 0, its
    // quiet retry runs with 1, and startQuietRetry looks for 0. If that run fails too, the next
    // foreground retry passes 2. A run started from idle begins again at 0.
    inputs.login->resumeAccountSetup(LoginFlowOrigin::BACKGROUND, model::randomUuid(model::defaultRandomSource()),
                                     failing ? runs + 1 : 0);
  }
}

std::shared_ptr<platform::Job> BackgroundAccountSetup::startForegroundRetry() const {
  if (!inputs_->appForeground) return nullptr;
  return inputs_->scope.launch([inputs = inputs_] {
    platform::filter(inputs->appForeground->asFlow(), isTrue).collect([&](const bool&) {
      // retry also accepts an idle login flow, so without this check a return to the foreground
      // would start a run with no failure to repair.
      if (!showsBackgroundFailure(inputs->login->currentState())) return;
      if (!isAuthenticated(inputs->authRepo->state().value())) return;
      retry(*inputs, false, false);
    });
  });
}

std::shared_ptr<platform::Job> BackgroundAccountSetup::startQuietRetry() const {
  return inputs_->scope.launch([inputs = inputs_] {
    auto firstFailure = [](const LoginFlowState& state) -> std::optional<std::string> {
      if (showsBackgroundFailure(state) && state.priorFailedRuns == 0) return state.setupId;
      return std::nullopt;
    };
    // Other changes of the login state during the same failure map to the same id and are dropped,
    // so they don't restart the wait.
    auto setupIds = platform::distinct(platform::map(inputs->login->state().asFlow(), firstFailure));
    platform::collectLatest(setupIds, [&inputs](const std::optional<std::string>& setupId) {
      // No first failure on show. The arrival of this value has already cancelled a wait in
      // progress.
      if (!setupId) return;
      // All three are read every time, in the order they are waited for.
      auto conditionsHold = [&] {
        const bool isForeground = !inputs->appForeground || inputs->appForeground->value();
        const bool isOnline = !inputs->networkOnline || inputs->networkOnline->value();
        const bool isSignedIn = isAuthenticated(inputs->authRepo->state().value());
        return isForeground && isOnline && isSignedIn;
      };
      // With a delay of 3 s, an app sent to the background after 2 s fails the check at 3 s; the
      // loop then waits for the foreground again and runs the whole delay anew.
      do {
        if (inputs->appForeground) inputs->appForeground->waitUntil(isTrue);
        if (inputs->networkOnline) inputs->networkOnline->waitUntil(isTrue);
        inputs->authRepo->state().waitUntil(isAuthenticated);
        platform::delay(inputs->quietSetupRetryDelay);
      } while (!conditionsHold());
      if (inputs->login->currentState().setupId == *setupId) retry(*inputs, false, true);
    });
  });
}

}  // namespace vorla::flowcoordinator
