/*
 * Leads the user through choosing, confirming and saving a PIN; the coordinator owns the step, and
 * syncFromFlow copies it into the screen's state. A matching confirmation launches one save task,
 * which runs save and then finishSaved or saveFailed. A flow's result is published as an outcome
 * under its invocation and stays until consumeInvocation takes it or another flow starts. A flow
 * must be started before a PIN is confirmed, because startFlow records the account id the save
 * needs. mutex_ guards that id, the snapshot and both jobs.
 */
#include "shared/sharedviewmodel/auth/pin_setup_shared_view_model.hpp"

#include "platform/async/job.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"
#include "shared/sharedviewmodel/device_owner_lines.hpp"
#include "shared/sharedviewmodel/pin_messages.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::FlowBackResult;
using flowcoordinator::PinSetupMode;
using flowcoordinator::PinSetupResult;
using flowcoordinator::PinSetupStep;

DefaultPinSetupSharedViewModel::DefaultPinSetupSharedViewModel(
    std::shared_ptr<family::IPinAccountRepo> pins, std::shared_ptr<flowcoordinator::PinSetupFlowCoordinator> coordinator,
    std::shared_ptr<services::IDeviceOwnerRepo> deviceOwner, std::shared_ptr<lumar::IAnalyticsService> analytics,
    const platform::Scope& scope)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(analytics), "PinSetupSharedViewModel"),
      pins_(std::move(pins)),
      coordinator_(std::move(coordinator)),
      deviceOwner_(std::move(deviceOwner)),
      tasks_(scope) {}

DefaultPinSetupSharedViewModel::~DefaultPinSetupSharedViewModel() { tasks_.close(); }

// Leaves the entry error and the message as they are; callers that replace either use the form
// with two arguments.
void DefaultPinSetupSharedViewModel::syncFromFlow() {
  auto current = state_.value();
  syncFromFlow(current.entryError, current.errorMessage);
}

void DefaultPinSetupSharedViewModel::syncFromFlow(std::optional<PinEntryError> entryError,
                                                  std::optional<std::string> errorMessage) {
  const auto flow = coordinator_->currentState();
  const bool saving = flow.currentStep == PinSetupStep::SAVING;
  // Built from an empty record, so whatever is not carried over falls back to its default. The
  // acknowledgement is lost at IDLE, the save stage and the saved flag outside SAVING.
  state_.update([&](const PinSetupUiState& s) {
    PinSetupUiState next;
    next.step = flow.currentStep;
    next.mode = flow.mode;
    next.acknowledged = s.acknowledged && flow.currentStep != PinSetupStep::IDLE;
    next.entryError = entryError;
    next.errorMessage = errorMessage;
    next.isAuthenticating = s.isAuthenticating;
    next.saveStage = saving ? s.saveStage : std::nullopt;
    next.saved = s.saved && saving;
    return next;
  });
  // Every sync after the end tries this; publishOutcome keeps the first outcome of an invocation,
  // so repeats change nothing.
  if (flow.result) publishOutcome(false);
}

void DefaultPinSetupSharedViewModel::publishOutcome(bool signInAgain) {
  const auto flow = coordinator_->currentState();
  if (!flow.invocation || !flow.result || !flow.mode) return;
  std::optional<family::FamilySetupSnapshot> snapshot;
  // Only a completed flow hands out the snapshot; the lock is needed because the save task writes
  // it.
  if (*flow.result == PinSetupResult::COMPLETED) {
    std::lock_guard lock(mutex_);
    snapshot = snapshot_;
  }
  outcome_.update([&](const std::optional<PinSetupOutcome>& current) -> std::optional<PinSetupOutcome> {
    // The first outcome wins: after saveFailed publishes with signInAgain true, the sync that
    // follows passes false and is ignored.
    if (current && current->invocation == *flow.invocation) return current;
    return PinSetupOutcome{*flow.invocation, *flow.mode, *flow.result, snapshot, signInAgain};
  });
}

