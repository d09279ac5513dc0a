// The account setup view model: its followers, the operation runner, the states per login
// step, back, the hosted PIN setup, signing out and reset.
#include "shared/sharedviewmodel/auth/account_setup_shared_view_model.hpp"

#include <utility>
#include <variant>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/lumar/log.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::FlowBackResult;
using flowcoordinator::LoginFlowStep;
using flowcoordinator::PinSetupMode;
using flowcoordinator::PinSetupResult;

// Keeps the account setup in line with the login flow. Three followers started by the constructor
// turn changes of the flow's visit, of the signed-in account and of the hosted PIN setup's outcome
// into begin, reset or completion. Slow work goes through launchOperation, which runs one
// operation at a time and blocks back until finishOperation, and a result counts only while
// isCurrent still finds the same account and setup. showStep and restorePreviousStep keep one
// state per step, so that back shows what the step showed before. reset cancels the work and
// clears what the run gathered.
bool isAccountSetupStep(LoginFlowStep step) {
  switch (step) {
    case LoginFlowStep::ACCOUNT_SETUP:
    case LoginFlowStep::ACCOUNT_SETUP_ERROR:
    case LoginFlowStep::PIN_SETUP:
    case LoginFlowStep::PIN_ENTRY:
    case LoginFlowStep::NO_RECOVERY:
    case LoginFlowStep::PERSONAL_RESET_CONFIRMATION:
      return true;
    default:
      return false;
  }
}

// AFTER_RESET is left out because backing out of it returns to the step before it, while backing
// out of the other two asks whether to cancel the account setup.
bool isSetupEntryMode(PinSetupMode mode) {
  return mode == PinSetupMode::NEW_ACCOUNT || mode == PinSetupMode::FIRST_ON_TRUSTED;
}

std::int64_t processMonotonicMs() {
  // Set by the first call, and only once even if several threads make it together. The values are
  // therefore comparable only within this process.
  static const auto mark = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mark).count();
}

namespace {

std::optional<std::string> signedInAccountOf(const account::AuthState& state) {
  if (const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&state)) return signedIn->user.id;
  return std::nullopt;
}

}  // namespace

DefaultAccountSetupSharedViewModel::DefaultAccountSetupSharedViewModel(Collaborators k)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(k.analytics), "AccountSetupSharedViewModel"),
      setup_(std::move(k.setup)),
      access_(std::move(k.access)),
      authRepo_(std::move(k.authRepo)),
      lifecycle_(std::move(k.lifecycle)),
      login_(std::move(k.loginCoordinator)),
      pins_(std::move(k.pins)),
      pinSetup_(std::move(k.pinSetup)),
      monotonicNow_(k.monotonicNow ? std::move(k.monotonicNow) : MonotonicNow(processMonotonicMs)),
      unlocked_(std::move(k.unlocked)),
      hosts_(std::move(k.hosts)),
      hostWait_(k.hostWait),
      tasks_(k.scope) {
  // The handler holds a bare `this`, which is why the destructor takes it back.
  login_->setBackHandler([this] { return navigateBack(); });
  const auto& tasks = tasks_.scope();
  tasks.launch([this] {
    // At each change of the login flow the visit it shows then is taken, not one read before the
    // follower got to it: a visit the flow has already left is never begun. One that could not
    // be taken because the flow left it meanwhile is taken again should the flow return to it.
    struct Visit {
      std::string setupId;
      LoginFlowStep step;
      bool operator==(const Visit&) const = default;
    };
    std::optional<Visit> taken;
    platform::changeSignals({login_->state().changeSource()}).collect([&](const std::monostate&) {
      const auto login = login_->currentState();
      const Visit visit{login.setupId, login.currentStep};
      // The flow also changes within a visit, for example when back is blocked; comparing with the
      // visit already taken keeps such a change from being handled as a new one.
      if (taken == visit) return;
      taken = visit;
      if (!onLoginStep(visit.setupId, visit.step)) taken.reset();
    });
  });
  tasks.launch([this] {
    // Reduced to distinct account ids, so a change of the authentication state that leaves the
    // account the same does not reach onSignedInAccount.
    auto accounts = platform::distinct(platform::map(authRepo_->state().asFlow(), signedInAccountOf));
    accounts.collect([this](const std::optional<std::string>& accountId) { onSignedInAccount(accountId); });
  });
  tasks.launch([this] {
    pinSetup_->outcome().asFlow().collect([this](const std::optional<PinSetupOutcome>& outcome) {
      if (outcome) onPinSetupOutcome(*outcome);
    });
  });
}

