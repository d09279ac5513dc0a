#pragma once
// The job tree. A job is a unit of work with children: cancelling a job cancels its children;
// a child's failure cancels a normal parent but not a supervisor; a job completes once its own
// body and all its children have finished. Each task runs with its job as the thread's
// *current job*; ensureActive() and every wait of the layer throw CancellationError once it
// is cancelled.

#include <any>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/wait.hpp"
#include "platform/core/errors.hpp"

namespace platform {

class Dispatcher;
class TimerClock;

// Task-context elements: a key -> value map inherited by children.
using ContextElements = std::map<std::string, std::any>;

struct JobContext {
  std::shared_ptr<Dispatcher> dispatcher;  // null: the default pool
  std::shared_ptr<TimerClock> clock;       // null: the system clock
  std::shared_ptr<const ContextElements> elements;
};

class Job : public std::enable_shared_from_this<Job> {
 public:
  enum class Kind { Normal, Supervisor };

  // A job whose "body" is external: it stays active until complete() or cancel(), then
  // completes once its children have. The context is inherited from the parent where unset.
  static std::shared_ptr<Job> create(const std::shared_ptr<Job>& parent = nullptr, Kind kind = Kind::Normal,
                                     JobContext context = {});

  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Requests cancellation of this job and its children; false when already completed.
  bool cancel(std::string message = "Job was cancelled");
  bool cancel(std::exception_ptr cancellationCause);
  // Ends the external body of a job made by create(); its children still finish first.
  void complete();

  // Waits (cancellably for the caller) until the job has completed. Never rethrows its failure.
  void join() const;
  // Waits for completion without being cancellable itself.
  void joinNonCancellable() const;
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

  // Runs `callback` once when the job completes (at once when it has). Must not block.
  void invokeOnCompletion(std::function<void()> callback);

  // --- for the layer's own building blocks ---
  std::uint64_t addCancelHook(std::function<void()> hook);
  void removeCancelHook(std::uint64_t id);
  // The body (a task, or a block run in the caller's thread) has ended with `error` (null when
  // it returned normally).
  void bodyFinished(std::exception_ptr error);
  // A block job rethrows its failure to its caller instead of reporting it to its parent.
  void setReportsFailureToParent(bool value) { reportsFailureToParent_ = value; }
  // A job whose failure its owner holds (a Deferred): not reported as uncaught.
  void setFailureHeld(bool value) { failureHeld_ = value; }
  // The job runs a body (a task or a block) that reports through bodyFinished(); without one a
  // job's body ends when it is completed or cancelled.
  void markHasBody();
  // A lazily started body: start() runs `starter` once; cancel before start drops it.
  void setLazyStarter(std::function<void()> starter);
  // Starts a lazy body; idempotent. Returns true if this call started it.
  bool start();

 private:
  explicit Job(std::shared_ptr<Job> parent, Kind kind, JobContext context);
  void cancelWithCause(std::exception_ptr cause, std::unique_lock<std::mutex>& lock);
  void childCompleted(const std::shared_ptr<Job>& child);
  void tryComplete(std::unique_lock<std::mutex>& lock);

  enum class State { Active, Cancelling, Completed };

  const std::shared_ptr<Job> parent_;
  const Kind kind_;
  const JobContext context_;
  bool reportsFailureToParent_ = true;
  bool failureHeld_ = false;
  bool hasBody_ = false;

  mutable std::mutex mutex_;
  mutable WaitList joiners_;
  State state_ = State::Active;
  bool bodyDone_ = false;
  bool joined_ = false;  // completed and its completion callbacks have run
  std::exception_ptr cancellationCause_;
  std::exception_ptr failure_;
  std::vector<std::shared_ptr<Job>> children_;
  std::map<std::uint64_t, std::function<void()>> cancelHooks_;
  std::uint64_t nextHookId_ = 1;
  std::vector<std::function<void()>> onCompletion_;
  std::function<void()> lazyStarter_;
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
