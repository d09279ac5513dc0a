#pragma once
// The end of the process container at quit.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/async/timer_clock.hpp"

namespace vorla::di {

// The close under way on a thread of its own.
class ContainerClosing {
 public:
  // The container is closed and the pools' end is over.
  bool finished() const;
  // When finished: no thread of the Default and IO pools is left (none was parked in a wait).
  bool poolsEnded() const;
  // Blocks until finished.
  void await() const;

  void finish(bool poolsEnded);
  void stopWaiting();
  // Blocks until finished or stopWaiting() was called; answers finished().
  bool awaitUnlessStopped() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool finished_ = false;
  bool poolsEnded_ = false;
  bool stopped_ = false;
};

// Ends the process container's work and closes it: the graph's scopes are cancelled and joined
// (GraphScopes::closeAndJoin) while the container is still open, then it is closed
// (platform::Container::closeGlobal: its close callbacks run, its objects are released, the
// scopes it adopted end). Then the Default and IO pools' threads end and are joined, but those
// parked in a wait (platform::Dispatchers::endPools: a task still running finishes first). All
// of it on a thread of its own; the call waits for it at most `bound` on `clock`. When the
// bound passes first the close goes on, and the caller may end the process as it is. Nothing
// started: only the pools end. A close callback that throws is reported as an uncaught failure.
std::shared_ptr<const ContainerClosing> closeContainerWithin(std::chrono::nanoseconds bound, platform::TimerClock& clock);

}  // namespace vorla::di
