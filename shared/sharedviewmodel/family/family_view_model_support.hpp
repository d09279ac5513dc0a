#pragma once
// What the family view models share: the signed-in account, the line for a failed action,
// the server's reason word of a refusal, and the one slot that keeps a view model's running
// action.

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/family/membership_clears.hpp"

namespace vorla::sharedviewmodel {

// The id of the signed-in account from the current sign-in state, without waiting; none in
// every state but Authenticated.
std::optional<std::string> currentAccountId(const account::IAuthRepo& auth);

// The PIN failures' text for what the failure calls for (recovery route off), else
// "Something went wrong. Please try again.".
std::string pinFailureText(const std::exception_ptr& failure);
// The line for a failed family action: the recipient lists' text when they have one, else
// pinFailureText. Reads no state, never fails.
std::string failureMessage(const std::exception_ptr& failure);
// The reason word of an account request's refusal ("" when it carries none); none for any
// other failure.
std::optional<std::string> refusalReason(const std::exception_ptr& failure);

// The line for a failed member write (a removal, a leave, an end): the recipient lists' text;
// else `forRefusal` of a refused member removal; else `forReason` of an account request's
// reason word ("" when none) when it gives a text; else pinFailureText.
std::string memberWriteFailureText(const std::exception_ptr& failure,
                                   const std::function<std::string(family::MemberRemovalRefusal)>& forRefusal,
                                   const std::function<std::optional<std::string>(const std::string&)>& forReason);

// The task of the last action a view model started. A new action starts only when the slot is
// empty or its task has ended; the test and the replacement are one step under the slot's
// lock, so two actions never both start.
class KeptTask {
 public:
  // Launches `body` in `scope` and keeps it, unless the kept task is still active (false).
  // `prepare` runs under the slot's lock once the new task is kept, before it starts (the
  // state change that shows the action), so that a `cancel` waits for it.
  bool start(const platform::Scope& scope, std::function<void()> body, const std::function<void()>& prepare = {});
  // Called by the kept task for its last state change: runs `last` under the slot's lock and
  // frees the slot, so an action started once the change shows finds the slot free. Nothing
  // runs when the task was cancelled or is no longer the kept one.
  void finish(const std::function<void()>& last);
  bool isActive() const;
  // Cancels the kept task, if any; `afterwards` runs under the slot's lock (the reset of the
  // state), so no action starts between the two.
  void cancel(const std::function<void()>& afterwards = {});

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<platform::Job> job_;
};

}  // namespace vorla::sharedviewmodel