DefaultAccountSetupSharedViewModel::~DefaultAccountSetupSharedViewModel() {
  // Back is detached first, so the login flow no longer calls into this object while the tasks,
  // which also hold `this`, are being closed.
  login_->setBackHandler(nullptr);
  tasks_.close();
}

bool DefaultAccountSetupSharedViewModel::onLoginStep(const std::string& setupId, LoginFlowStep step) {
  std::optional<std::string> recorded;
  {
    std::lock_guard lock(mutex_);
    recorded = setupId_;
  }
  if (recorded != setupId) {
    // reset leaves setupId_ as it is, so the new id has to be written after it; otherwise each
    // later step of this setup would reset again.
    reset();
    std::lock_guard lock(mutex_);
    setupId_ = setupId;
  }
  if (step == LoginFlowStep::IDLE || step == LoginFlowStep::DISMISS) {
    reset();
  } else if (isAccountSetupStep(step) && std::holds_alternative<account_setup::Idle>(state_.value())) {
    // The flow read after the state: a completion ends the flow before it shows Idle, so the
    // Idle of a completed setup never begins the step it completed from.
    const auto login = login_->currentState();
    if (login.setupId != setupId || login.currentStep != step) return false;
    // Reached only from Idle. Steps shown by showStep already have a state of their own, so moving
    // between them does not start the setup again.
    begin();
  }
  return true;
}

void DefaultAccountSetupSharedViewModel::onSignedInAccount(const std::optional<std::string>& accountId) {
  std::optional<std::string> recorded;
  {
    std::lock_guard lock(mutex_);
    recorded = accountId_;
  }
  // Without a recorded account there is no run to end. A new sign-in starts nothing here either;
  // that is left to the login step.
  if (!recorded || accountId == recorded) return;
  // A change may be delivered after it was undone: a sign-out seen only once the same account
  // has signed in again and its next setup has begun. The run ends only while the signed-in
  // account is another than its own.
  if (signedInAccountOf(authRepo_->state().value()) == recorded) return;
  {
    // This setup's own sign-out: the flow it ends resets.
    std::lock_guard lock(mutex_);
    if (leaving_ == recorded) return;
  }
  reset();
}

AccountSetupUiState DefaultAccountSetupSharedViewModel::stateForStep(LoginFlowStep step) const {
  if (login_->currentState().currentStep == step) return state_.value();
  std::lock_guard lock(mutex_);
  const auto found = stepStates_.find(step);
  return found == stepStates_.end() ? AccountSetupUiState{account_setup::Idle{}} : found->second;
}

void DefaultAccountSetupSharedViewModel::showStep(LoginFlowStep step, AccountSetupUiState state,
                                                  AccountSetupUiState previous) {
  const auto current = login_->currentState().currentStep;
  {
    std::lock_guard lock(mutex_);
    // Stored under the step being left, so `previous` has to be what back should show on returning
    // there.
    stepStates_[current] = std::move(previous);
  }
  // The state goes first: whoever reacts to the new step then finds its state already in place,
  // and onLoginStep does not mistake it for an Idle step to begin.
  state_.set(std::move(state));
  login_->moveTo(step);
}

