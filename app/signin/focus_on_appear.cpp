/*
 * Restarts the focus delay on each appearance, on the main dispatcher.
 */
#include "app/signin/focus_on_appear.hpp"

#include "platform/async/dispatcher.hpp"
#include "platform/async/timer_clock.hpp"

namespace vorla::app {

FocusOnAppear::FocusOnAppear(std::function<void()> focus, std::shared_ptr<platform::TimerClock> clock)
    : focus_(std::move(focus)), clock_(clock ? std::move(clock) : platform::systemTimerClock()) {}

void FocusOnAppear::appear() {
  // Dropped first, so the old wait is gone before the new one is made.
  pending_.reset();
  pending_ = focusAfterDelay(focus_, clock_, platform::Dispatchers::main());
}

}  // namespace vorla::app
