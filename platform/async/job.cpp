#include "platform/async/job.hpp"

#include <atomic>
#include <cstdio>

#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"

namespace platform {
namespace {

// A plain pointer: a thread-local without destructor stays usable while the process exits
// (exit handlers run after the main thread's thread-locals are destroyed). The job is kept
// alive by the CurrentJobGuard that installed it.
thread_local Job* tlCurrentJob = nullptr;

std::mutex& handlerMutex() {
  static std::mutex mutex;  // trivially destructible: nothing to destroy at exit
  return mutex;
}
std::function<void(std::exception_ptr)>& uncaughtHandler() {
  // Never destroyed: work that exit hooks start while the process exits may still fail into it.
  static auto* handler = new std::function<void(std::exception_ptr)>();
  return *handler;
}

// Travels with a queued body: a dispatcher that destroys the body without running it (its run
// loop went away) ends the job through `onDiscard`, so that nobody waits for it for ever.
struct DiscardGuard {
  std::function<void()> onDiscard;
  std::atomic<bool> armed{false};
  std::atomic<bool> ran{false};
  ~DiscardGuard() {
    if (armed && !ran && onDiscard) onDiscard();
  }
};

JobContext inherit(const std::shared_ptr<Job>& parent, JobContext context) {
  if (!parent) return context;
  const auto& from = parent->context();
  if (!context.dispatcher) context.dispatcher = from.dispatcher;
  if (!context.clock) context.clock = from.clock;
  if (!context.elements) context.elements = from.elements;
  return context;
}

bool isCancellationError(const std::exception_ptr& error) { return isCancellation(error); }

}  // namespace

Job::Job(std::shared_ptr<Job> parent, Options options, Body body)
    : parent_(std::move(parent)),
      kind_(options.kind),
      context_(std::move(options.context)),
      reportsFailureToParent_(options.reportsFailureToParent),
      failureHeld_(options.failureHeld),
      body_(body) {}

Job::~Job() = default;

std::shared_ptr<Job> Job::create(const std::shared_ptr<Job>& parent, Kind kind, JobContext context) {
  return make(parent, Options{kind, std::move(context)}, Body::External, nullptr);
}

std::shared_ptr<Job> Job::createExternal(const std::shared_ptr<Job>& parent, Options options) {
  return make(parent, std::move(options), Body::External, nullptr);
}

std::shared_ptr<Job> Job::createBlock(const std::shared_ptr<Job>& parent, Options options) {
  return make(parent, std::move(options), Body::Running, nullptr);
}

std::shared_ptr<Job> Job::launch(const std::shared_ptr<Job>& parent, Options options, Start start,
                                 std::function<void()> body) {
  auto mode = start == Start::Lazy ? Body::Lazy : start == Start::Atomic ? Body::QueuedAtomic : Body::Queued;
  return make(parent, std::move(options), mode, std::move(body));
}

std::shared_ptr<Job> Job::make(const std::shared_ptr<Job>& parent, Options options, Body body,
                               std::function<void()> task) {
  options.context = inherit(parent, std::move(options.context));
  auto job = std::shared_ptr<Job>(new Job(parent, std::move(options), body));
  if (body == Body::Lazy) job->lazyBody_ = std::move(task);
  // Fully configured from here on; only now may the parent (and its cancellation) see it.
  std::exception_ptr parentCause;
  bool parentCompleted = false;
  if (parent) {
    std::lock_guard lock(parent->mutex_);
    if (parent->state_ != State::Completed) {
      parent->children_.push_back(job);
      job->attached_ = true;
    } else {
      parentCompleted = true;
    }
    if (parent->state_ != State::Active) {
      parentCause = parent->cancellationCause_
                        ? parent->cancellationCause_
                        : std::make_exception_ptr(CancellationError("Parent job is completed"));
    }
  }
  if (parentCompleted && body == Body::Queued) {
    // Nobody waits for a completed parent any more: the body never runs.
    std::lock_guard lock(job->mutex_);
    job->body_ = Body::Done;
    task = nullptr;
  }
  if (parentCompleted && body == Body::QueuedAtomic) {
    // An atomic body runs all the same. The nearest ancestor still running waits for it, so
    // that a block never returns while a body launched below it still uses the block's locals.
    for (auto ancestor = parent->parent_; ancestor; ancestor = ancestor->parent_) {
      std::lock_guard lock(ancestor->mutex_);
      if (ancestor->state_ == State::Completed) continue;
      job->adoptedBy_ = ancestor;
      ancestor->children_.push_back(job);
      break;
    }
  }
  if (parentCause) job->cancel(parentCause);
  if (task && (body == Body::Queued || body == Body::QueuedAtomic)) {
    bool pending;
    {
      std::lock_guard lock(job->mutex_);
      pending = job->body_ == body;  // not dropped by a cancel meanwhile
    }
    if (pending) job->dispatchBody(std::move(task));
  }
  return job;
}

void Job::dispatchBody(std::function<void()> task) {
  auto dispatcher = context_.dispatcher ? context_.dispatcher : Dispatchers::defaultDispatcher();
  auto guard = std::make_shared<DiscardGuard>();
  guard->onDiscard = [self = shared_from_this()] {
    if (self->claimBody()) {
      self->bodyFinished(std::make_exception_ptr(CancellationError("The dispatcher discarded the job's body")));
    }
  };
  try {
    dispatcher->dispatch([self = shared_from_this(), task = std::move(task), guard] {
      guard->ran = true;
      self->runBody(task);
    });
  } catch (...) {
    guard->ran = true;
    if (claimBody()) bodyFinished(std::current_exception());
    return;
  }
  // Armed only now: the local reference keeps the guard until here, so a body dropped inside
  // dispatch() is caught too.
  guard->armed = true;
}

bool Job::claimBody() {
  std::lock_guard lock(mutex_);
  if (body_ != Body::Queued && body_ != Body::QueuedAtomic) return false;
  body_ = Body::Running;
  return true;
}

void Job::runBody(const std::function<void()>& task) {
  // A body that cancel() dropped before it started is not run.
  if (!claimBody()) return;
  std::exception_ptr error;
  {
    CurrentJobGuard guard(shared_from_this());
    try {
      task();
    } catch (...) {
      error = std::current_exception();
    }
  }
  bodyFinished(error);
}

bool Job::cancel(std::string message) {
  return cancel(std::make_exception_ptr(CancellationError(std::move(message))));
}

bool Job::cancel(std::exception_ptr cancellationCause) {
  std::unique_lock lock(mutex_);
  if (state_ == State::Completed) return false;
  cancelWithCause(std::move(cancellationCause), lock);
  return true;
}

void Job::cancelWithCause(std::exception_ptr cause, std::unique_lock<std::mutex>& lock) {
  if (state_ != State::Active) {
    tryComplete(lock);
    return;
  }
  state_ = State::Cancelling;
  cancellationCause_ = std::move(cause);
  std::function<void()> dropped;
  if (body_ == Body::External || body_ == Body::Lazy || body_ == Body::Queued) {
    // A body that has not started never will; a job without body ends here.
    dropped = std::move(lazyBody_);
    lazyBody_ = nullptr;
    body_ = Body::Done;
  }
  auto children = children_;
  auto childCause = cancellationCause_;
  lock.unlock();
  dropped = nullptr;
  lock.lock();
  // Each hook leaves the map before it runs, so that removeCancelHook() can tell it is running.
  while (!cancelHooks_.empty()) {
    auto it = cancelHooks_.begin();
    runningHook_ = it->first;
    runningHookThread_ = std::this_thread::get_id();
    auto hook = std::move(it->second);
    cancelHooks_.erase(it);
    lock.unlock();
    try {
      hook();
    } catch (...) {
      reportUncaughtFailure(std::current_exception());
    }
    hook = nullptr;
    lock.lock();
    runningHook_ = 0;
    hookDone_.notify_all();
  }
  lock.unlock();
  for (auto& child : children) child->cancel(childCause);
  lock.lock();
  tryComplete(lock);
}

void Job::complete() {
  std::unique_lock lock(mutex_);
  if (state_ == State::Completed || body_ != Body::External) return;
  body_ = Body::Done;
  tryComplete(lock);
}

void Job::bodyFinished(std::exception_ptr error) {
  std::unique_lock lock(mutex_);
  if (state_ == State::Completed) return;
  body_ = Body::Done;
  if (error && !isCancellationError(error)) {
    if (!failure_) failure_ = error;
    if (state_ == State::Active) {
      cancelWithCause(std::make_exception_ptr(CancellationError("Job is failing", error)), lock);
      return;
    }
  } else if (error && state_ == State::Active) {
    // A body that ended by a cancellation of its own (an inner scope's) counts as cancelled.
    cancelWithCause(error, lock);
    return;
  }
  tryComplete(lock);
}

void Job::tryComplete(std::unique_lock<std::mutex>& lock) {
  if (state_ == State::Completed || body_ != Body::Done || !children_.empty()) return;
  state_ = State::Completed;
  if (!cancellationCause_ && failure_) {
    cancellationCause_ = std::make_exception_ptr(CancellationError("Job has failed", failure_));
  }
  auto callbacks = std::move(onCompletion_);
  onCompletion_.clear();
  cancelHooks_.clear();
  auto failure = failure_;
  lock.unlock();
  for (auto& callback : callbacks) {
    // One failing callback neither stops the others nor keeps the parent from hearing.
    try {
      callback();
    } catch (...) {
      reportUncaughtFailure(std::current_exception());
    }
  }
  callbacks.clear();
  // The parent hears first, so that a joiner who wakes finds the parent already told.
  auto self = shared_from_this();
  if (attached_) parent_->childCompleted(self);
  if (adoptedBy_) adoptedBy_->childCompleted(self);
  // A failure nobody else hears is reported before joiners wake, as the callbacks run: the
  // handler may use what a joiner owns, and a joiner finds it already told.
  bool heardByParent = attached_ && parent_->kind_ == Kind::Normal;
  if (failure && reportsFailureToParent_ && !failureHeld_ && !heardByParent) {
    reportUncaughtFailure(failure);
  }
  // Joiners wake only after the completion callbacks, which may still use what a joiner owns.
  lock.lock();
  joined_ = true;
  joiners_.wakeAll();
}

void Job::childCompleted(const std::shared_ptr<Job>& child) {
  // Read before taking our lock: a task joining this child holds the child's lock while it
  // checks its own job (this one) for cancellation, so child-inside-parent would deadlock.
  auto childFailure = child->failure();
  std::unique_lock lock(mutex_);
  std::erase(children_, child);
  joiners_.wakeAll();  // joinChildren() waits for the list to empty
  // An adopted job's failure stays its own: it was launched into another job.
  bool ownChild = child->attached_ && child->parent_.get() == this;
  if (childFailure && ownChild && child->reportsFailureToParent_ && kind_ == Kind::Normal) {
    if (!failure_) failure_ = childFailure;
    if (state_ == State::Active) {
      cancelWithCause(std::make_exception_ptr(CancellationError("Child job failed", childFailure)), lock);
      return;
    }
  }
  tryComplete(lock);
}

void Job::join() {
  start();
  WaitScope wait;
  std::unique_lock lock(mutex_);
  wait.until(lock, joiners_, [&] { return joined_; });
}

void Job::joinNonCancellable() {
  std::shared_ptr<Job> none;
  CurrentJobGuard guard(none);
  join();
}

void Job::cancelAndJoin(std::string message) {
  cancel(std::move(message));
  join();
}

bool Job::isActive() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Active;
}

