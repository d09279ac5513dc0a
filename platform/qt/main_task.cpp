/*
 * Runs a task as a loop over its steps that can be left and entered again. Work steps run back to
 * back; a yield or sleep leaves the loop after arranging a later `resume` through the main
 * dispatcher. Those pending calls hold the run weakly, so the slot's pointer is what keeps a
 * waiting task alive.
 */
#include "platform/qt/main_task.hpp"

namespace platform {

MainTaskContext MainTaskContext::process() { return {Dispatchers::main(), systemTimerClock()}; }

namespace detail {

class MainTaskRun : public std::enable_shared_from_this<MainTaskRun> {
 public:
  MainTaskRun(MainTaskContext context, std::vector<MainTaskStep> steps, std::function<void()> finally)
      : context_(std::move(context)), steps_(std::move(steps)), finally_(std::move(finally)) {}

  void resume() {
    // A step may cancel or replace this task through its slot: stay alive until it returns.
    const auto self = shared_from_this();
    // A sleep that led here is over, so a later cancel has no spent timer to cancel.
    timer_.reset();
    while (!ended_ && !cancelled_) {
      if (next_ == steps_.size()) return end();
      // The index moves on before the step runs, so the resume after a yield or sleep starts at
      // the following step.
      MainTaskStep& step = steps_[next_++];
      switch (step.kind) {
        case MainTaskStep::Kind::work:
          if (!step.work()) return end();
          break;
        case MainTaskStep::Kind::yield:
          context_.main->dispatch([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->resume();
          });
          return;
        case MainTaskStep::Kind::sleep: {
          const auto deadline = context_.clock->now() + step.delay;
          timer_ = context_.clock->schedule(deadline, [weak = weak_from_this(), main = context_.main] {
            main->dispatch([weak] {
              if (auto self = weak.lock()) self->resume();
            });
          });
          return;
        }
      }
    }
  }

  void cancel() {
    // A task that has ended or been cancelled ignores this, so the closing step is handed over
    // once.
    if (ended_ || cancelled_) return;
    cancelled_ = true;
    if (timer_) context_.clock->cancelTimer(*timer_);
    timer_.reset();
    if (finally_) context_.main->dispatch(std::move(finally_));
  }

  bool isRunning() const { return !ended_ && !cancelled_; }

 private:
  void end() {
    // Set before the closing step runs: if that step starts a new task in the slot, cancelling
    // this one does nothing.
    ended_ = true;
    if (auto done = std::move(finally_)) done();
  }

  MainTaskContext context_;
  std::vector<MainTaskStep> steps_;
  std::function<void()> finally_;
  std::size_t next_ = 0;
  std::optional<std::uint64_t> timer_;
  bool cancelled_ = false;
  bool ended_ = false;
};

}  // namespace detail

MainTaskSlot::~MainTaskSlot() { cancel(); }

void MainTaskSlot::startSteps(std::vector<detail::MainTaskStep> steps, std::function<void()> finally) {
  cancel();
  auto run = std::make_shared<detail::MainTaskRun>(context_, std::move(steps), std::move(finally));
  // Stored before the first step runs, so that step can already cancel or replace the task through
  // the slot.
  run_ = run;
  run->resume();
}

void MainTaskSlot::cancel() {
  if (auto run = std::move(run_)) run->cancel();
}

bool MainTaskSlot::isRunning() const { return run_ && run_->isRunning(); }

}  // namespace platform
