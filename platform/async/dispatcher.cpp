#include "platform/async/dispatcher.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/async/timer_clock.hpp"
#include "platform/async/uncaught.hpp"
#include "platform/async/wait.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/process_static.hpp"

namespace platform {
namespace {

void runGuarded(Dispatcher::Task& task) { runCatchingUncaught(task, "dispatched task"); }

}  // namespace

void runCatchingUncaught(const std::function<void()>& task, const char* where) noexcept {
  try {
    task();
  } catch (const std::exception& error) {
    // Tasks of the job tree catch their own failures; this is the last line for the rest.
    std::fprintf(stderr, "Uncaught failure in %s: %s: %s\n", where, shortTypeName(error).c_str(), error.what());
  } catch (...) {
    std::fprintf(stderr, "Uncaught non-standard failure in %s\n", where);
  }
}

void ImmediateMainDispatcher::dispatch(Task task) {
  if (main_->isMainThread()) {
    runGuarded(task);
  } else {
    main_->dispatch(std::move(task));
  }
}

void ManualDispatcher::dispatch(Task task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  queued_.notify_all();
}

bool ManualDispatcher::runOne() {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  runGuarded(task);
  return true;
}

std::size_t ManualDispatcher::drain() {
  std::size_t count = 0;
  while (runOne()) ++count;
  return count;
}

std::size_t ManualDispatcher::pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

bool ManualDispatcher::awaitTask(std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return queued_.wait_for(lock, bound, [&] { return !tasks_.empty(); });
}

bool ManualDispatcher::drainUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    drain();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    if (!queued_.wait_until(lock, until, [&] { return !tasks_.empty(); })) {
      lock.unlock();
      drain();
      return done();
    }
  }
}

struct ElasticPool::State final : ParkObserver, std::enable_shared_from_this<State> {
  State(std::string name, Options options) : name(std::move(name)), options(std::move(options)) {
    if (this->options.coreThreads == 0) this->options.coreThreads = 1;
    if (this->options.maxThreads < this->options.coreThreads) this->options.maxThreads = this->options.coreThreads;
  }

  ~State() {
    // Only a pool destroyed on one of its own threads leaves threads behind; they hold no
    // reference any more and are on their way out.
    for (auto& thread : finished) {
      if (thread.joinable()) thread.detach();
    }
    for (auto& [id, thread] : workers) {
      if (thread.joinable()) thread.detach();
    }
    if (starter.joinable()) starter.detach();
  }

  const std::string name;
  Options options;
  mutable std::mutex mutex;
  std::condition_variable available;  // idle threads wait here for tasks
  std::condition_variable exited;     // a thread has ended
  std::condition_variable wanted;     // the starter has threads to start
  std::deque<Task> tasks;
  std::size_t threads = 0;  // running, and counted from when they are asked for
  std::size_t arriving = 0;  // counted, and not taking tasks yet
  std::size_t unstarted = 0;  // of those, the ones the starter has still to start
  std::size_t idle = 0;
  std::size_t parked = 0;
  std::size_t peak = 0;
  std::size_t started = 0;
  bool stopping = false;
  bool closing = false;  // the pool goes: the starter ends once nothing is left to start
  bool starterRunning = false;
  bool starterStarting = false;
  bool warnedExhausted = false;
  std::unordered_map<std::thread::id, std::thread> workers;
  std::unordered_set<std::thread::id> endedUnowned;  // ended before their starter took them in
  std::vector<std::thread> finished;                 // ended threads not joined yet
  // Starts the threads a dispatch or a park asks for, so that neither waits for a thread to
  // start: a start can take long (the process's loader holds a lock while a library loads,
  // and every start takes it), and the pool's lock is never held meanwhile.
  std::thread starter;

  // Whether another thread may start: fewer than the core are running (parked ones aside)
  // and the cap is not reached.
  bool mayStartLocked() const {
    return threads - parked < options.coreThreads && threads < options.maxThreads;
  }

  // Whether the queued tasks want another thread: more are queued than idle threads and those
  // about to take tasks can take, and one may start.
  bool wantsThreadLocked() const { return tasks.size() >= idle + arriving && mayStartLocked(); }

