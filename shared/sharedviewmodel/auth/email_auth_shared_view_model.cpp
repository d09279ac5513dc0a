/*
 * Keeps the e-mail form and runs its code request, tying each request to the visit, the navigation
 * revision and the generation it began under. sendOTP locks the form and launches the request; if
 * isSendCurrent still holds when the answer comes, the failure is shown or the address goes on to
 * the login flow. In the other direction, onLoginState receives the flow's states and resets the
 * form or drops the request. sendMutex_ guards the job, its generation and its visit id, which the
 * caller, the follower and the task share.
 */
#include "shared/sharedviewmodel/auth/email_auth_shared_view_model.hpp"

#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/lumar/utilities/validation_utilities.hpp"
#include "shared/sharedviewmodel/auth/follower_dispatcher.hpp"

namespace vorla::sharedviewmodel {

using flowcoordinator::LoginFlowState;
using flowcoordinator::LoginFlowStep;

namespace {

// No visit gives nullopt, which differs from every id, so gaining or losing a visit counts as a
// move.
std::optional<std::string> lastVisitIdOf(const LoginFlowState& state) {
  auto visit = state.navigation.current();
  if (!visit) return std::nullopt;
  return visit->id;
}

}  // namespace

EmailAuthSharedViewModel::EmailAuthSharedViewModel(Collaborators k)
    : FlowSharedViewModel(std::string(SCREEN_NAME), std::move(k.analytics), screenClassOf<EmailAuthSharedViewModel>()),
      authRepo_(std::move(k.authRepo)),
      login_(std::move(k.loginCoordinator)),
      tasks_(k.scope) {
  // Resolved before the first launch: it can throw, and no task holds `this` yet.
  auto dispatcher = followerDispatcher(std::move(k.followers));
  // Each flow is collected in a task of its own, so one that never ends does not hold up the
  // other.
  tasks_.scope().launch([this, invited = std::move(k.invited)] {
    platform::collect(invited, [this](bool value) {
      state_.update([&](EmailAuthUiState s) {
        s.invited = value;
        return s;
      });
    });
  });
  tasks_.scope().launch([this, invalidInvite = std::move(k.invalidInvite)] {
    platform::collect(invalidInvite, [this](bool value) {
      state_.update([&](EmailAuthUiState s) {
        s.invalidInvite = value;
        return s;
      });
    });
  });
  // The baseline is taken before subscribing, so a first delivery with the same session and visit
  // is not mistaken for a move.
  auto start = login_->currentState();
  lastSessionId_ = start.sessionId;
  lastVisitId_ = lastVisitIdOf(start);
  loginFollower_ = login_->state().subscribe(dispatcher, [this](const LoginFlowState& state) { onLoginState(state); });
}

EmailAuthSharedViewModel::~EmailAuthSharedViewModel() {
  // The follower and the tasks capture `this`, so both are stopped before the members go.
  loginFollower_.cancel();
  tasks_.close();
}

void EmailAuthSharedViewModel::onLoginState(const LoginFlowState& state) {
  auto visitId = lastVisitIdOf(state);
  const bool ended = state.currentStep == LoginFlowStep::IDLE || state.currentStep == LoginFlowStep::DISMISS;
  // Say the last visit was "a" and this state has "b" in the same session: if sendOTP already
  // recorded "b", the request is kept, otherwise it is dropped and the form unlocked.
  const bool moved = state.sessionId != lastSessionId_ || visitId != lastVisitId_;
  if (moved && !ended && sentOn(visitId)) {
    // The user asked for a code on the screen this state shows, before this follower heard of
    // it: nothing older is left to clear, and the request stays.
  } else if (state.sessionId != lastSessionId_ || ended) {
    reset();
  } else if (visitId != lastVisitId_) {
    // Another visit (back from the code step, a link): a request of the old one is dropped,
    // the address stays for editing.
    dropSend();
    state_.update([](EmailAuthUiState s) {
      s.isSending = false;
      s.errorMessage.reset();
      return s;
    });
  }
  // Recorded after every branch, or the next state on the same visit would count as a move again.
  lastSessionId_ = state.sessionId;
  lastVisitId_ = visitId;
}

// sendJob_ stays set after a request ends, so one that failed quickly still counts and a late
// state does not wipe its error. After a drop sendVisitId_ keeps its old value, which is why the
// job is tested too.
bool EmailAuthSharedViewModel::sentOn(const std::optional<std::string>& visitId) const {
  std::lock_guard lock(sendMutex_);
  return sendJob_ && visitId && sendVisitId_ == *visitId;
}

void EmailAuthSharedViewModel::dropSend() {
  std::shared_ptr<platform::Job> job;
  {
    std::lock_guard lock(sendMutex_);
    // Raising the generation makes an answer that arrives despite the cancellation fail
    // isSendCurrent. The form stays locked here; callers clear isSending themselves.
    ++sendGeneration_;
    job = std::move(sendJob_);
  }
  if (job) job->cancel("The sign-in code request was dropped");
}

void EmailAuthSharedViewModel::setEmail(const std::string& email) {
  auto trimmed = platform::trim(email);
  bool valid = lumar::ValidationUtilities::isValidEmail(trimmed);
  state_.update([&](EmailAuthUiState s) {
    // The address must not change under a running request: isSendCurrent compares it with the
    // form, and a difference would discard the answer.
    if (s.isSending) return s;
    s.email = trimmed;
    s.isEmailValid = valid;
    s.errorMessage.reset();
    return s;
  });
}

void EmailAuthSharedViewModel::sendOTP() {
  if (state_.value().isSending) return;
  // The e-mail step always has a visit; without one nothing starts, so the form never locks
  // with no request to unlock it.
  auto flow = login_->currentState();
  auto visit = flow.navigation.current();
  if (!visit) return;

  auto trimmed = platform::trim(state_.value().email);
  if (!lumar::ValidationUtilities::isValidEmail(trimmed)) {
    state_.update([](EmailAuthUiState s) {
      if (!s.isSending) s.errorMessage = std::string(INVALID_EMAIL);
      return s;
    });
    return;
  }
  bool started = false;
  state_.update([&](EmailAuthUiState s) {
    // Tested again inside the update, because another call may have locked the form since the
    // first test.
    started = !s.isSending;
    if (!started) return s;
    s.email = trimmed;
    s.isSending = true;
    s.errorMessage.reset();
    return s;
  });
  if (!started) return;

  // Both come from the flow read at the start, so the answer is judged against the place where the
  // user asked.
  std::string visitId = visit->id;
  std::string revision = flow.navigation.revision;
  // Held through the launch: isSendCurrent takes the same mutex, so the generation, visit id and
  // job are recorded before an answer can be judged.
  std::lock_guard lock(sendMutex_);
  if (sendJob_) sendJob_->cancel("A newer sign-in code request replaced this one");
  // With 4 stored this request gets 5; a dropSend then makes it 6, and the answer carrying 5 is
  // ignored.
  std::uint64_t generation = ++sendGeneration_;
  sendVisitId_ = visitId;
  sendJob_ = tasks_.scope().launch([this, trimmed, visitId, revision, generation] {
    auto outcome = authRepo_->sendOTP(trimmed);
    // A stale answer leaves the form alone, since writing here could unlock it under a newer
    // request or show that one a foreign error.
    if (!isSendCurrent(trimmed, visitId, revision, generation)) return;
    if (auto failure = outcome.exceptionOrNull()) {
      auto message = platform::messageOf(failure).value_or(std::string(SEND_FAILED));
      state_.update([&](EmailAuthUiState s) {
        s.isSending = false;
        s.errorMessage = message;
        return s;
      });
      return;
    }
    state_.update([](EmailAuthUiState s) {
      s.isSending = false;
      return s;
    });
    login_->onOtpSent(trimmed);
  });
}

bool EmailAuthSharedViewModel::isSendCurrent(const std::string& email, const std::string& visitId,
                                             const std::string& revision, std::uint64_t generation) const {
  {
    std::lock_guard lock(sendMutex_);
    if (generation != sendGeneration_) return false;
  }
  // The generation misses a move whose state has not reached onLoginState yet, so the flow itself
  // is asked as well.
  auto flow = login_->currentState();
  auto visit = flow.navigation.current();
  if (flow.navigation.revision != revision || !visit || visit->id != visitId) return false;
  if (flow.currentStep != LoginFlowStep::EMAIL_ENTRY) return false;
  auto ui = state_.value();
  return ui.isSending && ui.email == email;
}

void EmailAuthSharedViewModel::dismissError() {
  state_.update([](EmailAuthUiState s) {
    s.errorMessage.reset();
    return s;
  });
}

// The form and a running request are left to onLoginState, which resets both on an IDLE or DISMISS
// state.
void EmailAuthSharedViewModel::cancel() { login_->finish(flowcoordinator::AccountFlowResult::CANCELLED); }

void EmailAuthSharedViewModel::reset() {
  dropSend();
  // The invitation flags are fed by their own flows, which need not emit again after a reset, so
  // they are carried over.
  state_.update([](const EmailAuthUiState& s) {
    EmailAuthUiState fresh;
    fresh.invited = s.invited;
    fresh.invalidInvite = s.invalidInvite;
    return fresh;
  });
}

}  // namespace vorla::sharedviewmodel
