#pragma once
// Where tasks run. Default and IO are bounded pools with managed blocking: a core of threads
// runs the tasks, and a worker that parks in a wait of the layer lets its pool start another
// thread while tasks are queued, up to a hard cap. Main is an interface the user interface
// implements over its run loop; tests drain a ManualDispatcher themselves.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class Dispatcher {
 public:
  using Task = std::function<void()>;
  virtual ~Dispatcher() = default;
  // Queues `task`; never runs it on the calling thread (except the immediate main form).
  virtual void dispatch(Task task) = 0;
};

// The main thread's run loop. Delivery to it is always a post, never a blocking wait.
class MainDispatcher : public Dispatcher {
 public:
  virtual bool isMainThread() const = 0;
};

// Runs a task at once when already on the main thread, otherwise posts it.
class ImmediateMainDispatcher final : public MainDispatcher {
 public:
  explicit ImmediateMainDispatcher(std::shared_ptr<MainDispatcher> main) : main_(std::move(main)) {}
  void dispatch(Task task) override;
  bool isMainThread() const override { return main_->isMainThread(); }

 private:
  std::shared_ptr<MainDispatcher> main_;
};

// A queue the test drains on its own thread; that thread counts as the main thread.
class ManualDispatcher final : public MainDispatcher {
 public:
  ManualDispatcher() : owner_(std::this_thread::get_id()) {}
  void dispatch(Task task) override;
  bool isMainThread() const override { return std::this_thread::get_id() == owner_; }
  // Runs queued tasks (and those they queue) until the queue is empty; returns how many ran.
  std::size_t drain();
  // Runs at most one task; false when none was queued.
  bool runOne();
  std::size_t pending() const;
  // Blocks until a task is queued or `bound` passes (real time); true when one is queued.
  bool awaitTask(std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  // Drains repeatedly until `done()` holds or `bound` passes; true when `done()` held.
  bool drainUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10));

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable queued_;
  std::deque<Task> tasks_;
  std::thread::id owner_;
};

// A bounded pool. Up to `coreThreads` threads run tasks; a thread that parks in a wait of the
// layer (WaitScope) does not count against that, so the pool starts another while tasks are
// queued, never beyond `maxThreads` in all (parked ones included: when that many wait on work
// still queued behind them, the pool is exhausted, which it says once on stderr). Threads above the core end after
// `idleTimeout` without work. Destroying the pool runs what is queued, then joins every thread.
class ElasticPool final : public Dispatcher {
 public:
  struct Options {
    std::size_t coreThreads = 1;
    std::size_t maxThreads = 1;
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(5);
    // Starts a worker thread; null: std::thread. A failure to start the pool's first thread is
    // thrown by dispatch(); the pool's starter starts the others and says a failure on stderr.
    std::function<std::thread(std::function<void()>)> startThread;

    // The Default pool: a core of the CPU count, at most 2048 threads.
    static Options forComputation();
    // The IO pool: a core of 64, at most 512 threads.
    static Options forBlockingIo();
  };

  ElasticPool(std::string name, Options options);
  ~ElasticPool() override;
  ElasticPool(const ElasticPool&) = delete;
  ElasticPool& operator=(const ElasticPool&) = delete;

  // Queues `task`. When the pool has no thread and none can be started, throws (the failure
  // to start) and queues nothing. Other threads are started by the pool's own starter thread, so
  // that no dispatch waits for a thread to start.
  void dispatch(Task task) override;
  // Lets the threads run what is queued and end, waiting at most `bound`; true when none is
  // left. With `unlessWaiting` it stops waiting once every thread left is parked in a wait
  // (that wait may never end). Either way the pool goes on working: a later task starts a
  // thread. False when called from one of the pool's own tasks.
  bool endThreadsWithin(std::chrono::milliseconds bound, bool unlessWaiting = false);
  // Threads alive now, and the most alive at once so far.
  std::size_t threadCount() const;
  std::size_t peakThreadCount() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The Default and IO pools live for the whole process. Their threads end before the objects
// that background work uses are destroyed (platform/core/process_static.hpp): by endPools, or
// at exit when none of their threads waits and no system timer is pending.
struct Dispatchers {
  static std::shared_ptr<Dispatcher> defaultDispatcher();
  static std::shared_ptr<Dispatcher> io();
  // Ends the threads of the Default and IO pools (each runs what is queued first), waiting at
  // most `bound` in all; true when neither has a thread left. With `unlessWaiting` it does not
  // wait for threads parked in a wait (a follower never cancelled waits for good), only for
  // the others. A program calls it once its work is over (its container closed); the pools
  // still take tasks after.
  static bool endPools(std::chrono::milliseconds bound, bool unlessWaiting = false);
  // The main dispatcher installed by the user interface (or a test); null before that.
  static std::shared_ptr<MainDispatcher> main();
  static void setMain(std::shared_ptr<MainDispatcher> main);
  // The immediate form of main(); null before main is installed.
  static std::shared_ptr<MainDispatcher> mainImmediate();
};

namespace detail {
// The end of the background work that ProcessStatic asks for at exit (installed by the first
// pool or system timer clock made).
bool endBackgroundWorkAtExit();
}  // namespace detail

}  // namespace platform