  // Every thread waits and the cap is reached: what is queued runs only once a wait ends. Said
  // once per exhaustion on stderr, since the program may hang from here on.
  void warnIfExhaustedLocked() {
    if (threads < options.maxThreads || parked < threads || tasks.size() <= idle) {
      if (parked < threads) warnedExhausted = false;
      return;
    }
    if (warnedExhausted) return;
    warnedExhausted = true;
    std::fprintf(stderr, "Pool %s is exhausted: all %zu threads wait and %zu tasks are queued\n", name.c_str(),
                 threads, tasks.size());
  }

  void countThreadLocked() {
    ++threads;
    ++arriving;
    peak = std::max(peak, threads);
  }

  std::thread makeWorker(std::size_t number) {
    std::function<void()> body = [self = shared_from_this(), number] { self->work(number); };
    return options.startThread ? options.startThread(std::move(body)) : std::thread(std::move(body));
  }

  // Takes in a started thread; one that already ended is let go at once.
  void ownLocked(std::thread thread) {
    const auto id = thread.get_id();
    if (endedUnowned.erase(id) > 0) {
      if (stopping) {
        finished.push_back(std::move(thread));
      } else {
        thread.detach();
      }
      return;
    }
    workers.emplace(id, std::move(thread));
  }

  void uncountLocked() {
    --threads;
    exited.notify_all();
  }

  // A thread that could not start.
  void uncountUnstartedLocked() {
    --arriving;
    uncountLocked();
  }

  // Starts a thread on the calling thread, the pool's lock released meanwhile; a failure to
  // start is thrown, the lock held again. The first start also starts the starter.
  void startHere(std::unique_lock<std::mutex>& lock) {
    countThreadLocked();
    const std::size_t number = started++;
    const bool withStarter = !starterRunning && !starterStarting;
    if (withStarter) starterStarting = true;
    lock.unlock();
    std::thread thread;
    try {
      thread = makeWorker(number);
    } catch (...) {
      lock.lock();
      if (withStarter) starterStarting = false;
      uncountUnstartedLocked();
      throw;
    }
    std::thread starterThread;
    if (withStarter) {
      try {
        starterThread = std::thread([this] { startWanted(); });
      } catch (const std::exception& error) {
        // Threads are started by the dispatches that need them instead.
        std::fprintf(stderr, "Pool %s could not start its starter: %s\n", name.c_str(), error.what());
      }
    }
    lock.lock();
    ownLocked(std::move(thread));
    if (withStarter) {
      starterStarting = false;
      if (starterThread.joinable()) {
        starter = std::move(starterThread);
        starterRunning = true;
      }
    }
  }

  // A thread asked for did not start: the queued tasks wait for a running thread instead.
  void sayStartFailed(const char* why) const {
    std::fprintf(stderr, "Pool %s could not start a thread: %s\n", name.c_str(), why);
  }

  void askStarterLocked() {
    countThreadLocked();
    ++unstarted;
    wanted.notify_one();
  }

  // One more thread: the starter starts it once the pool has a thread and a starter; otherwise
  // it starts here, a failure to start thrown.
  void addThreadLocked(std::unique_lock<std::mutex>& lock) {
    if (threads > 0 && starterRunning) {
      askStarterLocked();
    } else {
      startHere(lock);
    }
  }

  void startWanted() {
    pthread_setname_np(pthread_self(), (name.substr(0, 9) + "-start").c_str());
    std::unique_lock lock(mutex);
    for (;;) {
      wanted.wait(lock, [&] { return unstarted > 0 || closing; });
      // A pool that goes still starts what it was asked for: those threads run what is queued.
      if (unstarted == 0) break;
      --unstarted;
      const std::size_t number = started++;
      lock.unlock();
      std::thread thread;
      std::string failure;
      try {
        thread = makeWorker(number);
      } catch (const std::exception& error) {
        failure = error.what();
      }
      lock.lock();
      if (!thread.joinable()) {
        sayStartFailed(failure.c_str());
        uncountUnstartedLocked();
        continue;
      }
      ownLocked(std::move(thread));
    }
  }

  void dispatch(Task task) {
    std::vector<std::thread> ended;
    bool wake = false;
    {
      std::unique_lock lock(mutex);
      // Idle threads take queued tasks first; otherwise a thread starts while fewer than the
      // core run. A pool without a thread starts one here, before the task is queued, so that
      // a failure to start queues nothing.
      if (wantsThreadLocked()) addThreadLocked(lock);
      tasks.push_back(std::move(task));
      warnIfExhaustedLocked();
      wake = idle > 0;
      ended.swap(finished);
    }
    // Outside the lock: the woken thread finds the mutex free. The state outlives this call
    // (the caller's pool holds it), so the condition variable is still there.
    if (wake) available.notify_one();
    for (auto& thread : ended) thread.join();
  }

