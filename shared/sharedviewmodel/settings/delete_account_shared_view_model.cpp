#include "shared/sharedviewmodel/settings/delete_account_shared_view_model.hpp"

#include <exception>
#include <utility>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/device_owner_lines.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::SettingsFlowState;
using flowcoordinator::SettingsFlowStep;

DeleteAccountSharedViewModel::DeleteAccountSharedViewModel(
    std::shared_ptr<account::IAccountDeletionRepo> deletion,
    std::shared_ptr<flowcoordinator::SettingsFlowCoordinator> coordinator,
    std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner, std::shared_ptr<lumar::IAnalyticsService> analytics,
    const platform::Scope& scope, model::ToastManager* toasts)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(analytics),
                          screenClassOf<DeleteAccountSharedViewModel>()),
      deletion_(std::move(deletion)),
      coordinator_(std::move(coordinator)),
      deviceOwner_(std::move(deviceOwner)),
      toasts_(toasts ? *toasts : model::ToastManager::shared()),
      tasks_(scope) {
  tasks_.scope().launch([this, states = coordinator_->state()] {
    states.asFlow().collect([this](const SettingsFlowState& state) { onFlowState(state); });
  });
}

DeleteAccountSharedViewModel::~DeleteAccountSharedViewModel() { tasks_.close(); }

void DeleteAccountSharedViewModel::onFlowState(const SettingsFlowState& state) {
  if (state.currentStep != SettingsFlowStep::DELETE_ACCOUNT) {
    // A state handled late may be older than an attempt started since: only the flow's current
    // step, read where attempts start, may drop one.
    dropAttempt(true);
  } else if (!state.isDeletionInProgress) {
    // Read inside the update: an attempt that ends meanwhile writes what the repository holds
    // then, and this write, made again after it, must not put back what was read before.
    state_.update([this](DeleteAccountUiState s) {
      s.hasPendingDeletion = deletion_->hasPendingDeletion().value();
      return s;
    });
  }
}

void DeleteAccountSharedViewModel::dropAttempt(bool onlyOffTheStep) {
  std::shared_ptr<platform::Job> job;
  {
    std::lock_guard lock(mutex_);
    if (onlyOffTheStep && onTheStep()) return;
    ++attemptGeneration_;
    job = std::exchange(attemptJob_, nullptr);
    state_.set(DeleteAccountUiState{});
  }
  if (job && job->isActive()) {
    job->cancel();
    coordinator_->onDeletionFailed();
  }
}

void DeleteAccountSharedViewModel::reset() { dropAttempt(false); }

bool DeleteAccountSharedViewModel::onTheStep() const {
  return coordinator_->currentState().currentStep == SettingsFlowStep::DELETE_ACCOUNT;
}

void DeleteAccountSharedViewModel::setAcknowledged(bool value) {
  // Under the attempts' mutex: a late reset for leaving the page either comes before the tick
  // or sees the page shown again and leaves the state alone.
  std::lock_guard lock(mutex_);
  state_.update([value](DeleteAccountUiState s) {
    if (!s.isBusy) s.acknowledged = value;
    return s;
  });
}

void DeleteAccountSharedViewModel::beginDeletion() {
  if (!state_.value().acknowledged) return;
  perform(true, [this] {
    deletion_->deleteWithCurrentSession();
    completeDeletion();
  });
}

void DeleteAccountSharedViewModel::retryDeletion() {
  perform(false, [this] {
    if (deletion_->resumePendingDeletion()) completeDeletion();
  });
}

void DeleteAccountSharedViewModel::dismissError() {
  state_.update([](DeleteAccountUiState s) {
    s.errorMessage.reset();
    return s;
  });
}

void DeleteAccountSharedViewModel::back() { coordinator_->onDeletionBack(); }

void DeleteAccountSharedViewModel::perform(bool requireOwner, std::function<void()> action) {
  // Held until the task is recorded, so its final step sees its own job and generation.
  std::lock_guard lock(mutex_);
  if (!onTheStep() || state_.value().isBusy) return;
  const std::uint32_t generation = ++attemptGeneration_;
  coordinator_->onDeletionStarted();
  state_.update([](DeleteAccountUiState s) {
    s.isBusy = true;
    s.errorMessage.reset();
    return s;
  });
  attemptJob_ = tasks_.scope().launch([this, generation, requireOwner, action = std::move(action)] {
    runAttempt(generation, requireOwner, action);
  });
}

void DeleteAccountSharedViewModel::runAttempt(std::uint32_t generation, bool requireOwner,
                                              const std::function<void()>& action) {
  std::exception_ptr passOn;
  try {
    try {
      // Only the limit's own expiry is a time-out; a TimeoutError of the action is a failure.
      if ((!requireOwner || ownerConfirmed()) && !platform::withTimeoutOrNull(ATTEMPT_LIMIT, action)) {
        showError(TIMED_OUT);
      }
    } catch (const account::AccountDeletionExpiredException&) {
      showError(SESSION_ENDED);
    } catch (const std::exception&) {
      platform::rethrowIfCancelled();
      showError(FAILED);
    }
  } catch (...) {
    // A cancellation, or a fault that is no exception: the attempt still ends, then it passes.
    passOn = std::current_exception();
  }
  finishAttempt(generation);
  if (passOn) std::rethrow_exception(passOn);
}

bool DeleteAccountSharedViewModel::ownerConfirmed() {
  const auto decision = deviceOwner_->check(std::string(DEVICE_OWNER_REASON));
  lumar::logInfo(LOG_TAG, deviceOwnerLine(decision));
  return !model::isRefused(decision);
}

void DeleteAccountSharedViewModel::showError(std::string_view message) {
  state_.update([message](DeleteAccountUiState s) {
    s.errorMessage = std::string(message);
    return s;
  });
}

void DeleteAccountSharedViewModel::finishAttempt(std::uint32_t generation) {
  std::lock_guard lock(mutex_);
  if (generation != attemptGeneration_) return;
  state_.update([this](DeleteAccountUiState s) {
    s.isBusy = false;
    s.hasPendingDeletion = deletion_->hasPendingDeletion().value();
    return s;
  });
  coordinator_->onDeletionFailed();
}

void DeleteAccountSharedViewModel::completeDeletion() {
  toasts_.showToast(std::string(DELETED_TOAST), std::string(TOAST_ICON));
  coordinator_->onDeletionCompleted();
}

}  // namespace vorla::sharedviewmodel

std::size_t std::hash<vorla::sharedviewmodel::DeleteAccountUiState>::operator()(
    const vorla::sharedviewmodel::DeleteAccountUiState& state) const {
  return std::hash<std::string>{}(platform::toText(state));
}
