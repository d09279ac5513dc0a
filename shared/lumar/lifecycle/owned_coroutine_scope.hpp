#pragma once
// An asynchronous scope that exactly one object owns and closes. Its tasks run under a
// supervisor job (a failing task leaves its siblings running) that is a child of the parent
// context's job, so cancelling the parent stops them too; closing stops only this scope's
// tasks, never the parent's.

#include <memory>

#include "platform/async/dispatcher.hpp"
#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"

namespace lumar {

class OwnedCoroutineScope {
 public:
  // What the scope is made under; both parts may be absent.
  struct ParentContext {
    std::shared_ptr<platform::Job> job;  // none: the scope is a root
    // None: the parent job's dispatcher, else the default pool.
    std::shared_ptr<platform::Dispatcher> dispatcher;
  };

  // A root scope on the default pool.
  OwnedCoroutineScope() : OwnedCoroutineScope(ParentContext{}) {}
  explicit OwnedCoroutineScope(ParentContext parent);
  // Under `parent`'s job and on its dispatcher.
  explicit OwnedCoroutineScope(const platform::Scope& parent) : OwnedCoroutineScope(ParentContext{parent.job(), nullptr}) {}

  // Closes, then waits for the scope's tasks to end (unless called from one of them, which
  // would wait for itself). Tasks still queued are dropped by the close, so this waits only
  // for running tasks to reach a cancellation point, never for the scope's dispatcher: it is
  // safe on the main thread with tasks queued on main.
  ~OwnedCoroutineScope();
  OwnedCoroutineScope(const OwnedCoroutineScope&) = delete;
  OwnedCoroutineScope& operator=(const OwnedCoroutineScope&) = delete;

  const platform::Scope& scope() const { return scope_; }

  // Cancels the scope's job and its tasks; tasks launched afterwards are cancelled at once.
  // Idempotent; callable from any thread.
  void close();

  bool isClosed() const { return !scope_.isActive(); }

  // Waits (cancellably) until every task launched so far has ended.
  void join() const { scope_.join(); }

 private:
  platform::Scope scope_;
};

}  // namespace lumar
