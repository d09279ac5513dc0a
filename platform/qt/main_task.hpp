#pragma once
// Main-thread tasks in slots: a task is a list of steps (run a piece of work, yield one turn of
// the main loop, sleep on a clock) that holds its owner weakly. Each step of work runs on the
// main thread only while the owner lives and the task is not cancelled; a step that returns
// false ends the task. A slot holds at most one task: starting one cancels the slot's previous
// task. A task's closing step (`finally`) runs with the owner, if it still lives, once the task
// ends: inline when it ends by itself, on a later turn of the main loop when it is cancelled,
// so a cancelling caller finishes what it is doing first. Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"

namespace platform {

// Where tasks yield (the main loop) and what they sleep on.
struct MainTaskContext {
  std::shared_ptr<MainDispatcher> main;
  std::shared_ptr<TimerClock> clock;
  // The process's main dispatcher and the system clock.
  static MainTaskContext process();
};

namespace detail {
struct MainTaskStep {
  enum class Kind { work, yield, sleep };
  Kind kind = Kind::work;
  std::chrono::nanoseconds delay{0};
  std::function<bool()> work;  // false (or the owner gone) ends the task
};
class MainTaskRun;
}  // namespace detail

template <class Owner>
class MainTaskScript {
 public:
  explicit MainTaskScript(std::weak_ptr<Owner> owner) : owner_(std::move(owner)) {}

  MainTaskScript& then(std::function<bool(Owner&)> work) {
    steps_.push_back({detail::MainTaskStep::Kind::work, {}, [owner = owner_, work = std::move(work)] {
                        auto alive = owner.lock();
                        return alive && work(*alive);
                      }});
    return *this;
  }
  MainTaskScript& yield() {
    steps_.push_back({detail::MainTaskStep::Kind::yield, {}, {}});
    return *this;
  }
  MainTaskScript& sleep(std::chrono::nanoseconds delay) {
    steps_.push_back({detail::MainTaskStep::Kind::sleep, delay, {}});
    return *this;
  }
  MainTaskScript& finally(std::function<void(Owner&)> done) {
    finally_ = [owner = owner_, done = std::move(done)] {
      if (auto alive = owner.lock()) done(*alive);
    };
    return *this;
  }

 private:
  friend class MainTaskSlot;
  std::weak_ptr<Owner> owner_;
  std::vector<detail::MainTaskStep> steps_;
  std::function<void()> finally_;
};

class MainTaskSlot {
 public:
  explicit MainTaskSlot(MainTaskContext context) : context_(std::move(context)) {}
  MainTaskSlot(const MainTaskSlot&) = delete;
  MainTaskSlot& operator=(const MainTaskSlot&) = delete;
  // Cancels the running task: its owner is going, so its closing step finds none.
  ~MainTaskSlot();

  // Cancels the slot's task, then starts `script`: its steps up to the first yield or sleep
  // run now.
  template <class Owner>
  void start(MainTaskScript<Owner> script) {
    startSteps(std::move(script.steps_), std::move(script.finally_));
  }
  void cancel();
  // A task was started here and has not ended or been cancelled.
  bool isRunning() const;

 private:
  void startSteps(std::vector<detail::MainTaskStep> steps, std::function<void()> finally);

  MainTaskContext context_;
  std::shared_ptr<detail::MainTaskRun> run_;
};

}  // namespace platform
