#pragma once
// The delayed focus of a screen that appears, shared by the screens that ask for an address or
// another short entry: each appearance starts its own wait of focusAfterDelay (0.5 s), after
// which `focus` sets the screen's focus flag; disappearing cancels the wait in flight, so a
// screen that has gone never takes the focus. It is not tied to anything else the screen
// follows. Main thread.

#include <functional>
#include <memory>

#include "app/designkit/flow_chrome.hpp"

namespace platform {
class TimerClock;
}

namespace vorla::app {

class FocusOnAppear {
 public:
  // `clock` times the wait (null: the system's).
  FocusOnAppear(std::function<void()> focus, std::shared_ptr<platform::TimerClock> clock);

  // A wait still running is dropped for the new one.
  void appear();
  void disappear() { pending_.reset(); }

 private:
  std::function<void()> focus_;
  std::shared_ptr<platform::TimerClock> clock_;
  std::unique_ptr<FocusDelay> pending_;
};

}  // namespace vorla::app
