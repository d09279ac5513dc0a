#pragma once
// Completes the account setup of a signed-in user in the background after a restart: the login
// flow runs with the origin BACKGROUND (ACCOUNT_SETUP while it runs, ACCOUNT_SETUP_ERROR when it
// failed) while the root shows the main content. A first failure is retried once, quietly, a
// short while after it, when the app is in the foreground, online and signed in; later failures
// each time the app comes back to the foreground. An account found ready ends the flow instead.
//
// It keeps no state of its own: it reads the current values of the streams it is given and acts
// on them without a lock; the login coordinator's operations replace its state as a whole.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"

namespace vorla::flowcoordinator {

class BackgroundAccountSetup {
 public:
  // The root coordinator's readiness check of the signed-in account.
  using IsAccountReady = std::function<bool()>;
  // The root coordinator's move of the root to a state.
  using Route = std::function<void(const RootState&)>;

  static constexpr std::chrono::milliseconds DEFAULT_QUIET_SETUP_RETRY_DELAY{3'000};

  // Starts nothing: the owner starts the loops. `rootState` is the root's requested state, read
  // only. The loops run in `scope` until it ends and hold what they use, not this object.
  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<LoginFlowCoordinator> loginFlowCoordinator;
    std::shared_ptr<account::IAuthRepo> authRepo;
    std::optional<platform::StateStream<bool>> appForeground;
    std::optional<platform::StateStream<bool>> networkOnline;
    std::chrono::nanoseconds quietSetupRetryDelay;
    platform::Scope scope;
    platform::StateStream<RootState> rootState;
    IsAccountReady isAccountReady;
    Route route;
  };

  explicit BackgroundAccountSetup(Collaborators collaborators);

  // A background run that failed is on show.
  static bool showsBackgroundFailure(const LoginFlowState& state);

  // Sends a background setup on screen back to the background: with the login flow at
  // ACCOUNT_SETUP for BACKGROUND and the root at LOADING or MAIN, ends the flow as CANCELLED and
  // answers true; otherwise changes nothing and answers false.
  bool returnToBackground() const;

  // Only with the login flow idle or showing a background failure. Moves a LOADING root to MAIN
  // first when `leaveLoading`. An account found ready ends a failed run as READY; otherwise a
  // new background run starts, except for a first failure outside a quiet retry.
  void retry(bool leaveLoading, bool quiet) const;

  // Each time the app comes to the foreground with a failure on show and the user signed in:
  // retry(false, false). Needs the foreground stream; the job, or null without one.
  std::shared_ptr<platform::Job> startForegroundRetry() const;
  // For each new first failure: waits until the app is in the foreground, online and signed in
  // (each where given), then the delay, checks all three again (waiting anew when one no longer
  // holds), then retry(false, true) if that failure is still the one on show. A change of the
  // failure cancels the wait.
  std::shared_ptr<platform::Job> startQuietRetry() const;

 private:
  struct Inputs;
  static void retry(const Inputs& inputs, bool leaveLoading, bool quiet);

  std::shared_ptr<const Inputs> inputs_;
};

}  // namespace vorla::flowcoordinator