void DefaultAccountSetupSharedViewModel::launchOperation(AccountSetupUiState working, FailureHandler onFailure,
                                                         Operation operation) {
  std::string accountId;
  // backMutex_ is taken before mutex_ here and in finishOperation; the opposite order in one of
  // them could deadlock.
  std::unique_lock back(backMutex_);
  {
    std::lock_guard lock(mutex_);
    // A call made while an operation is active is dropped, not queued, so a double tap starts one
    // operation.
    if (operationJob_ && operationJob_->isActive()) return;
    if (!accountId_) return;
    accountId = *accountId_;
  }
  const std::string setupId = login_->currentState().setupId;
  login_->setBackBlocked(true);
  state_.set(std::move(working));
  // The task finds itself through the slot, filled before it starts.
  auto self = std::make_shared<std::shared_ptr<platform::Job>>();
  auto job = tasks_.scope().launch(
      [this, self, accountId, setupId, onFailure = std::move(onFailure), operation = std::move(operation)] {
        try {
          // The account or setup may have changed before the task got to run. The throw lands in
          // the handler below, where the same check keeps it from being shown as an error.
          if (!isCurrent(accountId, setupId)) throw platform::IllegalStateError();
          operation(accountId);
        } catch (...) {
          const auto failure = std::current_exception();
          if (!platform::isOrdinaryFailure(failure)) {
            // A failure that is not ordinary is passed on without an error page, but the operation
            // is still forgotten first and back is unblocked.
            finishOperation(*self, setupId);
            throw;
          }
          // Runs before finishOperation, so back stays blocked until the failure is on screen, and
          // an operation launched from the handler would be dropped.
          if (isCurrent(accountId, setupId)) onFailure(failure);
        }
        finishOperation(*self, setupId);
      },
      platform::Start::Lazy);
  *self = job;
  {
    std::lock_guard lock(mutex_);
    operationJob_ = job;
  }
  // By now back is blocked and the job is recorded, so even a task that ends at once finds itself
  // in operationJob_ and unblocks back after it was blocked.
  back.unlock();
  job->start();
}

void DefaultAccountSetupSharedViewModel::finishOperation(const std::shared_ptr<platform::Job>& job,
                                                         const std::string& setupId) {
  std::lock_guard back(backMutex_);
  {
    std::lock_guard lock(mutex_);
    // After a reset or the start of another operation the field no longer holds this job, and
    // unblocking back is then not its business.
    if (operationJob_ != job) return;
    // Done before back is unblocked: a back pressed once it is must not find the operation
    // still under way while its task winds down.
    operationJob_.reset();
  }
  // A flow that has gone on to another setup keeps whatever block it has.
  if (login_->currentState().setupId == setupId) login_->setBackBlocked(false);
}

// Three sources have to agree, as each can change on its own: the ids recorded here, the setup the
// login flow is on and the account signed in. An empty recorded id equals no id, so the check
// fails after a reset until begin records the account again.
bool DefaultAccountSetupSharedViewModel::isCurrent(const std::string& accountId, const std::string& setupId) const {
  {
    std::lock_guard lock(mutex_);
    if (accountId_ != accountId || setupId_ != setupId) return false;
  }
  if (login_->currentState().setupId != setupId) return false;
  return signedInAccountOf(authRepo_->state().value()) == accountId;
}

// Belongs after a slow call and before its effects. Cancellation is tested first, so a cancelled
// task ends as cancelled and not with one of the failures below.
void DefaultAccountSetupSharedViewModel::ensureCurrent() const {
  platform::ensureActive();
  std::optional<std::string> accountId;
  std::optional<std::string> setupId;
  {
    std::lock_guard lock(mutex_);
    accountId = accountId_;
    setupId = setupId_;
  }
  if (!accountId || !setupId) throw platform::NullValueError();
  if (!isCurrent(*accountId, *setupId)) throw platform::IllegalStateError();
}

// Returns a copy, since reset may clear the field as soon as the lock is released.
std::string DefaultAccountSetupSharedViewModel::requiredAccountId() const {
  std::lock_guard lock(mutex_);
  if (!accountId_) throw platform::NullValueError();
  return *accountId_;
}

void DefaultAccountSetupSharedViewModel::showSetupError(const std::exception_ptr& failure) {
  // A failure without a message of its own gets the general SETUP_FAILED text.
  const auto message = ListMessages::forSetup(failure).value_or(std::string(SETUP_FAILED));
  // The run is counted from one: with no failed run before it, the log says run 1.
  lumar::logWarning("AccountSetup", "The account setup failed (" + platform::toText(login_->currentState().origin) +
                                        " run " + std::to_string(login_->currentState().priorFailedRuns + 1) +
                                        "): " + family::PinEntryStates::describe(failure));
  showStep(LoginFlowStep::ACCOUNT_SETUP_ERROR, account_setup::Error{message}, state_.value());
}