  void parking() override {
    std::unique_lock lock(mutex);
    ++parked;
    // An end that does not wait for parked threads looks again.
    if (stopping) exited.notify_all();
    if (!tasks.empty() && tasks.size() > idle + arriving && mayStartLocked()) {
      try {
        addThreadLocked(lock);
      } catch (const std::exception& error) {
        sayStartFailed(error.what());
      }
    }
    warnIfExhaustedLocked();
  }

  void resumed() override {
    std::lock_guard lock(mutex);
    --parked;
  }

  void work(std::size_t number) {
    auto threadName = name.substr(0, 10) + "-" + std::to_string(number % 10000);
    pthread_setname_np(pthread_self(), threadName.c_str());
    setThreadParkObserver(this);
    std::unique_lock lock(mutex);
    --arriving;
    for (;;) {
      if (tasks.empty()) {
        if (stopping) break;
        ++idle;
        bool timedOut = false;
        if (threads > options.coreThreads) {
          timedOut = available.wait_for(lock, options.idleTimeout) == std::cv_status::timeout;
        } else {
          available.wait(lock);
        }
        --idle;
        if (timedOut && tasks.empty() && threads > options.coreThreads) break;
        continue;
      }
      Task task = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      runGuarded(task);
      task = nullptr;
      lock.lock();
    }
    setThreadParkObserver(nullptr);
    auto own = workers.find(std::this_thread::get_id());
    if (own != workers.end()) {
      // A thread that retires while the pool runs is detached: nothing would join it before the
      // process ends if no task came after it. The ones a stop ends are joined by the stop.
      if (stopping) {
        finished.push_back(std::move(own->second));
      } else {
        own->second.detach();
      }
      workers.erase(own);
    } else {
      // Its starter has not taken it in yet; it lets it go when it does.
      endedUnowned.insert(std::this_thread::get_id());
    }
    uncountLocked();
  }

  // Lets the threads run what is queued and end, waiting at most `bound`; true when none is
  // left. With `unlessWaiting` it stops waiting once every thread left is parked (such a wait
  // may never end). Afterwards the pool works as before: a task dispatched later starts a thread.
  bool endWithin(std::chrono::milliseconds bound, bool unlessWaiting) {
    std::vector<std::thread> ended;
    bool none = false;
    {
      std::unique_lock lock(mutex);
      // One of its own tasks cannot wait for its thread to end.
      if (workers.count(std::this_thread::get_id()) > 0) return false;
      stopping = true;
      available.notify_all();
      exited.wait_for(lock, bound, [&] { return threads == 0 || (unlessWaiting && threads == parked); });
      none = threads == 0;
      stopping = false;
      ended.swap(finished);
    }
    for (auto& thread : ended) thread.join();
    return none;
  }

  // Lets the threads run what is queued, then joins them and the starter.
  void stop() {
    std::vector<std::thread> ended;
    std::thread starterThread;
    {
      std::unique_lock lock(mutex);
      stopping = true;
      closing = true;
      available.notify_all();
      wanted.notify_all();
      // Destroyed by a task of its own: that thread ends by itself once the task returns.
      std::size_t self = 0;
      auto own = workers.find(std::this_thread::get_id());
      if (own != workers.end()) {
        own->second.detach();
        workers.erase(own);
        self = 1;
      }
      exited.wait(lock, [&] { return threads <= self; });
      ended.swap(finished);
      starterThread = std::move(starter);
      starterRunning = false;
    }
    for (auto& thread : ended) thread.join();
    if (starterThread.joinable()) starterThread.join();
    // Threads the starter took in after they had ended.
    {
      std::lock_guard lock(mutex);
      ended.swap(finished);
    }
    for (auto& thread : ended) {
      if (thread.joinable()) thread.join();
    }
  }
};

ElasticPool::Options ElasticPool::Options::forComputation() {
  Options options;
  options.coreThreads = std::max(1u, std::thread::hardware_concurrency());
  // The program's followers each hold a parked thread for as long as they follow: about 250 of
  // them once signed in, more with every screen that follows a stream. The cap only stops a
  // runaway; a parked thread costs its touched stack.
  options.maxThreads = 2048;
  return options;
}

