/*
 * Turns a caught failure into the line of text a family view model shows, and holds a view model's
 * current action. The text functions rethrow the stored exception to learn its type, try the most
 * specific source first and end at the PIN texts. KeptTask ties the state changes around an action
 * to its slot by running the callbacks of start, finish and cancel under one mutex.
 */
#include "shared/sharedviewmodel/family/family_view_model_support.hpp"

#include <variant>

#include "shared/family/pin/pin_entry_states.hpp"
#include "shared/model/account_access.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"
#include "shared/sharedviewmodel/pin_messages.hpp"

namespace vorla::sharedviewmodel {

std::optional<std::string> currentAccountId(const account::IAuthRepo& auth) {
  const auto state = auth.state().value();
  if (const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&state)) return signedIn->user.id;
  return std::nullopt;
}

std::string pinFailureText(const std::exception_ptr& failure) {
  return PinMessages::forFailure(family::PinFailures::action(failure, false)).value_or(std::string(PinMessages::TRY_AGAIN));
}

std::string failureMessage(const std::exception_ptr& failure) {
  if (auto listed = ListMessages::forFailure(failure)) return *listed;
  return pinFailureText(failure);
}

std::optional<std::string> refusalReason(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const model::AccountRpcException& refused) {
    // A refusal without a reason becomes an empty string, which callers can tell from nullopt, the
    // answer for a failure of another kind.
    return refused.reason().value_or(std::string());
  } catch (...) {
    return std::nullopt;
  }
}

std::string memberWriteFailureText(const std::exception_ptr& failure,
                                   const std::function<std::string(family::MemberRemovalRefusal)>& forRefusal,
                                   const std::function<std::optional<std::string>(const std::string&)>& forReason) {
  if (auto listed = ListMessages::forFailure(failure)) return *listed;
  try {
    std::rethrow_exception(failure);
  } catch (const family::MemberRemovalRefusedException& refused) {
    return forRefusal(refused.refusal());
  } catch (...) {
  }
  // A reason for which forReason has no text falls through to the PIN text.
  if (auto reason = refusalReason(failure)) {
    if (auto text = forReason(*reason)) return *text;
  }
  return pinFailureText(failure);
}

bool KeptTask::start(const platform::Scope& scope, std::function<void()> body, const std::function<void()>& prepare) {
  std::shared_ptr<platform::Job> job;
  {
    std::lock_guard lock(mutex_);
    if (job_ && job_->isActive()) return false;
    // Lazy, so the body cannot run before the job is kept and prepare has run.
    job = scope.launch(std::move(body), platform::Start::Lazy);
    job_ = job;
    if (prepare) prepare();
  }
  // Started after the lock is released, because the body takes the same non-recursive mutex in
  // finish.
  job->start();
  return true;
}

// The callback must not call back into this slot, as the mutex is held while it runs.
void KeptTask::finish(const std::function<void()>& last) {
  std::lock_guard lock(mutex_);
  const auto self = platform::currentJob();
  // A task that was cancelled and perhaps replaced must not write over the state its successor
  // shows.
  if (!job_ || job_ != self || !self->isActive()) return;
  last();
  job_.reset();
}

bool KeptTask::isActive() const {
  std::lock_guard lock(mutex_);
  return job_ && job_->isActive();
}

void KeptTask::cancel(const std::function<void()>& afterwards) {
  std::lock_guard lock(mutex_);
  if (job_) job_->cancel();
  if (afterwards) afterwards();
}

}  // namespace vorla::sharedviewmodel