bool Job::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancellationCause_ != nullptr;
}

bool Job::isCompleted() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Completed;
}

bool Job::isCompletedNormally() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Completed && !cancellationCause_ && !failure_;
}

bool Job::isFailed() const {
  std::lock_guard lock(mutex_);
  return failure_ != nullptr;
}

std::exception_ptr Job::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::exception_ptr Job::cancellationCause() const {
  std::lock_guard lock(mutex_);
  return cancellationCause_;
}

std::optional<std::string> Job::cancellationMessage() const {
  return messageOf(cancellationCause());
}

std::size_t Job::activeChildren() const {
  std::lock_guard lock(mutex_);
  return children_.size();
}

void Job::joinChildren() const {
  WaitScope wait;
  std::unique_lock lock(mutex_);
  wait.until(lock, joiners_, [&] { return children_.empty(); });
}

void Job::invokeOnCompletion(std::function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Completed) {
      onCompletion_.push_back(std::move(callback));
      return;
    }
  }
  try {
    callback();
  } catch (...) {
    reportUncaughtFailure(std::current_exception());
  }
}

std::uint64_t Job::addCancelHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  auto id = nextHookId_++;
  if (state_ == State::Active) cancelHooks_.emplace(id, std::move(hook));
  return id;
}

void Job::removeCancelHook(std::uint64_t id) {
  std::unique_lock lock(mutex_);
  cancelHooks_.erase(id);
  hookDone_.wait(lock, [&] { return runningHook_ != id || runningHookThread_ == std::this_thread::get_id(); });
}