ElasticPool::Options ElasticPool::Options::forBlockingIo() {
  Options options;
  options.coreThreads = 64;
  options.maxThreads = 512;
  return options;
}

ElasticPool::ElasticPool(std::string name, Options options)
    : state_(std::make_shared<State>(std::move(name), std::move(options))) {}

ElasticPool::~ElasticPool() { state_->stop(); }

bool ElasticPool::endThreadsWithin(std::chrono::milliseconds bound, bool unlessWaiting) {
  return state_->endWithin(bound, unlessWaiting);
}

void ElasticPool::dispatch(Task task) { state_->dispatch(std::move(task)); }

std::size_t ElasticPool::threadCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

std::size_t ElasticPool::peakThreadCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->peak;
}

namespace {

struct MainHolder {
  std::mutex mutex;
  std::shared_ptr<MainDispatcher> main;
  std::shared_ptr<MainDispatcher> immediate;
};
MainHolder& mainHolder() {
  // Never destroyed, as the pools below: tasks posted by exit hooks and by the destructors of
  // static objects still look the main dispatcher up.
  static auto* holder = new MainHolder();
  return *holder;
}

// The Default and IO pools (a pool starts no thread before its first task).
struct Pools {
  std::shared_ptr<ElasticPool> computation =
      std::make_shared<ElasticPool>("default", ElasticPool::Options::forComputation());
  std::shared_ptr<ElasticPool> blockingIo = std::make_shared<ElasticPool>("io", ElasticPool::Options::forBlockingIo());
};
std::atomic<bool> poolsMade{false};
Pools& pools() {
  // Never destroyed: exit hooks (the analytics clients' closing) and the destructors of static
  // objects made before them still dispatch while the process exits, and no order of static
  // destruction puts the pools after every such user. Their threads end and are joined before
  // the program returns (endPools after the container's close), or at exit when nothing of
  // theirs waits; the pools themselves then hold nothing but their empty queues.
  static auto* made = [] {
    setBackgroundWorkEnd(&detail::endBackgroundWorkAtExit);
    poolsMade.store(true);
    return new Pools();
  }();
  return *made;
}

// Ends the pools' threads within what is left of `bound`: a task of one pool may dispatch to
// the other, so they are ended again until both are empty at once.
bool endPoolsWithin(std::chrono::milliseconds bound, bool unlessWaiting) {
  if (!poolsMade.load()) return true;
  const auto until = std::chrono::steady_clock::now() + bound;
  Pools& made = pools();
  for (;;) {
    for (ElasticPool* pool : {made.computation.get(), made.blockingIo.get()}) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (!pool->endThreadsWithin(std::max(left, std::chrono::milliseconds(0)), unlessWaiting)) return false;
    }
    if (made.computation->threadCount() == 0 && made.blockingIo->threadCount() == 0) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

}  // namespace

namespace detail {
// Asked once, by the first ProcessStatic destroyed at exit: the work has ended when no system
// timer is pending or firing and the pools' threads end within a second, none of them parked
// (a parked thread waits for something that may never come, and is not waited for).
bool endBackgroundWorkAtExit() {
  if (!systemTimerClockIdle()) return false;
  return endPoolsWithin(std::chrono::seconds(1), true) && systemTimerClockIdle();
}
}  // namespace detail

std::shared_ptr<Dispatcher> Dispatchers::defaultDispatcher() { return pools().computation; }

std::shared_ptr<Dispatcher> Dispatchers::io() { return pools().blockingIo; }

bool Dispatchers::endPools(std::chrono::milliseconds bound, bool unlessWaiting) {
  return endPoolsWithin(bound, unlessWaiting);
}

std::shared_ptr<MainDispatcher> Dispatchers::main() {
  auto& holder = mainHolder();
  std::lock_guard lock(holder.mutex);
  return holder.main;
}

std::shared_ptr<MainDispatcher> Dispatchers::mainImmediate() {
  auto& holder = mainHolder();
  std::lock_guard lock(holder.mutex);
  return holder.immediate;
}

void Dispatchers::setMain(std::shared_ptr<MainDispatcher> main) {
  auto& holder = mainHolder();
  std::lock_guard lock(holder.mutex);
  holder.immediate = main ? std::make_shared<ImmediateMainDispatcher>(main) : nullptr;
  holder.main = std::move(main);
}

}  // namespace platform