std::string DefaultPinSetupSharedViewModel::startFlow(PinSetupMode mode, const std::string& accountId) {
  const auto flow = coordinator_->currentState();
  // Starting the mode that is already active keeps the recorded account id, the screen's state and
  // the snapshot.
  if (coordinator_->isActive(flow) && flow.mode == mode) {
    auto invocation = coordinator_->start(mode);
    syncFromFlow();
    return invocation;
  }
  auto invocation = coordinator_->start(mode);
  {
    std::lock_guard lock(mutex_);
    accountId_ = accountId;
    snapshot_.reset();
  }
  outcome_.set(std::nullopt);
  // Emptied before the sync, which would otherwise carry the previous run's acknowledgement and
  // errors into the new one.
  state_.set(PinSetupUiState{});
  syncFromFlow();
  return invocation;
}

std::string DefaultPinSetupSharedViewModel::begin(PinSetupMode mode, const std::string& accountId) {
  // CHANGE has to pass the device owner check, which only beginFromSettings makes.
  if (mode == PinSetupMode::CHANGE) throw platform::IllegalArgumentError(std::string(CHANGE_FROM_SETTINGS));
  return startFlow(mode, accountId);
}

void DefaultPinSetupSharedViewModel::beginFromSettings(const std::string& accountId, std::function<void()> onStarted) {
  if (coordinator_->isActive()) return;
  std::shared_ptr<platform::Job> job;
  {
    // The job is created lazily and recorded under the lock that tests it, so a second call finds
    // it active and starts no second check.
    std::lock_guard lock(mutex_);
    if (startJob_ && startJob_->isActive()) return;
    job = tasks_.scope().launch(
        [this, accountId, onStarted = std::move(onStarted)] {
          std::optional<model::DeviceOwnerDecision> decision;
          try {
            decision = deviceOwner_->check(std::string(PinMessages::DEVICE_OWNER_REASON));
          } catch (...) {
            // The flag is cleared on cancellation too, before that is passed on. Any other failure
            // ends like a refusal: no flow starts and onStarted is not called.
            edit([](PinSetupUiState& s) { s.isAuthenticating = false; });
            platform::rethrowIfCancelled();
            return;
          }
          edit([](PinSetupUiState& s) { s.isAuthenticating = false; });
          lumar::logInfo(LOG_TAG, deviceOwnerLine(*decision));
          if (!model::isSatisfied(*decision)) return;
          startFlow(PinSetupMode::CHANGE, accountId);
          if (onStarted) onStarted();
        },
        platform::Start::Lazy);
    startJob_ = job;
  }
  // Set before the job starts; in the other order a quick check could clear the flag first and
  // leave it on for good.
  edit([](PinSetupUiState& s) { s.isAuthenticating = true; });
  job->start();
}

void DefaultPinSetupSharedViewModel::setAcknowledged(bool value) {
  edit([&](PinSetupUiState& s) {
    // Taken at INTRO only, so a late tick cannot alter what was accepted there.
    if (s.step == PinSetupStep::INTRO) s.acknowledged = value;
  });
}

void DefaultPinSetupSharedViewModel::continueFromIntro() {
  if (!state_.value().canContinueFromIntro()) return;
  coordinator_->onIntroAccepted();
  syncFromFlow(std::nullopt, state_.value().errorMessage);
}

// The PIN is only judged, not kept: the caller holds it and passes it to confirmPinEntered as
// `first`. False also means the step was not CREATE, and then no error is set.
bool DefaultPinSetupSharedViewModel::firstPinEntered(const std::string& pin) {
  if (state_.value().step != PinSetupStep::CREATE) return false;
  const bool allowed = model::PinPolicy::isAllowedNew(pin);
  if (allowed) coordinator_->onFirstPinAccepted();
  syncFromFlow(allowed ? std::nullopt : std::optional(PinEntryError::NOT_ALLOWED), state_.value().errorMessage);
  return allowed;
}