bool Job::start() {
  std::function<void()> body;
  {
    std::lock_guard lock(mutex_);
    if (body_ != Body::Lazy) return false;
    body_ = Body::Queued;
    body = std::move(lazyBody_);
    lazyBody_ = nullptr;
  }
  dispatchBody(std::move(body));
  return true;
}

std::shared_ptr<Job> currentJob() { return tlCurrentJob ? tlCurrentJob->shared_from_this() : nullptr; }

void ensureActive() {
  if (tlCurrentJob && tlCurrentJob->isCancelled()) std::rethrow_exception(tlCurrentJob->cancellationCause());
}

bool isCurrentJobCancelled() { return tlCurrentJob && tlCurrentJob->isCancelled(); }

std::shared_ptr<TimerClock> currentClock() {
  if (tlCurrentJob && tlCurrentJob->context().clock) return tlCurrentJob->context().clock;
  return systemTimerClock();
}

std::shared_ptr<Dispatcher> currentDispatcher() {
  if (tlCurrentJob && tlCurrentJob->context().dispatcher) return tlCurrentJob->context().dispatcher;
  return Dispatchers::defaultDispatcher();
}

std::any currentElement(const std::string& key) {
  if (!tlCurrentJob || !tlCurrentJob->context().elements) return {};
  const auto& elements = *tlCurrentJob->context().elements;
  auto it = elements.find(key);
  return it == elements.end() ? std::any() : it->second;
}

CurrentJobGuard::CurrentJobGuard(std::shared_ptr<Job> job) : job_(std::move(job)), previous_(tlCurrentJob) {
  tlCurrentJob = job_.get();
}

CurrentJobGuard::~CurrentJobGuard() { tlCurrentJob = previous_; }

void setUncaughtFailureHandler(std::function<void(std::exception_ptr)> handler) {
  std::lock_guard lock(handlerMutex());
  uncaughtHandler() = std::move(handler);
}

void reportUncaughtFailure(std::exception_ptr failure) {
  std::function<void(std::exception_ptr)> handler;
  {
    std::lock_guard lock(handlerMutex());
    handler = uncaughtHandler();
  }
  if (handler) {
    handler(failure);
    return;
  }
  std::fprintf(stderr, "Uncaught failure in task: %s: %s\n", shortTypeName(failure).c_str(),
               messageOf(failure).value_or("null").c_str());
}

}  // namespace platform
