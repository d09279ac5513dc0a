#pragma once
// The process-wide objects are never destroyed at exit, so a client registered here is closed
// (what it still holds is sent, within its close-flush limit) when the process exits normally
// (return from main or std::exit). A process that ends with std::_Exit (the application, after
// its event loop) skips that hook: it closes the clients itself with closeClientsWithin first.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/analytics/post_hog_capture_client.hpp"
#include "platform/async/timer_clock.hpp"

namespace vorla::app {

// Registers `client` for closing at exit; a client gone by then is skipped.
void closeAtExit(const std::weak_ptr<PostHogCaptureClient>& client);
// What the exit hook does: closes every registered client that is still alive.
void closeClientsRegisteredForExit();

// The closing of the registered clients, on a thread of its own.
class ExitClosing {
 public:
  bool finished() const;
  // Blocks until every client is closed.
  void await() const;
  // Blocks until every client is closed or stopWaiting() was called; answers finished().
  bool awaitUnlessStopped() const;

  void finish();
  void stopWaiting();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool finished_ = false;
  bool stopped_ = false;
};

// How long quitting waits for the last analytics events to leave.
inline constexpr std::chrono::milliseconds EXIT_FLUSH_BOUND{2000};

// Starts closing every registered client and waits until they are closed or `bound` has passed
// on `clock`, whichever comes first, so that a host that does not answer delays the end of the
// process by at most `bound`. After the bound the closing goes on in the background (the
// process is about to end); the answer tells how it stands.
std::shared_ptr<const ExitClosing> closeClientsWithin(std::chrono::nanoseconds bound, platform::TimerClock& clock);

}  // namespace vorla::app