FlowBackResult DefaultAccountSetupSharedViewModel::navigateBack() {
  {
    std::lock_guard lock(mutex_);
    // Refused while an operation is active, because its result could otherwise move the flow on
    // from a step the user has just left.
    if (operationJob_ && operationJob_->isActive()) return FlowBackResult::BLOCKED;
  }
  FlowBackResult result;
  if (login_->currentState().currentStep == LoginFlowStep::PIN_SETUP) {
    const auto state = state_.value();
    const auto* host = std::get_if<account_setup::PinSetupHost>(&state);
    if (pinSetup_->uiState().value().step == flowcoordinator::PinSetupStep::IDLE) {
      // The PIN setup has no page of its own to go back to while it is idle, so back here means
      // leaving the account setup.
      result = FlowBackResult::CONFIRM_ACCOUNT_CANCELLATION;
    } else if (pinSetup_->isAtRoot() && host && isSetupEntryMode(host->mode)) {
      result = FlowBackResult::CONFIRM_ACCOUNT_CANCELLATION;
    } else {
      // Deeper pages, and the first page after a reset, are left to the PIN setup itself.
      result = pinSetup_->requestBack();
    }
  } else {
    result = restorePreviousStep();
  }
  // A flow resumed from the background goes back there without asking. If there is no way back or
  // it declines, the confirmation stands.
  if (result == FlowBackResult::CONFIRM_ACCOUNT_CANCELLATION && login_->currentState().resumedFromBackground) {
    auto returnToBackground = login_->returnToBackground();
    if (returnToBackground && returnToBackground()) result = FlowBackResult::NAVIGATED;
  }
  return result;
}

FlowBackResult DefaultAccountSetupSharedViewModel::restorePreviousStep() {
  auto login = login_->currentState();
  const auto previous = login.navigation.previous();
  // There is no earlier step, so back can only mean leaving the account setup.
  if (!previous) return FlowBackResult::CONFIRM_ACCOUNT_CANCELLATION;
  std::optional<AccountSetupUiState> remembered;
  {
    std::lock_guard lock(mutex_);
    const auto found = stepStates_.find(previous->step);
    // Going back without a kept state would leave the screens nothing to draw for that step, so
    // back is refused.
    if (found == stepStates_.end()) return FlowBackResult::BLOCKED;
    remembered = found->second;
    // The step being left forgets its state. After startOver on the PIN entry, for example, back
    // from the confirmation finds the entry kept under PIN_ENTRY, shows it and drops anything kept
    // for the confirmation.
    stepStates_.erase(login.currentStep);
  }
  state_.set(std::move(*remembered));
  login.currentStep = previous->step;
  login.navigation = login.navigation.popTo(previous->id);
  // Step and navigation are set as one state, so a follower does not see the earlier step together
  // with the longer history.
  login_->setCurrentState(std::move(login));
  return FlowBackResult::NAVIGATED;
}

void DefaultAccountSetupSharedViewModel::hostPinSetup(PinSetupMode mode) {
  std::optional<std::string> accountId;
  {
    std::lock_guard lock(mutex_);
    accountId = accountId_;
  }
  if (!accountId) return;
  // The returned invocation marks this run of the PIN setup; onPinSetupOutcome accepts an outcome
  // only if it carries the same one.
  auto invocation = pinSetup_->begin(mode, *accountId);
  {
    std::lock_guard lock(mutex_);
    pinSetupInvocation_ = std::move(invocation);
  }
  showStep(LoginFlowStep::PIN_SETUP, account_setup::PinSetupHost{mode}, state_.value());
}

void DefaultAccountSetupSharedViewModel::onPinSetupOutcome(const PinSetupOutcome& outcome) {
  std::optional<family::FamilySetupSnapshot> pending;
  {
    std::lock_guard lock(mutex_);
    // An outcome of an earlier or cancelled run is ignored. Clearing the invocation next makes
    // each outcome count once.
    if (pinSetupInvocation_ != outcome.invocation) return;
    pinSetupInvocation_.reset();
    pending = pendingSnapshot_;
  }
  pinSetup_->consumeInvocation(outcome.invocation);
  // The operation that showed the PIN setup may still be winding down after showing it; it
  // ends on its own, and the completion below must not be dropped as a second tap would be.
  std::shared_ptr<platform::Job> running;
  {
    std::lock_guard lock(mutex_);
    running = operationJob_;
  }
  if (running) running->join();
  // Takes precedence over the result: when the PIN setup asks for a new sign-in, even a completed
  // one is not completed here.
  if (outcome.signInAgain) {
    signInAgain();
  } else if (outcome.result == PinSetupResult::COMPLETED) {
    // The outcome's own snapshot is preferred, then the one showSnapshot kept; only without both
    // is the account loaded again.
    launchOperation(
        account_setup::Working{std::string(UNLOCKING)}, [this](const auto& failure) { showSetupError(failure); },
        [this, snapshot = outcome.snapshot ? outcome.snapshot : pending](const std::string& accountId) {
          complete(snapshot ? *snapshot : setup_->load(accountId));
        });
  } else if (outcome.mode == PinSetupMode::AFTER_RESET) {
    // The reset was not carried through, so the flow returns to the step the PIN setup was opened
    // from.
    restorePreviousStep();
  }
}