void DefaultPinSetupSharedViewModel::confirmPinEntered(const std::string& first, const std::string& second) {
  const auto current = state_.value();
  if (current.step != PinSetupStep::CONFIRM) return;
  {
    // Tested before the comparison, so a second confirmation during a save cannot send the flow
    // down the mismatch path.
    std::lock_guard lock(mutex_);
    if (saveJob_ && saveJob_->isActive()) return;
  }
  // The policy is applied again to the PIN that will be saved; two equal PINs it refuses also end
  // as MISMATCH.
  if (first != second || !model::PinPolicy::isAllowedNew(second)) {
    coordinator_->onMismatch();
    syncFromFlow(PinEntryError::MISMATCH, current.errorMessage);
    return;
  }
  // Travels with the save, so that isCurrentInvocation can tell this run from one started later.
  const auto invocation = coordinator_->currentState().invocation;
  if (!current.mode || !invocation) return;
  std::shared_ptr<platform::Job> job;
  {
    // Recorded, unstarted, under the same lock as the test above: a second confirmation finds
    // it active.
    std::lock_guard lock(mutex_);
    if (!accountId_ || (saveJob_ && saveJob_->isActive())) return;
    job = tasks_.scope().launch(
        [this, mode = *current.mode, accountId = *accountId_, pin = second, invocation = *invocation] {
          save(mode, accountId, pin, invocation);
        },
        platform::Start::Lazy);
    saveJob_ = job;
  }
  // The order matters: the sync keeps the stage only while the flow is at SAVING, and the job
  // starts last so that LOCKING cannot overwrite a stage it reports.
  coordinator_->onSaving();
  edit([](PinSetupUiState& s) { s.saveStage = family::PinSaveStage::LOCKING; });
  syncFromFlow(std::nullopt, std::nullopt);
  job->start();
}

// A flow without an invocation equals no string, so it is not current either.
bool DefaultPinSetupSharedViewModel::isCurrentInvocation(const std::string& invocation) const {
  return coordinator_->currentState().invocation == invocation;
}

void DefaultPinSetupSharedViewModel::save(PinSetupMode mode, const std::string& accountId, const std::string& pin,
                                          const std::string& invocation) {
  const family::IPinAccountRepo::StageCallback onStage = [this](family::PinSaveStage stage) {
    edit([&](PinSetupUiState& s) { s.saveStage = stage; });
  };
  try {
    std::optional<family::FamilySetupSnapshot> saved;
    switch (mode) {
      case PinSetupMode::NEW_ACCOUNT:
        saved = pins_->createAccount(accountId, pin, onStage);
        break;
      // These modes yield no snapshot: `saved` stays empty and the outcome carries none.
      case PinSetupMode::FIRST_ON_TRUSTED:
      case PinSetupMode::CHANGE:
        pins_->registerPin(accountId, pin, onStage);
        break;
      case PinSetupMode::AFTER_RESET:
        saved = pins_->personalReset(accountId, pin, onStage);
        break;
    }
    // A reset while the repository worked cancelled this task: it ends here, silently.
    platform::ensureActive();
    {
      // Stored before finishSaved, whose sync may publish the outcome and read it.
      std::lock_guard lock(mutex_);
      snapshot_ = saved;
    }
    finishSaved(mode, invocation);
  } catch (...) {
    // Cancellation leaves first, so it is not shown as a failed save; failures that are not
    // ordinary go on to the task's owner.
    platform::rethrowIfCancelled();
    auto failure = std::current_exception();
    if (!platform::isOrdinaryFailure(failure)) throw;
    // A failure from a run that has been replaced is dropped, so it cannot disturb the newer flow.
    if (isCurrentInvocation(invocation)) saveFailed(failure);
  }
  endSave();  // one that ended without reporting
}

void DefaultPinSetupSharedViewModel::endSave() {
  const auto self = platform::currentJob();
  std::lock_guard lock(mutex_);
  // Only the task's own entry is removed, never a job recorded after it. A second call finds
  // nothing of its own and does nothing, so save can call this again at its end.
  if (saveJob_ == self) saveJob_.reset();
}

