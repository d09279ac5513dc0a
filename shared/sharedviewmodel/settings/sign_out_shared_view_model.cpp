/*
 * Signs this device out as a single task at a time and keeps the page's state and the settings
 * flow in agreement about it. Confirming marks the run, tells the flow and launches the task; the
 * task ends in either a toast and completion or a message on the page. A flag under the mutex
 * guards against a second run and holds back resets until the task is over.
 */
#include "shared/sharedviewmodel/settings/sign_out_shared_view_model.hpp"

#include <exception>
#include <utility>

#include "platform/async/job.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::SettingsFlowState;
using flowcoordinator::SettingsFlowStep;

namespace {

// The clean-up's own failure comes once the account is gone from this computer (its session
// dropped, its access revoked): the backend was not reached, but this computer is signed out.
bool signedOutHere(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const account::AccountCleanupException&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

SignOutSharedViewModel::SignOutSharedViewModel(std::shared_ptr<account::IAccountLifecycleRepo> lifecycle,
                                               std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> flowCoordinator,
                                               std::shared_ptr<lumar::IAnalyticsService> analytics,
                                               const platform::Scope& scope, model::ToastManager* toasts)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(analytics), screenClassOf<SignOutSharedViewModel>()),
      lifecycle_(std::move(lifecycle)),
      flow_(std::move(flowCoordinator)),
      toasts_(toasts ? *toasts : model::ToastManager::shared()),
      tasks_(scope) {
  // Leaving the step by whatever route clears the page, so an old error is not met on the next
  // visit.
  tasks_.scope().launch([this, states = flow_->state()] {
    // A state handled late may be older than a sign-out confirmed since: the current step decides.
    states.asFlow().collect([this](const SettingsFlowState&) {
      if (flow_->currentState().currentStep != SettingsFlowStep::SIGN_OUT) reset();
    });
  });
}

SignOutSharedViewModel::~SignOutSharedViewModel() { tasks_.close(); }

void SignOutSharedViewModel::confirmSignOut() {
  if (flow_->currentState().currentStep != SettingsFlowStep::SIGN_OUT) return;
  std::lock_guard lock(mutex_);
  if (signingOut_) return;
  flow_->onSignOutStarted();
  state_.update([](SignOutUiState s) {
    s.isSigningOut = true;
    s.errorMessage.reset();
    return s;
  });
  // Set after the flow has accepted the start and before the launch: a throw above leaves it
  // clear, and a quick task cannot clear it before it was set.
  signingOut_ = true;
  tasks_.scope().launch([this] { runSignOut(); });
}

void SignOutSharedViewModel::runSignOut() {
  std::exception_ptr failure;
  try {
    // The child scope ends when both the delay and the sign-out have: a sign-out of 100 ms shows
    // progress for 350 ms, one of 900 ms for 900 ms.
    platform::withChildScope([&](platform::Scope& child) {
      child.launch([] { platform::delay(MINIMUM_PROGRESS); });
      // Caught inside the scope, so that a quick failure does not cut the minimum progress short.
      try {
        lifecycle_->signOutCurrentDevice();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    // Any failure of the sign-out counts, save the cancellation of this task itself.
    if (failure && platform::isCancellation(failure)) platform::ensureActive();
  } catch (...) {
    // A cancelled task must clear the flag too, or later confirmations would be turned away.
    endSignOut();
    throw;
  }
  if (failure && signedOutHere(failure)) failure = nullptr;
  if (failure) {
    auto message = platform::messageOf(failure);
    // A failure with no message, or an empty one, still gives the page something to show.
    if (!message || message->empty()) message = std::string(FAILED);
    state_.update([&message](SignOutUiState s) {
      s.isSigningOut = false;
      s.errorMessage = message;
      return s;
    });
    flow_->onSignOutFailed();
  } else {
    state_.set(SignOutUiState{});
    toasts_.showToast(std::string(SIGNED_OUT_TOAST), std::string(TOAST_ICON));
    flow_->onSignOutCompleted();
  }
  endSignOut();
}

void SignOutSharedViewModel::endSignOut() {
  {
    std::lock_guard lock(mutex_);
    signingOut_ = false;
  }
  // Resets asked for during the run were ignored, so a step left meanwhile is made up for here.
  // The lock is released first because reset() takes the same non-recursive mutex.
  if (flow_->currentState().currentStep != SettingsFlowStep::SIGN_OUT) reset();
}

void SignOutSharedViewModel::cancel() { flow_->onSignOutCancelled(); }

void SignOutSharedViewModel::dismissError() {
  state_.update([](SignOutUiState s) {
    s.errorMessage.reset();
    return s;
  });
}

void SignOutSharedViewModel::reset() {
  std::lock_guard lock(mutex_);
  if (signingOut_) return;
  state_.set(SignOutUiState{});
}

}  // namespace vorla::sharedviewmodel

// Hashes the state's text form, so equal states must print alike for hash and equality to agree.
std::size_t std::hash<vorla::sharedviewmodel::SignOutUiState>::operator()(
    const vorla::sharedviewmodel::SignOutUiState& state) const {
  return std::hash<std::string>{}(platform::toText(state));
}