void DefaultAccountSetupSharedViewModel::signInAgain() {
  launchOperation(
      account_setup::Working{std::string(SIGNING_OUT)}, [this](const auto& failure) { showSetupError(failure); },
      [this](const std::string& accountId) { signOutAndCancel(accountId); });
}

void DefaultAccountSetupSharedViewModel::backOut() {
  launchOperation(
      account_setup::Working{std::string(SIGNING_OUT)}, [this](const auto& failure) { showSetupError(failure); },
      [this](const std::string& accountId) {
        try {
          // Withdrawn before signing out, while the account is still signed in.
          setup_->cancelApproval(accountId);
        } catch (...) {
          platform::rethrowIfCancelled();  // a failed withdrawal does not stop the sign-out
        }
        // The withdrawal may have taken a while; without this check the sign-out could hit an
        // account that signed in meanwhile.
        ensureCurrent();
        signOutAndCancel(accountId);
      });
}

void DefaultAccountSetupSharedViewModel::signOutAndCancel(const std::string& accountId) {
  {
    std::lock_guard lock(mutex_);
    // Set before the sign-out, since the account follower can see the account go while the call is
    // still running; it would then reset and cancel this very operation.
    leaving_ = accountId;
  }
  try {
    lifecycle_->signOutCurrentDevice();
  } catch (...) {
    const bool signedOut = signedInAccountOf(authRepo_->state().value()) != accountId;
    // The flow goes on to its end only after an ordinary failure with the account gone. Otherwise
    // leaving_ is cleared, so that a later sign-out from elsewhere resets the setup again.
    if (!platform::isOrdinaryFailure(std::current_exception()) || !signedOut) {
      std::lock_guard lock(mutex_);
      leaving_.reset();
      throw;
    }
    lumar::logWarning("AccountSetup", "Signing out ended with a failure after the account was signed out: " +
                                          platform::shortTypeName(std::current_exception()));
  }
  login_->finish(flowcoordinator::AccountFlowResult::CANCELLED);
}

void DefaultAccountSetupSharedViewModel::reset() {
  std::shared_ptr<platform::Job> operation;
  std::shared_ptr<platform::Job> countdown;
  std::optional<std::string> invocation;
  {
    std::lock_guard lock(mutex_);
    // The jobs are taken out under the lock but cancelled after it. A cancelled operation then no
    // longer finds itself in operationJob_, and its finishOperation changes nothing.
    operation = std::exchange(operationJob_, nullptr);
    countdown = std::exchange(countdownJob_, nullptr);
    recoveryMaterial_.reset();
    pendingSnapshot_.reset();
    // Forgotten first, so that the outcome follower ignores the cancelled run.
    invocation = std::exchange(pinSetupInvocation_, std::nullopt);
  }
  if (operation) operation->cancel();
  if (countdown) countdown->cancel();
  // The PIN setup is cancelled only when this view model has a run of it open.
  if (invocation) {
    pinSetup_->cancel();
    pinSetup_->consumeInvocation(*invocation);
  }
  {
    std::lock_guard lock(mutex_);
    stepStates_.clear();
  }
  state_.set(account_setup::Idle{});
  {
    std::lock_guard lock(mutex_);
    // From here isCurrent fails for the old run, and launchOperation does nothing until begin
    // records an account.
    accountId_.reset();
    leaving_.reset();
  }
  // Needed because the cancelled operation no longer unblocks back itself.
  login_->setBackBlocked(false);
}

}  // namespace vorla::sharedviewmodel
