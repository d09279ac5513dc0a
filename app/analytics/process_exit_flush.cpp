#include "app/analytics/process_exit_flush.hpp"

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace vorla::app {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::weak_ptr<PostHogCaptureClient>> clients;
  bool hooked = false;
};

// Never destroyed: it is read by the exit hook, after which static objects go away.
Registry& registry() {
  static auto* state = new Registry;
  return *state;
}

}  // namespace

void closeClientsRegisteredForExit() {
  std::vector<std::shared_ptr<PostHogCaptureClient>> live;
  {
    auto& state = registry();
    std::lock_guard lock(state.mutex);
    for (auto& weak : state.clients)
      if (auto client = weak.lock()) live.push_back(std::move(client));
    state.clients.clear();
  }
  // The exiting thread's thread-local state (its wait parker among it) is already destroyed
  // when exit handlers run, so the closing waits happen on a thread of their own.
  std::thread closer([&live] {
    for (auto& client : live) {
      try {
        client->close();
      } catch (...) {
        // Exiting goes on whatever became of the last events.
      }
    }
  });
  closer.join();
}

bool ExitClosing::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

void ExitClosing::await() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return finished_; });
}

bool ExitClosing::awaitUnlessStopped() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return finished_ || stopped_; });
  return finished_;
}

void ExitClosing::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

void ExitClosing::stopWaiting() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

std::shared_ptr<const ExitClosing> closeClientsWithin(std::chrono::nanoseconds bound, platform::TimerClock& clock) {
  auto closing = std::make_shared<ExitClosing>();
  // Both hold the closing: the thread outlives the wait when the bound passes first, and the
  // timer may fire while the wait ends.
  std::thread([closing] {
    closeClientsRegisteredForExit();
    closing->finish();
  }).detach();
  const auto timer = clock.schedule(clock.now() + bound, [closing] { closing->stopWaiting(); });
  closing->awaitUnlessStopped();
  clock.cancelTimer(timer);
  return closing;
}

void closeAtExit(const std::weak_ptr<PostHogCaptureClient>& client) {
  auto& state = registry();
  std::lock_guard lock(state.mutex);
  std::erase_if(state.clients, [](const auto& weak) { return weak.expired(); });
  state.clients.push_back(client);
  if (!state.hooked) {
    state.hooked = true;
    std::atexit(&closeClientsRegisteredForExit);
  }
}

}  // namespace vorla::app
