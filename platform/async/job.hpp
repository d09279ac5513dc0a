#pragma once
// The job tree. A job is a unit of work with children: cancelling a job cancels its children;
// a child's failure cancels a normal parent but not a supervisor; a job completes once its own
// body and all its children have finished. Each task runs with its job as the thread's
// *current job*; ensureActive() and every wait of the layer throw CancellationError once it
// is cancelled.

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/wait.hpp"
#include "platform/core/errors.hpp"

namespace platform {

class Dispatcher;
class TimerClock;

// How a task's body is started.
enum class Start {
  Default,  // dispatched now; cancelling before the body has started drops it
  Lazy,     // dispatched on start(), await() or join() only; cancelling before that drops it
  Atomic,   // dispatched now; the body runs even when cancelled before it started
};

// Task-context elements: a key -> value map inherited by children.
using ContextElements = std::map<std::string, std::any>;

struct JobContext {
  std::shared_ptr<Dispatcher> dispatcher;  // null: the default pool
  std::shared_ptr<TimerClock> clock;       // null: the system clock
  std::shared_ptr<const ContextElements> elements;
};

// Lifecycle guarantees (what owners rely on):
// - A job completes only once its body (if it has one) has finished and every child has
//   completed; its completion callbacks have run before any join() returns.
// - cancel() drops a body that has not started (Default or Lazy start) and completes the job
//   at once when it has no running children: no dispatcher has to run anything first.
// - An Atomic body, or one already running, is waited for: a cancelled job never completes
//   before its body has returned, so the body may use what its awaiter owns.
// - A child launched into a cancelling parent is attached (the parent waits for it) and
//   born cancelled; one launched into a completed parent is never attached and never runs,
//   unless atomic: that body runs (cancelled), and the nearest ancestor that has not
//   completed waits for it (it hears of its completion, not of its failure).
class Job : public std::enable_shared_from_this<Job> {
 public:
  enum class Kind { Normal, Supervisor };

  // Everything about a job fixed before it joins its parent.
  struct Options {
    Kind kind = Kind::Normal;
    JobContext context = {};  // inherited from the parent where unset
    // False for a block whose failure is rethrown to its caller instead.
    bool reportsFailureToParent = true;
    // A job whose failure its owner holds (a Deferred): never reported as uncaught.
    bool failureHeld = false;
  };

  // A job whose "body" is external: it stays active until complete() or cancel(), then
  // completes once its children have. The context is inherited from the parent where unset.
  static std::shared_ptr<Job> create(const std::shared_ptr<Job>& parent = nullptr, Kind kind = Kind::Normal,
                                     JobContext context = {});
  // The same with every option (a failure held by its owner, say).
  static std::shared_ptr<Job> createExternal(const std::shared_ptr<Job>& parent, Options options);
  // A job whose body is a block the calling thread is running now; it reports through
  // bodyFinished().
  static std::shared_ptr<Job> createBlock(const std::shared_ptr<Job>& parent, Options options);
  // A job whose body runs as a task on the job's dispatcher (the default pool when none). A
  // dispatcher that refuses the task ends the job with that failure.
  static std::shared_ptr<Job> launch(const std::shared_ptr<Job>& parent, Options options, Start start,
                                     std::function<void()> body);

  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Requests cancellation of this job and its children; false when already completed.
  bool cancel(std::string message = "Job was cancelled");
  bool cancel(std::exception_ptr cancellationCause);
  // Ends the external body of a job made by create(); its children still finish first.
  void complete();

  // Starts a lazy body, then waits (cancellably for the caller) until the job has completed.
  // Never rethrows its failure.
  void join();
  // As join(), without being cancellable itself.
  void joinNonCancellable();
  void cancelAndJoin(std::string message = "Job was cancelled");

  bool isActive() const;     // neither completed nor cancelling
  bool isCancelled() const;  // cancellation requested or failed
  bool isCompleted() const;  // finished in any way
  bool isCompletedNormally() const;
  bool isFailed() const;
  // The failure that ended the job (a body or child failure), or null.
  std::exception_ptr failure() const;
  // What tasks of this job see when cancelled (a CancellationError), or null while active.
  std::exception_ptr cancellationCause() const;
  std::optional<std::string> cancellationMessage() const;