void DefaultPinSetupSharedViewModel::finishSaved(PinSetupMode mode, const std::string& invocation) {
  if (!isCurrentInvocation(invocation)) return;
  if (!flowcoordinator::showsDone(mode)) {
    // The flag is cleared first: a confirmation reported before the hold does not shorten it.
    savedConfirmationSeen_.set(false);
    edit([](PinSetupUiState& s) { s.saved = true; });
    // Waits for savedConfirmationShown or the end of the hold, whichever comes first, so a screen
    // that never reports cannot stall the flow.
    platform::withTimeoutOrNull(SAVED_CONFIRMATION_HOLD,
                                [&] { savedConfirmationSeen_.asStateStream().waitUntil([](bool seen) { return seen; }); });
    // The flow may have been cancelled or restarted during the wait.
    if (!isCurrentInvocation(invocation)) return;
  }
  coordinator_->onSaved();
  // Released before the sync: a consumer that reacts to the outcome by resetting then finds no
  // save job to cancel.
  endSave();
  syncFromFlow();
}

void DefaultPinSetupSharedViewModel::saveFailed(const std::exception_ptr& failure) {
  const auto action = family::PinFailures::action(failure, false);
  if (action == family::PinFailureAction::SIGN_IN_AGAIN) {
    coordinator_->onSaveFailed();
    coordinator_->cancel();
    // Published before the sync, which would otherwise record the outcome with signInAgain false.
    publishOutcome(true);
    endSave();
    syncFromFlow();
    return;
  }
  coordinator_->onSaveFailed();
  // The more specific text wins: first the one for the failure itself, then the one for the
  // action, and TRY_AGAIN when neither exists.
  auto message = ListMessages::forFailure(failure);
  if (!message) message = PinMessages::forFailure(action);
  if (!message) message = std::string(PinMessages::TRY_AGAIN);
  // Released before the error shows, so a new confirmation is not refused because of the ending
  // task.
  endSave();
  syncFromFlow(state_.value().entryError, message);
}

void DefaultPinSetupSharedViewModel::savedConfirmationShown() { savedConfirmationSeen_.set(true); }

void DefaultPinSetupSharedViewModel::acknowledgeDone() {
  coordinator_->onDoneAcknowledged();
  syncFromFlow();
}

// Only the flow is told; cancelling the jobs is left to reset.
void DefaultPinSetupSharedViewModel::cancel() {
  coordinator_->cancel();
  syncFromFlow();
}

FlowBackResult DefaultPinSetupSharedViewModel::requestBack() {
  auto result = coordinator_->requestBack();
  // Going back clears the entry error, which belonged to the PIN just typed, but keeps the general
  // message.
  syncFromFlow(std::nullopt, state_.value().errorMessage);
  return result;
}

void DefaultPinSetupSharedViewModel::consumeInvocation(const std::string& invocation) {
  bool consumed = false;
  outcome_.update([&](const std::optional<PinSetupOutcome>& current) -> std::optional<PinSetupOutcome> {
    // Only the outcome of this invocation is removed; a repeated or outdated call changes nothing
    // and returns below.
    consumed = current && current->invocation == invocation;
    return consumed ? std::nullopt : current;
  });
  if (!consumed) return;
  // publishOutcome needs an invocation, so once the flow has let go of this one a later sync
  // cannot publish it again.
  coordinator_->clearInvocation(invocation);
  // A flow may have started meanwhile, and a reset would cancel its save and erase its account id.
  if (!coordinator_->isActive()) reset();
}

void DefaultPinSetupSharedViewModel::reset() {
  std::shared_ptr<platform::Job> saveJob;
  std::shared_ptr<platform::Job> startJob;
  {
    // The jobs are taken out under the lock but cancelled after it, since the save task takes the
    // same lock in endSave. The coordinator and the outcome stay untouched.
    std::lock_guard lock(mutex_);
    saveJob = std::exchange(saveJob_, nullptr);
    startJob = std::exchange(startJob_, nullptr);
    accountId_.reset();
    snapshot_.reset();
  }
  if (saveJob) saveJob->cancel();
  if (startJob) startJob->cancel();
  state_.set(PinSetupUiState{});
}

bool DefaultPinSetupSharedViewModel::isAtRoot() const {
  const auto flow = coordinator_->currentState();
  // INTRO alone is not enough: with an earlier visit behind it, going back still has a target.
  return flow.currentStep == PinSetupStep::INTRO && !flow.navigation.previous();
}

}  // namespace vorla::sharedviewmodel
