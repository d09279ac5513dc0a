/*
 * Runs the code-entry step as one state that is changed under a mutex, with the slow work done in
 * jobs. A start makes a fresh token and a countdown; a verification calls the owner and, if
 * nothing is thrown, passes to a completion job; a successful resend begins a new countdown and a
 * timer that hides the success banner. Jobs are created lazily and stored under the lock, then
 * started after it is released. The owner's callbacks also run outside the lock, so each result is
 * checked against the current token or attempt before it is written.
 */
#include "shared/lumar/auth/email_otp_controller.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"

namespace lumar {

namespace {

// Empties the slot as it hands the job over, so a later cancellation cannot reach the same job
// through it.
template <class T>
std::shared_ptr<platform::Job> take(std::shared_ptr<T>& slot) {
  return std::exchange(slot, nullptr);
}

void cancelIfAny(const std::shared_ptr<platform::Job>& job) {
  if (job) job->cancel("Cancelled by the OTP controller");
}

// Called after the lock is released: the job's body takes the same non-recursive mutex, so it must
// not be able to run inside the caller's locked section.
void startIfAny(const std::shared_ptr<platform::Job>& job) {
  if (job) job->start();
}

}  // namespace

EmailOtpConfig::EmailOtpConfig(std::int32_t codeLength, std::int32_t resendCooldownSeconds,
                               std::int64_t resendSuccessMillis)
    : codeLength(codeLength), resendCooldownSeconds(resendCooldownSeconds), resendSuccessMillis(resendSuccessMillis) {
  // Zero is allowed for both times. With a cooldown of 0 the countdown ends at once and a resend
  // is open right after the start.
  if (codeLength <= 0 || resendCooldownSeconds < 0 || resendSuccessMillis < 0) throw platform::IllegalArgumentError();
}

std::string EmailOtpAttempt::toText() const {
  // Prints where the object lies in memory, so two live attempts for the same e-mail give
  // different texts and the e-mail itself is not revealed.
  return fmt::format("EmailOtpAttempt@{:x}", reinterpret_cast<std::uintptr_t>(this));
}

// With a length of 6, "12 3-45678" becomes "123456": other characters are dropped and the digits
// beyond the sixth are ignored. Comparing with '0' and '9' keeps the result independent of the
// locale.
std::string EmailOtpController::defaultNormalizeCode(const std::string& input, std::int32_t codeLength) {
  std::string digits;
  for (char c : input) {
    if (static_cast<std::int32_t>(digits.size()) >= codeLength) break;
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits;
}

// Checks the characters again because an owner may supply its own normalizeCode, which need not
// leave digits only.
bool EmailOtpController::defaultIsCodeValid(const std::string& code, std::int32_t codeLength) {
  return static_cast<std::int32_t>(code.size()) == codeLength &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

EmailOtpController::EmailOtpController(Collaborators k)
    : verifyCode_(std::move(k.verifyCode)),
      resendCode_(std::move(k.resendCode)),
      onCompleted_(std::move(k.onCompleted)),
      isActive_(std::move(k.isActive)),
      config_(k.config),
      messages_(std::move(k.messages)),
      normalizeCode_(std::move(k.normalizeCode)),
      isCodeValid_(std::move(k.isCodeValid)),
      errorMessage_(std::move(k.errorMessage)),
      scope_(k.parent) {
  // The length is copied into the default functions, so they hold no reference to the controller.
  const auto length = config_.codeLength;
  if (!normalizeCode_) normalizeCode_ = [length](const std::string& input) { return defaultNormalizeCode(input, length); };
  if (!isCodeValid_) isCodeValid_ = [length](const std::string& code) { return defaultIsCodeValid(code, length); };
  if (!isActive_) isActive_ = [] { return true; };
}

// Walks up from the calling thread's job through its parents, so a child started by one of the
// controller's jobs counts too. A thread that runs no job gives false.
bool EmailOtpController::runsInsideOwnJob() const {
  const auto own = scope_.scope().job();
  for (auto current = platform::currentJob(); current; current = current->parent()) {
    if (current == own) return true;
  }
  return false;
}

EmailOtpController::~EmailOtpController() {
  if (runsInsideOwnJob()) {
    // The running job still uses this controller when the callback returns: stopping here is
    // the only way not to run on in freed memory.
    std::fputs("An EmailOtpController cannot be destroyed from one of its own jobs\n", stderr);
    std::abort();
  }
  close();
}

// The owner's errorMessage has the last word, even when it returns nothing and so leaves no error
// on the screen. Otherwise the failure is rethrown to learn its type: an ErrorInfo with a message
// supplies the text, and anything else falls back to the sentence for the operation.
std::optional<std::string> EmailOtpController::messageFor(EmailOtpOperation operation,
                                                          const std::exception_ptr& failure) const {
  if (errorMessage_) return errorMessage_(operation, failure);
  try {
    std::rethrow_exception(failure);
  } catch (const platform::ErrorInfo& error) {
    if (error.message()) return error.message();
  } catch (...) {
  }
  switch (operation) {
    case EmailOtpOperation::VERIFY:
      return messages_.verificationFailed;
    case EmailOtpOperation::RESEND:
      return messages_.resendFailed;
    case EmailOtpOperation::COMPLETE:
      return messages_.completionFailed;
  }
  return std::nullopt;
}

// A null token is never current. That is why callers may pass startToken_ itself: the check then
// asks whether a start is in force.
bool EmailOtpController::isCurrentLocked(const Token& token, bool active) const {
  return token && token == startToken_ && !closed_ && !scope_.isClosed() && active;
}

// No job lowers isVerified, so after an accepted code, editing, verifying and resending stay
// closed until the next start, even if the completion failed.
bool EmailOtpController::canEditLocked(bool active) const {
  if (!isCurrentLocked(startToken_, active)) return false;
  const auto state = state_.value();
  return !state.isVerifying && !state.isResending && !state.isVerified;
}

// Works on a copy and publishes it once, so observers get the whole change as one value. The
// change runs under the lock and must not call the controller or the owner.
void EmailOtpController::modifyLocked(const std::function<void(EmailOtpState&)>& change) {
  auto next = state_.value();
  change(next);
  state_.set(std::move(next));
}

bool EmailOtpController::writeIfCurrent(const Token& token, const std::function<void(EmailOtpState&)>& change) {
  // Asked before locking because it is the owner's code and may call back into the controller,
  // which would lock the mutex twice.
  const bool active = isActive_();
  std::lock_guard lock(mutex_);
  if (!isCurrentLocked(token, active)) return false;
  modifyLocked(change);
  return true;
}

// Runs on every way out, including cancellation. It looks at the token alone and not at isActive,
// so the busy flag falls even when the owner has become inactive. It takes the mutex, so the
// guarded function must have released its own lock before it leaves.
EmailOtpController::ClearFlagAtEnd::~ClearFlagAtEnd() {
  std::lock_guard lock(self->mutex_);
  if (self->startToken_ != token) return;
  self->modifyLocked([this](EmailOtpState& s) { s.*flag = false; });
}

void EmailOtpController::start(const std::string& email, const std::optional<std::string>& deepLinkedCode) {
  {
    // Checked before the address, so a closed controller reports that it is closed even for a
    // blank one.
    std::lock_guard lock(mutex_);
    if (closed_) throw platform::IllegalStateError("The OTP controller is closed");
  }
  if (platform::isBlank(email)) throw platform::IllegalArgumentError();
  const auto code = normalizeCode_(deepLinkedCode.value_or(std::string()));
  JobPtr countdown;
  {
    std::lock_guard lock(mutex_);
    // A close that came in between wins.
    if (closed_) throw platform::IllegalStateError("The OTP controller is closed");
    // Drops the old token and cancels the old jobs before the new token exists, so nothing from
    // the earlier start can pass as current.
    resetLocked();
    startToken_ = std::make_shared<const StartToken>();
    EmailOtpState next;
    next.email = email;
    next.code = code;
    next.resendSeconds = config_.resendCooldownSeconds;
    // Depends on whether a link brought a code at all, not on what normalising left of it.
    next.showManualEntry = deepLinkedCode.has_value();
    state_.set(std::move(next));
    countdown = replaceCountdownLocked(startToken_);
  }
  startIfAny(countdown);
}

void EmailOtpController::setCode(const std::string& code) {
  const auto normalized = normalizeCode_(code);
  const bool active = isActive_();
  std::lock_guard lock(mutex_);
  if (!canEditLocked(active)) return;
  // An edit also takes away the old error and the resend banner. The banner's timer may still fire
  // later, which only sets the same flag to false again.
  modifyLocked([&](EmailOtpState& s) {
    s.code = normalized;
    s.errorMessage.reset();
    s.showResendSuccess = false;
  });
}

void EmailOtpController::showManualEntry() {
  const bool active = isActive_();
  std::lock_guard lock(mutex_);
  if (!canEditLocked(active)) return;
  modifyLocked([](EmailOtpState& s) { s.showManualEntry = true; });
}

// Unlike setCode, this leaves the resend banner as it is.
void EmailOtpController::dismissErrorAndClearCode() {
  const bool active = isActive_();
  std::lock_guard lock(mutex_);
  if (!canEditLocked(active)) return;
  modifyLocked([](EmailOtpState& s) {
    s.code.clear();
    s.errorMessage.reset();
  });
}

void EmailOtpController::verify() {
  JobPtr job;
  // isCodeValid belongs to the owner: it runs outside the lock, and the code it judged must
  // still be the state's when the lock is taken (a concurrent setCode makes it look again).
  for (;;) {
    const auto seen = state_.value().code;
    const bool valid = isCodeValid_(seen);
    const bool active = isActive_();
    std::lock_guard lock(mutex_);
    if (!canEditLocked(active)) return;
    auto current = state_.value();
    // The lock belongs to one turn of the loop, so it is released before the owner's check runs
    // again on the newer code.
    if (current.code != seen) continue;
    if (!valid) {
      modifyLocked([&](EmailOtpState& s) { s.errorMessage = messages_.invalidCode; });
      return;
    }
    auto attempt = std::make_shared<const EmailOtpAttempt>(current.email);
    // Raising isVerifying in the same locked step as the guard makes a second verify, a resend or
    // an edit find the state busy.
    modifyLocked([&](EmailOtpState& s) {
      s.isVerifying = true;
      s.errorMessage.reset();
      s.attempt = attempt;
    });
    job = scope_.scope().launch([this, attempt, email = current.email, code = current.code] {
      runVerification(attempt, email, code);
    }, platform::Start::Lazy);
    // Stored before it is started, so a reset in between can already cancel it.
    verifyJob_ = job;
    break;
  }
  startIfAny(job);
}

void EmailOtpController::runVerification(const std::shared_ptr<const EmailOtpAttempt>& attempt,
                                         const std::string& email, const std::string& code) {
  struct ClearAtEnd {
    EmailOtpController* self;
    const std::shared_ptr<const EmailOtpAttempt>& attempt;
    // Compares the attempt and not the token. If complete accepted the attempt, the state no
    // longer holds it, and isVerifying stays up for the completion job to lower.
    ~ClearAtEnd() {
      std::lock_guard lock(self->mutex_);
      if (self->state_.value().attempt != attempt) return;
      self->modifyLocked([](EmailOtpState& s) {
        s.isVerifying = false;
        s.attempt.reset();
      });
    }
  } clearAtEnd{this, attempt};
  try {
    // Returning normally means that the code was accepted; a refusal has to be thrown. The result
    // of complete is ignored, since false only means that the attempt is no longer the running
    // one.
    verifyCode_(email, code);
    complete(attempt);
  } catch (const std::exception&) {
    // A cancelled job must not show its cancellation as a failed verification.
    platform::rethrowIfCancelled();
    auto message = messageFor(EmailOtpOperation::VERIFY, std::current_exception());
    const bool active = isActive_();
    std::lock_guard lock(mutex_);
    if (isCurrentLocked(startToken_, active) && state_.value().attempt == attempt) {
      modifyLocked([&](EmailOtpState& s) { s.errorMessage = message; });
    }
  }
}

// The owner may call this itself while verifyCode is still running. The first call removes the
// attempt from the state, so the later one from runVerification returns false and the completion
// is launched at most once for an attempt.
bool EmailOtpController::complete(const std::shared_ptr<const EmailOtpAttempt>& attempt) {
  JobPtr job;
  {
    const bool active = isActive_();
    std::lock_guard lock(mutex_);
    if (!attempt || !isCurrentLocked(startToken_, active) || state_.value().attempt != attempt) return false;
    modifyLocked([](EmailOtpState& s) {
      s.isVerifying = true;
      s.isVerified = true;
      s.errorMessage.reset();
      s.attempt.reset();
    });
    // Further resends are closed now, so both timers stop. The verification job is left alone
    // because this call may be running inside it.
    cancelIfAny(take(countdownJob_));
    cancelIfAny(take(dismissalJob_));
    job = scope_.scope().launch([this, attempt, token = startToken_] { runCompletion(attempt, token); },
                                platform::Start::Lazy);
    completionJob_ = job;
  }
  startIfAny(job);
  return true;
}

void EmailOtpController::runCompletion(const std::shared_ptr<const EmailOtpAttempt>& attempt, const Token& token) {
  // On success this alone lowers isVerifying, while isVerified stays true.
  ClearFlagAtEnd clearAtEnd{this, token, &EmailOtpState::isVerifying};
  try {
    onCompleted_(attempt);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    auto message = messageFor(EmailOtpOperation::COMPLETE, std::current_exception());
    // The failure and the end of the completion in one state: never an error beside a
    // verification that still looks under way (and so succeeded).
    writeIfCurrent(token, [&](EmailOtpState& s) {
      s.errorMessage = message;
      s.isVerifying = false;
    });
  }
}

void EmailOtpController::resend() {
  JobPtr job;
  {
    const bool active = isActive_();
    std::lock_guard lock(mutex_);
    // The cooldown must have run down to 0, and canEditLocked refuses a second resend while the
    // first is under way.
    if (!canEditLocked(active) || state_.value().resendSeconds > 0 || !startToken_) return;
    modifyLocked([](EmailOtpState& s) {
      s.isResending = true;
      s.errorMessage.reset();
    });
    job = scope_.scope().launch([this, email = state_.value().email, token = startToken_] { runResend(email, token); },
                                platform::Start::Lazy);
    resendJob_ = job;
  }
  startIfAny(job);
}

void EmailOtpController::runResend(const std::string& email, const Token& token) {
  ClearFlagAtEnd clearAtEnd{this, token, &EmailOtpState::isResending};
  try {
    resendCode_(email);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    auto message = messageFor(EmailOtpOperation::RESEND, std::current_exception());
    // A failure leaves the typed code and the cooldown of 0 in place, so the user can try again at
    // once.
    writeIfCurrent(token, [&](EmailOtpState& s) { s.errorMessage = message; });
    return;
  }
  JobPtr countdown;
  JobPtr dismissal;
  {
    const bool active = isActive_();
    std::lock_guard lock(mutex_);
    if (!isCurrentLocked(token, active)) return;
    // The new cooldown is set while isResending is still up, so there is no moment in which
    // another resend would be accepted.
    modifyLocked([&](EmailOtpState& s) {
      s.code.clear();
      s.resendSeconds = config_.resendCooldownSeconds;
      s.showManualEntry = false;
      s.showResendSuccess = true;
    });
    countdown = replaceCountdownLocked(token);
    dismissal = replaceDismissalLocked(token);
  }
  startIfAny(countdown);
  startIfAny(dismissal);
}

EmailOtpController::JobPtr EmailOtpController::replaceCountdownLocked(const Token& token) {
  // After a resend the old and new countdown share the same token, so only cancelling keeps two of
  // them from lowering the seconds together.
  cancelIfAny(take(countdownJob_));
  countdownJob_ = scope_.scope().launch([this, token] { runCountdown(token); }, platform::Start::Lazy);
  return countdownJob_;
}

EmailOtpController::JobPtr EmailOtpController::replaceDismissalLocked(const Token& token) {
  // The earlier banner's timer can outlast a short cooldown. With a cooldown of 1 second and a
  // banner time of 5000 ms, it would otherwise hide the second banner about a second early.
  cancelIfAny(take(dismissalJob_));
  dismissalJob_ = scope_.scope().launch([this, token] { runDismissal(token); }, platform::Start::Lazy);
  return dismissalJob_;
}

// Starting at 30, it writes 29 after about a second and ends once it has written 0. If the owner
// is found inactive it ends instead of pausing, and the remaining seconds stay as they are.
void EmailOtpController::runCountdown(const Token& token) {
  for (;;) {
    if (state_.value().resendSeconds <= 0) return;
    {
      const bool active = isActive_();
      std::lock_guard lock(mutex_);
      if (!isCurrentLocked(token, active)) return;
    }
    platform::delay(std::chrono::milliseconds(1000));
    writeIfCurrent(token, [](EmailOtpState& s) { s.resendSeconds = std::max<std::int32_t>(0, s.resendSeconds - 1); });
  }
}

void EmailOtpController::runDismissal(const Token& token) {
  platform::delay(std::chrono::milliseconds(config_.resendSuccessMillis));
  writeIfCurrent(token, [](EmailOtpState& s) { s.showResendSuccess = false; });
}

void EmailOtpController::resetLocked() {
  // Cancelling only asks a job to stop, and an owner's call may still be running. With the token
  // gone, whatever such a job brings back fails its guard.
  startToken_.reset();
  // The order in which the jobs learn that they are cancelled.
  cancelIfAny(take(verifyJob_));
  cancelIfAny(take(resendJob_));
  cancelIfAny(take(countdownJob_));
  cancelIfAny(take(dismissalJob_));
  cancelIfAny(take(completionJob_));
  state_.set(EmailOtpState{});
}

// Does not wait for the cancelled jobs. The controller can be used again through start.
void EmailOtpController::reset() {
  std::lock_guard lock(mutex_);
  resetLocked();
}

void EmailOtpController::close() {
  {
    std::lock_guard lock(mutex_);
    // Set in the same locked step as the reset, so a concurrent start either comes before and is
    // undone or sees the flag and throws.
    closed_ = true;
    resetLocked();
  }
  // Closed outside the lock, because jobs that are winding down need the mutex to clear their
  // flags.
  scope_.close();
}

}  // namespace lumar