  Kind kind() const { return kind_; }
  const JobContext& context() const { return context_; }
  std::shared_ptr<Job> parent() const { return parent_; }
  std::size_t activeChildren() const;
  // Waits until every child has completed (the job itself may stay active).
  void joinChildren() const;

  // Runs `callback` once when the job completes (at once when it has). Must not block. A
  // callback that throws has its exception reported as uncaught; the others still run.
  void invokeOnCompletion(std::function<void()> callback);

  // --- for the layer's own building blocks ---
  // Runs `hook` once, on the cancelling thread, when the job is cancelled (never when it is
  // not active any more). Hooks must be short and must not block. Once removeCancelHook(id)
  // has returned the hook is not running and never will: a removal that meets the hook
  // running on another thread waits for it to return (a hook may remove itself).
  std::uint64_t addCancelHook(std::function<void()> hook);
  void removeCancelHook(std::uint64_t id);
  // The body (a task, or a block run in the caller's thread) has ended with `error` (null when
  // it returned normally).
  void bodyFinished(std::exception_ptr error);
  // Starts a lazy body; idempotent. Returns true if this call started it.
  bool start();

 private:
  // Where the body stands: none (an external body, ended by complete() or cancel()), not yet
  // dispatched (lazy), dispatched but not started (droppable unless atomic), running, done.
  enum class Body { External, Lazy, Queued, QueuedAtomic, Running, Done };

  Job(std::shared_ptr<Job> parent, Options options, Body body);
  static std::shared_ptr<Job> make(const std::shared_ptr<Job>& parent, Options options, Body body,
                                   std::function<void()> task);
  void dispatchBody(std::function<void()> task);
  void runBody(const std::function<void()>& task);
  bool claimBody();
  void cancelWithCause(std::exception_ptr cause, std::unique_lock<std::mutex>& lock);
  void childCompleted(const std::shared_ptr<Job>& child);
  void tryComplete(std::unique_lock<std::mutex>& lock);

  enum class State { Active, Cancelling, Completed };

  const std::shared_ptr<Job> parent_;
  const Kind kind_;
  const JobContext context_;
  const bool reportsFailureToParent_;
  const bool failureHeld_;
  bool attached_ = false;  // in the parent's children (written before anyone else sees the job)
  // The ancestor waiting for an atomic body launched into a completed parent.
  std::shared_ptr<Job> adoptedBy_;

  mutable std::mutex mutex_;
  mutable WaitList joiners_;
  std::condition_variable hookDone_;
  State state_ = State::Active;
  Body body_;
  std::function<void()> lazyBody_;
  std::uint64_t runningHook_ = 0;
  std::thread::id runningHookThread_;
  bool joined_ = false;  // completed and its completion callbacks have run
  std::exception_ptr cancellationCause_;
  std::exception_ptr failure_;
  std::vector<std::shared_ptr<Job>> children_;
  std::map<std::uint64_t, std::function<void()>> cancelHooks_;
  std::uint64_t nextHookId_ = 1;
  std::vector<std::function<void()>> onCompletion_;
};

// The job of the task running on this thread, or null outside any task (or inside a
// non-cancellable section whose job is never cancelled).
std::shared_ptr<Job> currentJob();
// Throws the current job's CancellationError when it is cancelled.
void ensureActive();
// Whether the current job has been cancelled (own job, not an inner cancellation that
// surfaced as an exception).
bool isCurrentJobCancelled();
std::shared_ptr<TimerClock> currentClock();
std::shared_ptr<Dispatcher> currentDispatcher();
// A task-context element of the current job, or an empty std::any.
std::any currentElement(const std::string& key);

// Makes `job` the current job of this thread for the life of the guard.
class CurrentJobGuard {
 public:
  explicit CurrentJobGuard(std::shared_ptr<Job> job);
  ~CurrentJobGuard();
  CurrentJobGuard(const CurrentJobGuard&) = delete;
  CurrentJobGuard& operator=(const CurrentJobGuard&) = delete;

 private:
  std::shared_ptr<Job> job_;
  Job* previous_;
};

// Receives failures of tasks that nobody awaits (children of supervisors, root tasks).
// By default they are written to stderr.
void setUncaughtFailureHandler(std::function<void(std::exception_ptr)> handler);
void reportUncaughtFailure(std::exception_ptr failure);

}  // namespace platform
