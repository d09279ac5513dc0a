#include "shared/di/close_container.hpp"

#include <thread>

#include "platform/async/dispatcher.hpp"
#include "platform/async/job.hpp"
#include "platform/core/errors.hpp"
#include "platform/di/container.hpp"
#include "shared/di/graph_scopes.hpp"

namespace vorla::di {

namespace {

// The process container's graph scopes; null when no container is started.
std::shared_ptr<GraphScopes> startedGraph() {
  try {
    return platform::Container::global().getOrNull<GraphScopes>();
  } catch (const platform::IllegalStateError&) {
    return nullptr;
  }
}

}  // namespace

bool ContainerClosing::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool ContainerClosing::poolsEnded() const {
  std::lock_guard lock(mutex_);
  return poolsEnded_;
}

void ContainerClosing::await() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return finished_; });
}

void ContainerClosing::finish(bool poolsEnded) {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    poolsEnded_ = poolsEnded;
  }
  changed_.notify_all();
}

void ContainerClosing::stopWaiting() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool ContainerClosing::awaitUnlessStopped() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return finished_ || stopped_; });
  return finished_;
}

std::shared_ptr<const ContainerClosing> closeContainerWithin(std::chrono::nanoseconds bound, platform::TimerClock& clock) {
  auto closing = std::make_shared<ContainerClosing>();
  // Both hold the closing: the thread outlives the wait when the bound passes first, and the
  // timer may fire while the wait ends.
  std::thread([closing, bound] {
    try {
      // The graph's work ends first, while the container is open: a task that resolves as it
      // ends still finds what it asks for. Then the container closes.
      if (auto graph = startedGraph()) graph->closeAndJoin();
      platform::Container::closeGlobal();
    } catch (...) {
      platform::reportUncaughtFailure(std::current_exception());
    }
    // The outer wait is the bound; this one only caps the pools' end for a caller that let go.
    const bool ended = platform::Dispatchers::endPools(std::chrono::duration_cast<std::chrono::milliseconds>(bound), true);
    closing->finish(ended);
  }).detach();
  const auto timer = clock.schedule(clock.now() + bound, [closing] { closing->stopWaiting(); });
  closing->awaitUnlessStopped();
  clock.cancelTimer(timer);
  return closing;
}

}  // namespace vorla::di
