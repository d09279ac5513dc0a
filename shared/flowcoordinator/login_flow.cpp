/*
 * Runs the sign-in as transitions on one stored LoginFlowState. A new run replaces the whole
 * state, while events within a run derive the next state from the current one inside updateState.
 * The step changes written here go through withStep, which also rebuilds the screen history, so
 * step and history change in the same write. Installed hooks are called outside those updates, and
 * the session id tells one run from the next.
 */
#include "shared/flowcoordinator/login_flow.hpp"

#include "shared/model/uuid.hpp"

namespace vorla::flowcoordinator {

namespace {

using LoginHistory = lumar::FlowHistory<LoginFlowStep>;

// The result is set before the step changes, so whoever sees the move to DISMISS finds the result
// in the same state. The other fields, such as the session id and the address, survive the end.
LoginFlowState finished(LoginFlowState state, AccountFlowResult result) {
  state.result = result;
  if (state.currentStep == LoginFlowStep::DISMISS) return state;
  return state.withStep(LoginFlowStep::DISMISS);
}

}  // namespace

const std::vector<LoginFlowStep>& allLoginFlowSteps() {
  // Built once on first use and kept for the life of the process, so the reference stays valid.
  // The list is written by hand: a step added to the enumeration must be added here as well.
  static const std::vector<LoginFlowStep> steps{
      LoginFlowStep::IDLE,           LoginFlowStep::EMAIL_ENTRY,         LoginFlowStep::OTP_VERIFICATION,
      LoginFlowStep::PREFERRED_NAME, LoginFlowStep::ACCOUNT_SETUP,       LoginFlowStep::ACCOUNT_SETUP_ERROR,
      LoginFlowStep::PIN_SETUP,      LoginFlowStep::PIN_ENTRY,           LoginFlowStep::NO_RECOVERY,
      LoginFlowStep::PERSONAL_RESET_CONFIRMATION, LoginFlowStep::DISMISS};
  return steps;
}

LoginFlowState LoginFlowState::fresh(std::optional<LoginFlowOrigin> origin, std::optional<std::string> sessionId,
                                     std::int32_t priorFailedRuns) {
  LoginFlowState state;
  state.origin = origin;
  state.sessionId = sessionId ? std::move(*sessionId) : model::randomUuid(model::defaultRandomSource());
  // Must follow the line above, which settles the session id. The two start out equal but can part
  // later, when presentCurrentAccountSetup replaces only the session id.
  state.setupId = state.sessionId;
  state.priorFailedRuns = priorFailedRuns;
  return state;
}

LoginFlowState LoginFlowState::withStep(LoginFlowStep step) const {
  LoginFlowState next = *this;
  next.currentStep = step;
  // There is no default case, so a new step without a case of its own would silently keep the
  // previous step's history.
  switch (step) {
    case LoginFlowStep::IDLE:
    case LoginFlowStep::DISMISS:
      next.navigation = LoginHistory{};
      break;
    case LoginFlowStep::EMAIL_ENTRY:
      next.navigation = navigation.moveTo(step);
      break;
    case LoginFlowStep::OTP_VERIFICATION:
      // The code step always sits directly on the e-mail step, as a new visit.
      next.navigation = navigation.moveTo(LoginFlowStep::EMAIL_ENTRY).push(step);
      break;
    case LoginFlowStep::PREFERRED_NAME:
    case LoginFlowStep::ACCOUNT_SETUP:
    case LoginFlowStep::ACCOUNT_SETUP_ERROR:
      // The history is rebuilt with this step alone, so the e-mail and code screens are no longer
      // beneath it: once the code is verified there is no visit to return to.
      next.navigation = LoginHistory::restore({step});
      break;
    case LoginFlowStep::PIN_SETUP:
    case LoginFlowStep::PIN_ENTRY:
    case LoginFlowStep::NO_RECOVERY:
    case LoginFlowStep::PERSONAL_RESET_CONFIRMATION: {
      // A PIN step replaces the setup screen; PIN steps after each other stack or pop.
      const auto last = navigation.current();
      // Reads this state's own history rather than the copy's. With ACCOUNT_SETUP on top,
      // PIN_ENTRY becomes the only visit; with PIN_ENTRY on top, NO_RECOVERY goes through moveTo
      // and the earlier visits count.
      next.navigation = last && last->step == LoginFlowStep::ACCOUNT_SETUP ? LoginHistory::restore({step})
                                                                           : navigation.moveTo(step);
      break;
    }
  }
  return next;
}

LoginFlowCoordinator::LoginFlowCoordinator() : FlowCoordinator(LoginFlowState::fresh()) {}

// The fresh state and the move are stored as one value, so nobody reading the flow meanwhile
// takes the new run for an idle flow.
void LoginFlowCoordinator::start(LoginFlowOrigin origin, const std::string& sessionId) {
  setCurrentState(LoginFlowState::fresh(origin, sessionId).withStep(LoginFlowStep::EMAIL_ENTRY));
}

void LoginFlowCoordinator::startAuthVerification(LoginFlowOrigin origin, const std::string& email,
                                                 const std::string& code, const std::string& sessionId) {
  LoginFlowState state = LoginFlowState::fresh(origin, sessionId);
  state.email = email;
  state.deepLinkedCode = code;
  // Address, code and step are stored in one write, so an observer that sees the code step also
  // finds the code that goes with it.
  setCurrentState(state.withStep(LoginFlowStep::OTP_VERIFICATION));
}

void LoginFlowCoordinator::receiveAuthVerification(const std::string& email, const std::string& code) {
  updateState([&](LoginFlowState state) {
    state.email = email;
    state.deepLinkedCode = code;
    return state.withStep(LoginFlowStep::OTP_VERIFICATION);
  });
}

void LoginFlowCoordinator::onOtpSent(const std::string& email) {
  updateState([&](LoginFlowState state) {
    state.email = email;
    // When the code is sent again from the code screen, withStep would make a new visit; returning
    // here changes only the address.
    if (state.currentStep == LoginFlowStep::OTP_VERIFICATION) return state;
    return state.withStep(LoginFlowStep::OTP_VERIFICATION);
  });
}

void LoginFlowCoordinator::onOtpVerified(bool collectPreferredName) {
  moveTo(collectPreferredName ? LoginFlowStep::PREFERRED_NAME : LoginFlowStep::ACCOUNT_SETUP);
}

void LoginFlowCoordinator::onPreferredNameCompleted() {
  updateState([](const LoginFlowState& state) {
    // A repeated or late completion changes nothing: the second of two calls finds ACCOUNT_SETUP
    // and leaves it.
    if (state.currentStep != LoginFlowStep::PREFERRED_NAME) return state;
    return state.withStep(LoginFlowStep::ACCOUNT_SETUP);
  });
}

void LoginFlowCoordinator::resumeAccountSetup(LoginFlowOrigin origin, const std::string& sessionId,
                                              std::int32_t priorFailedRuns) {
  setCurrentState(LoginFlowState::fresh(origin, sessionId, priorFailedRuns).withStep(LoginFlowStep::ACCOUNT_SETUP));
}

void LoginFlowCoordinator::presentCurrentAccountSetup(LoginFlowOrigin origin, const std::string& sessionId) {
  updateState([&](LoginFlowState state) {
    // Compares with the old origin, so it has to run before the origin is replaced below. Going
    // from BACKGROUND to SETTINGS sets the flag, a further call with ONBOARDING leaves it set, and
    // a call with BACKGROUND clears it.
    if (origin == LoginFlowOrigin::BACKGROUND) {
      state.resumedFromBackground = false;
    } else if (state.origin == LoginFlowOrigin::BACKGROUND) {
      state.resumedFromBackground = true;
    }
    state.origin = origin;
    state.sessionId = sessionId;
    return state;
  });
}

void LoginFlowCoordinator::back() {
  updateState([](LoginFlowState state) {
    if (state.currentStep != LoginFlowStep::OTP_VERIFICATION) return state;
    state.deepLinkedCode = std::nullopt;
    return state.withStep(LoginFlowStep::EMAIL_ENTRY);
  });
}

// The decision is made inside the update, from the very state being replaced, and carried out
// after it. Each path through the lambda assigns the decision, so it matches the state that path
// returned.
FlowBackResult LoginFlowCoordinator::requestBack() {
  enum class Decision { BLOCKED, CANCELLED, CODE_DROPPED, ASK_HANDLER };
  Decision decision = Decision::ASK_HANDLER;
  updateState([&](LoginFlowState state) {
    if (state.isBackBlocked) {
      decision = Decision::BLOCKED;
      return state;
    }
    switch (state.currentStep) {
      case LoginFlowStep::EMAIL_ENTRY:
      case LoginFlowStep::PREFERRED_NAME:
        // These screens have no earlier one to return to, so going back ends the flow as
        // cancelled; the caller still gets NAVIGATED, because the flow did move.
        decision = Decision::CANCELLED;
        return finished(std::move(state), AccountFlowResult::CANCELLED);
      case LoginFlowStep::OTP_VERIFICATION:
        decision = Decision::CODE_DROPPED;
        state.deepLinkedCode = std::nullopt;
        return state.withStep(LoginFlowStep::EMAIL_ENTRY);
      // Covers the setup and PIN steps, and also IDLE and DISMISS; the state is left as it is and
      // the answer comes from the handler.
      default:
        decision = Decision::ASK_HANDLER;
        return state;
    }
  });
  switch (decision) {
    case Decision::BLOCKED:
      return FlowBackResult::BLOCKED;
    case Decision::CANCELLED:
    case Decision::CODE_DROPPED:
      return FlowBackResult::NAVIGATED;
    case Decision::ASK_HANDLER:
      break;
  }
  // Outside any lock: the handler may call back into the coordinator (cancel, moveTo).
  if (auto handler = backHandler_.get()) return (*handler)();
  // With no handler installed nothing has moved yet, and the caller is told to ask the user first.
  return FlowBackResult::CONFIRM_ACCOUNT_CANCELLATION;
}

void LoginFlowCoordinator::setBackBlocked(bool blocked) {
  updateState([&](LoginFlowState state) {
    // withStep copies this flag, so a block outlasts step changes until it is lifted here or a
    // fresh run starts.
    state.isBackBlocked = blocked;
    return state;
  });
}

void LoginFlowCoordinator::clearDeepLinkedCode() {
  updateState([](LoginFlowState state) {
    // Moving to another step does not drop the code by itself, since withStep keeps it; within a
    // run it goes only here or on the way back from the code step.
    state.deepLinkedCode = std::nullopt;
    return state;
  });
}

void LoginFlowCoordinator::completeReady() {
  // The snapshot is taken before the hook, which may block for long. If start() opens session B
  // while the hook runs for session A, the ids differ below and B carries on untouched. A hook
  // that throws leaves before anything is written.
  const LoginFlowState before = currentState();
  if (auto hook = beforeReady_.get()) (*hook)(before);
  // The check and the end are one write, so a run started just now is never ended for the
  // one this call was made for.
  updateState([&](LoginFlowState state) {
    if (state.sessionId != before.sessionId || state.currentStep == LoginFlowStep::DISMISS) return state;
    return finished(std::move(state), AccountFlowResult::READY);
  });
}

void LoginFlowCoordinator::finish(AccountFlowResult result) {
  // Unlike completeReady, this compares no session id: it ends whichever run is current when the
  // update is applied.
  updateState([&](LoginFlowState state) { return finished(std::move(state), result); });
}

}  // namespace vorla::flowcoordinator
