#include "platform/async/dispatcher.hpp"

#include <cstdio>
#include <exception>

#include "platform/core/errors.hpp"

namespace platform {
namespace {

void runGuarded(Dispatcher::Task& task) {
  try {
    task();
  } catch (const std::exception& error) {
    // Tasks of the job tree catch their own failures; this is the last line for bare tasks.
    std::fprintf(stderr, "Uncaught failure in dispatched task: %s: %s\n", shortTypeName(error).c_str(), error.what());
  } catch (...) {
    std::fprintf(stderr, "Uncaught non-standard failure in dispatched task\n");
  }
}

}  // namespace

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

void ElasticPool::dispatch(Task task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (tasks_.size() > idle_) {
    ++threads_;
    std::thread([this] { work(); }).detach();
  } else {
    available_.notify_one();
  }
}

std::size_t ElasticPool::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void ElasticPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (tasks_.empty()) {
      ++idle_;
      bool got = available_.wait_for(lock, keepAlive_, [&] { return !tasks_.empty(); });
      --idle_;
      if (!got) {
        --threads_;
        return;
      }
    }
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    runGuarded(task);
    task = nullptr;
    lock.lock();
  }
}

namespace {
struct MainHolder {
  std::mutex mutex;
  std::shared_ptr<MainDispatcher> main;
  std::shared_ptr<MainDispatcher> immediate;
};
MainHolder& mainHolder() {
  static auto* holder = new MainHolder();
  return *holder;
}
}  // namespace

std::shared_ptr<Dispatcher> Dispatchers::defaultDispatcher() {
  // Pools are never destroyed: their threads may still run while the process exits.
  static auto* pool = new std::shared_ptr<Dispatcher>(std::make_shared<ElasticPool>("default"));
  return *pool;
}

std::shared_ptr<Dispatcher> Dispatchers::io() {
  static auto* pool = new std::shared_ptr<Dispatcher>(std::make_shared<ElasticPool>("io"));
  return *pool;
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
