/*
 * Turns settings actions and reported outcomes into changes of one SettingsFlowState. Most methods
 * are a choice of target step, condition and field change, handed to moveIf, changeIf or
 * changeThenMove, which apply them inside updateState. Moves back go through backTo and poppedTo,
 * which cut the visit history instead of adding to it and yield nothing when there is no matching
 * visit; orSame then keeps the state as it was. Conditions judge the state passed to the update,
 * not one read beforehand, so a decision and its change belong to the same state.
 */
#include "shared/flowcoordinator/settings_flow.hpp"

namespace vorla::flowcoordinator {

namespace {

using Step = SettingsFlowStep;
using State = SettingsFlowState;

bool notBusy(const State& state) { return !state.isBlockingOperationInProgress(); }

// Builds a condition for moveIf and its siblings. The step is captured by value because the
// returned lambda outlives this call's parameter.
auto at(Step step) {
  return [step](const State& state) { return state.currentStep == step; };
}

// The guard of the pages opened from CLOUD_SYNC: it keeps them from opening over another page or
// during a running operation.
auto notBusyAt(Step step) {
  return [step](const State& state) { return notBusy(state) && state.currentStep == step; };
}

// For operations that act at any step, even while a blocking flag is set.
bool always(const State&) { return true; }

// Cut back to the earlier visit with that id, kept as the current one; none when the id is
// unknown or names the current visit. Scans oldest first.
std::optional<State> poppedTo(const State& state, const std::string& visitId) {
  const auto& visits = state.navigation.visits;
  // Writing the bound as i + 1 < size leaves out the last visit, which is the current one, and
  // also holds for an empty list, where size() - 1 would wrap around.
  for (std::size_t i = 0; i + 1 < visits.size(); ++i) {
    if (visits[i].id != visitId) continue;
    State next = state;
    next.currentStep = visits[i].step;
    // Step and history change together in the copy, since currentStep must name the step of the
    // last visit.
    next.navigation = state.navigation.popTo(visitId);
    return next;
  }
  return std::nullopt;
}

// Back to the latest earlier visit of `step`, scanning newest first past the current visit;
// none while busy or when no earlier visit has the step.
std::optional<State> backTo(const State& state, Step step) {
  if (!notBusy(state)) return std::nullopt;
  const auto& visits = state.navigation.visits;
  // With fewer than two visits there is nothing earlier, and rbegin() + 1 below needs at least one
  // element.
  if (visits.size() < 2) return std::nullopt;
  // With visits SETTINGS_MAIN, CLOUD_SYNC, INVITE, a search for CLOUD_SYNC skips INVITE, matches
  // the second visit and leaves SETTINGS_MAIN, CLOUD_SYNC. The match is handed on by id because a
  // step may occur more than once in the history.
  for (auto it = visits.rbegin() + 1; it != visits.rend(); ++it) {
    if (it->step == step) return poppedTo(state, it->id);
  }
  return std::nullopt;
}

State orSame(const std::optional<State>& next, const State& state) { return next ? *next : state; }

}  // namespace

template <class Condition>
void SettingsFlowCoordinator::moveIf(SettingsFlowStep step, Condition condition) {
  updateState([&](const State& state) {
    // Already being at the step counts as nothing to do, so a repeated selection leaves the
    // history alone.
    return condition(state) && state.currentStep != step ? state.withStep(step) : state;
  });
}

template <class Condition, class Change>
bool SettingsFlowCoordinator::changeIf(Condition condition, Change change) {
  bool acted = false;
  updateState([&](const State& state) {
    // The update may run this lambda again on a newer state, so the result is assigned on every
    // run; the last run decides what the caller is told. True means that the condition held, not
    // that the change altered a value.
    acted = condition(state);
    if (!acted) return state;
    State next = state;
    change(next);
    return next;
  });
  return acted;
}

// One update: a change published before its move would let a follower act on a state no one
// meant (the old step with the new fields), and a move that lands late would undo what others
// did in between.
template <class Condition, class Change>
void SettingsFlowCoordinator::changeThenMove(SettingsFlowStep step, Condition condition, Change change) {
  updateState([&](const State& state) {
    if (!condition(state)) return state;
    State next = state;
    change(next);
    // The field change is kept even when the flow is already at the step; only the history move is
    // skipped. The step is read from next, after the change.
    return next.currentStep == step ? next : next.withStep(step);
  });
}

namespace {

// Drops everything tied to one change of address. The flag must go too: left set, it would keep
// the whole flow busy.
void clearEmailChange(State& s) {
  s.pendingEmail.reset();
  s.deepLinkedCode.reset();
  s.isEmailChangeInProgress = false;
}

}  // namespace

void SettingsFlowCoordinator::onEditPreferredNameSelected() { moveIf(Step::EDIT_PREFERRED_NAME, always); }

void SettingsFlowCoordinator::onEditPreferredNameCompleted() {
  // A completion that arrives after the user has gone to another page is ignored, so it cannot
  // pull them back to the main page.
  moveIf(Step::SETTINGS_MAIN, at(Step::EDIT_PREFERRED_NAME));
}

void SettingsFlowCoordinator::onEditEmailSelected() { changeThenMove(Step::EDIT_EMAIL, always, clearEmailChange); }

void SettingsFlowCoordinator::onEditEmailCompleted() {
  changeThenMove(Step::SETTINGS_MAIN, always, clearEmailChange);
}

bool SettingsFlowCoordinator::onEmailChangeVerified(const std::string& email) {
  bool acted = false;
  updateState([&](const State& state) {
    // An empty pendingEmail never equals the given address, so a change already cleared is not
    // completed a second time.
    acted = state.currentStep == Step::VERIFY_EMAIL_CHANGE && state.pendingEmail == email;
    if (!acted) return state;
    State next = state;
    clearEmailChange(next);
    return next.withStep(Step::SETTINGS_MAIN);
  });
  return acted;
}

void SettingsFlowCoordinator::onEmailChangeConfirmationRequested(const std::string& email) {
  changeThenMove(
      Step::CONFIRM_EMAIL_CHANGE, [](const State& s) { return !s.isEmailChangeInProgress; },
      [&](State& s) { s.pendingEmail = email; });
}

void SettingsFlowCoordinator::onEmailChangeConfirmationCancelled() {
  // Only the step moves; the pending address is kept.
  moveIf(Step::EDIT_EMAIL, [](const State& s) { return !s.isEmailChangeInProgress; });
}

void SettingsFlowCoordinator::onEmailChangeStarted() {
  // From here until failure, a request, a verification or a cleared change, the flag makes the
  // flow busy.
  changeIf(at(Step::CONFIRM_EMAIL_CHANGE), [](State& s) { s.isEmailChangeInProgress = true; });
}

void SettingsFlowCoordinator::onEmailChangeFailed() {
  changeIf(at(Step::CONFIRM_EMAIL_CHANGE), [](State& s) { s.isEmailChangeInProgress = false; });
}

void SettingsFlowCoordinator::onEmailChangeRequested(const std::string& email) {
  changeThenMove(Step::VERIFY_EMAIL_CHANGE, always, [&](State& s) {
    s.pendingEmail = email;
    s.deepLinkedCode.reset();
    s.isEmailChangeInProgress = false;
  });
}

void SettingsFlowCoordinator::onEmailChangeVerificationCancelled() { moveIf(Step::EDIT_EMAIL, always); }

void SettingsFlowCoordinator::startEmailChangeVerification(const std::string& email, const std::string& code) {
  // Ignores the old state on purpose: visits, ids and operation flags all restart from their
  // defaults, so this acts even while busy. The move that follows puts the verification page on
  // top of the fresh SETTINGS_MAIN visit.
  updateState([&](const State&) {
    State fresh;
    fresh.pendingEmail = email;
    fresh.deepLinkedCode = code;
    return fresh;
  });
  moveTo(Step::VERIFY_EMAIL_CHANGE);
}

void SettingsFlowCoordinator::clearDeepLinkedCode() {
  changeIf(always, [](State& s) { s.deepLinkedCode.reset(); });
}

void SettingsFlowCoordinator::onSignOutSelected() {
  // The other four operation flags are left alone, so the flow can still be busy on the sign-out
  // page.
  changeThenMove(Step::SIGN_OUT, always, [](State& s) {
    s.isEmailChangeInProgress = false;
    s.isSignOutInProgress = false;
  });
}

void SettingsFlowCoordinator::onSignOutCancelled() {
  moveIf(Step::SETTINGS_MAIN, [](const State& s) { return !s.isSignOutInProgress; });
}

void SettingsFlowCoordinator::onSignOutStarted() {
  changeIf(at(Step::SIGN_OUT), [](State& s) { s.isSignOutInProgress = true; });
}

void SettingsFlowCoordinator::onSignOutFailed() {
  changeIf(at(Step::SIGN_OUT), [](State& s) { s.isSignOutInProgress = false; });
}

void SettingsFlowCoordinator::onSignOutCompleted() {
  // Flag and step change in one update, so no observer sees the sign-out finished while its page
  // still shows.
  changeThenMove(Step::SETTINGS_MAIN, at(Step::SIGN_OUT), [](State& s) { s.isSignOutInProgress = false; });
}

void SettingsFlowCoordinator::onDeleteAccountSelected() { moveIf(Step::DELETE_ACCOUNT, notBusy); }

void SettingsFlowCoordinator::onDeletionStarted() {
  changeIf(at(Step::DELETE_ACCOUNT), [](State& s) { s.isDeletionInProgress = true; });
}

void SettingsFlowCoordinator::onDeletionFailed() {
  // Accepted at any step because some selections, such as onLegalSelected, leave the deletion page
  // while the flag is set; a flag left behind would block the flow.
  changeIf(always, [](State& s) { s.isDeletionInProgress = false; });
}

void SettingsFlowCoordinator::onDeletionCompleted() {
  changeThenMove(Step::SETTINGS_MAIN, at(Step::DELETE_ACCOUNT), [](State& s) { s.isDeletionInProgress = false; });
}

void SettingsFlowCoordinator::onDeletionBack() {
  updateState([](const State& state) {
    const auto previous = state.navigation.previous();
    // The first visit has no previous one, so back from there does nothing.
    if (!notBusy(state) || !previous) return state;
    return orSame(poppedTo(state, previous->id), state);
  });
}

void SettingsFlowCoordinator::onCloudSyncSelected() { moveIf(Step::CLOUD_SYNC, always); }

void SettingsFlowCoordinator::onDevicesSelected() { moveIf(Step::DEVICES, notBusyAt(Step::CLOUD_SYNC)); }

void SettingsFlowCoordinator::onAccessActivitySelected() {
  moveIf(Step::ACCESS_ACTIVITY, notBusyAt(Step::CLOUD_SYNC));
}

void SettingsFlowCoordinator::onInviteSelected() { moveIf(Step::INVITE, notBusyAt(Step::CLOUD_SYNC)); }

void SettingsFlowCoordinator::onFamilyAccessRequestSelected(const std::string& requestId) {
  changeThenMove(Step::FAMILY_ACCESS_REQUEST, notBusyAt(Step::CLOUD_SYNC),
                 [&](State& s) { s.familyAccessRequestId = requestId; });
}

void SettingsFlowCoordinator::onRemoveFamilyMemberSelected(const std::string& accountId) {
  changeThenMove(Step::REMOVE_FAMILY_MEMBER, notBusyAt(Step::CLOUD_SYNC),
                 [&](State& s) { s.familyMemberToRemove = accountId; });
}

void SettingsFlowCoordinator::onLeaveFamilySelected() { moveIf(Step::LEAVE_FAMILY, notBusyAt(Step::CLOUD_SYNC)); }

void SettingsFlowCoordinator::onPinSetupSelected() { moveIf(Step::PIN_SETUP, notBusyAt(Step::CLOUD_SYNC)); }

void SettingsFlowCoordinator::onInviteFinished() {
  updateState([](const State& state) {
    // backTo makes the busy check itself, so only the page is tested here.
    return state.currentStep == Step::INVITE ? orSame(backTo(state, Step::CLOUD_SYNC), state) : state;
  });
}

void SettingsFlowCoordinator::onFamilyGone() {
  updateState([](const State& state) {
    if (!notBusy(state)) return state;
    switch (state.currentStep) {
      case Step::LEAVE_FAMILY:
        // As a departure that finished: the flow ends.
        return state.withStep(Step::DISMISS);
      case Step::INVITE:
      case Step::FAMILY_ACCESS_REQUEST:
      case Step::REMOVE_FAMILY_MEMBER: {
        // The ids are cleared only once back is found. Without an earlier CLOUD_SYNC visit the
        // page stays, together with the id it shows.
        std::optional<State> back = backTo(state, Step::CLOUD_SYNC);
        if (!back) return state;
        State next = std::move(*back);
        next.familyAccessRequestId.reset();
        next.familyMemberToRemove.reset();
        return next;
      }
      default:
        return state;
    }
  });
}

void SettingsFlowCoordinator::onFamilyAccessRequestFinished() {
  // changeIf reports that the page matched, even if backTo refused the move. The id is cleared in
  // a second change that cannot test for the page again, since the first one has normally left it.
  if (changeIf(at(Step::FAMILY_ACCESS_REQUEST),
               [](State& s) { s = orSame(backTo(s, Step::CLOUD_SYNC), s); })) {
    changeIf(always, [](State& s) { s.familyAccessRequestId.reset(); });
  }
}

void SettingsFlowCoordinator::onRemoveFamilyMemberFinished() {
  if (changeIf(at(Step::REMOVE_FAMILY_MEMBER),
               [](State& s) { s = orSame(backTo(s, Step::CLOUD_SYNC), s); })) {
    changeIf(always, [](State& s) { s.familyMemberToRemove.reset(); });
  }
}

void SettingsFlowCoordinator::onLeaveFamilyFinished() {
  // Moves although the departure flag is still set: changeThenMove makes no busy check of its own,
  // and the flag is cleared in the same update.
  changeThenMove(Step::DISMISS, at(Step::LEAVE_FAMILY), [](State& s) { s.isFamilyDepartureInProgress = false; });
}

namespace {

// True for the history PIN_SETUP alone, false for SETTINGS_MAIN, CLOUD_SYNC, PIN_SETUP, where
// there is a page to go back to.
bool isPinSetupRootState(const State& state) {
  return state.navigation.visits.size() == 1 && state.navigation.visits.front().step == Step::PIN_SETUP;
}

}  // namespace

void SettingsFlowCoordinator::onPinSetupFinished() {
  updateState([](const State& state) {
    if (state.currentStep != Step::PIN_SETUP) return state;
    // The root entered the flow at PIN setup: finishing it dismisses the flow (onDismiss).
    if (isPinSetupRootState(state)) return notBusy(state) ? state.withStep(Step::DISMISS) : state;
    return orSame(backTo(state, Step::CLOUD_SYNC), state);
  });
}

bool SettingsFlowCoordinator::isPinSetupRoot() const { return isPinSetupRootState(currentState()); }

void SettingsFlowCoordinator::onRunnerSelected() { moveIf(Step::RUNNER, notBusy); }

void SettingsFlowCoordinator::onLegalSelected() { moveIf(Step::LEGAL, always); }

void SettingsFlowCoordinator::onThirdPartySoftwareSelected() { moveIf(Step::THIRD_PARTY_SOFTWARE, always); }

void SettingsFlowCoordinator::setMemberRemovalInProgress(bool value) {
  // Clearing is allowed from any step so that an operation ending after its page was left cannot
  // keep the flow busy.
  changeIf([value](const State& s) { return !value || s.currentStep == Step::REMOVE_FAMILY_MEMBER; },
           [value](State& s) { s.isMemberRemovalInProgress = value; });
}

void SettingsFlowCoordinator::setFamilyDepartureInProgress(bool value) {
  changeIf([value](const State& s) { return !value || s.currentStep == Step::LEAVE_FAMILY; },
           [value](State& s) { s.isFamilyDepartureInProgress = value; });
}

void SettingsFlowCoordinator::setRunnerUpdateInProgress(bool value) {
  changeIf(at(Step::RUNNER), [value](State& s) { s.isRunnerUpdateInProgress = value; });
}

void SettingsFlowCoordinator::onBackNavigationRequested(SettingsFlowStep step) {
  updateState([step](const State& state) { return orSame(backTo(state, step), state); });
}

void SettingsFlowCoordinator::popTo(const std::string& visitId) {
  // poppedTo does not look at the flags, unlike backTo, so the busy check has to be made here.
  updateState([&](const State& state) { return notBusy(state) ? orSame(poppedTo(state, visitId), state) : state; });
}

void SettingsFlowCoordinator::onDismiss() { moveIf(Step::DISMISS, notBusy); }

}  // namespace vorla::flowcoordinator
