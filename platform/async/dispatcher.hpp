#pragma once
// Where tasks run. Default and IO are elastic pools: a task that blocks never starves the
// others, because a new thread is started whenever every thread is busy. Main is an interface
// the user interface implements over its run loop; tests drain a ManualDispatcher themselves.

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

// A pool that grows when all its threads are busy and lets idle threads go after a while.
class ElasticPool final : public Dispatcher {
 public:
  explicit ElasticPool(std::string name, std::chrono::milliseconds keepAlive = std::chrono::seconds(30))
      : name_(std::move(name)), keepAlive_(keepAlive) {}
  void dispatch(Task task) override;
  std::size_t threadCount() const;

 private:
  void work();

  std::string name_;
  std::chrono::milliseconds keepAlive_;
  mutable std::mutex mutex_;
  std::condition_variable available_;
  std::deque<Task> tasks_;
  std::size_t idle_ = 0;
  std::size_t threads_ = 0;
};

struct Dispatchers {
  static std::shared_ptr<Dispatcher> defaultDispatcher();
  static std::shared_ptr<Dispatcher> io();
  // The main dispatcher installed by the user interface (or a test); null before that.
  static std::shared_ptr<MainDispatcher> main();
  static void setMain(std::shared_ptr<MainDispatcher> main);
  // The immediate form of main(); null before main is installed.
  static std::shared_ptr<MainDispatcher> mainImmediate();
};

}  // namespace platform
